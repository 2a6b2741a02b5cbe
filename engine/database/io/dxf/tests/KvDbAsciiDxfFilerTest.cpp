#include "KvDbAsciiDxfFilerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KvDxfStreamReader.h"
#include "KvDxfTestFiles.h"
#include "KvFormatDouble.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvTestSupport.h"

namespace kvdbasciidxffilertest {

namespace {

using KvDb::kDwgAC1009;
using KvDb::kDwgAC1015;
using KvDb::kDwgAC1021;

constexpr KvCodePage kAnsi1252 = KvCodePage(30);
constexpr KvCodePage kAnsi1251 = KvCodePage(29);

struct Writer {
  explicit Writer(KvDb::DwgVersion version, KvCodePage codePage = kAnsi1252)
      : stream(KvMemoryStream::createNew(4096)),
        filer(kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version, codePage)) {}
  std::string text() { return kvTestStreamBytes(*stream); }
  KvSmartPtr<KvMemoryStream> stream;
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer;
};

struct Reader {
  Reader(const std::string& bytes, KvDb::DwgVersion version, KvCodePage codePage = kAnsi1252)
      : stream(kvTestStreamOf(bytes)),
        filer(kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version, codePage)) {}
  KvSmartPtr<KvMemoryStream> stream;
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer;
};

// The value line of the only item written.
std::string valueLineOf(const std::string& item) {
  const size_t first = item.find("\r\n");
  return item.substr(first + 2, item.size() - first - 4);
}

TEST(KvDbAsciiDxfFilerTest, RealLinesFollowThePrecision) {
  const struct {
    int precision;
    double value;
    const char* line;
  } cases[] = {
      {16, 1.0, "1.0"},
      {16, 0.1, "0.1"},
      {16, 1.0 / 3.0, "0.3333333333333333"},
      {16, 123456.789, "123456.789"},
      {16, -2.5, "-2.5"},
      {16, 1e15, "1000000000000000"},
      {16, 1e16, "1.000000000000000E+16"},
      {16, 1e20, "1.000000000000000E+20"},
      {16, -1e20, "-1.000000000000000E+20"},
      {16, 1e200, "1.000000000000000E+200"},
      {16, INFINITY, "1.7976931348623157E+308"},
      {16, 1e-17, "0.0"},
      {16, -1e-17, "0.0"},
      {6, 1.23456789, "1.234568"},
      {6, 0.0000004, "0.0"},
      {6, -1.23456789, "-1.234568"},
      {6, 1e20, "1.000000E+20"},
      {0, 2.5, "3"},
      {0, 2.4, "2"},
  };
  for (const auto& c : cases) {
    Writer w(kDwgAC1015);
    w.filer->setPrecision(c.precision);
    w.filer->writeDouble(40, c.value);
    EXPECT_EQ(w.text(), std::string(" 40\r\n") + c.line + "\r\n")
        << c.value << " at precision " << c.precision;
  }
  // An explicit precision overrides the filer's for one value.
  Writer w(kDwgAC1015);
  w.filer->writeDouble(40, 1.23456789, 2);
  EXPECT_EQ(valueLineOf(w.text()), "1.23");
}

// Values hard to print, each written at the filer's precision and read back: one of at most 16
// significant digits comes back as itself, in the exponent form at every exponent and in the
// fixed form next to the powers of ten; one below the zero tolerance as 0.0; the largest double,
// whose 16 digits would round past it, with the digits that keep it; an infinity as the largest
// double of its sign.
TEST(KvDbAsciiDxfFilerTest, HardRealsReadBackAsTheDoublesTheyWere) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    double value;
    double back;
    const char* line;  // null where only the value read back is of interest
  } cases[] = {
      {1e100, 1e100, "1.000000000000000E+100"},
      {-1e100, -1e100, "-1.000000000000000E+100"},
      {9.999999999999998e99, 9.999999999999998e99, "9.999999999999998E+99"},
      {1.000000000000001e100, 1.000000000000001e100, "1.000000000000001E+100"},
      {1e99, 1e99, "1.000000000000000E+99"},
      {1e101, 1e101, nullptr},
      {1e200, 1e200, nullptr},
      {1.234567890123456e256, 1.234567890123456e256, nullptr},
      {1e300, 1e300, "1.000000000000000E+300"},
      {1e308, 1e308, "1.000000000000000E+308"},
      {1.797693134862315e308, 1.797693134862315e308, "1.797693134862315E+308"},
      {kMax, kMax, "1.7976931348623157E+308"},
      {-kMax, -kMax, "-1.7976931348623157E+308"},
      {INFINITY, kMax, "1.7976931348623157E+308"},
      {-INFINITY, -kMax, "-1.7976931348623157E+308"},
      {1e15, 1e15, "1000000000000000"},
      {999999999999999.0, 999999999999999.0, "999999999999999"},
      {9.999999999999998, 9.999999999999998, "9.999999999999998"},
      {0.9999999999999999, 0.9999999999999999, "0.9999999999999999"},
      {1e16, 1e16, "1.000000000000000E+16"},
      {1e17, 1e17, "1.000000000000000E+17"},
      {9.999999999999999e16, 9.999999999999999e16, nullptr},
      {1e22, 1e22, nullptr},
      {1e23, 1e23, nullptr},
      {0.1, 0.1, "0.1"},
      {1e-5, 1e-5, nullptr},
      {-0.0, 0.0, "0.0"},
      {1e-300, 0.0, "0.0"},
      {5e-324, 0.0, "0.0"},
      {-5e-324, 0.0, "0.0"},
      {2.2250738585072014e-308, 0.0, "0.0"},
      {2.225073858507201e-308, 0.0, "0.0"},
  };
  for (const auto& c : cases) {
    Writer w(kDwgAC1015);
    w.filer->writeDouble(40, c.value);
    const std::string text = w.text();
    if (c.line) EXPECT_EQ(valueLineOf(text), c.line) << std::hexfloat << c.value;
    Reader r(text, kDwgAC1015);
    ASSERT_EQ(r.filer->nextGroupCode(), 40);
    const double back = r.filer->readDouble();
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.back))
        << std::hexfloat << c.value << " written " << valueLineOf(text) << " read " << back;
  }
  // At fewer places the exponent is whole all the same.
  const struct {
    int precision;
    double value;
    const char* line;
  } fewer[] = {
      {6, 1e100, "1.000000E+100"}, {6, -2.5e250, "-2.500000E+250"},
      {6, 1e20, "1.000000E+20"},   {2, kMax, "1.7976931348623157E+308"},
      {2, 1.7e308, "1.70E+308"},
  };
  for (const auto& c : fewer) {
    Writer w(kDwgAC1015);
    w.filer->writeDouble(40, c.value, c.precision);
    EXPECT_EQ(valueLineOf(w.text()), c.line) << c.value << " at precision " << c.precision;
  }
}

