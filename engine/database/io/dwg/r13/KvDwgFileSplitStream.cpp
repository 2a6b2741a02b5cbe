#include "KvDwgFileSplitStream.h"

#include "KvDbFilerController.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDwgFileSplitStream, KvDwgFileStream, nullptr)

KvDwgFileSplitStream::KvDwgFileSplitStream() = default;

void KvDwgFileSplitStream::openObjectForRead(const KvArray<uint8_t>& record, uint64_t bitLength) {
  split_ = false;
  readingHandles_ = false;
  toHandles_ = false;
  placeholder_ = -1;
  attachArrayForRead(record);
  trySetEndOfData(bitLength);
  handles_.attachPartForRead(*this);
  handles_.trySetEndOfData(bitLength);
}

void KvDwgFileSplitStream::seekHandleStream() {
  const uint32_t end = readRL();
  splitAt(end, end);
}

void KvDwgFileSplitStream::splitAt(uint64_t dataEnd, uint64_t handlesStart) {
  if (dataEnd < bitPosition() || dataEnd > endOfData() || handlesStart > handles_.endOfData())
    raiseImproperlyRead();
  handles_.seek(int64_t(handlesStart), KvDb::kSeekFromStart);
  trySetEndOfData(dataEnd);
  readingHandles_ = true;
}

void KvDwgFileSplitStream::openObjectForWrite(KvArray<uint8_t>& data) {
  split_ = false;
  toHandles_ = false;
  readingHandles_ = false;
  placeholder_ = -1;
  handleBuffer_ = nullptr;
  apartBuffer_ = nullptr;
  handlesApartFrom_ = 0;
  handlesApart_ = 0;
  attachForWrite(data);
}

void KvDwgFileSplitStream::openSplitForWrite(KvArray<uint8_t>& data, KvArray<uint8_t>& handles) {
  openObjectForWrite(data);
  handleBuffer_ = &handles;
  handles_.attachForWrite(handles);
  split_ = true;
  toHandles_ = true;
}

void KvDwgFileSplitStream::beginSizePlaceholder() {
  placeholder_ = int64_t(bitPosition());
  writeRL(0);
}

void KvDwgFileSplitStream::finishWrite() {
  if (!isWriting()) return;
  writtenDataEnd_ = bitPosition();
  if (split_) {
    const uint64_t end = bitPosition();
    if (placeholder_ >= 0) {
      // Both positions lie within the data written: no seek's checks are needed.
      rewindTo(uint64_t(placeholder_));
      writeRL(uint32_t(end));
      rewindTo(end);
    }
    const uint64_t handleBits = handles_.bitPosition();
    // Handles are whole bytes, all of them copied below by count: the buffer keeps its length,
    // which spares the next record growing it back.
    handles_.detachKeepingLength();
    // Written from the buffer directly rather than through a second holder of the array, whose
    // sharing is counted atomically.
    const uint32_t handleBytes = uint32_t((handleBits + 7) / 8);
    if (handleBytes > uint32_t(handleBuffer_->length())) kvThrowError(eInvalidInput);
    if (handlesApartFrom_ != 0 && handleBytes >= handlesApartFrom_) {
      handlesApart_ = handleBytes;
      apartBuffer_ = handleBuffer_;
    } else {
      writeBytes(handleBuffer_->data(), handleBytes);
    }
    split_ = false;
    toHandles_ = false;
    handleBuffer_ = nullptr;
  }
  placeholder_ = -1;
  KvDwgStream::finishWrite();
}

