#include "KvDoubleConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "KvFormatDouble.h"

namespace kvdoubleconversiontest {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

struct Digits {
  std::string text;
  int decpt = 0;
  bool negative = false;
};

Digits toDigits(double x, int mode, int ndigits) {
  KvDigitBuffer buffer;
  Digits d;
  const char* end = nullptr;
  const char* text = kvrxDoubleToDigits(buffer, x, mode, ndigits, &d.decpt, &d.negative, &end);
  d.text.assign(text, end);
  EXPECT_EQ(std::strlen(text), d.text.size());
  EXPECT_EQ(buffer.length(), d.text.size());
  return d;
}

// The exact decimal digits of x with precision digits after the first, from the standard
// library: an oracle independent of the code under test. Trailing zeros are removed.
Digits referenceScientific(double x, int precision) {
  std::string buf(precision + 32, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x),
                         std::chars_format::scientific, precision);
  std::string s(buf.data(), r.ptr);
  Digits d;
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') d.text += s[i];
  }
  while (d.text.size() > 1 && d.text.back() == '0')
    d.text.pop_back();
  d.decpt = std::stoi(s.substr(e + 1)) + 1;
  return d;
}

Digits referenceShortest(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string s(buf, r.ptr);
  Digits d;
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') d.text += s[i];
  }
  d.decpt = std::stoi(s.substr(e + 1)) + 1;
  return d;
}

// Digits of x correctly rounded at places after the point, as kvrxDoubleToDigits reports them
// in mode 3: no digits and decpt -places when nothing is left.
Digits referenceFixed(double x, int places) {
  std::string buf(places + 400, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x),
                         std::chars_format::fixed, places);
  std::string all;
  int whole = 0;
  bool point = false;
  for (const char* p = buf.data(); p != r.ptr; ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    all += *p;
    if (!point) ++whole;
  }
  size_t lead = all.find_first_not_of('0');
  Digits d;
  if (lead == std::string::npos) {
    d.decpt = -places;
    return d;
  }
  d.text = all.substr(lead);
  d.decpt = whole - static_cast<int>(lead);
  while (d.text.back() == '0')
    d.text.pop_back();
  return d;
}

double parse(const std::string& text, size_t* used = nullptr) {
  const char* end = nullptr;
  double v = kvrxStrToDouble(text.c_str(), &end);
  if (used) *used = static_cast<size_t>(end - text.c_str());
  return v;
}

// Text "0.DIGITSeN" that reads as the digits at their decimal point.
std::string digitsAsText(const Digits& d) { return "0." + d.text + "e" + std::to_string(d.decpt); }

std::mt19937_64& rng() {
  static std::mt19937_64 engine(20240531);
  return engine;
}

double randomFinite() {
  for (;;) {
    double x = std::bit_cast<double>(rng()());
    if (std::isfinite(x)) return x;
  }
}

// ---------------------------------------------------------------------------------------------

struct DigitsCase {
  double x;
  int mode;
  int ndigits;
  const char* digits;
  int decpt;
  bool negative;
};

TEST(KvDoubleToDigits, GivesDigitsAndPointOfTheEdgeCases) {
  const DigitsCase cases[] = {
      {0.1, 5, 20, "1", 0, false},      // shortest digits within the places, not twenty
      {0.25, 2, 1, "2", 0, false},      // tie goes to the even digit
      {0.35, 2, 1, "3", 0, false},      // binary value lies just below 0.35
      {9.5, 5, 0, "1", 2, false},       // rounds to the even 10
      {8.5, 5, 0, "8", 1, false},       // rounds to the even 8
      {0.5, 5, 0, "", 0, false},        // an exact half rounds down to nothing
      {0.5, 3, 0, "", 0, false},        //
      {1.5, 3, 0, "2", 1, false},       //
      {2.5, 3, 0, "2", 1, false},       //
      {0.96, 5, 1, "1", 1, false},      // rounds up into the next decade
      {0.05, 3, 1, "1", 0, false},      // 0.05 lies just above the half
      {0.0004, 3, 2, "", -2, false},    // nothing left at the second place
      {0.006, 3, 2, "1", -1, false},    // rounds up to the first place kept
      {1234.5, 3, -2, "12", 4, false},  // negative places round left of the point
      {123456.0, 2, 3, "123", 6, false},
      {0.123456, 4, 3, "123", 0, false},
      {0.1, 4, 17, "1", 0, false},
      {1e23, 0, 0, "1", 24, false},
      {-0.0, 0, 0, "0", 1, true},
      {-kInf, 0, 0, "Infinity", 9999, true},
      {kInf, 2, 5, "Infinity", 9999, false},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, "NaN", 9999, false},
      {-std::numeric_limits<double>::quiet_NaN(), 3, 2, "NaN", 9999, true},
      {std::numeric_limits<double>::denorm_min(), 0, 0, "5", -323, false},
      {std::numeric_limits<double>::max(), 0, 0, "17976931348623157", 309, false},
      {std::numeric_limits<double>::min(), 0, 0, "22250738585072014", -307, false},
      {2.2250738585072009e-308, 0, 0, "2225073858507201", -307, false},
      {-1.0, 0, 0, "1", 1, true},
      {0.3, 1, 0, "3", 0, false},   // mode 1 is mode 0
      {0.3, 42, 7, "3", 0, false},  // unknown modes are mode 0
      {0.3, -1, 7, "3", 0, false},
      {0.1, 2, 20, "10000000000000000555", 0, false},
      {0.1, 2, 60, "1000000000000000055511151231257827021181583404541015625", 0, false},
      {0.1, 3, 100, "1000000000000000055511151231257827021181583404541015625", 0, false},
  };
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " mode " << c.mode << " ndigits " << c.ndigits);
    Digits d = toDigits(c.x, c.mode, c.ndigits);
    EXPECT_EQ(d.text, c.digits);
    EXPECT_EQ(d.decpt, c.decpt);
    EXPECT_EQ(d.negative, c.negative);
    if (c.mode >= 2 && c.mode <= 5) {
      // The same through the exact path only.
      Digits e = toDigits(c.x, c.mode + 4, c.ndigits);
      EXPECT_EQ(e.text, c.digits);
      EXPECT_EQ(e.decpt, c.decpt);
    }
  }
}

