#include "KvFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kvformattest {

namespace {

constexpr size_t kGuard = 8;

// Formats twice: first with no room at all (which must write nothing and report the length),
// then into a buffer of exactly that length plus a guard that must stay untouched.
template <class C>
std::basic_string<C> formatV(const C* format, va_list args) {
  va_list probe;
  va_copy(probe, args);
  const size_t n = kvrxFormatV(static_cast<C*>(nullptr), 0, format, probe);
  va_end(probe);
  std::basic_string<C> buffer(n + 1 + kGuard, C(0x7F));
  va_list pass;
  va_copy(pass, args);
  const size_t written = kvrxFormatV(buffer.data(), n + 1, format, pass);
  va_end(pass);
  EXPECT_EQ(written, n);
  EXPECT_EQ(buffer[n], C(0));
  EXPECT_EQ(buffer.substr(n + 1), std::basic_string<C>(kGuard, C(0x7F)));
  buffer.resize(n);
  return buffer;
}

std::string narrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = formatV(format, args);
  va_end(args);
  return out;
}

std::u16string wide(const KvChar* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = formatV(format, args);
  va_end(args);
  return out;
}

int32_t narrowEstimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = kvrxFormattedLengthEstimate(format, args);
  va_end(args);
  return n;
}

int32_t wideEstimate(const KvChar* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = kvrxFormattedLengthEstimate(format, args);
  va_end(args);
  return n;
}

// ASCII text in UTF-16, for running one table through both forms.
std::u16string widen(std::string_view s) {
  std::u16string out;
  for (char c : s)
    out += KvChar(static_cast<unsigned char>(c));
  return out;
}

// ------------------------------------------------------------------------------------------
// Tables, each run through the narrow and the wide form

