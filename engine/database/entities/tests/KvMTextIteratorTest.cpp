#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvDbMTextTestSupport.h"
#include "KvDbField.h"
#include "KvError.h"
#include "KvFallbackFont.h"
#include "KvFont.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiGeometry.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvValueImpl.h"

namespace kvmtextiteratortest {

namespace {

constexpr double kPi = 3.141592653589793;

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

// Measures like a fixed-pitch font: each character 0.6 of the height wide with ink from 0.05 to
// 0.55 of its cell, ink from 0 to the height, the pen ending after the last cell.
class FixedPitchContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar*, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    const double cell = 0.6 * style.textHeight() * style.widthFactor();
    low = KvGePoint3d(0.05 * cell, 0.0, 0.0);
    high = KvGePoint3d(length * cell - 0.05 * cell, style.textHeight(), 0.0);
    if (end) *end = KvGePoint3d(length * cell, 0.0, 0.0);
  }
};

struct Parsed {
  std::vector<TextProps> fragments;
  KvArray<ParagraphProps> paragraphs;
  std::u16string contents;  // the fragments point into it
};

class MTextIteratorTest : public KvDbMTextTest {
 protected:
  // The fragments of the contents parsed from properties of height 2.5.
  std::unique_ptr<Parsed> parse(const std::u16string& contents, bool fields = false,
                                bool plain = false) {
    auto parsed = std::make_unique<Parsed>();
    parsed->contents = contents;
    TextProps base;
    base.style.assignTextHeight(2.5);
    TextPropsStack stack(base);
    KvMTextIterator iterator(parsed->contents.c_str(), -1, nullptr, nullptr, nullptr,
                             kvCodePageUndefined);
    iterator.setPercentSwitch(false);
    iterator.parseFields = fields ? 1 : 0;
    TextPropsList list;
    iterator.parseFragments(list, stack, parsed->paragraphs, plain);
    parsed->fragments.assign(list.begin(), list.end());
    return parsed;
  }
  // The texts of the fragments that have text.
  static std::vector<std::u16string> texts(const Parsed& p) {
    std::vector<std::u16string> out;
    for (const TextProps& f : p.fragments)
      if (f.textLength > 0) out.emplace_back(f.text, size_t(f.textLength));
    return out;
  }
  static const TextProps& withText(const Parsed& p, const std::u16string& text) {
    for (const TextProps& f : p.fragments)
      if (f.textLength > 0 && std::u16string(f.text, size_t(f.textLength)) == text) return f;
    ADD_FAILURE() << "no fragment with that text";
    return p.fragments.front();
  }
};

using Texts = std::vector<std::u16string>;

