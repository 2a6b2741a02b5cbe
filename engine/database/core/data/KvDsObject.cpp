#include "KvDsObject.h"

#include <cstring>
#include <vector>

#include "KvDbDxfFiler.h"
#include "KvDsRecord.h"
#include "KvDsSchema.h"
#include "KvError.h"
#include "KvRaise.h"

namespace KvDs {

namespace {

constexpr int kCodeItemName = 2;
constexpr int kCodeItemType = 280;
constexpr int kCodeDataSize = 94;
constexpr int kCodeData = 310;
constexpr int kCodeHandle = 320;
constexpr int kCodeHandleValue = 161;

// Both value codes by type code: schema default, record value.
constexpr int32_t kValueCodes[kTypeCount][2] = {
    {0, 0},     {292, 291}, {72, 70},   {283, 281}, {72, 70}, {97, 92},
    {162, 160}, {284, 282}, {73, 71},   {98, 93},   {163, kCodeHandle},
    {43, 41},   {42, 40},   {0, 0},     {kCodeDataSize, kCodeDataSize},
    {kCodeDataSize, kCodeDataSize},
};

bool isReferenceKind(KvDb::DxfValueKind kind) {
  return kind == KvDb::kHandleText || kind == KvDb::kObjectRef || kind == KvDb::kSoftPointerRef ||
         kind == KvDb::kHardPointerRef || kind == KvDb::kSoftOwnerRef ||
         kind == KvDb::kHardOwnerRef;
}

// Whether a group of the code can hold a value of the type.
bool codeFitsType(int32_t type, int code) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
  switch (type) {
    case kTypeBool:
      return kind == KvDb::kBool;
    case kTypeInt8Other:
    case kTypeInt8:
      return kind == KvDb::kInt8;
    case kTypeInt16Other:
    case kTypeInt16:
    case kTypeUInt16:
      return kind == KvDb::kInt16;
    case kTypeInt32:
    case kTypeUInt32:
      return kind == KvDb::kInt32;
    case kTypeInt64:
      return kind == KvDb::kInt64;
    case kTypeHandle:
      return kind == KvDb::kInt64 || isReferenceKind(kind);
    case kTypeFloat:
    case kTypeDouble:
      return kind == KvDb::kReal;
    case kTypeCustom:
    case kTypeBinary:
      return code == kCodeDataSize;
    default:
      return kind != KvDb::kNone;
  }
}

bool typeHasValue(int32_t type) { return type != kTypeNone && type != kTypeEmpty; }

// A 64-bit value as a handle, whether the buffer holds it as a number or as a reference.
KvDbHandle handleOf(const KvResBuf& value) {
  if (kvdbGroupCodeKind(value.groupCode()) == KvDb::kInt64)
    return KvDbHandle(uint64_t(value.int64Value()));
  return value.handleValue();
}

// The 94 byte count, then 310 chunks up to the end of the object's data. The count is outside
// input: it sizes nothing, and the chunks must add up to it exactly.
KvBinaryData readBinaryValue(KvDbDxfFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eBadDxfFile);
  std::vector<uint8_t> bytes;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != kCodeData) {
      filer.pushBackItem();
      break;
    }
    KvBinaryData chunk;
    filer.readBinaryChunk(chunk);
    if (uint64_t(bytes.size()) + uint64_t(chunk.length()) > uint64_t(count))
      kvThrowError(eBadDxfFile);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  if (bytes.size() != size_t(count)) kvThrowError(eBadDxfFile);
  KvBinaryData data;
  data.resize(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(data.writableData(), bytes.data(), bytes.size());
  return data;
}

// One value of the type from the next group, into a new buffer of that group's code. A group
// that cannot hold the value stays for the next read.
KvResBufPtr readTypedValue(KvDbDxfFiler& filer, int32_t type) {
  if (!typeHasValue(type)) return KvResBufPtr();
  const int code = filer.nextGroupCode();
  if (!codeFitsType(type, code)) {
    filer.pushBackItem();
    kvThrowError(eInvalidGroupCode);
  }
  if (type >= kTypeCount) {
    filer.pushBackItem();
    return filer.readResBuf();
  }
  KvResBufPtr value;
  switch (type) {
    case kTypeBool:
      return KvResBuf::createWithBool(code, filer.readBool());
    case kTypeInt8Other:
    case kTypeInt8:
      return KvResBuf::createWithInt8(code, filer.readInt8());
    case kTypeInt16Other:
    case kTypeInt16:
    case kTypeUInt16:
      return KvResBuf::createWithInt16(code, filer.readInt16());
    case kTypeInt32:
    case kTypeUInt32:
      return KvResBuf::newWithInt32(code, filer.readInt32());
    case kTypeInt64:
      return KvResBuf::createWithInt64(code, filer.readInt64());
    case kTypeHandle:
      if (code == kCodeHandleValue) {
        // Records name their owner by handle; a plain 64-bit value is taken as one.
        value = KvResBuf::create(kCodeHandle);
        value->storeHandle(KvDbHandle(filer.readUInt64()));
      } else if (kvdbGroupCodeKind(code) == KvDb::kInt64) {
        value = KvResBuf::createWithInt64(code, filer.readInt64());
      } else {
        value = KvResBuf::create(code);
        value->storeHandle(filer.readHandle());
      }
      return value;
    case kTypeFloat:
    case kTypeDouble:
      return KvResBuf::createWithReal(code, filer.readDouble());
    default:  // kTypeCustom, kTypeBinary
      value = KvResBuf::create(kCodeData);
      value->storeByteArray(readBinaryValue(filer));
      return value;
  }
}

