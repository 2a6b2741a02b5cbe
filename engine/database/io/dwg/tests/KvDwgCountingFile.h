// A file in memory that counts the reads made of it and the bytes they took, for tests that
// count page loads or check that data is left unread until asked for.
#ifndef KV_DWG_COUNTING_FILE_H
#define KV_DWG_COUNTING_FILE_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvStreamBuf.h"

namespace KvDwgTest {

class CountingFile : public KvStreamBuf {
 public:
  static KvSmartPtr<CountingFile> create(std::vector<uint8_t> bytes) {
    auto* s = new KvRxObjectImpl<CountingFile>();
    s->bytes_ = std::move(bytes);
    return KvSmartPtr<CountingFile>(s, kvAdopt);
  }
  uint64_t size() override { return bytes_.size(); }
  uint64_t position() override { return at_; }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == kBegin ? 0 : origin == kCurrent ? int64_t(at_) : int64_t(size());
    if (base + offset < 0 || uint64_t(base + offset) > size()) throw KvError(eEndOfFile);
    return at_ = uint64_t(base + offset);
  }
  void readBytes(void* buffer, uint32_t count) override {
    if (count > size() - at_) throw KvError(eEndOfFile);
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    reads.fetch_add(1);
    bytesRead.fetch_add(count);
  }
  void writeBytes(const void*, uint32_t) override { throw KvError(eNotOpenForWrite); }

  std::atomic<int> reads{0};
  std::atomic<uint64_t> bytesRead{0};

 private:
  std::vector<uint8_t> bytes_;
  uint64_t at_ = 0;
};

}  // namespace KvDwgTest

#endif  // KV_DWG_COUNTING_FILE_H