TEST_F(MTextIteratorTest, FormatCodesSetTheFragmentProperties) {
  const struct {
    const char16_t* contents;
    Texts texts;
    std::function<void(const Parsed&)> check;
  } kCases[] = {
      {u"ab  cd", {u"ab  ", u"cd"}, nullptr},
      {u"\\Labc\\ld",
       {u"abc", u"d"},
       [](const Parsed& p) {
         EXPECT_TRUE(withText(p, u"abc").style.isUnderlined());
         EXPECT_FALSE(withText(p, u"d").style.isUnderlined());
       }},
      {u"\\H2x;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 5.0); }},
      {u"\\H0;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 2.5); }},
      {u"\\H-1;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 2.5); }},
      {u"\\W20;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.widthFactor(), 10.0); }},
      {u"\\W0.05;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.widthFactor(), 0.1); }},
      {u"\\Q30;a",
       {u"a"},
       [](const Parsed& p) { EXPECT_NEAR(withText(p, u"a").style.slantAngle(), kPi / 6, 1e-12); }},
      {u"\\Q90;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.slantAngle(), 0.0); }},
      {u"\\T5;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.trackingFactor(), 4.0); }},
      {u"\\T0.5;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.trackingFactor(), 0.75); }},
      {u"\\C300;a", {u"a"}, [](const Parsed& p) { EXPECT_TRUE(withText(p, u"a").color.isByLayer()); }},
      {u"\\C-1;a", {u"a"}, [](const Parsed& p) { EXPECT_TRUE(withText(p, u"a").color.isByLayer()); }},
      {u"\\C5;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").color.indexValue(), 5); }},
      {u"\\c255;a",
       {u"a"},
       [](const Parsed& p) {
         const KvCmEntityColor c = withText(p, u"a").color;
         EXPECT_TRUE(c.isByColor());
         EXPECT_EQ(c.red(), 255);
         EXPECT_EQ(c.green(), 0);
         EXPECT_EQ(c.blue(), 0);
       }},
      {u"\\A2;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").verticalAlignment, 2); }},
      {u"{\\H2x;a}b",
       {u"a", u"b"},
       [](const Parsed& p) {
         EXPECT_EQ(withText(p, u"a").style.textHeight(), 5.0);
         EXPECT_EQ(withText(p, u"b").style.textHeight(), 2.5);
       }},
      {u"\\Xy", {u"\\Xy"}, nullptr},
      {u"a\\\\b", {u"a", u"\\", u"b"}, nullptr},
      {u"\\{x\\}", {u"{", u"x", u"}"}, nullptr},
      {u"}x", {u"x"}, nullptr},
      {u"\\%%d", {u"\\", u"\u00B0"}, nullptr},
      {u"90%%d and %%p1", {u"90\u00B0 ", u"and ", u"\u00B11"}, nullptr},
      {u"\\fArial|b1|i1|c0|p34;x",
       {u"x"},
       [](const Parsed& p) {
         KvString face;
         bool bold = false, italic = false;
         int charset = -1, pitch = 0;
         withText(p, u"x").style.typefaceData(face, bold, italic, charset, pitch);
         EXPECT_EQ(face, KvString(u"Arial"));
         EXPECT_TRUE(bold);
         EXPECT_TRUE(italic);
         EXPECT_EQ(charset, 0);
         EXPECT_EQ(pitch, 34);
       }},
      {u"\\fsimplex.SHX;x\\Ftxt.shx;y",
       {u"x", u"y"},
       [](const Parsed& p) {
         EXPECT_EQ(withText(p, u"x").style.fontFileName(), KvString(u"simplex.SHX"));
         EXPECT_TRUE(withText(p, u"x").style.typefaceName().isEmpty());
         EXPECT_EQ(withText(p, u"y").style.fontFileName(), KvString(u"txt.shx"));
       }},
      {u"\\fArial|b1;x\\F;y",
       {u"x", u"y"},
       [](const Parsed& p) { EXPECT_EQ(withText(p, u"y").style.typefaceName(), KvString(u"Arial")); }},
      {u"ab\\fArial", {u"ab"}, nullptr},
      {u"\\Oabc\\od",
       {u"abc", u"d"},
       [](const Parsed& p) {
         EXPECT_TRUE(withText(p, u"abc").style.isOverlined());
         EXPECT_FALSE(withText(p, u"d").style.isOverlined());
       }},
      {u"\\Kabc\\kd",
       {u"abc", u"d"},
       [](const Parsed& p) {
         EXPECT_TRUE(withText(p, u"abc").style.isStrikeThrough());
         EXPECT_FALSE(withText(p, u"d").style.isStrikeThrough());
       }},
      // The lower-case letters of the number codes work as the upper-case ones.
      {u"\\h2x;\\w2;\\q30;\\t2;\\a1;a",
       {u"a"},
       [](const Parsed& p) {
         const TextProps& a = withText(p, u"a");
         EXPECT_EQ(a.style.textHeight(), 5.0);
         EXPECT_EQ(a.style.widthFactor(), 2.0);
         EXPECT_NEAR(a.style.slantAngle(), kPi / 6, 1e-12);
         EXPECT_EQ(a.style.trackingFactor(), 2.0);
         EXPECT_EQ(a.verticalAlignment, 1);
       }},
      // Codes whose argument is missing read 0.
      {u"\\W;\\T;\\Q;\\A;\\C;\\H;a",
       {u"a"},
       [](const Parsed& p) {
         const TextProps& a = withText(p, u"a");
         EXPECT_EQ(a.style.widthFactor(), 0.1);
         EXPECT_EQ(a.style.trackingFactor(), 0.75);
         EXPECT_EQ(a.style.slantAngle(), 0.0);
         EXPECT_EQ(a.verticalAlignment, 0);
         EXPECT_TRUE(a.color.isByBlock());
         EXPECT_EQ(a.style.textHeight(), 2.5);
       }},
      {u"\\A-2;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").verticalAlignment, 0); }},
      // Skipped codes: the character after their digits (and ";") is read on.
      {u"\\G5;a\\b1;b\\i0c", {u"a", u"b", u"c"}, nullptr},
      // Code numbers: blanks before, a sign, one point, one exponent and one relative marker.
      {u"\\H 2x;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 5.0); }},
      {u"\\H+2;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 2.0); }},
      {u"\\H1e1;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 10.0); }},
      {u"\\H1.5.;a",
       {u".;a"},
       [](const Parsed& p) { EXPECT_EQ(withText(p, u".;a").style.textHeight(), 1.5); }},
      {u"\\H1e1e;a",
       {u"e;a"},
       [](const Parsed& p) { EXPECT_EQ(withText(p, u"e;a").style.textHeight(), 10.0); }},
      // An exponent letter after the relative marker belongs to the number, which then ends in
      // no marker and is absolute.
      {u"\\H2xE;a", {u"a"}, [](const Parsed& p) { EXPECT_EQ(withText(p, u"a").style.textHeight(), 2.0); }},
      {u"\\H2x3x;a",
       {u"x;a"},
       [](const Parsed& p) { EXPECT_EQ(withText(p, u"x;a").style.textHeight(), 2.0); }},
      // Carriage returns and the direction marks end a fragment and are dropped.
      {u"a\u200Eb\u200Fc\rd", {u"a", u"b", u"c", u"d"}, nullptr},
      // A font file named by either code takes the options' description too.
      {u"\\Farial.ttf|b1|i1|c0|p34;x",
       {u"x"},
       [](const Parsed& p) {
         const TextProps& x = withText(p, u"x");
         EXPECT_EQ(x.style.fontFileName(), KvString(u"arial.ttf"));
         KvString face;
         bool bold = false, italic = false;
         int charset = -1, pitch = 0;
         x.style.typefaceData(face, bold, italic, charset, pitch);
         EXPECT_TRUE(face.isEmpty());
         EXPECT_TRUE(bold);
         EXPECT_TRUE(italic);
         EXPECT_EQ(charset, 0);
         EXPECT_EQ(pitch, 34);
       }},
      // "\F" with a name that is no file name takes it as a file, without options.
      {u"\\Fmyfont|b1;x",
       {u"x"},
       [](const Parsed& p) {
         const TextProps& x = withText(p, u"x");
         EXPECT_EQ(x.style.fontFileName(), KvString(u"myfont"));
         EXPECT_TRUE(x.style.typefaceName().isEmpty());
         EXPECT_EQ(x.style.fontDescriptor(), 0u);
       }},
      // A big font after a comma; options may follow each other without a bar.
      {u"\\fArial,big.shx|b1i1;x",
       {u"x"},
       [](const Parsed& p) {
         const TextProps& x = withText(p, u"x");
         EXPECT_EQ(x.style.typefaceName(), KvString(u"Arial"));
         EXPECT_EQ(x.style.bigFontFileName(), KvString(u"big.shx"));
         KvString face;
         bool bold = false, italic = false;
         int charset = -1, pitch = 0;
         x.style.typefaceData(face, bold, italic, charset, pitch);
         EXPECT_TRUE(bold);
         EXPECT_TRUE(italic);
       }},
      // A colour or slant code that changes nothing from the text before it is not a code.
      {u"\\C5;a\\C5;b\\C6;c\\Q10;d\\Q10;e\\T2;f\\T2;g",
       {u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
       [](const Parsed& p) {
         EXPECT_EQ(withText(p, u"a").followsCode, 1);
         EXPECT_EQ(withText(p, u"b").followsCode, 0);
         EXPECT_EQ(withText(p, u"c").followsCode, 1);
         EXPECT_EQ(withText(p, u"d").followsCode, 1);
         EXPECT_EQ(withText(p, u"e").followsCode, 0);
         EXPECT_EQ(withText(p, u"g").followsCode, 1);
       }},
      // A paragraph break is no code for what follows; a letter that is no code leaves the mark.
      {u"x\\Py\\Xz",
       {u"x", u"y", u"\\Xz"},
       [](const Parsed& p) {
         EXPECT_EQ(withText(p, u"y").followsCode, 0);
         EXPECT_EQ(withText(p, u"\\Xz").followsCode, 1);
       }},
      // CJK breaks: every wide character starts a fragment that may break before it; a comma
      // stays with it and a no-break space keeps the next one on.
      {u"\u4E2D\u6587\u5B57",
       {u"\u4E2D", u"\u6587", u"\u5B57"},
       [](const Parsed& p) { EXPECT_EQ(withText(p, u"\u6587").breakBefore, 1); }},
      {u"\u4E2D,\u6587", {u"\u4E2D,", u"\u6587"}, nullptr},
      {u"a\u00A0\u4E2D", {u"a\u00A0\u4E2D"}, nullptr},
      {u"\u4E2Dab", {u"\u4E2D", u"ab"}, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.contents).toAnsi()));
    const std::unique_ptr<Parsed> p = parse(c.contents);
    EXPECT_EQ(texts(*p), c.texts);
    if (c.check) c.check(*p);
  }
}

TEST_F(MTextIteratorTest, StructuralFragmentsAndParagraphRecords) {
  const std::unique_ptr<Parsed> p = parse(u"a\tb\\Pc\\Nd\ne");
  std::vector<int> kinds;
  for (const TextProps& f : p->fragments)
    kinds.push_back(f.isTab ? 1 : f.isParagraphBreak ? 2 : f.isColumnBreak ? 3 : f.isLineBreak ? 4 : 0);
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0, 2, 0, 3, 0, 4, 0}));
  EXPECT_EQ(p->paragraphs.length(), 3);  // the first, then one per paragraph and column break
  EXPECT_EQ(p->paragraphs[0].tabInterval, 10.0);
}