TEST(KvDoubleToDigits, WritesLongDigitStringsIntoTheHeapBlock) {
  const double x = std::numeric_limits<double>::denorm_min();
  Digits d = toDigits(x, 2, 800);
  Digits ref = referenceScientific(x, 799);
  EXPECT_EQ(d.text.size(), 751u);  // 2^-1074 = 5^1074 * 10^-1074
  EXPECT_EQ(d.text, ref.text);
  EXPECT_EQ(d.decpt, ref.decpt);
  Digits f = toDigits(x, 3, 1074);
  EXPECT_EQ(f.text, ref.text);
  // Requests that no double can fill are served without overflow.
  Digits big = toDigits(1e308, 3, std::numeric_limits<int>::max());
  EXPECT_EQ(big.text, referenceFixed(1e308, 0).text);
  Digits many = toDigits(0.1, 2, std::numeric_limits<int>::max());
  EXPECT_EQ(many.text, "1000000000000000055511151231257827021181583404541015625");
}

TEST(KvDoubleToDigits, ReusedBufferHoldsOnlyTheLatestDigits) {
  KvDigitBuffer buffer;
  int decpt = 0;
  bool negative = false;
  kvrxDoubleToDigits(buffer, 0.1, 2, 60, &decpt, &negative, nullptr);
  const char* text = kvrxDoubleToDigits(buffer, 2.5, 0, 0, &decpt, &negative, nullptr);
  EXPECT_STREQ(text, "25");
  EXPECT_EQ(buffer.length(), 2u);
  EXPECT_EQ(decpt, 1);
}

TEST(KvDoubleToDigits, ShortestDigitsMatchTheStandardLibraryAndReadBack) {
  for (int i = 0; i < 100000; ++i) {
    double x = randomFinite();
    if (i % 4 == 1) x = std::bit_cast<double>(rng()() & 0x000FFFFFFFFFFFFFull);    // subnormal
    if (i % 4 == 2) x = std::ldexp(1.0, static_cast<int>(rng()() % 2098) - 1074);  // power of 2
    if (x == 0) continue;
    Digits d = toDigits(x, 0, 0);
    Digits ref = referenceShortest(x);
    ASSERT_EQ(d.text, ref.text) << x;
    ASSERT_EQ(d.decpt, ref.decpt) << x;
    ASSERT_EQ(d.negative, std::signbit(x));
    ASSERT_EQ(bitsOf(std::fabs(x)), bitsOf(parse(digitsAsText(d)))) << digitsAsText(d);
    // Mode 4 with 17 digits gives the shortest digits too, through the exact path in mode 8.
    Digits exact = toDigits(x, 8, 17);
    ASSERT_EQ(exact.text, d.text) << x;
    ASSERT_EQ(exact.decpt, d.decpt) << x;
  }
}

TEST(KvDoubleToDigits, SeventeenDigitsMatchTheStandardLibraryAndReadBackExactly) {
  for (int i = 0; i < 100000; ++i) {
    double x = randomFinite();
    if (x == 0) continue;
    Digits d = toDigits(x, 2, 17);
    Digits ref = referenceScientific(x, 16);
    ASSERT_EQ(d.text, ref.text) << x;
    ASSERT_EQ(d.decpt, ref.decpt) << x;
    ASSERT_EQ(bitsOf(std::fabs(x)), bitsOf(parse(digitsAsText(d)))) << digitsAsText(d);
  }
}

// Values that fall on and near rounding ties: short decimals, integers, halves.
double randomNearTie() {
  switch (rng()() % 4) {
    case 0:
      return static_cast<double>(static_cast<int64_t>(rng()() % 2000001) - 1000000) /
             std::pow(10.0, static_cast<double>(rng()() % 12));
    case 1:
      return static_cast<double>(rng()() % 100000) + 0.5;
    case 2:
      return std::ldexp(static_cast<double>(rng()() % 4096 + 1),
                        static_cast<int>(rng()() % 80) - 40);
    default:
      return randomFinite();
  }
}

TEST(KvDoubleToDigits, FastAndExactPathsAgreeInEveryRoundingMode) {
  const int precisions[] = {0, 1, 2, 3, 6, 10, 15, 16, 17, 20};
  for (int i = 0; i < 20000; ++i) {
    double x = randomNearTie();
    if (x == 0) continue;
    for (int p : precisions) {
      SCOPED_TRACE(testing::Message() << x << " precision " << p);
      for (int mode = 2; mode <= 5; ++mode) {
        Digits fast = toDigits(x, mode, p);
        Digits exact = toDigits(x, mode + 4, p);
        ASSERT_EQ(fast.text, exact.text) << "mode " << mode;
        ASSERT_EQ(fast.decpt, exact.decpt) << "mode " << mode;
      }
      if (std::fabs(x) < 1e300) {
        Digits fixed = toDigits(x, 3, p);
        Digits ref = referenceFixed(x, p);
        ASSERT_EQ(fixed.text, ref.text);
        ASSERT_EQ(fixed.decpt, ref.decpt);
      }
      if (p >= 1) {
        Digits sig = toDigits(x, 2, p);
        Digits ref = referenceScientific(x, p - 1);
        ASSERT_EQ(sig.text, ref.text);
        ASSERT_EQ(sig.decpt, ref.decpt);
      }
    }
  }
}

