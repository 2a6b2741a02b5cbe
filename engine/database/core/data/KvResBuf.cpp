#include "KvResBuf.h"

#include <algorithm>
#include <bit>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDbSelectionClasses.h"
#include "KvError.h"
#include "KvGePoint2d.h"

KV_RX_DEFINE_MEMBERS(KvResBuf, KvRxObject, KvResBuf::newInstance)

namespace {

KvDb::DxfValueKind kindOf(int32_t code) { return kvdbGroupCodeKind(code); }

bool isIdCode(int32_t code) { return code == -1 || code == -2 || code == KvResBufCode::kObjectId; }

[[noreturn]] void throwInvalidResBuf() { throw KvError_InvalidResBuf(); }

void requireKind(bool accepted) {
  if (!accepted) throwInvalidResBuf();
}

}  // namespace

KvResBuf::~KvResBuf() {
  // Unlinks the rest of the chain one buffer at a time: each buffer dropped here finds its own
  // next already taken, so no destructor recurses.
  KvResBufPtr rest = std::move(next_);
  while (rest && rest->referenceCount() == 1) {
    KvResBufPtr after = std::move(rest->next_);
    rest = std::move(after);
  }
}

KvRxObjectPtr KvResBuf::newInstance() { return KvRxObjectImpl<KvResBuf>::createObject(); }

KvResBufPtr KvResBuf::create(int32_t code) {
  if (!staticClass()) kvThrowError(eNotInitializedYet);
  KvResBufPtr buffer = KvRxObjectImpl<KvResBuf>::createObject();
  buffer->changeTypeCode(code);
  return buffer;
}

KvResBuf::Storage KvResBuf::storageFor(int32_t code) {
  if (code == KvResBufCode::kSelectionSet || code == KvResBufCode::kNestedChain) return kObject;
  if (code == KvResBufCode::kColor) return kColor;
  if (isIdCode(code)) return kId;
  switch (kindOf(code)) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText:
      return kText;
    case KvDb::kPoint:
      return kPoint;
    case KvDb::kBinaryChunk:
      return kBytes;
    default:
      return kBits;
  }
}

KvResBuf::Value KvResBuf::freshValue(Storage storage) {
  switch (storage) {
    case kText:
      return KvString();
    case kPoint:
      return KvGePoint3d();
    case kBytes:
      return KvBinaryData();
    case kId:
      return KvDbObjectId();
    case kObject:
      return KvRxObjectPtr();
    case kColor:
      return KvCmColor();
    case kBits:
      break;
  }
  return uint64_t(0);
}

void KvResBuf::changeTypeCode(int32_t code) {
  const Storage storage = storageFor(code);
  if (storage != Storage(value_.index())) value_ = freshValue(storage);
  code_ = code;
}

// --- getters --------------------------------------------------------------------------------

KvString KvResBuf::stringValue() const {
  requireKind(kvdbIsTextKind(kindOf(code_)));
  return std::get<KvString>(value_);
}

bool KvResBuf::boolValue() const {
  switch (kindOf(code_)) {
    case KvDb::kBool:
      return uint8_t(bits()) != 0;
    case KvDb::kInt16:
      return uint16_t(bits()) != 0;
    case KvDb::kInt32:
      return uint32_t(bits()) != 0;
    default:
      throwInvalidResBuf();
  }
}

uint8_t KvResBuf::int8Value() const {
  const KvDb::DxfValueKind k = kindOf(code_);
  requireKind(k == KvDb::kInt8 || k == KvDb::kInt16 || k == KvDb::kInt32);
  return uint8_t(bits());
}

int16_t KvResBuf::int16Value() const {
  switch (kindOf(code_)) {
    case KvDb::kBool:
      return uint8_t(bits()) != 0 ? 1 : 0;
    case KvDb::kInt8:
    case KvDb::kInt16:
    case KvDb::kInt32:
      return int16_t(uint16_t(bits()));
    default:
      throwInvalidResBuf();
  }
}

int32_t KvResBuf::intValue() const {
  switch (kindOf(code_)) {
    case KvDb::kInt8:
    case KvDb::kInt16:
      return int16_t(uint16_t(bits()));
    case KvDb::kInt32:
      return int32_t(uint32_t(bits()));
    default:
      throwInvalidResBuf();
  }
}

int64_t KvResBuf::int64Value() const {
  switch (kindOf(code_)) {
    case KvDb::kInt8:
    case KvDb::kInt16:
      return int16_t(uint16_t(bits()));
    case KvDb::kInt32:
      return int32_t(uint32_t(bits()));
    case KvDb::kInt64:
      return int64_t(bits());
    default:
      throwInvalidResBuf();
  }
}

