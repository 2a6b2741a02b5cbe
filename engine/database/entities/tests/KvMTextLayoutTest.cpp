// The MText layout: words broken into lines at the reference width, line spacing, the block
// size, attachment and alignment, tab stops. Text is measured with fixed metrics (each character
// advances 0.6 of the height, wide ones a whole height, and its ink fills the box from the
// baseline to the height) so that every expected position is known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvFallbackFont.h"
#include "KvFont.h"
#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvMTextIterator.h"
#include "KvMTextLayout.h"
#include "KvMTextRecords.h"

namespace kvmtextlayouttest {

namespace {

class FixedMetricsContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    KvFallbackFont::textBox(style, text, length, low, high, end);
  }
};

std::string narrow(const TextProps& f) {
  std::string out;
  for (int32_t i = 0; f.text && i < f.textLength; ++i)
    out.push_back(f.text[i] < 0x80 ? char(f.text[i]) : '?');
  return out;
}

struct Laid {
  KvMTextRendererData params;
  KvMTextPlacedFragments fragments;
  size_t lineCount = 0;
};

Laid lay(const char16_t* contents, double width, int attachment = 1, uint16_t spacingStyle = 1,
         double factor = 1.0) {
  Laid laid;
  KvMTextRendererData& p = laid.params;
  p.contents = KvString(contents);
  p.referenceWidth = width;
  p.textHeight = 1.0;
  p.attachment = uint8_t(attachment);
  p.lineSpacingStyle = spacingStyle;
  p.lineSpacingFactor = factor;
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  FixedMetricsContext context;
  layoutHorizontal(context, nullptr, p, initial, false, laid.fragments);
  for (size_t i = 0; i < laid.fragments.size(); ++i)
    if (laid.fragments[i].isLineBreak || i + 1 == laid.fragments.size()) ++laid.lineCount;
  return laid;
}

// The visible texts of the lines, in order, each line's fragments joined.
std::vector<std::string> lineTexts(const Laid& laid) {
  std::vector<std::string> lines(1);
  for (const TextProps& f : laid.fragments) {
    if (f.hasText()) lines.back() += narrow(f);
    if (f.isLineBreak) lines.emplace_back();
  }
  return lines;
}

constexpr double kEps = 1e-9;

}  // namespace

TEST(KvMTextLayout, BreaksWordsAtTheReferenceWidth) {
  struct Case {
    const char16_t* contents;
    double width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // No reference width, or one of at most a tenth of the height: never wraps.
      {u"aaa bbb ccc", 0.0, {"aaa bbb ccc"}},
      {u"aaa bbb ccc", 0.1, {"aaa bbb ccc"}},
      {u"aaa bbb ccc", 5.0, {"aaa bbb", "ccc"}},
      // An over-long word overflows its own line; a line feed right after it adds no empty line.
      {u"abcdefghij kl", 3.0, {"abcdefghij", "kl"}},
      {u"abcdefghij\ncd", 3.0, {"abcdefghij", "cd"}},
      // Blanks at the end of a line do not count against the width.
      {u"aaaa bbbb    ", 5.4, {"aaaa bbbb"}},
      {u"aaaa bbbb c", 5.4, {"aaaa bbbb", "c"}},
      // Explicit breaks; an empty paragraph still makes a line.
      {u"a\\Pb", 0.0, {"a", "b"}},
      {u"a\\P\\Pb", 0.0, {"a", "", "b"}},
      {u"one\\Ptwo three", 8.0, {"one", "two three"}},
      // A line feed that ends a paragraph leaves the empty line after it.
      {u"ab\n\\Pcd", 0.0, {"ab", "", "cd"}},
      {u"ab\n", 0.0, {"ab", ""}},
      {u"ab\ncd\\Pef", 0.0, {"ab", "cd", "ef"}},
      // Blanks alone after a break give way to a word that does not fit behind them...
      {u"aaa\n{\\C1; }cccccc", 4.0, {"aaa", "cccccc"}},
      // ...while a blank after a code stays at the end of the line before, and the words
      // after it keep their lines.
      {u"aaa{\\C1; bbb} cccccc", 4.0, {"aaa", "bbb", "cccccc"}},
  };
  for (const Case& c : cases) {
    const Laid laid = lay(c.contents, c.width);
    std::string name;
    for (const char16_t* p = c.contents; *p; ++p) name.push_back(char(*p));
    EXPECT_EQ(lineTexts(laid), c.lines) << name << " at " << c.width;
  }
}

// Contents that hold a zero character (a separator) go on after it: the parser closes the text
// before it with an empty end-marked fragment, and the layout places what follows as well.
TEST(KvMTextLayout, LaysOutTheTextAfterASeparatorZero) {
  struct Case {
    std::u16string contents;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::u16string(u"ab") + u'\0' + u"cd", {"abcd"}},
      {std::u16string(u"ab") + u'\0' + u"\\Pcd", {"ab", "cd"}},
      {std::u16string(u"ab cd") + u'\0', {"ab cd"}},
  };
  for (const Case& c : cases) {
    Laid laid;
    laid.params.contents = KvString(c.contents);
    ASSERT_EQ(laid.params.contents.length(), int32_t(c.contents.size()));
    laid.params.textHeight = 1.0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutHorizontal(context, nullptr, laid.params, initial, false, laid.fragments);
    EXPECT_EQ(lineTexts(laid), c.lines) << c.contents.size() << " characters";
  }
}

TEST(KvMTextLayout, BreaksOverLongWordsBetweenCharactersOnlyInATable) {
  struct Case {
    const char16_t* contents;
    double width;
    bool table;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Five characters (3.0) fill a width of 3; the sixth goes to the next line.
      {u"abcdefghij kl", 3.0, true, {"abcde", "fghij", "kl"}},
      {u"abcdefghij kl", 3.0, false, {"abcdefghij", "kl"}},
      {u"ab abcdefghijklm", 3.0, true, {"ab", "abcde", "fghij", "klm"}},
      // A width below one character still places one character on each line.
      {u"abc", 0.5, true, {"a", "b", "c"}},
      {u"ab cd", 3.0, true, {"ab cd"}},
      // Blanks alone after a break give way: the word is broken from the line's start.
      {u"aaa\n{\\C1; }cccccccc", 4.0, true, {"aaa", "cccccc", "cc"}},
  };
  for (const Case& c : cases) {
    Laid laid;
    KvMTextRendererData& p = laid.params;
    p.contents = KvString(c.contents);
    p.referenceWidth = c.width;
    p.textHeight = 1.0;
    p.insideTable = c.table ? 1 : 0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutHorizontal(context, nullptr, p, initial, false, laid.fragments);
    std::string name;
    for (const char16_t* q = c.contents; *q; ++q) name.push_back(char(*q));
    EXPECT_EQ(lineTexts(laid), c.lines) << name << (c.table ? " in a table" : "");
  }
}

TEST(KvMTextLayout, MeasuresTheBlock) {
  // One line: width 11 x 0.6, one text height high.
  Laid one = lay(u"aaa bbb ccc", 0.0);
  EXPECT_NEAR(one.params.actualWidth, 6.6, kEps);
  EXPECT_NEAR(one.params.actualHeight, 1.0, kEps);
  EXPECT_NEAR(one.params.topHeight, 1.0, kEps);
  EXPECT_NEAR(one.params.bottomDepth, 0.0, kEps);
  EXPECT_EQ(one.params.lastColumnIndex, 1);
  // Wrapped: the widest line gives the width.
  Laid two = lay(u"aaa bbb ccc", 5.0);
  EXPECT_NEAR(two.params.actualWidth, 4.2, kEps);
  // At-least spacing: 1 for the first line, 5/3 for the second.
  EXPECT_NEAR(two.params.actualHeight, 1.0 + 5.0 / 3.0, kEps);
}

