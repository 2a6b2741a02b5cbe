#include "KvGiVisualStyle.h"

#include <algorithm>
#include <cmath>

#include "KvCmColorBase.h"
#include "KvRaise.h"

namespace {

using Type = KvGiVariantValue::Type;

constexpr Type kPropertyTypes[kvgiVisualStylePropertyCount] = {
    Type::kInteger, Type::kInteger, Type::kInteger, Type::kInteger,  // 0-3
    Type::kDouble,  Type::kDouble,                                   // 4-5
    Type::kColor,                                                    // 6
    Type::kInteger, Type::kInteger,                                  // 7-8
    Type::kColor,   Type::kColor,                                    // 9-10
    Type::kInteger, Type::kInteger,                                  // 11-12
    Type::kDouble,                                                   // 13
    Type::kInteger,                                                  // 14
    Type::kColor,                                                    // 15
    Type::kDouble,                                                   // 16
    Type::kInteger, Type::kInteger, Type::kInteger,                  // 17-19
    Type::kColor,                                                    // 20
    Type::kInteger, Type::kInteger, Type::kInteger,                  // 21-23
    Type::kBoolean,                                                  // 24
    Type::kInteger,                                                  // 25
    Type::kDouble,                                                   // 26
    Type::kInteger,                                                  // 27
    Type::kBoolean, Type::kBoolean, Type::kBoolean, Type::kBoolean, Type::kBoolean,
    Type::kBoolean, Type::kBoolean, Type::kBoolean, Type::kBoolean,  // 28-36
    Type::kInteger,                                                  // 37
    Type::kDouble,  Type::kDouble,                                   // 38-39
    Type::kInteger,                                                  // 40
    Type::kColor,                                                    // 41
    Type::kInteger, Type::kInteger,                                  // 42-43
    Type::kColor,                                                    // 44
    Type::kBoolean,                                                  // 45
    Type::kInteger, Type::kInteger, Type::kInteger,                  // 46-48
    Type::kBoolean,                                                  // 49
    Type::kInteger,                                                  // 50
    Type::kColor,                                                    // 51
    Type::kDouble,                                                   // 52
    Type::kInteger,                                                  // 53
    Type::kString,                                                   // 54
    Type::kBoolean,                                                  // 55
    Type::kDouble,  Type::kDouble,                                   // 56-57
};

constexpr uint32_t kIndex7 = 0xC3000007;
constexpr uint32_t kNoColor = 0xC8000000;
constexpr uint32_t kBlack = 0xC2000000;
constexpr uint32_t kBlue = 0xC20000FF;
constexpr uint32_t kByLayer = 0xC0000000;

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xC2000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The presets write through the style's own setters, so a store keeps its rules (enables,
// colour names) while it is configured.
class Preset {
 public:
  explicit Preset(KvGiVisualStyle& style) : style_(style) {}

  void integer(uint32_t id, int32_t value, int32_t op = 1) {
    style_.assignProperty(id, KvGiVariantValue::ofInt(value), op);
  }
  void real(uint32_t id, double value, int32_t op = 1) {
    style_.assignProperty(id, KvGiVariantValue::ofDouble(value), op);
  }
  void color(uint32_t id, uint32_t packed, int32_t op = 1) {
    style_.assignProperty(id, KvGiVariantValue::ofColor(packed), op);
  }
  void boolean(uint32_t id, bool value, int32_t op = 1) {
    style_.assignProperty(id, KvGiVariantValue::ofBool(value), op);
  }
  void operations(uint32_t first, uint32_t last, int32_t op) {
    for (uint32_t id = first; id <= last; ++id)
      style_.assignPropertyOperation(id, op);
  }

  void standardConfiguration() {
    integer(0, 2);
    integer(1, 2);
    integer(2, 0);
    real(4, 0.6);
    real(5, 30.0);
    color(6, 0xC2FFFFFF);
    integer(3, 0);
    integer(7, 1);
    integer(8, 4);
    color(9, kIndex7);
    color(10, kNoColor);
    integer(11, 1);
    real(13, 1.0);
    integer(14, 8);
    color(15, kIndex7);
    real(16, 1.0);
    integer(17, 1);
    integer(18, 6);
    integer(19, 2);
    integer(53, 2);
    color(20, kIndex7);
    integer(21, 5);
    integer(22, 0);
    integer(23, 0);
    boolean(24, false);
    integer(12, 1);
    integer(25, 1);
    real(26, 0.0);
    integer(27, 0);
  }