TEST(KvDoubleToDigits, ShortestWithinPlacesOtherwiseRoundedAtThem) {
  for (int i = 0; i < 20000; ++i) {
    double x = randomNearTie();
    if (x == 0) continue;
    Digits shortest = toDigits(x, 0, 0);
    for (int places : {0, 2, 5, 16}) {
      Digits d = toDigits(x, 5, places);
      int placesNeeded = static_cast<int>(shortest.text.size()) - shortest.decpt;
      if (placesNeeded <= places) {
        ASSERT_EQ(d.text, shortest.text) << x;
        ASSERT_EQ(d.decpt, shortest.decpt) << x;
      } else if (std::fabs(x) < 1e300) {
        Digits ref = referenceFixed(x, places);
        ASSERT_EQ(d.text, ref.text) << x << " places " << places;
        ASSERT_EQ(d.decpt, ref.decpt) << x << " places " << places;
      }
    }
  }
}

// Mode 5 at every place count up to 28, over every binary exponent where x * 10^places can be
// below 2^63 and beyond: full mantissas (the 17-digit values of computed drawings), powers of
// two (the lower neighbour half as far), decimals with exactly as many places as asked and
// their neighbours, and exact halves at the last place. The exact path decides each; the
// standard library's shortest and fixed forms are an oracle independent of both paths.
TEST(KvDoubleToDigits, WithinPlacesAgreesWithTheExactPathAtEveryPlaceAndExponent) {
  enum Kind { kFullMantissa, kPowerOfTwo, kDecimalOfThePlaces, kBelowIt, kAboveIt, kHalfAtTheLast };
  for (int places = 0; places <= 28; ++places) {
    for (int binary = -100; binary <= 66; ++binary) {
      for (int kind = kFullMantissa; kind <= kHalfAtTheLast; ++kind) {
        double x = 0;
        const uint64_t mantissa = (rng()() >> 11) | (uint64_t{1} << 52);
        const double decimal =
            std::round(std::ldexp(1.0 + static_cast<double>(rng()() % 1000) / 1000.0, binary) *
                       std::pow(10.0, places)) /
            std::pow(10.0, places);
        switch (kind) {
          case kFullMantissa:
            x = std::ldexp(static_cast<double>(mantissa), binary - 52);
            break;
          case kPowerOfTwo:
            x = std::ldexp(1.0, binary);
            break;
          case kDecimalOfThePlaces:
            x = decimal;
            break;
          case kBelowIt:
            x = std::nextafter(decimal, 0.0);
            break;
          case kAboveIt:
            x = std::nextafter(decimal, kInf);
            break;
          default:
            x = (std::floor(std::ldexp(static_cast<double>(mantissa), binary - 52)) + 0.5) /
                std::pow(10.0, places);
            break;
        }
        if (x == 0 || !std::isfinite(x)) continue;
        SCOPED_TRACE(testing::Message() << std::hexfloat << x << " places " << places);
        const Digits fast = toDigits(x, 5, places);
        const Digits exact = toDigits(x, 9, places);
        ASSERT_EQ(fast.text, exact.text);
        ASSERT_EQ(fast.decpt, exact.decpt);
        // The same digits as an integer, where that form serves; it must serve the places a
        // DXF line holds for the values a drawing holds.
        uint64_t integer = 0;
        Digits asInteger;
        if (kvrxDigitsWithinPlaces(x, places, &integer, &asInteger.decpt, &asInteger.negative)) {
          char text[kvrxIntegerDigitsRoom];
          const size_t n = integer == 0 ? 0 : kvrxWriteIntegerDigits(text, integer);
          asInteger.text.assign(text, n);
          ASSERT_EQ(asInteger.text, fast.text);
          ASSERT_EQ(asInteger.decpt, fast.decpt);
          ASSERT_EQ(asInteger.negative, fast.negative);
        } else {
          ASSERT_FALSE(places <= 16 && std::fabs(x) >= std::ldexp(1.0, -30) &&
                       std::fabs(x) < std::ldexp(1.0, 40) &&
                       std::fabs(x) * std::pow(10.0, places) < 1e18)
              << "no integer form";
        }
        const Digits shortest = referenceShortest(x);
        if (static_cast<int>(shortest.text.size()) - shortest.decpt <= places) {
          ASSERT_EQ(fast.text, shortest.text);
          ASSERT_EQ(fast.decpt, shortest.decpt);
        } else {
          const Digits fixed = referenceFixed(x, places);
          ASSERT_EQ(fast.text, fixed.text);
          ASSERT_EQ(fast.decpt, fixed.decpt);
        }
      }
    }
  }
}

// Decimals of n significant digits at every scale a drawing uses, read correctly rounded, and
// their neighbours (which need 16 or 17 digits): the shortest-digit modes must answer as the
// exact path does, and the shortest digits must read back.
TEST(KvDoubleToDigits, ShortDecimalsOfEveryLengthAgreeWithTheExactPath) {
  std::vector<double> values = {
      1e-8,      1e-7,        1e-6,       1e-5,        0.1,   0.15,  0.3,
      1.0,       9.5,         10.0,       99.99,       1000,  1e14,  1e15,
      999999999999999.0,      99999999999999.9,        0.1 + 0.2,    1.0 / 3.0,
      123456789012345.0,      12345678901234.5,        4503599627370496.5,
      0.999999999999999,      9.99999999999999,        1.0000000000000002,
  };
  for (int n = 1; n <= 17; ++n) {
    for (int scale = -24; scale <= 16; ++scale) {
      for (int k = 0; k < 12; ++k) {
        uint64_t m = rng()() % 9000000000000000000ull + 1000000000000000000ull;
        m /= static_cast<uint64_t>(std::pow(10.0, 19 - n));
        values.push_back(parse(std::to_string(m) + "e" + std::to_string(scale - n)));
      }
    }
  }
  const size_t exactValues = values.size();
  for (size_t k = 0; k < exactValues; ++k) {
    values.push_back(std::nextafter(values[k], 0.0));
    values.push_back(std::nextafter(values[k], kInf));
    values.push_back(-values[k]);
  }
  for (double x : values) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << x);
    const Digits shortest = toDigits(x, 0, 0);
    const Digits exact = toDigits(x, 8, 17);
    ASSERT_EQ(shortest.text, exact.text);
    ASSERT_EQ(shortest.decpt, exact.decpt);
    ASSERT_EQ(shortest.negative, std::signbit(x));
    ASSERT_EQ(bitsOf(std::fabs(x)), bitsOf(parse(digitsAsText(shortest))));
    for (int count : {1, 3, 8, 15, 16}) {
      const Digits fast = toDigits(x, 4, count);
      const Digits slow = toDigits(x, 8, count);
      ASSERT_EQ(fast.text, slow.text) << "digits " << count;
      ASSERT_EQ(fast.decpt, slow.decpt) << "digits " << count;
    }
    for (int places : {0, 1, 2, 6, 12, 13, 14, 15, 16, 17, 20, 22, 27, 28}) {
      const Digits fast = toDigits(x, 5, places);
      const Digits slow = toDigits(x, 9, places);
      ASSERT_EQ(fast.text, slow.text) << "places " << places;
      ASSERT_EQ(fast.decpt, slow.decpt) << "places " << places;
    }
  }
}


