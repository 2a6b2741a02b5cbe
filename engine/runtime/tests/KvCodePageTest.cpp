#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvString.h"
#include "KvTextConversion.h"

namespace kvcodepagetest {

namespace {

std::vector<uint8_t> narrow(KvCodePage cp, std::u16string_view text) {
  KvArray<char> out;
  kvrxWideToMultiByte(cp, text.data(), int32_t(text.size()), out);
  EXPECT_EQ(out[out.length() - 1], 0);
  return std::vector<uint8_t>(out.begin(), out.end() - 1);
}

std::u16string wide(KvCodePage cp, const std::string& bytes) {
  KvArray<KvChar> out;
  kvrxMultiByteToWide(cp, bytes.data(), int32_t(bytes.size()), out);
  EXPECT_EQ(out[out.length() - 1], 0);
  return std::u16string(out.begin(), out.end() - 1);
}

std::vector<uint8_t> bytesOf(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Restores the system code page however a test ends.
struct SystemCodePage {
  KvCodePage saved = kvrxSystemCodePage();
  explicit SystemCodePage(KvCodePage cp) { kvrxSetSystemCodePage(cp); }
  ~SystemCodePage() { kvrxSetSystemCodePage(saved); }
};

}  // namespace

TEST(KvCodePageTable, AliasesConvertAsTheirNewerRows) {
  const std::u16string samples = u"\u3042\u4E2D\uAC00\u00E9";
  const std::pair<int, int> aliases[] = {{22, 38}, {24, 41}, {25, 40}, {26, 42}, {31, 39}};
  for (auto [alias, row] : aliases) {
    for (KvChar c : samples) {
      uint16_t a = 0, b = 0;
      const KvResult ra = kvrxWideCharToMultiByteCode(c, KvCodePage(alias), a, false);
      const KvResult rb = kvrxWideCharToMultiByteCode(c, KvCodePage(row), b, false);
      EXPECT_EQ(ra, rb) << alias;
      EXPECT_EQ(a, b) << alias;
    }
    EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(alias)), kvrxWindowsCodePage(KvCodePage(row)));
  }
}

TEST(KvCodePageTable, WindowsCodePages) {
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(1)), 3u);
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(0)), 3u);
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(43)), 3u);
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(30)), 1252u);
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(24)), 950u);  // an alias of 41, never 10002
  EXPECT_EQ(kvrxWindowsCodePage(KvCodePage(99)), 3u);    // beyond the table reads as row 0
}

TEST(KvCodePageTable, SystemCodePageStandsForItsRow) {
  SystemCodePage system(KvCodePage(29));
  EXPECT_EQ(narrow(kvCodePageSystem, u"\u0416"), narrow(KvCodePage(29), u"\u0416"));
  EXPECT_EQ(narrow(kvCodePageSystem, u"\u0416"), std::vector<uint8_t>{0xC6});
}