// The real line by the plain rule: the integer digits from log10, the rounding scale from
// pow, the general formatter's fixed form and the trailing zeros taken off. Only for values
// below 10^16 in magnitude (the exponent form has its own cases above).
std::string plainRealLine(double value, int precision, double tolerance) {
  if (std::fabs(value) < tolerance) return "0.0";
  if (std::fabs(value) >= 1.0) {
    const int integerDigits = int(std::floor(std::log10(std::fabs(value)))) + 1;
    if (integerDigits + precision > 16) precision = 16 - integerDigits;
  }
  double rounded = value;
  if (precision == 0) {
    const double f = std::floor(value);
    rounded = value - f >= 0.5 ? f + 1 : f;
  } else if (precision <= 12) {
    const double scale = std::pow(10.0, precision);
    const double b = value > 1e-10 ? scale * (value + 1e-15) : scale * (1e-15 - value);
    double r = std::floor(b);
    if (b - r >= 0.5) r += 1;
    rounded = value > 1e-10 ? r / scale : -(r / scale);
  }
  char text[512];
  size_t n = kvrxFormatDoubleNarrow(text, sizeof text, rounded, 'f', precision, 0);
  std::string line(text, std::min(n, sizeof text - 1));
  if (line.find('.') != std::string::npos) {
    while (line.size() > 1 && line.back() == '0' && line[line.size() - 2] != '.')
      line.pop_back();
    if (line.size() > 1 && line.back() == '.') line.pop_back();
  }
  return line;
}

