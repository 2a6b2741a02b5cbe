// A stream wrapper that passes every byte read or written through a CRC-32 register; all other
// operations go to the wrapped stream unchanged. The 2004 container checks its header block
// with it.
#ifndef KV_STREAM_WITH_CRC32_H
#define KV_STREAM_WITH_CRC32_H

#include <cstdint>

#include "KvStreamBuf.h"

class KvStreamWithCrc32 : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvStreamWithCrc32)

 public:
  // The finished CRC-32 (as zlib computes it) of the bytes that passed since creation or the
  // last resetCrc.
  uint32_t crc() const { return ~register_; }
  void resetCrc() { register_ = 0xFFFFFFFFu; }
  KvStreamBuf* wrapped() const { return wrapped_.get(); }

  bool atEnd() override { return wrapped_->atEnd(); }
  uint64_t position() override { return wrapped_->position(); }
  uint64_t size() override { return wrapped_->size(); }
  void truncateHere() override { wrapped_->truncateHere(); }
  void toStart() override { wrapped_->toStart(); }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    return wrapped_->moveTo(offset, origin);
  }
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

 protected:
  explicit KvStreamWithCrc32(KvStreamBuf* wrapped) : wrapped_(wrapped) {}

 private:
  void pass(const void* bytes, uint32_t count);

  KvSmartPtr<KvStreamBuf> wrapped_;
  uint32_t register_ = 0xFFFFFFFFu;
};

// A new wrapper holding one reference to the stream; eInvalidInput for null.
KvSmartPtr<KvStreamWithCrc32> kvdbCreateStreamWithCrc32(KvStreamBuf* stream);

#endif  // KV_STREAM_WITH_CRC32_H
