#include "KvFormatDouble.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "KvDoubleConversion.h"

namespace kvformatdoubletest {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string format(double x, char conversion, int precision, int option = 0) {
  char buffer[kvrxFormatDoubleBufferSize];
  size_t n = kvrxFormatDoubleNarrow(buffer, sizeof buffer, x, conversion, precision, option);
  EXPECT_LT(n, sizeof buffer);
  EXPECT_EQ(std::strlen(buffer), n);
  return buffer;
}

struct FormatCase {
  double x;
  char conversion;
  int precision;
  int option;
  const char* text;
};

TEST(KvFormatDouble, WritesThePrintfStyleForms) {
  const FormatCase cases[] = {
      {0.1, 'f', 20, 0, "0.10000000000000000000"},  // shortest digits, then zeros
      {0.5, 'f', 0, 0, "0"},
      {1.5, 'f', 0, 0, "2"},
      {2.5, 'f', 0, 0, "2"},
      {-0.001, 'f', 0, 0, "-0"},
      {0.006, 'f', 2, 0, "0.01"},
      {0.0004, 'f', 2, 0, "0.00"},
      {123.456, 'f', 1, 0, "123.5"},
      {1e20, 'f', 2, 0, "100000000000000000000.00"},
      {1.0 / 3, 'f', 16, 0, "0.3333333333333333"},
      {-2.5, 'f', 3, 0, "-2.500"},
      {12345.678, 'e', 6, 0, "1.234568e+004"},
      {1e-300, 'E', 2, 0, "1.00E-300"},
      {0.0, 'e', 2, 0, "0.00e+000"},
      {-0.0, 'e', 0, 0, "-0e+000"},
      {5e-324, 'e', 3, 0, "4.941e-324"},
      {1.7976931348623157e308, 'e', 16, 0, "1.7976931348623157e+308"},
      {100000.0, 'g', 6, 0, "100000"},
      {1000000.0, 'g', 6, 0, "1e+006"},
      {0.0001, 'g', 6, 0, "0.0001"},
      {0.00001, 'g', 6, 0, "1e-005"},
      {1.5, 'g', 6, 0, "1.5"},
      {0.0, 'g', 6, 0, "0"},
      {-0.0, 'g', 6, 0, "-0"},
      {123456789.0, 'G', 4, 0, "1.235E+008"},
      {3.0, 'g', 6, 2, "3.0"},
      {3e20, 'g', 6, 2, "3.0e+020"},
      {0.0, 'g', 6, 2, "0.0"},
      {3.0, 'g', 6, 1, "3.00000"},
      {0.5, 'g', 6, 1, "0.500000"},
      {1.5, 'g', 6, 1, "1.5"},
      {0.0, 'g', 6, 1, "0.00000"},
      {100000.0, 'g', 6, 1, "100000."},
      {3e20, 'g', 6, 1, "3.00000e+020"},
      {1.25e20, 'g', 6, 1, "1.25000e+020"},
      {0.1, 'G', 16, 1, "0.1000000000000000"},
      {0.1, 'g', 17, 0, "0.10000000000000001"},
      {2.0, 'g', 0, 0, "2"},  // a precision of 0 counts as 1
      {26.0, 'g', 0, 0, "3e+001"},
      {-kInf, 'e', 6, 0, "-Infinity"},
      {-kInf, 'f', 6, 0, "-Infinity"},
      {-kInf, 'g', 6, 0, "Infinity"},
      {kInf, 'g', 6, 0, "Infinity"},
      {kNaN, 'f', 6, 0, "NaN"},
      {-kNaN, 'e', 6, 0, "-NaN"},
      {-kNaN, 'f', 6, 0, "-NaN"},
      {-kNaN, 'g', 6, 0, "NaN"},
      {1.5, 'x', 6, 0, "1.5"},  // unknown letters format as 'g'
      {1.5, 'f', -3, 0, "2"},   // a negative precision counts as 0
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.x << " '" << c.conversion << "' " << c.precision << " option " << c.option);
    EXPECT_EQ(format(c.x, c.conversion, c.precision, c.option), c.text);
  }
}

TEST(KvFormatDouble, WideFormWritesTheSameText) {
  for (double x : {0.1, -12345.678, 1e30, 5e-324, -kInf}) {
    for (char conversion : {'e', 'f', 'g', 'G'}) {
      std::string narrow = format(x, conversion, 12, 1);
      KvChar wide[kvrxFormatDoubleBufferSize];
      size_t n = kvrxFormatDoubleWide(wide, kvrxFormatDoubleBufferSize, x, conversion, 12, 1);
      EXPECT_EQ(std::u16string(wide, n), std::u16string(narrow.begin(), narrow.end()));
      EXPECT_EQ(wide[n], 0);
    }
  }
}

