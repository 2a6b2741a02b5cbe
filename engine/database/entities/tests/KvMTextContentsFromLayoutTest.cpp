// Contents written back from a layout: lines of a paragraph follow each other, paragraphs are
// separated by one "\P", paragraph codes only in form 0, indents only beyond a tenth of the
// height, and whatever is written parses back to the same plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvFallbackFont.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGiContext.h"
#include "KvMTextIterator.h"
#include "KvMTextLayout.h"

namespace kvmtextcontentsfromlayouttest {

namespace {

class FixedContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    KvFallbackFont::textBox(style, text, length, low, high, end);
  }
};

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view()) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

KvMTextRendererData block(const char16_t* contents, double width, int32_t attachment) {
  KvMTextRendererData d;
  d.contents = KvString(contents);
  d.textHeight = 1.0;
  d.referenceWidth = width;
  d.attachment = uint8_t(attachment);
  return d;
}

TextProps initial() {
  TextProps p;
  p.style.assignTextHeight(1.0);
  return p;
}

std::string plain(const KvString& contents) {
  KvMTextRendererData d;
  d.contents = contents;
  d.textHeight = 1.0;
  return narrow(plainText(d, nullptr, initial().style, false));
}

// What the parser makes of every stack code in the contents, after the contents preparation
// that every reader of contents applies first.
struct Stack {
  std::u16string upper, lower;
  char16_t kind = 0, alignment = 0;
  bool operator==(const Stack&) const = default;
};

std::vector<Stack> stacks(const KvString& contents) {
  const KvString prepared = kvMTextPrepareContents(contents);
  TextPropsStack stack(initial());
  KvMTextIterator iterator(prepared.wideText(), prepared.length(), nullptr, nullptr, nullptr,
                           kvCodePageUndefined);
  iterator.setPercentSwitch(false);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  std::vector<Stack> out;
  for (const TextProps& f : fragments)
    if (f.isStacked)
      out.push_back({std::u16string(f.stack.upperText, size_t(f.stack.upperLength)),
                     std::u16string(f.stack.lowerText, size_t(f.stack.lowerLength)),
                     f.stack.kind, f.stack.alignmentChar});
  return out;
}

std::string describe(const std::vector<Stack>& all) {
  std::string out;
  for (const Stack& s : all)
    out += "[" + narrow(KvString(std::u16string_view(s.upper))) + "|" +
           narrow(KvString(std::u16string_view(s.lower))) + "|" + char(s.kind) + "|" +
           (s.alignment ? char(s.alignment) : '0') + "]";
  return out;
}

}  // namespace

// A stack's texts are written so that the stack reader takes them back as text: characters
// that end the code, split it or escape inside it, a "~" and the alignment character.
TEST(KvMTextContentsFromLayout, WritesStacksBackWithTheirTextsKindAndAlignment) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    int32_t attachment, form;
    bool insideTable;
    Stack expected;
  } cases[] = {
      {"an escaped semicolon, then a backslash ending the contents",
       u"X\u0088\u00C8iS2\\S\\;\\", 9.5, 6, 0, true, {u";", u"", u'^', 0}},
      {"a backslash ending the contents", u"a\\S1/2\\", 0.0, 1, 1, false, {u"1", u"2", u'/', 0}},
      {"an escaped backslash ending the stack", u"\\S1/2\\\\;b", 0.0, 1, 0, false,
       {u"1", u"2\\", u'/', 0}},
      {"an escaped backslash ending the contents", u"\\S\\\\", 6.0, 1, 0, false,
       {u"\\", u"", u'^', 0}},
      {"an escaped semicolon inside the upper text", u"\\S1\\;2/3;x", 0.0, 1, 1, false,
       {u"1;2", u"3", u'/', 0}},
      {"an escaped semicolon opening the lower text", u"\\S1/\\;;", 0.0, 1, 0, false,
       {u"1", u";", u'/', 0}},
      {"escaped kind characters in both texts", u"\\S1\\/2#3\\^4;", 0.0, 1, 1, false,
       {u"1/2", u"3^4", u'#', 0}},
      {"a tilde behind an escaped backslash", u"\\S1\\U+005C~2/3;", 0.0, 1, 0, false,
       {u"1~2", u"3", u'/', 0}},
      {"an alignment character", u"\\S1.5~.12.25;", 0.0, 1, 0, false,
       {u"1.5", u"12.25", u'^', u'.'}},
      {"an alignment character before a later kind", u"\\S1~.5/2;", 0.0, 1, 1, false,
       {u"1.5", u"2", u'/', u'.'}},
      {"a backslash as alignment character", u"\\S1~\\U+005CU+0041;", 0.0, 1, 0, false,
       {u"1", u"U+0041", u'^', u'\\'}},
      {"a stack on a wrapped line", u"one two \\S1\\;/2; three", 4.0, 1, 1, false,
       {u"1;", u"2", u'/', 0}},
  };
  FixedContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvString contents(c.contents);
    ASSERT_EQ(describe(stacks(contents)), describe({c.expected})) << "the case reads as meant";
    KvMTextRendererData d = block(c.contents, c.width, c.attachment);
    d.insideTable = c.insideTable ? 1 : 0;
    const KvString written = contentsFromLayout(d, context, initial(), c.form);
    EXPECT_EQ(describe(stacks(written)), describe({c.expected})) << narrow(written);
    EXPECT_EQ(plain(written), plain(contents)) << narrow(written);
  }
}

