#include "KvGiVisualStyleImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvRaise.h"

namespace {

using Type = KvGiVariantValue::Type;

constexpr uint32_t kBlack = 0xC2000000;
constexpr uint32_t kBlue = 0xC20000FF;
constexpr uint32_t kByLayer = 0xC0000000;

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xC2000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

KvCmColor colorOf(uint32_t packed) {
  KvCmColor color;
  color.setPackedColor(packed);
  return color;
}

uint32_t changeBits(uint32_t& word, uint32_t bits, bool on) {
  word = on ? (word | bits) : (word & ~bits);
  return word;
}

}  // namespace

// --- groups -------------------------------------------------------------------------------------

KvGiFaceStyleImpl::KvGiFaceStyleImpl() : monoColor_(colorOf(0xC2FFFFFF)) {}

uint32_t KvGiFaceStyleImpl::changeModifiers(uint32_t bits, bool on) {
  return changeBits(modifiers_, bits, on);
}
void KvGiFaceStyleImpl::putOpacity(double value, bool enable) {
  opacity_ = value;
  if (enable) modifiers_ |= 0x1;
}
void KvGiFaceStyleImpl::putSpecular(double value, bool enable) {
  specular_ = value;
  if (enable) modifiers_ |= 0x2;
}
void KvGiFaceStyleImpl::putMonoColor(const KvCmColorBase& color, bool enable) {
  monoColor_ = color;
  if (enable) colorMode_ = 3;
}
void KvGiFaceStyleImpl::assignFrom(const KvGiFaceStyleImpl& other) {
  if (this == &other) return;
  putLightingModel(other.fetchLightingModel());
  putLightingQuality(other.fetchLightingQuality());
  putColorMode(other.fetchColorMode());
  putOpacity(other.fetchOpacity(), false);
  putSpecular(other.fetchSpecular(), false);
  putMonoColor(other.monoColor(), false);
  putModifiers(other.fetchModifiers());
}

KvGiEdgeStyleImpl::KvGiEdgeStyleImpl()
    : edgeColor_(KvCmEntityColor::kForeground),
      silhouetteColor_(KvCmEntityColor::kForeground),
      intersectionColor_(KvCmEntityColor::kForeground),
      obscuredColor_(KvCmEntityColor::kNone) {}

uint32_t KvGiEdgeStyleImpl::changeEdgeKinds(uint32_t bits, bool on) {
  return changeBits(edgeKinds_, bits, on);
}
uint32_t KvGiEdgeStyleImpl::changeModifiers(uint32_t bits, bool on) {
  return changeBits(modifiers_, bits, on);
}
void KvGiEdgeStyleImpl::putEdgeColor(const KvCmColorBase& color, bool enable) {
  edgeColor_ = color;
  enableBit(0x8, enable);
}
void KvGiEdgeStyleImpl::putOpacity(double value, bool enable) {
  opacity_ = value;
  enableBit(0x80, enable);
}
void KvGiEdgeStyleImpl::putWidth(int32_t value, bool enable) {
  width_ = value;
  enableBit(0x4, enable);
}
void KvGiEdgeStyleImpl::putOverhang(int32_t value, bool enable) {
  overhang_ = value;
  enableBit(0x1, enable);
}
void KvGiEdgeStyleImpl::putJitter(int32_t value, bool enable) {
  jitter_ = value;
  enableBit(0x2, enable);
}
void KvGiEdgeStyleImpl::putModifier256Value(int32_t value, bool enable) {
  modifier256Value_ = value;
  enableBit(0x100, enable);
}
void KvGiEdgeStyleImpl::putHaloGap(int32_t value, bool enable) {
  haloGap_ = value;
  enableBit(0x10, enable);
}
void KvGiEdgeStyleImpl::assignFrom(const KvGiEdgeStyleImpl& other) {
  if (this == &other) return;
  putEdgeModel(other.fetchEdgeModel());
  putEdgeKinds(other.fetchEdgeKinds());
  putIntersectionColor(other.intersectionColor());
  putObscuredColor(other.obscuredColor());
  putObscuredLinetype(other.fetchObscuredLinetype());
  putCreaseAngle(other.fetchCreaseAngle());
  putEdgeColor(other.edgeColor(), false);
  putOpacity(other.fetchOpacity(), false);
  putWidth(other.fetchWidth(), false);
  putOverhang(other.fetchOverhang(), false);
  putJitter(other.fetchJitter(), false);
  putModifier256Value(other.fetchModifier256Value(), false);
  putSilhouetteColor(other.silhouetteColor());
  putSilhouetteWidth(other.fetchSilhouetteWidth());
  putHaloGap(other.fetchHaloGap(), false);
  putIsolineCount(other.fetchIsolineCount());
  putHidePrecision(other.fetchHidePrecision());
  putSpareValue(other.fetchSpareValue());
  putIntersectionLinetype(other.fetchIntersectionLinetype());
  putModifier256Value(other.fetchModifier256Value(), false);
  putModifiers(other.fetchModifiers());
}

