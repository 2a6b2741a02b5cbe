#ifndef KV_FLAT_MEM_STREAM_H
#define KV_FLAT_MEM_STREAM_H

#include <cstdint>

#include "KvStreamBuf.h"

// A stream over a memory block that the caller owns and keeps alive; the stream never allocates,
// copies or frees it. Positions are byte offsets from the block's first byte; the stream ends at
// start + length and never grows, so writes past the end raise eEndOfFile like reads.
class KvFlatMemStream : public KvStreamBuf {
  KV_RX_DECLARE_MEMBERS(KvFlatMemStream)

 public:
  // A stream over block[0, start + length) positioned at start. Raises eInvalidInput when
  // start + length wraps, does not fit the address space behind the block, or a null block has
  // a length. Needs nothing registered.
  static KvSmartPtr<KvFlatMemStream> createNew(void* block, uint64_t length, uint64_t start);

  bool atEnd() override { return position_ == end_; }
  uint64_t position() override { return position_; }
  // The end as an absolute offset, start included.
  uint64_t size() override { return end_; }
  // Raises eInvalidInput for an unknown origin and eEndOfFile for a target past the end; targets
  // before the start are allowed.
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override;
  uint8_t readByte() override;
  void readBytes(void* buffer, uint32_t count) override;
  void writeByte(uint8_t value) override;
  void writeBytes(const void* buffer, uint32_t count) override;
  // Start and end both 0 copy from the position to the end. Raises eEndOfFile, before copying,
  // for a start or end past the end; an end not after the start copies nothing. The bytes go
  // straight out of the block to the destination, and the position becomes end.
  void copyRangeTo(KvStreamBuf* destination, uint64_t start = 0, uint64_t end = 0) override;
  // The block belongs to the caller and keeps its size: always raises eNotOpenForWrite.
  virtual void resize(uint64_t newSize);

  // The largest piece handed to the destination's writeBytes, whose count is 32-bit.
  static constexpr uint32_t kMaxCopyPiece = 0x80000000u;

 protected:
  KvFlatMemStream(uint8_t* block, uint64_t end, uint64_t position)
      : end_(end), position_(position), block_(block) {}

 private:
  uint64_t end_;
  uint64_t position_;
  uint8_t* block_;
};

using KvFlatMemStreamPtr = KvSmartPtr<KvFlatMemStream>;

#endif  // KV_FLAT_MEM_STREAM_H