// A separator zero ends no contents: what follows it is written back too, down to a paragraph
// break that ends the contents.
TEST(KvMTextContentsFromLayout, WritesTheTextAfterASeparatorZero) {
  struct Case {
    std::u16string contents;
    const char16_t* sameTextAs;  // the contents without the zero
  };
  const Case cases[] = {
      {std::u16string(u"ab") + u'\0' + u"cd", u"abcd"},
      {std::u16string(u"ab") + u'\0' + u"cd\\P", u"abcd\\P"},
      {std::u16string(u"ab\\P") + u'\0' + u"cd", u"ab\\Pcd"},
  };
  FixedContext context;
  for (const Case& c : cases) {
    for (const int32_t form : {0, 1}) {
      KvMTextRendererData d = block(u"", 0.0, 1);
      d.contents = KvString(c.contents);
      const KvString written = contentsFromLayout(d, context, initial(), form);
      EXPECT_EQ(plain(written), plain(KvString(c.sameTextAs)))
          << narrow(KvString(c.sameTextAs)) << " in form " << form << ": " << narrow(written);
    }
  }
}

TEST(KvMTextContentsFromLayout, WritesWhatParsesBackToTheSameText) {
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    int32_t attachment, form;
    const char* expected;  // null: only the plain text is compared
    bool breaksOnly = false;  // nothing but breaks: the block has no width
  } cases[] = {
      {"two paragraphs", u"ab\\Pcd", 0.0, 1, 1, "ab\\Pcd"},
      {"lines of a wrapped paragraph follow each other", u"one two three four", 4.0, 1, 1,
       "one two three four"},
      {"escaped characters", u"a\\\\b\\{c\\}", 0.0, 1, 1, "a\\\\b\\{c\\}"},
      {"a line feed inside a paragraph", u"up\ndown\\Pnext", 0.0, 1, 1, "up\ndown\\Pnext"},
      // The empty line after it holds the same break: it is written once.
      {"a line feed ending a paragraph", u"up\n\\Pnext", 0.0, 1, 1, "up\n\\Pnext"},
      {"a line feed ending the contents", u"up\n", 0.0, 1, 0, "up\n"},
      {"a height change", u"{\\H2x;big} small", 0.0, 1, 1, nullptr},
      {"a stack", u"1{\\S1/2;} in", 0.0, 1, 1, nullptr},
      {"a tab", u"a\tb", 0.0, 1, 1, "a\tb"},
      {"a column break ends its paragraph", u"ab\\Ncd\\Pef", 0.0, 1, 1, "ab\\Ncd\\Pef"},
      {"column breaks in a row", u"ab\\N\\Ncd", 0.0, 1, 0, nullptr},
      {"centred lines start at their indent", u"long line here\\Pab", 0.0, 2, 1, nullptr},
      {"paragraph codes in form 0", u"\\pxi-2,l2,t2,4;abc\\Pdef", 0.0, 1, 0, nullptr},
      {"a paragraph break at the end", u"ab\\P", 0.0, 1, 1, "ab\\P"},
      {"two paragraph breaks at the end", u"ab\\P\\P", 0.0, 1, 0, "ab\\P\\P"},
      {"a paragraph break after a column break", u"ab\\N\\P", 0.0, 1, 1, "ab\\N\\P"},
      {"a paragraph break alone", u"\\P", 0.0, 1, 1, "\\P", true},
      {"codes after the last break", u"ab\\P{\\C1;}", 0.0, 1, 1, "ab\\P"},
      {"an empty stack ending the contents after the last break", u"ab\\P\\S", 0.0, 1, 0,
       "ab\\P"},
      {"an empty stack after the last break", u"ab\\P\\S;", 0.0, 1, 1, "ab\\P"},
      {"a percent pair and a symbol letter apart by a brace", u"dx\\%%{pd", 6.5, 1, 1, nullptr},
      {"a percent pair and a symbol letter apart by a code", u"50%%{\\C256;}D", 0.0, 1, 0,
       nullptr},
      {"percents and a symbol letter in three fragments", u"%{%}P{c}", 0.0, 1, 1, nullptr},
      {"a carriage return before a line feed", u"up\r\ndown", 0.0, 1, 1, nullptr},
      {"a carriage return alone", u"up\rdown", 0.0, 1, 1, nullptr},
      // Written in fixed form, a factor this large runs to sixty-one digits before the point.
      {"a huge height factor", u"{\\H8.9e60x;big} small", 0.0, 1, 1, nullptr},
  };
  FixedContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d = block(c.contents, c.width, c.attachment);
    const KvString written = contentsFromLayout(d, context, initial(), c.form);
    if (c.expected) EXPECT_EQ(narrow(written), c.expected);
    const auto withoutTabs = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
      return text;
    };
    EXPECT_EQ(withoutTabs(plain(written)), withoutTabs(plain(KvString(c.contents))))
        << narrow(written);
    if (!c.breaksOnly) EXPECT_GT(d.actualWidth, 0.0);
    EXPECT_GT(d.actualHeight, 0.0);
    EXPECT_EQ(d.lastColumnIndex, 1);
  }
}