uint32_t KvGiDisplayStyleImpl::changeSettings(uint32_t bits, bool on) {
  return changeBits(settings_, bits, on);
}
void KvGiDisplayStyleImpl::assignFrom(const KvGiDisplayStyleImpl& other) {
  putSettings(other.fetchSettings());
  putBrightness(other.fetchBrightness());
  putShadowKind(other.fetchShadowKind());
}

// --- the store ----------------------------------------------------------------------------------

KvGiVisualStyleImpl::KvGiVisualStyleImpl()
    : color41_(colorOf(kBlack)),
      color44_(colorOf(kBlue)),
      color51_(colorOf(kByLayer)),
      string54_(u"strokes_ogs.tif") {
  switches_[1] = true;  // 29
  switches_[2] = true;  // 30
  operations_.fill(1);
  operations_[51] = 0;
  operations_[52] = 0;
}

KvGiVisualStyleImpl::~KvGiVisualStyleImpl() = default;

KvCmColor* KvGiVisualStyleImpl::colorField(uint32_t id) {
  switch (id) {
    case 6:
      return &face_.monoColor();
    case 9:
      return &edge_.intersectionColor();
    case 10:
      return &edge_.obscuredColor();
    case 15:
      return &edge_.edgeColor();
    case 20:
      return &edge_.silhouetteColor();
    case 41:
      return &color41_;
    case 44:
      return &color44_;
    case 51:
      return &color51_;
    default:
      return nullptr;
  }
}

const KvCmColor& KvGiVisualStyleImpl::colorProperty(uint32_t id) const {
  const KvCmColor* color = const_cast<KvGiVisualStyleImpl*>(this)->colorField(id);
  if (!color) kvThrowError(eInvalidInput);
  return *color;
}

bool KvGiVisualStyleImpl::assignProperty(uint32_t id, const KvGiVariantValue& value,
                                         int32_t operation) {
  if (id >= kvgiVisualStylePropertyCount) return false;
  if (value.typeOf() != kvgiVisualStylePropertyType(id)) return false;
  switch (value.typeOf()) {
    case Type::kColor: {
      KvCmColor incoming;
      try {
        incoming.setPackedColor(value.colorValue());
      } catch (const KvError&) {
        return false;  // a method byte no colour can hold
      }
      switch (id) {
        case 6:
          face_.putMonoColor(incoming, false);
          break;
        case 15:
          edge_.putEdgeColor(incoming, edge_.hasModifier(0x8));
          break;
        case 41:
        case 44:
        case 51:
          colorField(id)->setPackedColor(value.colorValue());
          break;
        default:
          *colorField(id) = incoming;
          break;
      }
      break;
    }
    case Type::kInteger: {
      const int32_t v = value.intValue();
      switch (id) {
        case 0:
          face_.putLightingModel(v);
          break;
        case 1:
          face_.putLightingQuality(v);
          break;
        case 2:
          face_.putColorMode(v);
          break;
        case 3:
          face_.putModifiers(uint32_t(v));
          break;
        case 7:
          edge_.putEdgeModel(v);
          break;
        case 8:
          edge_.putEdgeKinds(uint32_t(v));
          break;
        case 11:
          edge_.putObscuredLinetype(v);
          break;
        case 12:
          edge_.putIntersectionLinetype(v);
          break;
        case 14:
          edge_.putModifiers(uint32_t(v));
          break;
        case 17:
          edge_.putWidth(v, edge_.hasModifier(0x4));
          break;
        case 18:
          edge_.putOverhang(v, edge_.hasModifier(0x1));
          break;
        case 19:
          edge_.putJitter(v, edge_.hasModifier(0x2));
          break;
        case 21:
          edge_.putSilhouetteWidth(int16_t(v));
          break;
        case 22:
          edge_.putHaloGap(v, edge_.hasModifier(0x10));
          break;
        case 23:
          edge_.putIsolineCount(uint16_t(v));
          break;
        case 25:
          display_.putSettings(uint32_t(v));
          break;
        case 27:
          display_.putShadowKind(v);
          break;
        case 37:
          int37_ = v;
          break;
        case 40:
          int40_ = v;
          break;
        case 42:
          int42_ = v;
          break;
        case 43:
          int43_ = v;
          break;
        case 46:
          int46_ = v;
          break;
        case 47:
          int47_ = v;
          break;
        case 48:
          int48_ = v;
          break;
        case 50:
          int50_ = v;
          break;
        case 53:
          edge_.putModifier256Value(v, edge_.hasModifier(0x100));
          break;
        default:
          return false;
      }
      break;
    }
    case Type::kDouble: {
      const double v = value.doubleValue();
      switch (id) {
        case 4:
          face_.putOpacity(v, face_.hasModifier(0x1));
          break;
        case 5:
          face_.putSpecular(v, face_.hasModifier(0x2));
          break;
        case 13:
          edge_.putCreaseAngle(v);
          break;
        case 16:
          edge_.putOpacity(v, edge_.hasModifier(0x80));
          break;
        case 26:
          display_.putBrightness(v);
          break;
        case 38:
          double38_ = v;
          break;
        case 39:
          double39_ = v;
          break;
        case 52:
          double52_ = v;
          break;
        case 56:
          double56_ = v;
          break;
        case 57:
          double57_ = v;
          break;
        default:
          return false;
      }
      break;
    }
    case Type::kBoolean: {
      const bool v = value.boolValue();
      if (id == 24)
        edge_.putHidePrecision(v);
      else if (id >= 28 && id <= 36)
        switches_[id - 28] = v;
      else if (id == 45)
        bool45_ = v;
      else if (id == 49)
        bool49_ = v;
      else if (id == 55)
        bool55_ = v;
      else
        return false;
      break;
    }
    case Type::kString:
      string54_ = value.stringValue();
      break;
    default:
      return false;
  }
  operations_[id] = operation;
  return true;
}

