// Fragment records: copying, the formatting comparison, measuring through the drawing context
// (or the fallback font where it has no metrics),
// and the measuring and splitting of stacked fractions.
#include "KvMTextRecords.h"

#include <algorithm>
#include <cmath>

#include "KvFallbackFont.h"
#include "KvGeExtents3d.h"
#include "KvGiContext.h"
#include "KvGiConveyorNodes.h"
#include "KvGiForObliqueExtCalc.h"

namespace {

constexpr double kTol = 1e-10;

bool aboutZero(double v) { return std::fabs(v) <= kTol; }

// A pointer that pointed into from's store, moved to the same place in to's store.
const KvChar* repoint(const KvChar* p, const KvString& from, const KvString& to) {
  if (!p || from.isEmpty()) return p;
  const KvChar* base = from.wideText();
  if (p < base || p > base + from.length()) return p;
  return to.wideText() + (p - base);
}

// What one part of a stack measures as plain text.
struct PartMeasure {
  double ink = 0.0;
  double advance = 0.0;
  double height = 0.0;
  double left = 0.0;
  double right = 0.0;
  double slantLeft = 0.0;
  double slantRight = 0.0;
  double endX = 0.0;
};

PartMeasure measurePart(const TextProps& fragment, const KvChar* text, int32_t length,
                        KvGiContext& context, bool withSlant) {
  TextProps part(fragment);
  part.isStacked = 0;
  part.textStore.clear();
  part.text = text;
  part.textLength = length;
  if (!withSlant) part.style.assignSlantAngle(0.0);
  part.measure(context, true);
  PartMeasure m;
  m.ink = part.inkAdvance;
  m.advance = part.advance;
  m.height = part.verticalExtent;
  m.left = part.extentsLow[0];
  m.right = part.extentsHigh[0];
  m.slantLeft = part.slantLeft;
  m.slantRight = part.slantRight;
  m.endX = part.rawAdvance;
  if (length > 0 && text[0] == u' ') m.left = 0.0;
  return m;
}

int32_t prefixThrough(const KvChar* text, int32_t length, KvChar c) {
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == c) return i + 1;
  return -1;
}

}  // namespace

TextProps::TextProps() = default;

TextProps::TextProps(const TextProps& other) { *this = other; }

TextProps& TextProps::operator=(const TextProps& other) {
  if (this == &other) return *this;
  style = other.style;
  codePage = other.codePage;
  location = other.location;
  // A private copy of the store, so that pointers into it stay valid whatever the source does.
  textStore = other.textStore.isEmpty() ? KvString() : KvString(other.textStore.view());
  color = other.color;
  extentsSize[0] = other.extentsSize[0];
  extentsSize[1] = other.extentsSize[1];
  extentsLowAbs = other.extentsLowAbs;
  extentsHighAbs = other.extentsHighAbs;
  drawAdvance = other.drawAdvance;
  underlineAsLine = other.underlineAsLine;
  overlineAsLine = other.overlineAsLine;
  hasUnderline = other.hasUnderline;
  hasOverline = other.hasOverline;
  hasStrike = other.hasStrike;
  underlineStart = other.underlineStart;
  underlineEnd = other.underlineEnd;
  overlineStart = other.overlineStart;
  overlineEnd = other.overlineEnd;
  strikeStart = other.strikeStart;
  strikeEnd = other.strikeEnd;
  drawPrepared = other.drawPrepared;
  isLineBreak = other.isLineBreak;
  isTab = other.isTab;
  isParagraphBreak = other.isParagraphBreak;
  isColumnBreak = other.isColumnBreak;
  isFieldText = other.isFieldText;
  fieldBackgroundBox = other.fieldBackgroundBox;
  verticalAlignment = other.verticalAlignment;
  advance = other.advance;
  verticalExtent = other.verticalExtent;
  inkAdvance = other.inkAdvance;
  layoutHeight = other.layoutHeight;
  trailingBlankWidth = other.trailingBlankWidth;
  for (int i = 0; i < 3; ++i) {
    extentsLow[i] = other.extentsLow[i];
    extentsHigh[i] = other.extentsHigh[i];
  }
  verticalReach = other.verticalReach;
  verticalOffset = other.verticalOffset;
  rawAdvance = other.rawAdvance;
  stack = other.stack;
  stack.upperText = repoint(other.stack.upperText, other.textStore, textStore);
  stack.lowerText = repoint(other.stack.lowerText, other.textStore, textStore);
  isEndMarker = other.isEndMarker;
  isStacked = other.isStacked;
  followsCode = other.followsCode;
  breakBefore = other.breakBefore;
  fallbackMark = other.fallbackMark;
  charset = other.charset;
  text = repoint(other.text, other.textStore, textStore);
  textLength = other.textLength;
  sourceStart = other.sourceStart;
  sourceLength = other.sourceLength;
  slantLeft = other.slantLeft;
  slantRight = other.slantRight;
  underlineFrom = other.underlineFrom;
  underlineTo = other.underlineTo;
  overlineFrom = other.overlineFrom;
  overlineTo = other.overlineTo;
  return *this;
}

