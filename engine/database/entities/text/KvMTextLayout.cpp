#include "KvMTextLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "KvCodePageTable.h"
#include "KvFont.h"
#include "KvGeMatrix3d.h"
#include "KvGiContext.h"
#include "KvMTextIterator.h"

namespace {

constexpr double kTol = 1e-10;
// The mark of a fragment the layout cut from another, as the font fallback marks its pieces.
constexpr int32_t kPieceMark = 256;

bool aboutZero(double v) { return std::fabs(v) <= kTol; }

bool isWhite(KvChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The trailing part of a fragment that does not count against the right edge.
double trailingPart(const TextProps& f, bool vertical) {
  if (!aboutZero(f.trailingBlankWidth) && !vertical) return f.trailingBlankWidth;
  return f.advance - f.inkAdvance;
}

bool startsWithBlank(const TextProps& f) { return f.text && f.textLength > 0 && f.text[0] == u' '; }

// Points the fragment at its own copy of the text.
void setText(TextProps& f, std::u16string_view text) {
  f.textStore = KvString(text);
  f.text = f.textStore.wideText();
  f.textLength = f.textStore.length();
}

std::u16string joinedText(const TextRun& run) {
  std::u16string text;
  for (const TextProps* f : run.fragments)
    if (!f->isStacked && f->text) text.append(f->text, size_t(f->textLength));
  return text;
}

// The decoration segments of a placed fragment from its measured ranges.
void finishForDrawing(TextProps& f) {
  const double h = f.style.textHeight();
  const KvGePoint3d& p = f.location;
  f.hasUnderline = f.style.isUnderlined() ? 1 : 0;
  f.hasOverline = f.style.isOverlined() ? 1 : 0;
  f.hasStrike = f.style.isStrikeThrough() ? 1 : 0;
  if (f.hasUnderline) {
    const double y = p.y + f.underlinePosition();
    f.underlineStart = KvGePoint3d(p.x + f.underlineFrom, y, p.z);
    f.underlineEnd = KvGePoint3d(p.x + f.underlineTo, y, p.z);
  }
  if (f.hasOverline) {
    const double y = p.y + f.overlinePosition();
    f.overlineStart = KvGePoint3d(p.x + f.overlineFrom, y, p.z);
    f.overlineEnd = KvGePoint3d(p.x + f.overlineTo, y, p.z);
  }
  if (f.hasStrike) {
    f.strikeStart = KvGePoint3d(p.x + f.underlineFrom, p.y + 0.5 * h, p.z);
    f.strikeEnd = KvGePoint3d(p.x + f.underlineTo, p.y + 0.5 * h, p.z);
  }
  f.updateAbsoluteExtents();
  f.drawPrepared = 1;
}

}  // namespace

// --- paragraph settings ----------------------------------------------------------------------

double ParagraphProps::spaceBeforeValue() const {
  if (!hasSpaceBefore) return 0.0;
  return aboutZero(spaceBefore) ? tabInterval * 0.0625 : spaceBefore;
}

double ParagraphProps::spaceAfterValue() const {
  if (!hasSpaceAfter) return 0.0;
  return aboutZero(spaceAfter) ? tabInterval * 0.0625 : spaceAfter;
}

double ParagraphProps::firstLineStart() const {
  return wraps ? std::max(leftIndent + firstLineIndent, 0.0) : 0.0;
}

double ParagraphProps::leftIndentStart() const { return wraps ? std::max(leftIndent, 0.0) : 0.0; }

TabStop ParagraphProps::nextTabStop(double x, double lookupX, bool defaultOnly) const {
  TabStop stop;
  if (tabInterval > 1e-5) {
    double position = (std::floor(x / tabInterval) + 1.0) * tabInterval;
    // A multiple within reach of x counts as reached: the next one is taken.
    if (position - x <= kTol) position += tabInterval;
    stop.position = position;
  } else {
    stop.position = x + 1e-5;
  }
  if (defaultOnly || tabStops.isEmpty()) return stop;
  for (int32_t i = 0; i < tabStops.length(); ++i) {
    const TabStop& explicitStop = tabStops[i];
    if (explicitStop.position > lookupX) {
      if (explicitStop.position - x <= 1e-5) return stop;
      return explicitStop;
    }
  }
  return stop;
}

// --- runs ------------------------------------------------------------------------------------

void TextRun::measure(bool withBearing) {
  width = leadingOffset = height = bearingShift = 0.0;
  fitWidth = 0.0;
  if (fragments.empty()) return;
  const TextProps& f0 = *fragments.front();
  if (!f0.isStacked) {
    if (!withBearing && !isVertical && f0.extentsLow[0] < 0.0) bearingShift = -f0.extentsLow[0];
    if (withBearing) leadingOffset = f0.leftBearing();
    if (isVertical) leadingOffset = f0.verticalOffset;
  }
  height = isVertical ? f0.layoutHeight : f0.heightForLine();
  verticalAlignment = f0.verticalAlignment;
  double trailing = 0.0;
  for (const TextProps* f : fragments) {
    width += isVertical && f->isStacked ? f->advance - f->rawAdvance : f->advance;
    if (!f->isTab) trailing = trailingPart(*f, isVertical);
    if (isVertical) leadingOffset = std::min(leadingOffset, f->verticalOffset);
  }
  fitWidth = width - trailing;
}

void TextRun::appendFragment(TextProps* f, KvGiContext& context) {
  TextProps* previous = last();
  if (previous && !f->followsCode && previous->hasText() && f->hasText() && !startsWithBlank(*f) &&
      !previous->isTab && !f->isTab && !previous->isStacked && !f->isStacked) {
    std::u16string text(previous->text, size_t(previous->textLength));
    text.append(f->text, size_t(f->textLength));
    setText(*previous, text);
    previous->measure(context, true);
    return;
  }
  fragments.push_back(f);
}

int32_t TextRun::countCharacters(int32_t& blanks, bool trimTrailing) const {
  std::u16string text = joinedText(*this);
  if (trimTrailing)
    while (!text.empty() && isWhite(text.back())) text.pop_back();
  blanks = int32_t(std::count(text.begin(), text.end(), u' '));
  return int32_t(text.size());
}

double TextRun::widthBeforeChar(KvChar ch, KvGiContext& context) const {
  if (fragments.empty()) return 0.0;
  const TextProps& f0 = *fragments.front();
  if (f0.isLineBreak || f0.isStacked) return 0.0;
  double sum = 0.0;
  for (const TextProps* f : fragments) {
    const std::u16string_view text = f->text ? std::u16string_view(f->text, size_t(f->textLength))
                                             : std::u16string_view();
    const size_t at = text.find(ch);
    if (at == std::u16string_view::npos) {
      sum += f->advance;
      continue;
    }
    if (at > 0) {
      TextProps copy(*f);
      setText(copy, text.substr(0, at + (ch == u' ' ? 1 : 0)));
      copy.measure(context, true);
      sum += copy.advance;
      if (copy.extentsLow[0] > kTol) sum -= copy.extentsLow[0];
    } else {
      TextProps copy(*f);
      setText(copy, text.substr(0, 1));
      copy.measure(context, true);
      sum -= copy.extentsLow[0];
    }
    return sum;
  }
  return sum;
}

double TextRun::alignAtTab(double position, double tabPosition, double textWidth, int32_t kind,
                           KvGiContext& context) const {
  double d = tabPosition;
  switch (kind) {
    case 2: d -= textWidth; break;
    case 1: d -= textWidth / 2.0; break;
    case 5: d -= width; break;
    case 3: d -= widthBeforeChar(u'.', context); break;
    case 4: d -= widthBeforeChar(u',', context); break;
    default: break;
  }
  return d - position > kTol ? d : position;
}

// --- lines -----------------------------------------------------------------------------------

double LineStats::lineHeight(int32_t style) const {
  if (style == 1) return std::max({maxTextHeight, maxStackHeight, highestTop});
  return maxTextHeight;
}

double LineStats::gapBelow(double f) const {
  const double T = highestTop, H = maxTextHeight, S = maxStackHeight, U = topFragmentHeight;
  if (S <= std::max(T, H)) {
    if (T <= H) return (f - 1.0) * H + f * H / 3.0;
    if (H <= S) return (f - 1.0) * T + f * U / 3.0;
    return std::max((f - 1.0) * T + f * U / 3.0, (f - 1.0) * H + f * H / 3.0 - (T - H));
  }
  const double a = f * (U / 3.0 - (S - T));
  const double b = f * (4.0 * H / 3.0 - S);
  if (a <= 0.0 || b <= 0.0) return (f - 1.0) * S;
  return (f - 1.0) * S + std::max(a, b);
}

double KvMTextLine::lineHeight(int32_t style) const { return LineStats::lineHeight(style); }
double KvMTextLine::gapBelow(double factor) const { return LineStats::gapBelow(factor); }

void KvMTextLine::reset() {
  runs.clear();
  givenUpBlanks.clear();
  baselineAdvance = penAdvance = lowestBottom = highestTop = leadingBearing = inkRight = 0.0;
  topFragmentHeight = maxTextHeight = maxStackHeight = lastTextHeight = 0.0;
  startX = trailingBearing = verticalAdvance = verticalRight = verticalLeftGap = 0.0;
  endsColumn = 0;
}

size_t KvMTextLine::fragmentCount() const {
  size_t n = 0;
  for (const TextRun& run : runs) n += run.fragments.size();
  return n;
}

void KvMTextLine::addFragmentMetrics(const TextProps& f) {
  const double h = f.style.textHeight();
  const double a = f.advance;
  if (!isVertical) {
    maxTextHeight = std::max(maxTextHeight, h);
  } else {
    const double w = f.style.widthFactor();
    maxTextHeight = std::max(maxTextHeight, h * w);
    // TrueType glyphs stack down the column one after another; the glyphs of a shape font share
    // one cell, so only the tallest counts.
    const KvFont* font = f.style.font().get();
    if (font && (font->kindFlags() & KvFontKind::kTrueType) != 0)
      verticalAdvance += f.layoutHeight;
    else
      verticalAdvance = std::max(verticalAdvance, f.layoutHeight);
    if (verticalAdvance < h / 6.0 && !f.isAllBlanks()) verticalAdvance += h / 3.0;
    leadingBearing = std::min(leadingBearing, f.verticalOffset);
    if (w > 1.0) {
      const double t = f.layoutHeight + f.verticalOffset;
      verticalRight = std::max(verticalRight, t + (f.extentsHigh[0] - t) / w);
      verticalLeftGap = (f.verticalReach - t) / w;
    } else {
      verticalRight = std::max(verticalRight, f.extentsHigh[0]);
      verticalLeftGap = f.verticalReach - verticalRight;
    }
    if (aboutZero(verticalRight) && aboutZero(verticalLeftGap)) verticalRight = h;
    if (aboutZero(f.trailingBlankWidth) || f.isAllBlanks()) verticalLeftGap = 0.0;
  }
  if (f.isStacked) maxStackHeight = std::max(maxStackHeight, f.stack.height);
  if (f.hasText()) {
    lastTextHeight = h;
    if (!f.isStacked) lowestBottom = std::min(lowestBottom, f.extentsLow[1]);
    if (!isVertical)
      trailingBearing = a - f.extentsHigh[0];
    else
      trailingBearing = !aboutZero(f.trailingBlankWidth) && !f.isAllBlanks() ? a - f.inkAdvance : 0.0;
  }
  if (f.extentsHigh[1] > highestTop) topFragmentHeight = h;
  highestTop = std::max({highestTop, h, f.extentsHigh[1]});
  if (!isVertical) {
    if (!f.isStacked) {
      if (!f.isAllBlanks())
        inkRight = penAdvance + f.extentsHigh[0];
      else if (f.isTab)
        inkRight = penAdvance + a;
    } else {
      inkRight = penAdvance + f.inkAdvance;
    }
  }
  penAdvance += a;
  endsColumn = f.isColumnBreak;
}

void KvMTextLine::appendWord(const TextRun& word) {
  const size_t earlierRuns = runs.size();
  TextRun building;
  building.isVertical = isVertical;
  bool startedNew = false;
  const auto close = [&] {
    if (!building.isEmpty()) runs.push_back(building);
    building = TextRun();
    building.isVertical = isVertical;
  };
  for (TextProps* f : word.fragments) {
    const bool structural = f->isLineBreak || f->isParagraphBreak || f->isColumnBreak || f->isTab;
    if (f->followsCode || f->isStacked || (f->charset != 0 && f->charset != lastCharset)) {
      close();
      startedNew = true;
      if (f->hasText() || structural || f->isStacked) {
        building.fragments.push_back(f);
        addFragmentMetrics(*f);
        lastCharset = f->charset;
        if (f->isStacked || f->isTab) close();
      }
      continue;
    }
    if (!f->hasText() && !structural) continue;
    // Only the word's leading fragments join the earlier run, so that runs keep the contents'
    // order, and never a run a tab or a stack closed.
    if (!startedNew && building.isEmpty() && earlierRuns > 0 && runs.size() == earlierRuns) {
      TextRun& previous = runs.back();
      const TextProps* tail = previous.last();
      if (tail && tail->style.font().get() == f->style.font().get() && !tail->isTab &&
          !tail->isStacked) {
        previous.fragments.push_back(f);
        addFragmentMetrics(*f);
        lastCharset = f->charset;
        continue;
      }
    }
    building.fragments.push_back(f);
    addFragmentMetrics(*f);
    lastCharset = f->charset;
  }
  close();
}

void KvMTextLine::trimBearing(bool trimBearings) {
  if (!trimBearings) return;
  const TextProps* first = runs.empty() ? nullptr : runs.front().first();
  leadingBearing = first && !first->isStacked ? first->leftBearing() : 0.0;
  penAdvance -= trailingBearing + leadingBearing;
  inkWidth = inkRight - leadingBearing;
}

void KvMTextLine::computeSpacing(bool isFirstLine, const KvMTextRendererData& params,
                                 const KvMTextLine* previous, bool trimBearings) {
  const double height = params.textHeight;
  const double f = params.lineSpacingFactor;
  if (isVertical) {
    double advance = 0.0;
    if (params.lineSpacingStyle == 1) {
      if (!aboutZero(maxStackHeight) || (!aboutZero(penAdvance) && verticalAdvance > penAdvance)) {
        advance = verticalAdvance + 0.9 * height;
      } else {
        leadingBearing = std::min(leadingBearing, -height / 3.0);
        advance = std::fabs(leadingBearing) + verticalRight + height / 3.0 + verticalLeftGap;
      }
      advance *= f;
    } else {
      advance = 2.0 * height * f;
    }
    baselineAdvance = advance;
    return;
  }
  spacingStyle = int16_t(params.lineSpacingStyle);
  trimBearing(trimBearings);
  if (params.lineSpacingStyle == 1) {
    baselineAdvance = std::max(highestTop, maxStackHeight);
    if (!isFirstLine && previous) baselineAdvance += previous->gapBelowValue;
    gapBelowValue = gapBelow(f) + f * height / 3.0;
  } else {
    const double k = isFirstLine ? 1.0 : f * 1.6666666666666667;
    baselineAdvance = k * height;
    if (!isFirstLine && previous && previous->paragraphSpacingKind != 0)
      baselineAdvance += previous->gapBelowValue;
    gapBelowValue = (height / 2.0 + maxTextHeight / 2.0) * (f - 1.0) + height / 3.0 +
                    maxTextHeight / 3.0;
  }
}

void KvMTextLine::computeParagraphSpacing(const KvMTextRendererData& params, bool isFirstLine,
                                          const KvMTextLine* previous,
                                          const ParagraphProps& paragraph, bool trimBearings) {
  paragraphSpacingKind = 0;
  if (!paragraph.hasLineSpacing || paragraph.lineSpacingKind == 0) {
    computeSpacing(isFirstLine, params, previous, trimBearings);
    return;
  }
  const double d = paragraph.lineSpacingValue;
  const double height = params.textHeight;
  trimBearing(trimBearings);
  const int32_t kind = paragraph.lineSpacingKind;
  spacingStyle = 1;
  if (kind < 1 || kind > 3) return;
  paragraphSpacingKind = kind;
  if (kind == 1) {
    baselineAdvance = d * height;
    if (!isFirstLine && previous) baselineAdvance += previous->gapBelowValue;
    gapBelowValue = d * height * 2.0 / 3.0;
  } else if (kind == 3) {
    const double m = std::max(maxStackHeight, highestTop);
    baselineAdvance = m;
    if (!isFirstLine && previous &&
        (previous->paragraphSpacingKind != 0 || previous->spacingStyle != 2))
      baselineAdvance += previous->gapBelowValue;
    gapBelowValue = d * (maxTextHeight * 2.0 / 3.0) + m * (d - 1.0);
  } else {
    const double hp = d * height;
    const double M = maxTextHeight;
    if (isFirstLine || !previous) {
      if (hp <= M)
        baselineAdvance = M;
      else if (height < M)
        baselineAdvance = M + (hp - M) * 4.0 / 3.0;
      else
        baselineAdvance = height + (d - 1.0) * height * 4.0 / 3.0;
    } else {
      const double P = previous->maxTextHeight;
      double v;
      if (hp <= P)
        v = P * 2.0 / 3.0;
      else if (height < P)
        v = d * height * 5.0 / 3.0 - P - (hp - P) * 4.0 / 3.0;
      else
        v = (d + 1.0) * height / 3.0;
      if (hp > M && height < M) v += (hp - M) * 4.0 / 3.0;
      else if (hp > M) v += (d - 1.0) * height * 4.0 / 3.0;
      baselineAdvance = v + std::max(maxTextHeight, maxStackHeight);
    }
    gapBelowValue = (d + 1.0) * height / 3.0;
  }
}

double KvMTextLine::visibleWidth(size_t fromRun) const {
  double sum = 0.0;
  std::vector<const TextProps*> all;
  for (size_t r = fromRun; r < runs.size(); ++r)
    for (const TextProps* f : runs[r].fragments) {
      sum += f->advance;
      all.push_back(f);
    }
  double trailing = 0.0;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const TextProps& f = **it;
    // A stacked fraction is visible ink up to its advance: it has no blanks and no bearing.
    if (f.isAllBlanks() && !f.isStacked) {
      trailing += f.advance;
      continue;
    }
    const double right = f.advance - f.extentsHigh[0];
    if (right > 0.0 && !f.isStacked) trailing += right;
    break;
  }
  if (fromRun == 0) sum += leadingBearing;
  return sum - trailing;
}

