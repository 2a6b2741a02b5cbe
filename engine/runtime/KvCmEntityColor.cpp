#include "KvCmEntityColor.h"

#include <array>

#include "KvRaise.h"
#include "KvResult.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The dark-background colour index palette. Indices 10 to 249 are 24 hues 15 degrees apart, ten
// shades each: an even shade is level x hue, an odd one level x (hue + white) / 2. Hue channels
// are quarters (0 to 4), so the products are exact in integers and truncate as the table does.
constexpr std::array<Rgb, 256> buildPalette() {
  std::array<Rgb, 256> p{};
  const Rgb fixed[] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                       {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {255, 255, 255},
                       {128, 128, 128}, {192, 192, 192}};
  for (int i = 0; i < 10; ++i)
    p[i] = fixed[i];
  const int levels[5] = {255, 204, 153, 127, 76};
  for (int hue = 0; hue < 24; ++hue) {
    const int sector = hue / 4;
    const int t = hue % 4;  // quarters into the sector
    int q[3] = {};
    switch (sector) {
      case 0:
        q[0] = 4, q[1] = t, q[2] = 0;
        break;
      case 1:
        q[0] = 4 - t, q[1] = 4, q[2] = 0;
        break;
      case 2:
        q[0] = 0, q[1] = 4, q[2] = t;
        break;
      case 3:
        q[0] = 0, q[1] = 4 - t, q[2] = 4;
        break;
      case 4:
        q[0] = t, q[1] = 0, q[2] = 4;
        break;
      default:
        q[0] = 4, q[1] = 0, q[2] = 4 - t;
        break;
    }
    for (int shade = 0; shade < 10; ++shade) {
      const int v = levels[shade / 2];
      uint8_t c[3] = {};
      for (int k = 0; k < 3; ++k)
        c[k] = uint8_t(shade % 2 == 0 ? v * q[k] / 4 : v * (q[k] + 4) / 8);
      p[10 + 10 * hue + shade] = {c[0], c[1], c[2]};
    }
  }
  const uint8_t grays[6] = {51, 91, 132, 173, 214, 255};
  for (int i = 0; i < 6; ++i)
    p[250 + i] = {grays[i], grays[i], grays[i]};
  return p;
}

constexpr std::array<Rgb, 256> kPalette = buildPalette();

bool isStorableMethod(uint8_t method) {
  return method >= KvCmEntityColor::kByLayer && method <= KvCmEntityColor::kNone &&
         method != KvCmEntityColor::kLayerOff;
}

}  // namespace

uint32_t kvcmLookupRgb(int32_t colorIndex) {
  const Rgb& c = kPalette[uint8_t(colorIndex)];
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Stands in for the platform's nearest-colour match in a palette of the entries 1-255 (a GDI
// palette on Windows), which also takes the smallest squared distance and the first of equals.
int16_t kvcmNearestColorIndex(uint8_t red, uint8_t green, uint8_t blue) {
  // A drawing holds few distinct colours and a search measures 255 distances: the answers for
  // the colours asked last are kept.
  struct Known {
    uint32_t rgb = 0xFFFFFFFFu;  // no colour
    int16_t index = 0;
  };
  thread_local std::array<Known, 64> known;
  const uint32_t rgb = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
  Known& slot = known[(rgb * 0x9E3779B1u) >> 26];
  if (slot.rgb == rgb) return slot.index;
  int best = 1;
  int bestDistance = 3 * 255 * 255 + 1;
  for (int i = 1; i < 256; ++i) {
    const int dr = kPalette[i].r - red, dg = kPalette[i].g - green, db = kPalette[i].b - blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  slot = {rgb, int16_t(best)};
  return int16_t(best);
}

void KvCmEntityColor::changeMethod(uint8_t method) {
  switch (method) {
    case kByLayer:
    case kByBlock:
    case kByColor:
    case kNone:
      value_ = uint32_t(method) << 24;
      break;
    case kByACI:
    case kByPen:
    case kLayerFrozen:
      value_ = uint32_t(method) << 24 | (value_ & 0xFFFF);
      break;
    case kForeground:
      value_ = 0xC3000007;
      break;
    default:
      kvThrowError(eInvalidInput);
  }
}

void KvCmEntityColor::assignColorIndex(int16_t index) {
  const uint16_t u = uint16_t(index);
  if (u > 257) kvThrowError(eInvalidInput);
  if (u == 0)
    value_ = uint32_t(kByBlock) << 24;
  else if (u == 256)
    value_ = uint32_t(kByLayer) << 24;
  else if (u == 257)
    value_ = uint32_t(kNone) << 24;
  else
    value_ = uint32_t(kByACI) << 24 | u;
}

void KvCmEntityColor::assignFrozenLayerIndex(int16_t index) {
  if (index == -1)
    value_ = uint32_t(kByLayer) << 24;
  else if (index == -2)
    value_ = uint32_t(kByBlock) << 24;
  else
    value_ = uint32_t(kLayerFrozen) << 24 | uint16_t(index);
}

void KvCmEntityColor::assignColor(uint32_t packed) {
  const uint8_t method = uint8_t(packed >> 24);
  if (!isStorableMethod(method)) kvThrowError(eInvalidInput);
  switch (method) {
    case kByColor:
      value_ = packed;
      break;
    case kByACI:
      assignColorIndex(int16_t(packed & 0xFFFF));
      break;
    case kByPen:
      value_ = uint32_t(kByPen) << 24 | (packed & 0xFFFF);
      break;
    case kForeground:
      value_ = 0xC3000007;
      break;
    case kLayerFrozen:
      assignFrozenLayerIndex(int16_t(packed & 0xFFFF));
      break;
    default:  // by layer, by block, none
      value_ = uint32_t(method) << 24;
      break;
  }
}

void KvCmEntityColor::assignRgb(uint8_t red, uint8_t green, uint8_t blue) {
  value_ = uint32_t(kByColor) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

int16_t KvCmEntityColor::indexValue() const {
  switch (colorMethod()) {
    case kByLayer:
      return kIndexByLayer;
    case kByColor:
      return kvcmNearestColorIndex(red(), green(), blue());
    case kByACI:
    case kLayerFrozen:
      return int16_t(value_ & 0xFFFF);
    case kByPen:
    case kForeground:
      return 7;
    case kNone:
      return kIndexNone;
    default:
      return kIndexByBlock;
  }
}