TEST(KvMTextContentsFromLayout, ParagraphCodesAndIndentsByForm) {
  FixedContext context;
  KvMTextRendererData d = block(u"\\pxi-2,l2;abc\\Pdef", 0.0, 1);
  const std::string withCodes = narrow(contentsFromLayout(d, context, initial(), 0));
  EXPECT_EQ(withCodes.rfind("\\px", 0), 0u) << withCodes;
  EXPECT_EQ(withCodes.find("\\pi0;"), std::string::npos) << "the second paragraph keeps codes";
  KvMTextRendererData plainBlock = block(u"\\pxi-2,l2;abc\\Pdef", 0.0, 1);
  const std::string withoutCodes = narrow(contentsFromLayout(plainBlock, context, initial(), 1));
  EXPECT_EQ(withoutCodes.find("\\px"), std::string::npos) << withoutCodes;
  // Lines that start at the block's left edge write no indent code.
  KvMTextRendererData same = block(u"abc\\Pabc", 0.0, 3);
  EXPECT_EQ(narrow(contentsFromLayout(same, context, initial(), 1)), "abc\\Pabc");
}

// Indent codes measure a blank of the text style, which takes a runtime with a measurer.
class KvMTextContentsFromLayoutIndent : public KvDbEntitiesTest {};

// Every line of a paragraph that is not indented by its own codes is written with the indent of
// the paragraph's first placed fragment: read back, the lines of one paragraph flow together
// again, so an indent code only says where the paragraph starts. An indent of a tenth of the
// text height or less writes none. Each character advances 0.6.
TEST_F(KvMTextContentsFromLayoutIndent, IndentsEveryLineAsTheParagraphsFirstFragment) {
  const KvFallbackMeasurerScope measurer;
  struct Case {
    const char* name;
    const char16_t* contents;
    double width;
    int32_t attachment, form;
    const char* expected;
  } cases[] = {
      // Centred: "aaaa" is the widest line and starts at the block's left edge.
      {"a centred wrapped paragraph", u"aaaa bb", 3.0, 2, 1, "aaaa bb"},
      {"a centred wrapped paragraph in form 0", u"aaaa bb", 3.0, 2, 0, "aaaa bb"},
      {"a right-attached wrapped paragraph", u"aaaa bb", 3.0, 3, 1, "aaaa bb"},
      // Form 1 cannot say where later lines start: the first line's place is kept.
      {"a hanging paragraph without its codes", u"\\pxi-2,l2;aaaa bb cc", 4.0, 1, 1,
       "aaaa bb cc"},
      {"a first line indented by one text height", u"\\pxi1;aaaa bb", 4.0, 1, 1,
       "\\pi1.00000;aaaa \\pi1.00000;bb"},
      {"an indent of a tenth of the height", u"\\pxi0.1;ab", 10.0, 1, 1, "ab"},
      {"an indent just over a tenth", u"\\pxi0.125;ab", 10.0, 1, 1, "\\pi0.12500;ab"},
  };
  FixedContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d = block(c.contents, c.width, c.attachment);
    const KvString written = contentsFromLayout(d, context, initial(), c.form);
    EXPECT_EQ(narrow(written), c.expected);
    EXPECT_EQ(plain(written), plain(KvString(c.contents)));
  }
}

}  // namespace kvmtextcontentsfromlayouttest