TEST_F(MTextIteratorTest, ParagraphCodesScaleOnlyInTheExtendedForm) {
  const struct {
    const char16_t* contents;
    double first, left, tab;
  } kCases[] = {
      {u"\\pxi-1,l1,t2;x", -2.5, 2.5, 5.0},
      {u"\\pi-1,l1,t2;x", -1.0, 1.0, 2.0},
  };
  for (const auto& c : kCases) {
    const std::unique_ptr<Parsed> p = parse(c.contents);
    const ParagraphProps& para = p->paragraphs.last();
    EXPECT_EQ(para.firstLineIndent, c.first);
    EXPECT_EQ(para.leftIndent, c.left);
    ASSERT_EQ(para.tabStops.length(), 1);
    EXPECT_EQ(para.tabStops[0].position, c.tab);
    EXPECT_EQ(para.tabStops[0].kind, 0);
    EXPECT_EQ(texts(*p), Texts{u"x"});
  }
  const std::unique_ptr<Parsed> centre = parse(u"\\pxqc;x");
  EXPECT_EQ(centre->paragraphs.last().alignment, 2);
  EXPECT_EQ(centre->paragraphs.last().hasAlignment, 1);
  const std::unique_ptr<Parsed> cleared = parse(u"\\pxqc;a\\P\\pxq*;b");
  EXPECT_EQ(cleared->paragraphs[0].hasAlignment, 1);
  EXPECT_EQ(cleared->paragraphs.last().hasAlignment, 0);
  const std::unique_ptr<Parsed> tabs = parse(u"\\pxtc1,r2,D.3;x");
  ASSERT_EQ(tabs->paragraphs.last().tabStops.length(), 3);
  EXPECT_EQ(tabs->paragraphs.last().tabStops[1].kind, 2);
  EXPECT_EQ(tabs->paragraphs.last().tabStops[2].kind, 3);
  EXPECT_EQ(tabs->paragraphs.last().tabStops[2].position, 7.5);
}

// The items of a paragraph code: indents scale by the text height only in the extended form,
// space before and after always; alignment and line spacing letters, and the kinds of tabs.
TEST_F(MTextIteratorTest, ParagraphItemsSetTheParagraphRecord) {
  const struct {
    const char16_t* contents;
    std::function<void(const ParagraphProps&)> check;
  } kCases[] = {
      {u"\\pxi1,l2,r3;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.firstLineIndent, 2.5);
         EXPECT_EQ(p.leftIndent, 5.0);
         EXPECT_EQ(p.rightIndent, 7.5);
         EXPECT_EQ(p.indentsSet, 1);
       }},
      // A short form that meets another item reads the rest as items, unscaled but for spaces.
      {u"\\pr2,b1,a2;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.extended, 0);
         EXPECT_EQ(p.rightIndent, 2.0);
         EXPECT_EQ(p.spaceBefore, 2.5);
         EXPECT_EQ(p.hasSpaceBefore, 1);
         EXPECT_EQ(p.spaceAfter, 5.0);
         EXPECT_EQ(p.hasSpaceAfter, 1);
       }},
      {u"\\pxql;x", [](const ParagraphProps& p) { EXPECT_EQ(p.alignment, 1); }},
      {u"\\pxqr;x", [](const ParagraphProps& p) { EXPECT_EQ(p.alignment, 3); }},
      {u"\\pxqj;x", [](const ParagraphProps& p) { EXPECT_EQ(p.alignment, 4); }},
      {u"\\pxqd;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.alignment, 5);
         EXPECT_EQ(p.hasAlignment, 1);
       }},
      {u"\\pxse2;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.lineSpacingKind, 1);
         EXPECT_EQ(p.lineSpacingValue, 2.0);
         EXPECT_EQ(p.hasLineSpacing, 1);
       }},
      {u"\\pxsa0;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.lineSpacingKind, 2);
         EXPECT_EQ(p.lineSpacingValue, 1.0);  // zero counts as 1
       }},
      {u"\\pxsm1.5;x",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.lineSpacingKind, 3);
         EXPECT_EQ(p.lineSpacingValue, 1.5);
       }},
      {u"\\pxse2,s*;x", [](const ParagraphProps& p) { EXPECT_EQ(p.hasLineSpacing, 0); }},
      {u"\\pxtD,1,D 2,c3;x",
       [](const ParagraphProps& p) {
         ASSERT_EQ(p.tabStops.length(), 3);
         EXPECT_EQ(p.tabStops[0].kind, 4);
         EXPECT_EQ(p.tabStops[0].position, 2.5);
         EXPECT_EQ(p.tabStops[1].kind, 5);
         EXPECT_EQ(p.tabStops[1].position, 5.0);
         EXPECT_EQ(p.tabStops[2].kind, 1);
         EXPECT_EQ(p.tabStops[2].flag, 1);
       }},
      // A later paragraph inherits the extended form: its short items scale too.
      {u"\\pxi1;a\\P\\pi1;b",
       [](const ParagraphProps& p) {
         EXPECT_EQ(p.extended, 1);
         EXPECT_EQ(p.firstLineIndent, 2.5);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.contents).toAnsi()));
    const std::unique_ptr<Parsed> p = parse(c.contents);
    c.check(p->paragraphs.last());
  }
}

