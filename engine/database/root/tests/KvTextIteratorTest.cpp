#include "KvTextIterator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvDbTextIterator.h"
#include "KvFont.h"
#include "KvGiTextStyle.h"
#include "KvNarrowText.h"
#include "KvString.h"
#include "KvTextSymbols.h"

namespace kvtextiteratortest {

namespace {

class FakeFont : public KvStaticRxObject<KvFont> {
 public:
  FakeFont(uint32_t kind, std::initializer_list<uint32_t> codes, const char16_t* file = u"")
      : kind_(kind), codes_(codes), file_(file) {}
  bool isShxFont() const override { return (kind_ & KvFontKind::kTrueType) == 0; }
  uint32_t kindFlags() const override { return kind_; }
  bool hasCharacter(uint32_t code) const override { return codes_.count(code) != 0; }
  KvString fileName() const override { return file_; }
  bool isEscapeCode(uint8_t byte) const override { return byte >= 0x81; }

 private:
  uint32_t kind_;
  std::set<uint32_t> codes_;
  KvString file_;
};

// Every character the iterator returns, up to the end.
std::vector<KvChar> charsOf(KvTextIterator& it) {
  std::vector<KvChar> out;
  for (KvChar c = it.nextChar(); c != 0 || !it.endReached(); c = it.nextChar())
    if (c != 0) out.push_back(c);
  return out;
}

std::vector<KvChar> charsOf(const char16_t* text, const KvFont* font = nullptr,
                            const KvFont* bigFont = nullptr, bool raw = false) {
  KvTextIterator it(text, -1, raw, KvCodePage(30), font, bigFont);
  return charsOf(it);
}

std::vector<KvChar> units(std::u16string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(KvTextIterator, ResolvesControlCodesWithoutFont) {
  const struct {
    const char16_t* text;
    std::u16string expected;
  } cases[] = {
      {u"abc", u"abc"},
      {u"100%%%", u"100%"},
      {u"%%c%%C%%d%%p", {258, 258, 256, 257}},
      {u"%%065%%66x%%0672", u"ABxC2"},  // one to three digits
      {u"%%x", u"x"},                   // an unknown code is its letter without a big font
      {u"a%%", u"a%"},                  // "%%" closing the text ends it
      {u"\\U+00E9t\\u+4e00", u"\u00e9t\u4e00"},
      {u"\\U+00B0", {256}},  // a symbol takes the font's code
      {u"\\U+12G4", u"\\U+12G4"},
      {u"\\M+18140", u"\u3000"},  // the CJK code page of the digit
      {u"\\M+9ABCD", u"\\M+9ABCD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(charsOf(c.text), units(c.expected)) << std::string(c.text, c.text + 3);
}

TEST(KvTextIterator, RawTextKeepsPercentCodes) {
  EXPECT_EQ(charsOf(u"%%d", nullptr, nullptr, true), units(u"%%d"));
}

TEST(KvTextIterator, SymbolCodesFollowTheMainFont) {
  const FakeFont trueType(KvFontKind::kTrueType, {});
  const FakeFont shapes(KvFontKind::kShapes10, {127});
  const FakeFont shapesWithout(KvFontKind::kShapes10, {});
  EXPECT_EQ(charsOf(u"%%d", &trueType), std::vector<KvChar>{176});
  EXPECT_EQ(charsOf(u"%%d", &shapes), std::vector<KvChar>{127});
  EXPECT_EQ(charsOf(u"%%256", &shapes), std::vector<KvChar>{127});
  EXPECT_EQ(charsOf(u"%%256", &shapesWithout), std::vector<KvChar>{248});
  EXPECT_EQ(charsOf(u"%%256", &trueType), std::vector<KvChar>{256});
  EXPECT_EQ(charsOf(u"\\U+00B0", &trueType), std::vector<KvChar>{176});
  EXPECT_EQ(charsOf(u"\\U+00B0", &shapes), std::vector<KvChar>{127});
}

TEST(KvTextIterator, TogglesDecorationAndEndsOnTrailingToggle) {
  KvTextIterator it(u"a%%ub%%o%%kc%%u", -1, false, KvCodePage(30), nullptr, nullptr);
  EXPECT_EQ(it.nextChar(), u'a');
  EXPECT_FALSE(it.properties().underline);
  EXPECT_EQ(it.nextChar(), u'b');
  EXPECT_TRUE(it.properties().underline);
  EXPECT_EQ(it.nextChar(), u'c');
  EXPECT_TRUE(it.properties().overline);
  EXPECT_TRUE(it.properties().strikeThrough);
  EXPECT_FALSE(it.endReached());
  EXPECT_EQ(it.nextChar(), 0);  // the closing %%u produces no character
  EXPECT_TRUE(it.endReached());
  EXPECT_FALSE(it.properties().underline);
}

TEST(KvTextIterator, MarkerOnlyWhenSwitchedOn) {
  EXPECT_EQ(charsOf(u"a%%vb"), units(u"avb"));
  KvTextIterator it(u"a%%Vb", -1, false, KvCodePage(30), nullptr, nullptr);
  it.setMarkers(true);
  EXPECT_EQ(it.nextChar(), u'a');
  EXPECT_EQ(it.nextChar(), 0);
  EXPECT_TRUE(it.properties().marker);
  EXPECT_FALSE(it.endReached());
  EXPECT_EQ(it.nextChar(), u'b');
  EXPECT_TRUE(it.endReached());
}

TEST(KvTextIterator, BigFontCodes) {
  const FakeFont main(KvFontKind::kShapes11, {u'y'});
  const FakeFont big(KvFontKind::kBigFont, {0x8140, 0x8341}, u"fonts/BIGFONT.SHX");
  // An unknown "%%" code is dropped with a big font.
  EXPECT_EQ(charsOf(u"%%xy", &main, &big), std::vector<KvChar>{u'y'});
  EXPECT_EQ(charsOf(u"%%xy", &main, nullptr), units(u"xy"));
  KvTextIterator it(u"\\M+18140", -1, false, KvCodePage(30), &main, &big);
  EXPECT_EQ(it.nextChar(), 0x8140);
  EXPECT_TRUE(it.properties().fromBigFont);
  // A font that is not a big font is not used as one.
  const FakeFont notBig(0, {0x8140});
  KvTextIterator other(u"\\M+18140", -1, false, KvCodePage(30), &main, &notBig);
  EXPECT_EQ(other.nextChar(), 0x3000);
  EXPECT_FALSE(other.properties().fromBigFont);
  // A lead unit and its trail unit as one two-byte code of the big font.
  const FakeFont bigNoPage(KvFontKind::kBigFont, {0x8341});
  KvTextIterator pair(u"\u0083A", -1, false, KvCodePage(30), &main, &bigNoPage);
  EXPECT_EQ(pair.nextChar(), 0x8341);
  EXPECT_TRUE(pair.properties().fromBigFont);
  EXPECT_TRUE(pair.endReached());
}

TEST(KvTextIterator, EmptyTextEndsAtOnce) {
  KvTextIterator it(u"abc", 0, false, KvCodePage(30), nullptr, nullptr);
  EXPECT_EQ(it.currentChar(), 0);
  EXPECT_TRUE(it.endReached());
  KvTextIterator limited(u"abc", 2, false, KvCodePage(30), nullptr, nullptr);
  EXPECT_EQ(charsOf(limited), units(u"ab"));
}

TEST(KvTextIterator, TakeCharsCutsWholeCharacters) {
  const struct {
    const char16_t* text;
    int32_t limit;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"abcdefghij", 3, {u"abc", u"def", u"ghi", u"j"}},
      {u"abcdef", 3, {u"abc", u"def"}},
      {u"ab\\U+00E9cd", 3, {u"ab\\U+00E9", u"cd"}},  // an escape is never split
      {u"a%%123bc", 2, {u"a%%123", u"bc"}},
      {u"a\U0001F600bc", 2, {u"a\U0001F600", u"bc"}},  // nor a surrogate pair
      {u"abc", 250, {u"abc"}},
  };
  for (const auto& c : cases) {
    KvTextIterator it(c.text, -1, false, KvCodePage(30), nullptr, nullptr);
    std::vector<std::u16string> pieces;
    KvString piece;
    int32_t result = 0;
    while ((result = it.takeChars(c.limit, piece)) != 0) {
      pieces.emplace_back(piece.view());
      EXPECT_EQ(result, pieces.size() < c.pieces.size() ? 3 : 1) << pieces.back().size();
    }
    EXPECT_TRUE(piece.isEmpty());
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(KvTextIterator, CollectReportsFlagsAndMissingCharacters) {
  std::vector<KvChar> expected = units(u"ab");
  {
    KvTextIterator it(u"a%%ub", -1, false, KvCodePage(30), nullptr, nullptr);
    KvArray<KvChar> chars;
    KvArray<int16_t> flags;
    EXPECT_TRUE(it.collect(chars, &flags));  // no font: nothing is asked
    EXPECT_EQ(std::vector<KvChar>(chars.begin(), chars.end()), expected);
    EXPECT_EQ(flags.length(), 0);
  }
  const FakeFont font(KvFontKind::kShapes11, {u'a'});
  KvTextIterator it(u"%%oa%%u%%kb", -1, false, KvCodePage(30), &font, nullptr);
  KvArray<KvChar> chars;
  KvArray<int16_t> flags;
  EXPECT_FALSE(it.collect(chars, &flags));  // the font has no 'b'
  ASSERT_EQ(flags.length(), 2);
  EXPECT_EQ(flags[0], 8);
  EXPECT_EQ(flags[1], 8 | 4 | 0x200);
  KvTextIterator again(u"b", -1, false, KvCodePage(30), &font, nullptr);
  KvArray<KvChar> more;
  EXPECT_TRUE(again.collect(more, nullptr));
}

TEST(KvTextIterator, ToNarrowEscapesWhatTheTargetLacks) {
  const struct {
    const char16_t* text;
    int32_t textPage, targetPage;
    std::string expected;
  } cases[] = {
      {u"a\u00e9", 30, 30, "a\xe9"},
      {u"a\u4e00", 30, 30, "a\\U+4E00"},
      {u"\u00e9", 30, 29, "\\U+00E9"},  // single-byte target of another code page
      {u"\u3000", 38, 38, "\x81\x40"},
  };
  for (const auto& c : cases) {
    KvTextIterator it(c.text, -1, false, KvCodePage(c.textPage), nullptr, nullptr);
    KvAnsiString out;
    it.toNarrow(out, KvCodePage(c.targetPage));
    EXPECT_EQ(std::string(out.c_str(), size_t(out.length())), c.expected);
    EXPECT_TRUE(it.endReached());
  }
}

TEST(KvNarrowTextWalker, TakeBytesNeverSplitsADoubleByteCharacter) {
  const struct {
    std::string text;
    int32_t codePage, limit;
    std::vector<std::string> pieces;
  } cases[] = {
      {"abcdefg", 30, 3, {"abc", "def", "g"}},
      {"a\x81\x40\x81\x40z", 38, 2, {"a\x81\x40", "\x81\x40", "z"}},
      {"a\x81\x40z", 30, 2, {"a\x81", "\x40z"}},  // single-byte: every byte is a character
      {"", 30, 2, {}},
  };
  for (const auto& c : cases) {
    KvNarrowTextWalker walker;
    walker.start(c.text.data(), int32_t(c.text.size()), KvCodePage(c.codePage));
    std::vector<std::string> pieces;
    KvAnsiString piece;
    int32_t result = 0;
    while ((result = walker.takeBytes(c.limit, piece)) != 0) {
      pieces.emplace_back(piece.c_str(), size_t(piece.length()));
      EXPECT_EQ(result, pieces.size() < c.pieces.size() ? 3 : 1);
      EXPECT_EQ(piece.codePage(), c.codePage);
    }
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(KvDbTextIterator, TakesTheCodePageAndFontsOfTheStyle) {
  // A shape font draws a character in the code page's byte when the code page has it.
  const FakeFont font(KvFontKind::kShapes11, {});
  KvGiTextStyle style;
  style.assignFont(KvSmartPtr<KvFont>(const_cast<FakeFont*>(&font)));
  style.codePage = 29;  // ansi_1251
  const KvSmartPtr<KvDbTextIterator> cyrillic =
      kvdbNewTextIterator(nullptr, u"\u0416%%d", -1, false, style);
  EXPECT_EQ(cyrillic->nextChar(), 0xC6);
  EXPECT_EQ(cyrillic->currentPosition(), 1);
  EXPECT_EQ(cyrillic->nextChar(), kvDegreeSymbolCode(&font));
  EXPECT_EQ(cyrillic->nextChar(), 0);
  // Without a code page of the style nor a database, the character stays as it is.
  style.codePage = 0;
  const KvSmartPtr<KvDbTextIterator> plain =
      kvdbNewTextIterator(nullptr, u"\u0416%%u", -1, true, style);
  EXPECT_EQ(plain->nextChar(), 0x416);
  EXPECT_EQ(plain->nextChar(), u'%');
  EXPECT_FALSE(plain->currentProperties().underline);
}

}  // namespace kvtextiteratortest