// The 'f' form at the places with the fraction's trailing zeros taken off down to one: what the
// trimmed fixed text must equal wherever it serves.
std::string trimmedFixedReference(double x, int places) {
  char text[kvrxFormatDoubleBufferSize + 400];
  size_t n = kvrxFormatDoubleNarrow(text, sizeof text, x, 'f', places, 0);
  n = std::min(n, sizeof text - 1);
  if (std::memchr(text, '.', n)) {
    while (n > 1 && text[n - 1] == '0' && text[n - 2] != '.')
      --n;
  }
  return std::string(text, n);
}

// Doubles of the kinds a drawing writes and the edges of the exact rounding: small integers and
// halves, decimals of a few places at every scale, computed values with full mantissas,
// decimals halfway at the last place and their neighbours, powers of two and of ten and their
// neighbours, tiny and huge magnitudes, zeros of both signs, subnormals and the special values.
double trimmedFixedCase(int kind, int places) {
  const double scale = std::pow(10.0, static_cast<double>(rng()() % 24) - 8);
  switch (kind) {
    case 0:
      return static_cast<double>(static_cast<int64_t>(rng()() % 200001) - 100000);
    case 1:
      return static_cast<double>(static_cast<int64_t>(rng()() % 20001) - 10000) / 4;
    case 2: {
      const double p10 = std::pow(10.0, static_cast<double>(rng()() % 7));
      return std::round(std::ldexp(static_cast<double>(rng()() >> 11), -53) * scale * p10) / p10;
    }
    case 3:
      return std::ldexp(static_cast<double>((rng()() >> 11) | (uint64_t{1} << 52)),
                        static_cast<int>(rng()() % 120) - 110);
    case 4: {
      const double tie = (std::floor(std::ldexp(static_cast<double>(rng()() >> 11), -53) *
                                     std::pow(10.0, places) * scale) +
                          0.5) /
                         std::pow(10.0, places);
      const int step = static_cast<int>(rng()() % 3);
      return step == 0 ? tie : step == 1 ? std::nextafter(tie, 0.0) : std::nextafter(tie, 1e300);
    }
    case 5: {
      const double power = rng()() % 2 ? std::ldexp(1.0, static_cast<int>(rng()() % 120) - 80)
                                       : std::pow(10.0, static_cast<double>(rng()() % 40) - 20);
      const int step = static_cast<int>(rng()() % 3);
      return step == 0 ? power : step == 1 ? std::nextafter(power, 0.0)
                                           : std::nextafter(power, 1e300);
    }
    case 6: {
      constexpr double kEdges[] = {0.0,     -0.0,    1e-300, -1e300, 5e-324, 2.2250738585072014e-308,
                                   1e16,    9.999999999999998e15, 0.5,   -0.5,   1.0 / 3.0,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
      return kEdges[rng()() % std::size(kEdges)];
    }
    default:
      return randomFinite();
  }
}

TEST(KvTrimmedFixedText, EqualsTheTrimmedFixedFormWhereverItServes) {
  // Exactly the room it may use, so that a write beyond it is caught.
  auto room = std::make_unique<char[]>(kvrxTrimmedFixedRoom);
  int served = 0, total = 0;
  for (int i = 0; i < 400000; ++i) {
    const int places = static_cast<int>(rng()() % 20);
    const int kind = static_cast<int>(rng()() % 8);
    double x = trimmedFixedCase(kind, places);
    if (rng()() % 2) x = -x;
    const size_t n = kvrxTrimmedFixedText(room.get(), x, places);
    ++total;
    if (n == 0) continue;
    ++served;
    ASSERT_LE(n, kvrxTrimmedFixedRoom);
    ASSERT_EQ(std::string(room.get(), n), trimmedFixedReference(x, places))
        << std::hexfloat << x << " places " << places;
  }
  // Most of these cases lie where it serves; a fast path that served none would agree vacuously.
  EXPECT_GT(served, total / 3);
}

TEST(KvTrimmedFixedText, ServesTheRealsOfADrawingAtTheirPlacesAndNoneOutsideItsRange) {
  struct Case {
    double x;
    int places;
    const char* text;  // nullptr: the general path must answer
  };
  const Case cases[] = {
      {1.0 / 3.0, 16, "0.3333333333333333"},
      {-1.5, 15, "-1.5"},
      {123.456, 13, "123.456"},
      {250.0, 13, "250.0"},
      {1234.5, 12, "1234.5"},
      {0.1 + 0.2, 16, "0.3"},
      {2.0 / 3.0, 15, "0.666666666666667"},
      {0.125, 2, "0.12"},
      // Spaced at least a unit of the last place apart: the shortest digits where they fit.
      {8.5, 15, "8.5"},
      {-9.123456789012345, 15, "-9.123456789012344"},
      {98.76543210987654, 14, "98.76543210987654"},
      {0.1, 18, "0.1"},
      {70.0 / 3.0 * 3.0 + 0.1, 14, "70.1"},
      {0.0, 16, nullptr},
      {-0.0, 3, nullptr},
      {1e-20, 16, nullptr},
      {1.5, 0, nullptr},
      {1.5, 19, nullptr},
      {1.5, -1, nullptr},
      {1e300, 2, nullptr},
      {std::numeric_limits<double>::infinity(), 4, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " places " << c.places);
    char room[kvrxTrimmedFixedRoom];
    const size_t n = kvrxTrimmedFixedText(room, c.x, c.places);
    if (!c.text) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    EXPECT_EQ(std::string(room, n), c.text);
    EXPECT_EQ(std::string(room, n), trimmedFixedReference(c.x, c.places));
  }
}

// Where the digits at the places are sixteen at most they are laid out from one block of
// sixteen: the cases put the first and last digits that are not zero at each end of it, the
// point at each end, and step just past it, where the text is made another way.
TEST(KvTrimmedFixedText, LaysOutEveryDigitPositionOfSixteenAndBeyond) {
  struct Case {
    double x;
    int places;
    const char* text;
  };
  const Case cases[] = {
      {8e-9, 16, "0.000000008"},
      {1.234567890123e-8, 16, "0.0000000123456789"},
      {-0.0625, 16, "-0.0625"},
      {0.5, 16, "0.5"},
      {0.9999999999999999, 16, "0.9999999999999999"},
      {0.9999999999999999, 15, "1.0"},
      {9.999999999999998, 14, "10.0"},
      {5.0, 15, "5.0"},
      {-100.0, 13, "-100.0"},
      {1000000.000001, 9, "1000000.000001"},
      {12345678.5, 8, "12345678.5"},
      {1234567.000000001, 9, "1234567.000000001"},
      {0.001, 3, "0.001"},
      {0.0005, 3, "0.001"},
      {0.3, 1, "0.3"},
      {7.000000000000001, 15, "7.000000000000001"},
      {999999999999999.9, 1, "999999999999999.9"},
      {99999999999999.99, 2, "99999999999999.98"},
      {1000000000000000.5, 1, "1000000000000000.5"},
      {123.456, 16, "123.456"},
      {1.0 / 3.0, 17, "0.3333333333333333"},
      {2.0 / 3.0, 18, "0.6666666666666666"},
      {8.5, 16, "8.5"},
      {9.5367431640625e-07, 16, "0.0000009536743164"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.x << " places " << c.places);
    char room[kvrxTrimmedFixedRoom];
    const size_t n = kvrxTrimmedFixedText(room, c.x, c.places);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(std::string(room, n), c.text);
    EXPECT_EQ(std::string(room, n), trimmedFixedReference(c.x, c.places));
  }
}

// ---------------------------------------------------------------------------------------------

struct ParseCase {
  const char* text;
  double value;
  size_t used;
};

TEST(KvStrToDouble, ParsesTheTextsAndStopsAtTheFirstUnusedCharacter) {
  const ParseCase cases[] = {
      {"-1.5e3x", -1500.0, 6},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"1e", 1.0, 1},
      {"1e+", 1.0, 1},
      {"1E-x", 1.0, 1},
      {"1E5", 1e5, 3},
      {"inf", 0.0, 0},
      {"nan", 0.0, 0},
      {"", 0.0, 0},
      {"-", 0.0, 0},
      {"+", 0.0, 0},
      {".", 0.0, 0},
      {"-.e5", 0.0, 0},
      {"   ", 0.0, 0},
      {"0x1p3", 0.0, 1},
      {"1,5", 1.0, 1},
      {"1d5", 1.0, 1},
      {"1_000", 1.0, 1},
      {" \t\n\v\f\r+12", 12.0, 9},
      {"-.5", -0.5, 3},
      {"000", 0.0, 3},
      {"0.000e5", 0.0, 7},
      {"00012.50", 12.5, 8},
      {"0.000123", 0.000123, 8},
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e-400", 0.0, 6},
      {"1e99999999999999999999", kInf, 22},
      {"1e-99999999999999999999", 0.0, 23},
      {"123456789012345678901234567890", 123456789012345678901234567890.0, 30},
      {"9007199254740993", 9007199254740992.0, 16},  // tie to the even mantissa
      {"9007199254740995", 9007199254740996.0, 16},
      {"4503599627370496.5", 4503599627370496.0, 18},
      {"4503599627370497.5", 4503599627370498.0, 18},
      {"1.7976931348623157e308", 1.7976931348623157e308, 22},
      {"1.7976931348623158e308", 1.7976931348623157e308, 22},
      {"1.7976931348623159e308", kInf, 22},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, 23},
      {"2.2250738585072012e-308", 2.2250738585072012e-308, 23},
      {"2.2250738585072014e-308", 2.2250738585072014e-308, 23},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
      {"2.4703282292062327e-324", 0.0, 23},
      {"2.4703282292062328e-324", 4.9406564584124654e-324, 23},
      {"1e-323", 1e-323, 6},
      {"123.456e-2", 1.23456, 10},
      {"0.1", 0.1, 3},
      {"1e23", 1e23, 4},
      {"8.98846567431158e307", 8.98846567431158e307, 20},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    size_t used = 0;
    double v = parse(c.text, &used);
    EXPECT_EQ(bitsOf(v), bitsOf(c.value)) << v;
    EXPECT_EQ(used, c.used);

    std::u16string wide(c.text, c.text + std::strlen(c.text));
    const KvChar* wend = nullptr;
    double w = kvrxWcsToDouble(wide.c_str(), &wend);
    EXPECT_EQ(bitsOf(w), bitsOf(c.value));
    EXPECT_EQ(static_cast<size_t>(wend - wide.c_str()), c.used);
  }
}