// A zero inside the contents' length separates pieces: the text before it and an end-marked
// empty fragment; in plain mode a line feed breaks the line only after such a separator.
TEST_F(MTextIteratorTest, ASeparatorZeroEndsAPieceWithAnEndMarkedFragment) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    const std::u16string contents(u"ab\0c\nd", 6);
    TextProps base;
    base.style.assignTextHeight(2.5);
    TextPropsStack stack(base);
    KvMTextIterator iterator(contents.c_str(), int32_t(contents.size()), nullptr, nullptr,
                             nullptr, kvCodePageUndefined);
    TextPropsList list;
    KvArray<ParagraphProps> paragraphs;
    EXPECT_TRUE(iterator.parseFragments(list, stack, paragraphs, plain));
    std::vector<std::u16string> kinds;
    for (const TextProps& f : list)
      kinds.push_back(f.isEndMarker ? u"end" : f.isLineBreak ? u"break"
                                               : std::u16string(f.text ? f.text : u"",
                                                                size_t(f.textLength)));
    EXPECT_EQ(kinds, (std::vector<std::u16string>{u"ab", u"end", u"c", u"break", u"d"}));
  }
  // Without a separator a plain line feed ends the fragment only.
  const std::unique_ptr<Parsed> p = parse(u"a\nb", false, true);
  for (const TextProps& f : p->fragments)
    EXPECT_EQ(f.isLineBreak, 0);
}

TEST_F(MTextIteratorTest, FieldCodesMakeOneFragmentOnlyWhenClosed) {
  const std::unique_ptr<Parsed> p = parse(u"x %<\\AcVar ViewScale \\f \"%sn\">%y", true);
  EXPECT_EQ(texts(*p), (Texts{u"x ", u"\\AcVar ViewScale \\f \"%sn\"", u"y"}));
  EXPECT_EQ(withText(*p, u"\\AcVar ViewScale \\f \"%sn\"").isFieldText, 1);
  EXPECT_EQ(withText(*p, u"y").isFieldText, 0);
  const std::unique_ptr<Parsed> open = parse(u"%<abc", true);
  EXPECT_EQ(texts(*open), Texts{u"%<abc"});
  EXPECT_EQ(withText(*open, u"%<abc").isFieldText, 0);
  // A field code starting before the first one closes does not nest.
  const std::unique_ptr<Parsed> nested = parse(u"%<a%<b>%", true);
  EXPECT_EQ(withText(*nested, u"b").isFieldText, 1);
}

TEST_F(MTextIteratorTest, PlainModeInterpretsNoCodes) {
  const std::unique_ptr<Parsed> p = parse(u"a\r\nb \\H2;", false, true);
  int breaks = 0;
  for (const TextProps& f : p->fragments)
    breaks += f.isLineBreak;
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(texts(*p), (Texts{u"a", u"b ", u"\\H2;"}));
}

// Each "{" copies the properties: braces beyond the limit read as text, so a parse of deeply
// nested contents stays bounded and keeps every character.
TEST_F(MTextIteratorTest, BracesDeeperThanTheLimitReadAsText) {
  const size_t depth = 100000;
  const std::u16string contents = std::u16string(depth, u'{') + u"x" + std::u16string(depth, u'}');
  const std::unique_ptr<Parsed> p = parse(contents);
  std::u16string all;
  for (const std::u16string& t : texts(*p))
    all += t;
  const size_t asText = depth - (TextPropsStack::kMaxDepth - 1);
  EXPECT_EQ(all, std::u16string(asText, u'{') + u"x" + std::u16string(asText, u'}'));
}

