#include "KvGiVariant.h"

#include "KvError.h"
#include "KvGiErrors.h"
#include "KvGiVariantValue.h"
#include "KvRaise.h"

namespace {

KvRxObjectPtr constructVariant() { return KvRxObjectImpl<KvGiVariant>::createObject(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiVariant, KvRxObject, constructVariant)

KvGiVariant::~KvGiVariant() = default;

void KvGiVariant::require(VariantType type) const {
  if (type_ != type) throw KvError_InvalidVariantType();
}

void KvGiVariant::clearValue() {
  table_.clear();
  string_ = KvString();
  color_ = KvCmEntityColor(0xC2000000);
}

void KvGiVariant::assignBool(bool value) {
  clearValue();
  type_ = kBoolean;
  bool_ = value;
}

void KvGiVariant::assignInt(int32_t value) {
  clearValue();
  type_ = kInt;
  int_ = value;
}

void KvGiVariant::assignDouble(double value) {
  clearValue();
  type_ = kDouble;
  double_ = value;
}

void KvGiVariant::assignColor(const KvCmEntityColor& color) {
  clearValue();
  type_ = kColor;
  color_ = color;
}

void KvGiVariant::assignString(const KvString& value) {
  clearValue();
  type_ = kString;
  string_ = value;
}

void KvGiVariant::assignTableValue(const KvString& name, const KvGiVariant& value) {
  if (type_ != kTable) {
    clearValue();
    type_ = kTable;
  }
  for (auto& [n, v] : table_) {
    if (n == name) {
      v->copyFrom(value);
      return;
    }
  }
  table_.emplace_back(name, createCopy(value));
}

bool KvGiVariant::boolValue() const {
  require(kBoolean);
  return bool_;
}

int32_t KvGiVariant::intValue() const {
  require(kInt);
  return int_;
}

double KvGiVariant::doubleValue() const {
  require(kDouble);
  return double_;
}

const KvString& KvGiVariant::stringValue() const {
  require(kString);
  return string_;
}

KvCmEntityColor& KvGiVariant::colorValue() {
  require(kColor);
  return color_;
}

const KvCmEntityColor& KvGiVariant::colorValue() const {
  require(kColor);
  return color_;
}

int32_t KvGiVariant::tableSize() const {
  require(kTable);
  return int32_t(table_.size());
}

KvGiVariant* KvGiVariant::tableValue(const KvString& name) const {
  require(kTable);
  for (const auto& [n, v] : table_)
    if (n == name) return v.get();
  return nullptr;
}

KvGiVariant* KvGiVariant::tableElementAt(int32_t index, KvString& name) const {
  require(kTable);
  if (index < 0 || size_t(index) >= table_.size()) return nullptr;
  name = table_[size_t(index)].first;
  return table_[size_t(index)].second.get();
}

void KvGiVariant::copyFrom(const KvGiVariant& source) {
  if (&source == this) return;
  switch (source.type_) {
    case kUndefined:
      clearValue();
      type_ = kUndefined;
      bool_ = false;
      return;
    case kBoolean: assignBool(source.bool_); return;
    case kInt: assignInt(source.int_); return;
    case kDouble: assignDouble(source.double_); return;
    case kColor: assignColor(source.color_); return;
    case kString: assignString(source.string_); return;
    case kTable: {
      // Copies first, so that copying a table into one of its own elements stays sound. An
      // empty table stays a table: copied as undefined it would no longer equal its source.
      std::vector<std::pair<KvString, KvSmartPtr<KvGiVariant>>> copy;
      copy.reserve(source.table_.size());
      for (const auto& [n, v] : source.table_) copy.emplace_back(n, createCopy(*v));
      clearValue();
      type_ = kTable;
      table_ = std::move(copy);
      return;
    }
    default:
      return;
  }
}

void KvGiVariant::assignFrom(const KvRxObject* source) {
  if (!source) kvThrowError(eNullObjectPointer);
  const auto* variant = dynamic_cast<const KvGiVariant*>(source);
  if (!variant || source->dynamicClass() != dynamicClass()) kvThrowError(eWrongObjectType);
  copyFrom(*variant);
}

bool KvGiVariant::isEqual(const KvGiVariant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case kUndefined: return true;
    case kBoolean: return bool_ == other.bool_;
    case kInt: return int_ == other.int_;
    case kDouble: return double_ == other.double_;
    case kColor: return color_ == other.color_;
    case kString: return string_ == other.string_;
    case kTable:
      if (table_.size() != other.table_.size()) return false;
      for (const auto& [n, v] : table_) {
        const KvGiVariant* match = other.tableValue(n);
        if (!match || !v->isEqual(*match)) return false;
      }
      return true;
    default: return false;
  }
}

KvGiVariantValue KvGiVariant::plainValue() const {
  KvGiVariantValue value;
  switch (type_) {
    case kBoolean:
      value.assignBool(bool_);
      break;
    case kInt:
      value.assignInt(int_);
      break;
    case kDouble:
      value.assignDouble(double_);
      break;
    case kColor:
      value.assignColor(color_.color());
      break;
    case kString:
      value.assignString(string_);
      break;
    case kTable:
      value.assignTable();
      for (const auto& [n, v] : table_)
        value.setElement(n, v->plainValue());
      break;
    default:
      break;
  }
  return value;
}

void KvGiVariant::assignPlainValue(const KvGiVariantValue& value) {
  switch (value.typeOf()) {
    case KvGiVariantValue::kBoolean:
      assignBool(value.boolValue());
      return;
    case KvGiVariantValue::kInteger:
      assignInt(value.intValue());
      return;
    case KvGiVariantValue::kDouble:
      assignDouble(value.doubleValue());
      return;
    case KvGiVariantValue::kColor:
      assignColor(KvCmEntityColor(value.colorValue()));
      return;
    case KvGiVariantValue::kString:
      assignString(value.stringValue());
      return;
    case KvGiVariantValue::kTable: {
      // Built apart first, so that a value read from this very variant stays whole.
      std::vector<std::pair<KvString, KvSmartPtr<KvGiVariant>>> elements;
      elements.reserve(value.elementCount());
      for (size_t i = 0; i < value.elementCount(); ++i) {
        KvSmartPtr<KvGiVariant> element = createInstance();
        element->assignPlainValue(value.elementValue(i));
        elements.emplace_back(value.elementName(i), std::move(element));
      }
      clearValue();
      type_ = kTable;
      table_ = std::move(elements);
      return;
    }
    default:
      clearValue();
      type_ = kUndefined;
      bool_ = false;
      return;
  }
}

KvSmartPtr<KvGiVariant> KvGiVariant::createInstance() {
  return KvRxObjectImpl<KvGiVariant>::createObject();
}

KvSmartPtr<KvGiVariant> KvGiVariant::createCopy(const KvGiVariant& source) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->copyFrom(source);
  return v;
}

KvSmartPtr<KvGiVariant> KvGiVariant::createFromBool(bool value) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->assignBool(value);
  return v;
}

KvSmartPtr<KvGiVariant> KvGiVariant::createFromInt(int32_t value) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->assignInt(value);
  return v;
}

KvSmartPtr<KvGiVariant> KvGiVariant::createFromDouble(double value) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->assignDouble(value);
  return v;
}

KvSmartPtr<KvGiVariant> KvGiVariant::createFromString(const KvString& value) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->assignString(value);
  return v;
}

KvSmartPtr<KvGiVariant> KvGiVariant::createFromColor(const KvCmEntityColor& color) {
  KvSmartPtr<KvGiVariant> v = createInstance();
  v->assignColor(color);
  return v;
}
