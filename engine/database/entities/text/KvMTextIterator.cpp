// The MText format-code parser. Fragments point into the contents; a fragment whose text had to
// be rewritten (symbol codes, stacks) holds it in its own textStore.
#include "KvMTextIterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbMTextImpl.h"
#include "KvDoubleConversion.h"
#include "KvError.h"
#include "KvFont.h"
#include "KvTextConversion.h"
#include "KvTextSymbols.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Characters before which a line never breaks, even after a wide character.
constexpr KvChar kNoBreakBefore[] = {
    0x002C, 0x002E, 0x003A, 0x003B, 0x3001, 0x3002, 0x17D6, 0x203C, 0x203D, 0x2047,
    0x2048, 0x2049, 0x3005, 0x301C, 0x303C, 0x303B, 0x309C, 0x309D, 0x309E, 0x30A0,
    0x30FB, 0x30FD, 0x30FE, 0xFE54, 0xFE55, 0xFF1A, 0xFF1B, 0xFF65, 0xFF70, 0xFF9E,
    0xFF9F, 0xFE11, 0xFE12, 0xFE50, 0xFE51, 0xFF0C, 0xFE0E, 0xFF61, 0xFF64};

bool isNoBreakBefore(KvChar c) {
  return std::find(std::begin(kNoBreakBefore), std::end(kNoBreakBefore), c) !=
         std::end(kNoBreakBefore);
}

bool isDigit(KvChar c) { return c >= u'0' && c <= u'9'; }

double toDouble(const std::string& text) {
  if (text.empty()) return 0.0;
  const char* end = nullptr;
  const double v = kvrxStrToDouble(text.data(), text.data() + text.size(), &end);
  return std::isfinite(v) ? v : 0.0;
}

KvChar diameterSign(const KvFont* font) {
  return font && font->hasCharacter(0x2205) ? KvChar(0x2205) : KvChar(0x00D8);
}

}  // namespace

KvMTextIterator::KvMTextIterator(const KvChar* contents, int32_t length, KvDbDatabase* database,
                                 const KvFont* font, const KvFont* bigFont, KvCodePage codePage)
    : KvTextIterator(contents ? contents : u"", length, false, codePage, font, bigFont),
      context(database),
      text_(contents ? contents : u""),
      length_(length < 0 ? -1 : length),
      font_(font),
      bigFont_(bigFont) {}

KvMTextIterator::~KvMTextIterator() = default;

KvChar KvMTextIterator::readAt(bool decode) {
  for (;;) {
    separator_ = false;
    lastCharStart = text_ + pos_;
    if (length_ >= 0 ? pos_ >= length_ : text_[pos_] == 0) return 0;
    const KvChar c = text_[pos_];
    if (c == 0) {
      separator_ = true;
      ++pos_;
      return 0;
    }
    if (!decode) {
      ++pos_;
      return c;
    }
    size_t available = 0;
    while (available < 8 && (length_ < 0 || pos_ + int32_t(available) < length_) &&
           text_[pos_ + int32_t(available)] != 0)
      ++available;
    if (escape_ && c == u'\\') {
      if (kvrxIsUnicodeEscape(text_ + pos_, available)) {
        const KvChar unit = kvrxParseUnicodeEscape(text_ + pos_);
        if (unit != 0) {
          pos_ += 7;
          return unit;
        }
      } else if (kvrxIsMbcsEscape(text_ + pos_, available)) {
        KvCodePage codePage = kvCodePageUndefined;
        const uint16_t code = kvrxParseMbcsEscape(text_ + pos_, codePage);
        KvChar unit = 0;
        if (kvrxMultiByteCodeToWide(code, codePage, unit) == eOk && unit != 0) {
          pos_ += 8;
          return unit;
        }
      }
    }
    if (percent_ && c == u'%' && available >= 3 && text_[pos_ + 1] == u'%') {
      bool produced = true;
      const KvChar unit = readPercentCode(text_[pos_ + 2], produced);
      if (produced) return unit;
      continue;  // a toggle: the code gives no character
    }
    ++pos_;
    return c;
  }
}

// pos_ is at the first "%" of a "%%" code whose third character is first.
KvChar KvMTextIterator::readPercentCode(KvChar first, bool& produced) {
  produced = true;
  switch (first) {
    case u'c':
    case u'C':
      pos_ += 3;
      return diameterSign(font_);
    case u'd':
    case u'D':
      pos_ += 3;
      return 0x00B0;
    case u'p':
    case u'P':
      pos_ += 3;
      return 0x00B1;
    case u'%':
      pos_ += 3;
      return u'%';
    case u'u':
    case u'U':
    case u'o':
    case u'O':
    case u'k':
    case u'K':
      pos_ += 3;
      produced = false;
      return 0;
    default:
      break;
  }
  if (isDigit(first)) {
    int32_t value = 0;
    int32_t digits = 0;
    while (digits < 3 && (length_ < 0 || pos_ + 2 + digits < length_) &&
           isDigit(text_[pos_ + 2 + digits])) {
      value = value * 10 + (text_[pos_ + 2 + digits] - u'0');
      ++digits;
    }
    if (value != 0) {
      pos_ += 2 + digits;
      return KvChar(value);
    }
  }
  ++pos_;
  return u'%';
}

KvChar KvMTextIterator::nextRawChar() { return readAt(false); }
KvChar KvMTextIterator::nextDecodedChar() { return readAt(true); }