TEST_F(MTextIteratorTest, StackCodesSplitIntoUpperAndLowerText) {
  const struct {
    const char16_t* contents;
    const char16_t* upper;
    const char16_t* lower;
    KvChar kind;
    KvChar alignment;
  } kCases[] = {
      {u"\\S1/2;", u"1", u"2", u'/', 0},
      {u"\\S1/2/3;", u"1/2", u"3", u'/', 0},
      {u"\\S1#4;", u"1", u"4", u'#', 0},
      {u"\\S+0.1^-0.2;", u"+0.1", u"-0.2", u'^', 0},
      {u"\\S12;", u"12", u"", u'^', 0},
      {u"\\S1.5~.12.25;", u"1.5", u"12.25", u'^', u'.'},
      {u"\\S1\\/2;", u"1/2", u"", u'^', 0},
      {u"\\S%%d/2;", u"\u00B0", u"2", u'/', 0},
      {u"\\S1/2", u"1", u"2", u'/', 0},
      // A tolerance whose parts end in a unit suffix: escaped, the suffix's kind characters
      // and ";" are text of each part.
      {u"\\S+0.1\\^2^-0.2\\^2;", u"+0.1^2", u"-0.2^2", u'^', 0},
      {u"\\S+0.1 mm\\;^-0.2 mm\\;;", u"+0.1 mm;", u"-0.2 mm;", u'^', 0},
      {u"\\S+0.1\\#\\/^-0.2\\#\\/;", u"+0.1#/", u"-0.2#/", u'^', 0},
      // Unescaped, the last kind character splits and the first ";" ends the stack.
      {u"\\S+0.1^2^-0.2^2;", u"+0.1^2^-0.2", u"2", u'^', 0},
      {u"\\S+0.1;^-0.2;;", u"+0.1", u"", u'^', 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.contents).toAnsi()));
    const std::unique_ptr<Parsed> p = parse(c.contents);
    const TextProps* stacked = nullptr;
    for (const TextProps& f : p->fragments)
      if (f.isStacked) stacked = &f;
    ASSERT_NE(stacked, nullptr);
    const std::u16string upper(stacked->stack.upperText, size_t(stacked->stack.upperLength));
    const std::u16string lower(stacked->stack.lowerText, size_t(stacked->stack.lowerLength));
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(stacked->stack.kind, c.kind);
    EXPECT_EQ(stacked->stack.alignmentChar, c.alignment);
    // What the composer writes for the parts reads back as the same parts.
    StackedText again;
    again.upperText = upper.c_str();
    again.upperLength = int32_t(upper.size());
    again.lowerText = lower.c_str();
    again.lowerLength = int32_t(lower.size());
    again.kind = stacked->stack.kind;
    again.alignmentChar = stacked->stack.alignmentChar;
    const KvString code = again.stackCode();
    SCOPED_TRACE(std::string(code.toAnsi()));
    const std::unique_ptr<Parsed> q = parse(std::u16string(code.view()));
    const TextProps* reread = nullptr;
    for (const TextProps& f : q->fragments)
      if (f.isStacked) reread = &f;
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(std::u16string(reread->stack.upperText, size_t(reread->stack.upperLength)), upper);
    EXPECT_EQ(std::u16string(reread->stack.lowerText, size_t(reread->stack.lowerLength)), lower);
    EXPECT_EQ(reread->stack.kind, stacked->stack.kind);
  }
}

class MTextStackTest : public MTextIteratorTest {
 protected:
  // The measured and split stack of the contents, placed at (10, 20, 0).
  struct Split {
    TextProps stacked, upper, lower;
  };
  Split split(const std::u16string& contents) {
    parsed_ = parse(contents);
    Split s;
    for (const TextProps& f : parsed_->fragments)
      if (f.isStacked) s.stacked = f;
    s.stacked.location = KvGePoint3d(10.0, 20.0, 0.0);
    s.stacked.measure(context_, true);
    s.stacked.splitStack(s.upper, s.lower);
    return s;
  }
  std::unique_ptr<Parsed> parsed_;
  FixedPitchContext context_;
};

TEST_F(MTextStackTest, FractionCentresTheShorterPartAndDrawsTheBarAcrossTheWider) {
  const Split s = split(u"\\S1/333;");
  const double h = 2.5, cell = 1.5;
  EXPECT_EQ(s.upper.fragmentText(), KvString(u"1"));
  EXPECT_EQ(s.lower.fragmentText(), KvString(u"333"));
  EXPECT_EQ(s.upper.underlineAsLine, 1);
  EXPECT_EQ(s.lower.overlineAsLine, 1);
  // Ink of n cells: n * cell - 0.05 cell - 0.05 cell.
  const double lowerInk = 3 * cell - 0.1 * cell, upperInk = cell - 0.1 * cell;
  EXPECT_NEAR(s.stacked.stack.width, lowerInk, 1e-12);
  EXPECT_NEAR(s.stacked.stack.height, h + h + h / 3, 1e-12);
  ASSERT_EQ(s.upper.hasUnderline, 1);
  EXPECT_NEAR(s.upper.underlineStart.x, 10.0, 1e-12);
  EXPECT_NEAR(s.upper.underlineEnd.x, 10.0 + lowerInk, 1e-12);
  const double middle = 20.0 + s.stacked.stack.height / 2;
  EXPECT_NEAR(s.upper.underlineStart.y, middle, 1e-12);
  // The upper part's ink is centred over the lower part's.
  const double upperInkCentre = s.upper.location.x + s.stacked.stack.upperLeft + upperInk / 2;
  const double lowerInkCentre = s.lower.location.x + s.stacked.stack.lowerLeft + lowerInk / 2;
  EXPECT_NEAR(upperInkCentre, lowerInkCentre, 1e-12);
  EXPECT_NEAR(s.lower.location.y, middle - h / 6 - h, 1e-12);
  EXPECT_NEAR(s.upper.location.y, 20.0 + h / 6 + s.stacked.stack.height / 2, 1e-12);
}

TEST_F(MTextStackTest, DiagonalBarRunsAt55Degrees) {
  const Split s = split(u"\\S1#2;");
  ASSERT_EQ(s.upper.hasUnderline, 1);
  const KvGeVector3d half = (s.upper.underlineEnd - s.upper.underlineStart) * 0.5;
  EXPECT_NEAR(half.x, std::cos(0.959931) * 2.5, 1e-12);
  EXPECT_NEAR(half.y, std::sin(0.959931) * 2.5, 1e-12);
  EXPECT_NEAR(std::atan2(half.y, half.x) * 180 / kPi, 55.0, 1e-4);
}

TEST_F(MTextStackTest, EmptyUpperTextDrawsTheBarAsTheLowerOverline) {
  const Split s = split(u"\\S/2;");
  EXPECT_EQ(s.upper.hasUnderline, 0);
  EXPECT_EQ(s.lower.hasOverline, 1);
}

TEST_F(MTextStackTest, AlignmentCharacterLinesUpThePoints) {
  const Split s = split(u"\\S1.5~.12.25;");
  // Upper "1." is one cell shorter before the point than lower "12.": it moves right by it.
  EXPECT_NEAR(s.stacked.stack.alignmentShift, -1.5, 1e-12);
  const double upperPoint = s.upper.location.x + 2 * 1.5;
  const double lowerPoint = s.lower.location.x + 3 * 1.5;
  EXPECT_NEAR(upperPoint, lowerPoint, 1e-12);
  EXPECT_EQ(s.upper.hasUnderline + s.lower.hasOverline, 0);  // "^" draws no bar
}