TEST(KvFormatTable, IntegerConversions) {
  const struct {
    const char* format;
    int value;
    const char* expected;
  } cases[] = {
      {"%d", 42, "42"},
      {"%i", -42, "-42"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", -42, "-0042"},
      {"%+d", 42, "+42"},
      {"% d", 42, " 42"},
      {"%+ d", 42, "+42"},
      {"%+d", -42, "-42"},
      {"%.3d", 7, "007"},
      {"%8.3d", -7, "    -007"},
      {"%08.3d", 7, "     007"},
      {"%.0d", 0, ""},
      {"%3.0d|", 0, "   |"},
      {"%+.0d", 0, "+"},
      {"%-+6d|", 5, "+5    |"},
      {"%-06d|", 5, "5     |"},
      {"% 05d", 42, " 0042"},
      {"%d", INT_MIN, "-2147483648"},
      {"%d", INT_MAX, "2147483647"},
      {"%u", -1, "4294967295"},
      {"%+u", 7, "7"},
      {"%x", 255, "ff"},
      {"%X", 255, "FF"},
      {"%x", -1, "ffffffff"},
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%#x", 0, "0"},
      {"%#08x", 255, "0x0000ff"},
      {"%#.4x", 10, "0x000a"},
      {"%o", 8, "10"},
      {"%#o", 8, "010"},
      {"%#o", 0, "0"},
      {"%#.3o", 8, "010"},
      {"%#5o", 8, "  010"},
      {"%hd", 70000, "4464"},
      {"%hu", -1, "65535"},
      {"%hx", 0x12345, "2345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(narrow(c.format, c.value), c.expected);
    EXPECT_EQ(wide(widen(c.format).c_str(), c.value), widen(c.expected));
  }
}

TEST(KvFormatTable, SixtyFourBitAndSizeConversions) {
  const struct {
    const char* format;
    long long value;
    const char* expected;
  } cases[] = {
      {"%I64d", LLONG_MIN, "-9223372036854775808"}, {"%lld", LLONG_MAX, "9223372036854775807"},
      {"%I64d", 1234567890123LL, "1234567890123"},  {"%I64u", -1LL, "18446744073709551615"},
      {"%llu", -1LL, "18446744073709551615"},       {"%I64x", 0x1234567890abLL, "1234567890ab"},
      {"%I64X", 0xDEADBEEFCAFELL, "DEADBEEFCAFE"},  {"%#llo", 8LL, "010"},
      {"%020lld", -5LL, "-0000000000000000005"},    {"%-+14I64d|", 1LL << 40, "+1099511627776|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(narrow(c.format, c.value), c.expected);
    EXPECT_EQ(wide(widen(c.format).c_str(), c.value), widen(c.expected));
  }
  EXPECT_EQ(narrow("%ld|%lx", -3L, 0x123456789abL), "-3|123456789ab");
  EXPECT_EQ(wide(u"%ld|%lx", -3L, 0x123456789abL), u"-3|123456789ab");
  EXPECT_EQ(narrow("%zu", SIZE_MAX), "18446744073709551615");
  EXPECT_EQ(narrow("%zx|%zd", size_t(0x1234), ptrdiff_t(-3)), "1234|-3");
  EXPECT_EQ(wide(u"%zu", SIZE_MAX), u"18446744073709551615");
  EXPECT_EQ(wide(u"%zx|%zd", size_t(0x1234), ptrdiff_t(-3)), u"1234|-3");
}

TEST(KvFormatTable, FloatingPointConversions) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%f", 3.14159, "3.141590"},
      {"%.2f", 2.675, "2.67"},  // 2.675 lies just below the midpoint in binary
      {"%10.3f", -3.14159, "    -3.142"},
      {"%-10.1f|", 2.5, "2.5       |"},
      {"%010.2f", -1.5, "-000001.50"},
      {"%+.1f", 0.25, "+0.2"},
      {"% .1f", 0.75, " 0.8"},
      {"%.0f", 0.5, "0"},
      {"%.0f", 1.5, "2"},
      {"%#.0f", 3.0, "3."},
      {"%f", -0.0, "-0.000000"},
      {"%.1f", 1e20, "100000000000000000000.0"},
      {"%e", 12345.678, "1.234568e+04"},
      {"%E", 0.000123, "1.230000E-04"},
      {"%.0e", 5e10, "5e+10"},
      {"%#.0e", 5e10, "5.e+10"},
      {"%e", 0.0, "0.000000e+00"},
      {"%.3e", 1e-300, "1.000e-300"},
      {"% e", 1.0, " 1.000000e+00"},
      {"%12.2e|", -1234.5, "   -1.23e+03|"},
      {"%g", 100000.0, "100000"},
      {"%g", 1e6, "1e+06"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0.00001, "1e-05"},
      {"%G", 1e-10, "1E-10"},
      {"%.3g", 3.14159, "3.14"},
      {"%.0g", 0.5, "0.5"},
      {"%g", 1e100, "1e+100"},
      {"%#.3g", 1.0, "1.00"},
      {"%g", 2.5, "2.5"},
      {"%f", inf, "inf"},
      {"%E", -inf, "-INF"},
      {"%08f", inf, "     inf"},
      {"%+g", inf, "+inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(narrow(c.format, c.value), c.expected);
    EXPECT_EQ(wide(widen(c.format).c_str(), c.value), widen(c.expected));
  }
}

TEST(KvFormatTable, CharacterConversions) {
  EXPECT_EQ(narrow("%c", 'A'), "A");
  EXPECT_EQ(narrow("%3c", 'A'), "  A");
  EXPECT_EQ(narrow("%-3c|", 'A'), "A  |");
  EXPECT_EQ(narrow("%C|%hc", 'b', 'c'), "b|c");
  EXPECT_EQ(narrow("%lc", u'A'), "A");

  EXPECT_EQ(wide(u"%c", u'A'), u"A");
  EXPECT_EQ(wide(u"%3c", u'A'), u"  A");
  EXPECT_EQ(wide(u"%-3c|", u'A'), u"A  |");
  EXPECT_EQ(wide(u"%c%lc", u'\u20AC', u'\u03A9'), u"\u20AC\u03A9");
  EXPECT_EQ(wide(u"%C|%hc", 'b', 'c'), u"b|c");
}

TEST(KvFormatTable, WideFormStrings) {
  const KvChar* const nullWide = nullptr;
  const char* const nullNarrow = nullptr;
  EXPECT_EQ(wide(u"%s", u"abc"), u"abc");
  EXPECT_EQ(wide(u"%5s|%-5s|", u"abc", u"abc"), u"  abc|abc  |");
  EXPECT_EQ(wide(u"%.2s|%5.1s|%.0s|", u"abc", u"abc", u"abc"), u"ab|    a||");
  EXPECT_EQ(wide(u"%s|%s", u"", u"\u20AC\u00E4"), u"|\u20AC\u00E4");
  EXPECT_EQ(wide(u"%ls|%lS", u"wide", u"Wide"), u"wide|Wide");
  EXPECT_EQ(wide(u"%hs|%S|%hS", "narrow", "N", "hS"), u"narrow|N|hS");
  EXPECT_EQ(wide(u"%3hs|%.1S", "a", "bc"), u"  a|b");
  EXPECT_EQ(wide(u"%hs", "\xE4"), u"\u00E4");  // the system code page reads 0xE4 as U+00E4
  EXPECT_EQ(wide(u"%s|%ls|%hs|%S", nullWide, nullWide, nullNarrow, nullNarrow),
            u"(null)|(null)|(null)|(null)");
  EXPECT_EQ(wide(u"%8s|%-8hs|", nullWide, nullNarrow), u"  (null)|(null)  |");
}

TEST(KvFormatTable, NarrowFormStrings) {
  const KvChar* const nullWide = nullptr;
  const char* const nullNarrow = nullptr;
  EXPECT_EQ(narrow("%s", "abc"), "abc");
  EXPECT_EQ(narrow("%5s|%-5s|", "abc", "abc"), "  abc|abc  |");
  EXPECT_EQ(narrow("%.2s|%5.1s|%.0s|", "abc", "abc", "abc"), "ab|    a||");
  EXPECT_EQ(narrow("%s|%S|%hs|%hS", "a", "b", "c", "d"), "a|b|c|d");
  EXPECT_EQ(narrow("%ls|%lS|%4ls|%.2ls", u"w", u"W", u"x", u"yzz"), "w|W|   x|yz");
  EXPECT_EQ(narrow("%ls", u"\u00E4b"),
            "\xE4"
            "b");
  EXPECT_EQ(narrow("%s|%S|%hs|%ls", nullNarrow, nullNarrow, nullNarrow, nullWide),
            "(null)|(null)|(null)|(null)");
  EXPECT_EQ(narrow("%8s|%-8ls|", nullNarrow, nullWide), "  (null)|(null)  |");
}

TEST(KvFormatTable, StarWidthAndPrecision) {
  EXPECT_EQ(narrow("%*d|", 5, 42), "   42|");
  EXPECT_EQ(narrow("%-*d|", 5, 42), "42   |");
  EXPECT_EQ(narrow("%*d|", -5, 42), "42   |");  // a negative width means left justified
  EXPECT_EQ(narrow("%.*f", 2, 3.14159), "3.14");
  EXPECT_EQ(narrow("%.*f", -1, 1.5), "1.500000");  // a negative precision is no precision
  EXPECT_EQ(narrow("%*.*s|", 6, 2, "abcdef"), "    ab|");
  EXPECT_EQ(narrow("%.*d", 4, 7), "0007");
  EXPECT_EQ(narrow("%0*d", 4, 7), "0007");

  EXPECT_EQ(wide(u"%*d|", 5, 42), u"   42|");
  EXPECT_EQ(wide(u"%*d|", -5, 42), u"42   |");
  EXPECT_EQ(wide(u"%.*f", 2, 3.14159), u"3.14");
  EXPECT_EQ(wide(u"%.*f", -1, 1.5), u"1.500000");
  EXPECT_EQ(wide(u"%*.*ls|", 6, 2, u"abcdef"), u"    ab|");
  EXPECT_EQ(wide(u"%.*d", 4, 7), u"0007");
}

TEST(KvFormatTable, ArgumentsOfMixedSizesAreTakenInOrder) {
  const long long big = -(1LL << 40);
  EXPECT_EQ(narrow("%I64d|%d|%zu|%ls|%s|%c|%.1e|%x|%lld|%hd", big, 7, size_t(9), u"w", "n", 'c',
                   2.5, 255u, 3LL, 65537),
            "-1099511627776|7|9|w|n|c|2.5e+00|ff|3|1");
  EXPECT_EQ(wide(u"%I64d|%d|%zu|%ls|%hs|%c|%.1e|%x|%lld|%hd", big, 7, size_t(9), u"w", "n", u'c',
                 2.5, 255u, 3LL, 65537),
            u"-1099511627776|7|9|w|n|c|2.5e+00|ff|3|1");
}

TEST(KvFormatTable, PercentSignsAndOddFormats) {
  EXPECT_EQ(narrow("100%%"), "100%");
  EXPECT_EQ(narrow("%%d%%%d", 5), "%d%5");
  EXPECT_EQ(narrow(""), "");
  EXPECT_EQ(narrow("abc%"), "abc");  // a lone '%' at the end ends the format
  EXPECT_EQ(narrow("abc%-"), "abc");
  EXPECT_EQ(wide(u"100%%"), u"100%");
  EXPECT_EQ(wide(u"abc%"), u"abc");
  EXPECT_EQ(wide(u"abc%-5"), u"abc");

  int position = -1;
  EXPECT_EQ(narrow("a%nb%d", &position, 7), "ab7");  // 'n' takes its argument
  EXPECT_EQ(wide(u"a%nb%d", &position, 7), u"ab7");

  char out[4] = {'x', 'x', 'x', 'x'};
  va_list none{};
  EXPECT_EQ(kvrxFormatV(out, sizeof out, static_cast<const char*>(nullptr), none), 0u);
  EXPECT_EQ(out[0], 0);
}

// ------------------------------------------------------------------------------------------
// Truncation

template <class C>
size_t formatInto(C* out, size_t capacity, const C* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = kvrxFormatV(out, capacity, format, args);
  va_end(args);
  return n;
}

TEST(KvFormatTruncation, ReturnsTheFullLengthAndWritesAtMostCapacityMinusOne) {
  const std::string full = "hello-12345";
  for (size_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
    SCOPED_TRACE(testing::Message() << "capacity " << capacity);
    const size_t kept = capacity == 0 ? 0 : std::min(capacity - 1, full.size());

    std::string out(capacity + kGuard, 'Z');
    EXPECT_EQ(formatInto(out.data(), capacity, "%s-%d", "hello", 12345), full.size());
    EXPECT_EQ(out.substr(0, kept), full.substr(0, kept));
    if (capacity > 0) {
      EXPECT_EQ(out[kept], '\0');
    }
    const size_t untouched = capacity == 0 ? 0 : kept + 1;
    EXPECT_EQ(out.substr(untouched), std::string(out.size() - untouched, 'Z'));

    std::u16string wout(capacity + kGuard, u'Z');
    EXPECT_EQ(formatInto(wout.data(), capacity, u"%ls-%d", u"hello", 12345), full.size());
    EXPECT_EQ(wout.substr(0, kept), widen(full.substr(0, kept)));
    if (capacity > 0) {
      EXPECT_EQ(wout[kept], u'\0');
    }
    EXPECT_EQ(wout.substr(untouched), std::u16string(wout.size() - untouched, u'Z'));

    // The C library's snprintf has the same contract.
    std::string c(capacity + kGuard, 'Z');
    EXPECT_EQ(std::snprintf(capacity ? c.data() : nullptr, capacity, "%s-%d", "hello", 12345),
              int(full.size()));
    EXPECT_EQ(out, c);
  }
}

// ------------------------------------------------------------------------------------------
// Agreement with the C library over many combinations of flags, widths and precisions

// The wide form runs the same format, except where it names narrow text differently.
template <class T>
void compareWithC(const std::string& format, T value, std::vector<std::string>& mismatches,
                  const std::string& wideFormat = {}) {
  char expected[1024];
  const int n = std::snprintf(expected, sizeof expected, format.c_str(), value);
  ASSERT_GE(n, 0);
  ASSERT_LT(size_t(n), sizeof expected);
  const std::string c(expected, size_t(n));
  const std::string ours = narrow(format.c_str(), value);
  const std::u16string oursWide =
      wide(widen(wideFormat.empty() ? format : wideFormat).c_str(), value);
  if (ours != c || oursWide != widen(c))
    mismatches.push_back(format + ": C gives \"" + c + "\", narrow gives \"" + ours + "\"");
}

void reportMismatches(const std::vector<std::string>& mismatches) {
  std::string shown;
  for (size_t i = 0; i < mismatches.size() && i < 25; ++i)
    shown += "  " + mismatches[i] + "\n";
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first ones:\n" << shown;
}

const char* const kFlags[] = {"", "-", "+", " ", "0", "#", "-+", "+0", " 0", "-#0", "#0", "- "};
const char* const kWidths[] = {"", "1", "7", "24"};
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".4", ".17"};

TEST(KvFormatAgreesWithC, IntegerConversions) {
  const int values[] = {0, 1, -1, 7, -42, 255, 123456789, INT_MIN, INT_MAX};
  const long long longValues[] = {0, -1, LLONG_MIN, LLONG_MAX, 1234567890123LL};
  const int shortValues[] = {70000, -1, 32768, 5};
  std::vector<std::string> mismatches;
  for (const char* conv : {"d", "i", "u", "o", "x", "X"}) {
    const bool signedOrDecimal = conv[0] == 'd' || conv[0] == 'i' || conv[0] == 'u';
    for (const char* flags : kFlags) {
      if (signedOrDecimal && std::string_view(flags).find('#') != std::string_view::npos)
        continue;  // '#' has no meaning for decimal conversions in C
      for (const char* width : kWidths) {
        for (const char* precision : kPrecisions) {
          const std::string base = std::string("%") + flags + width + precision;
          for (int v : values)
            compareWithC(base + conv, v, mismatches);
          for (long long v : longValues)
            compareWithC(base + "ll" + conv, v, mismatches);
          for (int v : shortValues)
            compareWithC(base + "h" + conv, v, mismatches);
        }
      }
    }
  }
  reportMismatches(mismatches);
}

TEST(KvFormatAgreesWithC, FloatingPointConversions) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           0.1,
                           0.5,
                           2.5,
                           0.125,
                           123.456,
                           9.9999e-5,
                           99999.95,
                           1e21,
                           1e-300,
                           DBL_MAX,
                           DBL_MIN,
                           5e-324,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  std::vector<std::string> mismatches;
  for (const char* conv : {"e", "E", "f", "g", "G"}) {
    for (const char* flags : kFlags) {
      for (const char* width : kWidths) {
        for (const char* precision : kPrecisions) {
          const std::string format = std::string("%") + flags + width + precision + conv;
          for (double v : values)
            compareWithC(format, v, mismatches);
        }
      }
    }
  }
  reportMismatches(mismatches);
}

