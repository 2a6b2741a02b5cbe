#include <gtest/gtest.h>

#include <string>

#include "KvCodePageNames.h"
#include "KvDbDatabaseImpl.h"
#include "KvCodePageTable.h"
#include "KvDbFileType.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvMTextContentsCodePage.h"
#include "KvMTextIterator.h"

namespace kvmtextcontentscodepagetest {

namespace {

KvCodePage page(const char16_t* name) { return kvCodePageFromName(KvString(name)); }

// Shift-JIS and GBK bytes of the characters the tests use.
const std::string kNihongoSjis = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
const std::string kTouSjis = "\x81\x41";                      // 、 (lead byte 0x81)
const std::string kZhongwenGbk = "\xD6\xD0\xCE\xC4";          // 中文

class MTextContentsCodePageTest : public KvDbMTextTest {
 protected:
  void SetUp() override {
    KvDbMTextTest::SetUp();
    database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
    ASSERT_EQ(KvCodePage(database->fetchDWGCODEPAGE()), kvCodePageAnsi1252);
  }
  KvString toUnicode(const KvString& contents) {
    KvString out;
    kvMTextContentsToUnicode(out, contents, database.get(), styles->standard);
    return out;
  }
  std::string toNarrow(const KvString& contents) {
    KvAnsiString out;
    kvMTextContentsToCodePage(out, contents, database.get(), styles->standard);
    EXPECT_EQ(out.codePage(), kvCodePageAnsi1252);
    return std::string(out.c_str(), size_t(out.length()));
  }
  // Contents as a reader of a 1252 drawing hands them over: the file's bytes as narrow form.
  static KvString asRead(const std::string& bytes) {
    return KvString(bytes.data(), int32_t(bytes.size()), kvCodePageAnsi1252);
  }
  KvDbObjectId addMText(const KvString& contents) {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.5);
    m->putContents(contents);
    return add(m.get());
  }
};

TEST_F(MTextContentsCodePageTest, FontCodesNameTheirSegmentsCodePage) {
  const struct {
    const char* code;
    KvCodePage expected;
  } kCases[] = {
      {"\\fMS Gothic|b0|i0|c128|p49;x", page(u"ansi_932")},
      {"\\fSimSun|c134;", page(u"ansi_936")},
      {"\\fArial|c238;", page(u"ansi_1250")},
      {"\\fArial|c0;", kvCodePageUndefined},
      {"\\fArial|c128", page(u"ansi_932")},  // the end of the text ends the option too
      {"\\fArial;", kvCodePageUndefined},
      {"\\fArial|b1|c999;|c128;", kvCodePageUndefined},  // only the first "c" counts
      {"\\Ftxt,bigfont;", kvrxCodePageOfBigFont(KvString(u"bigfont.shx"))},
      {"\\Ftxt,unknown;", kvrxCodePageOfBigFont(KvString(u"unknown"))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    const std::string code = c.code;
    EXPECT_EQ(fontCodeCodePage(code.data(), code.data() + code.size()), c.expected);
  }
}

TEST_F(MTextContentsCodePageTest, SegmentsOfACharacterSetDecodeInItsCodePage) {
  const KvString read = asRead("a\xE9{\\fMS Gothic|c128;" + kNihongoSjis + kTouSjis + "}\xE9 " +
                               "{\\fSimSun|c134;" + kZhongwenGbk + "}");
  EXPECT_EQ(toUnicode(read),
            KvString(u"a\u00E9{\\fMS Gothic|c128;\u65E5\u672C\u8A9E\u3001}\u00E9 "
                     u"{\\fSimSun|c134;\u4E2D\u6587}"));
}

// A "\f" code is looked for before any "\F": text before it, an earlier "\F" code with its big
// font included, reads in the drawing's code page. A "\F" code alone gives its segment the big
// font's code page.
TEST_F(MTextContentsCodePageTest, TypefaceCodesAreFoundBeforeFileCodes) {
  EXPECT_EQ(toUnicode(asRead("\\Ftxt,bigfont;\xE9{\\fSimSun|c134;" + kZhongwenGbk + "}")),
            KvString(u"\\Ftxt,bigfont;\u00E9{\\fSimSun|c134;\u4E2D\u6587}"));
  EXPECT_EQ(toUnicode(asRead("{\\Ftxt,bigfont;" + kNihongoSjis + "}\xE9")),
            KvString(u"{\\Ftxt,bigfont;\u65E5\u672C\u8A9E}\u00E9"));
}

// Contents without codes or escapes read in the code page of the style's big font when the
// style is a shape font with one and the bytes read back the same; otherwise they stay.
TEST_F(MTextContentsCodePageTest, AShapeFontStyleWithABigFontReadsInTheBigFontsCodePage) {
  const struct {
    const char* what;
    const char16_t* typeface;
    const char16_t* bigFont;
    std::string bytes;
    KvString expected;
  } cases[] = {
      {"shape font with a big font", u"", u"bigfont.shx", kNihongoSjis,
       KvString(u"\u65E5\u672C\u8A9E")},
      {"TrueType with a big font", u"Arial", u"bigfont.shx", kNihongoSjis,
       asRead(kNihongoSjis)},
      {"no big font", u"", u"", kNihongoSjis, asRead(kNihongoSjis)},
      // A byte the big font's code page does not hold does not read back as itself.
      {"no round trip", u"", u"bigfont.shx", "a\x80", asRead("a\x80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::cast(
          styles->standard.openOrThrow(KvDb::openForWriting).get());
      style->putFileName(KvString(u"txt.shx"));
      if (*c.typeface) style->putFont(KvString(c.typeface), false, false, 0, 0);
      style->putBigFontFileName(KvString(c.bigFont));
    }
    EXPECT_EQ(toUnicode(asRead(c.bytes)), c.expected);
  }
}

// Shift-JIS trail bytes may be 0x5C or 0x7D: "表" is 95 5C and "マ" 83 7D. Read as bytes they
// would look like a font code ("\\F") and a closing brace and cut the segment in the middle of a
// character.
TEST_F(MTextContentsCodePageTest, TrailBytesAreNeverTakenForCodes) {
  const KvString read = asRead("{\\fMS Gothic|c128;\x95\x5C" "F\x83\x7D}x\xE9");
  EXPECT_EQ(toUnicode(read), KvString(u"{\\fMS Gothic|c128;\u8868F\u30DE}x\u00E9"));
}

TEST_F(MTextContentsCodePageTest, ContentsWithoutFontCodesKeepTheDrawingsCodePage) {
  EXPECT_EQ(toUnicode(asRead("caf\xE9 \\P{\\H2x;big}")), KvString(u"caf\u00E9 \\P{\\H2x;big}"));
  // Escapes carry their characters themselves.
  const KvString escaped(u"\\U+4E2D and \\M+19387");
  EXPECT_EQ(toUnicode(escaped), escaped);
  EXPECT_EQ(toNarrow(escaped), "\\U+4E2D and \\M+19387");
}

TEST_F(MTextContentsCodePageTest, FragmentsWithACharacterSetAreWrittenInIt) {
  const KvString contents(u"a\u00E9{\\fMS Gothic|c128;\u65E5\u672C\u8A9E}\u00E9\\P"
                          u"{\\fSimSun|c134;\\H2x;\u4E2D\u6587}\\S1/2;\t%%d");
  EXPECT_EQ(toNarrow(contents), "a\xE9{\\fMS Gothic|c128;" + kNihongoSjis + "}\xE9\\P" +
                                    "{\\fSimSun|c134;\\H2x;" + kZhongwenGbk + "}\\S1/2;\t%%d");
  // A character the segment's code page cannot hold goes as an escape, not as a wrong byte.
  EXPECT_EQ(toNarrow(KvString(u"{\\fMS Gothic|c128;\u00E9}")), "{\\fMS Gothic|c128;\\U+00E9}");
  // Characters outside the drawing's code page without a font code are escaped.
  EXPECT_EQ(toNarrow(KvString(u"\u4E2D")), "\\U+4E2D");
}

// The conversion for writing walks the fragments' source spans: together they must cover the
// contents exactly, or characters would be lost or doubled on the way out.
TEST_F(MTextContentsCodePageTest, SourceSpansCoverTheContentsOnce) {
  const std::u16string contents =
      u"{\\H2x;\\C1;big}\\P\\pxi-1,l1,t2;\tx\\S1/2;y {\\fArial|c0;z}\\~\r\n\\\\{\\}%%d\\N"
      u"\u4E2D\u6587,end\\Lu\\l\\A1;\\Xq}";
  KvMTextIterator iterator(contents.c_str(), -1, nullptr, nullptr, nullptr, kvCodePageUndefined);
  iterator.spanThroughCode = 1;
  TextProps base;
  TextPropsStack stack(base);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);
  std::u16string joined;
  for (const TextProps& f : fragments)
    if (f.sourceStart) joined.append(f.sourceStart, size_t(f.sourceLength));
  EXPECT_EQ(joined, contents);
}

TEST_F(MTextContentsCodePageTest, MixedLatinAndCjkContentsSurviveR2004DwgAndDxf) {
  const KvString contents(u"Latin \u00E9\u00FC {\\fMS Gothic|c128;\u65E5\u672C\u8A9E\u3001}"
                          u" {\\fSimSun|c134;\u4E2D\u6587} \\U+0416 end");
  const KvString expected(u"Latin \u00E9\u00FC {\\fMS Gothic|c128;\u65E5\u672C\u8A9E\u3001}"
                          u" {\\fSimSun|c134;\u4E2D\u6587} \u0416 end");
  const KvDbObjectId id = addMText(contents);
  ASSERT_EQ(mtextAt(id)->fetchContents(), expected);  // escapes are decoded when set

  const KvArray<uint8_t> dwg = writeDwg(id, KvDb::kDwgAC1018);
  const KvDbObjectId back = readDwg(KvDbMText::staticClass(), dwg, KvDb::kDwgAC1018);
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(back, true);
    // The file holds each segment in its own code page: Shift-JIS and GBK bytes, no escapes.
    const KvAnsiString stored(m->fetchContents(), kvCodePageAnsi1252);
    EXPECT_EQ(std::string(stored.c_str(), size_t(stored.length())),
              "Latin \xE9\xFC {\\fMS Gothic|c128;" + kNihongoSjis + kTouSjis + "} " +
                  "{\\fSimSun|c134;" + kZhongwenGbk + "} \\U+0416 end");
    m->mtextImpl()->upgradeAfterLoad(m.get(), kFileTypeDwg, KvDb::kDwgAC1018);
    EXPECT_EQ(m->fetchContents(), expected);
  }

  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    Target target = newTarget();
    target.database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
    const std::string dxf = writeDxf(id, KvDb::kDwgAC1018, binary);
    const KvSmartPtr<KvDbMText> m =
        KvDbMText::cast(loadDxf(target.database.get(), dxf, KvDb::kDwgAC1018, binary).get());
    ASSERT_NE(m.get(), nullptr);
    m->mtextImpl()->upgradeAfterLoad(m.get(), binary ? kFileTypeBinaryDxf : kFileTypeAsciiDxf,
                                     KvDb::kDwgAC1018);
    EXPECT_EQ(m->fetchContents(), expected);
  }
}

}  // namespace
}  // namespace kvmtextcontentscodepagetest