double KvResBuf::doubleValue() const {
  const KvDb::DxfValueKind k = kindOf(code_);
  requireKind(k == KvDb::kReal || k == KvDb::kAngle);
  return std::bit_cast<double>(bits());
}

KvGePoint3d KvResBuf::point3dValue() const {
  if (kindOf(code_) != KvDb::kPoint) throw KvError(eInvalidGroupCode);
  return std::get<KvGePoint3d>(value_);
}

KvBinaryData KvResBuf::byteArrayValue() const {
  if (kindOf(code_) != KvDb::kBinaryChunk) throw KvError(eInvalidGroupCode);
  return std::get<KvBinaryData>(value_);
}

KvDbHandle KvResBuf::handleValue() const {
  // The id codes hold an id, whose handle is the one answer that keeps them consistent with
  // the reference codes.
  if (isIdCode(code_)) return std::get<KvDbObjectId>(value_).handleValue();
  const KvDb::DxfValueKind k = kindOf(code_);
  if (k == KvDb::kString || k == KvDb::kXDataLayerName || k == KvDb::kHandleText)
    return KvDbHandle::fromHexText(std::get<KvString>(value_).view());
  requireKind(kvdbIsReferenceKind(k));
  return KvDbHandle(bits());
}

KvDbObjectId KvResBuf::objectIdValue(KvDbDatabase* database) const {
  if (isIdCode(code_)) return std::get<KvDbObjectId>(value_);
  const KvDbHandle handle = handleValue();
  if (!database) kvThrowError(eNoDatabase);
  return database->getObjectIdByHandle(handle);
}

KvSmartPtr<KvDbSelectionSet> KvResBuf::selectionSetValue() const {
  if (code_ != KvResBufCode::kSelectionSet) throwInvalidResBuf();
  return KvSmartPtr<KvDbSelectionSet>::fromObject(std::get<KvRxObjectPtr>(value_).get());
}

KvResBufPtr KvResBuf::nestedChainValue() const {
  if (code_ != KvResBufCode::kNestedChain) throwInvalidResBuf();
  return KvResBufPtr::fromObject(std::get<KvRxObjectPtr>(value_).get());
}

KvCmColor KvResBuf::colorValue() const {
  if (code_ != KvResBufCode::kColor) throwInvalidResBuf();
  return std::get<KvCmColor>(value_);
}

// --- setters --------------------------------------------------------------------------------

void KvResBuf::storeString(const KvString& value) {
  requireKind(kvdbIsTextKind(kindOf(code_)));
  std::get<KvString>(value_) = value;
}

void KvResBuf::storeBool(bool value) {
  requireKind(kindOf(code_) == KvDb::kBool);
  setBits((bits() & ~uint64_t(0xFF)) | uint64_t(value ? 1 : 0));
}

void KvResBuf::storeInt8(int8_t value) {
  requireKind(kindOf(code_) == KvDb::kInt8);
  setBits((bits() & ~uint64_t(0xFFFF)) | uint16_t(int16_t(value)));
}

void KvResBuf::storeInt16(int16_t value) {
  requireKind(kindOf(code_) == KvDb::kInt16);
  setBits((bits() & ~uint64_t(0xFFFF)) | uint16_t(value));
}

void KvResBuf::storeInt32(int32_t value) {
  requireKind(kindOf(code_) == KvDb::kInt32);
  setBits((bits() & ~uint64_t(0xFFFFFFFF)) | uint32_t(value));
}

void KvResBuf::storeInt64(int64_t value) {
  requireKind(kindOf(code_) == KvDb::kInt64);
  setBits(uint64_t(value));
}

void KvResBuf::storeDouble(double value) {
  const KvDb::DxfValueKind k = kindOf(code_);
  requireKind(k == KvDb::kReal || k == KvDb::kAngle);
  setBits(std::bit_cast<uint64_t>(value));
}

void KvResBuf::storePoint2d(const KvGePoint2d& value) {
  requireKind(kindOf(code_) == KvDb::kPoint);
  KvGePoint3d& p = std::get<KvGePoint3d>(value_);
  p.x = value.x;
  p.y = value.y;
}

void KvResBuf::storePoint3d(const KvGePoint3d& value) {
  requireKind(kindOf(code_) == KvDb::kPoint);
  std::get<KvGePoint3d>(value_) = value;
}

void KvResBuf::storeByteArray(const KvBinaryData& value) {
  requireKind(kindOf(code_) == KvDb::kBinaryChunk);
  std::get<KvBinaryData>(value_) = value;
}

void KvResBuf::storeHandle(KvDbHandle value) {
  const KvDb::DxfValueKind k = kindOf(code_);
  if (isIdCode(code_)) throwInvalidResBuf();  // an id cannot be made from a handle alone
  if (k == KvDb::kXDataLayerName || k == KvDb::kHandleText) {
    std::get<KvString>(value_) = value.toHexText();
    return;
  }
  requireKind(kvdbIsReferenceKind(k));
  setBits(value.value());
}

