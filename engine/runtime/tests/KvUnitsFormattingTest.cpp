#include "KvUnitsFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvunitsformattingtest {

namespace {

std::string utf8(const KvString& s) {
  std::string out;
  for (const char16_t c : s.view())
    out += char(c);
  return out;
}

struct DistanceCase {
  double value;
  int units, precision, zeroSuppression, unitMode;
  const char16_t* thousands;
  const char* expected;
};

TEST(UnitsFormatting, DistancesInEveryUnit) {
  const DistanceCase cases[] = {
      // Decimal: separators, zero suppression, a negative value that rounds to zero.
      {1234.5, 2, 2, 0, 0, u",", "1,234.50"},
      {1234.5, 2, 2, 8, 0, u",", "1,234.5"},
      {1234567.3, 2, 1, 0, 0, u",", "1,234,567.3"},
      {999.5, 2, 1, 0, 0, u",", "999.5"},
      {0.5, 2, 2, 4, 0, nullptr, ".50"},
      {-0.001, 2, 2, 0, 0, nullptr, "0.00"},
      {-2.5, 2, 2, 0, 0, nullptr, "-2.50"},
      {3, 2, 4, 8, 0, nullptr, "3"},
      {1.5, 2, -3, 0, 0, nullptr, "2"},
      {1.5, 7, 2, 0, 0, nullptr, "1.50"},
      // Precision limited to the digits a double holds.
      {123456789012.5, 2, 8, 0, 0, nullptr, "123456789012.5000"},
      // Scientific, also as the fallback of values too large for their units.
      {15, 1, 4, 0, 0, nullptr, "1.5000E+01"},
      {1e150, 1, 4, 0, 0, nullptr, "1.0000E+150"},
      {-15, 1, 2, 0, 0, nullptr, "-1.50E+01"},
      {1e17, 2, 2, 0, 0, nullptr, "1.00E+17"},
      {3e9, 5, 2, 0, 0, nullptr, "3.00E+09"},
      {3e10, 4, 2, 0, 0, nullptr, "3.00E+10"},
      // Engineering.
      {14.25, 3, 2, 0, 0, nullptr, "1'-2.25\""},
      {14.25, 3, 2, 0, 1, nullptr, "1'2.25\""},
      {24, 3, 2, 0, 0, nullptr, "2'-0.00\""},
      {24, 3, 2, 2, 0, nullptr, "2'"},
      {6.5, 3, 1, 1, 0, nullptr, "6.5\""},
      {-0.001, 3, 2, 1, 0, nullptr, "0.00\""},
      // Architectural.
      {14.5, 4, 2, 0, 0, nullptr, "1'-2 1/2\""},
      {14.5, 4, 2, 0, 1, nullptr, "1'2-1/2\""},
      {12, 4, 0, 0, 0, nullptr, "1'-0\""},
      {6, 4, 0, 1, 0, nullptr, "6\""},
      {24, 4, 0, 2, 0, nullptr, "2'"},
      {-14.5, 4, 2, 0, 0, nullptr, "-1'-2 1/2\""},
      {0.25, 4, 2, 1, 0, nullptr, "1/4\""},
      {23.999, 4, 2, 0, 0, nullptr, "2'-0\""},
      // Fractional.
      {2.5, 5, 3, 0, 0, nullptr, "2 1/2"},
      {2.5, 5, 3, 0, 1, nullptr, "2-1/2"},
      {0.375, 5, 3, 0, 0, nullptr, "3/8"},
      {0.0001, 5, 3, 0, 0, nullptr, "0"},
      {-0.0001, 5, 3, 0, 0, nullptr, "-0"},
      {7, 5, 2, 0, 0, nullptr, "7"},
  };
  for (const DistanceCase& c : cases) {
    KvString text(u"stale");
    kvrxFormatDistance(text, c.value, false, c.units, c.precision, c.zeroSuppression, c.unitMode,
                       nullptr, c.thousands);
    EXPECT_EQ(utf8(text), c.expected)
        << c.value << " units " << c.units << " precision " << c.precision << " zin "
        << c.zeroSuppression << " mode " << c.unitMode;
  }
}

TEST(UnitsFormatting, AreaFeetHoldA144Units) {
  KvString text;
  kvrxFormatDistance(text, 150, true, 3, 0, 0, 0);
  EXPECT_EQ(utf8(text), "1'-6\"");
  kvrxFormatDistance(text, 150, false, 3, 0, 0, 0);
  EXPECT_EQ(utf8(text), "12'-6\"");
}

TEST(UnitsFormatting, DecimalSeparatorsReplaceThePoint) {
  KvString text;
  kvrxFormatDistance(text, 1234.5, false, 2, 2, 0, 0, u",", u".");
  EXPECT_EQ(utf8(text), "1.234,50");
  // A thousands separator equal to the decimal one is not used.
  kvrxFormatDistance(text, 1234.5, false, 2, 2, 0, 0, u",", u",");
  EXPECT_EQ(utf8(text), "1234,50");
  EXPECT_EQ(utf8(kvrxFormatDecimal(-1234.5, 1, 0, nullptr, u" ")), "-1 234.5");
}

TEST(UnitsFormatting, ValuesThatAreNoNumbersAreWrittenByName) {
  KvString text;
  for (const int units : {1, 2, 3, 4, 5}) {
    kvrxFormatDistance(text, std::numeric_limits<double>::quiet_NaN(), false, units, 2, 0, 0);
    EXPECT_EQ(utf8(text), "NaN") << units;
    kvrxFormatDistance(text, -std::numeric_limits<double>::infinity(), false, units, 2, 0, 0);
    EXPECT_EQ(utf8(text), "-Infinity") << units;
  }
  for (const int units : {0, 1, 2, 3, 4}) {
    kvrxFormatAngle(text, std::numeric_limits<double>::quiet_NaN(), units, 2, 0, 0);
    EXPECT_EQ(utf8(text), "NaN") << units;
  }
}

TEST(UnitsFormatting, HugePrecisionsStayWithinTheirForms) {
  KvString text;
  kvrxFormatDistance(text, 14.5, false, 4, 1000, 0, 0);
  EXPECT_EQ(utf8(text), "1'-2 1/2\"");
  kvrxFormatDistance(text, 2.5, false, 5, 1000, 0, 0);
  EXPECT_EQ(utf8(text), "2 1/2");
  kvrxFormatDistance(text, 14.25, false, 3, 1000, 0, 0);
  EXPECT_EQ(utf8(text).substr(0, 8), "1'-2.250");
}

struct AngleCase {
  double degrees;
  int units, precision, zeroSuppression, unitMode;
  const char* expected;
};

TEST(UnitsFormatting, AnglesInEveryUnit) {
  const AngleCase cases[] = {
      {45, 0, 0, 0, 0, "45"},
      {45, 0, 2, 0, 0, "45.00"},
      {0.5, 0, 2, 4, 0, ".50"},
      {45, 2, 1, 0, 0, "50.0g"},
      {180, 3, 4, 0, 0, "3.1416r"},
      {45.5, 1, 4, 0, 0, "45d30'0\""},
      {45.5, 1, 2, 0, 0, "45d30'"},
      {45.5, 1, 0, 0, 0, "46d"},
      {10.2575, 1, 6, 0, 0, "10d15'27.00\""},
      {30, 4, 4, 0, 0, "N 60d0'0\" E"},
      {30, 4, 4, 0, 1, "N60d0'0\"E"},
      {120, 4, 4, 0, 0, "N 30d0'0\" W"},
      {225, 4, 4, 0, 0, "S 45d0'0\" W"},
      {300, 4, 2, 0, 0, "S 30d0' E"},
      {90, 4, 4, 0, 0, "N"},
      {90, 4, 0, 0, 0, "N 0d E"},
      {270, 4, 4, 0, 0, "S"},
      {180, 4, 0, 0, 0, "S 90d W"},
      {180, 4, 4, 0, 0, "W"},
      {0, 4, 0, 0, 0, "N 90d E"},
      {0, 4, 2, 0, 0, "E"},
      {7, 9, 1, 0, 0, "7.0"},
  };
  for (const AngleCase& c : cases) {
    KvString text(u"stale");
    kvrxFormatAngle(text, c.degrees / 360, c.units, c.precision, c.zeroSuppression, c.unitMode);
    EXPECT_EQ(utf8(text), c.expected)
        << c.degrees << " units " << c.units << " precision " << c.precision;
  }
}

TEST(UnitsFormatting, RadiansBecomeAFractionOfOneTurn) {
  const double pi = std::numbers::pi;
  EXPECT_DOUBLE_EQ(kvrxTurnOfAngle(pi / 2), 0.25);
  EXPECT_DOUBLE_EQ(kvrxTurnOfAngle(-pi / 2), 0.75);
  EXPECT_DOUBLE_EQ(kvrxTurnOfAngle(5 * pi), 0.5);
  EXPECT_DOUBLE_EQ(kvrxTurnOfAngle(0), 0);
  const double tiny = kvrxTurnOfAngle(-1e-300);
  EXPECT_GE(tiny, 0);
  EXPECT_LT(tiny, 1);
}

TEST(UnitsFormatting, ArithmeticHelpers) {
  const struct {
    double value;
    int precision;
    int64_t whole, numerator, denominator;
  } fractions[] = {
      {2.376, 3, 2, 3, 8},
      {2.99, 2, 3, 0, 4},
      {-1.75, 4, -1, 3, 4},  // the sign stays on the whole number
      // Past the 32-bit range the whole number is kept, not wrapped.
      {5e12 + 0.5, 1, 5000000000000, 1, 2},
      {1e300, 8, 9000000000000000000, 0, 256},
  };
  for (const auto& c : fractions) {
    int64_t whole = 0, numerator = 0, denominator = 0;
    kvrxSplitFraction(c.value, whole, numerator, denominator, c.precision);
    EXPECT_EQ(whole, c.whole) << c.value;
    EXPECT_EQ(numerator, c.numerator) << c.value;
    EXPECT_EQ(denominator, c.denominator) << c.value;
  }

  const struct {
    double value;
    int precision, expected;
  } limits[] = {{0.5, 4, 4},  {1, 16, 15}, {1234.5, 14, 12},
                {1e17, 3, 0}, {0, 20, 15}, {1e-20, 9, 9}};
  for (const auto& c : limits) {
    int p = c.precision;
    kvrxLimitPrecision(c.value, p);
    EXPECT_EQ(p, c.expected) << c.value;
  }

  EXPECT_EQ(kvrxDmsScale(0), 1);
  EXPECT_EQ(kvrxDmsScale(2), 60);
  EXPECT_EQ(kvrxDmsScale(4), 3600);
  EXPECT_EQ(kvrxDmsScale(6), 360000);
  int d = 0, m = 0;
  double s = 0;
  kvrxSplitDms(59.9999, d, m, s, 2);
  EXPECT_EQ(d, 60);
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(kvrxRoundsToZero(0.004, 2));
  EXPECT_FALSE(kvrxRoundsToZero(0.005, 2));
  EXPECT_EQ(utf8(kvrxFormatFeetInches(false, 0, 0, 0, 1, 3, 0)), "0\"");
  EXPECT_EQ(utf8(kvrxFormatFeetInches(true, 0, 0, 0, 1, 0, 0)), "0'-0\"");
  EXPECT_EQ(utf8(kvrxFormatFeetInches(false, 0, 0, 3, 8, 1, 0)), "3/8\"");
}

KvString wide(const char* text) { return KvString(std::u16string(text, text + std::strlen(text))); }

TEST(UnitsParsing, DistancesInEveryForm) {
  const struct {
    const char* text;
    double value;
  } good[] = {
      {"1'-2", 14},  {"1'-2\"", 14},     {"1'2-1/2", 14.5}, {"1'-2 1/2\"", 14.5}, {"1'2 1/2", 14.5},
      {"3/4", 0.75}, {"5/4", 1.25},      {"2 1/2", 2.5},    {"2-1/2", 2.5},       {"1.5'", 18},
      {"-1'", -12},  {"1e3", 1000},      {"1e", 1},         {"  +2.25", 2.25},    {".5", 0.5},
      {"7\"", 7},    {"1'3/4\"", 12.75}, {"2.5E-1", 0.25},  {"1'0\"", 12},
  };
  for (const auto& c : good)
    EXPECT_DOUBLE_EQ(kvrxParseDistance(wide(c.text)), c.value) << c.text;
  for (const char* bad : {"", " ", "-", "1'13", "1.5'2", "1'2.5 1/2", "3/0", "1 3/2", "2 ", "abc",
                          "1'2 3/2", "1'2.5/4", "1/2.5", "1x", "1'-2 1/2\"x", "'"}) {
    EXPECT_EQ(errorRaisedBy([&] { kvrxParseDistance(wide(bad)); }), eInvalidInput) << bad;
  }
}

TEST(UnitsParsing, WhatTheFormatterWritesReadsBack) {
  for (const double value : {0.0, 14.5, 2.75, 100.25, 1234.5}) {
    for (const int units : {1, 2, 3, 4, 5}) {
      for (const int mode : {0, 1}) {
        KvString text;
        kvrxFormatDistance(text, value, false, units, 4, 0, mode);
        EXPECT_NEAR(kvrxParseDistance(text), value, 1e-9) << utf8(text);
      }
    }
  }
}

TEST(UnitsParsing, AnglesInEveryForm) {
  const double pi = std::numbers::pi;
  const struct {
    const char* text;
    double degrees;
  } good[] = {
      {"45", 45},     {"45d30'0\"", 45.5}, {"45d", 45},
      {"100g", 90},   {"N45dE", 45},       {"N 45d E", 45},
      {"S45dW", 225}, {"S 30d0' E", 300},  {"N 30d0'0\" W", 120},
      {"N", 90},      {"S", 270},          {"E", 0},
      {"W", 180},     {" -45 ", -45},      {"--45", 45},
      {"30'", 0.5},
  };
  for (const auto& c : good)
    EXPECT_NEAR(kvrxParseAngle(wide(c.text)), c.degrees * pi / 180, 1e-12) << c.text;
  EXPECT_DOUBLE_EQ(kvrxParseAngle(wide("1.5r")), 1.5);
  for (const char* bad : {"", "N 95d E", "45d30", "30'45d", "Ex", "N 45d X", "45q", "45d 30'"}) {
    EXPECT_EQ(errorRaisedBy([&] { kvrxParseAngle(wide(bad)); }), eInvalidInput) << bad;
  }
}

TEST(UnitsParsing, IntegersInARange) {
  EXPECT_EQ(kvrxParseIntInRange(wide("7"), 0, 256), 7);
  EXPECT_EQ(kvrxParseIntInRange(wide("+7"), 0, 256), 7);
  EXPECT_EQ(kvrxParseIntInRange(wide("-3"), -5, 5), -3);
  // Signs without digits, or more than one sign, are no number at all.
  for (const char* bad : {"300", "7a", "", "+", "-", "--7", "+-7", "-+7", "-1", " 7", "7 ",
                          "99999999999999999999", "4294967303"})
    EXPECT_EQ(errorRaisedBy([&] { kvrxParseIntInRange(wide(bad), 0, 256); }), eInvalidInput) << bad;
  // The range is checked on the full value, before it is narrowed to an int.
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  EXPECT_EQ(kvrxParseIntInRange(wide("-2147483648"), kMin, kMax), kMin);
  EXPECT_EQ(kvrxParseIntInRange(wide("2147483647"), kMin, kMax), kMax);
  EXPECT_EQ(errorRaisedBy([&] { kvrxParseIntInRange(wide("2147483648"), kMin, kMax); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { kvrxParseIntInRange(wide("-2147483649"), kMin, kMax); }),
            eInvalidInput);
}

TEST(UnitsParsing, NumberReadersStopAfterWhatTheyRead) {
  const struct {
    const char* text;
    double value;
    size_t readUnits;
    bool point, exponent;
  } numbers[] = {
      {"123x", 123, 3, false, false},     {".5'", 0.5, 2, true, false},
      {"2.25e2", 225, 6, true, true},     {"1e", 1, 2, false, true},
      {"1e+-3\"", 0.001, 5, false, true}, {"7E-d", 7, 3, false, true},
      {"0e999", 0, 5, false, true},       {"0.1", 0.1, 3, true, false},
      {"4.", 4, 2, true, false},          {".", 0, 1, true, false},
      {"12/5", 12, 2, false, false},
  };
  for (const auto& c : numbers) {
    const KvString text = wide(c.text);
    const KvChar* cursor = text.c_str();
    bool point = false, exponent = false;
    EXPECT_EQ(kvrxParseUnsignedNumber(cursor, &point, &exponent), c.value) << c.text;
    EXPECT_EQ(size_t(cursor - text.c_str()), c.readUnits) << c.text;
    EXPECT_EQ(point, c.point) << c.text;
    EXPECT_EQ(exponent, c.exponent) << c.text;
  }
  const struct {
    const char* text;
    double value;
    size_t readUnits;
  } digits[] = {{"0042a", 42, 4}, {"9", 9, 1}, {"12.5", 12, 2}, {"1e3", 1, 1}};
  for (const auto& c : digits) {
    const KvString text = wide(c.text);
    const KvChar* cursor = text.c_str();
    EXPECT_EQ(kvrxParseDigits(cursor), c.value) << c.text;
    EXPECT_EQ(size_t(cursor - text.c_str()), c.readUnits) << c.text;
  }
  for (const char* bad : {"", "x", "-1", "+1", " 1", "e5"}) {
    const KvString text = wide(bad);
    const KvChar* cursor = text.c_str();
    EXPECT_EQ(errorRaisedBy([&] { kvrxParseUnsignedNumber(cursor); }), eInvalidInput) << bad;
    EXPECT_EQ(errorRaisedBy([&] { kvrxParseDigits(cursor); }), eInvalidInput) << bad;
  }
  // Fraction digits beyond what a double holds change nothing, however many there are.
  const std::string longFraction = "2." + std::string(400, '5');
  const KvString longText = wide(longFraction.c_str());
  const KvChar* at = longText.c_str();
  EXPECT_DOUBLE_EQ(kvrxParseUnsignedNumber(at), 2.5 + 5.0 / 90);
  EXPECT_EQ(size_t(at - longText.c_str()), longFraction.size());
  const KvString point = wide(".5");
  const KvChar* cursor = point.c_str();
  EXPECT_EQ(errorRaisedBy([&] { kvrxParseDigits(cursor); }), eInvalidInput);
}

}  // namespace

}  // namespace kvunitsformattingtest