bool KvGiVisualStyleImpl::putColorProperty(uint32_t id, const KvCmColorBase& color,
                                           int32_t operation) {
  if (id >= kvgiVisualStylePropertyCount || kvgiVisualStylePropertyType(id) != Type::kColor)
    return false;
  if (id == 15)
    edge_.putEdgeColor(color, edge_.hasModifier(0x8));
  else if (id == 6)
    face_.putMonoColor(color, false);
  else
    *colorField(id) = color;
  operations_[id] = operation;
  return true;
}

bool KvGiVisualStyleImpl::putStringProperty(uint32_t id, const KvString& value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofString(value), operation);
}
bool KvGiVisualStyleImpl::putEntityColorProperty(uint32_t id, uint32_t packed, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofColor(packed), operation);
}
bool KvGiVisualStyleImpl::putColorPropertyRgb(uint32_t id, double red, double green, double blue,
                                              int32_t operation) {
  auto channel = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return assignProperty(
      id, KvGiVariantValue::ofColor(rgb(channel(red), channel(green), channel(blue))), operation);
}
bool KvGiVisualStyleImpl::putDoubleProperty(uint32_t id, double value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofDouble(value), operation);
}
bool KvGiVisualStyleImpl::putIntProperty(uint32_t id, int32_t value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofInt(value), operation);
}
bool KvGiVisualStyleImpl::putBoolProperty(uint32_t id, bool value, int32_t operation) {
  return assignProperty(id, KvGiVariantValue::ofBool(value), operation);
}

bool KvGiVisualStyleImpl::assignPropertyOperation(uint32_t id, int32_t operation) {
  if (id >= kvgiVisualStylePropertyCount) return false;
  operations_[id] = operation;
  return true;
}