// Every real of a file passes the writer's own layout of the digits; it must give the plain
// rule's text for the values that are hard to print and for many ordinary ones.
TEST(KvDbAsciiDxfFilerTest, RealLinesAreThoseOfThePlainRule) {
  std::vector<double> values = {
      0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, 4.9e-17, 5e-17, 5.1e-17,
      1e-16, 1e-10, 1.5e-10, 1e-6, 1e-5, 1.25e-5, 0.1, 0.15, 0.3, 0.1 + 0.2, 1.0 / 3.0,
      2.0 / 3.0, 0.5, 0.9999999999999999, 1.0, 1.0000000000000002, 9.999999999999998, 10.0,
      99.99999999999999, 999.9999999999999, 999.99999999999989, 1000.0, 1000.0000000000001,
      1234.5833333333333, 0.0078125, 1.52587890625e-05, 7.62939453125e-06, 123456.789,
      4503599627370496.0, 4503599627370497.0, 9007199254740993.0, 9999999999999998.0,
      1e15, 123456789012345.67, 0.30000000000000004, 2.675, 1.005, 1e-7, 1.1e-7,
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  std::mt19937_64 rng(48);
  for (int k = 0; k < 4000; ++k) {
    double x = std::bit_cast<double>(rng());
    if (std::isfinite(x) && std::fabs(x) < 1e16) values.push_back(x);
    values.push_back(double(int64_t(rng() % 2000000001) - 1000000000) /
                     std::pow(10.0, double(rng() % 12)));
    values.push_back((k % 1000) * 1.25 + 1.0 / 3.0 + (k % 7) / 9.0);
    values.push_back(std::ldexp(double(rng() % 100000 + 1), int(rng() % 100) - 80));
  }
  for (size_t k = 0, n = values.size(); k < n; ++k)
    values.push_back(-values[k]);
  for (int precision : {-1, 0, 1, 2, 3, 6, 10, 12, 13, 15, 16, 17, 20}) {
    Writer w(kDwgAC1015);
    std::string expected;
    for (double value : values) {
      w.filer->writeDouble(40, value, precision);
      const int p = precision == -1 ? 16 : precision;
      const double tolerance = precision == -1 ? 5e-17 : 0.5 * std::pow(10.0, -p);
      // Arithmetic leaves the sign of a NaN to the compiler; the word is what counts.
      const std::string line = plainRealLine(value, p, tolerance);
      expected += " 40\r\n" + (std::isnan(value) ? std::string("NaN") : line) + "\r\n";
    }
    std::string text = w.text();
    for (size_t at; (at = text.find("-NaN")) != std::string::npos;)
      text.erase(at, 1);
    for (size_t line = 0, at = 0, from = 0; line < values.size(); ++line) {
      const size_t end = text.find("\r\n", text.find("\r\n", at) + 2) + 2;
      const size_t expectedEnd = expected.find("\r\n", expected.find("\r\n", from) + 2) + 2;
      ASSERT_EQ(text.substr(at, end - at), expected.substr(from, expectedEnd - from))
          << std::hexfloat << values[line] << " precision " << precision;
      at = end;
      from = expectedEnd;
    }
    EXPECT_EQ(text, expected);
  }
}

// Record and class names go as the system code page has them: ASCII byte for byte (whatever
// the text held after a zero unit is not part of the narrow form), other characters converted.
TEST(KvDbAsciiDxfFilerTest, TagLinesAreNamesInTheSystemCodePage) {
  const struct {
    KvString name;
    const char* line;
  } cases[] = {
      {KvString(u"AcDbCircle"), "AcDbCircle"},
      {KvString(u""), ""},
      {KvString(u"A\u00C4B"), "A\xC4" "B"},
      {KvString(u"\u00E9t\u00E9"), "\xE9t\xE9"},
      {KvString(std::u16string_view(u"AB\0CD", 5)), "AB"},
  };
  for (const auto& c : cases) {
    for (int code : {0, 100}) {
      Writer w(kDwgAC1021);
      w.filer->writeTagString(code, c.name);
      EXPECT_EQ(valueLineOf(w.text()), c.line) << code;
      EXPECT_EQ(valueLineOf(w.text()), std::string(c.name.toAnsi())) << code;
    }
  }
}

// Every length of name around the blocks a name is narrowed in, with a unit that is no plain
// ASCII (a zero, the first non-ASCII units, units whose high byte alone would pass) at every
// place or at none: each item is the code line, the system code page's narrow form and the line
// end, whole, with the items before it untouched.
TEST(KvDbAsciiDxfFilerTest, TagLinesOfEveryLengthStopOrConvertAtTheFirstUnitThatIsNotAscii) {
  const char16_t odd[] = {0, 0x7F, 0x80, 0xC4, 0xFF, 0x100, 0x17F, 0x4100, 0x8041, 0xFF41};
  for (int code : {0, 100}) {
    Writer w(kDwgAC1021);
    std::string expected;
    for (size_t length = 0; length <= 70; ++length) {
      std::u16string base;
      for (size_t i = 0; i < length; ++i)
        base.push_back(char16_t(u'A' + (i * 7) % 26 + (i % 3 == 0 ? 0x20 : 0)));
      std::vector<std::u16string> names = {base};
      for (size_t at = 0; at < length; ++at)
        for (char16_t unit : odd) {
          std::u16string name = base;
          name[at] = unit;
          names.push_back(name);
        }
      for (const std::u16string& units : names) {
        const KvString name{std::u16string_view(units)};
        w.filer->writeTagString(code, name);
        expected += (code == 0 ? "  0\r\n" : "100\r\n") + std::string(name.toAnsi()) + "\r\n";
      }
    }
    const std::string text = w.text();
    ASSERT_EQ(text.size(), expected.size()) << code;
    for (size_t at = 0; at < text.size(); at += 4096)
      ASSERT_EQ(text.substr(at, 4096), expected.substr(at, 4096)) << code << " from " << at;
  }
}

// Text of every length around the blocks plain text is narrowed in, with a unit to escape or
// convert at every place or at none: control characters and the caret become caret escapes, a
// character of the code page its byte, the rest stays as it is.
TEST(KvDbAsciiDxfFilerTest, TextLinesOfEveryLengthEscapeAndConvertFromTheFirstUnitThatNeedsIt) {
  const char16_t odd[] = {0x01, 0x09, 0x1F, u'^', 0x20, 0x7F, 0xE9, 0xFF};
  const auto reference = [](const std::u16string& units) {
    std::string line;
    for (char16_t c : units) {
      if (c < 0x20) {
        line += '^';
        line += char(c + 0x40);
      } else if (c == u'^') {
        line += "^ ";
      } else {
        line += char(c);  // ASCII, and Latin-1 characters that code page 1252 holds as they are
      }
    }
    return line;
  };
  Writer w(kDwgAC1015);
  std::string expected;
  for (size_t length = 0; length <= 70; ++length) {
    std::u16string base;
    for (size_t i = 0; i < length; ++i)
      base.push_back(char16_t(u'a' + (i * 5) % 26 - (i % 4 == 0 ? 0x20 : 0)));
    std::vector<std::u16string> texts = {base};
    for (size_t at = 0; at < length; ++at)
      for (char16_t unit : odd) {
        std::u16string text = base;
        text[at] = unit;
        texts.push_back(text);
      }
    for (const std::u16string& units : texts) {
      w.filer->writeString(1, KvString(std::u16string_view(units)));
      expected += "  1\r\n" + reference(units) + "\r\n";
    }
  }
  const std::string text = w.text();
  ASSERT_EQ(text.size(), expected.size());
  for (size_t at = 0; at < text.size(); at += 4096)
    ASSERT_EQ(text.substr(at, 4096), expected.substr(at, 4096)) << "from " << at;
}

TEST(KvDbAsciiDxfFilerTest, IntegerAndHandleLinesHaveFixedWidths) {
  const struct {
    void (*write)(KvDbAsciiDxfFilerImpl&);
    const char* item;
  } cases[] = {
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt16(70, 5); }, " 70\r\n     5\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt16(70, -32768); }, " 70\r\n-32768\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeUInt16(70, 65535); }, " 70\r\n 65535\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt8(280, -1); }, "280\r\n    -1\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeUInt8(280, 255); }, "280\r\n   255\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeBool(290, true); }, "290\r\n     1\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt32(90, -3); }, " 90\r\n       -3\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeUInt32(90, 0xFFFFFFFFu); }, " 90\r\n       -1\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt64(160, 7); }, "160\r\n                 7\r\n"},
      // Wider than the column: no blanks, nothing cut.
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt64(160, INT64_MIN); },
       "160\r\n-9223372036854775808\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt64(160, -999999999999999999); },
       "160\r\n-999999999999999999\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeHandle(5, KvDbHandle(0x1A2B)); }, "  5\r\n1A2B\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeHandle(330, KvDbHandle()); }, "330\r\n0\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeTagString(0, KvString(u"SECTION")); },
       "  0\r\nSECTION\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeSubclassMarker(KvString(u"AcDbEntity")); },
       "100\r\nAcDbEntity\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt16(1070, 2); }, "1070\r\n     2\r\n"},
      {[](KvDbAsciiDxfFilerImpl& f) { f.writeInt16(-1, 2); }, " -1\r\n     2\r\n"},
  };
  for (const auto& c : cases) {
    Writer w(kDwgAC1015);
    c.write(*w.filer);
    EXPECT_EQ(w.text(), c.item);
  }
}