void KvDwgFileSplitStream::joinHandlesApart(
    const KvArray<uint8_t>& data, const std::function<void(const uint8_t*, uint32_t)>& take) const {
  if (handlesApart_ == 0) return;
  const uint8_t* handles = apartBuffer_->data();
  const unsigned shift = unsigned(writtenDataEnd_ % 8);
  if (shift == 0) {
    take(handles, handlesApart_);
    return;
  }
  if (uint64_t(data.length()) != (writtenDataEnd_ + 7) / 8) kvThrowError(eInvalidInput);
  // Each byte out is the tail of one handle byte and the head of the next, the first taking the
  // data's last bits (finishWrite cleared those past them) and the last closing with clear bits.
  constexpr uint32_t kPiece = 4096;
  uint8_t piece[kPiece];
  uint32_t filled = 0;
  uint8_t carry = data[int32_t(writtenDataEnd_ / 8)];
  for (uint32_t i = 0; i < handlesApart_; ++i) {
    piece[filled++] = uint8_t(carry | (handles[i] >> shift));
    carry = uint8_t(handles[i] << (8 - shift));
    if (filled == kPiece) {
      take(piece, filled);
      filled = 0;
    }
  }
  piece[filled++] = carry;
  take(piece, filled);
}

namespace {

int byteCount(uint64_t value) {
  return value == 0 ? 0 : (64 - __builtin_clzll(value) + 7) / 8;
}

}  // namespace

void KvDwgFileSplitStream::writeRelativeHandle(const KvDbObjectId& base,
                                               const KvDbObjectId& target) {
  namespace codes = KvDwgReferenceCodes;
  bool kept = true;
  const uint64_t to = handleToWrite(target, kept).value();
  const uint64_t from = base.isNull() ? 0 : base.handle().value();
  uint8_t code = codes::kSoftPointer;
  uint64_t value = to;
  if (to != 0 && from != 0) {
    const uint64_t distance = to > from ? to - from : from - to;
    if (to == from + 1) {
      code = codes::kNextHandle;
      value = 0;
    } else if (to + 1 == from) {
      code = codes::kPreviousHandle;
      value = 0;
    } else if (byteCount(distance) <= byteCount(to)) {
      code = to > from ? codes::kHandlePlusOffset : codes::kHandleMinusOffset;
      value = distance;
    }
  }
  referenceTarget().writeHandleRef(code, KvDbHandle(value));
}

KvDwgStream& KvDwgFileSplitStream::referenceSource() {
  return readingHandles_ ? static_cast<KvDwgStream&>(handles_) : *this;
}

KvDwgStream& KvDwgFileSplitStream::referenceTarget() {
  return toHandles_ ? static_cast<KvDwgStream&>(handles_) : *this;
}

KvDbObjectId KvDwgFileSplitStream::readAdopting() {
  KvDb::ReferenceKind kind;
  uint8_t code = 0;
  const KvDbObjectId id = readReference(kind, &code);
  if ((code == KvDwgReferenceCodes::kSoftOwner || code == KvDwgReferenceCodes::kHardOwner) &&
      !id.isNull() && !currentObject().isNull()) {
    const KvDbObjectId owner = id.stub()->adoptOwner(currentObject());
    if (owner != currentObject() && ownedElsewhere_ == 0)
      ownedElsewhere_ = id.handle().value();
  }
  return id;
}

void KvDwgFileSplitStream::readSoftOwnerRef(KvDbObjectId& id) {
  id = readAdopting();
  report(id, KvDb::kHardOwnershipRef);
}
void KvDwgFileSplitStream::readHardOwnerRef(KvDbObjectId& id) {
  id = readAdopting();
  report(id, KvDb::kHardOwnershipRef);
}
void KvDwgFileSplitStream::readSoftPointerRef(KvDbObjectId& id) {
  id = readAdopting();
  report(id, KvDb::kHardPointerReference);
}
void KvDwgFileSplitStream::readHardPointerRef(KvDbObjectId& id) { id = readAdopting(); }

KvDbObjectId KvDwgFileSplitStream::readAnyReference(uint8_t& kind) {
  KvDb::ReferenceKind k;
  uint8_t code = 0;
  const KvDbObjectId id = readReference(k, &code);
  switch (code) {
    case KvDwgReferenceCodes::kSoftOwner:
      kind = 2;
      break;
    case KvDwgReferenceCodes::kHardOwner:
      kind = 3;
      break;
    case KvDwgReferenceCodes::kHardPointer:
      kind = 1;
      break;
    default:
      kind = 0;
  }
  if (!id.isNull() && kind > 0) report(id, KvDb::ReferenceKind(kind));
  return id;
}
