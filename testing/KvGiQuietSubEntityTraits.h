// Sub-entity traits that keep nothing and answer the neutral values: a test derives from it and
// overrides only the calls it watches.
#ifndef KV_GI_QUIET_SUB_ENTITY_TRAITS_H
#define KV_GI_QUIET_SUB_ENTITY_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"

class KvGiQuietSubEntityTraits : public KvGiSubEntityTraits {
 public:
  void assignColorIndex(int16_t) override {}
  void assignTrueColor(const KvCmEntityColor&) override {}
  void assignLayer(KvGiObjectId) override {}
  void assignLineType(KvGiObjectId) override {}
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t) override {}
  void assignLineWeight(int32_t) override {}
  void assignLineTypeScale(double) override {}
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  int16_t getColorIndex() const override { return 0; }
  KvCmEntityColor getTrueColor() const override { return {}; }
  KvGiObjectId getLayer() const override { return nullptr; }
  KvGiObjectId getLineType() const override { return nullptr; }
  int32_t getFillType() const override { return 0; }
  int32_t getLineWeight() const override { return 0; }
  double getLineTypeScale() const override { return 1.0; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }
};

#endif  // KV_GI_QUIET_SUB_ENTITY_TRAITS_H
