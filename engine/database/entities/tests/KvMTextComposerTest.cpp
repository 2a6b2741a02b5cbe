// The MText composer: format codes written back from fragment properties, stacks and paragraph
// settings, the escaping of text, and height codes made relative. What is written parses back
// to the same properties.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGiContextForDbDatabase.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"

namespace kvmtextcomposertest {

namespace {

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view()) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

TextProps base() {
  TextProps p;
  p.style.assignTextHeight(1.0);
  return p;
}

// A font that answers only whether it is made of shapes.
class ComposerKindFont : public KvFont {
 public:
  explicit ComposerKindFont(bool shapes) : shapes_(shapes) {}
  bool isShxFont() const override { return shapes_; }

 private:
  bool shapes_;
};

}  // namespace

TEST(KvMTextComposer, WritesFontCodes) {
  struct Case {
    const char* name;
    bool shapeFont;
    const char16_t* file;
    const char16_t* typeface;
    bool bold, italic;
    int charset, pitch;
    const char* code;
  };
  const Case cases[] = {
      {"shape font by file", true, u"romans.shx", u"", false, false, 0, 0, "\\Fromans.shx;"},
      {"TrueType without typeface name", false, u"arial.ttf", u"", false, false, 0, 0,
       "\\farial.ttf|b0|i0|c0|p0;"},
      {"typeface with every option", false, u"", u"Arial", true, true, 161, 34,
       "\\fArial|b1|i1|c161|p34;"},
      {"no name at all", false, u"", u"", true, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    TextProps p = base();
    if (*c.typeface)
      p.style.assignTypeface(KvString(c.typeface), c.bold, c.italic, c.charset, c.pitch);
    if (*c.file) p.style.assignFontFile(KvString(c.file));
    p.style.assignFont(
        KvSmartPtr<KvFont>(new KvRxObjectImpl<ComposerKindFont>(c.shapeFont), kvAdopt));
    EXPECT_EQ(narrow(p.fontCode()), c.code) << c.name;
    // A fragment in another font writes its font code against the base.
    EXPECT_EQ(narrow(p.codesAgainst(base())), c.code) << c.name;
  }
}

TEST(KvMTextComposer, WritesCodesAgainstTheBase) {
  struct Case {
    const char* name;
    void (*change)(TextProps&);
    const char* codes;
  };
  const Case cases[] = {
      {"same", [](TextProps&) {}, ""},
      {"height, underline, colour index",
       [](TextProps& p) {
         p.style.assignTextHeight(2.0);
         p.hasUnderline = 1;
         p.color.assignColorIndex(1);
       },
       "\\H2.00000x;\\L\\C1;"},
      {"a third of the height", [](TextProps& p) { p.style.assignTextHeight(1.0 / 3.0); },
       "\\H0.33333x;"},
      {"oblique pi/12", [](TextProps& p) { p.style.assignSlantAngle(std::numbers::pi / 12); },
       "\\Q15.00000;"},
      {"true colour red", [](TextProps& p) { p.color.assignRgb(255, 0, 0); }, "\\c255;"},
      {"true colour blue", [](TextProps& p) { p.color.assignRgb(0, 0, 255); }, "\\c16711680;"},
      {"by layer writes nothing",
       [](TextProps& p) { p.color = KvCmEntityColor(uint32_t(KvCmEntityColor::kByLayer) << 24); },
       ""},
      {"width and tracking",
       [](TextProps& p) {
         p.style.assignWidthFactor(0.5);
         p.style.assignTracking(1.5);
       },
       "\\W0.50000x;\\T1.50000;"},
      {"overline and strike", [](TextProps& p) {
         p.hasOverline = 1;
         p.hasStrike = 1;
       },
       "\\O\\K"},
      {"vertical alignment", [](TextProps& p) { p.verticalAlignment = 2; }, "\\A2;"},
  };
  const TextProps b = base();
  for (const Case& c : cases) {
    TextProps p = base();
    c.change(p);
    EXPECT_EQ(narrow(p.codesAgainst(b)), c.codes) << c.name;
  }
  // Turning a base's underline off.
  TextProps underlinedBase = base();
  underlinedBase.style.assignUnderline(true);
  EXPECT_EQ(narrow(base().codesAgainst(underlinedBase)), "\\l");
}

TEST(KvMTextComposer, GroupsFragmentsAndEscapesText) {
  const TextProps b = base();
  TextProps plain = base();
  const std::u16string text = u"a\\b{c}";
  plain.text = text.c_str();
  plain.textLength = int32_t(text.size());
  KvString out;
  const TextProps* open = nullptr;
  plain.writeFragment(out, open, b);
  EXPECT_EQ(narrow(out), "a\\\\b\\{c\\}");
  EXPECT_EQ(open, nullptr);

  TextProps big = base();
  big.style.assignTextHeight(2.0);
  const std::u16string one = u"x", two = u"y";
  big.text = one.c_str();
  big.textLength = 1;
  TextProps big2 = big;
  big2.text = two.c_str();
  TextProps small = base();
  small.style.assignTextHeight(0.5);
  small.text = one.c_str();
  small.textLength = 1;
  out = KvString();
  open = nullptr;
  big.writeFragment(out, open, b);
  big2.writeFragment(out, open, b);
  small.writeFragment(out, open, b);
  if (open) out += u"}";
  EXPECT_EQ(narrow(out), "{\\H2.00000x;xy}{\\H0.50000x;x}");
}

TEST(KvMTextComposer, WritesStacksAndParagraphCodes) {
  StackedText stack;
  const std::u16string upper = u"1", lower = u"2";
  stack.upperText = upper.c_str();
  stack.upperLength = 1;
  stack.lowerText = lower.c_str();
  stack.lowerLength = 1;
  stack.kind = u'#';
  EXPECT_EQ(narrow(stack.stackCode()), "\\S1#2;");

  ParagraphProps p;
  p.tabInterval = 4.0;  // a text height of 1
  EXPECT_EQ(narrow(p.paragraphCode(false)), "") << "nothing set gives no code";
  p.leftIndent = 2.0;
  p.firstLineIndent = -2.0;
  p.tabStops.append(TabStop{2.0, 0, 0});
  p.tabStops.append(TabStop{4.0, 1, 0});
  EXPECT_EQ(narrow(p.paragraphCode(false)), "\\pxi-2,l2,t2,4;");
  EXPECT_EQ(narrow(p.paragraphCode(true)), "\\pi-2,l2,t2;") << "the short form keeps left tabs";
  ParagraphProps q;
  q.tabInterval = 8.0;  // a text height of 2
  q.hasAlignment = 1;
  q.alignment = 2;
  q.hasLineSpacing = 1;
  q.lineSpacingKind = 1;
  q.lineSpacingValue = 1.5;
  q.hasSpaceBefore = 1;
  q.spaceBefore = 3.0;
  q.rightIndent = 1.0;
  EXPECT_EQ(narrow(q.paragraphCode(false)), "\\pxr0.5,b1.5,se1.5,qc;");
}

TEST(KvMTextComposer, MakesHeightsRelative) {
  EXPECT_EQ(narrow(KvMTextIterator::makeHeightsRelative(KvString(u"\\H2.5;text"), 5.0)),
            "\\H0.50000x;text");
  EXPECT_EQ(narrow(KvMTextIterator::makeHeightsRelative(KvString(u"\\H2x;t"), 5.0)), "\\H2x;t");
  EXPECT_EQ(narrow(KvMTextIterator::makeHeightsRelative(KvString(u"a\\\\H2;b"), 5.0)),
            "a\\\\H2;b")
      << "an escaped backslash starts no code";
  EXPECT_EQ(narrow(KvMTextIterator::makeHeightsRelative(KvString(u"{\\h10;x}"), 4.0)),
            "{\\H2.50000x;x}");
}

// The height number is read as the contents parser reads it, so every code the parser takes as
// an absolute height is rewritten, and one it takes as relative is not.
TEST(KvMTextComposer, MakesHeightsRelativeAsTheParserReadsThem) {
  struct Case {
    const char16_t* contents;
    double reference;
    const char* expected;
  };
  const Case cases[] = {
      {u"\\H 2.5;a", 5.0, "\\H0.50000x;a"},       // blanks before the number
      {u"\\H\t3;a", 2.0, "\\H1.50000x;a"},       // a tab before the number
      {u"\\H 2x;a", 5.0, "\\H 2x;a"},              // relative after a blank: unchanged
      {u"\\H2.5X;a", 5.0, "\\H2.5X;a"},            // upper-case relative marker
      {u"\\H1.5.5;", 3.0, "\\H0.50000x;.5;"},      // a second point ends the number
      {u"\\H5", 5.0, "\\H1.00000x;"},              // a code at the very end
      {u"\\H2a", 4.0, "\\H0.50000x;a"},            // another terminator stays
      {u"\\H-2;a", 4.0, "\\H-2;a"},                // a height the parser ignores stays
  };
  // The parser as oracle: under a base of the reference height, the rewritten contents read
  // back to the same texts at the same heights as the original.
  const auto heights = [](const KvString& contents, double baseHeight) {
    TextProps b;
    b.style.assignTextHeight(baseHeight);
    TextPropsStack stack(b);
    KvMTextIterator iterator(contents.wideText(), contents.length(), nullptr, nullptr, nullptr,
                             kvCodePageUndefined);
    iterator.setPercentSwitch(false);
    TextPropsList fragments;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(fragments, stack, paragraphs, false);
    std::vector<std::pair<std::string, double>> out;
    for (const TextProps& f : fragments)
      if (f.hasText()) out.emplace_back(narrow(f.fragmentText()), f.style.textHeight());
    return out;
  };
  for (const Case& c : cases) {
    const KvString original(c.contents);
    const KvString rewritten = KvMTextIterator::makeHeightsRelative(original, c.reference);
    EXPECT_EQ(narrow(rewritten), c.expected) << narrow(original);
    const auto before = heights(original, c.reference), after = heights(rewritten, c.reference);
    ASSERT_EQ(before.size(), after.size()) << narrow(original);
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(before[i].first, after[i].first) << narrow(original);
      EXPECT_NEAR(before[i].second, after[i].second, 1e-5) << narrow(original);
    }
  }
}