// --- appending ---------------------------------------------------------------------------

void KvMTextIterator::takePendingRun(TextProps& current, const KvChar* end) {
  if (!inStore_) return;
  if (storeRun_ && end > storeRun_) current.textStore += KvString(storeRun_, int32_t(end - storeRun_));
  storeRun_ = end;
  current.text = current.textStore.wideText();
}

void KvMTextIterator::appendFragment(TextPropsList& fragments, TextProps& current, bool endFlag) {
  if (!current.text && !endFlag) return;
  const KvChar* end = lastCharStart ? lastCharStart : text_ + pos_;
  if (current.text) {
    if (inStore_) {
      takePendingRun(current, end);
      current.textLength = current.textStore.length();
    } else {
      current.textLength = int32_t(std::max<std::ptrdiff_t>(end - current.text, 0));
    }
  }
  if (current.sourceStart)
    current.sourceLength = int32_t(std::max<std::ptrdiff_t>(end - current.sourceStart, 0));
  current.isEndMarker = endFlag ? 1 : 0;
  fragments.push_back(current);
  current.followsCode = 0;
  current.textStore.clear();
  current.text = nullptr;
  current.textLength = 0;
  current.sourceLength = 0;
  current.sourceStart = end;
  current.isEndMarker = 0;
  current.breakBefore = 0;
  inStore_ = false;
  storeRun_ = nullptr;
}

void KvMTextIterator::appendStructural(TextPropsList& fragments, TextProps& current,
                                       const KvChar* spanEnd) {
  TextProps& f = fragments.emplace_back(current);
  f.text = nullptr;
  f.textLength = 0;
  f.textStore.clear();
  f.isEndMarker = 0;
  f.sourceLength =
      f.sourceStart ? int32_t(std::max<std::ptrdiff_t>(spanEnd - f.sourceStart, 0)) : 0;
  current.isLineBreak = current.isTab = current.isParagraphBreak = current.isColumnBreak = 0;
  current.sourceStart = currentPosition();
}

void KvMTextIterator::appendLineBreak(TextPropsList& fragments, TextProps& current) {
  current.isLineBreak = 1;
  appendStructural(fragments, current, currentPosition());
  current.followsCode = 0;
}

void KvMTextIterator::appendTab(TextPropsList& fragments, TextProps& current) {
  current.isTab = 1;
  current.followsCode = 1;
  appendStructural(fragments, current, spanThroughCode ? currentPosition() : lastCharStart);
}

void KvMTextIterator::appendParagraphBreak(TextPropsList& fragments, TextProps& current,
                                           KvArray<ParagraphProps>& paragraphs) {
  current.isLineBreak = 1;
  current.isParagraphBreak = 1;
  appendStructural(fragments, current, currentPosition());
  current.followsCode = 0;
  // The new paragraph inherits the previous one's settings.
  const ParagraphProps last = paragraphs.isEmpty() ? ParagraphProps() : paragraphs.last();
  paragraphs.append(last);
}

void KvMTextIterator::appendColumnBreak(TextPropsList& fragments, TextProps& current,
                                        KvArray<ParagraphProps>& paragraphs) {
  current.isLineBreak = 1;
  current.isColumnBreak = 1;
  appendStructural(fragments, current, currentPosition());
  current.followsCode = 0;
  const ParagraphProps last = paragraphs.isEmpty() ? ParagraphProps() : paragraphs.last();
  paragraphs.append(last);
}

// --- argument readers --------------------------------------------------------------------

std::string KvMTextIterator::readCodeNumber() {
  KvChar c = nextRawChar();
  while (c == u' ' || c == u'\t')
    c = nextRawChar();
  std::string out;
  if (c == u'+' || c == u'-') {
    out += char(c);
    c = nextRawChar();
  }
  bool point = false;
  bool exponent = false;
  bool relative = false;
  for (;; c = nextRawChar()) {
    const bool special = point || exponent || relative;
    if (c == u'.') {
      if (special) break;
      point = true;
    } else if (c == u'E' || c == u'e') {
      if (exponent) break;
      exponent = true;
    } else if (c == u'X' || c == u'x') {
      if (relative) break;
      relative = true;
    } else if (!(isDigit(c) || c == u'-')) {
      break;
    }
    // No length limit: the fixed form of a large factor runs to hundreds of digits, and every
    // one of them belongs to the code. The contents bound the loop.
    out += char(c);
  }
  if (c != u';') putBack();
  return out;
}

double KvMTextIterator::readCodeValue(bool& relative) {
  const std::string number = readCodeNumber();
  relative = !number.empty() && (number.back() == 'x' || number.back() == 'X');
  return toDouble(number);
}

std::string KvMTextIterator::readParagraphNumber() {
  std::string out;
  bool point = false;
  for (KvChar c = nextRawChar();; c = nextRawChar()) {
    const bool member = c == u'+' || c == u'-' || c == u'.' || c == u'e' || isDigit(c);
    // Past 64 characters no double gains from more: a longer run ends there, bounding the text.
    if (!member || (c == u'.' && point) || out.size() > 64) {
      putBack();
      break;
    }
    if (c == u'.') point = true;
    out += char(c);
  }
  return out;
}

