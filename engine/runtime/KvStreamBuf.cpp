#include "KvStreamBuf.h"

#include <algorithm>

#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvStreamBuf, KvRxObject, nullptr)

KvString KvStreamBuf::sourceName() const { return KvString(); }

bool KvStreamBuf::atEnd() { return position() >= size(); }

uint64_t KvStreamBuf::position() { return moveTo(0, kCurrent); }

uint64_t KvStreamBuf::size() { kvThrowError(eNotApplicable); }

void KvStreamBuf::truncateHere() { kvThrowError(eNotApplicable); }

void KvStreamBuf::toStart() { moveTo(0, kBegin); }

uint64_t KvStreamBuf::moveTo(int64_t, SeekOrigin) { kvThrowError(eNotApplicable); }

uint8_t KvStreamBuf::readByte() {
  uint8_t value;
  readBytes(&value, 1);
  return value;
}

void KvStreamBuf::readBytes(void*, uint32_t) { kvThrowError(eNotApplicable); }

void KvStreamBuf::writeByte(uint8_t value) { writeBytes(&value, 1); }

void KvStreamBuf::writeBytes(const void*, uint32_t) { kvThrowError(eNotApplicable); }

void KvStreamBuf::copyRangeTo(KvStreamBuf* destination, uint64_t start, uint64_t end) {
  if (start == 0 && end == 0) {
    start = position();
    end = size();
  } else {
    if (end == 0) end = size();
    // Offsets are signed; an unsigned start above 2^63 still lands on the same position.
    moveTo(static_cast<int64_t>(start), kBegin);
  }
  if (end <= start) return;
  // The count stays in 64 bits: ranges of 4 GiB and more must not wrap to a short copy.
  uint64_t remaining = end - start;
  uint8_t piece[kCopyPieceSize];
  while (remaining != 0) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kCopyPieceSize));
    readBytes(piece, n);
    destination->writeBytes(piece, n);
    remaining -= n;
  }
}

int32_t KvStreamBuf::shareMode() const { return 0; }
