#include "KvColorText.h"

#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvString.h"

namespace {

constexpr uint8_t kByLayer = 0xC0;
constexpr uint8_t kByBlock = 0xC1;
constexpr uint8_t kByColor = 0xC2;
constexpr uint8_t kByIndex = 0xC3;
constexpr uint8_t kNone = 0xC8;

// An optional sign and digits only, within [low, high]; anything else raises eInvalidInput.
int32_t integerIn(const KvString& text, int32_t low, int32_t high) {
  const KvChar* p = text.c_str();
  const int32_t n = text.length();
  int32_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == u'+' || p[i] == u'-')) negative = p[i++] == u'-';
  if (i == n) kvThrowError(eInvalidInput);
  int64_t value = 0;
  for (; i < n; ++i) {
    if (p[i] < u'0' || p[i] > u'9') kvThrowError(eInvalidInput);
    value = value * 10 + (p[i] - u'0');
    if (value > high + 1) kvThrowError(eInvalidInput);
  }
  if (negative) value = -value;
  if (value < low || value > high) kvThrowError(eInvalidInput);
  return int32_t(value);
}

}  // namespace

bool kvParseColorText(const KvString& text, KvCmColorBase& color, uint8_t restriction) {
  KvString t = text;
  t.trimLeading(u'"');
  t.trimTrailing(u'"');
  t.toUpper();
  const auto allows = [&](uint8_t method) { return restriction == 0 || restriction == method; };
  if (allows(kNone) && t == u".") {
    color.changeMethod(kNone);
    return true;
  }
  if (allows(kByLayer) && t == u"BYLAYER") {
    color.changeMethod(kByLayer);
    return true;
  }
  if (allows(kByBlock) && t == u"BYBLOCK") {
    color.changeMethod(kByBlock);
    return true;
  }
  const bool rgbPrefix = t.indexOf(u"RGB:") == 0;
  if (allows(kByColor) && (rgbPrefix || t.indexOf(u',') >= 0)) {
    if (rgbPrefix) t = t.substring(4);
    const int32_t first = t.indexOf(u',');
    const int32_t second = first < 0 ? -1 : t.indexOf(u',', first + 1);
    if (first < 0 || second < 0 || t.indexOf(u',', second + 1) >= 0) kvThrowError(eInvalidInput);
    const int32_t red = integerIn(t.substring(0, first), 0, 255);
    const int32_t green = integerIn(t.substring(first + 1, second - first - 1), 0, 255);
    const int32_t blue = integerIn(t.substring(second + 1), 0, 255);
    color.assignRgb(uint8_t(red), uint8_t(green), uint8_t(blue));
    return true;
  }
  if (restriction != 0 && restriction != kByIndex) return false;
  static constexpr struct {
    const KvChar* name;
    int16_t index;
  } kNamed[] = {{u"RED", 1},  {u"YELLOW", 2},  {u"GREEN", 3}, {u"CYAN", 4},
                {u"BLUE", 5}, {u"MAGENTA", 6}, {u"WHITE", 7}};
  for (const auto& named : kNamed)
    if (t == named.name) {
      color.setIndexColor(named.index);
      return true;
    }
  const int32_t comma = t.indexOf(u',');
  color.setIndexColor(int16_t(integerIn(comma < 0 ? t : t.substring(0, comma), 0, 256)));
  return true;
}