  void furtherProperties(bool twoDimensional) {
    boolean(28, twoDimensional);
    boolean(29, true);
    boolean(30, !twoDimensional);
    for (uint32_t id = 31; id <= 36; ++id)
      boolean(id, false);
    integer(37, 50);
    real(38, 0.0);
    real(39, 1.0);
    integer(40, 0);
    color(41, kBlack);
    integer(42, 50);
    integer(43, 3);
    color(44, kBlue);
    boolean(45, false);
    for (uint32_t id = 46; id <= 48; ++id)
      integer(id, 50);
    boolean(49, false);
    integer(50, 50);
    color(51, kByLayer, 0);
    real(52, 1.0, 0);
    boolean(55, false);
    real(56, 1.0);
    real(57, 1.0);
    operations(0, 27, 1);
  }

 private:
  KvGiVisualStyle& style_;
};

}  // namespace

KvGiVariantValue::Type kvgiVisualStylePropertyType(uint32_t id) {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  return kPropertyTypes[id];
}

bool kvgiIsVisualStyleFlagProperty(uint32_t id) {
  return id == 3 || id == 8 || id == 14 || id == 25 || id == 27;
}

KvGiVariantValue KvGiVisualStyle::fetchProperty(uint32_t id, int32_t* operation) const {
  KvGiVariantValue value;
  property(id, value, operation);
  return value;
}

int32_t KvGiVisualStyle::propertyType(uint32_t id) {
  return int32_t(kvgiVisualStylePropertyType(id));
}

bool KvGiVisualStyle::assignBoolProperty(uint32_t id, bool value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofBool(value), operation);
}

bool KvGiVisualStyle::assignIntProperty(uint32_t id, int32_t value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofInt(value), operation);
}

bool KvGiVisualStyle::assignDoubleProperty(uint32_t id, double value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofDouble(value), operation);
}

bool KvGiVisualStyle::assignColorProperty(uint32_t id, const KvCmEntityColor& color,
                                          int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofColor(color.color()), operation);
}

bool KvGiVisualStyle::assignCmColorProperty(uint32_t id, const KvCmColorBase& color,
                                            int32_t operation) {
  KvCmEntityColor entityColor;
  entityColor.assignColor(color.packedColor());
  return assignColorProperty(id, entityColor, operation);
}

bool KvGiVisualStyle::assignStringProperty(uint32_t id, const KvString& value,
                                           int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofString(value), operation);
}

bool KvGiVisualStyle::assignRgbProperty(uint32_t id, double red, double green, double blue,
                                        int32_t operation) {
  // std::round rounds halves away from zero; NaN clamps to 0 rather than reaching the cast.
  const auto component = [](double c) {
    return uint8_t(std::round((c > 0.0 ? std::min(c, 1.0) : 0.0) * 255.0));
  };
  return assignColorProperty(id, KvCmEntityColor(rgb(component(red), component(green),
                                                     component(blue))),
                             operation);
}

bool KvGiVisualStyle::assignPropertyFlag(uint32_t id, uint32_t flags, bool on) {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  if (!kvgiIsVisualStyleFlagProperty(id)) return false;
  int32_t operation = 0;
  const KvGiVariantValue value = fetchProperty(id, &operation);
  const uint32_t bits = value.typeOf() == KvGiVariantValue::kInteger ? uint32_t(value.intValue())
                                                                      : 0u;
  assignProperty(id, KvGiVariantValue::ofInt(int32_t(on ? bits | flags : bits & ~flags)),
                 operation);
  return true;
}

bool KvGiVisualStyle::propertyFlag(uint32_t id, uint32_t flags) const {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  if (!kvgiIsVisualStyleFlagProperty(id)) return false;
  const KvGiVariantValue value = fetchProperty(id);
  return value.typeOf() == KvGiVariantValue::kInteger && (uint32_t(value.intValue()) & flags) != 0;
}

