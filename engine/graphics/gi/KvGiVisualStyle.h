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

class KvCmColorBase;
class KvGiVisualStyle;

// A colour property of a style seen as a colour object: reading it reads the style; changing it
// writes the style and keeps the operation the property has.
class KvGiVisualStyleColor {
 public:
  KvGiVisualStyleColor(KvGiVisualStyle& style, uint32_t id) : style_(&style), id_(id) {}

  KvCmEntityColor color() const;
  // The colour's own checks apply: a refused argument raises eInvalidInput and changes nothing.
  void assignColor(const KvCmEntityColor& color);
  void assignColorIndex(int16_t index);
  void assignRgb(uint8_t red, uint8_t green, uint8_t blue);

 private:
  void store(const KvCmEntityColor& color);

  KvGiVisualStyle* style_;
  uint32_t id_;
};

// The typed views on a style's face (properties 0-6), edge (7-24 and 53) and display (25-27)
// groups. Each forwards to the numbered properties of the style it belongs to: a setter stores
// its property with operation 1, a getter answers the stored value (zero of the property's type
// when the store holds none). A setter with an "enable" argument also sets the group modifier
// bit that switches its value on (property 3 for faces, 14 for edges). A view lives inside its
// style.
class KvGiFaceStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiFaceStyle)
 public:
  explicit KvGiFaceStyle(KvGiVisualStyle& style) : style_(&style) {}
  KvGiFaceStyle(const KvGiFaceStyle&) = delete;
  KvGiFaceStyle& operator=(const KvGiFaceStyle&) = delete;

  virtual void setLightingModel(int32_t model);  // 0
  virtual int32_t lightingModel() const;
  virtual void setLightingQuality(int32_t quality);  // 1
  virtual int32_t lightingQuality() const;
  virtual void setFaceColorMode(int32_t mode);  // 2
  virtual int32_t faceColorMode() const;
  // 3: 0x1 opacity on, 0x2 highlight on.
  virtual void setFaceModifiers(uint32_t flags);
  virtual void setFaceModifierFlag(uint32_t flag, bool on);
  virtual uint32_t faceModifiers() const;
  virtual bool isFaceModifierFlagSet(uint32_t flag) const;
  virtual void setOpacityLevel(double level, bool enableModifier);  // 4, modifier 0x1
  virtual double opacityLevel() const;
  virtual void setSpecularAmount(double amount, bool enableModifier);  // 5, modifier 0x2
  virtual double specularAmount() const;
  // 6; with monoColorMode the face colour mode (2) becomes mono (3).
  virtual void setMonoColor(const KvCmEntityColor& color, bool monoColorMode);
  virtual KvCmEntityColor monoColor() const;
  KvGiVisualStyleColor monoColorObject() { return {style(), 6}; }

 protected:
  KvGiVisualStyle& style() const { return *style_; }

 private:
  KvGiVisualStyle* style_;
};

class KvGiEdgeStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiEdgeStyle)
 public:
  explicit KvGiEdgeStyle(KvGiVisualStyle& style) : style_(&style) {}
  KvGiEdgeStyle(const KvGiEdgeStyle&) = delete;
  KvGiEdgeStyle& operator=(const KvGiEdgeStyle&) = delete;

  virtual void setEdgeModel(int32_t model);  // 7
  virtual int32_t edgeModel() const;
  // 8: 0x2 silhouettes, 0x4 obscured edges, 0x8 intersection edges.
  virtual void setEdgeStyles(uint32_t flags);
  virtual void setEdgeStyleFlag(uint32_t flag, bool on);
  virtual uint32_t edgeStyles() const;
  virtual bool isEdgeStyleFlagSet(uint32_t flag) const;
  virtual void setIntersectionColor(const KvCmEntityColor& color);  // 9
  virtual KvCmEntityColor intersectionColor() const;
  KvGiVisualStyleColor intersectionColorObject() { return {style(), 9}; }
  virtual void setObscuredColor(const KvCmEntityColor& color);  // 10
  virtual KvCmEntityColor obscuredColor() const;
  KvGiVisualStyleColor obscuredColorObject() { return {style(), 10}; }
  virtual void setObscuredLinetype(int32_t linetype);  // 11
  virtual int32_t obscuredLinetype() const;
  virtual void setIntersectionLinetype(int32_t linetype);  // 12
  virtual int32_t intersectionLinetype() const;
  virtual void setCreaseAngle(double angle);  // 13
  virtual double creaseAngle() const;
  // 14: the switches of 18 (0x1), 19 (0x2), 17 (0x4), the edge colour (0x8), 22 (0x10),
  // isolines on top (0x40), 16 (0x80) and 53 (0x100).
  virtual void setEdgeModifiers(uint32_t flags);
  virtual void setEdgeModifierFlag(uint32_t flag, bool on);
  virtual uint32_t edgeModifiers() const;
  virtual bool isEdgeModifierFlagSet(uint32_t flag) const;
  virtual void setEdgeColor(const KvCmEntityColor& color);  // 15
  virtual KvCmEntityColor edgeColor() const;
  KvGiVisualStyleColor edgeColorObject() { return {style(), 15}; }
  virtual void setEdgeOpacity(double opacity, bool enableModifier);  // 16, modifier 0x80
  virtual double edgeOpacity() const;
  virtual void setEdgeWidth(int32_t width, bool enableModifier);  // 17, modifier 0x4
  virtual int32_t edgeWidth() const;
  virtual void setOverhangAmount(int32_t amount, bool enableModifier);  // 18, modifier 0x1
  virtual int32_t overhangAmount() const;
  virtual void setJitterAmount(int32_t amount, bool enableModifier);  // 19, modifier 0x2
  virtual int32_t jitterAmount() const;
  virtual void setWiggleAmount(int32_t amount, bool enableModifier);  // 53, modifier 0x100
  virtual int32_t wiggleAmount() const;
  virtual void setSilhouetteColor(const KvCmEntityColor& color);  // 20
  virtual KvCmEntityColor silhouetteColor() const;
  KvGiVisualStyleColor silhouetteColorObject() { return {style(), 20}; }
  virtual void setSilhouetteWidth(int32_t width);  // 21
  virtual int32_t silhouetteWidth() const;
  virtual void setHaloGap(int32_t gap, bool enableModifier);  // 22, modifier 0x10
  virtual int32_t haloGap() const;
  virtual void setIsolines(int32_t count);  // 23, an unsigned 16-bit value
  virtual int32_t isolines() const;
  virtual void setHidePrecision(bool on);  // 24
  virtual bool hidePrecision() const;
  // A further edge setting that is no numbered property: the view keeps it itself.
  virtual void setEdgeStyleApply(int32_t value) { styleApply_ = value; }
  virtual int32_t edgeStyleApply() const { return styleApply_; }

 protected:
  KvGiVisualStyle& style() const { return *style_; }

 private:
  KvGiVisualStyle* style_;
  int32_t styleApply_ = 0;
};

class KvGiDisplayStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDisplayStyle)
 public:
  explicit KvGiDisplayStyle(KvGiVisualStyle& style) : style_(&style) {}
  KvGiDisplayStyle(const KvGiDisplayStyle&) = delete;
  KvGiDisplayStyle& operator=(const KvGiDisplayStyle&) = delete;

  // 25: 0x1 backgrounds, 0x4 and 0x8 material display.
  virtual void setDisplaySettings(uint32_t flags);
  virtual void setDisplaySettingsFlag(uint32_t flag, bool on);
  virtual uint32_t displaySettings() const;
  virtual bool isDisplaySettingsFlagSet(uint32_t flag) const;
  virtual void setBrightness(double brightness);  // 26
  virtual double brightness() const;
  virtual void setShadowType(int32_t type);  // 27
  virtual int32_t shadowType() const;

 protected:
  KvGiVisualStyle& style() const { return *style_; }

 private:
  KvGiVisualStyle* style_;
};

class KvGiVisualStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyle)
 public:
  KvGiVisualStyle() : face_(*this), edge_(*this), display_(*this) {}
  // The views stay bound to this style; the edge view's own setting is taken over.
  KvGiVisualStyle(const KvGiVisualStyle& other);
  KvGiVisualStyle& operator=(const KvGiVisualStyle& other);

  // The views forward to the numbered properties, so they serve every store. Not virtual: the
  // database's style offers typed accessors of its own under these names, which hide these
  // when it is used as itself.
  const KvGiFaceStyle& faceStyle() const { return face_; }
  KvGiFaceStyle& faceStyle() { return face_; }
  const KvGiEdgeStyle& edgeStyle() const { return edge_; }
  KvGiEdgeStyle& edgeStyle() { return edge_; }
  const KvGiDisplayStyle& displayStyle() const { return display_; }
  KvGiDisplayStyle& displayStyle() { return display_; }
  // Every property of the group, read through the source view's getters and written through
  // this style's views; the modifier and flag properties go last, so they end equal to the
  // source's whatever the enabling setters did on the way.
  void assignFaceStyle(const KvGiFaceStyle& source);
  void assignEdgeStyle(const KvGiEdgeStyle& source);
  void assignDisplayStyle(const KvGiDisplayStyle& source);

  // Configures every property for the standard type, then records it; false when refused.
  virtual bool configureForType(int32_t type) = 0;
  virtual int32_t styleType() const = 0;
  // False, nothing changed, for an id above 57 or a value of another type than the property's.
  virtual bool assignProperty(uint32_t id, const KvGiVariantValue& value, int32_t operation) = 0;
  // False for an id above 57, value and operation untouched. A null operation is not asked for.
  virtual bool property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const = 0;
  // False above 57.
  virtual bool assignPropertyOperation(uint32_t id, int32_t operation) = 0;
  // -1 above 57.
  virtual int32_t propertyOperation(uint32_t id) const = 0;

  // An undefined value above 57.
  KvGiVariantValue fetchProperty(uint32_t id, int32_t* operation = nullptr) const;

  // The operations every style shares, written once over the numbered properties.

  // The type code of the property (1 boolean, 2 integer, 3 double, 4 colour, 5 string);
  // eInvalidInput above 57.
  static int32_t propertyType(uint32_t id);
  // A value of the matching type handed to assignProperty; its answer. A property of another type
  // refuses it (false) and keeps its value.
  bool assignBoolProperty(uint32_t id, bool value, int32_t operation);
  bool assignIntProperty(uint32_t id, int32_t value, int32_t operation);
  bool assignDoubleProperty(uint32_t id, double value, int32_t operation);
  bool assignColorProperty(uint32_t id, const KvCmEntityColor& color, int32_t operation);
  // The colour object's packed colour, as an entity colour.
  bool assignCmColorProperty(uint32_t id, const KvCmColorBase& color, int32_t operation);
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

 private:
  KvStaticRxObject<KvGiFaceStyle> face_;
  KvStaticRxObject<KvGiEdgeStyle> edge_;
  KvStaticRxObject<KvGiDisplayStyle> display_;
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
// The type itself is not recorded: configureForType does that.
void kvgiConfigureVisualStyle(KvGiVisualStyle& style, int32_t type);

#endif  // KV_GI_VISUAL_STYLE_H
