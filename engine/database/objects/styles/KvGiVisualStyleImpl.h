// The property store of a visual style: 58 numbered properties, each a typed value with a 32-bit
// operation code beside it. Properties 0 to 27 live in three groups (face, edge, display); the
// later ones, except 53 which lives in the edge group, are kept by the store itself. Every access
// by number goes through assignProperty and property. A style object embeds its store, which
// lives exactly as long as the style: its reference count is fixed at 1.
#ifndef KV_GI_VISUAL_STYLE_IMPL_H
#define KV_GI_VISUAL_STYLE_IMPL_H

#include <array>
#include <cstdint>

#include "KvCmColor.h"
#include "KvGiVisualStyle.h"
#include "KvString.h"

// The three groups are plain members of the store, not counted objects with runtime classes of
// their own: the graphics interface's group classes are views onto a style's numbered
// properties, so a group standing alone, or a function making one, would have nothing to view.
class KvGiFaceStyleImpl {
 public:
  KvGiFaceStyleImpl();

  void putLightingModel(int32_t value) { lightingModel_ = value; }
  int32_t fetchLightingModel() const { return lightingModel_; }
  void putLightingQuality(int32_t value) { lightingQuality_ = value; }
  int32_t fetchLightingQuality() const { return lightingQuality_; }
  void putColorMode(int32_t value) { colorMode_ = value; }
  int32_t fetchColorMode() const { return colorMode_; }
  void putModifiers(uint32_t bits) { modifiers_ = bits; }
  uint32_t changeModifiers(uint32_t bits, bool on);
  uint32_t fetchModifiers() const { return modifiers_; }
  bool hasModifier(uint32_t bits) const { return (modifiers_ & bits) != 0; }
  // enable sets modifier 0x1 (never clears it).
  void putOpacity(double value, bool enable);
  double fetchOpacity() const { return opacity_; }
  // enable sets modifier 0x2.
  void putSpecular(double value, bool enable);
  double fetchSpecular() const { return specular_; }
  // enable also sets the colour mode to 3 (mono).
  void putMonoColor(const KvCmColorBase& color, bool enable);
  const KvCmColor& monoColor() const { return monoColor_; }
  KvCmColor& monoColor() { return monoColor_; }

  // Copies every field with the enables off, the modifier bits last.
  void assignFrom(const KvGiFaceStyleImpl& other);

 private:
  uint32_t modifiers_ = 0;
  int32_t lightingModel_ = 2;
  int32_t lightingQuality_ = 2;
  int32_t colorMode_ = 0;
  double opacity_ = 0.6;
  double specular_ = 30.0;
  KvCmColor monoColor_{KvCmEntityColor::kByColor};
};

class KvGiEdgeStyleImpl {
 public:
  KvGiEdgeStyleImpl();