int32_t KvMTextIterator::readCodeInteger(bool minusAnywhere) {
  int64_t value = 0;
  bool negative = false;
  bool first = true;
  for (KvChar c = nextRawChar();; c = nextRawChar(), first = false) {
    if (c == u'-' && (first || minusAnywhere)) {
      negative = true;
      continue;
    }
    if (isDigit(c)) {
      // Held at the largest 32-bit value rather than wrapping: more digits keep that value.
      if (value < 0x7FFFFFFF) value = value * 10 + (c - u'0');
      continue;
    }
    if (c != 0 && c != u';' && c != u'|') putBack();
    break;
  }
  value = std::min<int64_t>(value, 0x7FFFFFFF);
  return int32_t(negative ? -value : value);
}

KvChar KvMTextIterator::skipNumberCode() {
  KvChar c = nextRawChar();
  while (isDigit(c))
    c = nextRawChar();
  if (c == u';') return nextDecodedChar();
  return c;
}

// --- code handlers -----------------------------------------------------------------------

void KvMTextIterator::applyHeightCode(TextProps& current) {
  bool relative = false;
  const double value = readCodeValue(relative);
  const double height = relative ? value * current.style.textHeight() : value;
  if (height > 0.0 && std::isfinite(height)) {
    current.style.assignTextHeight(height);
    currentHeight = height;
  }
}

void KvMTextIterator::applyWidthCode(TextProps& current) {
  bool relative = false;
  const double value = readCodeValue(relative);
  double factor = relative ? value * current.style.widthFactor() : value;
  if (!(factor >= 0.1 && factor <= 10.0)) factor = factor < 0.1 ? 0.1 : 10.0;
  current.style.assignWidthFactor(factor);
}

void KvMTextIterator::applyAlignmentCode(TextProps& current) {
  current.verticalAlignment = std::max(readCodeInteger(true), 0);
}

void KvMTextIterator::applyFontCode(TextProps& current, bool fileCode) {
  KvGiTextStyle& style = current.style;
  const KvString oldFile = style.fontFileName();
  KvString oldTypeface;
  bool oldBold = false, oldItalic = false;
  int oldCharset = 0, oldPitch = 0;
  style.typefaceData(oldTypeface, oldBold, oldItalic, oldCharset, oldPitch);
  const KvString oldBigFile = style.bigFontFileName();
  const KvSmartPtr<KvFont> oldBigFont = style.bigFont();

  std::u16string name;
  KvChar c = nextRawChar();
  for (; c != 0 && c != u',' && c != u';' && c != u'|'; c = nextRawChar())
    if (c != u'\r' && c != u'\n') name += c;
  if (c == 0) return;  // unterminated: nothing applies
  std::u16string bigName;
  bool bigRead = false;
  if (c == u',') {
    bigRead = true;
    for (c = nextRawChar(); c != 0 && c != u';' && c != u'|'; c = nextRawChar())
      if (c != u'\r' && c != u'\n') bigName += c;
  }
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  bool charsetGiven = false;
  if (c == u'|') {
    for (c = nextRawChar(); c != 0 && c != u';';) {
      if (c == u'|') {
        c = nextRawChar();
        continue;
      }
      const KvChar option = c;
      const int32_t value = readCodeInteger();
      // The integer reader consumed a ";" or "|" ending the option; a ";" ends the code.
      const KvChar ended = lastCharStart && lastCharStart < text_ + pos_ ? *lastCharStart : 0;
      if (option == u'b') bold = value != 0;
      else if (option == u'i') italic = value != 0;
      else if (option == u'c') {
        charset = uint8_t(value);
        charsetGiven = true;
      } else if (option == u'p') pitch = uint8_t(value);
      if (ended == u';') break;
      c = nextRawChar();
    }
  }
  if (!name.empty()) {
    // The text after the code is in the code page of the character set it names, if any.
    current.codePage = charsetGiven && charset != 0 ? kvrxCodePageFromCharset(charset)
                                                     : kvCodePageUndefined;
    KvString fontName(name);
    KvString tail = name.size() >= 4 ? fontName.lastChars(4) : KvString();
    tail.toUpper();
    if (tail == u".SHX" || tail == u".TTF" || tail == u".TTC" || tail == u".OTF") {
      style.assignFontFile(fontName);
      style.assignFontDescription(bold, italic, charset, pitch);
    } else if (!fileCode) {
      style.assignTypeface(fontName, bold, italic, charset, pitch);
    } else {
      style.assignFontFile(fontName);
    }
  } else if (!oldTypeface.isEmpty()) {
    style.assignTypeface(oldTypeface, oldBold, oldItalic, oldCharset, oldPitch);
  } else {
    style.assignFontFile(oldFile);
  }
  style.assignShapeFile(false);
  if (bigRead) style.assignBigFontFile(KvString(bigName));
  if (spanThroughCode) return;
  style.styleName.clear();
  try {
    style.loadFonts(context);
  } catch (const KvError&) {
    // Without font services the fragment keeps its names; measuring answers for the default.
  }
  font_ = style.font().get();
  if (!bigRead && style.font() && style.font()->isShxFont()) {
    style.assignBigFontFile(oldBigFile);
    style.assignBigFont(oldBigFont);
  }
  bigFont_ = style.bigFont().get();
}

