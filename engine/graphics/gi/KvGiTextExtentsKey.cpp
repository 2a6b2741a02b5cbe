#include "KvGiTextExtentsKey.h"

#include <cstring>

#include "KvGiTextStyle.h"
#include "KvRaise.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"

static_assert(KvGiTextExtentsKey::kLastNumberSwitch == KvGiTextStyle::kCharacterSpacing);

namespace {

constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

const KvChar kNoText[] = {0};

void putLittleEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = uint8_t(value >> (8 * i));
}

void putDouble(uint8_t* at, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putLittleEndian(at, bits, 8);
}

uint32_t fnvByte(uint32_t h, uint8_t byte) { return (h ^ byte) * kFnvPrime; }

uint32_t fnvUnits(uint32_t h, const KvChar* units) {
  for (; *units; ++units) {
    h = fnvByte(h, uint8_t(*units));
    h = fnvByte(h, uint8_t(*units >> 8));
  }
  return h;
}

int compareUnits(const KvChar* a, const KvChar* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

KvGiTextExtentsKey::KvGiTextExtentsKey(const KvGiTextStyle& style, const KvChar* text,
                                       int32_t length, int32_t rawFlags)
    : styleWord_(style.fontDescriptor()),
      typeface_(style.typefaceName()),
      bigFontFileName_(style.bigFontFileName()),
      styleName_(style.styleName),
      fontFileName_(style.fontFileName()) {
  if (length < -1 || (!text && length > 0)) kvThrowError(eInvalidInput);
  if (style.font()) fontName_ = style.font()->fontName();
  if (length == -1) {
    text_ = text ? text : kNoText;
  } else {
    ownText_ = KvString(text ? text : kNoText, length);
    text_ = ownText_.c_str();
  }

  putDouble(numbers_ + 0, style.textHeight());
  putDouble(numbers_ + 8, style.widthFactor());
  putDouble(numbers_ + 16, style.slantAngle());
  putDouble(numbers_ + 24, style.trackingFactor());
  // The character spacing changes the layout only while its switch is on.
  putDouble(numbers_ + 32,
            (style.styleFlags() & kLastNumberSwitch) ? style.characterSpacing() : 0.0);
  putLittleEndian(numbers_ + 40, uint32_t(rawFlags), 4);
  putLittleEndian(numbers_ + 44, style.styleFlags() & 0x0FFF, 2);
  putLittleEndian(numbers_ + 48, uint32_t(style.codePage), 4);
  computeHash();
}

KvGiTextExtentsKey::KvGiTextExtentsKey(const KvGiTextExtentsKey& other)
    : hash_(other.hash_),
      styleWord_(other.styleWord_),
      fontName_(other.fontName_),
      typeface_(other.typeface_),
      bigFontFileName_(other.bigFontFileName_),
      styleName_(other.styleName_),
      fontFileName_(other.fontFileName_),
      ownText_(other.ownsText() ? other.ownText_ : KvString(other.text_)) {
  std::memcpy(numbers_, other.numbers_, kNumericBytes);
  text_ = ownText_.c_str();
}

void KvGiTextExtentsKey::takeOwnText() {
  if (ownsText()) return;
  ownText_ = KvString(text_);
  text_ = ownText_.c_str();
}

void KvGiTextExtentsKey::computeHash() {
  uint32_t h = kFnvOffsetBasis;
  for (uint8_t b : numbers_)
    h = fnvByte(h, b);
  h = fnvUnits(h, text_);
  h = fnvUnits(h, fontName_.c_str());
  h = fnvUnits(h, typeface_.c_str());
  for (int i = 0; i < 4; ++i)
    h = fnvByte(h, uint8_t(styleWord_ >> (8 * i)));
  hash_ = h;
}

int KvGiTextExtentsKey::compare(const KvGiTextExtentsKey& other) const {
  if (hash_ != other.hash_) return hash_ < other.hash_ ? -1 : 1;
  if (styleWord_ != other.styleWord_) return styleWord_ < other.styleWord_ ? -1 : 1;
  if (int c = compareUnits(text_, other.text_)) return c;
  for (const KvString KvGiTextExtentsKey::*field :
       {&KvGiTextExtentsKey::bigFontFileName_, &KvGiTextExtentsKey::styleName_,
        &KvGiTextExtentsKey::fontName_, &KvGiTextExtentsKey::typeface_,
        &KvGiTextExtentsKey::fontFileName_}) {
    if (int c = (this->*field).compareCodeUnits(other.*field)) return sign(c);
  }
  return sign(std::memcmp(numbers_, other.numbers_, kNumericBytes));
}