// Code lines are right-aligned in three columns as "%3d" writes them, for every code: those
// files use come from a table, the others are made.
TEST(KvDbAsciiDxfFilerTest, CodeLinesOfEveryCodeAreThoseOfThreeColumns) {
  std::vector<int> codes;
  for (int code = -120; code <= 2100; ++code)
    codes.push_back(code);
  for (int code : {INT16_MIN, -10000, 9999, 10000, 32767})
    codes.push_back(code);
  Writer w(kDwgAC1015);
  std::string expected;
  for (int code : codes) {
    w.filer->writeInt16(code, 1);
    char line[16];
    std::snprintf(line, sizeof line, "%3d", code);
    expected += std::string(line) + "\r\n     1\r\n";
  }
  EXPECT_EQ(w.text(), expected);
}

TEST(KvDbAsciiDxfFilerTest, VectorLinesUseSixteenSignificantDigits) {
  Writer w(kDwgAC1015);
  w.filer->writeVector3d(210, KvGeVector3d(0, 0, 1));
  w.filer->writeVector3d(210, KvGeVector3d(1e-5, -0.5, 1.0 / 3.0));
  EXPECT_EQ(w.text(),
            "210\r\n0.0\r\n220\r\n0.0\r\n230\r\n1.0\r\n"
            "210\r\n1.000000000000000E-5\r\n220\r\n-0.5\r\n230\r\n0.3333333333333333\r\n");
}

TEST(KvDbAsciiDxfFilerTest, AnglesAreDegreesInTheFile) {
  Writer w(kDwgAC1015);
  w.filer->writeAngle(50, std::numbers::pi / 2);
  w.filer->writeDouble(51, std::numbers::pi);
  w.filer->writeDouble(40, std::numbers::pi);
  EXPECT_EQ(w.text(), " 50\r\n90.0\r\n 51\r\n180.0\r\n 40\r\n3.141592653589793\r\n");

  // Release 12 angles are brought into one turn by readAngle, never by readDouble.
  for (auto [version, degrees] : {std::pair{kDwgAC1009, 10.0}, std::pair{kDwgAC1015, 370.0}}) {
    Reader r(" 50\r\n370\r\n", version);
    ASSERT_EQ(r.filer->nextGroupCode(), 50);
    EXPECT_DOUBLE_EQ(r.filer->readAngle(), degrees * std::numbers::pi / 180);
    EXPECT_DOUBLE_EQ(r.filer->readDouble(), 370 * std::numbers::pi / 180);
  }
}

TEST(KvDbAsciiDxfFilerTest, CommentsAreSkippedAndLinesCounted) {
  Reader r("  0\r\nSECTION\r\n999\r\nmade by hand\r\n  2\r\nHEADER\r\n", kDwgAC1015);
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"SECTION"));
  EXPECT_EQ(r.filer->nextGroupCode(), 2);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"HEADER"));
  EXPECT_EQ(r.filer->lineCount(), 6u);
}

// In a file long enough to be read a block at a time, items of every common shape among
// comments: each value as it stands and each item's place the line of its code.
TEST(KvDbAsciiDxfFilerTest, ItemsOfALongFileGiveTheirValuesAndLines) {
  const struct {
    const char* codeLine;
    int code;
    std::string value;
  } items[] = {
      {"  0", 0, "LINE"},
      {"  5", 5, "3E"},
      {" 10", 10, "0.3333333333333333"},
      {"999", -1, "a comment"},
      {"100", 100, std::string(63, 'x')},
      {"  1", 1, std::string(64, 'y')},
      {"  1", 1, std::string(200, 'z')},
      {"  1", 1, ""},
      {"1071", 1071, "7"},
      {"8", 8, "WALLS"},
      {"999", -1, ""},
      {" 62", 62, "     2"},
  };
  std::string text;
  for (int round = 0; round < 20; ++round)
    for (const auto& item : items)
      text += std::string(item.codeLine) + "\r\n" + item.value + "\r\n";
  Reader r(text, kDwgAC1015);
  uint64_t line = 1;
  for (int round = 0; round < 20; ++round)
    for (const auto& item : items) {
      if (item.code < 0) {
        line += 2;
        continue;
      }
      ASSERT_EQ(r.filer->nextGroupCode(), item.code) << line;
      EXPECT_EQ(r.filer->itemPlace(),
                KvString(u"at line ") + KvString(std::to_string(line).c_str(), kvCodePageUtf8));
      EXPECT_EQ(r.filer->readStringValue(), KvString(item.value.c_str(), kvCodePageUtf8)) << line;
      line += 2;
      EXPECT_EQ(r.filer->lineCount(), line - 1);
    }
}

TEST(KvDbAsciiDxfFilerTest, GroupCodeLines) {
  const struct {
    const char* line;
    int code;  // -100: eInvalidGroupCode
  } cases[] = {
      {"0", 0},         {"  8", 8},    {"\t 10", 10},    {"12abc", 12}, {"1071", 1071},
      {"32767", 32767}, {"40000", 0},  {"10005", 10005}, {"-1", -100},  {"123456", -100},
      {"", -100},       {"abc", -100}, {"+5", -100},  {" 10", 10},    {"330", 330},
      {"  5", 5},       {"1 2", 1},    {" 1 ", 1},      {"\t12", 12},  {" \t5", 5},
      {"12 ", 12},      {"1a2", 1},    {"a12", -100},   {" a1", -100}, {"  a", -100},
      {"   ", -100},    {"-12", -100}, {" -1", -100},
  };
  for (const auto& c : cases) {
    Reader r(std::string(c.line) + "\r\nvalue\r\n", kDwgAC1015);
    if (c.code == -100) {
      EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eInvalidGroupCode) << c.line;
      EXPECT_EQ(r.filer->lineCount(), 1u);
    } else {
      EXPECT_EQ(r.filer->nextGroupCode(), c.code) << c.line;
    }
  }
}