// The system code page number stands for the code page the installed host answers, which may
// differ from the runtime's own setting; with no host it reads as row 0.
TEST(KvCodePageTable, SystemCodePageIsTheInstalledServicesOwn) {
  struct CyrillicHost : KvFakeSystemServices {
    KvCodePage systemCodePage() override { return KvCodePage(29); }
  };
  SystemCodePage setting(KvCodePage(30));
  struct Case {
    const char* what;
    bool withHost;
    uint32_t windowsCodePage;  // of kvCodePageSystem
    KvCodePage sameAs;         // the row kvCodePageSystem must convert exactly as
  };
  const Case cases[] = {
      {"host answering ansi_1251", true, 1251u, KvCodePage(29)},
      {"no host", false, 3u, KvCodePage(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CyrillicHost host;
    if (c.withHost) ASSERT_TRUE(kvrxStartRuntime(&host));
    EXPECT_EQ(kvrxWindowsCodePage(kvCodePageSystem), c.windowsCodePage);
    EXPECT_EQ(kvrxWindowsCodePage(kvCodePageSystem), kvrxWindowsCodePage(c.sameAs));
    for (KvChar unit : std::u16string(u"\u0416\u00E9\u20AC")) {
      uint16_t viaSystem = 0, viaRow = 0;
      const KvResult a = kvrxWideCharToMultiByteCode(unit, kvCodePageSystem, viaSystem, false);
      const KvResult b = kvrxWideCharToMultiByteCode(unit, c.sameAs, viaRow, false);
      EXPECT_EQ(a, b) << int(unit);
      EXPECT_EQ(viaSystem, viaRow) << int(unit);
    }
    if (c.withHost) {
      EXPECT_EQ(narrow(kvCodePageSystem, u"\u0416"), std::vector<uint8_t>{0xC6});
      kvrxStopRuntime();
    }
  }
}

TEST(KvCodePageTable, LeadBytesOfShiftJis) {
  EXPECT_TRUE(kvrxIsLeadByte(0x81, KvCodePage(38)));
  EXPECT_TRUE(kvrxIsLeadByte(0xFC, KvCodePage(38)));
  EXPECT_FALSE(kvrxIsLeadByte(0xA1, KvCodePage(38)));
  EXPECT_FALSE(kvrxIsLeadByte(0x81, KvCodePage(30)));
  EXPECT_TRUE(kvrxIsLeadByte(0x81, KvCodePage(22)));
}

TEST(KvCodePageTable, DoubleByteCodeOfShiftJis) {
  KvChar unit = 0;
  ASSERT_EQ(kvrxMultiByteCodeToWide(0x82A0, KvCodePage(38), unit), eOk);
  EXPECT_EQ(unit, u'\u3042');
  uint16_t code = 0;
  ASSERT_EQ(kvrxWideCharToMultiByteCode(u'\u3042', KvCodePage(38), code, false), eOk);
  EXPECT_EQ(code, 0x82A0);
  EXPECT_EQ(wide(KvCodePage(38), "\x82\xA0"), u"\u3042");
  EXPECT_EQ(narrow(KvCodePage(38), u"a\u3042b"), bytesOf("a\x82\xA0"
                                                         "b"));
}

TEST(KvCodePageTable, CodeZeroReadsInTheSystemCodePage) {
  KvChar unit = 0;
  ASSERT_EQ(kvrxMultiByteCodeToWide(0xE9, kvCodePageUndefined, unit), eOk);
  EXPECT_EQ(unit, u'\u00E9');
  SystemCodePage system(KvCodePage(29));
  ASSERT_EQ(kvrxMultiByteCodeToWide(0xE9, kvCodePageUndefined, unit), eOk);
  EXPECT_EQ(unit, u'\u0439');  // windows-1251
}

TEST(KvCodePageTable, UnmappableCharacterGivesCodepageNotFound) {
  uint16_t code;
  EXPECT_EQ(kvrxWideCharToMultiByteCode(u'\u4E2D', KvCodePage(2), code, false), eCodepageNotFound);
  KvChar unit;
  EXPECT_EQ(kvrxMultiByteCodeToWide(0xA0A0, KvCodePage(45), unit), eCodepageNotFound);
}

TEST(KvCodePageTable, BigFontsAndCharsets) {
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"C:\\fonts\\GBCBIG")), KvCodePage(39));
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"/usr/share/fonts/WHGTXT.SHX")), KvCodePage(40));
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"chineset")), KvCodePage(41));
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"txt.shx")), kvCodePageUndefined);
  const std::pair<int, int> charsets[] = {{0, 30},  {2, 30},   {128, 38}, {129, 40},
                                          {130, 0}, {134, 39}, {136, 41}, {161, 32},
                                          {163, 0}, {204, 29}, {222, 37}, {238, 28}};
  for (auto [charset, cp] : charsets)
    EXPECT_EQ(kvrxCodePageFromCharset(charset), cp) << charset;
  EXPECT_EQ(kvrxCharsetForCharacter(u'\u0627'), 178);
  EXPECT_EQ(kvrxCharsetForCharacter(u'\u05D0'), 177);
  EXPECT_EQ(kvrxCharsetForCharacter(u'A'), 0);
}

TEST(KvCodePageTable, TextChecksum) {
  EXPECT_EQ(kvrxTextChecksum(KvAnsiString("abc")), 590.0);
  EXPECT_EQ(kvrxTextChecksum(KvString(u"abc")), 590.0);
  EXPECT_EQ(kvrxTextChecksum(KvAnsiString("\xFF")), -1.0);  // bytes count as signed
  EXPECT_EQ(kvrxTextChecksum(KvString(u"\xFF")), 255.0);
}

