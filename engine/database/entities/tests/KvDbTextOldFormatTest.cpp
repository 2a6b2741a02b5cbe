// Texts of dimension styles in the narrow form of the files before Release 2007 and back: each
// run in the code page of the font that shows it, escapes for the rest, and never a text that
// would not read back as it was.
#include <gtest/gtest.h>

#include <string>

#include "KvCodePageNames.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbTextOldFormat.h"
#include "KvDbTextStyleTableRecord.h"

namespace kvdbtextoldformattest {

namespace {

// Shift-JIS bytes of 日本 and 日.
const std::string kNihonSjis = "\x93\xFA\x96\x7B";
const std::string kNichiSjis = "\x93\xFA";

class TextOldFormatTest : public KvDbMTextTest {
 protected:
  void SetUp() override {
    KvDbMTextTest::SetUp();
    database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
    big = styles->add(u"Big");
    const KvSmartPtr<KvDbTextStyleTableRecord> record =
        KvDbTextStyleTableRecord::cast(big.openOrThrow(KvDb::openForWriting).get());
    record->putFileName(KvString(u"txt.shx"));
    // A Japanese big font: its text is in Shift-JIS.
    record->putBigFontFileName(KvString(u"bigfont.shx"));
  }
  // Texts as a reader of a 1252 drawing hands them over: the file's bytes as narrow form.
  static KvString asRead(const std::string& bytes) {
    return KvString(bytes.data(), int32_t(bytes.size()), kvCodePageAnsi1252);
  }
  KvDbObjectId big;
};

TEST_F(TextOldFormatTest, TextsGoInTheCodePagesOfTheirFontsAndComeBack) {
  enum Style { kStandard, kBig, kNone };
  const struct {
    const char* name;
    Style style;
    const char16_t* stored;
    std::string narrow;
  } cases[] = {
      {"plain", kStandard, u"<> mm", "<> mm"},
      {"in the drawing's code page", kStandard, u"\u00B0C",
       "\xB0"
       "C"},
      {"beyond the drawing's code page", kStandard, u"\u65E5", "\\U+65E5"},
      {"in the big font's code page", kBig, u"<>\u65E5\u672C", "<>" + kNihonSjis},
      {"codes stay as they are", kBig, u"\\A1;<>\u65E5", "\\A1;<>" + kNichiSjis},
      {"a font code's own code page", kStandard, u"{\\fMS Gothic|c128;\u65E5}",
       "{\\fMS Gothic|c128;" + kNichiSjis + "}"},
      // The big font's code page lacks the accent, and an escaped run reads back in the
      // drawing's code page: the whole text goes in that one.
      {"mixed beyond the big font", kBig, u"\u65E5\u00E9", "\\U+65E5\xE9"},
      {"empty", kBig, u"", ""},
      {"no style: the first one", kNone, u"\u00B0\u65E5", "\xB0\\U+65E5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId style = c.style == kBig        ? big
                               : c.style == kStandard ? styles->standard
                                                      : KvDbObjectId();
    const KvAnsiString narrow = kvdbTextToOldFormat(KvString(c.stored), database.get(), style);
    EXPECT_EQ(std::string(narrow.c_str(), size_t(narrow.length())), c.narrow);
    if (!c.narrow.empty()) EXPECT_EQ(narrow.codePage(), kvCodePageAnsi1252);
    EXPECT_EQ(kvdbTextFromOldFormat(asRead(c.narrow), database.get(), style), KvString(c.stored));
  }
}

TEST_F(TextOldFormatTest, ReadTextsTakeTheirStylesCodePageAndTheirEscapes) {
  const struct {
    const char* name;
    bool bigStyle;
    std::string read;
    const char16_t* stored;
  } cases[] = {
      {"big font bytes", true, kNihonSjis, u"\u65E5\u672C"},
      {"the same bytes without a big font", false, kNihonSjis, u"\u201C\u00FA\u2013{"},
      {"an escape", false, "\\U+00B0C", u"\u00B0C"},
      {"an escape with a big font", true, "<>\\U+00E9", u"<>\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        kvdbTextFromOldFormat(asRead(c.read), database.get(), c.bigStyle ? big : styles->standard),
        KvString(c.stored));
  }
}

TEST_F(TextOldFormatTest, WithoutADatabaseOnlyTheEscapesChange) {
  const KvAnsiString narrow = kvdbTextToOldFormat(KvString(u"a\u65E5"), nullptr, KvDbObjectId());
  EXPECT_EQ(std::string(narrow.c_str(), size_t(narrow.length())), "a\\U+65E5");
  EXPECT_EQ(kvdbTextFromOldFormat(KvString(u"a\\U+65E5"), nullptr, KvDbObjectId()),
            KvString(u"a\u65E5"));
}

}  // namespace

}  // namespace kvdbtextoldformattest
