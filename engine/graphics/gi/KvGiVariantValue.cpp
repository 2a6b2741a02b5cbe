#include "KvGiVariantValue.h"

#include <utility>

#include "KvGiErrors.h"
#include "KvRaise.h"

KvGiVariantValue KvGiVariantValue::ofBool(bool value) {
  KvGiVariantValue v;
  v.assignBool(value);
  return v;
}
KvGiVariantValue KvGiVariantValue::ofInt(int32_t value) {
  KvGiVariantValue v;
  v.assignInt(value);
  return v;
}
KvGiVariantValue KvGiVariantValue::ofDouble(double value) {
  KvGiVariantValue v;
  v.assignDouble(value);
  return v;
}
KvGiVariantValue KvGiVariantValue::ofColor(uint32_t packed) {
  KvGiVariantValue v;
  v.assignColor(packed);
  return v;
}
KvGiVariantValue KvGiVariantValue::ofString(const KvString& value) {
  KvGiVariantValue v;
  v.assignString(value);
  return v;
}

bool KvGiVariantValue::boolValue() const {
  if (type_ != kBoolean) throw KvError_InvalidVariantType();
  return bool_;
}
int32_t KvGiVariantValue::intValue() const {
  if (type_ != kInteger) throw KvError_InvalidVariantType();
  return int_;
}
double KvGiVariantValue::doubleValue() const {
  if (type_ != kDouble) throw KvError_InvalidVariantType();
  return double_;
}
uint32_t KvGiVariantValue::colorValue() const {
  if (type_ != kColor) throw KvError_InvalidVariantType();
  return color_;
}
const KvString& KvGiVariantValue::stringValue() const {
  if (type_ != kString) throw KvError_InvalidVariantType();
  return string_;
}

// An undefined value holds nothing else (only the assignments below give a value its type), so
// it needs no clearing: every read of a style property fills a fresh value.
void KvGiVariantValue::assignBool(bool value) {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kBoolean;
  bool_ = value;
}
void KvGiVariantValue::assignInt(int32_t value) {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kInteger;
  int_ = value;
}
void KvGiVariantValue::assignDouble(double value) {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kDouble;
  double_ = value;
}
void KvGiVariantValue::assignColor(uint32_t packed) {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kColor;
  color_ = packed;
}
void KvGiVariantValue::assignString(const KvString& value) {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kString;
  string_ = value;
}

size_t KvGiVariantValue::elementCount() const { return type_ == kTable ? elements_.size() : 0; }

const KvString& KvGiVariantValue::elementName(size_t index) const {
  if (type_ != kTable) throw KvError_InvalidVariantType();
  if (index >= names_.size()) kvThrowError(eInvalidIndex);
  return names_[index];
}

const KvGiVariantValue& KvGiVariantValue::elementValue(size_t index) const {
  if (type_ != kTable) throw KvError_InvalidVariantType();
  if (index >= elements_.size()) kvThrowError(eInvalidIndex);
  return elements_[index];
}

void KvGiVariantValue::assignTable() {
  if (type_ != kUndefined) *this = KvGiVariantValue();
  type_ = kTable;
}

void KvGiVariantValue::setElement(KvString name, KvGiVariantValue value) {
  if (type_ != kTable) assignTable();
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      elements_[i] = std::move(value);
      return;
    }
  }
  names_.push_back(std::move(name));
  elements_.push_back(std::move(value));
}

bool KvGiVariantValue::operator==(const KvGiVariantValue& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case kBoolean:
      return bool_ == other.bool_;
    case kInteger:
      return int_ == other.int_;
    case kDouble:
      return double_ == other.double_;
    case kColor:
      return color_ == other.color_;
    case kString:
      return string_ == other.string_;
    case kTable:
      return names_ == other.names_ && elements_ == other.elements_;
    default:
      return true;
  }
}