void KvGiVisualStyle::copyFrom(const KvGiVisualStyle& source) {
  configureForType(source.styleType());
  for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
    int32_t operation = 0;
    const KvGiVariantValue value = source.fetchProperty(id, &operation);
    assignProperty(id, value, operation);
  }
}

bool KvGiVisualStyle::isEqual(const KvGiVisualStyle& other) const {
  if (styleType() != other.styleType()) return false;
  for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
    int32_t mine = 0, theirs = 0;
    if (!(fetchProperty(id, &mine) == other.fetchProperty(id, &theirs)) || mine != theirs)
      return false;
  }
  return true;
}

void kvgiConfigureVisualStyle(KvGiVisualStyle& style, int32_t type) {
  if (type < 0 || type == 10 || type > 31) return;
  Preset p(style);
  p.standardConfiguration();
  if (type <= 16) p.furtherProperties(type == 4);
  switch (type) {
    case 0:
      p.integer(1, 1);
      p.integer(2, 1);
      p.integer(3, 2);
      p.integer(7, 0);
      p.integer(8, 0);
      p.integer(25, 13);
      break;
    case 1:
      p.integer(1, 1);
      p.integer(2, 1);
      p.integer(3, 2);
      p.integer(8, 0);
      p.integer(14, 0);
      p.color(15, kNoColor);
      p.integer(25, 13);
      break;
    case 2:
      p.integer(2, 1);
      p.integer(3, 2);
      p.integer(7, 0);
      p.integer(8, 0);
      p.integer(14, 0);
      p.integer(25, 13);
      break;
    case 3:
      p.integer(2, 1);
      p.integer(3, 2);
      p.integer(8, 0);
      p.integer(14, 0);
      p.color(15, kNoColor);
      p.integer(25, 13);
      break;
    case 4:
      p.integer(0, 0);
      p.integer(14, 0);
      p.color(15, kNoColor);
      break;
    case 5:
      p.integer(0, 0);
      p.integer(14, 0);
      p.color(15, kNoColor);
      p.integer(21, 3);
      break;
    case 6:
      p.integer(0, 1);
      p.integer(2, 2);
      p.integer(7, 2);
      p.integer(8, 2);
      p.integer(11, 2);
      p.real(13, 40.0);
      p.integer(14, 0);
      p.color(15, kNoColor);
      p.integer(21, 3);
      break;
    case 7:
      p.integer(0, 1);
      p.integer(1, 0);
      p.integer(2, 1);
      p.integer(7, 0);
      break;
    case 8:
      p.integer(1, 3);
      p.integer(3, 2);
      p.integer(7, 0);
      p.integer(8, 0);
      p.color(15, kNoColor);
      p.integer(21, 3);
      p.integer(25, 13);
      break;
    case 9:
      p.integer(0, 3);
      p.integer(7, 2);
      p.integer(8, 2);
      p.real(13, 179.0);
      p.integer(21, 3);
      break;
    case 11:
      p.real(26, -50.0);
      break;
    case 12:
      p.real(26, 50.0);
      break;
    case 13:
      p.integer(14, 12);
      break;
    case 14:
      p.integer(11, 7);
      p.integer(12, 7);
      break;
    case 16:
      p.integer(2, 3);
      p.color(6, rgb(128, 128, 128));
      p.color(15, rgb(128, 128, 128));
      break;
    case 17:
    case 18:
    case 19:
      // Each of these styles changes one group only: the face (0-6), the edge (7-24 and 53) or
      // the display properties (25-27).
      p.furtherProperties(false);
      p.operations(0, kvgiVisualStylePropertyCount - 1, 0);
      if (type == 17) {
        p.operations(0, 6, 1);
      } else if (type == 18) {
        p.operations(7, 24, 1);
        p.operations(53, 53, 1);
      } else {
        p.operations(25, 27, 1);
      }
      break;
    case 20:
    case 21:
    case 22:
      p.furtherProperties(false);
      if (type == 20) p.integer(14, 10);
      if (type == 21) p.integer(14, 9);
      p.operations(0, kvgiVisualStylePropertyCount - 1, 0);
      p.operations(14, 14, 2);
      break;
    case 23:
      p.furtherProperties(false);
      p.integer(7, 2);
      p.integer(8, 2);
      p.color(10, kIndex7);
      p.real(13, 40.0);
      p.integer(21, 3);
      p.integer(2, 3);
      break;
    case 24:
      p.furtherProperties(false);
      p.integer(7, 2);
      p.integer(8, 2);
      p.color(10, kIndex7);
      p.real(13, 40.0);
      p.integer(14, 11);
      p.integer(21, 6);
      p.integer(0, 1);
      p.integer(2, 2);
      break;
    case 25:
      p.furtherProperties(false);
      p.integer(25, 13);
      p.integer(8, 0);
      p.integer(21, 3);
      p.integer(2, 1);
      p.integer(3, 1);
      p.real(4, 0.5);
      break;
    case 26:
      p.furtherProperties(false);
      p.integer(25, 5);
      p.integer(8, 10);
      p.integer(11, 2);
      p.color(15, kNoColor);
      p.integer(21, 3);
      p.integer(2, 1);
      p.integer(3, 2);
      break;
    case 27:
      p.furtherProperties(false);
      p.integer(25, 5);
      p.integer(7, 0);
      p.color(15, kNoColor);
      p.color(20, rgb(120, 120, 120));
      p.integer(21, 3);
      p.integer(2, 1);
      p.integer(3, 2);
      break;
    case 28:
    case 29:
    case 30:
      p.furtherProperties(false);
      p.integer(1, 3);
      p.integer(3, 2);
      p.integer(7, 0);
      p.integer(8, 0);
      p.color(15, kNoColor);
      p.integer(21, 3);
      p.integer(25, 13);
      break;
    case 31:
      p.furtherProperties(false);
      p.operations(0, kvgiVisualStylePropertyCount - 1, 0);
      break;
    default:
      break;
  }
}

