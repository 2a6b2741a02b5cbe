// The writing half of the MText format codes: fragments, stacks and paragraph settings written
// back as code text that the contents parser reads to the same properties. The fixed code texts
// ("\O", "\P", "{" and the rest) are written as literals where they are used rather than each
// made by a function of its own: nothing a caller sees tells the two apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KvFormatDouble.h"
#include "KvGePoint3d.h"
#include "KvGiContextForDbDatabase.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"
#include "KvMTextStackPart.h"
#include "KvRuntimeInterfaces.h"

namespace {

constexpr double kTol = 1e-10;
constexpr double kPi = 3.141592653589793;

bool same(double a, double b) { return std::fabs(a - b) <= kTol; }

std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string decimal(long long value) { return ascii(std::to_string(value)); }

// The advance of one blank in the fragment's style, measured in the drawing's context.
double blankAdvance(const TextProps& fragment, KvDbDatabase* database, int32_t count = 1) {
  KvGiContextForDbDatabase context;
  context.attachDatabase(database, false);
  const std::u16string blanks(size_t(count), u' ');
  KvGePoint3d low, high, end;
  context.textBox(fragment.style, blanks.c_str(), count, 0, low, high, &end);
  return end.x;
}

}  // namespace

KvString kvMTextFixedNumber(double value) {
  char buffer[kvrxFormatDoubleBufferSize];
  const size_t n = kvrxFormatDoubleNarrow(buffer, sizeof buffer, value, 'f', 5, 0);
  return KvString(std::u16string_view(ascii(std::string(buffer, std::min(n, sizeof buffer - 1)))));
}

KvString kvMTextTrimmedNumber(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  std::string text(buffer);
  if (text.find('.') == std::string::npos) return KvString(std::u16string_view(ascii(text)));
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  text += ',';
  return KvString(std::u16string_view(ascii(text)));
}

KvString TextProps::fontCode() const {
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  style.typefaceData(typeface, bold, italic, charset, pitch);
  KvString name = typeface.isEmpty() ? style.fontFileName() : typeface;
  if (name.isEmpty()) return KvString();
  const KvFont* font = style.font().get();
  if (font && font->isShapeFont()) return KvString(u"\\F") + name + u";";
  std::u16string code = u"\\f" + std::u16string(name.view()) + u"|b" + decimal(bold ? 1 : 0) +
                        u"|i" + decimal(italic ? 1 : 0) + u"|c" + decimal(charset & 0xFF) +
                        u"|p" + decimal(pitch & 0xFF) + u";";
  return KvString(std::u16string_view(code));
}

KvString TextProps::codesAgainst(const TextProps& base) const {
  KvString codes;
  if (verticalAlignment != base.verticalAlignment)
    codes += KvString(u"\\A") + KvString(std::u16string_view(decimal(verticalAlignment))) + u";";
  if (style.font().get() != base.style.font().get() ||
      style.bigFont().get() != base.style.bigFont().get())
    codes += fontCode();
  // A base of zero height or width has no ratio to write; the code is left out rather than
  // written as an infinite factor.
  const double h = style.textHeight(), baseH = base.style.textHeight();
  if (!same(h, baseH) && std::fabs(baseH) > kTol)
    codes += KvString(u"\\H") + kvMTextFixedNumber(h / baseH) + u"x;";
  if (!same(style.slantAngle(), base.style.slantAngle()))
    codes += KvString(u"\\Q") + kvMTextFixedNumber(style.slantAngle() / kPi * 180.0) + u";";
  const double w = style.widthFactor(), baseW = base.style.widthFactor();
  if (!same(w, baseW) && std::fabs(baseW) > kTol)
    codes += KvString(u"\\W") + kvMTextFixedNumber(w / baseW) + u"x;";
  if (!same(style.trackingFactor(), base.style.trackingFactor()))
    codes += KvString(u"\\T") + kvMTextFixedNumber(style.trackingFactor()) + u";";
  const bool underlined = style.isUnderlined() || hasUnderline;
  if (underlined != base.style.isUnderlined()) codes += underlined ? u"\\L" : u"\\l";
  const bool overlined = style.isOverlined() || hasOverline;
  if (overlined != base.style.isOverlined()) codes += overlined ? u"\\O" : u"\\o";
  const bool struck = style.isStrikeThrough() || hasStrike;
  if (struck != base.style.isStrikeThrough()) codes += struck ? u"\\K" : u"\\k";
  if (color.color() != base.color.color()) {
    if (color.colorMethod() == KvCmEntityColor::kByACI) {
      codes += KvString(u"\\C") +
               KvString(std::u16string_view(decimal(uint16_t(color.indexValue())))) + u";";
    } else if (color.colorMethod() == KvCmEntityColor::kByColor) {
      const unsigned value = unsigned(color.blue()) * 65536u + unsigned(color.green()) * 256u +
                             unsigned(color.red());
      codes += KvString(u"\\c") + KvString(std::u16string_view(decimal(value))) + u";";
    }
  }
  return codes;
}