// --- the pass --------------------------------------------------------------------------------

namespace {

struct Pass {
  KvGiContext& context;
  KvMTextRendererData& params;
  TextPropsList& fragments;
  bool wrapping = true;

  double rightEdge(const ParagraphProps& p) const {
    return params.referenceWidth - (p.wraps ? p.rightIndent : 0.0);
  }

  void breakParagraph(MTextParagraph& paragraph, std::vector<TextRun>& words);
  // Vertical text: words fill a column down to the reference width; no indents, no tab stops.
  void breakParagraphVertical(MTextParagraph& paragraph, std::vector<TextRun>& words);
  void buildParagraphs(const KvArray<ParagraphProps>& props,
                       std::vector<MTextParagraph>& paragraphs);
  // A word too long for a table cell broken between characters: each full chunk becomes a line
  // of the paragraph (the first one a copy of start, the others at the later-line start), the
  // rest of the word is returned, measured. The pieces join the pass's fragment list.
  TextRun splitLongWord(const TextRun& word, MTextParagraph& paragraph, const KvMTextLine& start,
                        double width);
};

// The line being filled when the words run out. A line feed that ends the paragraph leaves the
// empty line after it, which holds that break again; a paragraph with no line at all still
// takes one, of the height of its last word.
void closeParagraph(MTextParagraph& paragraph, KvMTextLine& line,
                    const std::vector<TextRun>& words) {
  const TextProps* last = words.empty() ? nullptr : words.back().first();
  if (!line.isEmpty()) {
    paragraph.lines.push_back(line);
  } else if (last && last->isLineBreak && !last->isParagraphBreak && !last->isColumnBreak) {
    line.appendWord(words.back());
    paragraph.lines.push_back(line);
  }
  if (paragraph.lines.empty()) {
    KvMTextLine empty = line;
    if (!words.empty()) empty.appendWord(words.back());
    paragraph.lines.push_back(empty);
  }
  paragraph.lines.back().lastInParagraph = 1;
}

TextRun Pass::splitLongWord(const TextRun& word, MTextParagraph& paragraph,
                            const KvMTextLine& start, double width) {
  TextRun chunk;
  chunk.isVertical = params.isVertical;
  double free = width;
  bool firstLine = true;
  const auto chunkToLine = [&] {
    KvMTextLine line = start;
    line.reset();
    line.startX = firstLine ? start.startX : paragraph.props.leftIndentStart();
    // The blanks a wrap gave up to this word go with its first piece, or nothing writes them back.
    if (firstLine) line.givenUpBlanks = start.givenUpBlanks;
    firstLine = false;
    chunk.measure(true);
    line.appendWord(chunk);
    paragraph.lines.push_back(line);
    chunk = TextRun();
    chunk.isVertical = params.isVertical;
    free = width;
  };
  // Pieces go before the parsed fragments, so that the list still ends as the contents do.
  const auto keep = [&](const TextProps& piece) {
    fragments.push_front(piece);
    chunk.fragments.push_back(&fragments.front());
  };
  for (TextProps* f : word.fragments) {
    if (f->isStacked) {
      if (!chunk.isEmpty() && free < f->advance) chunkToLine();
      chunk.fragments.push_back(f);
      if (free > f->advance)
        free -= f->advance;
      else
        chunkToLine();
      continue;
    }
    if (!f->hasText()) {
      chunk.fragments.push_back(f);
      continue;
    }
    const std::u16string text(f->text, size_t(f->textLength));
    size_t at = 0;
    const auto firstGuess = [&] {
      const double perCharacter = f->advance / double(text.size());
      if (!(perCharacter > kTol)) return text.size();
      return size_t(std::max(1.0, std::min(double(text.size()), std::floor(width * 1.5 / perCharacter))));
    };
    size_t guess = firstGuess();
    TextProps piece = *f;
    piece.followsCode = 1;
    piece.fallbackMark = kPieceMark;
    const auto measureFirst = [&](size_t k) {
      setText(piece, std::u16string_view(text).substr(at, k));
      piece.measure(context, true);
    };
    while (at < text.size()) {
      const size_t remaining = text.size() - at;
      size_t k = std::min(guess, remaining);
      measureFirst(k);
      if (free > piece.advance) {
        if (k == remaining) {
          keep(piece);
          free -= piece.advance;
          break;
        }
        guess = remaining;
        continue;
      }
      // Blanks that end a piece do not count against the width, as at the end of any line.
      const auto overflows = [&] {
        return piece.advance - trailingPart(piece, params.isVertical != 0) - free > kTol;
      };
      while (k > 1 && overflows()) measureFirst(--k);
      if (k == 1 && overflows() && !chunk.isEmpty()) {
        chunkToLine();
        continue;
      }
      keep(piece);
      chunkToLine();
      at += k;
      guess = firstGuess();
    }
  }
  chunk.measure(true);
  return chunk;
}

void Pass::breakParagraph(MTextParagraph& paragraph, std::vector<TextRun>& words) {
  ParagraphProps& props = paragraph.props;
  const double R = rightEdge(props);
  const double h = params.textHeight;
  KvMTextLine line;
  line.isVertical = params.isVertical;
  line.startX = props.firstLineStart();
  double pen = line.startX;
  double inkEnd = pen;
  double allowance = 0.0;
  bool hangingTab = true;
  double firstBearing = 0.0;
  if (!words.empty() && words.front().first() && !words.front().first()->isShapeFont())
    firstBearing = words.front().first()->extentsLow[0];

  const auto finishLine = [&] {
    paragraph.lines.push_back(line);
    line.reset();
    allowance = 0.0;
    line.startX = pen = inkEnd = props.leftIndentStart();
  };
  const auto placeTab = [&](TextRun& q, TextProps& tab, TabStop stop, size_t wi) {
    if (props.hasHangingIndent() && hangingTab) {
      const double left = std::max(props.leftIndent, 0.0);
      if (left > pen && left < stop.position) {
        stop.position = left;
        stop.kind = 0;
        hangingTab = false;
      }
    }
    if (stop.kind == 1 || stop.kind == 2 || stop.kind >= 3) {
      double textWidth = q.fitWidth;
      if (stop.kind == 1 || stop.kind == 2) {
        // A centred or right-aligned stop takes the text up to the next tab or break, as far
        // as it still fits: the words after this one count too.
        TextRun joined = q;
        joined.fragments.erase(joined.fragments.begin());
        joined.measure(false);
        double sum = joined.width;
        double trailing = joined.width - joined.fitWidth;
        for (size_t next = wi + 1; next < words.size(); ++next) {
          TextRun& w = words[next];
          const TextProps* lead = w.first();
          if (!lead || lead->isTab || lead->isLineBreak || lead->isParagraphBreak) break;
          w.measure(false);
          if (pen + sum + w.fitWidth > R) break;
          sum += w.width;
          trailing = w.width - w.fitWidth;
        }
        textWidth = sum - trailing;
      }
      TextRun rest = q;
      rest.fragments.erase(rest.fragments.begin());
      rest.measure(false);
      stop.position = rest.alignAtTab(pen, stop.position, textWidth, stop.kind, context);
    }
    double tabWidth = stop.position - pen;
    if (firstBearing > 0.0) {
      tabWidth += firstBearing;
      firstBearing = 0.0;
    }
    tab.advance = tab.inkAdvance = tab.trailingBlankWidth = tabWidth;
    tab.underlineTo = tab.overlineTo = tabWidth;
    tab.drawAdvance = stop.position;
  };
  const auto advance = [&](const TextRun& q) {
    line.appendWord(q);
    inkEnd = pen + q.fitWidth;
    pen += q.width;
    if (q.width - q.fitWidth > h && q.last())
      inkEnd = std::max(inkEnd, pen - (q.last()->advance - q.last()->inkAdvance));
  };
  // In a table a word wider than the room left is broken between characters; its last chunk
  // starts the line being filled. The room is the right edge less the line's start, not the
  // right edge alone: an indented line broken to the whole width would overflow the cell.
  const auto splitIntoLines = [&](const TextRun& q) {
    const size_t before = paragraph.lines.size();
    TextRun rest = splitLongWord(q, paragraph, line, R - pen);
    if (paragraph.lines.size() > before) {
      line.reset();
      allowance = 0.0;
      line.startX = pen = inkEnd = props.leftIndentStart();
    }
    if (rest.isEmpty()) return;
    line.appendWord(rest);
    inkEnd = pen + rest.fitWidth;
    pen += rest.width;
  };
  // A word that starts a line just finished: a tab asks for its stop from the line's start (no
  // second attempt) and is dropped when that lies past the right edge, unless it is the whole
  // word; in a table a word wider than the line is broken.
  const auto startLine = [&](TextRun& q, size_t wi) {
    TextProps* first = q.first();
    if (first->isTab) {
      TabStop stop = props.nextTabStop(pen, pen, false);
      if (stop.position > R) {
        if (q.fragments.size() > 1) q.fragments.erase(q.fragments.begin());
      } else {
        placeTab(q, *first, stop, wi);
      }
    }
    q.measure(true);
    if (params.insideTable && q.fitWidth > R - pen && !aboutZero(q.width)) {
      splitIntoLines(q);
      return;
    }
    advance(q);
  };

  for (size_t wi = 0; wi < words.size(); ++wi) {
    TextRun& q = words[wi];
    TextProps* first = q.first();
    if (!first) continue;
    bool skip = false;
    if (first->isTab) {
      const bool defaultOnly = !props.hasHangingIndent() && !wrapping;
      TabStop stop = props.nextTabStop(pen, inkEnd, defaultOnly);
      if (wrapping && stop.position > R) stop = props.nextTabStop(pen, inkEnd, true);
      if (wrapping && stop.position > R && params.referenceWidth > 0.0) {
        if (line.isEmpty()) {
          if (q.fragments.size() == 1) skip = true;
          else q.fragments.erase(q.fragments.begin());
        } else {
          // Behind text the tab is not dropped: without it the word would run on into the
          // text before it, and contents written from the layout would lose the tab. The tab
          // and its word start the next line instead, where the tab asks for its stop again.
          finishLine();
          startLine(q, wi);
          continue;
        }
      } else {
        placeTab(q, *first, stop, wi);
      }
    }
    if (skip || q.isEmpty()) continue;
    first = q.first();
    q.measure(true);
    if (params.insideTable && line.isEmpty() && aboutZero(pen) && q.leadingOffset > kTol &&
        !first->isShapeFont())
      allowance = q.leadingOffset;
    const bool isBreak = first->isLineBreak && !first->isParagraphBreak && !first->isColumnBreak;
    const bool fits = !wrapping || params.referenceWidth <= 0.0 || q.fitWidth + pen - allowance <= R;
    if (first->isLineBreak || first->isParagraphBreak || first->isColumnBreak) {
      if (isBreak && aboutZero(pen) && !paragraph.lines.empty() && line.isEmpty()) {
        KvMTextLine& previous = paragraph.lines.back();
        if (previous.runs.size() == 1 && previous.runs.back().last() &&
            !previous.runs.back().last()->isLineBreak) {
          previous.appendWord(q);
          continue;
        }
      }
      line.appendWord(q);
      if (isBreak || first->isColumnBreak) finishLine();
      continue;
    }
    if (fits) {
      advance(q);
      continue;
    }
    // The word does not fit.
    if (line.isEmpty() && !aboutZero(q.width) && params.insideTable) {
      splitIntoLines(q);
      continue;
    }
    if (line.isEmpty() && !aboutZero(q.width)) {
      advance(q);
      while (wi + 1 < words.size()) {
        TextRun& next = words[wi + 1];
        TextProps* nf = next.first();
        if (!nf || !nf->hasText() || nf->breakBefore) break;
        next.measure(true);
        if (!aboutZero(next.fitWidth)) break;
        advance(next);
        ++wi;
      }
      finishLine();
      continue;
    }
    if (line.runs.size() == 1 && line.runs.front().first() && line.runs.front().first()->isTab &&
        !first->isTab) {
      advance(q);
      continue;
    }
    if (aboutZero(q.fitWidth)) {
      advance(q);
      continue;
    }
    // Blanks never start a line: a line that holds nothing but the blanks after a break gives
    // them up to the word that does not fit behind them. A fragment with text after its blank
    // keeps its line, so that no text is lost.
    const TextProps* lone = line.runs.size() == 1 && line.runs.front().fragments.size() == 1
                                ? line.runs.front().first()
                                : nullptr;
    if (lone && !paragraph.lines.empty() && startsWithBlank(*lone) && lone->isAllBlanks()) {
      const double start = line.startX;
      line.reset();
      line.givenUpBlanks.push_back(lone);
      line.startX = pen = inkEnd = start;
      allowance = 0.0;
      if (params.insideTable) {
        splitIntoLines(q);
      } else {
        if (!first->isShapeFont()) firstBearing = first->extentsLow[0];
        line.appendWord(q);
      }
      if (!line.isEmpty()) finishLine();
      continue;
    }
    finishLine();
    startLine(q, wi);
  }
  closeParagraph(paragraph, line, words);
}

void Pass::breakParagraphVertical(MTextParagraph& paragraph, std::vector<TextRun>& words) {
  const double R = params.referenceWidth;
  KvMTextLine line;
  line.isVertical = 1;
  double pen = 0.0;
  const auto finishLine = [&] {
    paragraph.lines.push_back(line);
    line.reset();
    pen = 0.0;
  };
  const auto append = [&](const TextRun& q) {
    line.appendWord(q);
    pen += q.width;
  };
  const auto split = [&](const TextRun& q) {
    const size_t before = paragraph.lines.size();
    const TextRun rest = splitLongWord(q, paragraph, line, R - pen);
    if (paragraph.lines.size() > before) {
      line.reset();
      pen = 0.0;
    }
    if (!rest.isEmpty()) append(rest);
  };
  for (size_t wi = 0; wi < words.size(); ++wi) {
    TextRun& q = words[wi];
    const TextProps* first = q.first();
    if (!first) continue;
    q.isVertical = 1;
    q.measure(true);
    if (first->isLineBreak || first->isParagraphBreak || first->isColumnBreak) {
      const bool isBreak = first->isLineBreak && !first->isParagraphBreak && !first->isColumnBreak;
      // A break right after a column that an over-long word filled ends that column, not an
      // empty one of its own.
      if (isBreak && aboutZero(pen) && !paragraph.lines.empty() && line.isEmpty()) {
        KvMTextLine& previous = paragraph.lines.back();
        if (previous.runs.size() == 1 && previous.runs.back().last() &&
            !previous.runs.back().last()->isLineBreak) {
          previous.appendWord(q);
          continue;
        }
      }
      line.appendWord(q);
      if (isBreak || first->isColumnBreak) finishLine();
      continue;
    }
    if (!wrapping || R <= 0.0 || q.fitWidth + pen <= R) {
      append(q);
      continue;
    }
    if (line.isEmpty() && !aboutZero(q.width)) {
      if (params.insideTable) {
        split(q);
        continue;
      }
      // The blanks that follow an over-long word stay in its column: they never start one.
      append(q);
      while (wi + 1 < words.size()) {
        TextRun& next = words[wi + 1];
        const TextProps* nf = next.first();
        if (!nf || !nf->hasText() || nf->breakBefore) break;
        next.isVertical = 1;
        next.measure(true);
        if (!aboutZero(next.fitWidth)) break;
        append(next);
        ++wi;
      }
      finishLine();
      continue;
    }
    const bool afterLoneTab = line.runs.size() == 1 && line.runs.front().first() &&
                              line.runs.front().first()->isTab && !first->isTab;
    if (afterLoneTab || aboutZero(q.fitWidth)) {
      append(q);
      continue;
    }
    // Blanks alone after a break give way to the word, as in rows of text.
    const TextProps* lone = line.runs.size() == 1 && line.runs.front().fragments.size() == 1
                                ? line.runs.front().first()
                                : nullptr;
    if (lone && !paragraph.lines.empty() && startsWithBlank(*lone) && lone->isAllBlanks()) {
      line.reset();
      line.givenUpBlanks.push_back(lone);
      pen = 0.0;
      if (params.insideTable)
        split(q);
      else
        append(q);
      if (!line.isEmpty()) finishLine();
      continue;
    }
    finishLine();
    if (params.insideTable && q.fitWidth > R && !aboutZero(q.width))
      split(q);
    else
      append(q);
  }
  closeParagraph(paragraph, line, words);
}

void Pass::buildParagraphs(const KvArray<ParagraphProps>& props,
                           std::vector<MTextParagraph>& paragraphs) {
  int32_t cursor = 0;
  const auto propsAt = [&](int32_t index) {
    return index < props.length() ? props[index] : (props.isEmpty() ? ParagraphProps() : props.last());
  };
  MTextParagraph paragraph;
  paragraph.props = propsAt(0);
  std::vector<TextRun> words;
  TextRun word;
  const auto finishWord = [&] {
    if (!word.isEmpty()) words.push_back(word);
    word = TextRun();
  };
  const auto finishParagraph = [&] {
    paragraph.props.wraps = params.referenceWidth != 0.0 ? 1 : 0;
    if (params.isVertical)
      breakParagraphVertical(paragraph, words);
    else
      breakParagraph(paragraph, words);
    paragraphs.push_back(std::move(paragraph));
    paragraph = MTextParagraph();
    words.clear();
  };
  // Pieces of split words join the front of the list while it is walked, behind the walk, and
  // the font fallback's pieces stand in place of their fragment, so the walk needs no stop at the
  // first piece mark: it covers every fragment once.
  // The empty fragment that closes the text before a separator zero ends nothing: the contents
  // go on after it. No empty fragment starts a word, or a paragraph break ending the contents
  // would leave an empty paragraph behind it.
  for (TextProps& f : fragments) {
    if (f.hasText()) {
      if (f.isStacked) {
        word.fragments.push_back(&f);
        continue;
      }
      if (startsWithBlank(f) && !word.isEmpty()) finishWord();
      if (f.breakBefore && !word.isEmpty() && word.last()->hasText()) finishWord();
      word.appendFragment(&f, context);
      const KvChar lastChar = f.text[f.textLength - 1];
      if (lastChar != u' ' && !f.breakBefore && !f.isLineBreak) continue;
      finishWord();
      continue;
    }
    finishWord();
    if (f.isParagraphBreak || f.isColumnBreak) {
      ++cursor;
      if (words.empty() || f.isColumnBreak) {
        TextRun own;
        own.fragments.push_back(&f);
        words.push_back(own);
      }
      finishParagraph();
      paragraph.props = propsAt(cursor);
      continue;
    }
    if (f.isTab || f.isLineBreak) {
      word.fragments.push_back(&f);
      if (f.isLineBreak) finishWord();
    }
  }
  finishWord();
  if (!words.empty()) finishParagraph();
}

// Spacing of every line and the size of the block (horizontal text).
void measureBlock(std::vector<MTextParagraph>& paragraphs, KvMTextRendererData& params) {
  const double h = params.textHeight;
  double greatestVisible = 0.0, greatestTrailing = 0.0, greatestPen = 0.0, total = 0.0;
  double extra = 0.0;
  size_t lineCount = 0;
  KvMTextLine* previous = nullptr;
  KvMTextLine* lastLine = nullptr;
  bool firstLine = true;
  double lastVisible = 0.0;
  for (MTextParagraph& paragraph : paragraphs) {
    for (KvMTextLine& line : paragraph.lines) {
      line.computeParagraphSpacing(params, firstLine, previous, paragraph.props, true);
      lastVisible = line.visibleWidth(0);
      greatestVisible = std::max(greatestVisible, lastVisible);
      greatestTrailing = std::max(greatestTrailing, line.trailingBearing);
      greatestPen = std::max(greatestPen, line.penAdvance);
      total += line.baselineAdvance;
      if (firstLine) params.topHeight = line.highestTop;
      ++lineCount;
      firstLine = false;
      previous = lastLine = &line;
    }
    total += paragraph.props.spaceBeforeValue() + paragraph.props.spaceAfterValue();
    extra = 0.0;
    if (paragraph.props.hasLineSpacing &&
        (paragraph.props.lineSpacingKind == 2 || paragraph.props.lineSpacingKind == 3)) {
      const double v = paragraph.props.lineSpacingValue;
      extra = v < 0.8 ? h * (10.0 * std::max(v, 0.25) - 6.0) / 6.0 : h / 3.0;
    }
  }
  if (!lastLine) {
    params.actualWidth = params.actualHeight = params.topHeight = params.bottomDepth = 0.0;
    return;
  }
  params.bottomDepth = std::fabs(lastLine->lowestBottom);
  if (lineCount > 1 && aboutZero(lastVisible)) total -= lastLine->baselineAdvance;
  double height = extra + total;
  if (lastLine->paragraphSpacingKind == 1)
    height += lastLine->gapBelowValue;
  else if (params.lineSpacingStyle == 2)
    height += h / 3.0;
  else if (aboutZero(extra))
    height += lastLine->lowestBottom <= 0.0 ? -lastLine->lowestBottom : 0.0;
  double width = greatestVisible;
  if (aboutZero(width)) width = std::max(greatestPen, greatestTrailing);
  params.actualWidth = width;
  params.actualHeight = height;
}

// Spacing of every column of vertical text and the size of the block: its height the longest
// column, its width the columns' advances up to the last one, which counts its own width.
void measureBlockVertical(std::vector<MTextParagraph>& paragraphs, KvMTextRendererData& params) {
  double height = 0.0, advances = 0.0;
  KvMTextLine* previous = nullptr;
  bool firstLine = true;
  for (MTextParagraph& paragraph : paragraphs)
    for (KvMTextLine& line : paragraph.lines) {
      line.computeSpacing(firstLine, params, previous, false);
      height = std::max(height, line.penAdvance - line.trailingBearing);
      advances += line.baselineAdvance;
      if (firstLine) params.topHeight = line.highestTop;
      firstLine = false;
      previous = &line;
    }
  if (!previous) {
    params.actualWidth = params.actualHeight = params.topHeight = params.bottomDepth = 0.0;
    return;
  }
  params.bottomDepth = std::fabs(previous->lowestBottom);
  params.actualWidth = advances - previous->baselineAdvance + previous->verticalAdvance;
  params.actualHeight = height;
}

// --- placement ----------------------------------------------------------------------------

// A paragraph's own alignment moves the pen from the attachment's side to its own in a block of
// width W.
void applyParagraphAlignment(const ParagraphProps& props, double& x, bool& centre, bool& right,
                             double W) {
  if (!props.hasAlignment) return;
  switch (props.alignment) {
    case 2:
      if (right) x -= W / 2.0;
      else if (!centre) x += W / 2.0;
      centre = true, right = false;
      break;
    case 3:
      if (!centre && !right) x += W;
      else if (centre) x += W / 2.0;
      right = true, centre = false;
      break;
    case 1:
      if (centre) x -= W / 2.0;
      else if (right) x -= W;
      centre = right = false;
      break;
    default:
      break;
  }
}

struct Placer {
  KvGiContext& context;
  KvMTextRendererData& params;
  KvMTextPlacedFragments& output;

