// MText fragments measured with the fonts the host finds: SHX files made by the test and a
// TrueType font of the machine. The widths are the fonts' own advances, a character the font
// lacks goes to the font the host names as its substitute, and a narrow shape font is asked for
// the character's code in the drawing's code page.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KvAcadFoldersScope.h"
#include "KvAppTestSupport.h"
#include "KvDbDatabase.h"
#include "KvFallbackFont.h"
#include "KvFont.h"
#include "KvGiContext.h"
#include "KvMTextIterator.h"
#include "KvMTextRecords.h"
#include "KvShxTestFiles.h"
#include "KvqServices.h"

namespace kvmtextfontmeasurefiletest {

using namespace kvshxtest;

namespace {

constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
constexpr KvCodePage kAnsi1251 = KvCodePage(29);  // the euro sign is 0x88 there

// A pen-down stroke east by n units: a glyph whose advance is n.
Bytes stroke(uint8_t n) { return {0x01, uint8_t(n << 4), 0}; }

// Answers one font for every missing character, as a host's font map would.
class SubstitutingServices : public KvqServices {
 public:
  KvString substituteFontName(const KvString& name, int32_t) override {
    asked.push_back(name.toAnsi());
    return answer;
  }
  KvString answer;
  std::vector<std::string> asked;
};

struct Piece {
  std::u16string text;
  std::string font;  // the file the piece's style names
  double advance;
};

class MTextFontMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    host.initializeKit();
    ASSERT_TRUE(host.isKitInitialized());
    acad.emplace(host);
    std::filesystem::create_directories(temp.path("fonts"));
    ASSERT_EQ(acad->set(temp.path("fonts") + ";" + kDejaVuFolder), eOk);
    // Advances of 4 units in a font 10 units high: 0.4 of the text height per character, where
    // the fallback font gives 0.6.
    const std::vector<Shape> latin = {infoShape("latin", 10, 2, 0), {'a', "A", stroke(4)},
                                      {'b', "B", stroke(4)},        {'d', "D", stroke(4)},
                                      {'e', "E", stroke(4)},        {' ', "SP", stroke(4)}};
    write("fonts/latin.shx", unicodeFont(latin));
    write("fonts/accents.shx",
          unicodeFont({infoShape("accents", 10, 2, 0), {0x00e9, "EACUTE", stroke(8)}}));
    // An upright stroke the height of the font, then a pen-up move on by 4.
    write("fonts/tall.shx", unicodeFont({infoShape("tall", 10, 2, 0),
                                         {'l', "L", {0x01, 0xA4, 0x02, 0xAC, 0x40, 0}}}));
    // A narrow shape file: the euro sign is 0x80 in code page 1252.
    write("fonts/narrow.shx",
          shapeFile(
              {infoShape("narrow", 10, 2, 0), {'a', "A", stroke(4)}, {0x80, "EURO", stroke(6)}}));
    database = host.newDatabase(true, 0);
  }
  void TearDown() override {
    database = nullptr;
    acad.reset();
  }

  void write(const std::string& name, const Bytes& bytes) {
    writeWholeFile(temp.path(name), bytes);
  }

  // The pieces the contents are cut into and measured, in the font file at height 2.5.
  std::vector<Piece> measure(const std::u16string& contents, const KvChar* fontFile,
                             int32_t codePage = kvCodePageAnsi1252, double slant = 0.0) {
    std::u16string text = contents;
    TextProps base;
    base.style.assignFontFile(KvString(fontFile));
    base.style.assignTextHeight(2.5);
    base.style.assignSlantAngle(slant);
    base.style.codePage = codePage;
    base.style.loadFonts(database.get());
    TextPropsStack stack(base);
    KvMTextIterator iterator(text.c_str(), -1, database.get(), nullptr, nullptr,
                             KvCodePage(codePage));
    iterator.setPercentSwitch(false);
    TextPropsList list;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(list, stack, paragraphs, false);
    made = iterator.measureFragments(list, kvgiDummyContext(), true);
    std::vector<Piece> pieces;
    for (const TextProps& f : list)
      if (f.textLength > 0)
        pieces.push_back({std::u16string(f.text, size_t(f.textLength)),
                          f.style.fontFileName().toAnsi(), f.advance});
    return pieces;
  }

  KvTempFolder temp;
  SubstitutingServices host;
  std::optional<KvAcadFoldersScope> acad;
  KvSmartPtr<KvDbDatabase> database;
  int32_t made = 0;
};

}  // namespace

TEST_F(MTextFontMeasure, FragmentsTakeTheAdvancesOfTheirFont) {
  const std::vector<Piece> pieces = measure(u"abde", u"latin.shx");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(made, 0);
  EXPECT_NEAR(pieces[0].advance, 4 * 0.4 * 2.5, 1e-9);
  EXPECT_TRUE(host.asked.empty());
}

