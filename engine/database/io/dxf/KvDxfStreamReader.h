// Buffered reading of a DXF file's stream, so that items are read from memory rather than one
// stream call per byte.
#ifndef KV_DXF_STREAM_READER_H
#define KV_DXF_STREAM_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "KvStreamBuf.h"

// Reads a stream through a block buffer. While it reads, the stream's own position runs ahead of
// position(); detach() puts the stream back at position(). The stream must outlive the reader.
class KvDxfStreamReader {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  void attach(KvStreamBuf* stream);
  // Moves the stream to position() and forgets the buffered bytes.
  void detach();
  bool isAttached() const { return stream_ != nullptr; }

  uint64_t position() const { return blockStart_ + offset_; }
  // Within the buffered block without a stream call.
  void seek(uint64_t position);
  bool atEnd() { return offset_ == length_ && !refill(); }

  // Raise eEndOfFile at the end of the stream.
  uint8_t readByte() {
    if (offset_ == length_ && !refill()) throwEndOfFile();
    return block_[offset_++];
  }
  void readBytes(void* out, size_t count);

  // Appends the bytes up to the next CR or LF (not stored) to line. CR LF, LF CR, CR and LF each
  // end one line; the end of the stream ends the last line. At most maxLength bytes are stored;
  // a longer line is cut there and its rest stays for the next call. Raises eEndOfFile when the
  // stream is at its end before the first byte. Returns the number of bytes stored.
  size_t readLine(std::string& line, size_t maxLength);
  // Appends the bytes up to the next NUL (consumed, not stored); false when more than maxLength
  // bytes come before it. Raises eEndOfFile when the stream ends first.
  bool readZeroTerminated(std::string& text, size_t maxLength);

 private:
  bool refill();
  [[noreturn]] static void throwEndOfFile();

  KvStreamBuf* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t blockStart_ = 0;
  size_t length_ = 0;
  size_t offset_ = 0;
};

#endif  // KV_DXF_STREAM_READER_H