TEST(KvMTextLayout, SpacesLinesExactlyOrAtLeast) {
  // Exactly: the first baseline one height below the top, then 5/3 x factor x height apart,
  // a third of the height under the last.
  for (const double factor : {1.0, 2.0}) {
    const Laid laid = lay(u"a\\Pb\\Pc", 0.0, 1, 2, factor);
    ASSERT_EQ(laid.fragments.size(), 3u);
    EXPECT_NEAR(laid.fragments[0].location.y, -1.0, kEps);
    EXPECT_NEAR(laid.fragments[1].location.y, -1.0 - 5.0 / 3.0 * factor, kEps);
    EXPECT_NEAR(laid.fragments[2].location.y, -1.0 - 10.0 / 3.0 * factor, kEps);
    EXPECT_NEAR(laid.params.actualHeight, 1.0 + 10.0 / 3.0 * factor + 1.0 / 3.0, kEps);
  }
  // At least: the last line's depth (0 for these glyphs) instead of the third.
  const Laid atLeast = lay(u"a\\Pb\\Pc", 0.0, 1, 1, 1.0);
  EXPECT_NEAR(atLeast.params.actualHeight, 1.0 + 10.0 / 3.0, kEps);
  // A trailing line break adds no empty line to the height.
  const Laid trailing = lay(u"a\\Pb\\P", 0.0, 1, 2, 1.0);
  EXPECT_NEAR(trailing.params.actualHeight, 1.0 + 5.0 / 3.0 + 1.0 / 3.0, kEps);
}

TEST(KvMTextLayout, PlacesByAttachment) {
  struct Case {
    int attachment;
    double x, y;  // of "ab" (ink 1.2 wide, 1 high) laid out at (10, 10) without width
  };
  const Case cases[] = {
      {1, 10.0, 9.0}, {2, 9.4, 9.0},  {3, 8.8, 9.0},  {4, 10.0, 9.5}, {5, 9.4, 9.5},
      {6, 8.8, 9.5},  {7, 10.0, 10.0}, {8, 9.4, 10.0}, {9, 8.8, 10.0},
  };
  for (const Case& c : cases) {
    Laid laid;
    laid.params.contents = KvString(u"ab");
    laid.params.textHeight = 1.0;
    laid.params.location = KvGePoint3d(10, 10, 0);
    laid.params.attachment = uint8_t(c.attachment);
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutHorizontal(context, nullptr, laid.params, initial, false, laid.fragments);
    ASSERT_EQ(laid.fragments.size(), 1u) << c.attachment;
    EXPECT_NEAR(laid.fragments[0].location.x, c.x, kEps) << c.attachment;
    EXPECT_NEAR(laid.fragments[0].location.y, c.y, kEps) << c.attachment;
  }
}

TEST(KvMTextLayout, RotatesIntoTheTextsDirection) {
  Laid laid;
  laid.params.contents = KvString(u"ab\\Pcd");
  laid.params.textHeight = 1.0;
  laid.params.location = KvGePoint3d(5, 5, 0);
  laid.params.xDirection = KvGeVector3d(0, 1, 0);
  laid.params.lineSpacingStyle = 2;
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  FixedMetricsContext context;
  layoutHorizontal(context, nullptr, laid.params, initial, false, laid.fragments);
  ASSERT_EQ(laid.fragments.size(), 2u);
  // The first baseline lies one height "below" the top: along -y of the text, which is +x.
  EXPECT_NEAR(laid.fragments[0].location.x, 6.0, kEps);
  EXPECT_NEAR(laid.fragments[0].location.y, 5.0, kEps);
  EXPECT_NEAR(laid.fragments[1].location.x, 6.0 + 5.0 / 3.0, kEps);
}

TEST(KvMTextLayout, AlignsAndSpreadsParagraphs) {
  // Centred and right-aligned paragraphs in a width of 10.
  Laid centred = lay(u"\\pqc;ab", 10.0);
  ASSERT_EQ(centred.fragments.size(), 1u);
  EXPECT_NEAR(centred.fragments[0].location.x, 5.0 - 0.6, kEps);
  Laid right = lay(u"\\pqr;ab", 10.0);
  ASSERT_EQ(right.fragments.size(), 1u);
  EXPECT_NEAR(right.fragments[0].location.x, 10.0 - 1.2, kEps);
  // A distributed line spreads its characters over the width, also the last one.
  Laid distributed = lay(u"\\pqd;ab", 10.0);
  ASSERT_EQ(distributed.fragments.size(), 2u);
  EXPECT_NEAR(distributed.fragments[0].location.x, 0.0, kEps);
  EXPECT_NEAR(distributed.fragments[1].location.x, 10.0 - 0.6, kEps);
  // A justified paragraph's last line is not spread; the lines before it are.
  Laid justified = lay(u"\\pqj;aa bb cc", 4.5);
  const std::vector<std::string> lines = lineTexts(justified);
  ASSERT_EQ(lines.size(), 2u);
  const TextProps& last = justified.fragments.back();
  EXPECT_EQ(narrow(last), "cc");
  EXPECT_NEAR(last.location.x, 0.0, kEps);
  // First line "aa bb": the blank's gap widens so that "bb" ends at the right edge.
  const TextProps& bb = justified.fragments[justified.fragments.size() - 2];
  EXPECT_EQ(narrow(bb), "bb");
  EXPECT_NEAR(bb.location.x + 1.2, 4.5, kEps);
}

// The blanks that end a line carry no underline: the line under the last word stops where its
// letters do, and a fragment of blanks alone there has none. Each character advances 0.6.
TEST(KvMTextLayout, BlanksEndingALineAreNotUnderlined) {
  const struct {
    const char16_t* contents;
    double width;
  } cases[] = {
      {u"\\Labc   \\Pdef", 0.0},
      {u"\\Labc   \ndef", 0.0},
      {u"\\Labc{\\C1;   }\ndef", 0.0},
      {u"\\Labc   ghij", 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.contents).toAnsi());
    const Laid laid = lay(c.contents, c.width);
    const TextProps* word = nullptr;
    // The first line's fragments; the last of them marks the line's end.
    for (const TextProps& f : laid.fragments) {
      if (f.hasUnderline) {
        const std::string text = narrow(f);
        if (text.find_first_not_of(' ') == std::string::npos)
          ADD_FAILURE() << "blanks at the line's end keep their underline";
        else
          word = &f;
      }
      if (f.isLineBreak) break;
    }
    ASSERT_NE(word, nullptr);
    EXPECT_NEAR(word->underlineEnd.x - word->location.x, 3 * 0.6, kEps);
  }
}