// A missing character in the middle: the leading part, the substitute's piece and the rest in the
// fragment's own font again (the substitute's font is loaded, so it is asked for the characters
// after the one it stands in for).
TEST_F(MTextFontMeasure, AMissingCharacterGoesToTheSubstituteAndTheRestComesBack) {
  host.answer = KvString(u"accents.shx");
  const std::vector<Piece> pieces = measure(u"ab\u00e9de", u"latin.shx");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(pieces[0].text, u"ab");
  EXPECT_EQ(pieces[1].text, u"\u00e9");
  EXPECT_EQ(pieces[1].font, "accents.shx");
  EXPECT_EQ(pieces[2].text, u"de");
  EXPECT_EQ(pieces[2].font, "latin.shx");
  EXPECT_NEAR(pieces[0].advance, 2 * 0.4 * 2.5, 1e-9);
  EXPECT_NEAR(pieces[1].advance, 0.8 * 2.5, 1e-9);
  EXPECT_NEAR(pieces[2].advance, 2 * 0.4 * 2.5, 1e-9);
  // The substitute lacks "d": the host, asked for the substitute's, names no other.
  EXPECT_EQ(host.asked, (std::vector<std::string>{"latin.shx", "accents.shx"}));
}

// The substitute is a TrueType font: its piece takes the outline font's own advance, which is
// neither the SHX font's nor the fallback font's. The piece ends the fragment, so an empty copy
// of the fragment follows it.
TEST_F(MTextFontMeasure, ATrueTypeSubstituteMeasuresWithItsGlyphs) {
  if (!std::filesystem::exists(std::string(kDejaVuFolder) + "/DejaVuSans.ttf"))
    GTEST_SKIP() << "no DejaVu Sans on this machine";
  host.answer = KvString(u"DejaVuSans.ttf");
  const std::vector<Piece> pieces = measure(u"ab\u00e9", u"latin.shx");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(pieces[1].text, u"\u00e9");
  EXPECT_EQ(pieces[1].font, "DejaVuSans.ttf");
  // The same character measured alone in that font.
  KvGiTextStyle face;
  face.assignFontFile(KvString(u"DejaVuSans.ttf"));
  face.assignTextHeight(2.5);
  face.loadFonts(database.get());
  ASSERT_TRUE(face.font());
  EXPECT_FALSE(face.font()->isShxFont());
  KvGePoint3d low, high, end;
  kvgiDummyContext().textBox(face, u"\u00e9", 1, 8, low, high, &end);
  EXPECT_GT(end.x, 0.0);
  EXPECT_NEAR(pieces[1].advance, std::max(end.x, high.x), 1e-9);
  EXPECT_GT(std::fabs(pieces[1].advance - KvFallbackFont::kAdvance * 2.5), 0.01);
  EXPECT_GT(std::fabs(pieces[1].advance - 0.4 * 2.5), 0.01);
  EXPECT_NEAR(pieces[0].advance, 2 * 0.4 * 2.5, 1e-9);
}

// A narrow shape font holds code-page codes: the euro sign is its 0x80 in a 1252 drawing, so
// nothing is missing and nothing is substituted; in a code page without it, the font lacks it.
TEST_F(MTextFontMeasure, NarrowShapeFontsAreAskedInTheDrawingsCodePage) {
  host.answer = KvString(u"accents.shx");
  std::vector<Piece> pieces = measure(u"a\u20ac", u"narrow.shx");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(made, 0);
  EXPECT_NEAR(pieces[0].advance, (0.4 + 0.6) * 2.5, 1e-9);
  EXPECT_TRUE(host.asked.empty());
  pieces = measure(u"a\u20ac", u"narrow.shx", kAnsi1251);
  EXPECT_GT(made, 0);
  EXPECT_EQ(host.asked, (std::vector<std::string>{"narrow.shx"}));
}

// An oblique shape-font fragment is measured with its strokes slanted: the top of an upright
// stroke leans out by tan(angle) times the height, past the pen's advance, and the advance
// covers it.
TEST_F(MTextFontMeasure, ObliqueShapeFontTextLeansInItsBox) {
  const double angle = 30.0 * 3.141592653589793 / 180.0;
  const std::vector<Piece> upright = measure(u"l", u"tall.shx");
  ASSERT_EQ(upright.size(), 1u);
  EXPECT_NEAR(upright[0].advance, 0.4 * 2.5, 1e-9);
  const std::vector<Piece> oblique = measure(u"l", u"tall.shx", kvCodePageAnsi1252, angle);
  ASSERT_EQ(oblique.size(), 1u);
  EXPECT_NEAR(oblique[0].advance, std::tan(angle) * 2.5, 1e-9);
}

// The underline of a TrueType fragment lies where the font puts it, not at the shape fonts'
// fifth of the height below the baseline.
TEST_F(MTextFontMeasure, UnderlinesFollowTheFontsPosition) {
  if (!std::filesystem::exists(std::string(kDejaVuFolder) + "/DejaVuSans.ttf"))
    GTEST_SKIP() << "no DejaVu Sans on this machine";
  TextProps f;
  f.style.assignFontFile(KvString(u"DejaVuSans.ttf"));
  f.style.assignTextHeight(2.0);
  f.style.loadFonts(database.get());
  ASSERT_TRUE(f.style.font());
  const double position = f.style.font()->underlinePosition(2.0);
  ASSERT_GT(std::fabs(position + 0.2 * 2.0), 1e-3);
  EXPECT_DOUBLE_EQ(f.underlinePosition(), position);
  f.style.assignUnderline(true);
  std::u16string text = u"xx";
  f.text = text.c_str();
  f.textLength = 2;
  f.measure(kvgiDummyContext(), true);
  EXPECT_LE(f.extentsLow[1], position + 1e-12);
  EXPECT_GT(f.underlineTo, f.underlineFrom);
}

}  // namespace kvmtextfontmeasurefiletest
