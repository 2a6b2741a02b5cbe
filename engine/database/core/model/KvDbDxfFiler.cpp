#include "KvDbDxfFiler.h"

#include <cmath>

#include "KvDbDxfObjectFormat.h"
#include "KvDbDxfValueKind.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbDxfFiler, KvDbFiler, nullptr)

void KvDbDxfFiler::seek(int64_t, int32_t) { kvThrowError(eNotApplicable); }
int64_t KvDbDxfFiler::tell() { kvThrowError(eNotApplicable); }
int32_t KvDbDxfFiler::precision() const { kvThrowError(eNotApplicable); }
void KvDbDxfFiler::setPrecision(int32_t) { kvThrowError(eNotApplicable); }
void KvDbDxfFiler::writeXDataStart() {}
bool KvDbDxfFiler::includesDefaults() const { return false; }
bool KvDbDxfFiler::atEndOfObject() { kvThrowError(eNotApplicable); }
bool KvDbDxfFiler::atExtendedData() { kvThrowError(eNotApplicable); }
bool KvDbDxfFiler::atSubclassMarker(const KvString&) { kvThrowError(eNotApplicable); }
bool KvDbDxfFiler::atEmbeddedObjectStart() { kvThrowError(eNotApplicable); }
void KvDbDxfFiler::readObjectId(KvDbObjectId&) { kvThrowError(eNotApplicable); }
void KvDbDxfFiler::writeObjectId(int, const KvDbObjectId&) { kvThrowError(eNotApplicable); }

// An item travels as a result buffer, so that copying follows the value kinds of reading and
// writing; references go as ids, so that both filers apply their ownership rules.
void KvDbDxfFiler::copyItemFrom(KvDbDxfFiler& other) { writeResBuf(*other.readResBuf()); }

KvSmartPtr<KvResBuf> KvDbDxfFiler::readResBuf() {
  const int code = nextGroupCode();
  KvResBufPtr buffer = KvResBuf::create(code);
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText:
      buffer->storeString(readStringValue());
      break;
    case KvDb::kBool:
      buffer->storeBool(readBool());
      break;
    case KvDb::kInt8:
      buffer->storeInt8(readInt8());
      break;
    case KvDb::kInt16:
      buffer->storeInt16(readInt16());
      break;
    case KvDb::kInt32:
      buffer->storeInt32(readInt32());
      break;
    case KvDb::kInt64:
      buffer->storeInt64(readInt64());
      break;
    case KvDb::kReal:
      buffer->storeDouble(readDouble());
      break;
    case KvDb::kAngle:
      buffer->storeDouble(readAngle());
      break;
    case KvDb::kPoint: {
      KvGePoint3d p;
      readPoint3d(p);
      buffer->storePoint3d(p);
      break;
    }
    case KvDb::kBinaryChunk: {
      KvBinaryData data;
      readBinaryChunk(data);
      buffer->storeByteArray(data);
      break;
    }
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef: {
      KvDbObjectId id;
      readObjectId(id);
      // The id codes (-1, -2) keep the id; the others its handle.
      buffer->storeObjectId(id);
      break;
    }
    case KvDb::kNone:
      break;
  }
  return buffer;
}

void KvDbDxfFiler::writeResBuf(const KvResBuf& value) {
  const int code = value.groupCode();
  switch (kvdbGroupCodeKind(code)) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText:
      writeTagString(code, value.stringValue());
      break;
    case KvDb::kBool:
      writeBool(code, value.boolValue());
      break;
    case KvDb::kInt8:
      writeInt8(code, int8_t(value.int8Value()));
      break;
    case KvDb::kInt16:
      writeInt16(code, value.int16Value());
      break;
    case KvDb::kInt32:
      writeInt32(code, value.intValue());
      break;
    case KvDb::kInt64:
      writeInt64(code, value.int64Value());
      break;
    case KvDb::kReal:
      writeDouble(code, value.doubleValue(), -1);
      break;
    case KvDb::kAngle:
      writeAngle(code, value.doubleValue(), -1);
      break;
    case KvDb::kPoint:
      writePoint3d(code, value.point3dValue(), -1);
      break;
    case KvDb::kBinaryChunk:
      writeBinaryChunk(code, value.byteArrayValue());
      break;
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef:
      writeObjectId(code, value.objectIdValue(database()));
      break;
    case KvDb::kNone:
      break;
  }
}

