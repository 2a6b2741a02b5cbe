#include "KvTableVariant.h"

#include <new>

void KvTableVariant::constructWide(uint32_t type) {
  switch (type) {
    case kColor:
      new (wide_) KvCmColor();
      break;
    case kObjectId:
      new (wide_) KvDbObjectId();
      break;
    case kFormatData:
      new (wide_) KvTableFormatData();
      break;
    default:
      break;
  }
}

void KvTableVariant::destroyWide(uint32_t type) {
  switch (type) {
    case kColor:
      wide<KvCmColor>().~KvCmColor();
      break;
    case kObjectId:
      wide<KvDbObjectId>().~KvDbObjectId();
      break;
    case kFormatData:
      wide<KvTableFormatData>().~KvTableFormatData();
      break;
    default:
      break;
  }
}

void KvTableVariant::changeType(uint32_t newType, uint32_t& typeCode, void* storage) {
  const bool fromWide = isTableType(typeCode);
  const bool toWide = isTableType(newType);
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

KvTableVariant::~KvTableVariant() {
  // The added codes end here; the runtime variant's destructor ends its own.
  if (isTableType(type())) setType(kVoid);
}

KvTableVariant& KvTableVariant::operator=(const KvTableVariant& other) {
  if (this == &other) return *this;
  switch (other.type()) {
    case kColor:
      putColor(other.asColor());
      break;
    case kObjectId:
      putObjectId(other.asObjectId());
      break;
    case kFormatData:
      putFormatData(other.asFormatData());
      break;
    default:
      if (isTableType(type())) setType(other.type());
      assignFrom(other);
      break;
  }
  return *this;
}

void KvTableVariant::putColor(const KvCmColor& color) {
  const KvCmColor copy = color;
  setType(kColor);
  wide<KvCmColor>() = copy;
}

void KvTableVariant::putObjectId(const KvDbObjectId& id) {
  const KvDbObjectId copy = id;
  setType(kObjectId);
  wide<KvDbObjectId>() = copy;
}

void KvTableVariant::putFormatData(const KvTableFormatData& format) {
  const KvTableFormatData copy = format;
  setType(kFormatData);
  wide<KvTableFormatData>() = copy;
}

const KvCmColor& KvTableVariant::asColor() const {
  requireType(kColor);
  return wide<KvCmColor>();
}

const KvDbObjectId& KvTableVariant::asObjectId() const {
  requireType(kObjectId);
  return wide<KvDbObjectId>();
}

const KvTableFormatData& KvTableVariant::asFormatData() const {
  requireType(kFormatData);
  return wide<KvTableFormatData>();
}
