// The MText composer: format codes written back from fragment properties, stacks and paragraph
// settings, the escaping of text, and height codes made relative. What is written parses back
// to the same properties.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "KvCmEntityColor.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"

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

}  // namespace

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