  void placeRun(const TextRun& run, const KvGePoint3d& position, std::vector<TextProps>& out,
                bool trimLastBlanks, bool isLastRun, double& runWidth);
  void placeLine(KvMTextLine& line, KvGePoint3d& pen, bool centre, bool right, bool isFirstLine,
                 const ParagraphProps& paragraph, double width);
  void placeParagraph(MTextParagraph& paragraph, KvGePoint3d& pen, bool centre, bool right,
                      double width);
  // A column of vertical text down from the pen (from its middle or bottom with the flags);
  // the pen then moves right by the line's advance.
  void placeLineVertical(KvMTextLine& line, KvGePoint3d& pen, bool middle, bool bottom);
};

void Placer::placeLineVertical(KvMTextLine& line, KvGePoint3d& p, bool middle, bool bottom) {
  const double length = line.penAdvance - line.trailingBearing;
  double y = p.y;
  if (middle) y += length / 2.0;
  if (bottom) y += length;
  const size_t before = output.size();
  for (size_t r = 0; r < line.runs.size(); ++r) {
    TextRun run = line.runs[r];
    run.isVertical = 1;
    run.measure(r == 0);
    double runWidth = run.width;
    placeRun(run, KvGePoint3d(p.x - run.leadingOffset, y, p.z), output, false,
             r + 1 == line.runs.size(), runWidth);
    y -= runWidth;
  }
  if (output.size() > before) {
    TextProps& last = output.back();
    last.isLineBreak = 1;
    if (last.text && !last.isStacked) {
      std::u16string text(last.text, size_t(last.textLength));
      while (!text.empty() && text.back() == u' ') text.pop_back();
      if (int32_t(text.size()) != last.textLength) setText(last, text);
    }
  }
  p.x += line.baselineAdvance;
}

void Placer::placeRun(const TextRun& run, const KvGePoint3d& position,
                      std::vector<TextProps>& out, bool, bool isLastRun, double& runWidth) {
  const TextProps* F = run.first();
  if (!F) return;
  if (F->isLineBreak || F->isTab || F->isParagraphBreak || F->isColumnBreak) {
    TextProps copy(*F);
    copy.location = position;
    copy.updateAbsoluteExtents();
    // Underlined text goes on under the room a tab takes: its decoration spans the tab's width
    // from where the tab starts, before the line moves the tab's location to its stop.
    if (F->isTab && F->underlineTo - F->underlineFrom > kTol) finishForDrawing(copy);
    if (F->isTab) copy.drawAdvance = F->drawAdvance;
    out.push_back(copy);
    return;
  }
  if (F->isStacked) {
    TextProps stacked(*F);
    stacked.location = position;
    // Down a column the pen marks the top of the cell: the stack hangs below it.
    if (run.isVertical) stacked.location.y -= F->advance;
    TextProps upper, lower;
    stacked.splitStack(upper, lower);
    if (upper.hasText()) out.push_back(upper);
    if (lower.hasText()) out.push_back(lower);
    return;
  }
  TextProps placed(*F);
  std::u16string text = joinedText(run);
  setText(placed, text);
  if (run.fragments.size() > 1 || placed.style.isUnderlined() || placed.style.isOverlined() ||
      placed.style.isStrikeThrough()) {
    if (placed.style.isUnderlined() || placed.style.isOverlined() ||
        placed.style.isStrikeThrough()) {
      std::u16string decorated = text;
      if (isLastRun)
        while (!decorated.empty() && decorated.back() == u' ') decorated.pop_back();
      if (decorated.empty()) {
        placed.style.assignUnderline(false);
        placed.style.assignOverline(false);
        placed.style.assignStrikeThrough(false);
      } else {
        TextProps measured(placed);
        setText(measured, decorated);
        measured.measure(context, true);
        placed.underlineFrom = measured.underlineFrom;
        placed.underlineTo = measured.underlineTo;
        placed.overlineFrom = measured.overlineFrom;
        placed.overlineTo = measured.overlineTo;
      }
    }
    if (run.fragments.size() > 1 && !aboutZero(placed.style.slantAngle())) {
      TextProps measured(placed);
      measured.measure(context, true);
      runWidth = measured.advance;
    }
  }
  placed.location = position;
  finishForDrawing(placed);
  out.push_back(placed);
}

void Placer::placeLine(KvMTextLine& line, KvGePoint3d& p, bool centre, bool right,
                       bool isFirstLine, const ParagraphProps& paragraph, double W) {
  const double ri = paragraph.wraps ? paragraph.rightIndent : 0.0;
  const double s = isFirstLine ? paragraph.firstLineStart() : paragraph.leftIndentStart();
  const double ink = line.inkWidth;
  const double sx = line.startX;
  const double avail = W - ri;
  const bool spread = paragraph.hasAlignment &&
                      (paragraph.alignment == 5 || (paragraph.alignment == 4 && !line.lastInParagraph));
  double x = 0.0, o = 0.0;
  if (!spread) {
    if (right) {
      if (W - (s + ri) - ink <= kTol) {
        x = p.x - ink;
        if (!aboutZero(s + ri)) x -= W;
      } else {
        x = p.x - ri - ink;
      }
      o = x - sx;
    } else if (centre) {
      if (paragraph.firstLineIndent >= 0.0) {
        const double c = s / 2.0 + ri / 2.0;
        if (W - c <= ink) {
          x = p.x - ink / 2.0 + sx;
          if (!aboutZero(c)) x -= W / 2.0;
        } else {
          x = p.x - ri / 2.0 - (ink - s) / 2.0;
        }
        o = x;
      } else {
        x = p.x - ri / 2.0 - (ink - s) / 2.0;
        o = x - sx;
      }
    } else {
      x = p.x + sx;
      o = p.x;
    }
  } else {
    if (centre) x = p.x - W / 2.0, o = x - sx;
    else if (right) x = p.x - W, o = x - sx;
    else x = p.x + sx, o = p.x;
  }
  p.y -= line.baselineAdvance;
  std::vector<TextProps> placed;
  double gap = 0.0;
  constexpr size_t kNoTabRun = size_t(-1);
  size_t lastTabRun = kNoTabRun;
  double lastTabStop = 0.0;
  if (spread) {
    // Only the text after the last tab spreads; what stands before it keeps its tab stops.
    int32_t characters = 0, blanks = 0;
    for (size_t r = 0; r < line.runs.size(); ++r) {
      const TextProps* lead = line.runs[r].first();
      if (lead && lead->isTab) {
        characters = blanks = 0;
        lastTabRun = r;
        lastTabStop = lead->drawAdvance;
        continue;
      }
      // A stacked fraction spreads as one character: a distributed line gaps it on both sides.
      if (lead && lead->isStacked) {
        ++characters;
        continue;
      }
      int32_t b = 0;
      characters += line.runs[r].countCharacters(b, r + 1 == line.runs.size());
      blanks += b;
    }
    const double space = lastTabRun == kNoTabRun
                             ? avail - (ink + s)
                             : avail - (lastTabStop + line.visibleWidth(lastTabRun + 1));
    if (paragraph.alignment == 5 && characters > 1) gap = space / (characters - 1);
    if (paragraph.alignment == 4 && blanks > 0) gap = space / blanks;
    if (!(gap > kTol)) {
      gap = 0.0;
      if (paragraph.alignment == 5 && (ink > avail || characters <= 1)) {
        if (paragraph.hasHangingIndent()) {
          x = p.x + avail / 2.0 - ri / 2.0 - (ink - s) / 2.0;
          o = x - sx;
        } else {
          x = p.x + avail / 2.0 - ink / 2.0;
        }
      }
      if (right) x -= ink;
      else if (centre) x -= ink / 2.0;
    }
  }
  for (size_t r = 0; r < line.runs.size(); ++r) {
    TextRun& run = line.runs[r];
    run.measure(r == 0);
    double runWidth = run.width + run.bearingShift;
    if (r > 0 && !placed.empty() && placed.back().isTab) {
      x = o + placed.back().drawAdvance;
      placed.back().location.x = x;
      if (run.first()) x -= run.first()->extentsLow[0];
    } else {
      x -= run.leadingOffset;
    }
    double y = p.y;
    if (run.verticalAlignment == 1) y += (line.lineHeight(line.spacingStyle) - run.height) / 2.0;
    if (run.verticalAlignment == 2) y += line.lineHeight(line.spacingStyle) - run.height;
    const bool afterLastTab = lastTabRun == kNoTabRun || r > lastTabRun;
    if (gap > 0.0 && afterLastTab && run.first() && !run.first()->isTab &&
        !run.first()->isStacked) {
      // Spread: each character (distributed) or each blank-ended piece (justified) on its own.
      const std::u16string text = joinedText(run);
      const bool distributed = paragraph.alignment == 5;
      size_t begin = 0;
      while (begin < text.size()) {
        size_t end = begin + 1;
        if (!distributed) {
          const size_t blank = text.find(u' ', begin);
          end = blank == std::u16string::npos ? text.size() : blank + 1;
        }
        TextProps piece(*run.first());
        setText(piece, std::u16string_view(text).substr(begin, end - begin));
        piece.measure(context, true);
        piece.location = KvGePoint3d(x, y, p.z);
        finishForDrawing(piece);
        placed.push_back(piece);
        x += piece.advance;
        if (distributed || text[end - 1] == u' ') x += gap;
        begin = end;
      }
      continue;
    }
    placeRun(run, KvGePoint3d(x, y, p.z), placed, isFirstLine && r == 0,
             r + 1 == line.runs.size(), runWidth);
    x += runWidth;
    // Justified lines widen only their blanks; a stack is no blank.
    if (gap > 0.0 && afterLastTab && paragraph.alignment == 5 && run.first() &&
        run.first()->isStacked)
      x += gap;
  }
  // Fragments that format alike join; the blanks that end the line lose their decorations.
  std::vector<TextProps> merged;
  for (TextProps& f : placed) {
    // A spread line keeps its pieces where the gaps put them.
    if (!merged.empty() && !(gap > 0.0)) {
      TextProps& last = merged.back();
      if (!last.isTab && !f.isTab && !last.isFieldText && !f.isFieldText && last.hasText() &&
          f.hasText() && !last.isStacked && !f.isStacked && last.sameFormatting(f, true) &&
          aboutZero(last.location.y - f.location.y)) {
        std::u16string text(last.text, size_t(last.textLength));
        text.append(f.text, size_t(f.textLength));
        setText(last, text);
        last.underlineEnd = f.underlineEnd;
        if (f.hasOverline) last.overlineEnd = f.overlineEnd;
        if (f.hasStrike) last.strikeEnd = f.strikeEnd;
        continue;
      }
    }
    merged.push_back(f);
  }
  // A spread line too: the blanks a distributed line ends in are not underlined either, as on
  // every other line.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    if (it->isTab) continue;
    std::u16string text = it->text ? std::u16string(it->text, size_t(it->textLength)) : u"";
    while (!text.empty() && isWhite(text.back())) text.pop_back();
    if (text.empty()) {
      it->hasUnderline = it->hasOverline = 0;
      continue;
    }
    if (int32_t(text.size()) != it->textLength && (it->hasUnderline || it->hasOverline)) {
      setText(*it, text);
      it->measure(context, true);
      const double end = it->location.x + it->rawAdvance;
      if (it->hasUnderline) it->underlineEnd.x = end;
      if (it->hasOverline) it->overlineEnd.x = end;
      it->updateAbsoluteExtents();
    }
    break;
  }
  if (!merged.empty()) {
    TextProps& last = merged.back();
    last.isLineBreak = 1;
    if (last.text && !last.isStacked) {
      std::u16string text(last.text, size_t(last.textLength));
      while (!text.empty() && text.back() == u' ') text.pop_back();
      if (int32_t(text.size()) != last.textLength) setText(last, text);
    }
  }
  for (TextProps& f : merged) output.push_back(std::move(f));
}

