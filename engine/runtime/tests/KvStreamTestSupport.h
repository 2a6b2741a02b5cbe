#ifndef KV_STREAM_TEST_SUPPORT_H
#define KV_STREAM_TEST_SUPPORT_H

// Helpers shared by the stream tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvStreamBuf.h"

namespace kvstreamtest {

// Registers the stream classes for one test, as the runtime start does, and removes them after.
class StreamClasses {
 public:
  StreamClasses() {
    KvStreamBuf::registerClass();
    KvMemoryStream::registerClass();
    KvFlatMemStream::registerClass();
  }
  ~StreamClasses() {
    KvFlatMemStream::unregisterClass();
    KvMemoryStream::unregisterClass();
    KvStreamBuf::unregisterClass();
  }
  StreamClasses(const StreamClasses&) = delete;
  StreamClasses& operator=(const StreamClasses&) = delete;
};

// Test data whose bytes differ from one page to the next, so that a byte read from the wrong
// page or offset shows.
inline uint8_t patternByte(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

inline std::vector<uint8_t> pattern(uint64_t from, uint64_t count) {
  std::vector<uint8_t> v(count);
  for (uint64_t i = 0; i < count; ++i)
    v[i] = patternByte(from + i);
  return v;
}

// A destination that records how it was written to: piece sizes, total, whether the pieces came
// from one contiguous source area, and (when asked) the bytes, which it otherwise never reads.
class Sink : public KvStreamBuf {
 public:
  explicit Sink(bool keepBytes) : keepBytes_(keepBytes) {}

  void writeBytes(const void* buffer, uint32_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (pieceCount != 0 && p != nextAddress) contiguous = false;
    if (pieceCount == 0) firstAddress = p;
    nextAddress = p + count;
    ++pieceCount;
    total += count;
    largestPiece = std::max(largestPiece, count);
    if (keepBytes_) {
      pieces.push_back(count);
      bytes.insert(bytes.end(), p, p + count);
    }
  }

  uint64_t total = 0;
  uint64_t pieceCount = 0;
  uint32_t largestPiece = 0;
  bool contiguous = true;
  const uint8_t* firstAddress = nullptr;
  std::vector<uint32_t> pieces;
  std::vector<uint8_t> bytes;

 private:
  const uint8_t* nextAddress = nullptr;
  bool keepBytes_;
};

}  // namespace kvstreamtest

#endif  // KV_STREAM_TEST_SUPPORT_H