namespace {

// A store that holds another type at the index (or none) reads as zero of the asked type.
int32_t intOf(const KvGiVisualStyle& style, uint32_t id) {
  const KvGiVariantValue v = style.fetchProperty(id);
  return v.typeOf() == KvGiVariantValue::kInteger ? v.intValue() : 0;
}
double doubleOf(const KvGiVisualStyle& style, uint32_t id) {
  const KvGiVariantValue v = style.fetchProperty(id);
  return v.typeOf() == KvGiVariantValue::kDouble ? v.doubleValue() : 0.0;
}
bool boolOf(const KvGiVisualStyle& style, uint32_t id) {
  const KvGiVariantValue v = style.fetchProperty(id);
  return v.typeOf() == KvGiVariantValue::kBoolean && v.boolValue();
}
KvCmEntityColor colorOf(const KvGiVisualStyle& style, uint32_t id) {
  const KvGiVariantValue v = style.fetchProperty(id);
  return KvCmEntityColor(v.typeOf() == KvGiVariantValue::kColor ? v.colorValue() : 0u);
}

constexpr uint32_t kFaceModifiers = 3;
constexpr uint32_t kEdgeStyles = 8;
constexpr uint32_t kEdgeModifiers = 14;
constexpr uint32_t kDisplaySettings = 25;
// The value of the face colour mode that draws faces in the mono colour.
constexpr int32_t kMonoColorMode = 3;

// Stores the value with operation 1 and, when asked, switches on its modifier bit.
void setEnabled(KvGiVisualStyle& style, uint32_t id, const KvGiVariantValue& value,
                uint32_t modifierProperty, uint32_t modifier, bool enable) {
  style.assignProperty(id, value, 1);
  if (enable) style.assignPropertyFlag(modifierProperty, modifier, true);
}

}  // namespace

KvCmEntityColor KvGiVisualStyleColor::color() const { return colorOf(*style_, id_); }

void KvGiVisualStyleColor::assignColor(const KvCmEntityColor& color) {
  KvCmEntityColor c = this->color();
  c.assignColor(color.color());
  store(c);
}

