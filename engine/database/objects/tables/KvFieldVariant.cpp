#include "KvFieldVariant.h"

#include <new>

void KvFieldVariant::constructWide(uint32_t type) {
  switch (type) {
    case kObjectId:
      new (wide_) KvDbObjectId();
      break;
    case kPoint2d:
      new (wide_) KvGePoint2d();
      break;
    case kPoint3d:
      new (wide_) KvGePoint3d();
      break;
    case kBuffer:
      new (wide_) KvArray<uint8_t>();
      break;
    default:
      break;
  }
}

void KvFieldVariant::destroyWide(uint32_t type) {
  switch (type) {
    case kObjectId:
      wide<KvDbObjectId>().~KvDbObjectId();
      break;
    case kPoint2d:
      wide<KvGePoint2d>().~KvGePoint2d();
      break;
    case kPoint3d:
      wide<KvGePoint3d>().~KvGePoint3d();
      break;
    case kBuffer:
      wide<KvArray<uint8_t>>().~KvArray<uint8_t>();
      break;
    default:
      break;
  }
}

void KvFieldVariant::changeType(uint32_t newType, uint32_t& typeCode, void* storage) {
  const bool fromWide = isFieldType(typeCode);
  const bool toWide = isFieldType(newType);
  if (!fromWide && !toWide) {
    KvVariant::changeType(newType, typeCode, storage);
    return;
  }
  if (typeCode == newType) return;
  if (fromWide) {
    destroyWide(typeCode);
    typeCode = kVoid;
  } else {
    KvVariant::changeType(kVoid, typeCode, storage);
  }
  if (toWide) {
    constructWide(newType);
    typeCode = newType;
  } else {
    KvVariant::changeType(newType, typeCode, storage);
  }
}

KvFieldVariant::~KvFieldVariant() {
  // The added codes end here; the runtime variant's destructor ends its own.
  if (isFieldType(type())) setType(kVoid);
}

KvFieldVariant& KvFieldVariant::operator=(const KvFieldVariant& other) {
  if (this == &other) return *this;
  switch (other.type()) {
    case kObjectId:
      putObjectId(other.asObjectId());
      break;
    case kPoint2d:
      putPoint2d(other.asPoint2d());
      break;
    case kPoint3d:
      putPoint3d(other.asPoint3d());
      break;
    case kBuffer:
      putBuffer(other.asBuffer());
      break;
    default:
      if (isFieldType(type())) setType(other.type());
      assignFrom(other);
      break;
  }
  return *this;
}

void KvFieldVariant::putObjectId(const KvDbObjectId& id) {
  setType(kObjectId);
  wide<KvDbObjectId>() = id;
}

void KvFieldVariant::putPoint2d(const KvGePoint2d& point) {
  setType(kPoint2d);
  wide<KvGePoint2d>() = point;
}

void KvFieldVariant::putPoint3d(const KvGePoint3d& point) {
  setType(kPoint3d);
  wide<KvGePoint3d>() = point;
}

void KvFieldVariant::putBuffer(const KvArray<uint8_t>& bytes) {
  // The buffer is taken before the held one goes, so a variant given its own buffer keeps it.
  const KvArray<uint8_t> shared = bytes;
  setType(kBuffer);
  wide<KvArray<uint8_t>>() = shared;
}

const KvDbObjectId& KvFieldVariant::asObjectId() const {
  requireType(kObjectId);
  return wide<KvDbObjectId>();
}

const KvGePoint2d& KvFieldVariant::asPoint2d() const {
  requireType(kPoint2d);
  return wide<KvGePoint2d>();
}

const KvGePoint3d& KvFieldVariant::asPoint3d() const {
  requireType(kPoint3d);
  return wide<KvGePoint3d>();
}

const KvArray<uint8_t>& KvFieldVariant::asBuffer() const {
  requireType(kBuffer);
  return wide<KvArray<uint8_t>>();
}