namespace kvmtextcontentsfromlayouttest {

// A blank that would start a wrapped line is given up to the word after it and not drawn; the
// contents written from the layout still hold it, so the words either side do not run together.
// A tab whose stop lies past the width is dropped where the line wraps, as the layout draws it.
TEST(KvMTextContentsFromLayout, KeepsTheBlankAWrapGivesUpAtTheStartOfALine) {
  const struct {
    const char* name;
    const char16_t* contents;
    double width;
    const char* expected;
    bool insideTable = false;
  } cases[] = {
      {"a blank after a tab past the width", u"\u00fb\t \u00fb", 0.5, "? ?"},
      {"blanks after a tab past the width", u"ab\t  cd", 0.5, "ab  cd"},
      // In a table the word behind the blank is broken between characters: the blank goes
      // with its first piece.
      {"in a table, a blank after a tab before a control character",
       u"\u00ff\u00ff\u00ff\u00ff\t \u0006", 0.5, "???? \x06", true},
      {"in a table, a blank after a blank before a word", u"ab  cd", 0.5, "ab  cd", true},
      {"in a table, a blank after a tab before a word", u"ab\t cd", 0.5, "ab cd", true},
      {"in a table, a blank after a line feed before a word", u"\n{ \u00a6\u00a6}", 0.5, "\n ??",
       true},
  };
  FixedContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d = block(c.contents, c.width, 5);
    d.insideTable = c.insideTable ? 1 : 0;
    const KvString written = contentsFromLayout(d, context, initial(), 1);
    EXPECT_EQ(narrow(written), c.expected);
  }
}

}  // namespace kvmtextcontentsfromlayouttest

namespace kvmtextcontentsfromlayouttest {

// A word broken between characters in a table, or a tab dropped at the wrap, can end one line
// with percent signs and start the next with a sign or letter that would join them into a
// symbol: written back, the contents read as the same text all the same, tabs aside.
TEST(KvMTextContentsFromLayout, KeepsPercentSignsApartFromTheLetterOnTheNextLine) {
  const struct {
    const char* name;
    const char16_t* contents;
    double width;
  } cases[] = {
      {"a group between the signs", u"~%{%pp#}", 0.5},
      {"a group before the letter", u"%%{pd}", 0.5},
      {"a group between the signs before a capital", u"x%{%D}", 0.5},
      {"a tab dropped at the wrap between two pairs", u"a%%\t%p", 2.0},
      {"a tab dropped at the wrap between single signs", u"ab%\t%p", 2.0},
  };
  FixedContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d = block(c.contents, c.width, 1);
    d.insideTable = 1;
    const KvString written = contentsFromLayout(d, context, initial(), 1);
    const auto withoutTabs = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
      return text;
    };
    EXPECT_EQ(withoutTabs(plain(written)), withoutTabs(plain(KvString(c.contents))))
        << narrow(written);
  }
}

}  // namespace kvmtextcontentsfromlayouttest

namespace kvmtextcontentsfromlayouttest {

// The block measured for written contents: the widest pen advance and the lines' advances, with no paragraph spaces; under the last line a third of the height
// for exact spacing, else the last line's depth. Each character advances 0.6 and stands 1 high.
TEST(KvMTextContentsFromLayout, MeasuresTheBlockByPenAdvances) {
  struct Case {
    const char* name;
    const char16_t* contents;
    uint16_t spacingStyle;
    double width, height;
  };
  const Case cases[] = {
      {"one line at least", u"aaa bbb", 1, 4.2, 1.0},
      {"one line exactly", u"aaa bbb", 2, 4.2, 1.0 + 1.0 / 3.0},
      {"blanks ending the line do not count", u"aaa   ", 1, 1.8, 1.0},
      {"two paragraphs exactly", u"ab\\Pcd", 2, 1.2, 1.0 + 5.0 / 3.0 + 1.0 / 3.0},
      {"no space before", u"\\pxb2;ab", 2, 1.2, 1.0 + 1.0 / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMTextRendererData d = block(c.contents, 0.0, 1);
    d.lineSpacingStyle = c.spacingStyle;
    d.lineSpacingFactor = 1.0;
    FixedContext context;
    contentsFromLayout(d, context, initial(), 1);
    EXPECT_NEAR(d.actualWidth, c.width, 1e-9);
    EXPECT_NEAR(d.actualHeight, c.height, 1e-9);
    EXPECT_NEAR(d.topHeight, 1.0, 1e-9);
    EXPECT_NEAR(d.bottomDepth, 0.0, 1e-9);
  }
}

}  // namespace kvmtextcontentsfromlayouttest

namespace kvmtextcontentsfromlayouttest {

// A tab whose stop lies past the right edge behind text starts the next line with its word: the
// contents written from the layout keep the tab, and the two words stay apart.
TEST(KvMTextContentsFromLayout, KeepsATabWhoseStopLiesPastTheEdge) {
  KvMTextRendererData d = block(u"aaaaaaa\tb", 5.0, 1);
  FixedContext context;
  const std::string written = narrow(contentsFromLayout(d, context, initial(), 1));
  EXPECT_NE(written.find('\t'), std::string::npos) << written;
  EXPECT_EQ(written.find("ab"), std::string::npos) << written;
}

}  // namespace kvmtextcontentsfromlayouttest