// Where the parts of a stack go: tolerances stand left-aligned about a middle line that the
// vertical alignment moves when a part is empty; a diagonal fraction sets its lower part after
// the upper one, with the bar's centre between them.
TEST_F(MTextStackTest, PartsArePlacedByKindAndVerticalAlignment) {
  const double h = 2.5, cell = 1.5, left = 0.05 * cell;
  const struct {
    const char16_t* contents;
    KvGePoint3d upper, lower;
    double advance;
  } kCases[] = {
      // The lower part of the larger advance sets the stack's, less its left bearing.
      {u"\\S1^22;", {10 - left, 20 + h / 6 + (2 * h + h / 3) / 2, 0}, {10 - left, 20, 0},
       2 * cell - left},
      // An empty part has no bearing; the middle line sits a sixth of the height up when the
      // lower part is empty, above the lower part when the upper one is.
      {u"\\S1^;", {10 - left, 20 + h / 3, 0}, {10, 20, 0}, 0.0},
      {u"\\S^2;", {10, 20 + h / 6 + (h + h / 3) / 2, 0}, {10 - left, 20, 0}, 0.0},
      // Centred alignment keeps the middle line halfway up; bottom alignment lowers it.
      {u"\\A1;\\S1^;", {10 - left, 20 + h / 6 + (h + h / 3) / 2, 0},
       {10, 20 + (h + h / 3) / 2 - h / 6, 0}, 0.0},
      {u"\\A2;\\S1^;", {10 - left, 20 + h / 3, 0}, {10, 20, 0}, 0.0},
      {u"\\S1#22;", {10 - left, 20 + h, 0}, {10 + h / 3 + (cell - 2 * left) - left, 20, 0},
       h / 3 + (cell - 2 * left) + 2 * cell - left},
      {u"\\S#2;", {10, 20 + h / 2, 0}, {10 + h / 3 - left, 20 - h / 6, 0}, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(KvString(c.contents).toAnsi()));
    const Split s = split(c.contents);
    expectPoint(s.upper.location, c.upper);
    expectPoint(s.lower.location, c.lower);
    if (c.advance != 0.0) EXPECT_NEAR(s.stacked.advance, c.advance, 1e-12);
    // Each part is as wide as its own advance and as tall as its own ink.
    EXPECT_NEAR(s.upper.extentsSize[0], s.stacked.stack.upperAdvance, 1e-12);
    EXPECT_NEAR(s.lower.extentsSize[1], s.stacked.stack.lowerHeight, 1e-12);
  }
  // The diagonal bar of a fraction without an upper text is the lower part's overline, its
  // centre a sixth of the height higher.
  const Split d = split(u"\\S#2;");
  ASSERT_EQ(d.lower.hasOverline, 1);
  const KvGePoint3d centre = d.lower.overlineStart + (d.lower.overlineEnd - d.lower.overlineStart) * 0.5;
  EXPECT_NEAR(centre.x, 10 + h / 6, 1e-12);
  EXPECT_NEAR(centre.y, 20 + h / 2 + h / 6, 1e-12);
}

TEST_F(MTextIteratorTest, MeasureFindsTrailingBlanksAndAllBlankFragments) {
  FixedPitchContext context;
  const std::unique_ptr<Parsed> p = parse(u"ab   ");
  TextProps word = p->fragments.front();
  word.measure(context, true);
  EXPECT_NEAR(word.advance, 5 * 1.5, 1e-12);
  EXPECT_NEAR(word.trailingBlankWidth, 5 * 1.5 - (2 * 1.5 - 0.15), 1e-12);
  EXPECT_FALSE(word.isAllBlanks());
  const std::unique_ptr<Parsed> blanks = parse(u"   ");
  TextProps blank = blanks->fragments.front();
  blank.measure(context, true);
  EXPECT_EQ(blank.trailingBlankWidth, blank.advance);
  EXPECT_TRUE(blank.isAllBlanks());
}

// A shape font's glyph boxes from the fixed-pitch metrics; drawing the text strokes the ink it is
// given and records the regeneration kind the drawing reports.
class StrokingContext : public FixedPitchContext {
 public:
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d&, const KvChar*, int32_t,
                     const KvGiTextStyle*, uint32_t) override {
    kindsSeen.push_back(draw->regenKind());
    if (ink.empty()) return;
    draw->anyGeometry().emitPolyline(int32_t(ink.size()), ink.data(), nullptr, -1);
  }
  std::vector<KvGePoint3d> ink;
  std::vector<int32_t> kindsSeen;
};

// Oblique shape-font text takes the box of its drawn strokes in x, once the glyph box starts
// right of the pen; otherwise, and when the drawing leaves no ink, the glyph box stands.
TEST_F(MTextIteratorTest, ObliqueShapeFontTextTakesTheBoxOfItsStrokes) {
  struct Row {
    const char* what;
    double slant;
    double glyphLeft;  // of the cell
    bool inked;
    bool drawn;
    double low, high;
  };
  const Row rows[] = {
      {"oblique, ink drawn", 0.3, 0.05, true, true, 0.4, 4.0},
      {"oblique, no ink", 0.3, 0.05, false, true, 0.075, 2.925},
      {"upright", 0.0, 0.05, true, false, 0.075, 2.925},
      {"glyph box from the pen", 0.3, 0.0, true, false, 0.0, 2.925},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    struct Context : StrokingContext {
      double left = 0.05;
      void textBox(const KvGiTextStyle& style, const KvChar* t, int32_t n, uint32_t f,
                   KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
        FixedPitchContext::textBox(style, t, n, f, low, high, end);
        low.x = left * 0.6 * style.textHeight();
      }
    } context;
    context.left = row.glyphLeft;
    if (row.inked) context.ink = {{0.4, -0.2, 0.0}, {4.0, 3.0, 0.0}};
    const std::unique_ptr<Parsed> p = parse(u"ab");
    TextProps word = p->fragments.front();
    word.style.assignShxFontFlag(true);
    word.style.assignSlantAngle(row.slant);
    word.measure(context, true);
    EXPECT_EQ(context.kindsSeen, row.drawn ? std::vector<int32_t>{4} : std::vector<int32_t>{});
    EXPECT_NEAR(word.extentsLow[0], row.low, 1e-12);
    EXPECT_NEAR(word.extentsHigh[0], row.high, 1e-12);
    EXPECT_NEAR(word.extentsHigh[1], 2.5, 1e-12);  // y stays the glyph box's
    EXPECT_NEAR(word.advance, std::max(3.0, row.high), 1e-12);
  }
}