void KvGiVisualStyleColor::assignColorIndex(int16_t index) {
  KvCmEntityColor c = color();
  c.assignColorIndex(index);
  store(c);
}

void KvGiVisualStyleColor::assignRgb(uint8_t red, uint8_t green, uint8_t blue) {
  KvCmEntityColor c = color();
  c.assignRgb(red, green, blue);
  store(c);
}

void KvGiVisualStyleColor::store(const KvCmEntityColor& color) {
  style_->assignProperty(id_, KvGiVariantValue::ofColor(color.color()),
                         style_->propertyOperation(id_));
}

void KvGiFaceStyle::setLightingModel(int32_t model) { style().assignIntProperty(0, model, 1); }
int32_t KvGiFaceStyle::lightingModel() const { return intOf(style(), 0); }
void KvGiFaceStyle::setLightingQuality(int32_t quality) {
  style().assignIntProperty(1, quality, 1);
}
int32_t KvGiFaceStyle::lightingQuality() const { return intOf(style(), 1); }
void KvGiFaceStyle::setFaceColorMode(int32_t mode) { style().assignIntProperty(2, mode, 1); }
int32_t KvGiFaceStyle::faceColorMode() const { return intOf(style(), 2); }
void KvGiFaceStyle::setFaceModifiers(uint32_t flags) {
  style().assignIntProperty(kFaceModifiers, int32_t(flags), 1);
}
void KvGiFaceStyle::setFaceModifierFlag(uint32_t flag, bool on) {
  style().assignPropertyFlag(kFaceModifiers, flag, on);
}
uint32_t KvGiFaceStyle::faceModifiers() const { return uint32_t(intOf(style(), kFaceModifiers)); }
bool KvGiFaceStyle::isFaceModifierFlagSet(uint32_t flag) const {
  return style().propertyFlag(kFaceModifiers, flag);
}
void KvGiFaceStyle::setOpacityLevel(double level, bool enableModifier) {
  setEnabled(style(), 4, KvGiVariantValue::ofDouble(level), kFaceModifiers, 0x1, enableModifier);
}
double KvGiFaceStyle::opacityLevel() const { return doubleOf(style(), 4); }
void KvGiFaceStyle::setSpecularAmount(double amount, bool enableModifier) {
  setEnabled(style(), 5, KvGiVariantValue::ofDouble(amount), kFaceModifiers, 0x2,
             enableModifier);
}
double KvGiFaceStyle::specularAmount() const { return doubleOf(style(), 5); }
void KvGiFaceStyle::setMonoColor(const KvCmEntityColor& color, bool monoColorMode) {
  style().assignColorProperty(6, color, 1);
  if (monoColorMode) style().assignIntProperty(2, kMonoColorMode, 1);
}
KvCmEntityColor KvGiFaceStyle::monoColor() const { return colorOf(style(), 6); }

