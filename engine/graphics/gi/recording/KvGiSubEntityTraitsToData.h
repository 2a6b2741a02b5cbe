// Lets a plain traits record stand where a traits interface is expected: every setter stores
// into the record, unchanged and without changed bits, every getter reads from it. The record is
// the caller's and must outlive the adaptor, which is meant to live on the stack around one
// copying step.
#ifndef KV_GI_SUB_ENTITY_TRAITS_TO_DATA_H
#define KV_GI_SUB_ENTITY_TRAITS_TO_DATA_H

#include "KvGiSubEntityTraits.h"

class KvGiSubEntityTraitsToData : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  explicit KvGiSubEntityTraitsToData(KvGiSubEntityTraitsData& data) : data_(&data) {}

  KvGiSubEntityTraitsData& data() const { return *data_; }

  // Raises eInvalidInput, leaving the colour as it was, for an index above 257.
  void assignColorIndex(int16_t index) override;
  void assignTrueColor(const KvCmEntityColor& color) override { data_->trueColor = color; }
  void assignLayer(KvGiObjectId layer) override { data_->assignLayer(layer); }
  void assignLineType(KvGiObjectId lineType) override { data_->lineType = lineType; }
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t fillType) override { data_->fillType = fillType; }
  void assignLineWeight(int32_t lineWeight) override { data_->lineWeight = lineWeight; }
  void assignLineTypeScale(double scale) override { data_->lineTypeScale = scale; }
  void assignThickness(double thickness) override { data_->thickness = thickness; }
  void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) override {
    data_->plotStyleNameType = nameType;
    data_->plotStyleId = plotStyle;
  }
  void assignMaterial(KvGiObjectId material) override { data_->material = material; }
  // The caller's mapper itself, not a copy.
  void assignMapper(const KvGiMapper* mapper) override { data_->mapper = mapper; }
  void assignVisualStyle(KvGiObjectId visualStyle) override { data_->visualStyle = visualStyle; }
  void assignTransparency(const KvCmTransparency& transparency) override {
    data_->transparency = transparency;
  }
  void assignDrawFlags(uint32_t flags) override { data_->drawFlags = flags; }
  void assignLockFlags(uint32_t flags) override { data_->lockFlags = flags; }
  void assignSelectionGeom(bool on) override;
  void assignShadowFlags(uint32_t flags) override { data_->shadowFlags = flags; }
  void assignSectionable(bool on) override;
  // Replaces the low byte of the selection word; the selection-geometry and sectionable bits stay.
  void assignSelectionFlags(uint8_t flags) override;

  int16_t getColorIndex() const override { return data_->trueColor.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return data_->trueColor; }
  KvGiObjectId getLayer() const override { return data_->layer; }
  KvGiObjectId getLineType() const override { return data_->lineType; }
  int32_t getFillType() const override { return data_->fillType; }
  int32_t getLineWeight() const override { return data_->lineWeight; }
  double getLineTypeScale() const override { return data_->lineTypeScale; }
  double getThickness() const override { return data_->thickness; }
  int32_t getPlotStyleType() const override { return data_->plotStyleNameType; }
  KvGiObjectId getPlotStyleId() const override { return data_->plotStyleId; }
  KvGiObjectId getMaterial() const override { return data_->material; }
  const KvGiMapper* getMapper() const override { return data_->mapper; }
  KvGiObjectId getVisualStyle() const override { return data_->visualStyle; }
  KvCmTransparency getTransparency() const override { return data_->transparency; }
  uint32_t getDrawFlags() const override { return data_->drawFlags; }
  uint32_t getLockFlags() const override { return data_->lockFlags; }
  bool getSelectionGeom() const override {
    return (data_->selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) != 0;
  }
  uint32_t getShadowFlags() const override { return data_->shadowFlags; }
  bool getSectionable() const override {
    return (data_->selectionWord & KvGiSubEntityTraitsData::kSectionable) != 0;
  }
  uint8_t getSelectionFlags() const override { return uint8_t(data_->selectionWord & 0xFF); }
  void assignSecondaryTrueColor(const KvCmEntityColor& color) override {
    data_->secondaryTrueColor = color;
  }
  KvCmEntityColor getSecondaryTrueColor() const override { return data_->secondaryTrueColor; }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* modifiers) override {
    data_->lineStyleModifiers = modifiers;
  }
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override {
    return data_->lineStyleModifiers;
  }
  void assignFill(KvGiFill* fill) override { data_->fill = fill; }
  KvGiFill* getFill() const override { return data_->fill; }
  // Counted: the record holds its own reference; the same object again changes nothing.
  void assignAuxData(KvRxObject* data) override;
  KvRxObjectPtr getAuxData() const override { return data_->auxData(); }

 private:
  KvGiSubEntityTraitsData* data_;
};

#endif  // KV_GI_SUB_ENTITY_TRAITS_TO_DATA_H
