#ifndef KV_GI_LAYER_TRAITS_H
#define KV_GI_LAYER_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"

// The traits a layer record fills when the graphics system asks for them: what the entities on
// the layer inherit by layer. The layer answers its state (frozen, off, plottable, locked, layer
// "0") as attribute flags beside them.
class KvGiLayerTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLayerTraits)
 public:
  // Bits of the attribute flags a layer record answers with its traits.
  static constexpr uint32_t kLayerZero = 0x20000;
  static constexpr uint32_t kFrozen = 0x40000;
  static constexpr uint32_t kOff = 0x80000;
  static constexpr uint32_t kPlottable = 0x100000;
  static constexpr uint32_t kLocked = 0x200000;

  virtual void assignColor(const KvCmEntityColor& color) = 0;
  // nameType as for the sub-entity traits: 3 names the plot style by id.
  virtual void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) = 0;
  virtual void assignLineType(KvGiObjectId lineType) = 0;
  virtual void assignLineWeight(int32_t lineWeight) = 0;
  virtual void assignMaterial(KvGiObjectId material) = 0;
  virtual void assignTransparency(const KvCmTransparency& transparency) = 0;

  virtual KvCmEntityColor getColor() const = 0;
  virtual int32_t getPlotStyleType() const = 0;
  virtual KvGiObjectId getPlotStyleId() const = 0;
  virtual KvGiObjectId getLineType() const = 0;
  virtual int32_t getLineWeight() const = 0;
  virtual KvGiObjectId getMaterial() const = 0;
  virtual KvCmTransparency getTransparency() const = 0;
};

// The plain value form of the layer traits, for graphics systems that keep what a layer set.
class KvGiLayerTraitsData : public KvGiLayerTraits {
 public:
  void assignColor(const KvCmEntityColor& color) override { color_ = color; }
  void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) override {
    plotStyleType_ = nameType;
    plotStyle_ = plotStyle;
  }
  void assignLineType(KvGiObjectId lineType) override { lineType_ = lineType; }
  void assignLineWeight(int32_t lineWeight) override { lineWeight_ = lineWeight; }
  void assignMaterial(KvGiObjectId material) override { material_ = material; }
  void assignTransparency(const KvCmTransparency& transparency) override {
    transparency_ = transparency;
  }

  KvCmEntityColor getColor() const override { return color_; }
  int32_t getPlotStyleType() const override { return plotStyleType_; }
  KvGiObjectId getPlotStyleId() const override { return plotStyle_; }
  KvGiObjectId getLineType() const override { return lineType_; }
  int32_t getLineWeight() const override { return lineWeight_; }
  KvGiObjectId getMaterial() const override { return material_; }
  KvCmTransparency getTransparency() const override { return transparency_; }

 private:
  KvCmEntityColor color_{0xC3000007};
  int32_t plotStyleType_ = 0;
  KvGiObjectId plotStyle_ = nullptr;
  KvGiObjectId lineType_ = nullptr;
  int32_t lineWeight_ = -3;
  KvGiObjectId material_ = nullptr;
  KvCmTransparency transparency_{0};
};

#endif  // KV_GI_LAYER_TRAITS_H