void KvGiEdgeStyle::setEdgeModel(int32_t model) { style().assignIntProperty(7, model, 1); }
int32_t KvGiEdgeStyle::edgeModel() const { return intOf(style(), 7); }
void KvGiEdgeStyle::setEdgeStyles(uint32_t flags) {
  style().assignIntProperty(kEdgeStyles, int32_t(flags), 1);
}
void KvGiEdgeStyle::setEdgeStyleFlag(uint32_t flag, bool on) {
  style().assignPropertyFlag(kEdgeStyles, flag, on);
}
uint32_t KvGiEdgeStyle::edgeStyles() const { return uint32_t(intOf(style(), kEdgeStyles)); }
bool KvGiEdgeStyle::isEdgeStyleFlagSet(uint32_t flag) const {
  return style().propertyFlag(kEdgeStyles, flag);
}
void KvGiEdgeStyle::setIntersectionColor(const KvCmEntityColor& color) {
  style().assignColorProperty(9, color, 1);
}
KvCmEntityColor KvGiEdgeStyle::intersectionColor() const { return colorOf(style(), 9); }
void KvGiEdgeStyle::setObscuredColor(const KvCmEntityColor& color) {
  style().assignColorProperty(10, color, 1);
}
KvCmEntityColor KvGiEdgeStyle::obscuredColor() const { return colorOf(style(), 10); }
void KvGiEdgeStyle::setObscuredLinetype(int32_t linetype) {
  style().assignIntProperty(11, linetype, 1);
}
int32_t KvGiEdgeStyle::obscuredLinetype() const { return intOf(style(), 11); }
void KvGiEdgeStyle::setIntersectionLinetype(int32_t linetype) {
  style().assignIntProperty(12, linetype, 1);
}
int32_t KvGiEdgeStyle::intersectionLinetype() const { return intOf(style(), 12); }
void KvGiEdgeStyle::setCreaseAngle(double angle) { style().assignDoubleProperty(13, angle, 1); }
double KvGiEdgeStyle::creaseAngle() const { return doubleOf(style(), 13); }
void KvGiEdgeStyle::setEdgeModifiers(uint32_t flags) {
  style().assignIntProperty(kEdgeModifiers, int32_t(flags), 1);
}
void KvGiEdgeStyle::setEdgeModifierFlag(uint32_t flag, bool on) {
  style().assignPropertyFlag(kEdgeModifiers, flag, on);
}
uint32_t KvGiEdgeStyle::edgeModifiers() const { return uint32_t(intOf(style(), kEdgeModifiers)); }
bool KvGiEdgeStyle::isEdgeModifierFlagSet(uint32_t flag) const {
  return style().propertyFlag(kEdgeModifiers, flag);
}
void KvGiEdgeStyle::setEdgeColor(const KvCmEntityColor& color) {
  style().assignColorProperty(15, color, 1);
}
KvCmEntityColor KvGiEdgeStyle::edgeColor() const { return colorOf(style(), 15); }
void KvGiEdgeStyle::setEdgeOpacity(double opacity, bool enableModifier) {
  setEnabled(style(), 16, KvGiVariantValue::ofDouble(opacity), kEdgeModifiers, 0x80,
             enableModifier);
}
double KvGiEdgeStyle::edgeOpacity() const { return doubleOf(style(), 16); }
void KvGiEdgeStyle::setEdgeWidth(int32_t width, bool enableModifier) {
  setEnabled(style(), 17, KvGiVariantValue::ofInt(width), kEdgeModifiers, 0x4, enableModifier);
}
int32_t KvGiEdgeStyle::edgeWidth() const { return intOf(style(), 17); }
void KvGiEdgeStyle::setOverhangAmount(int32_t amount, bool enableModifier) {
  setEnabled(style(), 18, KvGiVariantValue::ofInt(amount), kEdgeModifiers, 0x1, enableModifier);
}
int32_t KvGiEdgeStyle::overhangAmount() const { return intOf(style(), 18); }
void KvGiEdgeStyle::setJitterAmount(int32_t amount, bool enableModifier) {
  setEnabled(style(), 19, KvGiVariantValue::ofInt(amount), kEdgeModifiers, 0x2, enableModifier);
}
int32_t KvGiEdgeStyle::jitterAmount() const { return intOf(style(), 19); }
void KvGiEdgeStyle::setWiggleAmount(int32_t amount, bool enableModifier) {
  setEnabled(style(), 53, KvGiVariantValue::ofInt(amount), kEdgeModifiers, 0x100,
             enableModifier);
}
int32_t KvGiEdgeStyle::wiggleAmount() const { return intOf(style(), 53); }
void KvGiEdgeStyle::setSilhouetteColor(const KvCmEntityColor& color) {
  style().assignColorProperty(20, color, 1);
}
KvCmEntityColor KvGiEdgeStyle::silhouetteColor() const { return colorOf(style(), 20); }
void KvGiEdgeStyle::setSilhouetteWidth(int32_t width) { style().assignIntProperty(21, width, 1); }
int32_t KvGiEdgeStyle::silhouetteWidth() const { return intOf(style(), 21); }
void KvGiEdgeStyle::setHaloGap(int32_t gap, bool enableModifier) {
  setEnabled(style(), 22, KvGiVariantValue::ofInt(gap), kEdgeModifiers, 0x10, enableModifier);
}
int32_t KvGiEdgeStyle::haloGap() const { return intOf(style(), 22); }
void KvGiEdgeStyle::setIsolines(int32_t count) { style().assignIntProperty(23, count, 1); }
int32_t KvGiEdgeStyle::isolines() const { return intOf(style(), 23); }
void KvGiEdgeStyle::setHidePrecision(bool on) { style().assignBoolProperty(24, on, 1); }
bool KvGiEdgeStyle::hidePrecision() const { return boolOf(style(), 24); }