// Without glyph metrics (the neutral context) fragments take the fallback font's widths: 0.6 of
// the height per character, a whole height per wide CJK character; a context with metrics wins.
TEST_F(MTextIteratorTest, FragmentsWithoutFontMetricsTakeTheFallbackFontsWidths) {
  std::u16string contents = u"ab\\P\u4e2d\u6587";
  TextProps base;
  base.style.assignTextHeight(2.5);
  TextPropsStack stack(base);
  KvMTextIterator iterator(contents.c_str(), -1, nullptr, nullptr, nullptr, kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  TextPropsList list;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(list, stack, paragraphs, false);
  EXPECT_EQ(iterator.measureFragments(list, kvgiDummyContext(), true), 0);
  std::vector<double> widths;
  for (const TextProps& f : list)
    if (f.textLength > 0) widths.push_back(f.advance);
  ASSERT_GE(widths.size(), 2u);
  EXPECT_NEAR(widths.front(), 2 * 0.6 * 2.5, 1e-12);
  EXPECT_NEAR(widths.back(), 2.5, 1e-12);  // one of the two CJK characters, each its own
  // The box itself: from the baseline to the height, as wide as the advance.
  KvGePoint3d low, high, end;
  kvdbTextBox(kvgiDummyContext(), base.style, u"abc", 3, 8, low, high, &end);
  EXPECT_NEAR(high.x, 3 * 0.6 * 2.5, 1e-12);
  EXPECT_NEAR(high.y, 2.5, 1e-12);
  EXPECT_NEAR(end.x, high.x, 1e-12);
  kvdbTextBox(kvgiDummyContext(), base.style, u"", 0, 8, low, high, &end);
  EXPECT_EQ(high.x, 0.0);
  FixedPitchContext context;
  kvdbTextBox(context, base.style, u"abc", 3, 8, low, high, &end);
  EXPECT_NEAR(low.x, 0.05 * 1.5, 1e-12);
}

// A font that has every character but the ones given.
class GappedFont : public KvFont {
 public:
  explicit GappedFont(std::u16string missing) : missing_(std::move(missing)) {}
  bool isShxFont() const override { return false; }
  KvString fontName() const override { return KvString(u"main.ttf"); }
  bool hasCharacter(uint32_t code) const override {
    return missing_.find(char16_t(code)) == std::u16string::npos;
  }

 private:
  std::u16string missing_;
};

// A host whose font substitution answers one typeface for every font.
class SubstitutingHost : public KvEntitiesTestHost {
 public:
  KvString substituteFontName(const KvString& name, int32_t) override {
    asked.push_back(name.toAnsi());
    return KvString(u"substitute.ttf");
  }
  std::vector<std::string> asked;
};

TEST_F(MTextIteratorTest, FontFallbackSplitsAFragmentOnlyAtMissingCharacters) {
  SubstitutingHost substituting;
  // The drawing asks this host while the test runs, and its own host again afterwards.
  struct HostSwap {
    KvDbDatabase* database;
    KvDbHostAppServices* previous;
    ~HostSwap() { database->databaseImpl()->hostServices_ = previous; }
  } swap{database.get(), database->databaseImpl()->hostServices_};
  database->databaseImpl()->hostServices_ = &substituting;
  int32_t made = 0;
  const auto split = [&](const std::u16string& text, const std::u16string& missing) {
    std::u16string contents = text;
    TextProps base;
    base.style.assignTextHeight(1.0);
    base.style.assignFont(KvSmartPtr<KvFont>(new KvRxObjectImpl<GappedFont>(missing), kvAdopt));
    TextPropsStack stack(base);
    KvMTextIterator iterator(contents.c_str(), -1, database.get(), nullptr, nullptr,
                             kvCodePageUndefined);
    iterator.setPercentSwitch(false);
    TextPropsList list;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(list, stack, paragraphs, false);
    made = iterator.measureFragments(list, kvgiDummyContext(), true);
    std::vector<std::pair<std::u16string, std::string>> pieces;
    for (const TextProps& f : list) {
      if (f.textLength <= 0) continue;
      EXPECT_GT(f.advance, 0.0);
      pieces.emplace_back(std::u16string(f.text, size_t(f.textLength)),
                          f.style.fontFileName().toAnsi());
      if (made > 0) EXPECT_EQ(f.fallbackMark, 256);
    }
    return pieces;
  };
  using Pieces = std::vector<std::pair<std::u16string, std::string>>;
  // Every character present: the fragment stays whole and the host is not asked.
  EXPECT_EQ(split(u"abcde", u"x"), (Pieces{{u"abcde", ""}}));
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(substituting.asked.empty());
  // One missing in the middle: the leading part, the substitute, the rest (whose characters
  // the substitute, unloaded, takes as its own).
  EXPECT_EQ(split(u"abxde", u"x"), (Pieces{{u"ab", ""}, {u"xde", "substitute.ttf"}}));
  EXPECT_EQ(made, 3);  // and an empty copy after the substitute
  EXPECT_EQ(substituting.asked, (std::vector<std::string>{"main.ttf"}));
  // The first character missing: no leading part.
  EXPECT_EQ(split(u"xab", u"x"), (Pieces{{u"xab", "substitute.ttf"}}));
  EXPECT_EQ(made, 2);
}

// Font services that keep what every load saw: the font named and whether the host's font map
// was to be left out. A failing load raises as the real services do for a broken file.
class RecordingFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override {
    loads.emplace_back(style.fontFileName().toAnsi(), style.noHostFontMapping());
    if (fail) throw KvError(eBadDwgFile);
    style.assignFont(complete);
  }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }

  KvSmartPtr<KvFont> complete =
      KvSmartPtr<KvFont>(new KvRxObjectImpl<GappedFont>(std::u16string()), kvAdopt);
  std::vector<std::pair<std::string, bool>> loads;
  bool fail = false;
};

