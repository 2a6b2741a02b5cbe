#ifndef KV_GI_DUMMY_SUB_ENTITY_TRAITS_H
#define KV_GI_DUMMY_SUB_ENTITY_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"

// Sub-entity traits that take nothing: for traits objects that a drawable fills with something
// else, so that the drawable's ordinary attribute step runs and is ignored. Setters drop their
// values; getters answer zero, false, none or true colour black, except the fill type, which
// reads 2 (fill always), and the plot style name type, which reads 1; the capability flags stay
// the interface's 3.
class KvGiDummySubEntityTraits : public KvGiSubEntityTraits {
 public:
  void assignColorIndex(int16_t) override {}
  void assignTrueColor(const KvCmEntityColor&) override {}
  void assignLayer(KvGiObjectId) override {}
  void assignLineType(KvGiObjectId) override {}
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t) override {}
  void assignFillPlane(const KvGeVector3d*) override {}
  void assignLineWeight(int32_t) override {}
  void assignLineTypeScale(double) override {}
  void assignThickness(double) override {}
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  void assignVisualStyle(KvGiObjectId) override {}
  void assignTransparency(const KvCmTransparency&) override {}
  void assignDrawFlags(uint32_t) override {}
  void assignLockFlags(uint32_t) override {}
  void assignSelectionGeom(bool) override {}
  void assignShadowFlags(uint32_t) override {}
  void assignSectionable(bool) override {}
  void assignSelectionFlags(uint8_t) override {}

  int16_t getColorIndex() const override { return 0; }
  KvCmEntityColor getTrueColor() const override { return KvCmEntityColor(0xC2000000u); }
  KvGiObjectId getLayer() const override { return nullptr; }
  KvGiObjectId getLineType() const override { return nullptr; }
  int32_t getFillType() const override { return 2; }
  bool getFillPlane(KvGeVector3d&) const override { return false; }
  int32_t getLineWeight() const override { return 0; }
  double getLineTypeScale() const override { return 0.0; }
  double getThickness() const override { return 0.0; }
  int32_t getPlotStyleType() const override { return 1; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }
  KvGiObjectId getVisualStyle() const override { return nullptr; }
  KvCmTransparency getTransparency() const override { return KvCmTransparency(0); }
  uint32_t getDrawFlags() const override { return 0; }
  uint32_t getLockFlags() const override { return 0; }
  bool getSelectionGeom() const override { return false; }
  uint32_t getShadowFlags() const override { return 0; }
  bool getSectionable() const override { return false; }
  uint8_t getSelectionFlags() const override { return 0; }

  void assignSecondaryTrueColor(const KvCmEntityColor&) override {}
  KvCmEntityColor getSecondaryTrueColor() const override { return KvCmEntityColor(0xC2000000u); }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers*) override {}
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override { return nullptr; }
  void assignFill(KvGiFill*) override {}
  KvGiFill* getFill() const override { return nullptr; }
  void assignAuxData(KvRxObject*) override {}
  KvRxObjectPtr getAuxData() const override { return KvRxObjectPtr(); }
};

#endif  // KV_GI_DUMMY_SUB_ENTITY_TRAITS_H