void TextProps::writeFragment(KvString& out, const TextProps*& openGroup,
                              const TextProps& base) const {
  if (openGroup && !sameFormatting(*openGroup, false)) {
    out += u"}";
    openGroup = nullptr;
  }
  if (!openGroup) {
    const KvString codes = codesAgainst(base);
    if (!codes.isEmpty()) {
      out += u"{";
      out += codes;
      openGroup = this;
    }
  }
  // The parser never leaves a "%%" before "c", "d" or "p" as text: it makes the symbol. Such a
  // pair meets its letter only where fragments met (at a brace or a code that changed nothing),
  // and an empty group keeps them apart as that boundary did.
  const std::u16string_view written = out.view();
  char16_t last = written.empty() ? 0 : written.back();
  char16_t beforeLast = written.size() < 2 ? 0 : written[written.size() - 2];
  std::u16string escaped;
  const auto put = [&](const char16_t* piece) {
    for (; *piece; ++piece) {
      escaped += *piece;
      beforeLast = last;
      last = *piece;
    }
  };
  for (int32_t i = 0; text && i < textLength; ++i) {
    const char16_t c = text[i];
    const bool symbolLetter = c == u'c' || c == u'C' || c == u'd' || c == u'D' || c == u'p' ||
                              c == u'P';
    if (symbolLetter && last == u'%' && beforeLast == u'%') put(u"{}");
    if (c == u'\\' || c == u'{' || c == u'}') put(u"\\");
    const char16_t one[] = {c, 0};
    put(one);
  }
  out += KvString(std::u16string_view(escaped));
}

// A backslash makes the next character text, which covers the code's end, the kind characters
// and the backslash itself. A "~" cannot follow a plain backslash, since the preparation of
// contents turns that pair into a no-break space before any parse; a backslash spelled as its
// Unicode escape escapes it all the same.
void kvMTextAppendStackPart(std::u16string& code, const KvChar* text, int32_t length) {
  for (int32_t i = 0; text && i < length; ++i) {
    const char16_t c = text[i];
    if (c == u'~')
      code += u"\\U+005C";
    else if (c == u'\\' || c == u';' || c == u'/' || c == u'#' || c == u'^')
      code += u'\\';
    code += c;
  }
}

namespace {

// The character after a "~" is read as it stands, so only a backslash, which could begin an
// escape with the characters after it, is spelled out.
void appendAlignment(std::u16string& code, KvChar alignment) {
  code += u'~';
  if (alignment == u'\\')
    code += u"\\U+005C";
  else
    code += alignment;
}

}  // namespace

KvString StackedText::stackCode() const {
  std::u16string code = u"\\S";
  const std::u16string_view upper =
      upperText ? std::u16string_view(upperText, size_t(std::max(upperLength, 0)))
                : std::u16string_view();
  const KvChar stackKind = kind ? kind : u'/';
  // The reader makes the alignment character the split of a "^" stack; under a later kind
  // character it goes back into the upper text where it stood, so it is written there.
  size_t alignedAt = std::u16string_view::npos;
  if (alignmentChar != 0 && stackKind != u'^') alignedAt = upper.find(alignmentChar);
  if (alignedAt != std::u16string_view::npos) {
    kvMTextAppendStackPart(code, upper.data(), int32_t(alignedAt));
    appendAlignment(code, alignmentChar);
    kvMTextAppendStackPart(code, upper.data() + alignedAt + 1, int32_t(upper.size() - alignedAt - 1));
    code += stackKind;
  } else {
    kvMTextAppendStackPart(code, upper.data(), int32_t(upper.size()));
    if (alignmentChar != 0 && stackKind == u'^')
      appendAlignment(code, alignmentChar);
    else
      code += stackKind;
  }
  kvMTextAppendStackPart(code, lowerText, lowerLength);
  code += u';';
  return KvString(std::u16string_view(code));
}

