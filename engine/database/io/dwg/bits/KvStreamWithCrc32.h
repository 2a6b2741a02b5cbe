// A stream wrapper that passes every byte read or written through a CRC-32 register; all other
// operations go to the wrapped stream unchanged, as every checksum stream's do. The 2004
// container checks its header block with it.
#ifndef KV_STREAM_WITH_CRC32_H
#define KV_STREAM_WITH_CRC32_H

#include <cstdint>

#include "KvDwgCrc.h"

class KvStreamWithCrc32 : public KvStreamWithCrc {
  KV_RX_DECLARE_MEMBERS(KvStreamWithCrc32)

 public:
  // The finished CRC-32 (as zlib computes it) of the bytes that passed since creation or the
  // last resetCrc. The base's 16-bit register is not used.
  uint32_t crc32() const { return ~register_; }
  void resetCrc() { register_ = 0xFFFFFFFFu; }

  void toStart() override { wrapped_->toStart(); }
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;

 protected:
  explicit KvStreamWithCrc32(KvStreamBuf* wrapped) { wrapped_ = wrapped; }

 private:
  void pass(const void* bytes, uint32_t count);

  uint32_t register_ = 0xFFFFFFFFu;
};

// A new wrapper holding one reference to the stream; eInvalidInput for null.
KvSmartPtr<KvStreamWithCrc32> kvdbCreateStreamWithCrc32(KvStreamBuf* stream);

#endif  // KV_STREAM_WITH_CRC32_H