TEST(KvMTextLayout, FindsTabStops) {
  ParagraphProps p;
  p.tabInterval = 4.0;
  // The next multiple after x; a multiple reached exactly takes the next one.
  EXPECT_DOUBLE_EQ(p.nextTabStop(3.0, 3.0, false).position, 4.0);
  EXPECT_DOUBLE_EQ(p.nextTabStop(4.0, 4.0, false).position, 8.0);
  EXPECT_DOUBLE_EQ(p.nextTabStop(0.0, 0.0, false).position, 4.0);
  p.tabInterval = 0.0;
  EXPECT_DOUBLE_EQ(p.nextTabStop(2.5, 2.5, false).position, 2.5 + 1e-5);
  // Explicit stops beyond the lookup position, unless too close to x.
  p.tabInterval = 4.0;
  p.tabStops.append(TabStop{1.0, 0, 0});
  p.tabStops.append(TabStop{6.0, 2, 0});
  EXPECT_DOUBLE_EQ(p.nextTabStop(2.0, 2.0, false).position, 6.0);
  EXPECT_EQ(p.nextTabStop(2.0, 2.0, false).kind, 2);
  EXPECT_DOUBLE_EQ(p.nextTabStop(2.0, 2.0, true).position, 4.0);
  EXPECT_DOUBLE_EQ(p.nextTabStop(7.0, 7.0, false).position, 8.0);
  // A tab in text moves the following word to the stop.
  Laid tabbed = lay(u"a\tb", 0.0);
  ASSERT_GE(tabbed.fragments.size(), 2u);
  EXPECT_NEAR(tabbed.fragments.back().location.x, 4.0, kEps);
}

// Where the word after a tab starts: a hanging paragraph's first tab stops at the left indent;
// a tab that starts a line and whose stop lies past the right edge is dropped.
TEST(KvMTextLayout, TabsStopAtTheHangingIndentOrGoWhenPastTheEdge) {
  const struct {
    const char* what;
    const char16_t* contents;
    double width;
    double stop;  // where the ink of "b" starts
  } cases[] = {
      {"hanging indent", u"\\pxi-1,l2;a\tb", 0.0, 2.0},
      {"no hanging indent", u"\\pxl2;a\tb", 0.0, 4.0},
      {"past the edge at a line's start", u"\tb", 2.0, 0.0},
      // "aaaaaaa" ends at 4.2 and the stop at 8 lies past 5: the tab and its word start the next
      // line, whose stop is 4, rather than the tab being dropped and "b" running on at 4.2.
      {"past the edge after text", u"aaaaaaa\tb", 5.0, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Laid laid = lay(c.contents, c.width);
    const TextProps* b = nullptr;
    for (const TextProps& f : laid.fragments)
      if (narrow(f) == "b") b = &f;
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->location.x + b->extentsLow[0], c.stop, kEps);
  }
}

// A centred or right-aligned tab stop places the text up to the next tab or break about the
// stop, every word of it, not only the word right after the tab. Each character advances 0.6.
TEST(KvMTextLayout, AlignedTabStopsMeasureTheWordsUpToTheNextTab) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    double firstWordX;  // where "ab" starts
  };
  const Case cases[] = {
      // "ab cd" is 5 characters wide: 3.0.
      {"right stop", u"\\pxtr10;\tab cd", 20.0, 10.0 - 3.0},
      {"centred stop", u"\\pxtc10;\tab cd", 20.0, 10.0 - 3.0 / 2.0},
      {"the next tab ends the text", u"\\pxtr10,r15;\tab cd\tef", 20.0, 10.0 - 3.0},
      {"a break ends the text", u"\\pxtr10;\tab\\Pcd", 20.0, 10.0 - 1.2},
      // "ab cdefghijklmn" is 9.0 wide; within a width of 12 it all counts...
      {"words that fit count", u"\\pxtr10;\tab cdefghijklmn", 12.0, 10.0 - 9.0},
      // ...within 8 the long word goes to the next line and only "ab" (ink 1.2) counts.
      {"a word past the right edge does not", u"\\pxtr6;\tab cdefghijklmn", 8.0, 6.0 - 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, c.width);
    const TextProps* ab = nullptr;
    for (const TextProps& f : laid.fragments)
      if (narrow(f).rfind("ab", 0) == 0) ab = &f;
    ASSERT_NE(ab, nullptr);
    EXPECT_NEAR(ab->location.x, c.firstWordX, kEps);
  }
}

// In a column of vertical text a stacked fraction hangs below the pen like every other glyph:
// its baseline is one stack advance (one and a half stack heights less a sixth of the part
// height s) below the top of the column. Parts of height s stack 2s high, plus s/3 with a bar.
TEST(KvMTextLayout, VerticalColumnsHangStacksBelowTheTop) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double upperY, lowerY;  // in part heights s, the column's top at 0
  };
  const Case cases[] = {
      // H = 7s/3, baseline at -(3H/2 - s/6) = -10s/3; the bar at H/2 above it.
      {"fraction", u"\\S1/2;", -10.0 / 3.0 + 1.0 / 6.0 + 7.0 / 6.0,
       -10.0 / 3.0 + 7.0 / 6.0 - 1.0 / 6.0 - 1.0},
      {"tolerance", u"\\S1^2;", -10.0 / 3.0 + 1.0 / 6.0 + 7.0 / 6.0,
       -10.0 / 3.0 + 7.0 / 6.0 - 1.0 / 6.0 - 1.0},
      // H = 2s, baseline at -(3 - 1/6)s; the upper part H/2 above it.
      {"diagonal", u"\\S1#2;", -(3.0 - 1.0 / 6.0) + 1.0, -(3.0 - 1.0 / 6.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData params;
    params.contents = KvString(c.contents);
    params.textHeight = 1.0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    KvMTextPlacedFragments out;
    layoutVertical(context, nullptr, params, initial, false, out);
    const TextProps* upper = nullptr;
    const TextProps* lower = nullptr;
    for (const TextProps& f : out) {
      if (narrow(f) == "1") upper = &f;
      if (narrow(f) == "2") lower = &f;
    }
    ASSERT_TRUE(upper && lower);
    const double partHeight = upper->style.textHeight();
    ASSERT_GT(partHeight, 0.0);
    EXPECT_NEAR(upper->location.y, c.upperY * partHeight, kEps);
    EXPECT_NEAR(lower->location.y, c.lowerY * partHeight, kEps);
  }
}

// A justified line that holds a tab spreads only the text after its last tab, so that this text
// ends at the right edge; the words before the tab keep their places. Each character advances
// 0.6; the default tab stop is 4.
TEST(KvMTextLayout, JustifiedLinesSpreadOnlyTheTextAfterTheLastTab) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    std::vector<std::pair<std::string, double>> starts;  // fragment text, its x
  };
  const double eleven = 11 * 0.6;  // "cd ef gh ij" without the trailing blank
  const Case cases[] = {
      // After the tab at 4: three gaps share 12 - (4 + 6.6).
      {"one tab", u"\\pxqj;a b\tcd ef gh ij kl mn", 12.0,
       {{"a ", 0.0}, {"b", 1.2}, {"ij", 4.0 + 3 * 1.8 + (12.0 - 4.0 - eleven)}}},
      // Before the last tab nothing spreads, not even the text between two tabs.
      {"two tabs", u"\\pxqj;a b\tc d\tcd ef gh ij kl mn", 16.0,
       {{"a ", 0.0}, {"b", 1.2}, {"c ", 4.0}, {"d", 5.2},
        {"ij", 8.0 + 3 * 1.8 + (16.0 - 8.0 - eleven)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, c.width);
    for (const auto& [text, x] : c.starts) {
      const TextProps* found = nullptr;
      for (const TextProps& f : laid.fragments)
        if (!found && narrow(f) == text) found = &f;
      ASSERT_NE(found, nullptr) << text;
      EXPECT_NEAR(found->location.x, x, kEps) << text;
    }
  }
}

// A stacked fraction in a spread line is one unit: a distributed line puts the same gap on each
// side of it and still ends at the right edge; a justified line widens only its blanks. Where
// the stack and the word after it stand in the unspread line gives the stack's advance.
TEST(KvMTextLayout, SpreadLinesKeepAStackedFractionAsOneUnit) {
  const Laid plainLine = lay(u"a\\S1/2;b", 10.0);
  const auto find = [](const Laid& laid, const char* text) -> const TextProps* {
    for (const TextProps& f : laid.fragments)
      if (narrow(f) == text) return &f;
    return nullptr;
  };
  const TextProps* plainUpper = find(plainLine, "1");
  const TextProps* plainB = find(plainLine, "b");
  ASSERT_TRUE(plainUpper && plainB);
  const double stackAdvance = plainB->location.x - 0.6;
  const double upperOffset = plainUpper->location.x - 0.6;
  ASSERT_GT(stackAdvance, 0.0);
  struct Case {
    const char* name;
    const char16_t* contents;
    double upperX, bX;
  };
  const double distributedGap = (10.0 - 1.2 - stackAdvance) / 2.0;
  const double justifiedGap = 10.0 - 1.2 - 0.6 - stackAdvance;  // one blank takes it all
  const Case cases[] = {
      {"distributed", u"\\pxqd;a\\S1/2;b", 0.6 + distributedGap + upperOffset, 10.0 - 0.6},
      // The long word goes to the next line, so this one is spread.
      {"justified, the blank before the stack", u"\\pxqj;a \\S1/2;b cccccccccccccc",
       1.2 + justifiedGap + upperOffset, 10.0 - 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, 10.0);
    const TextProps* upper = find(laid, "1");
    const TextProps* b = find(laid, "b");
    ASSERT_TRUE(upper && b);
    EXPECT_NEAR(upper->location.x, c.upperX, kEps);
    EXPECT_NEAR(b->location.x, c.bX, kEps);
  }
}

// A distributed line with nothing to spread is centred in the width; with a hanging indent the
// centre takes the first line's start into account. One character: ink 0.6.
TEST(KvMTextLayout, DistributedLinesWithoutGapsCentreInTheWidth) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double x;
  };
  const Case cases[] = {
      {"no indent", u"\\pxqd;a", 10.0 / 2.0 - 0.6 / 2.0},
      // Left indent 2, first line -1: the first line starts at 1.
      {"hanging indent", u"\\pxi-1,l2,qd;a", 10.0 / 2.0 - (0.6 - 1.0) / 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, 10.0);
    const TextProps* a = nullptr;
    for (const TextProps& f : laid.fragments)
      if (narrow(f) == "a") a = &f;
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->location.x, c.x, kEps);
  }
}