bool TextProps::hasText() const {
  if (isStacked) return stack.upperLength > 0 || stack.lowerLength > 0;
  return textLength > 0;
}

bool TextProps::isAllBlanks() const { return aboutZero(advance - trailingBlankWidth); }

double TextProps::heightForLine() const {
  if (style.isVertical()) return layoutHeight;
  if (isStacked) return stack.height;
  return style.textHeight();
}

double TextProps::lineHeightForMetrics() const {
  if (style.isVertical()) return layoutHeight;
  if (isStacked) return stack.height;
  return std::max(style.textHeight(), layoutHeight);
}

double TextProps::leftBearing() const {
  return extentsLow[0] >= 0.0 || isShapeFont() ? extentsLow[0] : 0.0;
}

double TextProps::underlinePosition() const {
  const double h = style.textHeight();
  return style.font() ? style.font()->underlinePosition(h) : -0.2 * h;
}

double TextProps::overlinePosition() const {
  const double h = style.textHeight();
  return style.font() ? style.font()->overlinePosition(h) : 1.2 * h;
}

double TextProps::trailingRawGap() const {
  if (style.isVertical()) return 0.0;
  const double gap = rawAdvance - extentsHigh[0];
  return gap > 0.0 ? gap : 0.0;
}

bool TextProps::sameFormatting(const TextProps& other, bool compareStyleFlags) const {
  if (underlineAsLine || overlineAsLine || other.underlineAsLine || other.overlineAsLine)
    return false;
  if (verticalAlignment != other.verticalAlignment) return false;
  if (color.color() != other.color.color()) return false;
  if (compareStyleFlags) {
    if (style.isUnderlined() != other.style.isUnderlined() ||
        style.isOverlined() != other.style.isOverlined() ||
        style.isStrikeThrough() != other.style.isStrikeThrough())
      return false;
  } else if (hasUnderline != other.hasUnderline || hasOverline != other.hasOverline ||
             hasStrike != other.hasStrike) {
    return false;
  }
  if (std::fabs(style.slantAngle() - other.style.slantAngle()) > kTol ||
      std::fabs(style.trackingFactor() - other.style.trackingFactor()) > kTol ||
      std::fabs(style.widthFactor() - other.style.widthFactor()) > kTol ||
      std::fabs(style.textHeight() - other.style.textHeight()) > kTol)
    return false;
  if (style.font().get() != other.style.font().get() ||
      style.bigFont().get() != other.style.bigFont().get())
    return false;
  return style.typefaceName().compareCodeUnits(other.style.typefaceName()) == 0 &&
         style.fontFileName().compareCodeUnits(other.style.fontFileName()) == 0;
}

// --- measuring -----------------------------------------------------------------------------

void TextProps::obliqueInkBox(KvGiContext& context, uint32_t flags, KvGePoint3d& low,
                              KvGePoint3d& high) const {
  // Without an extents accumulator nothing can be drawn for a box: the glyph box stands.
  if (!KvGiExtAccum::staticClass()) return;
  KvGiForObliqueExtCalc calc;
  calc.bindContext(&context);
  calc.beginDrawing();
  calc.resetExtents();
  KvGePoint3d end;
  // Measure-only drawing emits no strokes, so that bit is not passed on.
  context.drawTextLocal(&calc.worldDraw(), end, text, textLength, &style, flags & ~8u);
  calc.endDrawing();
  KvGeExtents3d drawn;
  if (!calc.accumulatedExtents(drawn) || !drawn.isValidExtents()) return;
  low = drawn.minPoint;
  high = drawn.maxPoint;
}