// Indents and tab fills are made of blanks measured in the fragment's own style: a code, a blank
// widened to the width, or a few blanks widened together for a wide indent.
class KvMTextComposerMeasured : public KvDbEntitiesTest {};

TEST_F(KvMTextComposerMeasured, IndentsAndFillsAreMeasuredInBlanks) {
  const KvFallbackMeasurerScope measurer;
  const TextProps p = base();
  KvGiContextForDbDatabase context;
  context.attachDatabase(database.get(), false);
  const auto advance = [&](int32_t n) {
    const std::u16string blanks(size_t(n), u' ');
    KvGePoint3d low, high, end;
    context.textBox(p.style, blanks.c_str(), n, 0, low, high, &end);
    return end.x;
  };
  const double w = advance(1);
  ASSERT_GT(w, 0.00001) << "the measurer gives a blank its width";
  const struct {
    const char* what;
    double width;
    bool asSpaces;
    std::string code;
  } indents[] = {
      {"as a code", 2.5, false, "\\pi2.50000;"},
      {"a tenth of a blank is nothing", 0.05 * w, true, ""},
      {"five blanks: one widened blank", 5 * w, true, "{\\W5.00000; }"},
      {"25 blanks: three widened blanks",
       25 * w,
       true,
       "{\\W" + narrow(kvMTextFixedNumber(25 * w / advance(3))) + ";   }"},
  };
  for (const auto& c : indents) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(narrow(p.indentCode(c.width, c.asSpaces, database.get())), c.code);
  }
  const struct {
    double widthInBlanks;
    int32_t blanks;
  } fills[] = {{2.5, 3}, {0.6, 1}, {0.4, 0}, {1.0, 1}};
  for (const auto& c : fills) {
    SCOPED_TRACE(c.widthInBlanks);
    EXPECT_EQ(p.spacesForWidth(c.widthInBlanks * w, database.get()).length(), c.blanks);
  }
}