TEST(KvDbAsciiDxfFilerTest, EveryThreeCharacterCodeLineReadsAsItsDigitsAfterBlanks) {
  // Every line of three from blanks, digits and others (the neighbours of the digits and of the
  // blank among them, and bytes beyond ASCII): the code is the run of digits after the leading
  // blanks, and a line without one is refused; after an item, in a file that ends with it and in
  // one where more items follow, as most code lines are.
  const std::string alphabet = " \t0159a-+/:!\x10\x80\xB0\xB9\xF0";
  for (const char a : alphabet)
    for (const char b : alphabet)
      for (const char c : alphabet) {
        const std::string line{a, b, c};
        if (line == "999") continue;  // a comment line, skipped with its value
        size_t at = 0;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
          ++at;
        size_t end = at;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
          ++end;
        for (const std::string rest : {"", "  0\r\nLINE\r\n  5\r\n2147E\r\n330\r\n1D\r\n"}) {
          Reader r("  0\r\nSECTION\r\n" + line + "\r\nvalue\r\n" + rest, kDwgAC1015);
          ASSERT_EQ(r.filer->nextGroupCode(), 0);
          if (end == at) {
            EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eInvalidGroupCode) << line;
          } else {
            EXPECT_EQ(r.filer->nextGroupCode(), std::stoi(line.substr(at, end - at))) << line;
            EXPECT_EQ(r.filer->readStringValue(), KvString(u"value")) << line;
          }
        }
      }
}

TEST(KvDbAsciiDxfFilerTest, EveryLineEndFormEndsOneLine) {
  const char* files[] = {"0\r\nA\r\n8\r\nB\r\n", "0\nA\n8\nB\n", "0\rA\r8\rB\r",
                         "0\n\rA\n\r8\n\rB\n\r", "0\r\nA\n8\rB"};
  for (const char* file : files) {
    Reader r(file, kDwgAC1015);
    ASSERT_EQ(r.filer->nextGroupCode(), 0) << file;
    EXPECT_EQ(r.filer->readStringValue(), KvString(u"A"));
    ASSERT_EQ(r.filer->nextGroupCode(), 8);
    EXPECT_EQ(r.filer->readStringValue(), KvString(u"B"));
    EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eEndOfFile);
  }
  // Two equal line-end characters end two lines: the value is empty.
  Reader r("1\r\r8\r\nB\r\n", kDwgAC1015);
  ASSERT_EQ(r.filer->nextGroupCode(), 1);
  EXPECT_EQ(r.filer->readStringValue(), KvString());
  EXPECT_EQ(r.filer->nextGroupCode(), 8);
}

// An item of a three-character code whose value has every length up to past the bytes one look
// at the block takes, ended by each form of line end, at the start of the file and at every
// place around the end of the reader's block: its value, its lines and the item after it are
// those of the general reading.
TEST(KvDbAsciiDxfFilerTest, ItemsOfEveryValueLengthAndLineEndAnywhereReadWhole) {
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  constexpr size_t kBlock = KvDxfStreamReader::kBlockSize;
  std::vector<size_t> starts = {0};
  for (size_t at = kBlock - 48; at <= kBlock + 2; ++at)
    starts.push_back(at);
  for (const size_t start : starts) {
    // Items of one code and x's before the item tested, filling start bytes.
    std::string text;
    while (start - text.size() >= 1007 + 7)
      text += "  1\r\n" + std::string(1000, 'x') + "\r\n";
    if (start > text.size()) text += "  1\r\n" + std::string(start - text.size() - 7, 'x') + "\r\n";
    ASSERT_EQ(text.size(), start);
    const uint64_t itemLine = start == 0 ? 1 : 2 * (start / 1007 + (start % 1007 ? 1 : 0)) + 1;
    for (const char* end : ends)
      for (size_t length = 0; length <= 40; ++length) {
        // Digits, a point and a tab: a value as reals and handles have them, with a control
        // byte that is no line end.
        std::string value;
        for (size_t i = 0; i < length; ++i)
          value += i == 1 ? '.' : i == 5 ? '\t' : char('0' + i % 10);
        const std::string file = text + " 10\r\n" + value + end + "  8\r\nB\r\n";
        Reader r(file, kDwgAC1015);
        for (uint64_t line = 1; line < itemLine; line += 2) {
          ASSERT_EQ(r.filer->nextGroupCode(), 1);
          r.filer->readStringValue();
        }
        const std::string where =
            "start " + std::to_string(start) + ", length " + std::to_string(length);
        ASSERT_EQ(r.filer->nextGroupCode(), 10) << where;
        EXPECT_EQ(
            r.filer->itemPlace(),
            KvString(u"at line ") + KvString(std::to_string(itemLine).c_str(), kvCodePageUtf8))
            << where;
        EXPECT_EQ(r.filer->readStringValue(), KvString(value.c_str(), kvCodePageUtf8)) << where;
        EXPECT_EQ(r.filer->lineCount(), itemLine + 1) << where;
        ASSERT_EQ(r.filer->nextGroupCode(), 8) << where;
        EXPECT_EQ(r.filer->readStringValue(), KvString(u"B")) << where;
        EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eEndOfFile) << where;
      }
  }
}