void KvResBuf::storeObjectId(KvDbObjectId value) {
  if (isIdCode(code_)) {
    std::get<KvDbObjectId>(value_) = value;
    return;
  }
  storeHandle(value.handleValue());
}

void KvResBuf::storeSelectionSet(KvRxObject* set) {
  if (code_ != KvResBufCode::kSelectionSet) throwInvalidResBuf();
  std::get<KvRxObjectPtr>(value_).assign(set);
}

void KvResBuf::storeNestedChain(KvResBuf* chain) {
  if (code_ != KvResBufCode::kNestedChain) throwInvalidResBuf();
  std::get<KvRxObjectPtr>(value_).assign(chain);
}

void KvResBuf::storeColor(const KvCmColor& value) {
  if (code_ != KvResBufCode::kColor) throwInvalidResBuf();
  std::get<KvCmColor>(value_) = value;
}

// --- factories ------------------------------------------------------------------------------

KvResBufPtr KvResBuf::createWithBool(int32_t code, bool value) {
  KvResBufPtr b = create(code);
  b->storeBool(value);
  return b;
}

KvResBufPtr KvResBuf::createWithInt8(int32_t code, int8_t value) {
  KvResBufPtr b = create(code);
  b->storeInt8(value);
  return b;
}

KvResBufPtr KvResBuf::createWithInt16(int32_t code, int16_t value) {
  KvResBufPtr b = create(code);
  b->storeInt16(value);
  return b;
}

KvResBufPtr KvResBuf::newWithInt32(int32_t code, int32_t value) {
  KvResBufPtr b = create(code);
  b->storeInt32(value);
  return b;
}

KvResBufPtr KvResBuf::createWithInt64(int32_t code, int64_t value) {
  KvResBufPtr b = create(code);
  b->storeInt64(value);
  return b;
}

KvResBufPtr KvResBuf::createWithReal(int32_t code, double value) {
  KvResBufPtr b = create(code);
  b->storeDouble(value);
  return b;
}

KvResBufPtr KvResBuf::createWithString(int32_t code, const KvString& value) {
  KvResBufPtr b = create(code);
  b->storeString(value);
  return b;
}

KvResBufPtr KvResBuf::createWithString(int32_t code, const KvChar* value) {
  return createWithString(code, KvString(value));
}

KvResBufPtr KvResBuf::createWithPoint2d(int32_t code, const KvGePoint2d& value) {
  KvResBufPtr b = create(code);
  b->storePoint2d(value);
  return b;
}

KvResBufPtr KvResBuf::createWithPoint3d(int32_t code, const KvGePoint3d& value) {
  KvResBufPtr b = create(code);
  b->storePoint3d(value);
  return b;
}

KvResBufPtr KvResBuf::createWithObjectId(int32_t code, KvDbObjectId value) {
  KvResBufPtr b = create(code);
  b->storeObjectId(value);
  return b;
}

// --- chains ---------------------------------------------------------------------------------

KvResBufPtr KvResBuf::linkNext(KvResBuf* next) {
  next_.assign(next);
  return next_;
}

KvResBufPtr KvResBuf::lastInChain(KvResBuf* start) {
  if (!start) kvThrowError(eNullObjectPointer);
  KvResBuf* b = start;
  while (b->next_)
    b = b->next_.get();
  return KvResBufPtr(b);
}

KvResBufPtr KvResBuf::insertChain(KvResBuf* chain) {
  if (!chain) return next_;
  KvResBufPtr last = lastInChain(chain);
  // When this buffer or its rest already leads to the chain's end, the two share buffers and
  // linking them would close a loop that no release could free.
  for (const KvResBuf* b = this; b; b = b->next_.get())
    if (b == last.get()) kvThrowError(eInvalidInput);
  last->next_ = std::move(next_);
  next_.assign(chain);
  return next_;
}

void KvResBuf::assignFrom(const KvRxObject* source) {
  if (!source) return;
  const KvResBufPtr other = KvResBufPtr::fromObject(source);
  if (other.get() == this) return;
  const int32_t code = other->code_;
  const bool engineValue = code == KvResBufCode::kSelectionSet ||
                           code == KvResBufCode::kNestedChain || code == KvResBufCode::kColor ||
                           isIdCode(code);
  const bool nothingToCopy =
      code == KvResBufCode::kNone || code == 5014 || (code >= 5016 && code <= 5019) || code == 5021;
  if (!engineValue && !nothingToCopy && kindOf(code) == KvDb::kNone)
    throw KvError(eInvalidGroupCode);
  changeTypeCode(code);
  if (nothingToCopy) return;
  // Equal storage on both sides: the value is copied as it is held (texts and byte arrays
  // shared, points and bits copied).
  value_ = other->value_;
}