void TextProps::measure(KvGiContext& context, bool exact) {
  const double h = style.textHeight();
  const bool vertical = style.isVertical();
  const bool shape = isShapeFont();
  if (isStacked) {
    style.assignVertical(false);
    StackedText::measure(*this, context);
    style.assignVertical(vertical);
    if (vertical) {
      // The stack stands upright in the column: its height runs along the column.
      const double upperWidth = stack.upperInkWidth, lowerWidth = stack.lowerInkWidth;
      verticalExtent = std::max(upperWidth, lowerWidth);
      layoutHeight = std::max(stack.upperHeight, stack.lowerHeight);
      // The stack record keeps no baseline offset of its own: the stack stands on the baseline.
      const double d = stack.height / 2 - h / 6;
      advance = stack.height + d;
      extentsHigh[0] = verticalExtent;
      rawAdvance = d - h / 2;
      inkAdvance = advance;
      trailingBlankWidth = 0.0;
    }
    return;
  }
  if (!text || textLength <= 0) return;

  uint32_t flags = 8u | (exact ? 4u : 0u);
  if (style.bigFont()) {
    const std::u16string_view view(text, size_t(textLength));
    if (view.find(u"\\M+0") != std::u16string_view::npos) flags |= 0x20u;
  }
  auto box = [&](const KvChar* t, int32_t n, KvGePoint3d& lo, KvGePoint3d& hi, KvGePoint3d& end) {
    lo = hi = end = KvGePoint3d();
    kvdbTextBox(context, style, t, n, flags, lo, hi, &end);
  };
  const double angle = style.slantAngle();
  const bool underline = style.isUnderlined();
  const bool overline = style.isOverlined();
  if (!vertical && !shape) style.assignSlantAngle(0.0);
  style.assignUnderline(false);
  style.assignOverline(false);
  KvGePoint3d lo, hi, end;

  if (!vertical) {
    box(text, textLength, lo, hi, end);
    extentsLow[0] = lo.x, extentsLow[1] = lo.y, extentsLow[2] = lo.z;
    extentsHigh[0] = hi.x, extentsHigh[1] = hi.y, extentsHigh[2] = hi.z;
    rawAdvance = end.x;
    advance = style.trackingFactor() >= 1.0 ? std::max(end.x, hi.x) : end.x;
    if (overline) extentsHigh[1] = std::max(extentsHigh[1], 1.2 * h);
    if (underline) extentsLow[1] = std::min(extentsLow[1], underlinePosition());
    verticalExtent = layoutHeight = extentsHigh[1] - extentsLow[1];
    if (!shape) {
      if (extentsHigh[1] > h && extentsLow[1] > h / 3) extentsHigh[1] = layoutHeight = h;
      if (text[0] == 0x3000) extentsHigh[0] = 0.0;
    } else {
      KvGePoint3d lo2, hi2, end2;
      box(text, textLength, lo2, hi2, end2);
      // A shape font measures each glyph's upright box; slanted text is drawn stroke by stroke
      // to find where its ink really lies.
      if (!aboutZero(angle) && lo2.x > 0.0) obliqueInkBox(context, flags, lo2, hi2);
      if (text[0] != u' ') extentsLow[0] = std::max(lo2.x, 0.0);
      if (text[textLength - 1] != 0x3000) extentsHigh[0] = hi2.x;
      rawAdvance = advance = std::max(rawAdvance, extentsHigh[0]);
    }
    if (text[0] == 0x00A0) extentsLow[0] = 0.0;
    inkAdvance = extentsHigh[0] - extentsLow[0];
  } else {
    box(text, textLength, lo, hi, end);
    rawAdvance = end.y;
    advance = hi.y - lo.y;
    verticalExtent = hi.x - lo.x;
    verticalReach = hi.x;
    extentsLow[0] = lo.x, extentsLow[1] = lo.y;
    extentsHigh[0] = hi.x, extentsHigh[1] = hi.y;
    KvGePoint3d lo2, hi2, end2;
    box(text, textLength, lo2, hi2, end2);
    verticalOffset = hi2.x;
    layoutHeight = lo2.x - hi2.x;
    // The ink's length down the column, which the line breaker keeps within the reference
    // width: the column runs towards negative y, so the length is the box's height (from the
    // pen down to the lowest ink for a shape font), never negative.
    if (!shape) {
      inkAdvance = hi2.y - lo2.y;
      layoutHeight = end.x;
    } else {
      inkAdvance = std::max(-lo2.y, 0.0);
      if (std::u16string_view(text, size_t(textLength)).find(u'\u00A0') !=
          std::u16string_view::npos)
        layoutHeight = verticalExtent;
    }
  }

  // Trailing blanks.
  trailingBlankWidth = 0.0;
  int32_t kept = textLength;
  while (kept > 0 && text[kept - 1] == u' ')
    --kept;
  if (kept == 0) {
    trailingBlankWidth = advance;
    // Blanks down a column hold no ink either, whatever box the font gives them.
    if (vertical) extentsHigh[0] = 0.0, inkAdvance = 0.0;
  } else if (kept < textLength) {
    KvGePoint3d lo3, hi3, end3;
    box(text, kept, lo3, hi3, end3);
    if (!vertical) {
      extentsHigh[0] = hi3.x;
      trailingBlankWidth = advance - (hi3.x - lo3.x);
    } else {
      trailingBlankWidth = advance - (hi3.y - lo3.y);
      extentsHigh[0] = hi3.x;
      // Blanks that end a column hold no ink, whatever box the font gives them.
      inkAdvance = std::min(inkAdvance, hi3.y - lo3.y);
    }
  }

  style.assignUnderline(underline);
  style.assignOverline(overline);
  style.assignSlantAngle(angle);
  if (!vertical && !shape && !aboutZero(angle)) {
    extentsLow[0] = 0.0;
    double a = std::remainder(angle, 2 * 3.141592653589793);
    if (a <= -3.141592653589793) a += 2 * 3.141592653589793;
    const double grow = std::tan(a) * (a > kTol ? extentsHigh[1] : extentsLow[1]);
    advance += grow;
    rawAdvance += grow;
  }
  decorationRanges();
}