TEST(KvDbAsciiDxfFilerTest, OverlongValueLinesAreRejected) {
  Reader text(" 1\r\n" + std::string(70000, 'x') + "\r\n", kDwgAC1015);
  EXPECT_EQ(errorRaisedBy([&] { text.filer->nextGroupCode(); }), eBadDxfFile);

  // Binary data may come in longer lines.
  Reader chunk("310\r\n" + std::string(100000, 'A') + "\r\n", kDwgAC1015);
  ASSERT_EQ(chunk.filer->nextGroupCode(), 310);
  KvBinaryData data;
  chunk.filer->readBinaryChunk(data);
  EXPECT_EQ(data.length(), 50000);
  EXPECT_EQ(data[0], 0xAA);
}

TEST(KvDbAsciiDxfFilerTest, CaretEscapes) {
  const struct {
    const char16_t* text;
    const char* line;
  } cases[] = {
      {u"a^b", "a^ b"}, {u"x\ny", "x^Jy"}, {u"t\tz", "t^Iz"}, {u"^^", "^ ^ "}, {u"plain", "plain"},
  };
  for (const auto& c : cases) {
    Writer w(kDwgAC1015);
    w.filer->writeString(1, KvString(c.text));
    EXPECT_EQ(valueLineOf(w.text()), c.line);
    Reader r(w.text(), kDwgAC1015);
    r.filer->nextGroupCode();
    EXPECT_EQ(r.filer->readStringValue(), KvString(c.text));
  }
  // Caret sequences no writer produces stay as they are.
  const struct {
    const char* line;
    const char16_t* text;
  } reads[] = {{"ab^", u"ab^"}, {"a^1b", u"a^1b"}, {"x^Jy", u"x\ny"}};
  for (const auto& c : reads) {
    Reader r(std::string("  1\r\n") + c.line + "\r\n", kDwgAC1015);
    r.filer->nextGroupCode();
    EXPECT_EQ(r.filer->readStringValue(), KvString(c.text)) << c.line;
  }
}

TEST(KvDbAsciiDxfFilerTest, TextCodePageFollowsTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    KvCodePage codePage;
    const char16_t* text;
    const char* line;
  } cases[] = {
      {kDwgAC1015, kAnsi1252, u"\u00E9t\u00E9", "\xE9t\xE9"},
      {kDwgAC1015, kAnsi1251, u"\u0416", "\xC6"},
      {kDwgAC1015, kAnsi1252, u"\u0416", "\\U+0416"},
      {kDwgAC1021, kAnsi1252, u"\u00E9\u0416", "\xC3\xA9\xD0\x96"},
  };
  for (const auto& c : cases) {
    Writer w(c.version, c.codePage);
    w.filer->writeString(1, KvString(c.text));
    EXPECT_EQ(valueLineOf(w.text()), c.line);
    Reader r(w.text(), c.version, c.codePage);
    r.filer->nextGroupCode();
    EXPECT_EQ(r.filer->readStringValue(), KvString(c.text));
  }
  // Double-byte text: a trail byte equal to a caret is not escaped.
  Writer w(kDwgAC1015, KvCodePage(38));
  w.filer->writeString(1, KvString(u"\u30BF^"));  // Shift-JIS 0x83 0x5E
  EXPECT_EQ(valueLineOf(w.text()), "\x83\x5E^ ");
}

TEST(KvDbAsciiDxfFilerTest, InvalidUtf8IsABadFile) {
  Reader utf8(" 1\r\nab\xFF\xFE\r\n", kDwgAC1021);
  utf8.filer->nextGroupCode();
  EXPECT_EQ(errorRaisedBy([&] { utf8.filer->readStringValue(); }), eBadDxfFile);

  Reader codePage(" 1\r\nab\xFF\r\n", kDwgAC1015);
  codePage.filer->nextGroupCode();
  EXPECT_EQ(codePage.filer->readStringValue(), KvString(u"ab\u00FF"));
}

TEST(KvDbAsciiDxfFilerTest, BinaryChunksAreHexLinesOf127Bytes) {
  KvBinaryData data;
  for (int i = 0; i < 300; ++i)
    data.pushBack(uint8_t(i * 7));
  Writer w(kDwgAC1015);
  w.filer->writeBinaryChunk(310, data);
  Reader r(w.text(), kDwgAC1015);
  KvBinaryData back;
  for (int expected : {127, 127, 46}) {
    ASSERT_EQ(r.filer->nextGroupCode(), 310);
    KvBinaryData part;
    r.filer->readBinaryChunk(part);
    EXPECT_EQ(part.length(), expected);
    back.appendArray(part);
  }
  EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eEndOfFile);
  ASSERT_EQ(back.length(), data.length());
  for (int i = 0; i < data.length(); ++i)
    EXPECT_EQ(back[i], data[i]);

  Writer empty(kDwgAC1015);
  empty.filer->writeBinaryChunk(310, nullptr, 0);
  EXPECT_EQ(empty.text(), "310\r\n\r\n");

  Reader odd("310\r\nABC\r\n", kDwgAC1015);
  odd.filer->nextGroupCode();
  odd.filer->readBinaryChunk(back);
  ASSERT_EQ(back.length(), 2);
  EXPECT_EQ(back[0], 0x0A);
  EXPECT_EQ(back[1], 0xBC);
}

TEST(KvDbAsciiDxfFilerTest, Release12ExtendedDataPointsRepeatYAndZ) {
  Writer w(kDwgAC1009);
  w.filer->writePoint3d(1011, KvGePoint3d(1, 2, 3));
  w.filer->writeTagString(0, KvString(u"EOF"));
  EXPECT_EQ(w.text(),
            "1011\r\n1.0\r\n1021\r\n2.0\r\n1031\r\n3.0\r\n1021\r\n2.0\r\n1031\r\n3.0\r\n"
            "  0\r\nEOF\r\n");
  Reader r(w.text(), kDwgAC1009);
  ASSERT_EQ(r.filer->nextGroupCode(), 1011);
  KvGePoint3d p;
  r.filer->readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
}

