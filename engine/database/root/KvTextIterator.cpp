#include "KvTextIterator.h"

#include <algorithm>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvFont.h"
#include "KvNarrowText.h"
#include "KvString.h"
#include "KvTextConversion.h"
#include "KvTextSymbols.h"

namespace {

bool isDigit(KvChar c) { return c >= u'0' && c <= u'9'; }

KvChar lower(KvChar c) { return c >= u'A' && c <= u'Z' ? KvChar(c + 32) : c; }

bool isHighSurrogate(KvChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(KvChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// CJK characters are drawn a full cell wide, except the ideographic space.
bool drawnWide(KvChar c) { return c != 0x3000 && kvIsCjkCharacter(c); }

int32_t lengthOf(const KvChar* text, int32_t length) {
  if (!text) return 0;
  int32_t n = 0;
  while ((length < 0 || n < length) && text[n] != 0)
    ++n;
  return n;
}

}  // namespace

KvTextIterator::KvTextIterator(const KvChar* text, int32_t length, bool raw, KvCodePage codePage,
                               const KvFont* font, const KvFont* bigFont)
    : text_(text),
      length_(lengthOf(text, length)),
      codePage_(kvrxResolveCodePage(codePage)),
      font_(font),
      bigFont_(bigFont && (bigFont->kindFlags() & KvFontKind::kBigFont) ? bigFont : nullptr),
      percentCodes_(!raw) {}

KvTextIterator::~KvTextIterator() = default;

size_t KvTextIterator::unitsFrom(int32_t index, size_t max) const {
  return index >= length_ ? 0 : std::min(max, size_t(length_ - index));
}

uint32_t KvTextIterator::fontKind() const { return font_ ? font_->kindFlags() : 0; }
bool KvTextIterator::fontHas(uint32_t code) const { return font_ && font_->hasCharacter(code); }
bool KvTextIterator::bigFontHas(uint32_t code) const {
  return bigFont_ && bigFont_->hasCharacter(code);
}

void KvTextIterator::stepRaw() {
  current_ = unitAt(position_);
  if (position_ < length_) ++position_;
  endReached_ = position_ >= length_;
  currentValid_ = true;
}

KvChar KvTextIterator::currentChar() {
  if (!currentValid_) nextChar();
  return current_;
}

KvChar KvTextIterator::nextChar() {
  props_.fromBigFont = false;
  props_.marker = false;
  props_.wide = false;
  currentValid_ = true;
  for (;;) {
    if (position_ >= length_) {
      endReached_ = true;
      current_ = 0;
      return 0;
    }
    KvChar result = 0;
    bool produced = true;
    const KvChar unit = text_[position_];
    if (!(escapes_ && unit == u'\\' && readEscape(result))) {
      if (percentCodes_ && unit == u'%' && unitAt(position_ + 1) == u'%') {
        produced = readPercentCode(result);
      } else if (!font_) {
        result = unit;
        props_.wide = drawnWide(unit);
        ++position_;
      } else {
        result = fetchFontChar(unit);
      }
    }
    if (!produced) continue;
    current_ = result;
    endReached_ = position_ >= length_;
    return result;
  }
}

bool KvTextIterator::readEscape(KvChar& result) {
  const KvChar* at = text_ + position_;
  const size_t available = unitsFrom(position_, 8);
  if (kvrxIsMbcsEscape(at, available)) {
    KvCodePage codePage = kvCodePageUndefined;
    const uint16_t code = kvrxParseMbcsEscape(at, codePage);
    props_.fromBigFont = bigFontHas(code);
    result = KvChar(code);
    KvChar unicode = 0;
    if (!props_.fromBigFont && codePage != kvCodePageUndefined &&
        kvrxMultiByteCodeToWide(code, codePage, unicode) == eOk)
      result = unicode;
    props_.wide = kvIsCjkCharacter(result);
    position_ += 8;
    return true;
  }
  if (kvrxIsUnicodeEscape(at, available)) {
    const KvChar code = kvrxParseUnicodeEscape(at);
    bool symbol = false;
    result = kvMapSymbolCharacter(font_, code, symbol);
    props_.wide = kvIsCjkCharacter(code);
    if (!symbol && bigFont_) {
      // No fallback to the text's code page here: the escape names a Unicode character.
      const KvCodePage codePage = kvrxCodePageOfBigFont(bigFont_->fileName());
      uint16_t converted = 0;
      if (codePage != kvCodePageUndefined &&
          kvrxWideCharToMultiByteCode(code, codePage, converted, false) == eOk &&
          bigFontHas(converted)) {
        result = KvChar(converted);
        props_.fromBigFont = true;
      }
    }
    position_ += 7;
    return true;
  }
  return false;
}

bool KvTextIterator::readPercentCode(KvChar& result) {
  const KvChar code = unitAt(position_ + 2);
  if (code == 0) {
    // "%%" closing the text: a percent sign, and the end.
    result = u'%';
    position_ += 2;
    return true;
  }
  if (isDigit(code)) {
    uint32_t number = 0;
    int32_t digits = 0;
    while (digits < 3 && isDigit(unitAt(position_ + 2 + digits))) {
      number = number * 10 + uint32_t(unitAt(position_ + 2 + digits) - u'0');
      ++digits;
    }
    position_ += 2 + digits;
    result = KvChar(number);
    if (fontKind() & KvFontKind::kShapes10) {
      if (number == 256) result = kvDegreeSymbolCode(font_);
      if (number == 257) result = kvPlusMinusSymbolCode(font_);
      if (number == 258) result = kvDiameterSymbolCode(font_);
    }
    return true;
  }
  position_ += 3;
  switch (lower(code)) {
    case u'%':
      result = u'%';
      return true;
    case u'c':
      result = kvDiameterSymbolCode(font_);
      return true;
    case u'd':
      result = kvDegreeSymbolCode(font_);
      return true;
    case u'p':
      result = kvPlusMinusSymbolCode(font_);
      return true;
    case u'u':
      props_.underline = !props_.underline;
      return false;
    case u'o':
      props_.overline = !props_.overline;
      return false;
    case u'k':
      props_.strikeThrough = !props_.strikeThrough;
      return false;
    case u'v':
      if (markers_) {
        result = 0;
        props_.marker = true;
        return true;
      }
      break;
    default:
      break;
  }
  if (bigFont_) return false;
  result = code;
  return true;
}

KvCodePage KvTextIterator::bigFontCodePage() {
  if (!bigFontCodePageKnown_) {
    bigFontCodePageKnown_ = true;
    KvCodePage codePage = kvrxCodePageOfBigFont(bigFont_->fileName());
    if (codePage == kvCodePageUndefined) {
      if (kvrxIsDoubleByteCodePage(codePage_))
        codePage = codePage_;
      else if (kvrxIsDoubleByteCodePage(kvrxSystemCodePage()))
        codePage = kvrxSystemCodePage();
    }
    bigFontCodePage_ = codePage;
  }
  return bigFontCodePage_;
}

KvChar KvTextIterator::fetchFontChar(KvChar unit) {
  ++position_;
  bool symbol = false;
  const KvChar mapped = kvMapSymbolCharacter(font_, unit, symbol);
  const uint32_t kind = font_->kindFlags();
  if (kind & (KvFontKind::kTrueType | KvFontKind::kBit0x200)) {
    if (symbol) return mapped;
    props_.wide = kvIsCjkCharacter(unit);
    return unit;
  }
  const bool unicodeFont = (kind & KvFontKind::kUnicodeFont) != 0;
  if (bigFont_) {
    const KvCodePage codePage = bigFontCodePage();
    uint16_t converted = 0;
    bool convertedOk = false;
    if (codePage != kvCodePageUndefined) {
      if (symbol && fontHas(mapped)) return mapped;
      convertedOk = kvrxWideCharToMultiByteCode(unit, codePage, converted, false) == eOk;
      if (convertedOk && bigFontHas(converted)) {
        props_.fromBigFont = true;
        return KvChar(converted);
      }
    }
    if (!unicodeFont) {
      if (convertedOk && fontHas(converted)) return KvChar(converted);
      if (!fontHas(unit) && bigFontHas(unit)) {
        props_.fromBigFont = true;
        return unit;
      }
    }
    // A lead byte of the big font and the unit after it as one two-byte code.
    const KvChar next = unitAt(position_);
    if (next != 0 && unit < 256) {
      uint32_t nextConverted = 4095;
      uint16_t code = 0;
      if (next >= 256 && codePage != kvCodePageUndefined &&
          kvrxWideCharToMultiByteCode(next, codePage, code, false) == eOk)
        nextConverted = code;
      uint32_t candidate = 0;
      const bool escape = bigFont_->isEscapeCode(uint8_t(unit));
      if (convertedOk && unit >= 112 && escape && (nextConverted < 256 || next < 256))
        candidate = nextConverted < 256 ? uint32_t(converted) * 256 + nextConverted
                                        : uint32_t(unit) * 256 + next;
      else if (codePage == kvCodePageUndefined && escape)
        candidate = uint32_t(unit) * 256 + next;
      if (candidate != 0 && candidate <= 0xFFFF && bigFontHas(candidate)) {
        ++position_;
        props_.fromBigFont = true;
        props_.wide = !isDigit(next);
        return KvChar(candidate);
      }
    }
  }
  if (symbol && fontHas(mapped)) return mapped;
  if (!unicodeFont) {
    uint16_t converted = 0;
    if (kvrxWideCharToMultiByteCode(unit, codePage_, converted, false) == eOk) {
      props_.wide = kvIsCjkCharacter(unit);
      return KvChar(converted);
    }
  }
  props_.wide = drawnWide(unit);
  return unit;
}

// A piece that ends with the text's last character is returned with 1, not dropped with 0: the
// text filed in pieces would otherwise lose its last character.
int32_t KvTextIterator::skipChars(int32_t maxUnits) {
  if (position_ >= length_) return 0;
  const int32_t from = position_;
  do {
    nextChar();
    // A character outside the basic plane is two units; a piece never ends between them.
    if (position_ - from >= 1 && isHighSurrogate(text_[position_ - 1]) &&
        isLowSurrogate(unitAt(position_)))
      ++position_;
  } while (position_ < length_ && position_ - from < maxUnits);
  endReached_ = position_ >= length_;
  return position_ < length_ ? 3 : 1;
}

int32_t KvTextIterator::takeChars(int32_t maxUnits, KvString& piece) {
  const int32_t from = position_;
  const int32_t result = skipChars(maxUnits);
  piece = result ? KvString(text_ + from, position_ - from) : KvString();
  return result;
}

bool KvTextIterator::collect(KvArray<KvChar>& chars, KvArray<int16_t>* flags) {
  const bool askFonts = flags && font_;
  bool complete = true;
  for (;;) {
    const KvChar c = nextChar();
    if (c == 0) {
      if (props_.marker) continue;
      break;
    }
    chars.append(c);
    if (!askFonts) continue;
    int16_t state = 0;
    if (props_.underline) state |= kUnderlineFlag;
    if (props_.overline) state |= kOverlineFlag;
    if (props_.strikeThrough) state |= kStrikeThroughFlag;
    flags->append(state);
    if (!(props_.fromBigFont ? bigFontHas(c) : fontHas(c))) complete = false;
  }
  return complete;
}

void KvTextIterator::toNarrow(KvAnsiString& out, KvCodePage targetCodePage) {
  kvTextToNarrow(text_ + position_, length_ - position_, codePage_,
                 kvrxResolveCodePage(targetCodePage), out);
  position_ = length_;
  endReached_ = true;
}