TEST(KvFormatDouble, CutsTextsThatDoNotFitAndReportsTheirLength) {
  char small[8];
  std::memset(small, 'x', sizeof small);
  size_t n = kvrxFormatDoubleNarrow(small, sizeof small, 12345.678, 'e', 6, 0);
  EXPECT_EQ(n, std::strlen("1.234568e+004"));
  EXPECT_STREQ(small, "1.23456");

  EXPECT_EQ(kvrxFormatDoubleNarrow(nullptr, 0, 0.1, 'f', 20, 0), 22u);

  // "f" of a large value needs more than the usual 80 characters: 309 digits and 16 places.
  const double big = std::numeric_limits<double>::max();
  char buffer[kvrxFormatDoubleBufferSize];
  n = kvrxFormatDoubleNarrow(buffer, sizeof buffer, big, 'f', 16, 0);
  EXPECT_EQ(n, 309u + 1 + 16);
  EXPECT_EQ(std::strlen(buffer), sizeof buffer - 1);
  std::string whole(n + 1, '\0');
  EXPECT_EQ(kvrxFormatDoubleNarrow(whole.data(), whole.size(), big, 'f', 16, 0), n);
  EXPECT_EQ(whole.substr(0, 17), "17976931348623157");
  EXPECT_EQ(whole.substr(17, 292), std::string(292, '0'));
  EXPECT_EQ(whole.substr(309, 17), "." + std::string(16, '0'));
}

TEST(KvFormatDouble, HugePrecisionsCountWithoutWritingPastTheBuffer) {
  char buffer[kvrxFormatDoubleBufferSize];
  const int big = std::numeric_limits<int>::max();
  EXPECT_EQ(kvrxFormatDoubleNarrow(buffer, sizeof buffer, 0.1, 'f', big, 0),
            static_cast<size_t>(big) + 2);
  EXPECT_EQ(std::string(buffer, 5), "0.100");
  EXPECT_EQ(kvrxFormatDoubleNarrow(buffer, sizeof buffer, 0.5, 'e', big, 0),
            static_cast<size_t>(big) + 7);
  EXPECT_EQ(kvrxFormatDoubleNarrow(buffer, sizeof buffer, 0.5, 'g', big, 1),
            static_cast<size_t>(big) + 2);

  std::string text(1100, '\0');
  size_t n = kvrxFormatDoubleNarrow(text.data(), text.size(), 0.1, 'e', 1000, 0);
  text.resize(n);
  EXPECT_EQ(text, "1." + std::string("000000000000000055511151231257827021181583404541015625") +
                      std::string(1000 - 54, '0') + "e-001");
}

// The standard library's text with the exponent written as a sign and three digits.
std::string withThreeDigitExponent(std::string s) {
  size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  int value = std::stoi(s.substr(e + 1));
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "%c%03d", value < 0 ? '-' : '+', std::abs(value));
  return s.substr(0, e + 1) + exponent;
}

std::string reference(double x, std::chars_format fmt, int precision) {
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, fmt, precision);
  return withThreeDigitExponent(std::string(buffer, r.ptr));
}

// "f" text by its definition: the shortest digits when they fit in the places, padded with
// zeros; otherwise the value correctly rounded at the places.
std::string referenceFixed(double x, int places) {
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  std::string shortest(buffer, r.ptr);
  size_t point = shortest.find('.');
  int have = point == std::string::npos ? 0 : static_cast<int>(shortest.size() - point - 1);
  if (have > places) return reference(x, std::chars_format::fixed, places);
  if (places > 0 && point == std::string::npos) shortest += '.';
  return shortest + std::string(places - have, '0');
}

TEST(KvFormatDouble, MatchesTheStandardLibraryOnRandomValues) {
  std::mt19937_64 rng(77);
  for (int i = 0; i < 30000; ++i) {
    double x = std::bit_cast<double>(rng());
    if (i % 2)
      x = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) /
          std::pow(10.0, static_cast<double>(rng() % 9));
    if (!std::isfinite(x)) continue;
    int precision = static_cast<int>(rng() % 18);
    SCOPED_TRACE(testing::Message() << x << " precision " << precision);
    ASSERT_EQ(format(x, 'e', precision), reference(x, std::chars_format::scientific, precision));
    if (precision > 0) {
      ASSERT_EQ(format(x, 'g', precision), reference(x, std::chars_format::general, precision));
    }
    // Past 1e15 the standard library's shortest fixed text prefers the exact integer digits.
    if (std::fabs(x) < 1e15) {
      ASSERT_EQ(format(x, 'f', precision), referenceFixed(x, precision));
    }
  }
}

TEST(KvFormatDouble, SeventeenDigitTextsReadBackExactly) {
  std::mt19937_64 rng(78);
  for (int i = 0; i < 50000; ++i) {
    double x = std::bit_cast<double>(rng());
    if (!std::isfinite(x)) continue;
    for (char conversion : {'e', 'g'}) {
      std::string text = format(x, conversion, conversion == 'e' ? 16 : 17);
      const char* end = nullptr;
      double back = kvrxStrToDouble(text.c_str(), &end);
      ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << text;
      ASSERT_EQ(*end, '\0') << text;
    }
  }
}

}  // namespace

}  // namespace kvformatdoubletest