TEST(KvDbAsciiDxfFilerTest, PointReadersLeaveTheFirstOtherItemPending) {
  // A 2D point followed by another group, then scale factors without Z.
  Reader r(" 10\r\n1.5\r\n 20\r\n2.5\r\n 42\r\n7\r\n 41\r\n2\r\n 42\r\n3\r\n  0\r\nEOF\r\n",
           kDwgAC1015);
  ASSERT_EQ(r.filer->nextGroupCode(), 10);
  KvGePoint3d p(9, 9, 9);
  r.filer->readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1.5, 2.5, 0));
  ASSERT_EQ(r.filer->nextGroupCode(), 42);
  EXPECT_EQ(r.filer->readInt16(), 7);
  ASSERT_EQ(r.filer->nextGroupCode(), 41);
  KvGeScale3d s;
  r.filer->readScale3d(s);
  EXPECT_EQ(s.sx, 2);
  EXPECT_EQ(s.sy, 1);  // code 42 follows code 41, not 51
  EXPECT_EQ(s.sz, 1);
  EXPECT_EQ(r.filer->nextGroupCode(), 42);
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
}

// A marker is the value as readString gives it: compared in place while both are ASCII, decoded
// otherwise. A value's bytes stand for its text only when readString gives them unit for unit.
TEST(KvDbAsciiDxfFilerTest, MarkersAndPlainValuesCompareAsTheTextRead) {
  const struct {
    const char* line;
    const char16_t* marker;
    bool at;
    bool plain;
  } cases[] = {
      {"AcDbEntity", u"AcDbEntity", true, true},
      {"AcDbEntity", u"AcDbEntit", false, true},
      {"AcDbEntit", u"AcDbEntity", false, true},
      {"AcDbEntity", u"AcDbEntitx", false, true},
      {"AcDbEntity", u"", false, true},
      {"AcDb\xC3\x89", u"AcDb\u00C9", true, false},
      {"AcDbE", u"AcDb\u00C9", false, true},
      {"AcDb\xC3\x89", u"AcDbE", false, false},
      {"AcDbEntity", u"AcDbEntit\u00FF", false, true},
      {"Ac^JDb", u"Ac^JDb", true, false},
      {"Ac\\U+0041Db", u"AcADb", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Reader r(std::string("100\r\n") + c.line + "\r\n  0\r\nEOF\r\n", KvDb::kDwgAC1032);
    EXPECT_EQ(r.filer->atSubclassMarker(KvString(c.marker)), c.at);
    if (!c.at) ASSERT_EQ(r.filer->nextGroupCode(), 100);
    std::string_view bytes;
    EXPECT_EQ(r.filer->plainTextValue(bytes), c.plain);
    if (c.plain) {
      EXPECT_EQ(bytes, c.line);
      EXPECT_EQ(r.filer->readStringValue(), KvString(c.line, kAnsi1252));
    }
  }
}

// Every byte but the line ends, first, inside and last in a value: the value is plain text (its
// bytes as they stand) unless the byte is one from 0x80 on, a backslash, a caret or NUL, and a
// plain value or one of bytes beyond ASCII reads as its bytes in the drawing's code page.
TEST(KvDbAsciiDxfFilerTest, ValuesArePlainTextUnlessAByteAsksForDecodingOrUnescaping) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\r' || byte == '\n') continue;
    const bool plain = byte < 0x80 && byte != '\\' && byte != '^' && byte != 0;
    const std::string values[] = {std::string(1, char(byte)) + "LAYER",
                                  "LA" + std::string(1, char(byte)) + "YER",
                                  "LAYER" + std::string(1, char(byte))};
    for (const std::string& value : values) {
      SCOPED_TRACE(testing::Message() << "byte " << byte << " in \"" << value << "\"");
      Reader r("  8\r\n" + value + "\r\n  0\r\nEOF\r\n", kDwgAC1015);
      ASSERT_EQ(r.filer->nextGroupCode(), 8);
      std::string_view bytes;
      EXPECT_EQ(r.filer->plainTextValue(bytes), plain);
      if (plain) EXPECT_EQ(bytes, value);
      if (plain || byte >= 0x80)
        EXPECT_EQ(r.filer->readStringValue(),
                  KvString(value.data(), int32_t(value.size()), kAnsi1252));
    }
  }
}

// A class name against a marker line that differs from it in one unit at any place, by an
// ASCII character or by a unit beyond ASCII whose low byte is the line's byte, or in its length:
// only the name itself is at the marker.
TEST(KvDbAsciiDxfFilerTest, MarkersDifferingInOneUnitAnywhereAreOtherMarkers) {
  const std::u16string line = u"AcDbBlockReference";
  std::vector<std::pair<std::u16string, bool>> markers = {{line, true}};
  for (size_t length = 0; length < line.size(); ++length) {
    markers.push_back({line.substr(0, length), false});
    markers.push_back({line + line.substr(0, length + 1), false});
  }
  for (size_t at = 0; at < line.size(); ++at)
    for (const char16_t unit : {char16_t(line[at] ^ 0x20), char16_t(line[at] | 0x100),
                                char16_t(line[at] | 0x80), char16_t(0)}) {
      std::u16string marker = line;
      marker[at] = unit;
      markers.push_back({marker, false});
    }
  std::string narrow;
  for (const char16_t c : line)
    narrow += char(c);
  for (const auto& [marker, at] : markers) {
    SCOPED_TRACE(KvString(marker.c_str(), int32_t(marker.size())).toAnsi());
    Reader r("100\r\n" + narrow + "\r\n  0\r\nEOF\r\n", KvDb::kDwgAC1032);
    EXPECT_EQ(r.filer->atSubclassMarker(KvString(marker.c_str(), int32_t(marker.size()))), at);
    // Not taken, the item is still the marker line.
    if (!at) EXPECT_EQ(r.filer->nextGroupCode(), 100);
  }
}