KvGiVisualStyleImpl::PlainValue KvGiVisualStyleImpl::plainProperty(uint32_t id) const {
  PlainValue v;
  v.type = kvgiVisualStylePropertyType(id);
  switch (id) {
    case 0:
      v.integer = face_.fetchLightingModel();
      break;
    case 1:
      v.integer = face_.fetchLightingQuality();
      break;
    case 2:
      v.integer = face_.fetchColorMode();
      break;
    case 3:
      v.integer = int32_t(face_.fetchModifiers());
      break;
    case 4:
      v.real = face_.fetchOpacity();
      break;
    case 5:
      v.real = face_.fetchSpecular();
      break;
    case 7:
      v.integer = edge_.fetchEdgeModel();
      break;
    case 8:
      v.integer = int32_t(edge_.fetchEdgeKinds());
      break;
    case 11:
      v.integer = edge_.fetchObscuredLinetype();
      break;
    case 12:
      v.integer = edge_.fetchIntersectionLinetype();
      break;
    case 13:
      v.real = edge_.fetchCreaseAngle();
      break;
    case 14:
      v.integer = int32_t(edge_.fetchModifiers());
      break;
    case 16:
      v.real = edge_.fetchOpacity();
      break;
    case 17:
      v.integer = edge_.fetchWidth();
      break;
    case 18:
      v.integer = edge_.fetchOverhang();
      break;
    case 19:
      v.integer = edge_.fetchJitter();
      break;
    case 21:
      v.integer = edge_.fetchSilhouetteWidth();
      break;
    case 22:
      v.integer = edge_.fetchHaloGap();
      break;
    case 23:
      v.integer = edge_.fetchIsolineCount();
      break;
    case 24:
      v.boolean = edge_.fetchHidePrecision();
      break;
    case 25:
      v.integer = int32_t(display_.fetchSettings());
      break;
    case 26:
      v.real = display_.fetchBrightness();
      break;
    case 27:
      v.integer = display_.fetchShadowKind();
      break;
    case 37:
      v.integer = int37_;
      break;
    case 38:
      v.real = double38_;
      break;
    case 39:
      v.real = double39_;
      break;
    case 40:
      v.integer = int40_;
      break;
    case 42:
      v.integer = int42_;
      break;
    case 43:
      v.integer = int43_;
      break;
    case 45:
      v.boolean = bool45_;
      break;
    case 46:
      v.integer = int46_;
      break;
    case 47:
      v.integer = int47_;
      break;
    case 48:
      v.integer = int48_;
      break;
    case 49:
      v.boolean = bool49_;
      break;
    case 50:
      v.integer = int50_;
      break;
    case 52:
      v.real = double52_;
      break;
    case 53:
      v.integer = edge_.fetchModifier256Value();
      break;
    case 54:
      v.text = &string54_;
      break;
    case 55:
      v.boolean = bool55_;
      break;
    case 56:
      v.real = double56_;
      break;
    case 57:
      v.real = double57_;
      break;
    default:
      if (id >= 28 && id <= 36)
        v.boolean = switches_[id - 28];
      else
        v.color = &colorProperty(id);
      break;
  }
  return v;
}

bool KvGiVisualStyleImpl::property(uint32_t id, KvGiVariantValue& value, int32_t* operation) const {
  if (id >= kvgiVisualStylePropertyCount) return false;
  const PlainValue plain = plainProperty(id);
  switch (plain.type) {
    case Type::kBoolean:
      value.assignBool(plain.boolean);
      break;
    case Type::kInteger:
      value.assignInt(plain.integer);
      break;
    case Type::kDouble:
      value.assignDouble(plain.real);
      break;
    case Type::kColor:
      value.assignColor(plain.color->packedColor());
      break;
    case Type::kString:
      value.assignString(*plain.text);
      break;
    default:
      break;
  }
  if (operation) *operation = operations_[id];
  return true;
}

int32_t KvGiVisualStyleImpl::propertyOperation(uint32_t id) const {
  return id >= kvgiVisualStylePropertyCount ? -1 : operations_[id];
}

bool KvGiVisualStyleImpl::changePropertyBits(uint32_t id, uint32_t bits, bool on) {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  if (!kvgiIsVisualStyleFlagProperty(id)) return false;
  int32_t operation = 0;
  uint32_t word = uint32_t(fetchProperty(id, &operation).intValue());
  changeBits(word, bits, on);
  return assignProperty(id, KvGiVariantValue::ofInt(int32_t(word)), operation);
}

bool KvGiVisualStyleImpl::hasPropertyBit(uint32_t id, uint32_t bits) const {
  if (id >= kvgiVisualStylePropertyCount) kvThrowError(eInvalidInput);
  if (!kvgiIsVisualStyleFlagProperty(id)) return false;
  return (uint32_t(fetchProperty(id).intValue()) & bits) != 0;
}

bool KvGiVisualStyleImpl::configureForType(int32_t type) {
  try {
    // The edge group's apply value belongs to no numbered property; every preset clears it.
    if (type >= 0 && type != 10 && type <= 31) edge_.putSpareValue(0);
    kvgiConfigureVisualStyle(*this, type);
  } catch (const KvError&) {
    return false;
  }
  type_ = type;
  return true;
}
