// A visual style that belongs to no drawing: the graphics system keeps its own styles in these,
// for instance the standard configuration that a database style asks to be drawn with. Every
// property holds a value of its own type from the start (zero, false, colour 0, empty text),
// with operation code 0, and the type is 10 (no standard type) until configureForType configures
// it.
#ifndef KV_GI_VISUAL_STYLE_DATA_CONTAINER_H
#define KV_GI_VISUAL_STYLE_DATA_CONTAINER_H

#include <array>
#include <cstdint>

#include "KvGiVisualStyle.h"

class KvGiVisualStyleDataContainer : public KvGiVisualStyle {
 public:
  // A new container with one reference.
  static KvSmartPtr<KvGiVisualStyleDataContainer> createObject();

  KvGiVisualStyleDataContainer();

  bool configureForType(int32_t type) override;
  int32_t styleType() const override { return type_; }
  bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) override;
  bool property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const override;
  bool assignPropertyOperation(uint32_t id, int32_t operation) override;
  int32_t propertyOperation(uint32_t id) const override;

 private:
  int32_t type_ = 10;
  std::array<KvGiVariantValue, kvgiVisualStylePropertyCount> values_;
  std::array<int32_t, kvgiVisualStylePropertyCount> operations_{};
};

#endif  // KV_GI_VISUAL_STYLE_DATA_CONTAINER_H