TEST(KvMTextComposer, NumbersInBothForms) {
  EXPECT_EQ(narrow(kvMTextFixedNumber(1.5)), "1.50000");
  EXPECT_EQ(narrow(kvMTextFixedNumber(-0.25)), "-0.25000");
  EXPECT_EQ(narrow(kvMTextTrimmedNumber(2.5)), "2.5,");
  EXPECT_EQ(narrow(kvMTextTrimmedNumber(3.0)), "3,");
  EXPECT_EQ(narrow(kvMTextTrimmedNumber(-0.125)), "-0.125,");
}

TEST(KvMTextComposer, WrittenCodesParseBackToTheProperties) {
  TextProps b = base();
  TextProps p = base();
  p.style.assignTextHeight(2.0);
  p.style.assignSlantAngle(std::numbers::pi / 12);
  p.hasUnderline = 1;
  p.color.assignColorIndex(3);
  const std::u16string word = u"word";
  p.text = word.c_str();
  p.textLength = 4;
  KvString contents;
  const TextProps* open = nullptr;
  p.writeFragment(contents, open, b);
  if (open) contents += u"}";
  TextPropsStack stack(b);
  KvMTextIterator iterator(contents.wideText(), contents.length(), nullptr, nullptr, nullptr,
                           kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  const TextProps* parsed = nullptr;
  for (const TextProps& f : fragments)
    if (f.hasText()) parsed = &f;
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(narrow(parsed->fragmentText()), "word");
  EXPECT_DOUBLE_EQ(parsed->style.textHeight(), 2.0);
  EXPECT_NEAR(parsed->style.slantAngle(), std::numbers::pi / 12, 1e-9);
  EXPECT_TRUE(parsed->style.isUnderlined());
  EXPECT_EQ(parsed->color.indexValue(), 3);
}

}  // namespace kvmtextcomposertest