void KvDbDxfFiler::writeSubclassMarker(const KvString& className) {
  writeTagString(KvDbDxfFormat::kCodeSubclassMarker, className);
}

void KvDbDxfFiler::writeEmbeddedObjectStart() {
  writeTagString(KvDbDxfFormat::kCodeEmbeddedObject, KvString(KvDbDxfFormat::kEmbeddedObject.text));
}

bool KvDbDxfFiler::plainTextValue(std::string_view&) const { return false; }

KvString KvDbDxfFiler::readStringValue() {
  KvString value;
  readString(value);
  return value;
}

void KvDbDxfFiler::writeBinaryChunk(int code, const KvBinaryData& data) {
  writeBinaryChunk(code, data.data(), uint32_t(data.length()));
}

void KvDbDxfFiler::writeBoolIfNotDefault(int code, bool value, bool defaultValue) {
  if (uint8_t(value) != uint8_t(defaultValue) || includesDefaults()) writeBool(code, value);
}

void KvDbDxfFiler::writeInt8IfNotDefault(int code, int8_t value, int8_t defaultValue) {
  if (value != defaultValue || includesDefaults()) writeInt8(code, value);
}

void KvDbDxfFiler::writeUInt8IfNotDefault(int code, uint8_t value, uint8_t defaultValue) {
  if (value != defaultValue || includesDefaults()) writeUInt8(code, value);
}

void KvDbDxfFiler::writeInt16IfNotDefault(int code, int16_t value, int16_t defaultValue) {
  if (value != defaultValue || includesDefaults()) writeInt16(code, value);
}

void KvDbDxfFiler::writeUInt16IfNotDefault(int code, uint16_t value, uint16_t defaultValue) {
  if (value != defaultValue || includesDefaults()) writeUInt16(code, value);
}

void KvDbDxfFiler::writeInt32IfNotDefault(int code, int32_t value, int32_t defaultValue) {
  if (value != defaultValue || includesDefaults()) writeInt32(code, value);
}

void KvDbDxfFiler::writeAngleIfNotDefault(int code, double value, double defaultValue,
                                          int precision) {
  if (value != defaultValue || includesDefaults()) writeAngle(code, value, precision);
}

void KvDbDxfFiler::writeDoubleIfNotDefault(int code, double value, double defaultValue,
                                           int precision) {
  if (value != defaultValue || includesDefaults()) writeDouble(code, value, precision);
}

void KvDbDxfFiler::writePoint2dIfNotDefault(int code, const KvGePoint2d& value,
                                            const KvGePoint2d& defaultValue, int precision) {
  if (!value.isEqualTo(defaultValue) || includesDefaults()) writePoint2d(code, value, precision);
}

void KvDbDxfFiler::writePoint3dIfNotDefault(int code, const KvGePoint3d& value,
                                            const KvGePoint3d& defaultValue, int precision) {
  if (!value.isEqualTo(defaultValue) || includesDefaults()) writePoint3d(code, value, precision);
}

void KvDbDxfFiler::writeVector3dIfNotDefault(int code, const KvGeVector3d& value,
                                             const KvGeVector3d& defaultValue, int precision) {
  const double tol = kvgeDefaultTolerance.equalPoint;
  const bool same = std::fabs(value.x - defaultValue.x) <= tol &&
                    std::fabs(value.y - defaultValue.y) <= tol &&
                    std::fabs(value.z - defaultValue.z) <= tol;
  if (!same || includesDefaults()) writeVector3d(code, value, precision);
}

void KvDbDxfFiler::writeStringIfNotEmpty(int code, const KvString& value) {
  if (!value.isEmpty()) writeTagString(code, value);
}

void KvDbDxfFiler::writeObjectIdIfNotNull(int code, const KvDbObjectId& id) {
  if (!id.isNull()) writeObjectId(code, id);
}