  void putEdgeModel(int32_t value) { edgeModel_ = value; }
  int32_t fetchEdgeModel() const { return edgeModel_; }
  void putEdgeKinds(uint32_t bits) { edgeKinds_ = bits; }
  uint32_t changeEdgeKinds(uint32_t bits, bool on);
  uint32_t fetchEdgeKinds() const { return edgeKinds_; }
  bool hasEdgeKind(uint32_t bits) const { return (edgeKinds_ & bits) != 0; }
  void putIntersectionColor(const KvCmColorBase& color) { intersectionColor_ = color; }
  const KvCmColor& intersectionColor() const { return intersectionColor_; }
  KvCmColor& intersectionColor() { return intersectionColor_; }
  void putObscuredColor(const KvCmColorBase& color) { obscuredColor_ = color; }
  const KvCmColor& obscuredColor() const { return obscuredColor_; }
  KvCmColor& obscuredColor() { return obscuredColor_; }
  void putObscuredLinetype(int32_t value) { obscuredLinetype_ = value; }
  int32_t fetchObscuredLinetype() const { return obscuredLinetype_; }
  void putIntersectionLinetype(int32_t value) { intersectionLinetype_ = value; }
  int32_t fetchIntersectionLinetype() const { return intersectionLinetype_; }
  void putCreaseAngle(double value) { creaseAngle_ = value; }
  double fetchCreaseAngle() const { return creaseAngle_; }
  void putModifiers(uint32_t bits) { modifiers_ = bits; }
  uint32_t changeModifiers(uint32_t bits, bool on);
  uint32_t fetchModifiers() const { return modifiers_; }
  bool hasModifier(uint32_t bits) const { return (modifiers_ & bits) != 0; }
  // The setters with enable set their modifier bit when enable is true and never clear it:
  // edge colour 0x8, opacity 0x80, width 0x4, overhang 0x1, jitter 0x2, property 53 0x100,
  // halo gap 0x10.
  void putEdgeColor(const KvCmColorBase& color, bool enable);
  void putEdgeColor(const KvCmColorBase& color) { edgeColor_ = color; }
  const KvCmColor& edgeColor() const { return edgeColor_; }
  KvCmColor& edgeColor() { return edgeColor_; }
  void putOpacity(double value, bool enable);
  double fetchOpacity() const { return opacity_; }
  void putWidth(int32_t value, bool enable);
  int32_t fetchWidth() const { return width_; }
  void putOverhang(int32_t value, bool enable);
  int32_t fetchOverhang() const { return overhang_; }
  void putJitter(int32_t value, bool enable);
  int32_t fetchJitter() const { return jitter_; }
  void putModifier256Value(int32_t value, bool enable);
  int32_t fetchModifier256Value() const { return modifier256Value_; }
  void putSilhouetteColor(const KvCmColorBase& color) { silhouetteColor_ = color; }
  const KvCmColor& silhouetteColor() const { return silhouetteColor_; }
  KvCmColor& silhouetteColor() { return silhouetteColor_; }
  void putSilhouetteWidth(int16_t value) { silhouetteWidth_ = value; }
  int16_t fetchSilhouetteWidth() const { return silhouetteWidth_; }
  void putHaloGap(int32_t value, bool enable);
  int32_t fetchHaloGap() const { return haloGap_; }
  void putIsolineCount(uint16_t value) { isolineCount_ = value; }
  uint16_t fetchIsolineCount() const { return isolineCount_; }
  void putHidePrecision(bool value) { hidePrecision_ = value; }
  bool fetchHidePrecision() const { return hidePrecision_; }
  void putSpareValue(int32_t value) { spareValue_ = value; }
  int32_t fetchSpareValue() const { return spareValue_; }

  void assignFrom(const KvGiEdgeStyleImpl& other);

 private:
  void enableBit(uint32_t bit, bool enable) {
    if (enable) modifiers_ |= bit;
  }

  int32_t overhang_ = 6;
  int32_t jitter_ = 2;
  int16_t silhouetteWidth_ = 5;
  int32_t haloGap_ = 0;
  uint16_t isolineCount_ = 0;
  bool hidePrecision_ = false;
  int32_t edgeModel_ = 1;
  uint32_t edgeKinds_ = 4;
  int32_t obscuredLinetype_ = 1;
  int32_t intersectionLinetype_ = 1;
  double creaseAngle_ = 1.0;
  uint32_t modifiers_ = 0x8;
  double opacity_ = 1.0;
  int32_t width_ = 1;
  KvCmColor edgeColor_;
  KvCmColor silhouetteColor_;
  KvCmColor intersectionColor_;
  KvCmColor obscuredColor_;
  int32_t spareValue_ = 0;
  int32_t modifier256Value_ = 2;
};

class KvGiDisplayStyleImpl {
 public:
  void putSettings(uint32_t bits) { settings_ = bits; }
  uint32_t changeSettings(uint32_t bits, bool on);
  uint32_t fetchSettings() const { return settings_; }
  bool hasSetting(uint32_t bits) const { return (settings_ & bits) != 0; }
  void putBrightness(double value) { brightness_ = value; }
  double fetchBrightness() const { return brightness_; }
  void putShadowKind(int32_t value) { shadowKind_ = value; }
  int32_t fetchShadowKind() const { return shadowKind_; }

  void assignFrom(const KvGiDisplayStyleImpl& other);

 private:
  uint32_t settings_ = 1;
  int32_t shadowKind_ = 0;
  double brightness_ = 0.0;
};

class KvGiVisualStyleImpl : public KvGiVisualStyle {
 public:
  KvGiVisualStyleImpl();
  ~KvGiVisualStyleImpl() override;
  KvGiVisualStyleImpl(const KvGiVisualStyleImpl&) = default;
  KvGiVisualStyleImpl& operator=(const KvGiVisualStyleImpl&) = default;

