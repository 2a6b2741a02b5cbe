#include "KvDbDwgVersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "KvRoundToInt.h"

namespace kvdbdwgversiontest {

namespace {

struct FromStringCase {
  const char* text;
  int32_t version;
};

const FromStringCase kFromString[] = {
    {"AC1009", 16},
    {"AC1010", 17},
    {"AC1011", 18},
    {"AC1012", 19},
    {"AC1013", 20},
    {"AC1014", 21},
    {"AC1015", 23},
    {"AC1500", 22},
    {"AC402b", 25},
    {"AC1018", 25},
    {"AC701a", 26},
    {"AC1021", 27},
    {"AC1024", 29},
    {"AC1027", 31},
    {"AC1032", 33},
    {"AC1.2", 0},
    {"AC1.40", 0},
    {"AC1.50", 0},
    {"AC2.10", 5},
    {"AC2.21", 6},
    {"AC2.22", 7},
    {"AC1001", 8},
    {"AC1002", 9},
    {"AC1003", 10},
    {"AC1004", 11},
    {"AC1005", 12},
    {"AC1006", 13},
    {"AC1007", 14},
    {"AC1008", 15},
    // Anything else, and the same strings in another case or with more or fewer characters.
    {"ac1015", 32766},
    {"AC1015 ", 32766},
    {"AC101", 32766},
    {"AC402B", 32766},
    {"AC1019", 32766},
    {"AC1.4", 32766},
    {"", 32766},
    {"AC1000", 32766},
    {"AC1017", 32766},
};

struct ToStringCase {
  int32_t version;
  const char* text;
};

const ToStringCase kToString[] = {
    {9, "AC1002"},
    {10, "AC1003"},
    {11, "AC1004"},
    {13, "AC1006"},
    {16, "AC1009"},
    {19, "AC1012"},
    {20, "AC1013"},
    {21, "AC1014"},
    {22, "AC1500"},
    {23, "AC1015"},
    {24, "AC1018"},
    {25, "AC1018"},
    {26, "AC701a"},
    {27, "AC1021"},
    {29, "AC1024"},
    {31, "AC1027"},
    {33, "AC1032"},
    // Versions that are read but never written, gaps and out-of-range numbers.
    {0, ""},
    {5, ""},
    {8, ""},
    {12, ""},
    {14, ""},
    {15, ""},
    {17, ""},
    {18, ""},
    {28, ""},
    {30, ""},
    {32, ""},
    {34, ""},
    {32766, ""},
    {-1, ""},
};

}  // namespace

TEST(KvDbDwgVersion, VersionOfEachString) {
  for (const FromStringCase& c : kFromString)
    EXPECT_EQ(kvdbDwgVersionFromString(c.text), c.version) << '"' << c.text << '"';
  EXPECT_EQ(kvdbDwgVersionFromString(nullptr), KvDb::kDwgUnknown);
}

TEST(KvDbDwgVersion, StringOfEachVersion) {
  for (const ToStringCase& c : kToString)
    EXPECT_EQ(std::string(kvdbDwgVersionString(c.version)), c.text) << c.version;
}

TEST(KvDbDwgVersion, EveryWrittenStringReadsBackAsAVersionWrittenThatWay) {
  for (int32_t v = -2; v < 40; ++v) {
    const std::string text = kvdbDwgVersionString(v);
    if (text.empty()) continue;
    EXPECT_EQ(kvdbDwgVersionString(kvdbDwgVersionFromString(text.c_str())), text) << v;
  }
}

TEST(KvRoundToInt, HalvesAwayFromZeroAndClampsToTheRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {0.49999999999999994, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.4999999999999998, 1},
      {2.5, 3},
      {-2.5, -3},
      {3.5, 4},
      {-3.49, -3},
      {2147483646.5, kMax},
      {2147483647.0, kMax},
      {2147483647.4, kMax},
      {3e9, kMax},
      {1e300, kMax},
      {std::numeric_limits<double>::infinity(), kMax},
      {-2147483647.5, kMin},
      {-2147483648.0, kMin},
      {-2147483648.4, kMin},
      {-3e9, kMin},
      {-std::numeric_limits<double>::infinity(), kMin},
      {-2147483646.5, -2147483647},
      {std::nan(""), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvRoundToInt(c.value), c.expected) << c.value;
}

}  // namespace kvdbdwgversiontest