TEST(KvStrToDouble, KeepsTheSignOfZeroesAndUnderflows) {
  EXPECT_EQ(bitsOf(parse("-0")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parse("-0.000")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parse("-1e-400")), bitsOf(-0.0));
  EXPECT_EQ(bitsOf(parse("-")), bitsOf(0.0));  // no number: plain zero
}

TEST(KvStrToDouble, WideTextStopsAtCharactersOutsideAscii) {
  const KvChar text[] = {u'1', u'2', 0x0660, u'3', 0};  // an Arabic-Indic zero is no digit
  const KvChar* end = nullptr;
  EXPECT_EQ(kvrxWcsToDouble(text, &end), 12.0);
  EXPECT_EQ(end, text + 2);
  const KvChar dot[] = {u'1', 0xFF0E, u'5', 0};  // nor is a fullwidth full stop a point
  EXPECT_EQ(kvrxWcsToDouble(dot, &end), 1.0);
  EXPECT_EQ(end, dot + 1);
  const KvChar high[] = {static_cast<KvChar>(u'0' + 0x100), 0};
  EXPECT_EQ(kvrxWcsToDouble(high, &end), 0.0);
  EXPECT_EQ(end, high);
}

TEST(KvStrToDouble, RangedFormNeverReadsPastTheEnd) {
  // Heap blocks of exactly the text's size: AddressSanitizer reports any read past them.
  const char* texts[] = {"1.5e3", "12345", "  -0.25", "1e", "7.", "-", "0000", "9e-5"};
  for (const char* t : texts) {
    size_t n = std::strlen(t);
    for (size_t len = 0; len <= n; ++len) {
      SCOPED_TRACE(testing::Message() << t << " length " << len);
      std::unique_ptr<char[]> block(new char[len ? len : 1]);
      std::memcpy(block.get(), t, len);
      const char* end = nullptr;
      double v = kvrxStrToDouble(block.get(), block.get() + len, &end);
      std::string prefix(t, len);
      const char* zend = nullptr;
      double z = kvrxStrToDouble(prefix.c_str(), &zend);
      EXPECT_EQ(bitsOf(v), bitsOf(z));
      EXPECT_EQ(end - block.get(), zend - prefix.c_str());
    }
  }
  const KvChar wide[] = {u'6', u'.', u'2', u'5'};
  const KvChar* wend = nullptr;
  EXPECT_EQ(kvrxWcsToDouble(wide, wide + 3, &wend), 6.2);
  EXPECT_EQ(wend, wide + 3);
}

