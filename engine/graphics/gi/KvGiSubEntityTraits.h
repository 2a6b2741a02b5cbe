#ifndef KV_GI_SUB_ENTITY_TRAITS_H
#define KV_GI_SUB_ENTITY_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbStub;
class KvGeVector3d;
class KvGiFill;
class KvGiMapper;

// Object ids cross the graphics interface as the stub pointer that a KvDbObjectId holds (the
// database lies above this library); null is the null id.
using KvGiObjectId = KvDbStub*;

// What auxiliary data that stands in for layers also is: it maps the layer of what is drawn under
// it to another one (null keeps the layer given).
class KvGiLayerSubstitution {
 public:
  virtual ~KvGiLayerSubstitution() = default;
  virtual KvGiObjectId substituteLayer(KvGiObjectId layer) const = 0;
};

// The bits a traits setter raises when it really changes a value.
namespace KvGiSubEntityTraitsChangedFlags {
inline constexpr uint32_t kColorChanged = 0x1;
inline constexpr uint32_t kLayerChanged = 0x2;
inline constexpr uint32_t kLineTypeChanged = 0x4;
inline constexpr uint32_t kFillTypeChanged = 0x8;
inline constexpr uint32_t kLineWeightChanged = 0x10;
inline constexpr uint32_t kLineTypeScaleChanged = 0x20;
inline constexpr uint32_t kThicknessChanged = 0x40;
inline constexpr uint32_t kPlotStyleChanged = 0x80;
inline constexpr uint32_t kMaterialChanged = 0x100;
inline constexpr uint32_t kMapperChanged = 0x200;
inline constexpr uint32_t kVisualStyleChanged = 0x400;
inline constexpr uint32_t kTransparencyChanged = 0x800;
inline constexpr uint32_t kDrawFlagsChanged = 0x1000;
inline constexpr uint32_t kSelectionGeomChanged = 0x2000;
inline constexpr uint32_t kShadowFlagsChanged = 0x4000;
inline constexpr uint32_t kSectionableChanged = 0x8000;
inline constexpr uint32_t kSelectionFlagsChanged = 0x10000;
inline constexpr uint32_t kSecondaryColorChanged = 0x20000;
inline constexpr uint32_t kLineStyleModifiersChanged = 0x40000;
inline constexpr uint32_t kFillChanged = 0x80000;
inline constexpr uint32_t kRecomputeChanged = 0x100000;  // raised by no setter
inline constexpr uint32_t kLockFlagsChanged = 0x200000;
inline constexpr uint32_t kAuxDataChanged = 0x400000;
inline constexpr uint32_t kAllChanged = 0x7FFFFF;
// Changes that force the effective traits to be recomputed in full; the others are copied field
// by field.
inline constexpr uint32_t kRecomputeGroup = 0x5E0FFF;
// Draw-flag bits whose change alone raises no changed bit.
inline constexpr uint32_t kDrawFlagsChangeMask = 0xDFF6FFFF;
}  // namespace KvGiSubEntityTraitsChangedFlags

// One set of trait values: the traits being set, the effective traits, by-block traits.
// Copying copies every field; mapper, modifiers and fill are borrowed pointers, the auxiliary data
// is a counted reference.
struct KvGiSubEntityTraitsData {
  // Bits of layerStateFlags.
  static constexpr uint16_t kLayerOff = 0x1;
  static constexpr uint16_t kLayerFrozen = 0x2;
  // Bits of selectionWord besides the selection flags in the low byte.
  static constexpr uint16_t kSelectionGeom = 0x100;
  static constexpr uint16_t kSectionable = 0x200;

  uint16_t layerStateFlags = 0;
  uint16_t selectionWord = 0;
  KvCmEntityColor trueColor{0xC3000007};
  KvGiObjectId layer = nullptr;
  KvGiObjectId lineType = nullptr;
  int32_t fillType = 2;
  // -1 by layer, -2 by block, -3 the context's default lineweight.
  int32_t lineWeight = 0;
  double lineTypeScale = 1.0;
  double thickness = 0.0;
  // 0 resolved from the layer, 1 from the enclosing block reference.
  int32_t plotStyleNameType = 2;
  KvGiObjectId plotStyleId = nullptr;
  KvGiObjectId material = nullptr;
  const KvGiMapper* mapper = nullptr;
  KvGiObjectId visualStyle = nullptr;
  KvCmTransparency transparency{0x020000FF};
  uint32_t drawFlags = 0;
  uint32_t lockFlags = 0;
  uint32_t shadowFlags = 0;
  KvCmEntityColor secondaryTrueColor{0xC3000007};
  const KvGiDgLinetypeModifiers* lineStyleModifiers = nullptr;
  KvGiFill* fill = nullptr;
  KvRxObjectPtr auxiliaryData;

  // The auxiliary data has its say first: a layer it substitutes is stored instead.
  void assignLayer(KvGiObjectId id) {
    if (const auto* substitution = dynamic_cast<const KvGiLayerSubstitution*>(auxiliaryData.get()))
      if (KvGiObjectId other = substitution->substituteLayer(id)) id = other;
    layer = id;
  }
  // A new reference to the auxiliary data, or null.
  KvRxObjectPtr auxData() const { return auxiliaryData; }
};