void TextProps::decorationRanges() {
  if (style.isVertical()) return;
  const bool underline = style.isUnderlined(), overline = style.isOverlined(),
             strike = style.isStrikeThrough();
  if (!underline && !overline && !strike) return;
  const double h = style.textHeight();
  const double a = style.slantAngle();
  const bool shape = isShapeFont();
  if (!aboutZero(a)) {
    const double b = std::tan(a) * h;
    if (shape) {
      if (b < 0)
        slantLeft = b;
      else
        slantRight = std::max(extentsHigh[0] - rawAdvance, 0.0);
    } else {
      if (b < 0)
        slantLeft = b;
      else
        slantRight = b;
      advance += std::fabs(b);
    }
  }
  const double underlinePosition = this->underlinePosition();
  const double overlinePosition = this->overlinePosition();
  if (underline || strike) {
    if (shape) {
      underlineFrom = std::min(extentsLow[0], 0.0);
      underlineTo = rawAdvance;
    } else {
      underlineFrom = std::tan(a) * underlinePosition;
      underlineTo = underlineFrom + std::max(extentsHigh[0], rawAdvance);
    }
  }
  if (overline) {
    if (shape) {
      overlineFrom = std::min(extentsLow[0], 0.0);
      overlineTo = rawAdvance;
    } else {
      overlineFrom = std::tan(a) * overlinePosition;
      overlineTo = overlineFrom + std::max(extentsHigh[0], rawAdvance);
    }
  }
}

void TextProps::updateAbsoluteExtents() {
  extentsLowAbs = KvGePoint3d(location.x + extentsLow[0], location.y + extentsLow[1],
                              location.z + extentsLow[2]);
  extentsHighAbs = KvGePoint3d(location.x + extentsHigh[0], location.y + extentsHigh[1],
                               location.z + extentsHigh[2]);
  extentsSize[0] = extentsHigh[0] - extentsLow[0];
  extentsSize[1] = extentsHigh[1] - extentsLow[1];
  drawAdvance = rawAdvance;
}

// --- stacked fractions -------------------------------------------------------------------