TEST(KvDbAsciiDxfFilerTest, PositionTestsDoNotConsume) {
  Reader r(
      "100\r\nAcDbEntity\r\n  8\r\n0\r\n101\r\nEmbedded Object\r\n1001\r\nACAD\r\n"
      "  0\r\nLINE\r\n",
      kDwgAC1015);
  EXPECT_TRUE(r.filer->atSubclassDataEnd());
  EXPECT_FALSE(r.filer->atSubclassMarker(KvString(u"AcDbLine")));
  EXPECT_FALSE(r.filer->atSubclassMarker(KvString(u"acdbentity")));
  EXPECT_TRUE(r.filer->atSubclassMarker(KvString(u"AcDbEntity")));
  EXPECT_FALSE(r.filer->atSubclassDataEnd());
  EXPECT_EQ(r.filer->nextGroupCode(), 8);
  EXPECT_TRUE(r.filer->atEmbeddedObjectStart());
  EXPECT_TRUE(r.filer->atExtendedData());
  EXPECT_TRUE(r.filer->atSubclassDataEnd());
  EXPECT_EQ(r.filer->nextGroupCode(), 1001);
  EXPECT_TRUE(r.filer->atEndOfObject());
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  r.filer->pushBackItem();
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"LINE"));
}

TEST(KvDbAsciiDxfFilerTest, SeekReturnsToAnItemAndForgetsTheReadAhead) {
  Reader r("  0\r\nA\r\n  8\r\nB\r\n  0\r\nC\r\n", kDwgAC1015);
  r.filer->nextGroupCode();
  const int64_t at = r.filer->tell();
  const uint64_t lines = r.filer->lineCount();
  EXPECT_FALSE(r.filer->atEndOfObject());  // reads 8 ahead
  r.filer->nextGroupCode();
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  r.filer->seek(at, 0);
  r.filer->setLineCount(lines);
  EXPECT_EQ(r.filer->nextGroupCode(), 8);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"B"));
  EXPECT_EQ(r.filer->lineCount(), 4u);
}

TEST(KvDbAsciiDxfFilerTest, NumbersThatDoNotParseReadAsTheirPrefix) {
  const struct {
    const char* line;
    int64_t integer;
    double real;
  } cases[] = {{"  42", 42, 42}, {"-7x", -7, -7}, {"abc", 0, 0}, {"", 0, 0}, {"1.5e2", 1, 150}};
  for (const auto& c : cases) {
    Reader r(std::string("40\r\n") + c.line + "\r\n", kDwgAC1015);
    r.filer->nextGroupCode();
    EXPECT_EQ(r.filer->readInt64(), c.integer) << c.line;
    EXPECT_EQ(r.filer->readInt32(), int32_t(c.integer));
    EXPECT_EQ(r.filer->readDouble(), c.real) << c.line;
  }
  Reader handle("  5\r\n \t1aF \r\n", kDwgAC1015);
  handle.filer->nextGroupCode();
  EXPECT_EQ(handle.filer->readHandle(), KvDbHandle(0x1AF));
}

TEST(KvDbAsciiDxfFilerTest, HandleLinesReadTheirHexDigitsUpToTheFirstOtherCharacter) {
  // The characters next to the digit ranges end a handle; both letter cases are digits.
  const struct {
    const char* line;
    uint64_t handle;
  } cases[] = {{"0123456789", 0x123456789},  {"ABCDEF", 0xABCDEF},   {"abcdef", 0xABCDEF},
               {"9/1", 0x9},                 {"9:1", 0x9},           {"F@1", 0xF},
               {"FG1", 0xF},                 {"f`1", 0xF},           {"fg1", 0xF},
               {"1A\xFF" "2", 0x1A},         {"", 0},                {"x1", 0},
               {"FFFFFFFFFFFFFFFF", ~0ull},  {"123456789ABCDEF01", 0x23456789ABCDEF01}};
  for (const auto& c : cases) {
    Reader r(std::string("330\r\n") + c.line + "\r\n", kDwgAC1015);
    r.filer->nextGroupCode();
    EXPECT_EQ(r.filer->readHandle(), KvDbHandle(c.handle)) << c.line;
  }
}

TEST(KvDbAsciiDxfFilerTest, AnsiTextKeepsItsBytes) {
  Writer w(kDwgAC1015, kAnsi1251);
  w.filer->writeAnsiString(1, KvAnsiString("\xC6^\t", kAnsi1251));
  EXPECT_EQ(valueLineOf(w.text()), "\xC6^ ^I");
  Reader r(w.text(), kDwgAC1015, kAnsi1251);
  r.filer->nextGroupCode();
  KvAnsiString back;
  r.filer->readAnsiString(back);
  EXPECT_EQ(back, KvAnsiString("\xC6^\t"));
}

TEST(KvDbAsciiDxfFilerTest, BadArguments) {
  Writer w(kDwgAC1015);
  EXPECT_EQ(errorRaisedBy([&] { w.filer->setPrecision(-1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { w.filer->writeInt16(40000, 1); }), eInvalidGroupCode);
  EXPECT_EQ(errorRaisedBy([&] { w.filer->writeDouble(40, 1.0, -2); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { w.filer->status(); }), eNotApplicable);
  EXPECT_EQ(w.text(), "");

  kvTestRegisterDxfFilerClasses();
  KvSmartPtr<KvDbAsciiDxfFilerImpl> unattached = KvDbAsciiDxfFilerImpl::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { unattached->nextGroupCode(); }), eNotInitializedYet);
  int32_t maintenance = 0;
  EXPECT_EQ(unattached->dwgVersion(&maintenance), KvDb::kDwgAC1032);
  EXPECT_EQ(maintenance, 55);
  EXPECT_EQ(unattached->precision(), 16);
  EXPECT_EQ(unattached->filerKind(), KvDb::kFileFiler);
}

}  // namespace

}  // namespace kvdbasciidxffilertest