// The traits a drawable sets on itself before it draws; the base of every traits interface.
class KvGiDrawableTraits : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDrawableTraits)
};

// The traits that apply to the primitives that follow. Setters marked "default: nothing" may be
// left to the interface; the getters of those answer zero, false or none.
class KvGiSubEntityTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSubEntityTraits)
 public:
  virtual void assignColorIndex(int16_t index) = 0;
  virtual void assignTrueColor(const KvCmEntityColor& color) = 0;
  virtual void assignLayer(KvGiObjectId layer) = 0;
  virtual void assignLineType(KvGiObjectId lineType) = 0;
  virtual void assignSelectionMarker(intptr_t marker) = 0;
  virtual void assignFillType(int32_t fillType) = 0;
  // Null removes the fill plane. Default: nothing.
  virtual void assignFillPlane(const KvGeVector3d* normal);
  virtual void assignLineWeight(int32_t lineWeight) = 0;
  virtual void assignLineTypeScale(double scale) = 0;
  virtual void assignThickness(double thickness) = 0;
  virtual void assignPlotStyle(int32_t nameType, KvGiObjectId plotStyle) = 0;
  virtual void assignMaterial(KvGiObjectId material) = 0;
  // Null removes the mapper.
  virtual void assignMapper(const KvGiMapper* mapper) = 0;
  virtual void assignVisualStyle(KvGiObjectId visualStyle);               // default: nothing
  virtual void assignTransparency(const KvCmTransparency& transparency);  // default: nothing
  virtual void assignDrawFlags(uint32_t flags);                           // default: nothing
  virtual void assignLockFlags(uint32_t flags);                           // default: nothing
  virtual void assignSelectionGeom(bool on);                              // default: nothing
  virtual void assignShadowFlags(uint32_t flags);                         // default: nothing
  virtual void assignSectionable(bool on);                                // default: nothing
  virtual void assignSelectionFlags(uint8_t flags);                       // default: nothing

  virtual int16_t getColorIndex() const = 0;
  virtual KvCmEntityColor getTrueColor() const = 0;
  virtual KvGiObjectId getLayer() const = 0;
  virtual KvGiObjectId getLineType() const = 0;
  virtual int32_t getFillType() const = 0;
  // Writes the normal and answers true when there is a fill plane.
  virtual bool getFillPlane(KvGeVector3d& normal) const;
  virtual int32_t getLineWeight() const = 0;
  virtual double getLineTypeScale() const = 0;
  virtual double getThickness() const = 0;
  virtual int32_t getPlotStyleType() const = 0;
  virtual KvGiObjectId getPlotStyleId() const = 0;
  virtual KvGiObjectId getMaterial() const = 0;
  virtual const KvGiMapper* getMapper() const = 0;
  virtual KvGiObjectId getVisualStyle() const;
  virtual KvCmTransparency getTransparency() const;  // default: 0, by layer
  virtual uint32_t getDrawFlags() const;
  virtual uint32_t getLockFlags() const;
  virtual bool getSelectionGeom() const;
  virtual uint32_t getShadowFlags() const;
  virtual bool getSectionable() const;
  virtual uint8_t getSelectionFlags() const;

  virtual void assignSecondaryTrueColor(const KvCmEntityColor& color);  // default: nothing
  // Default: true colour black.
  virtual KvCmEntityColor getSecondaryTrueColor() const;
  virtual void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* modifiers);
  virtual const KvGiDgLinetypeModifiers* getLineStyleModifiers() const;
  virtual void assignFill(KvGiFill* fill);  // counted by the implementation
  virtual KvGiFill* getFill() const;
  virtual void assignAuxData(KvRxObject* data);
  virtual KvRxObjectPtr getAuxData() const;
  // What the vectorizer behind the traits can do; 3 unless it says otherwise. Bit 0x4 asks
  // drawables that show a frame around outside content to draw that frame as a filled shell.
  virtual uint32_t capabilityFlags() const { return 3; }
};

// Puts the draw flags back that were read before a temporary change; nothing for null traits.
class KvGiDrawFlagsRestorer {
 public:
  KvGiDrawFlagsRestorer(KvGiSubEntityTraits* traits, uint32_t flags)
      : traits_(traits), flags_(flags) {}
  explicit KvGiDrawFlagsRestorer(KvGiSubEntityTraits* traits)
      : traits_(traits), flags_(traits ? traits->getDrawFlags() : 0) {}
  ~KvGiDrawFlagsRestorer() {
    if (traits_) traits_->assignDrawFlags(flags_);
  }
  KvGiDrawFlagsRestorer(const KvGiDrawFlagsRestorer&) = delete;
  KvGiDrawFlagsRestorer& operator=(const KvGiDrawFlagsRestorer&) = delete;

 private:
  KvGiSubEntityTraits* traits_;
  uint32_t flags_;
};

#endif  // KV_GI_SUB_ENTITY_TRAITS_H
