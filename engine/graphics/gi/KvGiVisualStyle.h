// A visual style as drawing sees it: a style type and 58 numbered properties, each a typed value
// with a 32-bit operation code beside it. The database's visual styles and the graphics system's
// stand-alone stores implement it; traits that draw with visual styles receive one through
// KvGiVisualStyleTraits.
#ifndef KV_GI_VISUAL_STYLE_H
#define KV_GI_VISUAL_STYLE_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiVariantValue.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

constexpr uint32_t kvgiVisualStylePropertyCount = 58;

// The value type of property id; eInvalidInput above 57.
KvGiVariantValue::Type kvgiVisualStylePropertyType(uint32_t id);
// True for the bit-set properties 3, 8, 14, 25 and 27.
bool kvgiIsVisualStyleFlagProperty(uint32_t id);

class KvGiVisualStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyle)
 public:
  // Configures every property for the standard type, then records it; false when refused.
  virtual bool putType(int32_t type) = 0;
  virtual int32_t fetchType() const = 0;
  // False, nothing changed, for an id above 57 or a value of another type than the property's.
  virtual bool putProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) = 0;
  // False for an id above 57, value and operation untouched. A null operation is not asked for.
  virtual bool readProperty(uint32_t id, KvGiVariantValue& value, int32_t* operation) const = 0;
  // False above 57.
  virtual bool putOperation(uint32_t id, int32_t operation) = 0;
  // -1 above 57.
  virtual int32_t fetchOperation(uint32_t id) const = 0;

  // An undefined value above 57.
  KvGiVariantValue fetchProperty(uint32_t id, int32_t* operation = nullptr) const;

  // The operations every style shares, written once over the numbered properties.

  // The type code of the property (1 boolean, 2 integer, 3 double, 4 colour, 5 string);
  // eInvalidInput above 57.
  static int32_t propertyType(uint32_t id);
  // A value of the matching type handed to putProperty; its answer. A property of another type
  // refuses it (false) and keeps its value.
  bool assignBoolProperty(uint32_t id, bool value, int32_t operation);
  bool assignIntProperty(uint32_t id, int32_t value, int32_t operation);
  bool assignDoubleProperty(uint32_t id, double value, int32_t operation);
  bool assignColorProperty(uint32_t id, const KvCmEntityColor& color, int32_t operation);
  bool assignStringProperty(uint32_t id, const KvString& value, int32_t operation);
  // A true colour: each component clamped into [0, 1], times 255, rounded half away from zero.
  bool assignRgbProperty(uint32_t id, double red, double green, double blue, int32_t operation);
  // Only the flag properties (3, 8, 14, 25, 27) take these; any other answers false unchanged,
  // and an id above 57 raises eInvalidInput. Setting writes the bits back with the operation the
  // property has.
  bool assignPropertyFlag(uint32_t id, uint32_t flags, bool on);
  // True when any of the bits is set.
  bool propertyFlag(uint32_t id, uint32_t flags) const;
  // Configures this style for the source's type, then takes every value with its operation.
  void copyFrom(const KvGiVisualStyle& source);
  // Equal types, then every value equal (doubles exactly) and every operation the same.
  bool isEqual(const KvGiVisualStyle& other) const;
};

// Traits that draw with a visual style: a drawable's attribute step hands them the style.
class KvGiVisualStyleTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyleTraits)
 public:
  // The style stays valid while the drawable that handed it over lives; a traits object that
  // keeps it longer holds a reference.
  virtual void setVisualStyle(const KvGiVisualStyle& style) = 0;
};

// Sets every property of the style to the values of the standard type (the types of the
// standard visual styles, 0 to 31); other types, 10 and those outside 0 to 31, change nothing.
// The type itself is not recorded: putType does that.
void kvgiConfigureVisualStyle(KvGiVisualStyle& style, int32_t type);

#endif  // KV_GI_VISUAL_STYLE_H