void Placer::placeParagraph(MTextParagraph& paragraph, KvGePoint3d& pen, bool centre, bool right,
                            double W) {
  pen.y -= paragraph.props.spaceBeforeValue();
  KvGePoint3d local = pen;
  const ParagraphProps& props = paragraph.props;
  applyParagraphAlignment(props, local.x, centre, right, W);
  for (size_t i = 0; i < paragraph.lines.size(); ++i) {
    placeLine(paragraph.lines[i], local, centre, right, i == 0, props, W);
  }
  pen.y = local.y - props.spaceAfterValue();
}

}  // namespace

namespace {

// Parses, measures and breaks the contents into the paragraphs' lines at the reference width,
// with the column flag as the caller set it.
void prepareParagraphs(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                       const TextProps& initialStyle, bool plain, KvString& prepared,
                       TextPropsList& fragments, std::vector<MTextParagraph>& paragraphs) {
  prepared = kvMTextPrepareContents(params.contents);
  const KvString& contents = prepared;
  TextPropsStack stack(initialStyle);
  KvMTextIterator iterator(contents.wideText(), contents.length(), database,
                           initialStyle.style.font().get(), initialStyle.style.bigFont().get(),
                           kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  iterator.parseFields = params.hasFieldContents;
  KvArray<ParagraphProps> props;
  iterator.parseFragments(fragments, stack, props, plain);
  iterator.measureFragments(fragments, context, true);
  Pass pass{context, params, fragments};
  pass.wrapping = !(params.columnLayout == 0 && params.referenceWidth * 10.0 <= params.textHeight);
  pass.buildParagraphs(props, paragraphs);
}

}  // namespace

void layoutParagraphs(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                      const TextProps& initialStyle, bool plain, KvString& prepared,
                      TextPropsList& fragments, std::vector<MTextParagraph>& paragraphs) {
  params.columnLayout = 0;
  prepareParagraphs(context, database, params, initialStyle, plain, prepared, fragments,
                    paragraphs);
  measureBlock(paragraphs, params);
  params.lastColumnIndex = 1;
}

namespace {

// The last fragment ends no line; the glyph box in the unrotated frame goes to the parameter
// block (for the background and frame), then the fragments go into the world about the location.
void finishPlacement(KvMTextRendererData& params, KvMTextPlacedFragments& output) {
  if (!output.empty()) output.back().isLineBreak = 0;
  // The glyph box in the unrotated frame, for the background and frame. It is taken after every
  // layout, not only for a filled or framed text that does not wrap: its one reader, the
  // background, uses it under that very rule, so the box is the same wherever it is read.
  bool any = false;
  for (TextProps& f : output) {
    if (!f.hasText()) continue;
    f.updateAbsoluteExtents();
    if (!any) {
      params.textExtents[0] = f.extentsLowAbs;
      params.textExtents[1] = f.extentsHighAbs;
      any = true;
      continue;
    }
    KvGePoint3d& lo = params.textExtents[0];
    KvGePoint3d& hi = params.textExtents[1];
    lo = KvGePoint3d(std::min(lo.x, f.extentsLowAbs.x), std::min(lo.y, f.extentsLowAbs.y), lo.z);
    hi = KvGePoint3d(std::max(hi.x, f.extentsHighAbs.x), std::max(hi.y, f.extentsHighAbs.y), hi.z);
  }
  if (!any) params.textExtents[0] = params.textExtents[1] = params.location;
  // Into the world: the text's axes about its location.
  KvGeVector3d xAxis, yAxis, normal;
  KvGeMatrix3d rotation;
  params.computeAxes(xAxis, yAxis, normal, &rotation);
  if (rotation.isEqualTo(KvGeMatrix3d())) return;
  for (TextProps& f : output) {
    f.location = rotation * f.location;
    if (f.hasUnderline) f.underlineStart = rotation * f.underlineStart, f.underlineEnd = rotation * f.underlineEnd;
    if (f.hasOverline) f.overlineStart = rotation * f.overlineStart, f.overlineEnd = rotation * f.overlineEnd;
    if (f.hasStrike) f.strikeStart = rotation * f.strikeStart, f.strikeEnd = rotation * f.strikeEnd;
  }
}

}  // namespace

void layoutHorizontal(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                      const TextProps& initialStyle, bool plain, KvMTextPlacedFragments& output) {
  output.clear();
  KvString prepared;
  TextPropsList fragments;
  std::vector<MTextParagraph> paragraphs;
  layoutParagraphs(context, database, params, initialStyle, plain, prepared, fragments,
                   paragraphs);
  const double height = params.actualHeight;
  // Lines go down from the top of the block: the top row of attachments (1 to 3) starts at the
  // location, the middle row half the height above it, the bottom row the whole height.
  KvGePoint3d pen = params.location;
  const int32_t a = params.attachment >= 1 && params.attachment <= 9 ? params.attachment : 1;
  if (a >= 4 && a <= 6) pen.y += height / 2.0;
  if (a >= 7) pen.y += height;
  const bool centre = a == 2 || a == 5 || a == 8;
  const bool right = a == 3 || a == 6 || a == 9;
  Placer placer{context, params, output};
  for (MTextParagraph& paragraph : paragraphs) {
    KvGePoint3d start(params.location.x, pen.y, params.location.z);
    placer.placeParagraph(paragraph, start, centre, right, params.referenceWidth);
    pen.y = start.y;
  }
  finishPlacement(params, output);
}

void layoutVertical(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                    const TextProps& initialStyle, bool plain, KvMTextPlacedFragments& output) {
  output.clear();
  params.isVertical = 1;
  params.columnLayout = 0;
  TextProps initial(initialStyle);
  initial.style.assignVertical(true);
  KvString prepared;
  TextPropsList fragments;
  std::vector<MTextParagraph> paragraphs;
  prepareParagraphs(context, database, params, initial, plain, prepared, fragments, paragraphs);
  measureBlockVertical(paragraphs, params);
  params.lastColumnIndex = 1;
  // Columns run from the insertion point to the right; the attachment moves the block by its
  // width (none when nothing wraps and the spacing is exact) and starts the columns from their
  // middle or bottom.
  const bool wrapping = !(params.referenceWidth * 10.0 <= params.textHeight);
  const double shift = !wrapping && params.lineSpacingStyle == 2 ? 0.0 : params.actualWidth;
  const int32_t a = params.attachment >= 1 && params.attachment <= 9 ? params.attachment : 1;
  KvGePoint3d pen = params.location;
  if (a == 2 || a == 5 || a == 8) pen.x -= shift / 2.0;
  if (a == 3 || a == 6 || a == 9) pen.x -= shift;
  const bool middle = a >= 4 && a <= 6;
  const bool bottom = a >= 7;
  Placer placer{context, params, output};
  for (MTextParagraph& paragraph : paragraphs) {
    pen.y = params.location.y;
    for (KvMTextLine& line : paragraph.lines) placer.placeLineVertical(line, pen, middle, bottom);
  }
  finishPlacement(params, output);
}

// --- columns ------------------------------------------------------------------------------------

void layoutInColumns(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                     MTextColumnData& columns, const TextProps& initialStyle,
                     double ownTextHeight, int32_t ownSpacingStyle,
                     KvMTextPlacedFragments& output) {
  output.clear();
  const bool isStatic = columns.columnType == 1;
  const bool isDynamic = columns.columnType == 2;
  const bool manual = isDynamic && !columns.autoHeight;
  const int32_t count = MTextColumnData::clampedCount(columns.columnCount);
  params.referenceWidth = columns.columnWidth;
  if (manual && aboutZero(columns.columnWidth)) params.referenceWidth = params.textHeight;
  params.columnLayout = 1;
  KvString prepared;
  TextPropsList fragments;
  std::vector<MTextParagraph> paragraphs;
  prepareParagraphs(context, database, params, initialStyle, false, prepared, fragments,
                    paragraphs);

  // Column bounds: the last index a line may reach and the height that ends a column (negative:
  // none).
  int32_t maxIndex = count - 1;
  double limit = params.definedHeight;
  if (isDynamic) {
    if (columns.autoHeight) {
      maxIndex = 65535;
    } else if (!columns.columnHeights.isEmpty()) {
      limit = columns.columnHeights[0] == 0.0 ? -1.0 : columns.columnHeights[0];
      if (count <= 1) maxIndex = 65535;
    } else {
      maxIndex = 0;
    }
  }
  params.actualHeight = limit;

  columns.columnActualWidths.clear();
  columns.columnActualHeights.clear();
  int32_t index = 0;
  double used = 0.0, widest = 0.0;
  bool pendingBreak = false, firstOfText = true, firstOfColumn = true;
  KvMTextLine* previous = nullptr;
  KvMTextLine* last = nullptr;
  for (MTextParagraph& paragraph : paragraphs) {
    used += paragraph.props.spaceBeforeValue();
    for (KvMTextLine& line : paragraph.lines) {
      line.computeParagraphSpacing(params, firstOfColumn, previous, paragraph.props, true);
      if (firstOfText) params.topHeight = line.highestTop;
      const bool breakAllows = !pendingBreak || (isStatic && index >= maxIndex);
      const bool fits = limit < 0.0 ||
                        used + line.baselineAdvance - line.lowestBottom - limit < -1e-10 ||
                        index >= maxIndex || firstOfText;
      if (breakAllows && fits) {
        used += line.baselineAdvance;
        widest = std::max(widest, line.visibleWidth(0));
        pendingBreak = line.endsColumn != 0;
        line.endsColumn = 0;
      } else {
        ++index;
        columns.columnActualWidths.append(widest);
        columns.columnActualHeights.append(used);
        pendingBreak = line.endsColumn != 0;
        // From here on the flag marks a line that starts a column.
        line.endsColumn = 1;
        line.computeParagraphSpacing(params, true, &line, paragraph.props, false);
        used = line.baselineAdvance;
        widest = line.visibleWidth(0);
        if (manual) {
          limit = index < columns.columnHeights.length() &&
                          !aboutZero(columns.columnHeights[index])
                      ? columns.columnHeights[index]
                      : -1.0;
          params.actualHeight = std::max(params.actualHeight, limit);
        }
      }
      firstOfText = firstOfColumn = false;
      previous = last = &line;
    }
    used += paragraph.props.spaceAfterValue();
  }
  if (isStatic) index = std::max(count - 1, 0);
  columns.columnActualWidths.append(widest);
  columns.columnActualHeights.append(used);
  params.lastColumnIndex = index;
  double lastHeight = used;
  if (last) {
    params.bottomDepth = std::fabs(last->lowestBottom);
    if (ownSpacingStyle == 2)
      lastHeight = used + ownTextHeight / 3.0;
    else if (last->lowestBottom <= 0.0)
      lastHeight = used - last->lowestBottom;
  }
  columns.lastColumnHeight = lastHeight;
  if (index > 0) {
    params.actualWidth = columns.columnWidth * (index + 1) + columns.gutter * index;
  } else {
    params.actualWidth = widest;
    params.actualHeight = lastHeight;
  }
  if (!isStatic) columns.columnCount = columns.columnActualHeights.length();

  // Placement: each column beside the previous one, its top moved by the attachment and its own
  // measured height.
  const int32_t placedCount = std::max<int32_t>(columns.columnCount, 1);
  const double total = columns.gutter * (placedCount - 1) + columns.columnWidth * placedCount;
  const int32_t a = params.attachment >= 1 && params.attachment <= 9 ? params.attachment : 1;
  const bool centreAttachment = a == 2 || a == 5 || a == 8;
  const bool rightAttachment = a == 3 || a == 6 || a == 9;
  double referenceX = params.location.x;
  if (centreAttachment) referenceX = params.location.x - total / 2.0 + columns.columnWidth / 2.0;
  if (rightAttachment) referenceX = params.location.x + columns.columnWidth - total;
  const auto columnTop = [&](int32_t n) {
    const double h = n < columns.columnActualHeights.length() ? columns.columnActualHeights[n] : 0.0;
    double y = params.location.y;
    if (a >= 4 && a <= 6) y += h / 2.0;
    if (a >= 7) y += h;
    return y;
  };
  Placer placer{context, params, output};
  int32_t column = 0;
  double columnX = referenceX;
  KvGePoint3d pen(columnX, columnTop(0), params.location.z);
  for (MTextParagraph& paragraph : paragraphs) {
    pen.y -= paragraph.props.spaceBeforeValue();
    bool centre = centreAttachment, right = rightAttachment;
    KvGePoint3d local = pen;
    local.x = columnX;
    applyParagraphAlignment(paragraph.props, local.x, centre, right, columns.columnWidth);
    for (size_t i = 0; i < paragraph.lines.size(); ++i) {
      KvMTextLine& line = paragraph.lines[i];
      if (line.endsColumn) {
        ++column;
        columnX = referenceX + (columns.columnWidth + columns.gutter) * column;
        local = KvGePoint3d(columnX, columnTop(column), params.location.z);
        if (i == 0) local.y -= paragraph.props.spaceBeforeValue();
        centre = centreAttachment, right = rightAttachment;
        applyParagraphAlignment(paragraph.props, local.x, centre, right, columns.columnWidth);
      }
      placer.placeLine(line, local, centre, right, i == 0, paragraph.props, columns.columnWidth);
    }
    pen.y = local.y - paragraph.props.spaceAfterValue();
  }
  finishPlacement(params, output);
}

// --- contents from the layout -------------------------------------------------------------------

namespace {

// The empty line after a line feed that ends a paragraph holds the break the line before it
// ends with: written again, the break would read back as one more line.
bool repeatsBreakBefore(const MTextParagraph& paragraph, size_t i) {
  if (i == 0 || i >= paragraph.lines.size()) return false;
  const KvMTextLine& line = paragraph.lines[i];
  const KvMTextLine& before = paragraph.lines[i - 1];
  if (line.runs.empty() || before.runs.empty()) return false;
  const TextProps* first = line.runs.front().first();
  return first && first->isLineBreak && first == before.runs.back().last();
}

// Each line is written on its own, so the guard that keeps a "%%" from meeting the letter after
// it ("c", "d" or "p" would make a symbol of them) cannot see across the wrap, where a dropped
// tab can also bring percent signs together: the lines' join needs the same empty group.
void appendLine(KvString& contents, const KvString& line) {
  const std::u16string_view before = contents.view(), after = line.view();
  const bool endsWithPercent = !before.empty() && before.back() == u'%';
  const bool endsWithPair = before.size() >= 2 && before.substr(before.size() - 2) == u"%%";
  const bool symbolLetter = !after.empty() && std::u16string_view(u"cCdDpP").find(after.front()) !=
                                                  std::u16string_view::npos;
  const bool startsWithPercent = !after.empty() && after.front() == u'%';
  if ((endsWithPercent && startsWithPercent) || (endsWithPair && symbolLetter)) contents += u"{}";
  contents += line;
}

}  // namespace

KvString lineToContents(const KvMTextLine& line, const TextProps& previous, KvGiContext& context,
                        bool tabsAsBlanks) {
  KvString out;
  const TextProps* openGroup = nullptr;
  const auto closeGroup = [&] {
    if (openGroup) out += u"}";
    openGroup = nullptr;
  };
  for (const TextProps* blanks : line.givenUpBlanks) blanks->writeFragment(out, openGroup, previous);
  for (const TextRun& run : line.runs) {
    const TextProps* first = run.first();
    if (!first) continue;
    if (first->isColumnBreak || (first->isLineBreak && !first->isParagraphBreak)) {
      closeGroup();
      const KvString codes = first->codesAgainst(previous);
      if (!codes.isEmpty()) out += KvString(u"{") + codes;
      // A line feed: the parser reads it back as a break inside the paragraph, and the text
      // after it as text.
      out += first->isColumnBreak ? u"\\N" : u"\n";
      if (!codes.isEmpty()) out += u"}";
      return out;
    }
    if (first->isParagraphBreak) break;
    if (first->isTab) {
      closeGroup();
      out += u"\t";
      continue;
    }
    if (first->isStacked) {
      closeGroup();
      out += KvString(u"{") + first->codesAgainst(previous) + first->stack.stackCode() + u"}";
      continue;
    }
    for (const TextProps* f : run.fragments) {
      if (f->isLineBreak && !f->isParagraphBreak && !f->isColumnBreak) {
        closeGroup();
        out += u"\n";
        return out;
      }
      if (f->isParagraphBreak || f->isColumnBreak) break;
      if (f->isTab) {
        closeGroup();
        if (tabsAsBlanks)
          out += f->spacesForWidth(f->drawAdvance > 0.0 ? f->drawAdvance : f->advance,
                                   context.database());
        else
          out += u"\t";
        continue;
      }
      f->writeFragment(out, openGroup, previous);
    }
  }
  closeGroup();
  return out;
}

KvString contentsFromLayout(KvMTextRendererData& params, KvGiContext& context,
                            const TextProps& initialStyle, int32_t form) {
  KvDbDatabase* database = context.database();
  TextProps initial(initialStyle);
  initial.style.assignMirroredX(false);
  initial.style.assignMirroredY(false);
  initial.style.assignTextHeight(params.textHeight);
  KvString prepared;
  TextPropsList fragments;
  std::vector<MTextParagraph> paragraphs;
  layoutParagraphs(context, database, params, initial, false, prepared, fragments, paragraphs);

  // The block as the contents will lay out again: the widest pen advance, the lines' advances.
  const double h = params.textHeight;
  double width = 0.0, total = 0.0;
  const KvMTextLine* last = nullptr;
  for (const MTextParagraph& paragraph : paragraphs)
    for (const KvMTextLine& line : paragraph.lines) {
      width = std::max(width, line.penAdvance);
      total += line.baselineAdvance;
      last = &line;
    }
  if (last) {
    if (last->paragraphSpacingKind == 1)
      total += last->gapBelowValue;
    else if (params.lineSpacingStyle == 2)
      total += h / 3.0;
    else
      total += last->lowestBottom <= 0.0 ? -last->lowestBottom : 0.0;
    params.bottomDepth = std::fabs(last->lowestBottom);
  }
  params.actualWidth = width;
  params.actualHeight = total;

  const int32_t a = params.attachment >= 1 && params.attachment <= 9 ? params.attachment : 1;
  const bool centre = a == 2 || a == 5 || a == 8;
  const bool right = a == 3 || a == 6 || a == 9;
  double left = params.location.x;
  if (centre) left -= width / 2.0;
  if (right) left -= width;

  KvString result, separator;
  bool previousIndentedByCode = false;
  // A column break already ends its paragraph: read back, "\N" and a "\P" after it would be
  // two breaks.
  const auto endsWithColumnBreak = [](const MTextParagraph& paragraph) {
    if (paragraph.lines.empty()) return false;
    for (const TextRun& run : paragraph.lines.back().runs)
      for (const TextProps* f : run.fragments)
        if (f->isColumnBreak) return true;
    return false;
  };
  const TextProps* previousProps = &initial;
  for (MTextParagraph& paragraph : paragraphs) {
    bool indentedByCode = false;
    if (form == 0) {
      const KvString codes = paragraph.props.paragraphCode(false);
      separator += codes;
      indentedByCode = !codes.isEmpty();
    }
    result += separator;
    KvMTextPlacedFragments placed;
    Placer placer{context, params, placed};
    KvGePoint3d pen = params.location;
    placer.placeParagraph(paragraph, pen, centre, right, params.referenceWidth);
    // Read back, the lines of a paragraph flow together again and an indent code anywhere in it
    // moves its first line: each line says where the paragraph's first fragment stands, not
    // where the line itself happened to start.
    const double firstIndent = placed.empty() ? 0.0 : placed.front().location.x - left;
    for (size_t i = 0; i < paragraph.lines.size(); ++i) {
      const KvMTextLine& line = paragraph.lines[i];
      if (repeatsBreakBefore(paragraph, i)) continue;
      if (!indentedByCode) {
        double indent = firstIndent;
        if (form == 0) indent += line.leadingBearing;
        if (!placed.empty() && indent > h / 10.0)
          result += initial.indentCode(indent, false, database);
        else if (form == 0 && previousIndentedByCode)
          result += u"\\pi0;";
      }
      appendLine(result, lineToContents(line, *previousProps, context, false));
    }
    separator = endsWithColumnBreak(paragraph) ? KvString() : KvString(u"\\P");
    previousIndentedByCode = indentedByCode;
  }
  // A paragraph break that ends the contents starts no paragraph of its own, so the separators
  // above cannot hold it; without it the contents would read back one break short. A stack
  // without text makes no word, so like codes it leaves the break the last thing laid out.
  const TextProps* lastFragment = nullptr;
  for (const TextProps& f : fragments) {
    const bool structural = f.isTab || f.isLineBreak || f.isParagraphBreak || f.isColumnBreak;
    if (f.hasText() || structural) lastFragment = &f;
  }
  if (lastFragment && lastFragment->isParagraphBreak && !lastFragment->hasText())
    result += u"\\P";
  params.lastColumnIndex = 1;
  return result;
}

KvString columnContents(KvGiContext& context, KvDbDatabase* database, KvMTextRendererData& params,
                        MTextColumnData& columns, const TextProps& initialStyle,
                        int32_t targetVersion) {
  TextProps initial(initialStyle);
  initial.style.assignMirroredX(false);
  initial.style.assignMirroredY(false);
  initial.style.assignTextHeight(params.textHeight);
  const bool isStatic = columns.columnType == 1;
  const bool isDynamic = columns.columnType == 2;
  const bool manual = isDynamic && !columns.autoHeight;
  const bool inColumns = columns.columnType != 0;
  const int32_t count = MTextColumnData::clampedCount(columns.columnCount);
  params.referenceWidth = columns.columnWidth;
  if (manual && aboutZero(columns.columnWidth)) params.referenceWidth = params.textHeight;
  params.columnLayout = 1;
  KvString prepared;
  TextPropsList fragments;
  std::vector<MTextParagraph> paragraphs;
  prepareParagraphs(context, database, params, initial, false, prepared, fragments, paragraphs);

  // The same bounds as the drawing's distribution, except that a manual height too small for a
  // line (below a fifth of the text height) sets no bound.
  const auto boundOf = [&](double height) {
    return height < params.textHeight / 5.0 ? -1.0 : height;
  };
  int32_t maxIndex = count - 1;
  double limit = params.definedHeight;
  if (isDynamic) {
    if (columns.autoHeight) {
      maxIndex = 65535;
    } else if (!columns.columnHeights.isEmpty()) {
      limit = boundOf(columns.columnHeights[0]);
      if (count <= 1) maxIndex = 65535;
    } else {
      maxIndex = 0;
    }
  }
  params.actualHeight = limit;

  // Texts already cut from these very contents stand: those an older file's column entities
  // gave come back as that file had them, whatever fonts are at hand here.
  if (!columns.columnTexts.isEmpty() &&
      std::fabs(kvrxTextChecksum(params.contents) - params.contentsChecksum) <= 1e-10)
    return columns.columnTexts[0];

  const bool writeCodes = targetVersion > 23;
  const bool shortCodes = targetVersion <= 27;
  const auto endsWithColumnBreak = [](const MTextParagraph& paragraph) {
    if (paragraph.lines.empty()) return false;
    for (const TextRun& run : paragraph.lines.back().runs)
      for (const TextProps* f : run.fragments)
        if (f->isColumnBreak) return true;
    return false;
  };
  columns.columnTexts.clear();
  KvString current;
  int32_t index = 0;
  double used = 0.0;
  bool pendingBreak = false, firstOfText = true, firstOfColumn = true;
  bool previousHadCodes = false;
  // The break owed to the previous paragraph: it is written before the next paragraph's first
  // line, in the column that ends there when that line starts a new one, so that the joined
  // texts keep it.
  bool paragraphBreakOwed = false;
  KvMTextLine* previous = nullptr;
  for (MTextParagraph& paragraph : paragraphs) {
    used += paragraph.props.spaceBeforeValue();
    const KvString codes = writeCodes ? paragraph.props.paragraphCode(shortCodes) : KvString();
    for (size_t i = 0; i < paragraph.lines.size(); ++i) {
      KvMTextLine& line = paragraph.lines[i];
      line.computeParagraphSpacing(params, firstOfColumn, previous, paragraph.props, true);
      const bool breakAllows = !pendingBreak || (isStatic && index >= maxIndex);
      const bool fits = limit < 0.0 ||
                        used + line.baselineAdvance - line.lowestBottom - limit < -1e-10 ||
                        index >= maxIndex || firstOfText;
      const bool stays = !inColumns || (breakAllows && fits);
      if (i == 0 && paragraphBreakOwed) current += u"\\P";
      paragraphBreakOwed = false;
      if (stays) {
        used += line.baselineAdvance;
        pendingBreak = line.endsColumn != 0;
      } else {
        ++index;
        columns.columnTexts.append(current);
        // A column that starts inside a paragraph is a text of its own in an older file: it
        // repeats the paragraph's codes, which read back in the joined text change nothing.
        current = i > 0 ? codes : KvString();
        pendingBreak = line.endsColumn != 0;
        line.computeParagraphSpacing(params, true, &line, paragraph.props, false);
        used = line.baselineAdvance;
        if (manual)
          limit =
              index < columns.columnHeights.length() ? boundOf(columns.columnHeights[index]) : -1.0;
      }
      if (i == 0) {
        current += codes;
        // Paragraph settings carry on into the next paragraph: one without codes of its own
        // after one with them starts from no indent again.
        if (codes.isEmpty() && previousHadCodes) current += u"\\pi0;";
      }
      // The lines of one paragraph join without "\P" between them: as paragraphs of their own
      // each wrapped line would take the first-line indent and the space before again.
      if (!repeatsBreakBefore(paragraph, i))
        appendLine(current, lineToContents(line, initial, context, false));
      firstOfText = firstOfColumn = false;
      previous = &line;
    }
    paragraphBreakOwed = !endsWithColumnBreak(paragraph);
    previousHadCodes = !codes.isEmpty();
    used += paragraph.props.spaceAfterValue();
  }
  // A paragraph break that ends the contents starts no paragraph of its own.
  const TextProps* lastFragment = nullptr;
  for (const TextProps& f : fragments) {
    const bool structural = f.isTab || f.isLineBreak || f.isParagraphBreak || f.isColumnBreak;
    if (f.hasText() || structural) lastFragment = &f;
  }
  if (lastFragment && lastFragment->isParagraphBreak && !lastFragment->hasText()) current += u"\\P";
  if (manual && index + 1 < columns.columnCount) columns.columnCount = index + 1;
  if (!current.isEmpty()) columns.columnTexts.append(current);
  return current;
}