void StackedText::measure(TextProps& f, KvGiContext& context) {
  StackedText& s = f.stack;
  const double h = f.style.textHeight();
  const bool shape = f.isShapeFont();
  const double angle = f.style.slantAngle();
  const double slant = aboutZero(angle) ? 0.0 : std::tan(angle) * h;
  PartMeasure up = measurePart(f, s.upperText, s.upperLength, context, true);
  PartMeasure low = measurePart(f, s.lowerText, s.lowerLength, context, true);
  s.upperInkWidth = up.ink;
  s.upperAdvance = up.advance;
  s.upperHeight = up.height;
  s.upperLeft = up.left;
  s.upperRight = up.right;
  s.lowerInkWidth = low.ink;
  s.lowerAdvance = low.advance;
  s.lowerHeight = low.height;
  s.lowerLeft = low.left;
  s.height = up.height + low.height;
  s.alignmentShift = 0.0;

  if (s.kind == u'/' || s.kind == u'^') {
    double alignedWidth = 0.0;
    double extra = 0.0;
    if (s.alignmentChar != 0) {
      const int32_t upPrefix = prefixThrough(s.upperText, s.upperLength, s.alignmentChar);
      const int32_t lowPrefix = prefixThrough(s.lowerText, s.lowerLength, s.alignmentChar);
      if (upPrefix > 0 && lowPrefix > 0) {
        const PartMeasure upP = measurePart(f, s.upperText, upPrefix, context, true);
        const PartMeasure lowP = measurePart(f, s.lowerText, lowPrefix, context, true);
        s.alignmentShift = upP.advance - lowP.advance;
        if (!aboutZero(s.alignmentShift)) {
          alignedWidth = std::max(up.advance - upP.advance, low.advance - lowP.advance) +
                         std::max(upP.advance, lowP.advance);
          extra = std::max(alignedWidth - std::max(up.advance, low.advance), 0.0);
        }
      }
    }
    s.width = std::max(up.ink, low.ink);
    f.inkAdvance = s.width;
    const bool upperWider = up.advance > low.advance;
    f.advance = std::max(up.advance, low.advance) - (upperWider ? up.left : low.left);
    f.extentsHigh[0] = std::max(up.right, low.right);
    if (slant != 0.0) {
      if (!shape) {
        const double upInk = up.ink + up.slantRight - up.slantLeft;
        const double lowInk = low.ink + low.slantRight - low.slantLeft;
        s.upperLeft += up.slantLeft;
        s.lowerLeft += low.slantLeft;
        s.upperInkWidth = upInk;
        s.lowerInkWidth = lowInk;
        s.width = std::max(upInk, lowInk);
        f.advance = std::fabs(slant) + s.width;
        f.inkAdvance = s.width;
      } else {
        const bool upper = up.advance > low.advance;
        const PartMeasure& slanted = upper ? up : low;
        const PartMeasure flat = upper
                                     ? measurePart(f, s.upperText, s.upperLength, context, false)
                                     : measurePart(f, s.lowerText, s.lowerLength, context, false);
        if (slant >= 0.0)
          f.advance = slanted.right - flat.left;
        else
          f.advance = std::max(up.advance, low.advance) + std::fabs(slant) -
                      std::min(up.left, low.left) - (flat.right - slanted.right);
      }
    }
    f.advance = std::max(f.advance, alignedWidth);
    f.inkAdvance += extra;
    s.width += extra;
    f.extentsHigh[0] += extra;
    s.height += h / 3;
  } else if (s.kind == u'#') {
    s.width = up.advance + low.ink;
    f.inkAdvance = s.width;
    f.advance = h / 3 + (up.right - up.left) + low.advance - low.left;
    if (slant != 0.0) {
      double r = 0.0;
      PartMeasure lowFlat;
      if (slant < 0.0) {
        lowFlat = measurePart(f, s.lowerText, s.lowerLength, context, false);
        r = lowFlat.right - low.right;
      }
      if (!shape) {
        const double upLeft = up.left + up.slantLeft;
        const double lowLeft = low.left + low.slantLeft;
        s.upperLeft = upLeft;
        s.lowerLeft = lowLeft;
        double upRight = up.right;
        if (slant >= 0.0) {
          upRight += slant;
          s.upperRight = upRight;
          f.advance = h * 1.4 / 12 + (slant + low.right - lowLeft) + h / 3 + (upRight - upLeft);
        } else {
          f.advance = (upRight - upLeft) + h / 3 + (low.right - lowLeft) + h * 1.4 / 3;
        }
      } else {
        const double v = slant >= 0.0 ? low.right - low.left
                                      : lowFlat.endX - low.left - slant - r;
        f.advance = h / 3 + (up.right - up.left) + v;
      }
    }
  }
  f.extentsLow[0] = std::min(s.upperLeft, s.lowerLeft);
  f.slantLeft = f.slantRight = 0.0;
  f.verticalExtent = f.layoutHeight = s.height;
  f.rawAdvance = f.advance;
  f.isStacked = 1;
}