TEST(KvStrToDouble, DigitRunsOfEveryLengthEndingAnywhereMatchTheStandardLibrary) {
  // Integer and fraction runs of 0 to 21 digits, the text ending after the fraction or with one
  // more byte of every value (digits, the characters beside them, bytes that carry when added
  // to): each in a heap block of exactly its size, so a read past the end is reported.
  std::string trailers[] = {"", "0", "9", "/", ":", "e", "E5", ".", " ", "\r"};
  std::vector<std::string> endings(std::begin(trailers), std::end(trailers));
  for (int b = 0; b < 256; b += 5)
    endings.push_back(std::string(1, static_cast<char>(b)));
  endings.push_back("\xFA");
  endings.push_back("\xFF");
  for (int whole = 0; whole <= 21; ++whole) {
    for (int fraction = -1; fraction <= 21; ++fraction) {
      std::string digits;
      for (int k = 0; k < whole; ++k)
        digits += static_cast<char>('0' + (rng()() % 10));
      if (fraction >= 0) digits += '.';
      for (int k = 0; k < fraction; ++k)
        digits += static_cast<char>('0' + (rng()() % 10));
      for (const std::string& ending : endings) {
        const std::string text = digits + ending;
        double ref = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), ref);
        if (r.ec == std::errc::invalid_argument) {
          ref = 0;
        } else {
          ASSERT_EQ(r.ec, std::errc()) << text;
        }
        const size_t expectedUsed = r.ec == std::errc() ? size_t(r.ptr - text.data()) : 0;
        std::unique_ptr<char[]> block(new char[text.empty() ? 1 : text.size()]);
        std::memcpy(block.get(), text.data(), text.size());
        const char* end = nullptr;
        const double v = kvrxStrToDouble(block.get(), block.get() + text.size(), &end);
        ASSERT_EQ(bitsOf(v), bitsOf(ref)) << text;
        ASSERT_EQ(size_t(end - block.get()), expectedUsed) << text;
      }
    }
  }
}

TEST(KvStrToDouble, ArbitraryBytesNeverReadOutOfBoundsAndAgreeWithTheZeroTerminatedForm) {
  const char alphabet[] = "0123456789012345678901234567890123456789..eeEE++--  \t x";
  for (int i = 0; i < 20000; ++i) {
    size_t len = rng()() % 40;
    std::unique_ptr<char[]> block(new char[len ? len : 1]);
    for (size_t k = 0; k < len; ++k) {
      block[k] =
          rng()() % 8 == 0 ? static_cast<char>(rng()()) : alphabet[rng()() % (sizeof alphabet - 1)];
    }
    const char* end = nullptr;
    double v = kvrxStrToDouble(block.get(), block.get() + len, &end);
    ASSERT_GE(end, block.get());
    ASSERT_LE(end, block.get() + len);
    std::string copy(block.get(), len);
    size_t stop = copy.find('\0');
    if (stop != std::string::npos) continue;
    const char* zend = nullptr;
    double z = kvrxStrToDouble(copy.c_str(), &zend);
    ASSERT_EQ(bitsOf(v), bitsOf(z)) << copy;
    ASSERT_EQ(end - block.get(), zend - copy.c_str()) << copy;
  }
}

