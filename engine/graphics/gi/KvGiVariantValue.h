// A typed value of the graphics interface: the properties of visual styles and the definitions
// of generic material textures. Colours travel as packed entity colours (method byte on top),
// without colour or book names. A table holds named values in the order they were first set.
#ifndef KV_GI_VARIANT_VALUE_H
#define KV_GI_VARIANT_VALUE_H

#include <cstdint>
#include <vector>

#include "KvString.h"

class KvGiVariantValue {
 public:
  enum Type : int32_t {
    kUndefined = 0,
    kBoolean = 1,
    kInteger = 2,
    kDouble = 3,
    kColor = 4,
    kString = 5,
    kTable = 6
  };

  KvGiVariantValue() = default;
  static KvGiVariantValue ofBool(bool value);
  static KvGiVariantValue ofInt(int32_t value);
  static KvGiVariantValue ofDouble(double value);
  static KvGiVariantValue ofColor(uint32_t packed);
  static KvGiVariantValue ofString(const KvString& value);

  Type typeOf() const { return type_; }
  // Each raises KvError_InvalidVariantType (eInvalidResBuf) when the value holds another type.
  bool boolValue() const;
  int32_t intValue() const;
  double doubleValue() const;
  uint32_t colorValue() const;
  const KvString& stringValue() const;

  void assignBool(bool value);
  void assignInt(int32_t value);
  void assignDouble(double value);
  void assignColor(uint32_t packed);
  void assignString(const KvString& value);

  // Table access. The element getters raise KvError_InvalidVariantType when the value is no table
  // and eInvalidIndex for an index at or beyond the count; the count of a value that is no table is
  // 0. Setting an element makes the value a table (dropping any other value first) and replaces an
  // element of the same name, compared with case.
  size_t elementCount() const;
  const KvString& elementName(size_t index) const;
  const KvGiVariantValue& elementValue(size_t index) const;
  void setElement(KvString name, KvGiVariantValue value);
  // An empty table.
  void assignTable();

  bool operator==(const KvGiVariantValue& other) const;

 private:
  Type type_ = kUndefined;
  bool bool_ = false;
  int32_t int_ = 0;
  double double_ = 0.0;
  uint32_t color_ = 0;
  KvString string_;
  std::vector<KvString> names_;
  std::vector<KvGiVariantValue> elements_;
};

#endif  // KV_GI_VARIANT_VALUE_H