void TextProps::splitStack(TextProps& upper, TextProps& lower) const {
  const StackedText& s = stack;
  const double x = location.x, y = location.y, z = location.z;
  const double h = style.textHeight();
  const int32_t a = verticalAlignment;
  auto part = [&](TextProps& out, const KvChar* t, int32_t n) {
    out = *this;
    out.isStacked = 0;
    out.stack = StackedText();
    out.textStore = KvString(t ? t : u"", n);
    out.text = out.textStore.wideText();
    out.textLength = n;
    out.style.assignVertical(false);
    out.drawPrepared = 0;
    out.hasUnderline = out.hasOverline = out.hasStrike = 0;
  };
  part(upper, s.upperText, s.upperLength);
  part(lower, s.lowerText, s.lowerLength);
  upper.underlineAsLine = 1;
  lower.overlineAsLine = 1;

  KvGePoint3d barStart, barEnd;
  bool bar = false;
  if (s.kind == u'/' || s.kind == u'^') {
    double middle = y + s.height / 2;
    if (a == 2 && (aboutZero(s.lowerInkWidth) || aboutZero(s.upperInkWidth))) middle = y + h / 6;
    if (a == 0) {
      if (aboutZero(s.lowerInkWidth))
        middle = y + h / 6;
      else if (aboutZero(s.upperInkWidth))
        middle = y + h / 6 + s.lowerHeight;
    }
    const bool centred = s.kind == u'/';
    lower.location = KvGePoint3d(
        (centred ? x + s.width / 2 - s.lowerInkWidth / 2 : x) - s.lowerLeft,
        middle - h / 6 - s.lowerHeight, z);
    const double upperY =
        !aboutZero(s.lowerHeight) || a == 1 ? y + h / 6 + s.height / 2 : y + h / 3;
    upper.location = KvGePoint3d(
        (centred ? x + s.width / 2 - s.upperInkWidth / 2 : x) - s.upperLeft, upperY, z);
    if (centred) {
      bar = true;
      barStart = KvGePoint3d(x, middle, z);
      barEnd = KvGePoint3d(x + s.width, middle, z);
    }
    if (s.alignmentChar != 0 && !aboutZero(s.alignmentShift)) {
      if (s.alignmentShift > 0)
        lower.location.x += s.alignmentShift;
      else
        upper.location.x += -s.alignmentShift;
    }
  } else if (s.kind == u'#') {
    const bool upperEmpty = s.upperLength == 0, lowerEmpty = s.lowerLength == 0;
    upper.location =
        KvGePoint3d(x - s.upperLeft, y + s.height / 2 + (lowerEmpty ? h / 6 : 0.0), z);
    lower.location = KvGePoint3d(x + h / 3 + (s.upperRight - s.upperLeft) - s.lowerLeft,
                                 y - (upperEmpty ? h / 6 : 0.0), z);
    const double cx = x + (s.upperRight - s.upperLeft) + h / 6;
    const double cy = y + s.height / 2 + (upperEmpty || lowerEmpty ? h / 6 : 0.0);
    const double dx = std::cos(kDiagonalBarAngle) * h, dy = std::sin(kDiagonalBarAngle) * h;
    bar = true;
    barStart = KvGePoint3d(cx - dx, cy - dy, z);
    barEnd = KvGePoint3d(cx + dx, cy + dy, z);
  }
  upper.extentsSize[0] = s.upperAdvance;
  upper.extentsSize[1] = s.upperHeight;
  lower.extentsSize[0] = s.lowerAdvance;
  lower.extentsSize[1] = s.lowerHeight;
  if (bar) {
    if (s.upperLength > 0) {
      upper.underlineStart = barStart;
      upper.underlineEnd = barEnd;
      upper.hasUnderline = 1;
    } else {
      lower.overlineStart = barStart;
      lower.overlineEnd = barEnd;
      lower.hasOverline = 1;
    }
  }
}