// --- DWG form -------------------------------------------------------------------------------

void kvdbWriteResBufToDwg(KvDbDwgFiler& filer, const KvResBuf& buffer) {
  const int32_t code = buffer.groupCode();
  filer.writeInt16(int16_t(code));
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kNone:
      if (code == KvResBufCode::kColor) buffer.colorValue().writeDwg(filer);
      break;
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
      filer.writeString(buffer.stringValue());
      break;
    case KvDb::kBool:
      filer.writeBool(buffer.boolValue());
      break;
    case KvDb::kInt8:
      filer.writeInt8(int8_t(buffer.int8Value()));
      break;
    case KvDb::kInt16:
      filer.writeInt16(buffer.int16Value());
      break;
    case KvDb::kInt32:
      filer.writeInt32(buffer.intValue());
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      filer.writeDouble(buffer.doubleValue());
      break;
    case KvDb::kPoint:
      filer.writePoint3d(buffer.point3dValue());
      break;
    case KvDb::kBinaryChunk: {
      const KvBinaryData bytes = buffer.byteArrayValue();
      filer.writeInt32(bytes.length());
      filer.writeBytes(bytes.data(), uint32_t(bytes.length()));
      break;
    }
    case KvDb::kHandleText:
    case KvDb::kSoftPointerRef:
      filer.writeSoftPointerRef(buffer.objectIdValue(filer.database()));
      break;
    case KvDb::kObjectRef:
      filer.writeHandle(buffer.handleValue());
      break;
    case KvDb::kHardPointerRef:
      filer.writeHardPointerRef(buffer.objectIdValue(filer.database()));
      break;
    case KvDb::kSoftOwnerRef:
      filer.writeSoftOwnerRef(buffer.objectIdValue(filer.database()));
      break;
    case KvDb::kHardOwnerRef:
      filer.writeHardOwnerRef(buffer.objectIdValue(filer.database()));
      break;
    case KvDb::kInt64:
      filer.writeInt64(buffer.int64Value());
      break;
  }
}

KvResBufPtr kvdbReadResBufFromDwg(KvDbDwgFiler& filer) {
  const int32_t code = filer.readInt16();
  KvResBufPtr buffer = KvResBuf::create(code);
  KvDbObjectId id;
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kNone:
      if (code == KvResBufCode::kColor) {
        KvCmColor color;
        color.readDwg(filer);
        buffer->storeColor(color);
      } else if (code > 0 || code < -6) {
        // No known width: reading on would take this item's value for the next item's code.
        throw KvError(eInvalidGroupCode);
      }
      break;
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
      buffer->storeString(filer.readString());
      break;
    case KvDb::kBool:
      buffer->storeBool(filer.readBool());
      break;
    case KvDb::kInt8:
      buffer->storeInt8(filer.readInt8());
      break;
    case KvDb::kInt16:
      buffer->storeInt16(filer.readInt16());
      break;
    case KvDb::kInt32:
      buffer->storeInt32(filer.readInt32());
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      buffer->storeDouble(filer.readDouble());
      break;
    case KvDb::kPoint:
      buffer->storePoint3d(filer.readPoint3d());
      break;
    case KvDb::kBinaryChunk: {
      const int32_t count = filer.readInt32();
      if (count < 0) throw KvError_DwgObjectImproperlyRead();
      // Read in slices so that a corrupt count fails when the data ends, before it can size
      // anything beyond what the data holds.
      constexpr int32_t kSlice = 1 << 16;
      KvBinaryData bytes;
      for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kSlice, count - done);
        bytes.resize(done + n);
        filer.readBytes(bytes.writableData() + done, uint32_t(n));
        done += n;
      }
      buffer->storeByteArray(bytes);
      break;
    }
    case KvDb::kHandleText:
    case KvDb::kSoftPointerRef:
      filer.readSoftPointerRef(id);
      buffer->storeObjectId(id);
      break;
    case KvDb::kObjectRef:
      buffer->storeHandle(filer.readHandle());
      break;
    case KvDb::kHardPointerRef:
      filer.readHardPointerRef(id);
      buffer->storeObjectId(id);
      break;
    case KvDb::kSoftOwnerRef:
      filer.readSoftOwnerRef(id);
      buffer->storeObjectId(id);
      break;
    case KvDb::kHardOwnerRef:
      filer.readHardOwnerRef(id);
      buffer->storeObjectId(id);
      break;
    case KvDb::kInt64:
      buffer->storeInt64(filer.readInt64());
      break;
  }
  return buffer;
}
