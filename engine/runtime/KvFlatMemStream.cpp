#include "KvFlatMemStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvFlatMemStream, KvStreamBuf, nullptr)

KvSmartPtr<KvFlatMemStream> KvFlatMemStream::createNew(void* block, uint64_t length,
                                                       uint64_t start) {
  if (length > std::numeric_limits<uint64_t>::max() - start) kvThrowError(eInvalidInput);
  const uint64_t end = start + length;
  const auto address = reinterpret_cast<uintptr_t>(block);
  if (end != 0 && (!block || end > std::numeric_limits<uintptr_t>::max() - address))
    kvThrowError(eInvalidInput);
  return KvRxObjectImpl<KvFlatMemStream>::createObject(static_cast<uint8_t*>(block), end, start);
}

uint64_t KvFlatMemStream::moveTo(int64_t offset, SeekOrigin origin) {
  // Unsigned arithmetic: a target before 0 wraps far past the end and is refused with it.
  uint64_t target;
  switch (origin) {
    case kBegin:
      target = static_cast<uint64_t>(offset);
      break;
    case kCurrent:
      target = position_ + static_cast<uint64_t>(offset);
      break;
    case kEnd:
      target = end_ + static_cast<uint64_t>(offset);
      break;
    default:
      kvThrowError(eInvalidInput);
  }
  if (target > end_) kvThrowError(eEndOfFile);
  position_ = target;
  return position_;
}

uint8_t KvFlatMemStream::readByte() {
  if (position_ >= end_) kvThrowError(eEndOfFile);
  return block_[position_++];
}

void KvFlatMemStream::readBytes(void* buffer, uint32_t count) {
  if (count > end_ - position_) kvThrowError(eEndOfFile);
  if (count == 0) return;
  std::memcpy(buffer, block_ + position_, count);
  position_ += count;
}

void KvFlatMemStream::writeByte(uint8_t value) {
  if (position_ >= end_) kvThrowError(eEndOfFile);
  block_[position_++] = value;
}

void KvFlatMemStream::writeBytes(const void* buffer, uint32_t count) {
  if (count > end_ - position_) kvThrowError(eEndOfFile);
  if (count == 0) return;
  std::memcpy(block_ + position_, buffer, count);
  position_ += count;
}

void KvFlatMemStream::copyRangeTo(KvStreamBuf* destination, uint64_t start, uint64_t end) {
  if (start == 0 && end == 0) {
    start = position_;
    end = end_;
  }
  if (start > end_ || end > end_) kvThrowError(eEndOfFile);
  if (end <= start) return;
  // One write cannot carry more than a 32-bit count, so a range of 4 GiB or more goes in
  // several; each still comes straight out of the block.
  for (uint64_t at = start; at < end;) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(end - at, kMaxCopyPiece));
    destination->writeBytes(block_ + at, n);
    at += n;
  }
  position_ = end;
}

void KvFlatMemStream::resize(uint64_t) { kvThrowError(eNotOpenForWrite); }