TEST(KvTextConversion, CharacterTheNarrowPageCannotHoldBecomesAnEscape) {
  EXPECT_EQ(narrow(KvCodePage(30), u"x\u4E2Dy"), bytesOf("x\\U+4E2Dy"));
  EXPECT_EQ(narrow(KvCodePage(30), u"\u00E9\u20AC"), bytesOf("\xE9\x80"));
  // The escape reads back as the character in any code page.
  EXPECT_EQ(wide(KvCodePage(30), "x\\U+4E2Dy"), u"x\u4E2Dy");
  EXPECT_EQ(wide(KvCodePage(2), "\\u+00e9"), u"\u00E9");
  EXPECT_EQ(wide(KvCodePage(30), "\\U+00G9"), u"\\U+00G9");
  EXPECT_EQ(wide(KvCodePage(30), "\\U+00E"), u"\\U+00E");  // cut short at the end of the text
}

TEST(KvTextConversion, MbcsEscapes) {
  EXPECT_EQ(wide(KvCodePage(30), "\\M+182A0"), u"\u3042");
  // A code that its code page does not assign is kept as the eight characters.
  EXPECT_EQ(wide(KvCodePage(30), "\\M+1FFFF"), u"\\M+1FFFF");
  EXPECT_EQ(kvrxDecodeCharEscapes(KvString(u"a\\M+182A0\\U+00E9")), KvString(u"a\u3042\u00E9"));
  EXPECT_EQ(kvrxDecodeCharEscapes(KvString(u"\\M+1FFFFz")), KvString(u"\\M+1FFFFz"));
  const KvString lower(u"\\u+00E9");
  const KvString decoded = kvrxDecodeCharEscapes(lower);
  EXPECT_TRUE(decoded.sharesRepWith(lower));  // no exact-case escape: returned unchanged
  KvChar buffer[8];
  EXPECT_EQ(kvrxFormatMbcsEscape(0x82A0, KvCodePage(22), buffer, 8), 8);
  EXPECT_EQ(std::u16string(buffer, 8), u"\\M+182A0");
  EXPECT_EQ(kvrxFormatMbcsEscape(0x82A0, KvCodePage(22), buffer, 7), 0);
  char narrowBuffer[7];
  EXPECT_EQ(kvrxFormatUnicodeEscape(0xABCD, narrowBuffer, 6), 0);
}

TEST(KvTextConversion, DoubleByteCodeWithoutMappingBecomesMbcsEscape) {
  // 0x85 0x40 is a lead and trail pair that Shift-JIS leaves unassigned.
  EXPECT_EQ(wide(KvCodePage(38), "\x85\x40"), u"\\M+18540");
}

TEST(KvTextConversion, LeadByteAtTheEndIsTriedAlone) {
  // Alone it is read as "ascii", which converts in the system code page.
  SystemCodePage system(kvCodePageAnsi1252);
  EXPECT_EQ(wide(KvCodePage(38), "a\x82"), u"a\u201A");
  EXPECT_EQ(wide(KvCodePage(38), std::string("a\x82\0\x82\xA0", 5)), u"a\u201A");
}

TEST(KvTextConversion, Utf8RoundTrip) {
  KvArray<KvChar> units;
  EXPECT_TRUE(kvrxUtf8ToWide("\xF0\x9F\x98\x80", 4, units));
  EXPECT_EQ(std::u16string(units.begin(), units.end() - 1), u"\xD83D\xDE00");
  KvArray<char> bytes;
  const KvChar pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(kvrxWideToUtf8(pair, 2, bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "\xF0\x9F\x98\x80");
}

// Units that are not Unicode text never reach the output as they are: each surrogate without its
// partner becomes U+FFFD, and the count says how many.
TEST(KvTextConversion, Utf8EncodingReplacesLoneSurrogates) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::u16string units;
    std::string bytes;
    int32_t replaced;
  } cases[] = {
      {u"a\xD83D", "a" + fffd, 1},  // high at the end
      {u"\xD83D"
       u"b",
       fffd + "b", 1},                    // high before another unit
      {u"\xDE00\xDE00", fffd + fffd, 2},  // two lows: no code point above U+10FFFF
      {u"\xDE00\xD83D\xDE00", fffd + "\xF0\x9F\x98\x80", 1},  // a low, then a pair
      {u"\xD83D\xD83D\xDE00", fffd + "\xF0\x9F\x98\x80", 1},  // a high, then a pair
  };
  for (const auto& c : cases) {
    KvArray<char> bytes;
    EXPECT_EQ(kvrxWideToUtf8(c.units.data(), int32_t(c.units.size()), bytes), c.replaced);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), c.bytes);
  }
}