// An underlined or overlined tab carries its line across the room it takes, from the pen where
// the tab starts to the stop, at the height of the text's line; a tab is no blank, so one that
// ends a line keeps it too. Each character advances 0.6; the default tab stop is 4.
TEST(KvMTextLayout, DecoratedTabsDrawTheirLineUpToTheStop) {
  struct Case {
    const char* name;
    const char16_t* contents;
    bool underline, overline;
  };
  const Case cases[] = {
      {"underlined", u"\\La\tb", true, false},
      {"overlined", u"\\Oa\tb", false, true},
      {"both", u"\\L\\Oa\tb", true, true},
      {"the group closed before the tab", u"{\\La}\tb", false, false},
      {"a tab that ends the text", u"\\La\t", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, 0.0);
    const TextProps* tab = nullptr;
    const TextProps* a = nullptr;
    for (const TextProps& f : laid.fragments) {
      if (f.isTab) tab = &f;
      if (narrow(f) == "a") a = &f;
    }
    ASSERT_TRUE(tab && a);
    EXPECT_EQ(tab->hasUnderline != 0, c.underline);
    EXPECT_EQ(tab->hasOverline != 0, c.overline);
    if (c.underline) {
      ASSERT_TRUE(a->hasUnderline);
      EXPECT_NEAR(tab->underlineStart.x, 0.6, kEps);
      EXPECT_NEAR(tab->underlineEnd.x, 4.0, kEps);
      EXPECT_NEAR(tab->underlineStart.y, a->underlineStart.y, kEps);
      EXPECT_NEAR(tab->underlineEnd.y, a->underlineEnd.y, kEps);
    }
    if (c.overline) {
      ASSERT_TRUE(a->hasOverline);
      EXPECT_NEAR(tab->overlineStart.x, 0.6, kEps);
      EXPECT_NEAR(tab->overlineEnd.x, 4.0, kEps);
      EXPECT_NEAR(tab->overlineStart.y, a->overlineStart.y, kEps);
    }
  }
}

namespace {

// Vertical text laid out at a reference width, which is the length of a column. The fixed
// metrics put each character one text height down the column.
Laid layDown(const char16_t* contents, double length, int attachment = 1, bool table = false) {
  Laid laid;
  KvMTextRendererData& p = laid.params;
  p.contents = KvString(contents);
  p.referenceWidth = length;
  p.textHeight = 1.0;
  p.attachment = uint8_t(attachment);
  p.insideTable = table ? 1 : 0;
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  FixedMetricsContext context;
  layoutVertical(context, nullptr, p, initial, false, laid.fragments);
  return laid;
}

}  // namespace

// Columns of vertical text fill down to the reference width as lines fill across it: a word
// that would pass the end starts the next column, blanks ending a column do not count, a line
// break right after an over-long word makes no empty column, and blanks after such a word stay
// in its column.
TEST(KvMTextLayout, BreaksVerticalTextIntoColumnsAtTheReferenceWidth) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double length;
    bool table;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"words that pass the end start a column", u"aaaa bbbb cc", 6.0, false,
       {"aaaa", "bbbb", "cc"}},
      // "b " ends at 4 but its ink at 3.
      {"blanks ending a column do not count", u"a b c", 3.5, false, {"a b", "c"}},
      {"no reference width", u"aaaa bbbb cc", 0.0, false, {"aaaa bbbb cc"}},
      {"a reference width of a tenth of the height", u"aaaa bbbb", 0.1, false, {"aaaa bbbb"}},
      {"an over-long word overflows its column", u"abcdefgh cc", 4.0, false, {"abcdefgh", "cc"}},
      {"a line break right after an over-long word", u"abcdefgh\ncc", 4.0, false,
       {"abcdefgh", "cc"}},
      {"two line breaks after an over-long word", u"abcdefgh\n\ncc", 4.0, false,
       {"abcdefgh", "", "cc"}},
      {"blanks after an over-long word", u"abcdefgh{\\C1; }cc", 4.0, false, {"abcdefgh", "cc"}},
      {"in a table an over-long word breaks between characters", u"abcdefgh", 3.0, true,
       {"abc", "def", "gh"}},
      {"a line feed ending a paragraph", u"ab\n\\Pcd", 0.0, false, {"ab", "", "cd"}},
      {"blanks alone after a break give way", u"aaa\n{\\C1; }cccccc", 4.0, false,
       {"aaa", "cccccc"}},
      {"blanks alone after a break give way in a table", u"aaa\n{\\C1; }cccccccc", 4.0, true,
       {"aaa", "cccc", "cccc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineTexts(layDown(c.contents, c.length, 1, c.table)), c.columns);
  }
}

