// The runtime class of a typed graphics value: a boolean, an integer, a double, a colour, a
// string or a table of named variants. Colours and tables are owned by the variant; copying one
// copies them. KvStaticRxObject<KvGiVariant> serves values embedded in other objects.
#ifndef KV_GI_VARIANT_H
#define KV_GI_VARIANT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvGiVariantValue;

class KvGiVariant : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiVariant)
 public:
  enum VariantType : int32_t {
    kUndefined = 0,
    kBoolean = 1,
    kInt = 2,
    kDouble = 3,
    kColor = 4,
    kString = 5,
    kTable = 6
  };

  KvGiVariant() = default;
  KvGiVariant(const KvGiVariant& other) : KvRxObject() { copyFrom(other); }
  KvGiVariant& operator=(const KvGiVariant& other) {
    copyFrom(other);
    return *this;
  }
  ~KvGiVariant() override;

  VariantType type() const { return type_; }

  void assignBool(bool value);
  void assignInt(int32_t value);
  void assignDouble(double value);
  void assignColor(const KvCmEntityColor& color);
  void assignString(const KvString& value);
  // Makes this variant a table first when it is none; the element of that name (case-sensitive)
  // gets a copy of the value, or a new element is appended.
  void assignTableValue(const KvString& name, const KvGiVariant& value);

  // Each raises KvError_InvalidVariantType (eInvalidResBuf) for another type.
  bool boolValue() const;
  int32_t intValue() const;
  double doubleValue() const;
  const KvString& stringValue() const;
  // The colour inside this variant's own container.
  KvCmEntityColor& colorValue();
  const KvCmEntityColor& colorValue() const;
  int32_t tableSize() const;
  // Null for an unknown name.
  KvGiVariant* tableValue(const KvString& name) const;
  // Null, the name untouched, past the end.
  KvGiVariant* tableElementAt(int32_t index, KvString& name) const;

  // Takes the source's type and value, with copies of its colour and table. An empty table
  // copies as an empty table, equal to its source.
  void copyFrom(const KvGiVariant& source);
  // eNullObjectPointer for null, eWrongObjectType for another class.
  void assignFrom(const KvRxObject* source) override;
  // Equal types and values; doubles exactly, tables by name whatever their order.
  bool isEqual(const KvGiVariant& other) const;

  // The same value as the plain typed value the filers and visual styles work on (colours as
  // packed entity colours), tables in their order, undefined elements kept; and the reverse,
  // which replaces this variant's value.
  KvGiVariantValue plainValue() const;
  void assignPlainValue(const KvGiVariantValue& value);

  static KvSmartPtr<KvGiVariant> createInstance();
  static KvSmartPtr<KvGiVariant> createCopy(const KvGiVariant& source);
  static KvSmartPtr<KvGiVariant> createFromBool(bool value);
  static KvSmartPtr<KvGiVariant> createFromInt(int32_t value);
  static KvSmartPtr<KvGiVariant> createFromDouble(double value);
  static KvSmartPtr<KvGiVariant> createFromString(const KvString& value);
  static KvSmartPtr<KvGiVariant> createFromColor(const KvCmEntityColor& color);

 private:
  void require(VariantType type) const;
  void clearValue();

  VariantType type_ = kUndefined;
  bool bool_ = false;
  int32_t int_ = 0;
  double double_ = 0.0;
  KvString string_;
  KvCmEntityColor color_{0xC2000000};
  std::vector<std::pair<KvString, KvSmartPtr<KvGiVariant>>> table_;
};

#endif  // KV_GI_VARIANT_H