// The substitute's font is loaded as the host answered it, outside the host's font map, and the
// piece keeps no trace of that once loaded, whether or not the load succeeded.
TEST_F(MTextIteratorTest, SubstituteFontsLoadOutsideTheFontMapOnly) {
  SubstitutingHost substituting;
  struct Swap {
    KvDbDatabase* database;
    KvDbHostAppServices* previous;
    ~Swap() {
      database->databaseImpl()->hostServices_ = previous;
      kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
    }
  } swap{database.get(), database->databaseImpl()->hostServices_};
  database->databaseImpl()->hostServices_ = &substituting;
  const KvSmartPtr<RecordingFontServices> services =
      KvRxObjectImpl<RecordingFontServices>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), services.get());
  const KvSmartPtr<KvFont> main(new KvRxObjectImpl<GappedFont>(u"x"), kvAdopt);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing load" : "load");
    services->fail = fail;
    services->loads.clear();
    std::u16string contents = u"abxde";
    TextProps base;
    base.style.assignTextHeight(1.0);
    base.style.assignFont(main);
    base.style.assignFontsLoaded(true);
    TextPropsStack stack(base);
    KvMTextIterator iterator(contents.c_str(), -1, database.get(), nullptr, nullptr,
                             kvCodePageUndefined);
    iterator.setPercentSwitch(false);
    TextPropsList list;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(list, stack, paragraphs, false);
    EXPECT_EQ(iterator.measureFragments(list, kvgiDummyContext(), true), 3);
    EXPECT_EQ(services->loads,
              (std::vector<std::pair<std::string, bool>>{{"substitute.ttf", true}}));
    const TextProps* substitute = nullptr;
    for (const TextProps& f : list) {
      EXPECT_FALSE(f.style.noHostFontMapping());
      if (f.style.fontFileName() == KvString(u"substitute.ttf")) substitute = &f;
    }
    ASSERT_NE(substitute, nullptr);
    EXPECT_EQ(std::u16string(substitute->text, size_t(substitute->textLength)), u"xde");
    EXPECT_EQ(substitute->style.fontsLoaded(), !fail);
    EXPECT_EQ(substitute->style.font().get(), fail ? nullptr : services->complete.get());
  }
}

TEST_F(MTextIteratorTest, SameFormattingLooksAtFontsNotBoldOrItalic) {
  TextProps a, b;
  a.style.assignTextHeight(2.5);
  b.style.assignTextHeight(2.5);
  EXPECT_TRUE(a.sameFormatting(b, true));
  b.color.assignColorIndex(1);
  EXPECT_FALSE(a.sameFormatting(b, true));
  b.color = a.color;
  b.style.assignUnderline(true);
  EXPECT_FALSE(a.sameFormatting(b, true));
  EXPECT_TRUE(a.sameFormatting(b, false));  // the segments, not the switches
  b.style.assignUnderline(false);
  b.underlineAsLine = 1;
  EXPECT_FALSE(a.sameFormatting(b, true));
  EXPECT_FALSE(b.sameFormatting(b, true));
  // A new record: colour method 0xC2 without a value.
  EXPECT_EQ(TextProps().color.color(), 0xC2000000u);
}

TEST_F(MTextIteratorTest, PlainTextOfContents) {
  const struct {
    const char16_t* contents;
    const char16_t* plain;
  } kCases[] = {
      {u"a\\Pb", u"a\r\nb"},
      {u"x\\S1/2;", u"x1/2"},
      {u"a\tb", u"a\tb"},
      {u"{\\H2x;\\C1;big} small", u"big small"},
      {u"a\\~b", u"a\u00A0b"},
      {u"a\\\\~b", u"a\\~b"},
      // A code's number runs as long as its digits do: the fixed form writes large values so.
      {u"{\\H100000000000000000000000000000000000"
       u"00000000000000000000000000000000000.00000x;big} small",
       u"big small"},
  };
  for (const auto& c : kCases) {
    KvMTextRendererData data;
    data.contents = KvString(c.contents);
    EXPECT_EQ(plainText(data, nullptr, KvGiTextStyle(), false), KvString(c.plain));
  }
  const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
  m->putContents(KvString(u"{\\fArial;one}\\Ptwo"));
  const KvDbObjectId id = add(m.get());
  EXPECT_EQ(mtextAt(id)->fetchText(), KvString(u"one\r\ntwo"));
}

// An MText with a field gives the plain text of what the field shows now, not of its contents.
TEST_F(MTextIteratorTest, PlainTextOfAnMTextWithAFieldIsTheFieldsValue) {
  const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
  m->putContents(KvString(u"stored"));
  const KvDbObjectId id = add(m.get());
  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putFieldCode(KvString(u"\\AcVar Filename"));
  KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->putField(KvString(u"TEXT"), field.get());
  field->fieldImpl()->value.assignString(KvString(u"plan"));
  EXPECT_EQ(mtextAt(id)->fetchText(), KvString(u"plan"));
  EXPECT_NE(mtextAt(id)->fetchContents(), KvString(u"plan"));
}

TEST_F(MTextIteratorTest, ContentsPreparationKeepsEscapedBackslashes) {
  EXPECT_EQ(kvMTextPrepareContents(KvString(u"a\\~b")), KvString(u"a\u00A0b"));
  EXPECT_EQ(kvMTextPrepareContents(KvString(u"a\\\\~b")), KvString(u"a\\\\~b"));
}

TEST_F(MTextIteratorTest, AxesComeFromTheDirectionOrThePaper) {
  KvMTextRendererData data;
  data.location = KvGePoint3d(1.0, 2.0, 0.0);
  data.xDirection = KvGeVector3d(0.0, 1.0, 0.0);
  KvGeVector3d x, y, n;
  KvGeMatrix3d rotation;
  data.computeAxes(x, y, n, &rotation);
  EXPECT_NEAR(y.x, -1.0, 1e-12);
  EXPECT_NEAR(y.y, 0.0, 1e-12);
  // A point one unit right of the location in the unrotated frame lies one unit above it.
  const KvGePoint3d p = rotation * KvGePoint3d(2.0, 2.0, 0.0);
  EXPECT_NEAR(p.x, 1.0, 1e-12);
  EXPECT_NEAR(p.y, 3.0, 1e-12);
  data.paperOriented = 1;
  data.computeAxes(x, y, n);
  EXPECT_EQ(x.x, 1.0);
  EXPECT_EQ(y.y, 1.0);
}

}  // namespace
}  // namespace kvmtextiteratortest