TEST(KvFormatAgreesWithC, NarrowStringsAndCharacters) {
  std::vector<std::string> mismatches;
  for (const char* flags : {"", "-"}) {
    for (const char* width : kWidths) {
      for (const char* precision : kPrecisions) {
        const std::string base = std::string("%") + flags + width + precision;
        for (const char* v : {"", "a", "hello world"})
          compareWithC(base + "s", v, mismatches, base + "hs");
      }
      for (int v : {'a', '~', ' '})
        compareWithC(std::string("%") + flags + width + "c", v, mismatches);
    }
  }
  reportMismatches(mismatches);
}

// ------------------------------------------------------------------------------------------
// The length estimate that sizes the first buffer of setFormatted

TEST(KvFormatEstimate, FollowsTheSizingRules) {
  const char16_t* const nullWide = nullptr;
  const char* const nullNarrow = nullptr;
  const struct {
    const char* what;
    int32_t estimate, expected;
  } cases[] = {
      {"wide ordinary units count 2", wideEstimate(u"ab"), 4},
      {"narrow ordinary bytes count 1", narrowEstimate("ab"), 2},
      {"wide %%", wideEstimate(u"%%"), 2},
      {"narrow %%", narrowEstimate("%%"), 1},
      {"integer", wideEstimate(u"%d", 7), 32},
      {"integer width", wideEstimate(u"%40d", 7), 40},
      {"integer width and precision", wideEstimate(u"%10.30x", 7), 40},
      {"alternate form", wideEstimate(u"%#x", 7), 34},
      {"star width", wideEstimate(u"%*d", 50, 7), 50},
      {"64-bit argument", wideEstimate(u"%I64d%ls", 1LL << 40, u"abcdef"), 38},
      {"ll argument", narrowEstimate("%lld%s", 1LL << 40, "abcdef"), 38},
      {"character", wideEstimate(u"%c", u'a'), 2},
      {"character ignores width", wideEstimate(u"%50c", u'a'), 2},
      {"wide string", wideEstimate(u"%s", u"abc"), 3},
      {"null string", wideEstimate(u"%s", nullWide), 6},
      {"empty string", wideEstimate(u"%s", u""), 1},
      {"string cut to precision", wideEstimate(u"%.2s", u"abcdef"), 2},
      {"string cut to star precision", wideEstimate(u"%.*s", 2, u"abcdef"), 2},
      {"string width", wideEstimate(u"%10s", u"ab"), 10},
      {"narrow string in wide", wideEstimate(u"%hs|%S", "abcd", "ef"), 2 + 4 + 2},
      {"narrow string", narrowEstimate("%s|%S|%hs", "abc", "d", "ef"), 3 + 1 + 1 + 1 + 2},
      {"wide string in narrow", narrowEstimate("%ls", u"abcd"), 4},
      {"null narrow string", narrowEstimate("%s", nullNarrow), 6},
      {"exponent", wideEstimate(u"%e", 1.0), 128},
      {"exponent width and precision", wideEstimate(u"%100.150g", 1.0), 250},
      {"fixed", wideEstimate(u"%f", 1.0), 319},
      {"fixed precision", wideEstimate(u"%.5f", 1.0), 324},
      {"fixed ignores width", wideEstimate(u"%20f", 1.0), 319},
      {"count", wideEstimate(u"%n", static_cast<int*>(nullptr)), 0},
      {"mixed", narrowEstimate("x%dy", 1), 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.estimate, c.expected);
  }
}

}  // namespace

}  // namespace kvformattest