KvChar KvMTextIterator::applyStackCode(TextPropsList& fragments, TextProps& current) {
  TextProps& stacked = fragments.emplace_back(current);
  stacked.text = nullptr;
  stacked.textLength = 0;
  stacked.textStore.clear();
  stacked.stack = StackedText();
  stacked.isStacked = 1;
  std::u16string store;
  size_t split = 0;
  KvChar kind = 0;
  KvChar separator = 0;  // the character that made the split, shown as text if a later one moves it
  KvChar alignment = 0;
  const KvChar* run = currentPosition();
  KvChar c = nextDecodedChar();
  for (; c != 0 && c != u';'; c = nextDecodedChar()) {
    const KvChar* at = lastCharStart;
    if (c == u'\\') {
      store.append(run, size_t(at - run));
      const KvChar next = nextRawChar();
      run = lastCharStart;  // the escaped character stays as text
      if (next == 0) break;
      continue;
    }
    if (c == u'~' || c == u'/' || c == u'#' || c == u'^') {
      store.append(run, size_t(at - run));
      KvChar made = c;
      if (c == u'~') {
        const KvChar next = nextDecodedChar();
        run = currentPosition();
        if (next == 0) break;
        alignment = next;
        made = next;
        kind = u'^';
      } else {
        kind = c;
      }
      // Only the last kind character splits: an earlier one stays in the text where it was.
      if (separator != 0) store.insert(split, 1, separator);
      separator = made;
      split = store.size();
      run = currentPosition();
    }
  }
  const KvChar ended = c;
  const KvChar* end = c == 0 ? currentPosition() : lastCharStart;
  if (end > run) store.append(run, size_t(end - run));
  const KvFont* font = stacked.style.font().get();
  KvString upperText, lowerText;
  if (kind != 0) {
    upperText = replaceSymbolCodes(store.data(), int32_t(split), font);
    lowerText = replaceSymbolCodes(store.data() + split, int32_t(store.size() - split), font);
  } else {
    upperText = replaceSymbolCodes(store.data(), int32_t(store.size()), font);
    kind = u'^';
  }
  stacked.textStore = upperText + lowerText;
  const KvChar* base = stacked.textStore.wideText();
  stacked.stack.kind = kind;
  stacked.stack.alignmentChar = alignment;
  stacked.stack.upperText = base;
  stacked.stack.upperLength = upperText.length();
  stacked.stack.lowerText = base + upperText.length();
  stacked.stack.lowerLength = lowerText.length();
  const KvChar* after = currentPosition();
  if (stacked.sourceStart)
    stacked.sourceLength = int32_t(std::max<std::ptrdiff_t>(after - stacked.sourceStart, 0));
  current.sourceStart = after;
  current.followsCode = 1;
  return ended;
}

void KvMTextIterator::parseParagraphItems(ParagraphProps& p) {
  const bool scaled = p.extended != 0;
  auto number = [&] { return toDouble(readParagraphNumber()); };
  for (KvChar c = nextRawChar(); c != 0 && c != u';'; c = nextRawChar()) {
    switch (c) {
      case u'i':
        p.firstLineIndent = number() * (scaled ? currentHeight : 1.0);
        p.indentsSet = 1;
        break;
      case u'l':
        p.leftIndent = number() * (scaled ? currentHeight : 1.0);
        p.indentsSet = 1;
        break;
      case u'r':
        p.rightIndent = number() * (scaled ? currentHeight : 1.0);
        break;
      case u'b':
        p.spaceBefore = number() * currentHeight;
        p.hasSpaceBefore = 1;
        break;
      case u'a':
        p.spaceAfter = number() * currentHeight;
        p.hasSpaceAfter = 1;
        break;
      case u'q': {
        const KvChar a = nextRawChar();
        const int32_t kinds[] = {a == u'l' ? 1 : 0, a == u'c' ? 2 : 0, a == u'r' ? 3 : 0,
                                 a == u'j' ? 4 : 0, a == u'd' ? 5 : 0};
        int32_t kind = 0;
        for (int32_t k : kinds)
          kind = std::max(kind, k);
        if (kind) {
          p.alignment = kind;
          p.hasAlignment = 1;
        } else {
          p.hasAlignment = 0;
          if (a == 0 || a == u';') putBack();
        }
        break;
      }
      case u's': {
        const KvChar s = nextRawChar();
        const int32_t kind = s == u'e' ? 1 : s == u'a' ? 2 : s == u'm' ? 3 : 0;
        if (kind) {
          double v = number();
          if (std::fabs(v) <= 1e-10) v = 1.0;
          p.lineSpacingKind = kind;
          p.lineSpacingValue = v;
          p.hasLineSpacing = 1;
        } else {
          p.hasLineSpacing = 0;
          if (s == 0 || s == u';') putBack();
        }
        break;
      }
      case u't': {
        p.tabStops.clear();
        int32_t kind = 0;
        for (;;) {
          KvChar k = nextRawChar();
          if (k == u'c') {
            kind = 1;
          } else if (k == u'r') {
            kind = 2;
          } else if (k == u'D') {
            const KvChar d = nextRawChar();
            if (d == u'.') kind = 3;
            else if (d == u',') kind = 4;
            else if (d == u' ') kind = 5;
            else putBack();
          } else {
            kind = 0;
            putBack();
          }
          TabStop stop;
          stop.position = number() * (scaled ? currentHeight : 1.0);
          stop.kind = kind;
          stop.flag = 1;
          // Stops past 1024 are read and dropped: contents from a file cannot size the array.
          if (p.tabStops.length() < 1024) p.tabStops.append(stop);
          const KvChar sep = nextRawChar();
          if (sep == u',') continue;
          if (sep == 0 || sep == u';') putBack();
          break;
        }
        break;
      }
      default:
        break;
    }
  }
}