// A column's length is its ink: blanks that end it do not move it about the insertion point.
TEST(KvMTextLayout, VerticalColumnsAlignTheirInkWithoutTrailingBlanks) {
  struct Case {
    const char* name;
    const char16_t* contents;
    int attachment;
    double top;  // y of the column's first character
  };
  const Case cases[] = {
      {"top", u"aaaa  ", 1, 0.0},
      {"middle", u"aaaa  ", 4, 2.0},
      {"bottom", u"aaaa  ", 7, 4.0},
      {"middle without blanks", u"aaaa", 4, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = layDown(c.contents, 0.0, c.attachment);
    ASSERT_FALSE(laid.fragments.empty());
    EXPECT_NEAR(laid.fragments.front().location.y, c.top, kEps);
    EXPECT_NEAR(laid.params.actualHeight, 4.0, kEps);
  }
}

// The gap a line leaves below itself in at-least spacing, for each relation of its tallest ink,
// its tallest text and its tallest stack.
TEST(KvMTextLayout, GapBelowFollowsTheTallestPartOfTheLine) {
  const struct {
    double T, H, S, U, gap;
  } cases[] = {
      {1.0, 1.0, 0.0, 1.0, 1.0 + 2.0 / 3.0},       // text as tall as its ink
      {2.0, 1.0, 1.5, 2.0, 2.0 + 4.0 / 3.0},       // ink above the text, stacks no taller
      {1.6, 1.5, 1.0, 0.1, 1.5 + 1.0 - 0.1},       // stack lowest: the text's rule is greater
      {1.0, 1.0, 3.0, 1.0, 3.0},                   // a tall stack alone
      {1.0, 1.1, 1.2, 1.0, 1.2 + 2.0 * (4.4 / 3.0 - 1.2)},  // a stack a little taller
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.T) + " " + std::to_string(c.H) + " " + std::to_string(c.S));
    KvMTextLine line;
    line.highestTop = c.T;
    line.maxTextHeight = c.H;
    line.maxStackHeight = c.S;
    line.topFragmentHeight = c.U;
    EXPECT_NEAR(line.gapBelow(2.0), c.gap, kEps);
  }
}