TEST(KvStrToDouble, RandomDecimalTextsMatchTheStandardLibrary) {
  for (int i = 0; i < 50000; ++i) {
    std::string s;
    int digits = 1 + static_cast<int>(rng()() % (i % 20 == 0 ? 900 : 25));
    for (int k = 0; k < digits; ++k)
      s += static_cast<char>('0' + rng()() % 10);
    if (rng()() % 2) s.insert(rng()() % (s.size() + 1), ".");
    if (rng()() % 4) s += "e" + std::to_string(static_cast<int>(rng()() % 700) - 350);
    double ref = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), ref);
    ASSERT_EQ(r.ptr, s.data() + s.size());
    if (r.ec == std::errc::result_out_of_range) continue;  // from_chars leaves ref unset
    size_t used = 0;
    ASSERT_EQ(bitsOf(parse(s, &used)), bitsOf(ref)) << s;
    ASSERT_EQ(used, s.size());
  }
}

// Texts of the fixed shape reals of drawing files take, "[-]whole.fraction", around its
// bounds: whole parts of 0 to 9 digits with or without leading zeros, fractions of 0 to 21
// digits with runs of leading zeros, 17 to 20 digits in all, and one byte that breaks the
// shape at every place. Each sits in a heap block of exactly its size and must read as
// std::from_chars reads it, with the same end.
TEST(KvStrToDouble, FixedPointTextsOfEveryShapeMatchTheStandardLibrary) {
  const auto digitRun = [](int n, char first) {
    std::string run;
    for (int k = 0; k < n; ++k)
      run += k == 0 && first ? first : static_cast<char>('0' + rng()() % 10);
    return run;
  };
  const auto check = [](const std::string& text) {
    // from_chars takes no plus sign: the text after one reads the same, unless another sign
    // follows it (no number then, as from_chars has it for the whole text).
    const size_t plus =
        text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-' ? 1 : 0;
    double ref = 0;
    const auto r = std::from_chars(text.data() + plus, text.data() + text.size(), ref);
    if (r.ec == std::errc::invalid_argument) ref = 0;
    // An exponent out of range leaves from_chars' value unset: only the end is compared.
    const bool outOfRange = r.ec == std::errc::result_out_of_range;
    const size_t expectedUsed =
        r.ec != std::errc::invalid_argument ? size_t(r.ptr - text.data()) : 0;
    std::unique_ptr<char[]> block(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    const char* end = nullptr;
    const double v = kvrxStrToDouble(block.get(), block.get() + text.size(), &end);
    if (!outOfRange) ASSERT_EQ(bitsOf(v), bitsOf(ref)) << text;
    ASSERT_EQ(size_t(end - block.get()), expectedUsed) << text;
  };
  // No white space: the parser passes over it before a number and from_chars does not.
  const char breakers[] = {'x', '.', '-', 'e', '/', ':', '\0', '\x01', '\xFA'};
  for (int round = 0; round < 6; ++round) {
    for (int whole = 0; whole <= 9; ++whole) {
      for (int zeros = 0; zeros <= 3; ++zeros) {
        for (int fraction = 0; fraction <= 21; ++fraction) {
          // A whole part "0" or one led by zeros or by another digit.
          std::string wholeText = whole == 0       ? ""
                                  : round % 3 == 0 ? std::string(1, '0') + digitRun(whole - 1, 0)
                                                   : digitRun(whole, char('1' + rng()() % 9));
          if (round % 3 == 1 && whole == 1) wholeText = "0";
          const std::string fractionText = std::string(size_t(std::min(zeros, fraction)), '0') +
                                           digitRun(fraction - std::min(zeros, fraction), 0);
          for (const char* sign : {"", "-", "+"}) {
            const std::string text = sign + wholeText + "." + fractionText;
            check(text);
            // One byte of the text changed or added breaks the shape.
            std::string broken = text;
            const size_t at = rng()() % (text.size() + 1);
            const char breaker = breakers[rng()() % std::size(breakers)];
            if (at == text.size())
              broken += breaker;
            else
              broken[at] = breaker;
            check(broken);
          }
        }
      }
    }
  }
}

// Doubles written by std::to_chars in their shortest fixed form, as drawing files hold them,
// read back as themselves: small and large magnitudes, the neighbours of round decimals, and a
// seeded sweep of bit patterns.
TEST(KvStrToDouble, ShortestFixedTextsReadBackAsTheirDoubles) {
  std::vector<double> values = {0.1,
                                0.2,
                                0.3,
                                1.5,
                                2.5,
                                1e-5,
                                123456.7,
                                9007199254740993.0,
                                285.4545454545454,
                                0.1428571428571428,
                                1.055555555555556};
  for (double base : {0.1, 1.0, 7.0, 10.0, 0.5, 1234567.0, 0.001})
    for (double x = base, i = 0; i < 4; ++i) {
      values.push_back(x);
      x = std::nextafter(x, kInf);
    }
  for (int i = 0; i < 200000; ++i) {
    // Exponents where the fixed form stays within about 20 digits.
    const uint64_t exponent = 1023 - 20 + rng()() % 60;
    const uint64_t bits = (exponent << 52) | (rng()() & ((uint64_t{1} << 52) - 1));
    values.push_back(std::bit_cast<double>(bits));
  }
  for (double v : values) {
    for (double x : {v, -v}) {
      char buf[400];
      const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
      ASSERT_EQ(r.ec, std::errc());
      const size_t n = size_t(r.ptr - buf);
      std::unique_ptr<char[]> block(new char[n]);
      std::memcpy(block.get(), buf, n);
      const char* end = nullptr;
      const double back = kvrxStrToDouble(block.get(), block.get() + n, &end);
      ASSERT_EQ(bitsOf(back), bitsOf(x)) << std::string(buf, n);
      ASSERT_EQ(end, block.get() + n) << std::string(buf, n);
    }
  }
}

// The exact decimal expansion of the point halfway between x and its upper neighbour; long
// double holds it exactly (a 54-bit mantissa with the exponent range of a double).
std::string halfwayAbove(double x) {
  long double h =
      static_cast<long double>(x) + (static_cast<long double>(std::nextafter(x, kInf)) - x) / 2;
  std::string buf(1200, '\0');
  auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), h, std::chars_format::scientific, 1000);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf.data(), r.ptr);
}