KvString ParagraphProps::paragraphCode(bool shortForm) const {
  std::u16string code = shortForm ? u"\\p" : u"\\px";
  const double u = tabInterval / 4.0;
  const auto scaled = [&](double v) { return std::fabs(u) > kTol ? v / u : v; };
  const auto number = [](double v) { return std::u16string(kvMTextTrimmedNumber(v).view()); };
  if (indentsSet || std::fabs(firstLineIndent) > kTol)
    code += u"i" + number(shortForm ? firstLineIndent : scaled(firstLineIndent));
  if (indentsSet || std::fabs(leftIndent) > kTol)
    code += u"l" + number(shortForm ? leftIndent : scaled(leftIndent));
  if (!shortForm) {
    if (std::fabs(rightIndent) > kTol) code += u"r" + number(scaled(rightIndent));
    if (hasSpaceBefore) code += u"b" + number(scaled(spaceBefore));
    if (hasSpaceAfter) code += u"a" + number(scaled(spaceAfter));
    if (hasLineSpacing) {
      static constexpr char16_t kKinds[] = {u'*', u'e', u'a', u'm'};
      code += u's';
      code += lineSpacingKind >= 0 && lineSpacingKind <= 3 ? kKinds[lineSpacingKind] : u'*';
      code += number(lineSpacingValue);
    }
    if (hasAlignment) {
      static constexpr char16_t kAlignments[] = {u'*', u'l', u'c', u'r', u'j', u'd'};
      code += u'q';
      code += alignment >= 0 && alignment <= 5 ? kAlignments[alignment] : u'*';
      code += u',';
    }
  }
  if (!tabStops.isEmpty()) {
    std::u16string stops;
    for (int32_t i = 0; i < tabStops.length(); ++i)
      if (!shortForm || tabStops[i].kind == 0) stops += number(scaled(tabStops[i].position));
    // A short form without left tabs writes no "t" at all: a "t" with no stop after it would
    // leave a tab list without numbers in the code.
    if (!stops.empty()) code += u"t" + stops;
  }
  if (code.size() < 4) return KvString();
  if (code.back() == u',')
    code.back() = u';';
  else
    code += u';';
  return KvString(std::u16string_view(code));
}

KvString TextProps::spacesForWidth(double width, KvDbDatabase* database) const {
  const double w = blankAdvance(*this, database);
  if (!(w > 0.00001) || !(width - w / 2.0 > 0.00001)) return KvString();
  // ceil(width / w) blanks, but never more than the width could need of a sane font.
  const double count = std::min(std::ceil(width / w), 65536.0);
  return KvString(u' ', int32_t(std::max(count, 1.0)));
}

KvString TextProps::indentCode(double width, bool asSpaces, KvDbDatabase* database) const {
  const double w = blankAdvance(*this, database);
  if (!(w > 0.00001)) return KvString();
  if (!asSpaces) return KvString(u"\\pi") + kvMTextFixedNumber(width) + u";";
  const double f = width / w;
  if (f < 0.1) return KvString();
  if (f < 10.0) return KvString(u"{") + fontCode() + u"\\W" + kvMTextFixedNumber(f) + u"; }";
  // The factor is capped before the cast, so that an absurd width cannot overflow the count.
  const int32_t n = int32_t(std::min(f, 1e6)) / 10 + 1;
  const double all = blankAdvance(*this, database, n);
  if (!(all > 0.00001)) return KvString();
  return KvString(u"{") + fontCode() + u"\\W" + kvMTextFixedNumber(width / all) + u";" +
         KvString(u' ', n) + u"}";
}

// The contents are walked as written, not through the decoding iterator: "\U+", "\M+" and "%%"
// sequences are copied as they stand, and only a backslash written as such can start a height
// code, so a character spelled as an escape is never taken for one.
KvString KvMTextIterator::makeHeightsRelative(const KvString& contents, double referenceHeight) {
  const std::u16string_view text = contents.view();
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const char16_t next = text[i + 1];
    if (next != u'H' && next != u'h') {
      // A pair: an escaped backslash never starts a code.
      out += c;
      out += next;
      i += 2;
      continue;
    }
    // The number is read by the parser's own reader, so that what it takes for an absolute
    // height (blanks before the number, a second point ending it) is exactly what is rewritten.
    const size_t start = i + 2;
    KvMTextIterator reader(text.data() + start, int32_t(text.size() - start), nullptr, nullptr,
                           nullptr, kvCodePageUndefined);
    const std::string number = reader.readCodeNumber();
    const bool relative = !number.empty() && (number.back() == 'x' || number.back() == 'X');
    const double value = number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
    // A height the parser ignores (not above zero, not finite) is left as it stands.
    if (relative || !(value > 0.0 && std::isfinite(value)) ||
        !(std::fabs(referenceHeight) > kTol) || !std::isfinite(referenceHeight)) {
      out += c;
      out += next;
      i += 2;
      continue;
    }
    out += u"\\H";
    out += kvMTextFixedNumber(value / referenceHeight).view();
    out += u"x;";
    // The reader has consumed a terminating ";" (written above) and left any other character.
    const size_t j = start + size_t(reader.currentPosition() - (text.data() + start));
    i = j;
  }
  return KvString(std::u16string_view(out));
}