void KvGiDisplayStyle::setDisplaySettings(uint32_t flags) {
  style().assignIntProperty(kDisplaySettings, int32_t(flags), 1);
}
void KvGiDisplayStyle::setDisplaySettingsFlag(uint32_t flag, bool on) {
  style().assignPropertyFlag(kDisplaySettings, flag, on);
}
uint32_t KvGiDisplayStyle::displaySettings() const {
  return uint32_t(intOf(style(), kDisplaySettings));
}
bool KvGiDisplayStyle::isDisplaySettingsFlagSet(uint32_t flag) const {
  return style().propertyFlag(kDisplaySettings, flag);
}
void KvGiDisplayStyle::setBrightness(double brightness) {
  style().assignDoubleProperty(26, brightness, 1);
}
double KvGiDisplayStyle::brightness() const { return doubleOf(style(), 26); }
void KvGiDisplayStyle::setShadowType(int32_t type) { style().assignIntProperty(27, type, 1); }
int32_t KvGiDisplayStyle::shadowType() const { return intOf(style(), 27); }

KvGiVisualStyle::KvGiVisualStyle(const KvGiVisualStyle& other)
    : KvRxObject(), face_(*this), edge_(*this), display_(*this) {
  edge_.setEdgeStyleApply(other.edgeStyle().edgeStyleApply());
}

KvGiVisualStyle& KvGiVisualStyle::operator=(const KvGiVisualStyle& other) {
  if (this != &other) edge_.setEdgeStyleApply(other.edgeStyle().edgeStyleApply());
  return *this;
}

void KvGiVisualStyle::assignFaceStyle(const KvGiFaceStyle& source) {
  KvGiFaceStyle& face = faceStyle();
  face.setLightingModel(source.lightingModel());
  face.setLightingQuality(source.lightingQuality());
  face.setFaceColorMode(source.faceColorMode());
  face.setOpacityLevel(source.opacityLevel(), false);
  face.setSpecularAmount(source.specularAmount(), false);
  face.setMonoColor(source.monoColor(), false);
  face.setFaceModifiers(source.faceModifiers());
}

void KvGiVisualStyle::assignEdgeStyle(const KvGiEdgeStyle& source) {
  KvGiEdgeStyle& edge = edgeStyle();
  edge.setEdgeModel(source.edgeModel());
  edge.setEdgeStyles(source.edgeStyles());
  edge.setIntersectionColor(source.intersectionColor());
  edge.setObscuredColor(source.obscuredColor());
  edge.setObscuredLinetype(source.obscuredLinetype());
  edge.setCreaseAngle(source.creaseAngle());
  edge.setEdgeColor(source.edgeColor());
  edge.setEdgeOpacity(source.edgeOpacity(), false);
  edge.setEdgeWidth(source.edgeWidth(), false);
  edge.setOverhangAmount(source.overhangAmount(), false);
  edge.setJitterAmount(source.jitterAmount(), false);
  edge.setWiggleAmount(source.wiggleAmount(), false);
  edge.setSilhouetteColor(source.silhouetteColor());
  edge.setSilhouetteWidth(source.silhouetteWidth());
  edge.setHaloGap(source.haloGap(), false);
  edge.setIsolines(source.isolines());
  edge.setHidePrecision(source.hidePrecision());
  edge.setEdgeStyleApply(source.edgeStyleApply());
  edge.setIntersectionLinetype(source.intersectionLinetype());
  edge.setEdgeModifiers(source.edgeModifiers());
}

void KvGiVisualStyle::assignDisplayStyle(const KvGiDisplayStyle& source) {
  KvGiDisplayStyle& display = displayStyle();
  display.setDisplaySettings(source.displaySettings());
  display.setBrightness(source.brightness());
  display.setShadowType(source.shadowType());
}