// Where a line's baseline lies below the previous one's, by the entity's line spacing and by a
// paragraph's override of it.
TEST(KvMTextLayout, LinesAreSpacedByTheTextsOrTheParagraphsRule) {
  KvMTextRendererData params;
  params.textHeight = 2.5;
  params.lineSpacingFactor = 2.0;
  params.lineSpacingStyle = 2;
  KvMTextLine previous;
  previous.gapBelowValue = 1.0;
  previous.maxTextHeight = 2.5;
  previous.spacingStyle = 2;
  const auto line = [](double maxText, double top) {
    KvMTextLine l;
    l.maxTextHeight = maxText;
    l.highestTop = top;
    return l;
  };
  // Exactly: one text height for the first line, factor x 5/3 heights after it.
  KvMTextLine exact = line(2.5, 2.5);
  exact.computeSpacing(true, params, nullptr, false);
  EXPECT_NEAR(exact.baselineAdvance, 2.5, kEps);
  EXPECT_NEAR(exact.gapBelowValue, 2.5 + 2.5 / 3.0 + 2.5 / 3.0, kEps);
  exact.computeSpacing(false, params, &previous, false);
  EXPECT_NEAR(exact.baselineAdvance, 2.0 * 5.0 / 3.0 * 2.5, kEps);
  EXPECT_EQ(exact.spacingStyle, 2);
  const struct {
    const char* what;
    int32_t kind;
    double value, maxText, top;
    bool first;
    int32_t previousKind;  // -1: none, the previous line spaced at least
    double baseline, gap;
  } cases[] = {
      {"exactly, first", 1, 1.5, 2.5, 2.5, true, 0, 3.75, 2.5},
      {"exactly, later", 1, 1.5, 2.5, 2.5, false, 0, 4.75, 2.5},
      {"multiple, first", 3, 2.0, 2.5, 3.0, true, 0, 3.0, 2.0 * 2.5 * 2.0 / 3.0 + 3.0},
      {"multiple after exact spacing", 3, 2.0, 2.5, 3.0, false, 0, 3.0,
       2.0 * 2.5 * 2.0 / 3.0 + 3.0},
      {"multiple after a paragraph rule", 3, 2.0, 2.5, 3.0, false, 1, 4.0,
       2.0 * 2.5 * 2.0 / 3.0 + 3.0},
      {"multiple after at-least spacing", 3, 2.0, 2.5, 3.0, false, -1, 4.0,
       2.0 * 2.5 * 2.0 / 3.0 + 3.0},
      {"at least, first, text taller", 2, 2.0, 6.0, 6.0, true, 0, 6.0, 2.5},
      {"at least, first, between", 2, 2.0, 4.0, 4.0, true, 0, 4.0 + 4.0 / 3.0, 2.5},
      {"at least, first, text of the height", 2, 2.0, 2.5, 2.5, true, 0,
       2.5 + 2.5 * 4.0 / 3.0, 2.5},
      {"at least, later", 2, 2.0, 2.5, 2.5, false, 0,
       2.5 + 2.5 * 4.0 / 3.0 + 2.5, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParagraphProps paragraph;
    paragraph.hasLineSpacing = 1;
    paragraph.lineSpacingKind = c.kind;
    paragraph.lineSpacingValue = c.value;
    previous.paragraphSpacingKind = std::max(c.previousKind, 0);
    previous.spacingStyle = c.previousKind < 0 ? 1 : 2;
    KvMTextLine l = line(c.maxText, c.top);
    l.computeParagraphSpacing(params, c.first, c.first ? nullptr : &previous, paragraph, false);
    EXPECT_NEAR(l.baselineAdvance, c.baseline, kEps);
    EXPECT_NEAR(l.gapBelowValue, c.gap, kEps);
    EXPECT_EQ(l.paragraphSpacingKind, c.kind);
    EXPECT_EQ(l.spacingStyle, 1);
  }
  // A kind the paragraph does not know only marks the line as spaced at least.
  ParagraphProps unknown;
  unknown.hasLineSpacing = 1;
  unknown.lineSpacingKind = 7;
  KvMTextLine l = line(2.5, 2.5);
  l.computeParagraphSpacing(params, true, nullptr, unknown, false);
  EXPECT_EQ(l.spacingStyle, 1);
  EXPECT_EQ(l.paragraphSpacingKind, 0);
  EXPECT_EQ(l.baselineAdvance, 0.0);
}

// A tab stop places the text after it by the stop's kind, never left of where the pen is.
TEST(KvMTextLayout, TabStopsPlaceTheTextByTheirKind) {
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  TextRun run;
  run.width = 3.0;
  const struct {
    int32_t kind;
    double position, result;
  } cases[] = {
      {0, 1.0, 10.0}, {1, 1.0, 8.0}, {2, 1.0, 6.0}, {5, 1.0, 7.0}, {2, 7.0, 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_NEAR(run.alignAtTab(c.position, 10.0, 4.0, c.kind, context), c.result, kEps);
  }
}

// A run's width sums its fragments' advances; what fits of it leaves out the trailing part of
// its last fragment that is not a tab: its blanks, else what follows its ink.
TEST(KvMTextLayout, RunsMeasureTheirWidthAndWhatFits) {
  const auto fragment = [](double advance, double blanks, double ink, double left) {
    TextProps f;
    f.style.assignTextHeight(2.0);
    f.advance = advance;
    f.trailingBlankWidth = blanks;
    f.inkAdvance = ink;
    f.extentsLow[0] = left;
    f.verticalOffset = left;
    return f;
  };
  TextProps word = fragment(3.0, 0.0, 2.8, -0.2);
  TextProps spaced = fragment(2.0, 0.6, 1.2, 0.1);
  TextProps tab = fragment(1.0, 0.0, 0.0, 0.0);
  tab.isTab = 1;
  const struct {
    const char* what;
    std::vector<TextProps*> fragments;
    bool vertical;
    double width, fit;
  } cases[] = {
      {"ending in blanks", {&word, &spaced}, false, 5.0, 4.4},
      {"ending in a tab", {&word, &spaced, &tab}, false, 6.0, 5.4},
      {"ending in ink", {&word}, false, 3.0, 2.8},
      {"vertical", {&spaced}, true, 2.0, 1.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextRun run;
    run.fragments = c.fragments;
    run.isVertical = c.vertical ? 1 : 0;
    run.measure(false);
    EXPECT_NEAR(run.width, c.width, kEps);
    EXPECT_NEAR(run.fitWidth, c.fit, kEps);
    EXPECT_NEAR(run.height, c.vertical ? 0.0 : 2.0, kEps);
    if (c.vertical) {
      EXPECT_NEAR(run.leadingOffset, 0.1, kEps);
      continue;
    }
    // Without bearing the run notes how far the first ink starts left of the origin; with it,
    // the first fragment's left bearing (none for ink left of the origin).
    EXPECT_NEAR(run.bearingShift, 0.2, kEps);
    run.measure(true);
    EXPECT_NEAR(run.bearingShift, 0.0, kEps);
    EXPECT_NEAR(run.leadingOffset, 0.0, kEps);
  }
}

// One line record serves every line: a reset clears what the next line measures and keeps how
// the lines are spaced.
TEST(KvMTextLayout, ResetLineKeepsItsSpacing) {
  KvMTextLine line;
  line.runs.push_back(TextRun());
  line.baselineAdvance = line.penAdvance = line.highestTop = line.inkRight = 1.0;
  line.lowestBottom = line.leadingBearing = -1.0;
  line.topFragmentHeight = line.maxTextHeight = line.maxStackHeight = line.lastTextHeight = 1.0;
  line.startX = line.trailingBearing = 1.0;
  line.verticalAdvance = line.verticalRight = line.verticalLeftGap = 1.0;
  line.endsColumn = 1;
  line.spacingStyle = 2;
  line.inkWidth = 3.0;
  line.gapBelowValue = 4.0;
  line.paragraphSpacingKind = 3;
  line.lastCharset = 128;
  line.lastInParagraph = 1;
  line.isVertical = 1;
  line.reset();
  EXPECT_TRUE(line.runs.empty());
  for (const double v : {line.baselineAdvance, line.penAdvance, line.lowestBottom, line.highestTop,
                         line.leadingBearing, line.inkRight, line.topFragmentHeight,
                         line.maxTextHeight, line.maxStackHeight, line.lastTextHeight, line.startX,
                         line.trailingBearing, line.verticalAdvance, line.verticalRight,
                         line.verticalLeftGap})
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(line.endsColumn, 0);
  EXPECT_EQ(line.spacingStyle, 2);
  EXPECT_EQ(line.inkWidth, 3.0);
  EXPECT_EQ(line.gapBelowValue, 4.0);
  EXPECT_EQ(line.paragraphSpacingKind, 3);
  EXPECT_EQ(line.lastCharset, 128);
  EXPECT_EQ(line.lastInParagraph, 1);
  EXPECT_EQ(line.isVertical, 1);
}

// The visible width of a line leaves out its trailing blanks and the last ink's right bearing;
// from the first run it adds the line's leading bearing.
TEST(KvMTextLayout, VisibleWidthLeavesOutTrailingBlanksAndBearing) {
  TextProps word;
  word.advance = 3.0;
  word.extentsHigh[0] = 2.7;
  TextProps blank;
  blank.advance = 1.0;
  blank.trailingBlankWidth = 1.0;
  KvMTextLine line;
  line.leadingBearing = 0.1;
  TextRun first, second;
  first.fragments = {&word};
  second.fragments = {&blank};
  line.runs = {first, second};
  EXPECT_NEAR(line.visibleWidth(0), 3.0 + 1.0 + 0.1 - 1.0 - 0.3, kEps);
  EXPECT_NEAR(line.visibleWidth(1), 0.0, kEps);
  // Ink that reaches past its advance has no right bearing to leave out.
  word.extentsHigh[0] = 3.2;
  EXPECT_NEAR(line.visibleWidth(0), 3.0 + 0.1, kEps);
}

TEST(KvMTextLayout, SpacingRulesOfLines) {
  KvMTextLine line;
  line.highestTop = 1.0;
  line.maxTextHeight = 1.0;
  line.topFragmentHeight = 1.0;
  EXPECT_NEAR(line.gapBelow(1.0), 1.0 / 3.0, kEps);
  EXPECT_NEAR(line.gapBelow(2.0), 1.0 + 2.0 / 3.0, kEps);
  line.maxStackHeight = 2.0;
  EXPECT_NEAR(line.lineHeight(1), 2.0, kEps);
  EXPECT_NEAR(line.lineHeight(2), 1.0, kEps);
  ParagraphProps p;
  p.tabInterval = 16.0;
  p.hasSpaceBefore = 1;
  EXPECT_DOUBLE_EQ(p.spaceBeforeValue(), 1.0) << "a set value of 0 is a sixteenth of the interval";
  p.spaceBefore = 2.5;
  EXPECT_DOUBLE_EQ(p.spaceBeforeValue(), 2.5);
  EXPECT_DOUBLE_EQ(p.spaceAfterValue(), 0.0);
  p.leftIndent = 2.0;
  p.firstLineIndent = -3.0;
  EXPECT_DOUBLE_EQ(p.firstLineStart(), 0.0);
  EXPECT_DOUBLE_EQ(p.leftIndentStart(), 2.0);
  p.wraps = 0;
  EXPECT_DOUBLE_EQ(p.leftIndentStart(), 0.0);
}

namespace {

// A font that reports only the kind bits it is given.
class KindBitsFont : public KvFont {
 public:
  explicit KindBitsFont(uint32_t kind) : kind_(kind) {}
  bool isShxFont() const override { return (kind_ & KvFontKind::kTrueType) == 0; }
  uint32_t kindFlags() const override { return kind_; }

 private:
  uint32_t kind_;
};

struct VerticalAdvanceCase {
  const char* name;
  uint32_t fontKind;
  std::vector<double> layoutHeights;  // of the fragments in the order they are added
  double columnLength;                // worked out by hand for text height 1
};

}  // namespace

TEST(KvMTextLayout, VerticalLinesSumTrueTypeHeightsAndKeepTheTallestShapeCell) {
  const double h = 1.0;
  const VerticalAdvanceCase cases[] = {
      // TrueType glyphs stack down the column; shape glyphs share one cell, the tallest.
      {"TrueType fragments add up", KvFontKind::kTrueType, {2.0, 3.0}, 5.0},
      {"shape fragments keep the tallest", KvFontKind::kShapes11, {2.0, 3.0}, 3.0},
      // A visible cell shorter than a sixth of the height is lengthened by a third of it.
      {"short TrueType cells grow once, then add", KvFontKind::kTrueType, {0.05, 0.05},
       0.05 + 1.0 / 3.0 + 0.05},
      {"short shape cells grow once only", KvFontKind::kShapes10, {0.05, 0.05}, 0.05 + 1.0 / 3.0},
  };
  for (const VerticalAdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvFont> font(new KvRxObjectImpl<KindBitsFont>(c.fontKind), kvAdopt);
    KvMTextLine line;
    line.isVertical = 1;
    std::vector<TextProps> fragments(c.layoutHeights.size());
    for (size_t i = 0; i < fragments.size(); ++i) {
      TextProps& f = fragments[i];
      f.style.assignFont(font);
      f.style.assignTextHeight(h);
      f.advance = 1.0;  // visible ink: not all blanks
      f.layoutHeight = c.layoutHeights[i];
      line.addFragmentMetrics(f);
    }
    EXPECT_NEAR(line.verticalAdvance, c.columnLength, kEps);
  }
}

namespace {

struct InColumns {
  KvMTextRendererData params;
  MTextColumnData columns;
  KvMTextPlacedFragments fragments;
};

// Exactly spaced lines of height 1: the first baseline 1 below the top, then 5/3 apart.
InColumns layInColumns(const char16_t* contents, int32_t type, int32_t count, double height,
                       bool autoHeight = false) {
  InColumns c;
  c.params.contents = KvString(contents);
  c.params.textHeight = 1.0;
  c.params.lineSpacingStyle = 2;
  c.params.definedHeight = height;
  c.columns.columnType = type;
  c.columns.columnCount = count;
  c.columns.columnWidth = 10.0;
  c.columns.gutter = 2.0;
  c.columns.autoHeight = autoHeight ? 1 : 0;
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  FixedMetricsContext context;
  layoutInColumns(context, nullptr, c.params, c.columns, initial, 1.0, 2, c.fragments);
  return c;
}

// The x of each line's first fragment, in reading order.
std::vector<double> lineStarts(const KvMTextPlacedFragments& fragments) {
  std::vector<double> starts;
  bool atStart = true;
  for (const TextProps& f : fragments) {
    if (atStart && f.hasText()) {
      starts.push_back(f.location.x);
      atStart = false;
    }
    if (f.isLineBreak) atStart = true;
  }
  return starts;
}

}  // namespace

TEST(KvMTextLayout, DistributesLinesOverColumns) {
  // Two lines fit a height of 3.5 (1 + 5/3 plus the last line's third); the third does not.
  const InColumns two = layInColumns(u"a\\Pb\\Pc\\Pd\\Pe", 1, 2, 3.5);
  EXPECT_EQ(lineStarts(two.fragments), (std::vector<double>{0, 0, 12, 12, 12}))
      << "static: the remaining lines stay in the last column";
  EXPECT_EQ(two.params.lastColumnIndex, 1);
  EXPECT_EQ(two.columns.columnCount, 2) << "static columns keep their count";
  EXPECT_DOUBLE_EQ(two.params.actualWidth, 2 * 10.0 + 2.0);
  ASSERT_EQ(two.columns.columnActualHeights.length(), 2);

  const InColumns broken = layInColumns(u"a\\Nb\\Nc", 1, 2, 100.0);
  EXPECT_EQ(lineStarts(broken.fragments), (std::vector<double>{0, 12, 12}))
      << "a column break in the last column starts none";

  const InColumns growing = layInColumns(u"a\\Pb\\Pc\\Pd\\Pe", 2, 0, 3.5, true);
  EXPECT_EQ(lineStarts(growing.fragments), (std::vector<double>{0, 0, 12, 12, 24}));
  EXPECT_EQ(growing.columns.columnCount, 3) << "dynamic columns count what they used";

  const InColumns tiny = layInColumns(u"first\\Psecond", 1, 3, 0.1);
  EXPECT_EQ(lineStarts(tiny.fragments).front(), 0.0) << "the first line stays in column one";

  // One column used: the widest line, not the column width.
  const InColumns one = layInColumns(u"abc\\Pabcdef", 2, 0, 100.0, true);
  EXPECT_EQ(one.params.lastColumnIndex, 0);
  EXPECT_NEAR(one.params.actualWidth, 6 * 0.6, 1e-9);
  EXPECT_NEAR(one.params.actualHeight, 1.0 + 5.0 / 3.0 + 1.0 / 3.0, 1e-9);
}

// The parser as oracle of a column text: the alignment of every paragraph it holds.
std::vector<int32_t> columnTextAlignments(const KvString& contents) {
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  TextPropsStack stack(initial);
  KvMTextIterator iterator(contents.wideText(), contents.length(), nullptr, nullptr, nullptr,
                           kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  std::vector<int32_t> out;
  for (const ParagraphProps& p : paragraphs) out.push_back(p.hasAlignment ? p.alignment : -1);
  return out;
}

// Older files keep each column as a text of its own, so a column that starts inside a paragraph
// must carry that paragraph's settings, or its lines lose their alignment and indents there.
TEST(KvMTextLayout, ColumnTextsStartingInsideAParagraphCarryItsCodes) {
  struct Case {
    const char* name;
    const char16_t* contents;
    int32_t version;
    size_t columns;
    int32_t alignment;  // of every paragraph of every column text, -1: none
  };
  const Case cases[] = {
      // Width 3 holds one word a line; a height of 3.5 holds two lines a column.
      {"centred paragraph over three columns", u"\\pxqc;aaaa bbbb cccc dddd eeee", 33, 3, 2},
      {"right-aligned, then a second paragraph", u"\\pxqr;aaaa bbbb cccc\\Pdd", 33, 2, 3},
      {"no codes before R2004", u"\\pxqc;aaaa bbbb cccc dddd", 23, 2, -1},
  };
  for (const Case& c : cases) {
    KvMTextRendererData params;
    params.contents = KvString(c.contents);
    params.textHeight = 1.0;
    params.lineSpacingStyle = 2;
    params.definedHeight = 3.5;
    MTextColumnData columns;
    columns.columnType = 1;
    columns.columnCount = 3;
    columns.columnWidth = 3.0;
    columns.gutter = 1.0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    columnContents(context, nullptr, params, columns, initial, c.version);
    ASSERT_EQ(size_t(columns.columnTexts.length()), c.columns) << c.name;
    for (int32_t i = 0; i < columns.columnTexts.length(); ++i)
      for (int32_t alignment : columnTextAlignments(columns.columnTexts[i]))
        EXPECT_EQ(alignment, c.alignment) << c.name << ", column " << i;
  }
}

// Column texts cut from these very contents stand; texts of other contents are cut again. The
// checksum is computed here from its definition: each code unit times its position from one.
// The column texts joined are the contents again, also where a line feed ends a paragraph and
// the empty line after it holds that same break.
TEST(KvMTextLayout, ColumnTextsWriteALineFeedEndingAParagraphOnce) {
  const char16_t* const contents[] = {u"aa\n\\Pbb", u"aa\n\\Pbb\n", u"aa\nbb\n\\Pcc"};
  for (const char16_t* text : contents) {
    KvMTextRendererData params;
    params.contents = KvString(text);
    params.textHeight = 1.0;
    params.lineSpacingStyle = 2;
    params.definedHeight = 3.5;
    MTextColumnData columns;
    columns.columnType = 1;
    columns.columnCount = 3;
    columns.columnWidth = 3.0;
    columns.gutter = 1.0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    columnContents(context, nullptr, params, columns, initial, 33);
    std::u16string joined;
    for (int32_t i = 0; i < columns.columnTexts.length(); ++i)
      joined += std::u16string(columns.columnTexts[i].view());
    EXPECT_EQ(joined, std::u16string(text)) << columns.columnTexts.length() << " columns";
  }
}

TEST(KvMTextLayout, ColumnTextsOfUnchangedContentsStay) {
  const std::u16string contents = u"aaaa bbbb cccc";
  double checksum = 0.0;
  for (size_t i = 0; i < contents.size(); ++i) checksum += double(contents[i]) * double(i + 1);
  struct Case {
    const char* name;
    double storedChecksum;
    bool kept;
  };
  const Case cases[] = {
      {"same contents", checksum, true},
      {"other contents", checksum + 1.0, false},
  };
  for (const Case& c : cases) {
    KvMTextRendererData params;
    params.contents = KvString(contents.c_str());
    params.textHeight = 1.0;
    params.lineSpacingStyle = 2;
    params.definedHeight = 3.5;
    params.contentsChecksum = c.storedChecksum;
    MTextColumnData columns;
    columns.columnType = 1;
    columns.columnCount = 2;
    columns.columnWidth = 3.0;
    columns.gutter = 1.0;
    columns.columnTexts.append(KvString(u"held one"));
    columns.columnTexts.append(KvString(u"held two"));
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    const KvString first = columnContents(context, nullptr, params, columns, initial, 33);
    ASSERT_EQ(columns.columnTexts.length(), 2) << c.name;
    EXPECT_EQ(first == KvString(u"held one"), c.kept) << c.name;
    EXPECT_EQ(columns.columnTexts[1] == KvString(u"held two"), c.kept) << c.name;
  }
}

}  // namespace kvmtextlayouttest

namespace kvmtextlayouttest {

// A word a table cell breaks between characters is drawn as pieces that the layout cut itself:
// each carries the piece mark, as the pieces of a font fallback do, and an unbroken word none.
TEST(KvMTextLayout, MarksThePiecesOfAWordBrokenInATable) {
  struct Case {
    const char* name;
    const char16_t* contents;
    bool table;
    std::vector<int32_t> marks;
  };
  const Case cases[] = {
      {"broken in a table", u"abcdefghij", true, {256, 256}},
      {"overflowing outside a table", u"abcdefghij", false, {0}},
      {"fitting in a table", u"ab", true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid;
    KvMTextRendererData& p = laid.params;
    p.contents = KvString(c.contents);
    p.referenceWidth = 3.0;
    p.textHeight = 1.0;
    p.insideTable = c.table ? 1 : 0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutHorizontal(context, nullptr, p, initial, false, laid.fragments);
    std::vector<int32_t> marks;
    for (const TextProps& f : laid.fragments)
      if (f.hasText()) marks.push_back(f.fallbackMark);
    EXPECT_EQ(marks, c.marks);
  }
}

// Words that do not fit behind what the line holds: blanks never start a line, and in an
// indented table cell a word is broken to the room the indent leaves, not to the whole width.
// Each character advances 0.6.
TEST(KvMTextLayout, PlacesWordsThatDoNotFitByTheirKind) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    bool table;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // "aaaaaaaa" (4.8) and its blanks pass 5; the blanks behind them stay on their line (only
      // the line's last fragment loses its blanks).
      {"blanks only", u"aaaaaaaa   {\\C1;   }b", 5.0, false, {"aaaaaaaa   ", "b"}},
      // A left indent of 1 leaves 2 of 3: three characters a line.
      {"indented table cell", u"\\pxl1;abcdefg", 3.0, true, {"abc", "def", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid;
    KvMTextRendererData& p = laid.params;
    p.contents = KvString(c.contents);
    p.referenceWidth = c.width;
    p.textHeight = 1.0;
    p.insideTable = c.table ? 1 : 0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutHorizontal(context, nullptr, p, initial, false, laid.fragments);
    EXPECT_EQ(lineTexts(laid), c.lines);
  }
}

}  // namespace kvmtextlayouttest

namespace kvmtextlayouttest {

// Dynamic columns of manual heights: each column ends at its own height; a first height of 0, or
// a column past the list, sets no bound; without heights every line stays in the first column.
// Lines are exactly spaced: 1 for a column's first line, 5/3 for each next one.
TEST(KvMTextLayout, DistributesLinesOverColumnsOfManualHeights) {
  struct Case {
    const char* name;
    std::vector<double> heights;
    std::vector<double> starts;
    int32_t columnCount;
  };
  const Case cases[] = {
      {"a height for each column", {3.5, 1.5, 100.0}, {0, 0, 12, 24, 24}, 3},
      {"no bound from a first height of 0", {0.0}, {0, 0, 0, 0, 0}, 1},
      {"no bound past the list", {3.5}, {0, 0, 12, 12, 12}, 2},
      {"no heights: one column", {}, {0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InColumns laid;
    laid.params.contents = KvString(u"a\\Pb\\Pc\\Pd\\Pe");
    laid.params.textHeight = 1.0;
    laid.params.lineSpacingStyle = 2;
    laid.params.definedHeight = 3.5;
    laid.columns.columnType = 2;
    laid.columns.columnCount = 0;
    laid.columns.columnWidth = 10.0;
    laid.columns.gutter = 2.0;
    for (const double h : c.heights) laid.columns.columnHeights.append(h);
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutInColumns(context, nullptr, laid.params, laid.columns, initial, 1.0, 2, laid.fragments);
    EXPECT_EQ(lineStarts(laid.fragments), c.starts);
    EXPECT_EQ(laid.columns.columnCount, c.columnCount);
  }
}

// Columns placed by the attachment: the first column's reference x from the total width, each
// column's top moved by its own measured height. Two static columns 10 wide, 2 apart; "a" and
// "b" fill the first (2 + 2/3 high), "c" the second (1 high). Each character is 0.6 wide.
TEST(KvMTextLayout, PlacesColumnsByTheAttachment) {
  struct Case {
    int attachment;
    double ax, ay, cx, cy;  // where "a" and "c" stand
  };
  const double firstHeight = 1.0 + 5.0 / 3.0;
  const Case cases[] = {
      {1, 0.0, -1.0, 12.0, -1.0},
      {5, -11.0 + 5.0 - 0.3, firstHeight / 2.0 - 1.0, -11.0 + 17.0 - 0.3, 0.5 - 1.0},
      {9, -12.0 - 0.6, firstHeight - 1.0, -0.6, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attachment);
    InColumns laid;
    laid.params.contents = KvString(u"a\\Pb\\Pc");
    laid.params.textHeight = 1.0;
    laid.params.lineSpacingStyle = 2;
    laid.params.definedHeight = 3.5;
    laid.params.attachment = uint8_t(c.attachment);
    laid.columns.columnType = 1;
    laid.columns.columnCount = 2;
    laid.columns.columnWidth = 10.0;
    laid.columns.gutter = 2.0;
    TextProps initial;
    initial.style.assignTextHeight(1.0);
    FixedMetricsContext context;
    layoutInColumns(context, nullptr, laid.params, laid.columns, initial, 1.0, 2, laid.fragments);
    const TextProps* a = nullptr;
    const TextProps* cc = nullptr;
    for (const TextProps& f : laid.fragments) {
      if (narrow(f) == "a") a = &f;
      if (narrow(f) == "c") cc = &f;
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(cc, nullptr);
    EXPECT_NEAR(a->location.x, c.ax, kEps);
    EXPECT_NEAR(a->location.y, c.ay, kEps);
    EXPECT_NEAR(cc->location.x, c.cx, kEps);
    EXPECT_NEAR(cc->location.y, c.cy, kEps);
  }
}

}  // namespace kvmtextlayouttest

namespace kvmtextlayouttest {

// Every paragraph's space before and after adds to the block's height; exact spacing then adds
// a third of the text height under the last line. Text height 1, a unit of one text height.
TEST(KvMTextLayout, BlockHeightHoldsTheParagraphSpaces) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double height;
  };
  const Case cases[] = {
      {"no spaces", u"ab\\Pcd", 1.0 + 5.0 / 3.0 + 1.0 / 3.0},
      {"space before the first paragraph", u"\\pxb2;ab", 2.0 + 1.0 + 1.0 / 3.0},
      {"space after, on both paragraphs", u"\\pxa1;ab\\Pcd", 1.0 + 5.0 / 3.0 + 2.0 + 1.0 / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid laid = lay(c.contents, 0.0, 1, 2, 1.0);
    EXPECT_NEAR(laid.params.actualHeight, c.height, kEps);
  }
}

}  // namespace kvmtextlayouttest