void KvMTextIterator::applyParagraphCode(TextPropsList& fragments, TextProps& current,
                                         KvArray<ParagraphProps>& paragraphs) {
  if (paragraphs.isEmpty()) paragraphs.append(ParagraphProps());
  ParagraphProps& p = paragraphs.lastWritable();
  if (p.extended) {
    parseParagraphItems(p);
  } else {
    for (KvChar c = nextRawChar(); c != 0 && c != u';'; c = nextRawChar()) {
      if (c == u',') continue;
      if (c == u'i') {
        p.firstLineIndent = toDouble(readParagraphNumber());
        p.indentsSet = 1;
      } else if (c == u'l') {
        p.leftIndent = toDouble(readParagraphNumber());
        p.indentsSet = 1;
      } else if (c == u't') {
        p.tabStops.clear();
        for (;;) {
          TabStop stop;
          stop.position = toDouble(readParagraphNumber());
          stop.flag = 1;
          if (p.tabStops.length() < 1024) p.tabStops.append(stop);
          const KvChar sep = nextRawChar();
          if (sep == 0 || sep == u';') {
            putBack();
            break;
          }
        }
      } else if (c == u'x') {
        p.extended = 1;
        parseParagraphItems(p);
        break;
      } else {
        putBack();
        parseParagraphItems(p);
        break;
      }
    }
  }
  if (spanThroughCode) {
    TextProps& f = fragments.emplace_back(current);
    f.text = nullptr;
    f.textLength = 0;
    f.textStore.clear();
    f.isLineBreak = f.isParagraphBreak = 0;
    f.sourceLength =
        f.sourceStart ? int32_t(std::max<std::ptrdiff_t>(currentPosition() - f.sourceStart, 0))
                      : 0;
    current.sourceStart = currentPosition();
  }
}