TEST(KvStrToDouble, ThousandDigitTextsRoundCorrectlyAroundTheHalfwayPoint) {
  const double samples[] = {0.0,
                            1.0,
                            0.1,
                            123456.789,
                            1.7976931348623155e308,
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            3.5e-310,
                            9007199254740992.0,
                            randomFinite(),
                            randomFinite(),
                            randomFinite()};
  for (double x : samples) {
    x = std::fabs(x);
    const double above = std::nextafter(x, kInf);
    if (!std::isfinite(above)) continue;
    const double even = (bitsOf(x) & 1) == 0 ? x : above;
    std::string h = halfwayAbove(x);  // d.ddd...e+NNN with 1000 digits after the point
    SCOPED_TRACE(h.substr(0, 30));
    size_t e = h.find('e');
    std::string mantissa = h.substr(0, e), exponent = h.substr(e);
    ASSERT_EQ(mantissa.back(), '0');  // the whole expansion fits in the digits written

    EXPECT_EQ(bitsOf(parse(h)), bitsOf(even));

    std::string justAbove = mantissa;
    justAbove.back() = '1';  // the last of 1001 digits: the half plus 10^-1000 of a unit
    EXPECT_EQ(bitsOf(parse(justAbove + exponent)), bitsOf(above));

    std::string justBelow = mantissa;  // the half minus 10^-1000 of a unit: ...(d-1)99...9
    size_t last = justBelow.find_last_not_of('0');
    --justBelow[last];
    for (size_t i = last + 1; i < justBelow.size(); ++i)
      justBelow[i] = '9';
    EXPECT_EQ(bitsOf(parse(justBelow + exponent)), bitsOf(x));

    // Digits far past the 800 that enter the exact comparison still count through whether one
    // of them is nonzero.
    std::string farAbove = mantissa + std::string(5000, '0') + "1" + exponent;
    EXPECT_EQ(bitsOf(parse(farAbove)), bitsOf(above));
    std::string farEven = mantissa + std::string(5000, '0') + exponent;
    EXPECT_EQ(bitsOf(parse(farEven)), bitsOf(even));
  }
}

TEST(KvStrToDouble, HugeDigitCountsAndExponentsStayBounded) {
  std::string ones(100000, '1');
  EXPECT_EQ(parse(ones), kInf);
  EXPECT_EQ(parse("0." + std::string(100000, '0') + "1"), 0.0);
  EXPECT_EQ(parse("0." + std::string(10000, '0') + "1e10010"), 1e9);
  // The exponent counts as 19999 at most, so a far-out fraction is not rescued by it.
  EXPECT_EQ(parse("0." + std::string(25000, '0') + "1e25300"), 0.0);
  size_t used = 0;
  EXPECT_EQ(parse("1e" + std::string(1000, '9') + "x", &used), kInf);
  EXPECT_EQ(used, 1002u);
}

// ---------------------------------------------------------------------------------------------

TEST(KvBigInt, PowerOfFiveTableHoldsSuccessiveSquares) {
  EXPECT_NO_THROW(kvrxCheckPowersOfFive());
  EXPECT_EQ(kvrxPowersOfFive[0].word(0), 625u);
  KvBigInt expected(1);
  uint32_t done = 0;
  for (int i = 0; i < kvrxPowersOfFiveCount; ++i) {
    for (; done < (4u << i); ++done)
      expected.multiplyAdd(5, 0);
    EXPECT_EQ(kvrxPowersOfFive[i].compare(expected), 0) << i;
  }
}

TEST(KvBigInt, MultipliesByPowersOfFiveBeyondTheTable) {
  for (uint32_t k : {0u, 3u, 4u, 511u, 512u, 2047u, 2048u, 5000u}) {
    KvBigInt a(7);
    a.multiplyByPowerOfFive(k);
    KvBigInt b(7);
    for (uint32_t i = 0; i < k; ++i)
      b.multiplyAdd(5, 0);
    EXPECT_EQ(a.compare(b), 0) << k;
  }
}

TEST(KvBigInt, GrowsFromInlineWordsToTheHeap) {
  KvBigInt a(1);
  EXPECT_FALSE(a.isOnHeap());
  a.shiftLeft(32 * 79);
  EXPECT_EQ(a.length(), 80u);
  EXPECT_FALSE(a.isOnHeap());
  a.shiftLeft(32);
  EXPECT_TRUE(a.isOnHeap());
  EXPECT_EQ(a.capacity(), 160u);
  EXPECT_EQ(a.word(80), 1u);
  a.reserve(1000);
  EXPECT_EQ(a.capacity(), 1000u);
  EXPECT_EQ(a.word(80), 1u);
  a.release();
  EXPECT_FALSE(a.isOnHeap());
  EXPECT_TRUE(a.isZero());
}

TEST(KvBigInt, SubtractsAndComparesAcrossWords) {
  KvBigInt a, b;
  a.assign(uint64_t{1} << 32);
  b.assign(1);
  EXPECT_GT(a.compare(b), 0);
  a.subtract(b);
  EXPECT_EQ(a.length(), 1u);
  EXPECT_EQ(a.word(0), 0xFFFFFFFFu);
  EXPECT_LT(b.compare(a), 0);
  a.subtract(a);
  EXPECT_TRUE(a.isZero());
}

}  // namespace

}  // namespace kvdoubleconversiontest