TEST(KvTextConversion, Utf8DecodingStopsAtTheGivenLength) {
  // The buffer holds a complete sequence, but only two of its bytes belong to the text.
  const char buffer[] = "\xF0\x9F\x98\x80";
  KvArray<KvChar> units;
  EXPECT_FALSE(kvrxUtf8ToWide(buffer, 2, units));
  EXPECT_EQ(std::u16string(units.begin(), units.end() - 1), u"\xF0\x9F");
}

TEST(KvTextConversion, InvalidUtf8ReadsInTheSystemCodePage) {
  SystemCodePage system(kvCodePageAnsi1252);
  EXPECT_EQ(wide(kvCodePageUtf8, "caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(wide(kvCodePageUtf8, "caf\xC3\xA9"), u"caf\u00E9");
}

TEST(KvTextConversion, StringsConvertThroughTheirCodePages) {
  const KvString s("\x82\xA0x", KvCodePage(38));
  EXPECT_EQ(s.charCount(), 2);
  EXPECT_EQ(s, KvString(u"\u3042x"));
  const KvAnsiString back(s, KvCodePage(40));
  EXPECT_EQ(back.codePage(), KvCodePage(40));
  EXPECT_EQ(std::string(back.c_str()), "\xAA\xA2x");  // the same kana in the Korean code page
}

// The readers widen plain ASCII straight to UTF-16: that must be what every code page reads.
TEST(KvTextConversion, PlainAsciiReadsAsItselfInEveryCodePage) {
  std::string plain;
  for (int c = 1; c < 0x80; ++c)
    if (c != '\\') plain.push_back(char(c));
  ASSERT_TRUE(kvrxIsPlainAscii(plain.data(), int32_t(plain.size())));
  const KvString widened = kvrxWidenPlainAscii(plain.data(), int32_t(plain.size()));
  EXPECT_FALSE(widened.hasNarrowForm());
  for (int32_t page = 0; page < kvCodePageCount; ++page) {
    SCOPED_TRACE(page);
    const KvString read(plain.data(), int32_t(plain.size()), KvCodePage(page));
    EXPECT_EQ(read, widened);
    EXPECT_EQ(std::string(KvAnsiString(widened, KvCodePage(page)).c_str()), plain);
  }
  const struct {
    const char* bytes;
    int32_t length;
  } notPlain[] = {
      {"a\\U+0041", 8},
      {"caf\xE9", 4},
      {"a\0b", 3},
      {"0123456789\\abcdef", 17},
      {"0123456789abcde\xE9", 16},
      {"01234\0" "6789abcdef", 16},
  };
  for (const auto& c : notPlain)
    EXPECT_FALSE(kvrxIsPlainAscii(c.bytes, c.length)) << c.bytes;
  EXPECT_TRUE(kvrxIsPlainAscii("", 0));
  // Widened into storage of any alignment, whole groups of four and the rest alike, nothing
  // written past the units.
  for (int32_t length = 0; length <= 9; ++length) {
    SCOPED_TRACE(length);
    unsigned char out[1 + 2 * 9 + 2];
    std::memset(out, 0xEE, sizeof out);
    kvrxWidenPlainAsciiTo(plain.data() + 40, length, out + 1);
    for (int32_t i = 0; i < length; ++i) {
      KvChar unit;
      std::memcpy(&unit, out + 1 + 2 * i, sizeof unit);
      EXPECT_EQ(unit, KvChar(uint8_t(plain[40 + i])));
    }
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[1 + 2 * length], 0xEE);
  }
}

}  // namespace kvcodepagetest
