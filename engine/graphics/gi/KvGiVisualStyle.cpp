#include "KvGiVisualStyle.h"

#include <algorithm>
#include <cmath>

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
    style_.putProperty(id, KvGiVariantValue::ofInt(value), op);
  }
  void real(uint32_t id, double value, int32_t op = 1) {
    style_.putProperty(id, KvGiVariantValue::ofDouble(value), op);
  }
  void color(uint32_t id, uint32_t packed, int32_t op = 1) {
    style_.putProperty(id, KvGiVariantValue::ofColor(packed), op);
  }
  void boolean(uint32_t id, bool value, int32_t op = 1) {
    style_.putProperty(id, KvGiVariantValue::ofBool(value), op);
  }
  void operations(uint32_t first, uint32_t last, int32_t op) {
    for (uint32_t id = first; id <= last; ++id)
      style_.putOperation(id, op);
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
  readProperty(id, value, operation);
  return value;
}

int32_t KvGiVisualStyle::propertyType(uint32_t id) {
  return int32_t(kvgiVisualStylePropertyType(id));
}

bool KvGiVisualStyle::assignBoolProperty(uint32_t id, bool value, int32_t operation) {
  return putProperty(id, KvGiVariantValue::ofBool(value), operation);
}

bool KvGiVisualStyle::assignIntProperty(uint32_t id, int32_t value, int32_t operation) {
  return putProperty(id, KvGiVariantValue::ofInt(value), operation);
}

bool KvGiVisualStyle::assignDoubleProperty(uint32_t id, double value, int32_t operation) {
  return putProperty(id, KvGiVariantValue::ofDouble(value), operation);
}

bool KvGiVisualStyle::assignColorProperty(uint32_t id, const KvCmEntityColor& color,
                                          int32_t operation) {
  return putProperty(id, KvGiVariantValue::ofColor(color.color()), operation);
}

bool KvGiVisualStyle::assignStringProperty(uint32_t id, const KvString& value,
                                           int32_t operation) {
  return putProperty(id, KvGiVariantValue::ofString(value), operation);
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
  putProperty(id, KvGiVariantValue::ofInt(int32_t(on ? bits | flags : bits & ~flags)), operation);
  return true;
}

bool KvGiVisualStyle::propertyFlag(uint32_t id, uint32_t flags) const {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  if (!kvgiIsVisualStyleFlagProperty(id)) return false;
  const KvGiVariantValue value = fetchProperty(id);
  return value.typeOf() == KvGiVariantValue::kInteger && (uint32_t(value.intValue()) & flags) != 0;
}

void KvGiVisualStyle::copyFrom(const KvGiVisualStyle& source) {
  putType(source.fetchType());
  for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
    int32_t operation = 0;
    const KvGiVariantValue value = source.fetchProperty(id, &operation);
    putProperty(id, value, operation);
  }
}

bool KvGiVisualStyle::isEqual(const KvGiVisualStyle& other) const {
  if (fetchType() != other.fetchType()) return false;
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