void writeTypedValue(KvDbDxfFiler& filer, int32_t type, const KvResBufPtr& value, bool schemaDefault) {
  if (!typeHasValue(type)) return;
  if (!value) throw KvError_InvalidResBuf();
  if (type >= kTypeCount) {
    filer.writeResBuf(*value);
    return;
  }
  const int code = kValueCodes[type][schemaDefault ? 0 : 1];
  switch (type) {
    case kTypeBool:
      filer.writeBool(code, value->boolValue());
      break;
    case kTypeInt8Other:
    case kTypeInt8:
      filer.writeInt8(code, int8_t(value->int8Value()));
      break;
    case kTypeInt16Other:
    case kTypeInt16:
    case kTypeUInt16:
      filer.writeInt16(code, value->int16Value());
      break;
    case kTypeInt32:
    case kTypeUInt32:
      filer.writeInt32(code, value->intValue());
      break;
    case kTypeInt64:
      filer.writeInt64(code, value->int64Value());
      break;
    case kTypeHandle:
      if (schemaDefault)
        filer.writeInt64(code, int64_t(uint64_t(handleOf(*value))));
      else
        filer.writeHandle(code, handleOf(*value));
      break;
    case kTypeFloat:
    case kTypeDouble:
      filer.writeDouble(code, value->doubleValue());
      break;
    default: {  // kTypeCustom, kTypeBinary
      const KvBinaryData bytes = value->byteArrayValue();
      filer.writeInt32(kCodeDataSize, bytes.length());
      filer.writeBinaryChunk(kCodeData, bytes.data(), uint32_t(bytes.length()));
      break;
    }
  }
}

// The next group must have the code; else it stays for the next read.
void expectCode(KvDbDxfFiler& filer, int code) {
  if (filer.nextGroupCode() != code) {
    filer.pushBackItem();
    kvThrowError(eInvalidGroupCode);
  }
}

}  // namespace

int32_t kvdsDefaultValueCode(int32_t type) {
  return type >= 0 && type < kTypeCount ? kValueCodes[type][0] : 0;
}

int32_t kvdsRecordValueCode(int32_t type) {
  return type >= 0 && type < kTypeCount ? kValueCodes[type][1] : 0;
}

void SchemaItem::readValue(KvDbDxfFiler& filer) { value = readTypedValue(filer, type); }

void SchemaItem::writeValue(KvDbDxfFiler& filer) const {
  writeTypedValue(filer, type, value, true);
}

void DataItem::readDxf(KvDbDxfFiler& filer) {
  expectCode(filer, kCodeItemName);
  name = filer.readStringValue();
  expectCode(filer, kCodeItemType);
  type = filer.readUInt8();
  readValue(filer);
}

void DataItem::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeString(kCodeItemName, name);
  filer.writeInt8(kCodeItemType, int8_t(type));
  writeValue(filer);
}

void DataItem::readValue(KvDbDxfFiler& filer) { value = readTypedValue(filer, type); }

void DataItem::writeValue(KvDbDxfFiler& filer) const {
  writeTypedValue(filer, type, value, false);
}

// --- runtime classes ----------------------------------------------------------------------------

namespace {
KvRxClass* gObjectClass = nullptr;
}  // namespace

KvRxClass* Object::staticClass() { return gObjectClass; }

void Object::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDs::Object");
  d.parent = KvRxObject::staticClass();
  kvrxRegisterClassInto(gObjectClass, d);
}

void Object::unregisterClass() { kvrxUnregisterClassFrom(gObjectClass); }

KvRxClass* Object::dynamicClass() const { return gObjectClass; }

KvRxObject* Object::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gObjectClass)) return own;
  return KvRxObject::extensionFor(requested);
}

void kvdsRegisterObjectClasses() {
  Object::registerClass();
  try {
    Schema::registerClass();
    try {
      Record::registerClass();
    } catch (...) {
      Schema::unregisterClass();
      throw;
    }
  } catch (...) {
    Object::unregisterClass();
    throw;
  }
}

void kvdsUnregisterObjectClasses() {
  Record::unregisterClass();
  Schema::unregisterClass();
  Object::unregisterClass();
}

}  // namespace KvDs