namespace kvmtextcomposertest {

// Every paragraph setting in both forms. The unit is a quarter of the tab interval: 1 or 2.
TEST(KvMTextComposer, WritesEveryParagraphSetting) {
  struct Case {
    const char* name;
    double tabInterval;
    void (*set)(ParagraphProps&);
    const char* extended;
    const char* shortForm;
  };
  const Case cases[] = {
      {"spacing kind 0", 4.0, [](ParagraphProps& p) { p.hasLineSpacing = 1, p.lineSpacingKind = 0, p.lineSpacingValue = 1.0; }, "\\pxs*1;", ""},
      {"spacing kind 1", 4.0, [](ParagraphProps& p) { p.hasLineSpacing = 1, p.lineSpacingKind = 1, p.lineSpacingValue = 1.0; }, "\\pxse1;", ""},
      {"spacing kind 2", 8.0, [](ParagraphProps& p) { p.hasLineSpacing = 1, p.lineSpacingKind = 2, p.lineSpacingValue = 2.5; }, "\\pxsa2.5;", ""},
      {"spacing kind 3", 4.0, [](ParagraphProps& p) { p.hasLineSpacing = 1, p.lineSpacingKind = 3, p.lineSpacingValue = 0.75; }, "\\pxsm0.75;", ""},
      {"alignment 0", 4.0, [](ParagraphProps& p) { p.hasAlignment = 1, p.alignment = 0; }, "\\pxq*;", ""},
      {"alignment 1", 4.0, [](ParagraphProps& p) { p.hasAlignment = 1, p.alignment = 1; }, "\\pxql;", ""},
      {"alignment 3", 4.0, [](ParagraphProps& p) { p.hasAlignment = 1, p.alignment = 3; }, "\\pxqr;", ""},
      {"alignment 4", 4.0, [](ParagraphProps& p) { p.hasAlignment = 1, p.alignment = 4; }, "\\pxqj;", ""},
      {"alignment 5", 4.0, [](ParagraphProps& p) { p.hasAlignment = 1, p.alignment = 5; }, "\\pxqd;", ""},
      {"space after", 8.0, [](ParagraphProps& p) { p.hasSpaceAfter = 1, p.spaceAfter = 2.0; }, "\\pxa1;", ""},
      {"indents set at zero", 4.0, [](ParagraphProps& p) { p.indentsSet = 1; }, "\\pxi0,l0;", "\\pi0,l0;"},
      // The short form keeps its indents in drawing units but divides its tab stops.
      {"short form units", 8.0, [](ParagraphProps& p) {
         p.firstLineIndent = -2.0, p.leftIndent = 4.0;
         p.tabStops.append(TabStop{4.0, 0, 0});
         p.tabStops.append(TabStop{6.0, 2, 0});
       }, "\\pxi-1,l2,t2,3;", "\\pi-2,l4,t2;"},
      {"right indent and spaces only in the extended form", 4.0, [](ParagraphProps& p) {
         p.rightIndent = 1.0, p.hasSpaceBefore = 1, p.spaceBefore = 1.0;
       }, "\\pxr1,b1;", ""},
      // Without a left tab the short form has no tab list to write, not a "t" alone.
      {"short form without left tabs", 4.0, [](ParagraphProps& p) {
         p.leftIndent = 1.0;
         p.tabStops.append(TabStop{4.0, 1, 0});
       }, "\\pxl1,t4;", "\\pl1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParagraphProps p;
    p.tabInterval = c.tabInterval;
    c.set(p);
    EXPECT_EQ(narrow(p.paragraphCode(false)), c.extended);
    EXPECT_EQ(narrow(p.paragraphCode(true)), c.shortForm);
  }
}

}  // namespace kvmtextcomposertest