  const KvGiFaceStyleImpl& faceStyle() const { return face_; }
  KvGiFaceStyleImpl& faceStyle() { return face_; }
  const KvGiEdgeStyleImpl& edgeStyle() const { return edge_; }
  KvGiEdgeStyleImpl& edgeStyle() { return edge_; }
  const KvGiDisplayStyleImpl& displayStyle() const { return display_; }
  KvGiDisplayStyleImpl& displayStyle() { return display_; }
  void assignFaceStyle(const KvGiFaceStyleImpl& other) { face_.assignFrom(other); }
  void assignEdgeStyle(const KvGiEdgeStyleImpl& other) { edge_.assignFrom(other); }
  void assignDisplayStyle(const KvGiDisplayStyleImpl& other) { display_.assignFrom(other); }

  // Applies the preset of the type, then records it. A preset that raises KvError gives false:
  // the type stays, properties the preset already set keep their new values.
  bool configureForType(int32_t type) override;
  int32_t styleType() const override { return type_; }
  // Records the type as it stands, without a preset (the filers keep a file's values).
  void storeType(int32_t type) { type_ = type; }

  // Refuses (false, nothing changed) an id above 57 or a value of another type than the
  // property's. Values of gated fields never switch their modifier bit; a colour value loses
  // the names of the setting objects' colours and keeps those of the store's own colours.
  bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) override;
  // Keeps the colour's names; false for an id above 57 or a property that is no colour.
  bool putColorProperty(uint32_t id, const KvCmColorBase& color, int32_t operation);
  bool putStringProperty(uint32_t id, const KvString& value, int32_t operation);
  bool putEntityColorProperty(uint32_t id, uint32_t packed, int32_t operation);
  // Each channel clamped to 0..1 and scaled by 255 (halves away from zero).
  bool putColorPropertyRgb(uint32_t id, double red, double green, double blue, int32_t operation);
  bool putDoubleProperty(uint32_t id, double value, int32_t operation);
  bool putIntProperty(uint32_t id, int32_t value, int32_t operation);
  bool putBoolProperty(uint32_t id, bool value, int32_t operation);
  bool assignPropertyOperation(uint32_t id, int32_t operation) override;

  // False for an id above 57 (value and operation untouched).
  bool property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const override;
  // A property's value as the store holds it, no variant made: the filers walk every property of
  // every style several times a save. The member of the property's type holds it; colour and
  // text are the store's own (names included), valid while the store is unchanged.
  // eInvalidInput above 57.
  struct PlainValue {
    KvGiVariantValue::Type type = KvGiVariantValue::kUndefined;
    bool boolean = false;
    int32_t integer = 0;
    double real = 0.0;
    const KvCmColor* color = nullptr;
    const KvString* text = nullptr;
  };
  PlainValue plainProperty(uint32_t id) const;
  // -1 above 57.
  int32_t propertyOperation(uint32_t id) const override;

  // For the flag properties only (false for others, eInvalidInput above 57); the operation stays.
  bool changePropertyBits(uint32_t id, uint32_t bits, bool on);
  bool hasPropertyBit(uint32_t id, uint32_t bits) const;

  // The full colour (with names) of a colour property; eInvalidInput for any other id.
  const KvCmColor& colorProperty(uint32_t id) const;

 private:
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }

  KvCmColor* colorField(uint32_t id);

  KvGiFaceStyleImpl face_;
  KvGiEdgeStyleImpl edge_;
  KvGiDisplayStyleImpl display_;
  int32_t type_ = 10;
  std::array<int32_t, kvgiVisualStylePropertyCount> operations_{};
  std::array<bool, 9> switches_{};  // properties 28 to 36
  int32_t int37_ = 50;
  double double38_ = 0.0;
  double double39_ = 1.0;
  int32_t int40_ = 0;
  KvCmColor color41_{KvCmEntityColor::kByColor};
  int32_t int42_ = 50;
  int32_t int43_ = 3;
  KvCmColor color44_{KvCmEntityColor::kByColor};
  bool bool45_ = false;
  int32_t int46_ = 50;
  int32_t int47_ = 50;
  int32_t int48_ = 50;
  bool bool49_ = false;
  int32_t int50_ = 50;
  KvCmColor color51_{KvCmEntityColor::kByLayer};
  double double52_ = 1.0;
  KvString string54_;
  bool bool55_ = false;
  double double56_ = 1.0;
  double double57_ = 1.0;
};

#endif  // KV_GI_VISUAL_STYLE_IMPL_H