KvString KvMTextIterator::replaceSymbolCodes(const KvChar* text, int32_t length,
                                             const KvFont* font) {
  std::u16string out;
  out.reserve(size_t(std::max(length, 0)));
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == u'%' && i + 2 < length && text[i + 1] == u'%') {
      const KvChar k = text[i + 2];
      KvChar sign = 0;
      if (k == u'c' || k == u'C') sign = diameterSign(font);
      if (k == u'd' || k == u'D') sign = 0x00B0;
      if (k == u'p' || k == u'P') sign = 0x00B1;
      if (sign) {
        out += sign;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return KvString(out);
}

// --- the parse -----------------------------------------------------------------------------

bool KvMTextIterator::parseFragments(TextPropsList& fragments, TextPropsStack& stack,
                                     KvArray<ParagraphProps>& paragraphs, bool plain) {
  currentHeight = stack.top().style.textHeight();
  const KvChar* start = currentPosition();
  KvChar ch = nextDecodedChar();
  ParagraphProps fresh;
  fresh.tabInterval = 4.0 * currentHeight;
  paragraphs.append(fresh);
  // From where the parse began: a "%%" toggle read with the first character is part of the span.
  stack.top().sourceStart = start;
  inStore_ = false;
  storeRun_ = nullptr;

  bool separatorMet = false;
  bool inField = false;
  int32_t nb = 0;
  size_t textBraces = 0;  // braces beyond the depth limit, read as text

  auto startText = [&](TextProps& cur) {
    if (!cur.text) cur.text = lastCharStart;
  };
  // The field look-ahead: after "%", whether "<" follows and a ">%" closes it before any "%<".
  auto fieldCloses = [&]() {
    const int32_t saved = pos_;
    const KvChar* savedStart = lastCharStart;
    bool found = false;
    if (nextDecodedChar() == u'<') {
      for (KvChar c = nextDecodedChar(); c != 0; c = nextDecodedChar()) {
        if (c == u'>' && text_[pos_] == u'%' && (length_ < 0 || pos_ < length_)) {
          found = true;
          break;
        }
        if (c == u'%' && text_[pos_] == u'<' && (length_ < 0 || pos_ < length_)) break;
      }
    }
    pos_ = saved;
    lastCharStart = savedStart;
    separator_ = false;
    return found;
  };

  for (;;) {
    TextProps& cur = stack.top();
    bool readNext = true;
    if (ch == 0) {
      if (!separator_) break;
      appendFragment(fragments, cur, false);
      appendFragment(fragments, cur, true);
      separatorMet = true;
    } else if (inField) {
      if (ch == u'>' && text_[pos_] == u'%' && (length_ < 0 || pos_ < length_)) {
        cur.isFieldText = 1;
        appendFragment(fragments, cur, false);
        nextRawChar();  // the "%"
        cur.followsCode = 1;
        cur.isFieldText = 0;
        inField = false;
      } else {
        startText(cur);
      }
    } else if (ch == u'%' && parseFields && fieldCloses()) {
      appendFragment(fragments, cur, false);
      nextRawChar();  // the "<"
      cur.isFieldText = 1;
      cur.followsCode = 1;
      inField = true;
    } else if (plain) {
      switch (ch) {
        case u'\n':
          appendFragment(fragments, cur, false);
          if (separatorMet) appendLineBreak(fragments, cur);
          break;
        case u'\r':
          appendFragment(fragments, cur, false);
          appendLineBreak(fragments, cur);
          // A line feed right after belongs to the same break.
          if (text_[pos_] == u'\n' && (length_ < 0 || pos_ < length_)) {
            nextRawChar();
            cur.sourceStart = currentPosition();
          }
          break;
        case u' ':
          startText(cur);
          ch = nextDecodedChar();
          appendFragment(fragments, cur, false);
          readNext = false;
          break;
        default:
          startText(cur);
          break;
      }
    } else {
      switch (ch) {
        case u'\t':
          cur.followsCode = 1;
          appendFragment(fragments, cur, false);
          appendTab(fragments, cur);
          cur.sourceStart = currentPosition();
          break;
        case u'\n':
          appendFragment(fragments, cur, false);
          appendLineBreak(fragments, cur);
          break;
        case u'\r':
        case 0x200E:
        case 0x200F:
          appendFragment(fragments, cur, false);
          break;
        case u' ':
          startText(cur);
          do {
            ch = nextDecodedChar();
          } while (ch == u' ');
          appendFragment(fragments, cur, false);
          readNext = false;
          break;
        case u'{':
          if (stack.depth() >= TextPropsStack::kMaxDepth || textBraces > 0) {
            ++textBraces;
            startText(cur);
            break;
          }
          appendFragment(fragments, cur, false);
          stack.push();
          stack.top().followsCode = 1;
          break;
        case u'}':
          if (textBraces > 0) {
            --textBraces;
            startText(cur);
            break;
          }
          appendFragment(fragments, cur, false);
          if (stack.depth() > 1) {
            const KvChar* source = cur.sourceStart;
            stack.pop();
            stack.top().sourceStart = source;
          }
          stack.top().followsCode = 1;
          currentHeight = stack.top().style.textHeight();
          font_ = stack.top().style.font().get();
          bigFont_ = stack.top().style.bigFont().get();
          break;
        case u'\\': {
          const KvChar* backslash = lastCharStart;
          appendFragment(fragments, cur, false);
          const KvChar letter = nextRawChar();
          if (letter != u'P' && letter != u'~') cur.followsCode = 1;
          switch (letter) {
            case u'P':
              appendParagraphBreak(fragments, cur, paragraphs);
              break;
            case u'N':
              appendColumnBreak(fragments, cur, paragraphs);
              break;
            case u'p':
              applyParagraphCode(fragments, cur, paragraphs);
              if (!spanThroughCode) cur.sourceStart = currentPosition();
              break;
            case u'A':
            case u'a':
              applyAlignmentCode(cur);
              break;
            case u'C':
            case u'c': {
              const int32_t value = readCodeInteger();
              if (letter == u'C') {
                try {
                  cur.color.assignColorIndex(int16_t(uint16_t(value & 0xFFFF)));
                } catch (const KvError&) {
                  cur.color.assignColorIndex(KvCmEntityColor::kIndexByLayer);
                }
              } else {
                cur.color.assignRgb(uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16));
              }
              if (!fragments.empty() && fragments.back().sameFormatting(cur, true))
                cur.followsCode = 0;
              break;
            }
            case u'F':
            case u'f':
              applyFontCode(cur, letter == u'F');
              break;
            case u'H':
            case u'h':
              applyHeightCode(cur);
              break;
            case u'W':
            case u'w':
              applyWidthCode(cur);
              break;
            case u'Q':
            case u'q': {
              bool relative = false;
              const double degrees = readCodeValue(relative);
              cur.style.assignSlantAngle(degrees * kPi / 180.0);
              if (!fragments.empty() && fragments.back().sameFormatting(cur, true))
                cur.followsCode = 0;
              break;
            }
            case u'T':
            case u't': {
              bool relative = false;
              cur.style.assignTracking(readCodeValue(relative));
              break;
            }
            case u'L':
              cur.style.assignUnderline(true);
              break;
            case u'l':
              cur.style.assignUnderline(false);
              break;
            case u'O':
              cur.style.assignOverline(true);
              break;
            case u'o':
              cur.style.assignOverline(false);
              break;
            case u'K':
              cur.style.assignStrikeThrough(true);
              break;
            case u'k':
              cur.style.assignStrikeThrough(false);
              break;
            case u'S':
            case u's':
              applyStackCode(fragments, cur);
              break;
            case u'G':
            case u'b':
            case u'i':
              ch = skipNumberCode();
              readNext = false;
              break;
            case u'\\':
            case u'{':
            case u'}':
              cur.text = lastCharStart;
              ch = nextDecodedChar();
              appendFragment(fragments, cur, false);
              cur.followsCode = 1;
              readNext = false;
              break;
            case u'%':
              cur.text = backslash;
              cur.followsCode = 0;
              appendFragment(fragments, cur, false);
              ch = u'%';
              readNext = false;
              break;
            default:
              // Not a code: the backslash and the character are text. A line end is never
              // text: after a backslash it still ends the fragment or the line.
              cur.text = backslash;
              if (letter == 0) {
                ch = 0;
                readNext = false;
              } else if (letter == u'\r' || letter == u'\n') {
                putBack();
              }
              break;
          }
          break;
        }
        case u'%': {
          startText(cur);
          const bool inside = length_ < 0 || pos_ + 1 < length_;
          const KvChar k = inside && text_[pos_] == u'%' ? text_[pos_ + 1] : 0;
          const bool symbol = k == u'c' || k == u'C' || k == u'd' || k == u'D' || k == u'p' ||
                              k == u'P';
          if (!symbol) break;
          if (!inStore_) {
            cur.textStore = KvString(cur.text, int32_t(lastCharStart - cur.text));
            inStore_ = true;
          } else {
            takePendingRun(cur, lastCharStart);
          }
          const KvChar sign = k == u'c' || k == u'C'   ? diameterSign(font_)
                              : k == u'd' || k == u'D' ? KvChar(0x00B0)
                                                       : KvChar(0x00B1);
          cur.textStore += sign;
          nextRawChar();
          nextRawChar();
          storeRun_ = currentPosition();
          cur.text = cur.textStore.wideText();
          break;
        }
        default: {
          const bool pending = cur.text != nullptr;
          if (splitCjk && kvIsCjkCharacter(ch) && nb != 1) {
            if (pending) appendFragment(fragments, cur, false);
            stack.top().text = lastCharStart;
            stack.top().breakBefore = 1;
            break;
          }
          startText(cur);
          if (!splitCjk) break;
          if (ch == 0x00A0) {
            nb = 2;
          } else if (cur.breakBefore && nb != 1 && pending && !isNoBreakBefore(ch)) {
            appendFragment(fragments, cur, false);
            cur.text = lastCharStart;
          }
          break;
        }
      }
    }
    nb = std::max(nb - 1, 0);
    if (readNext) ch = nextDecodedChar();
  }
  TextProps& last = stack.top();
  if (!last.text) last.text = lastCharStart;
  appendFragment(fragments, last, false);
  return separatorMet;
}

// --- contents preparation and plain text -------------------------------------------------

KvString kvMTextPrepareContents(const KvString& contents) {
  std::u16string text(contents.view());
  const std::u16string placeholder = u"\xFFFE\xEFFE";
  bool placed = false;
  for (size_t at = text.find(u"\\\\"); at != std::u16string::npos; at = text.find(u"\\\\", at)) {
    text.replace(at, 2, placeholder);
    placed = true;
    at += 2;
  }
  for (size_t at = text.find(u"\\~"); at != std::u16string::npos; at = text.find(u"\\~", at))
    text.replace(at, 2, u"\u00A0");
  if (placed)
    for (size_t at = text.find(placeholder); at != std::u16string::npos;
         at = text.find(placeholder, at)) {
      text.replace(at, 2, u"\\\\");
      at += 2;
    }
  return KvString(text);
}

KvString plainText(const KvMTextRendererData& data, KvDbDatabase* database,
                   const KvGiTextStyle& baseStyle, bool parseFields) {
  const KvString contents = kvMTextPrepareContents(data.contents);
  TextProps base;
  base.style = baseStyle;
  base.style.assignMirroredY(false);
  base.style.assignMirroredX(false);
  TextPropsStack stack(base);
  KvMTextIterator iterator(contents.wideText(), contents.length(), database,
                           baseStyle.font().get(), baseStyle.bigFont().get(), kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  iterator.parseFields = parseFields ? 1 : 0;
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  std::u16string out;
  for (const TextProps& f : fragments) {
    if (f.isStacked) {
      if (!f.hasText()) continue;
      out.append(f.stack.upperText, size_t(f.stack.upperLength));
      out += u'/';
      out.append(f.stack.lowerText, size_t(f.stack.lowerLength));
    } else if (f.hasText()) {
      out.append(f.text, size_t(f.textLength));
    } else if (f.isTab) {
      out += u'\t';
    } else if (f.isLineBreak || f.isParagraphBreak || f.isColumnBreak) {
      out += u"\r\n";
    }
  }
  return KvString(out);
}

// --- Measuring and font fallback -----------------------------------------------------------

namespace {

// The fallback mark of the pieces a fragment is split into.
constexpr int32_t kFallbackPiece = 256;

// Whether the font draws the character. TrueType and Unicode shape fonts take it as it is, and so
// does every font below 255; a narrow shape font holds the codes of a code page instead, so the
// character is looked up as its code there (none when the code page lacks it).
bool fontDraws(const KvFont& font, KvChar c, KvCodePage codePage) {
  const bool direct =
      !font.isShxFont() || (font.kindFlags() & KvFontKind::kUnicodeFont) != 0 || c < 255;
  if (direct) return font.hasCharacter(c);
  uint16_t code = 0;
  return codePage != kvCodePageUndefined &&
         kvrxWideCharToMultiByteCode(c, codePage, code, false) == eOk && font.hasCharacter(code);
}

// A font that declares a glyph test (none, or an unloaded style, tests nothing: every character
// counts as present), in the style's code page. The big font is tried when the main font lacks
// the character, in the code page its file name implies, else the style's.
bool fragmentFontHas(const TextProps& fragment, KvChar c) {
  const KvFont* font = fragment.style.font().get();
  if (!font) return true;
  const KvCodePage styleCodePage = KvCodePage(fragment.style.codePage);
  if (fontDraws(*font, c, styleCodePage)) return true;
  const KvFont* big = fragment.style.bigFont().get();
  if (!big) return false;
  KvCodePage bigCodePage = kvrxCodePageOfBigFont(big->fileName());
  if (bigCodePage == kvCodePageUndefined) bigCodePage = styleCodePage;
  return fontDraws(*big, c, bigCodePage);
}

// A shape font that is neither a Unicode font nor a format-1.0 shape file keeps its characters.
bool takesFallback(const TextProps& fragment) {
  const KvFont* font = fragment.style.font().get();
  if (!font || fragment.style.isVertical()) return false;
  if (!font->isShxFont()) return true;
  return (font->kindFlags() & (KvFontKind::kUnicodeFont | KvFontKind::kShapes10)) != 0;
}

struct FallbackSplit {
  TextProps& fragment;
  KvDbHostAppServices* host;
  KvDbDatabase* database;
  std::vector<TextProps> pieces;
  // The current piece and where its characters began; none before the first switch.
  int32_t current = -1;
  bool currentIsSubstitute = false;
  int32_t begin = 0;

  void close(int32_t end) {
    if (current < 0) return;
    TextProps& piece = pieces[size_t(current)];
    piece.textStore = KvString(fragment.text + begin, end - begin);
    piece.text = piece.textStore.wideText();
    piece.textLength = piece.textStore.length();
  }
  void open(TextProps piece, bool substitute, int32_t at) {
    piece.followsCode = 1;
    piece.fallbackMark = kFallbackPiece;
    pieces.push_back(std::move(piece));
    current = int32_t(pieces.size()) - 1;
    currentIsSubstitute = substitute;
    begin = at;
  }
  // The host's typeface for a character the font lacks; empty for none or the one in use.
  KvString substitute(const TextProps& piece) const {
    if (!host) return KvString();
    const KvFont* font = piece.style.font().get();
    const KvString inUse = font ? font->fontName() : piece.style.fontFileName();
    const KvString answer = host->substituteFontName(inUse, font && font->isShxFont() ? 1 : 0);
    return answer == inUse ? KvString() : answer;
  }
  // The fragment in the typeface, its fonts loaded so that the next characters are tested
  // against the substitute rather than the font it replaces. A typeface the font services cannot
  // load leaves the piece without a font: it then takes every character up to the next switch.
  TextProps substitutePiece(const KvString& typeface) const {
    TextProps piece(fragment);
    piece.style.assignFontFile(typeface);
    piece.style.assignFont(KvSmartPtr<KvFont>());
    piece.style.assignBigFont(KvSmartPtr<KvFont>());
    // The host chose this font for the characters it has; its font map must not turn it into
    // another one. Only for the load: the piece is drawn and copied like any other fragment.
    struct UnmappedLoad {
      KvGiTextStyle& style;
      explicit UnmappedLoad(KvGiTextStyle& s) : style(s) { style.assignNoHostFontMapping(true); }
      ~UnmappedLoad() { style.assignNoHostFontMapping(false); }
    };
    try {
      UnmappedLoad unmapped(piece.style);
      piece.style.loadFonts(database);
    } catch (const KvError&) {
      piece.style.assignFontsLoaded(false);
    }
    return piece;
  }
};

}  // namespace

int32_t KvMTextIterator::measureFragments(TextPropsList& fragments, KvGiContext& drawing,
                                          bool exact) {
  KvDbHostAppServices* host = context ? context->hostServices() : nullptr;
  int32_t made = 0;
  for (auto it = fragments.begin(); it != fragments.end(); ++it) {
    TextProps& fragment = *it;
    if (fragment.isStacked || !fragment.text || fragment.textLength <= 0 ||
        !takesFallback(fragment)) {
      fragment.measure(drawing, exact);
      continue;
    }
    FallbackSplit split{fragment, host, context, {}, -1, false, 0};
    for (int32_t i = 0; i < fragment.textLength; ++i) {
      const KvChar c = fragment.text[i];
      if (split.current < 0 || !split.currentIsSubstitute) {
        if (fragmentFontHas(fragment, c)) continue;
        const KvString typeface = split.substitute(fragment);
        if (typeface.isEmpty()) continue;
        if (split.current < 0 && i > 0) {
          split.open(TextProps(fragment), false, 0);
        }
        split.close(i);
        split.open(split.substitutePiece(typeface), true, i);
        continue;
      }
      const TextProps& piece = split.pieces[size_t(split.current)];
      if (fragmentFontHas(piece, c)) continue;
      const KvString typeface = split.substitute(piece);
      split.close(i);
      if (typeface.isEmpty() || fragmentFontHas(fragment, c))
        split.open(TextProps(fragment), false, i);
      else
        split.open(split.substitutePiece(typeface), true, i);
    }
    if (split.pieces.empty()) {
      fragment.measure(drawing, exact);
      continue;
    }
    split.close(fragment.textLength);
    if (split.currentIsSubstitute) {
      TextProps tail(fragment);
      tail.textStore = KvString();
      tail.text = nullptr;
      tail.textLength = 0;
      tail.followsCode = 1;
      tail.fallbackMark = kFallbackPiece;
      split.pieces.push_back(std::move(tail));
    }
    for (TextProps& piece : split.pieces)
      piece.measure(drawing, exact);
    made += int32_t(split.pieces.size());
    // The pieces hold every character of the fragment: they take its place.
    auto after = std::next(it);
    for (TextProps& piece : split.pieces)
      fragments.insert(after, std::move(piece));
    fragments.erase(it);
    it = std::prev(after);
  }
  return made;
}
