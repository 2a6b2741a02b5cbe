#include "KvCmEntityColor.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "KvResult.h"
#include "KvTestSupport.h"

namespace kvcmentitycolortest {

namespace {

uint32_t afterAssignColorIndex(int16_t index) {
  KvCmEntityColor c;
  c.assignColorIndex(index);
  return c.color();
}

TEST(KvCmEntityColor, ColorIndexSetsTheMethodItStandsFor) {
  struct Case {
    int16_t index;
    uint32_t expected;
  } const cases[] = {
      {0, 0xC1000000},   {1, 0xC3000001},   {7, 0xC3000007},
      {255, 0xC30000FF}, {256, 0xC0000000}, {257, 0xC8000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(afterAssignColorIndex(c.index), c.expected) << c.index;

  for (int16_t refused : {int16_t(258), int16_t(-1), int16_t(-32768)}) {
    KvCmEntityColor c(0xC2102030);
    EXPECT_EQ(errorRaisedBy([&] { c.assignColorIndex(refused); }), eInvalidInput) << refused;
    EXPECT_EQ(c.color(), 0xC2102030u) << "a refused index leaves the colour";
  }
}

TEST(KvCmEntityColor, AssignColorNormalisesEachMethod) {
  struct Case {
    uint32_t before;
    uint32_t argument;
    uint32_t expected;
  } const cases[] = {
      {0xC3000005, 0xC0123456, 0xC0000000},  // by layer drops the value bits
      {0xC3000005, 0xC1FFFFFF, 0xC1000000},
      {0xC3000005, 0xC2123456, 0xC2123456},  // true colour kept unchanged
      {0xC2FFFFFF, 0xC3000009, 0xC3000009},
      {0xC2FFFFFF, 0xC3000000, 0xC1000000},  // index 0 is by block
      {0xC2FFFFFF, 0xC3000100, 0xC0000000},  // 256 by layer
      {0xC2FFFFFF, 0xC3000101, 0xC8000000},  // 257 none
      {0xC2FFFFFF, 0xC4AB0012, 0xC4000012},  // by pen keeps the low 16 bits only
      {0xC2FFFFFF, 0xC5123456, 0xC3000007},  // foreground is stored as index 7
      {0xC2FFFFFF, 0xC7000003, 0xC7000003},
      {0xC2FFFFFF, 0xC700FFFF, 0xC0000000},  // frozen index -1: by layer
      {0xC2FFFFFF, 0xC700FFFE, 0xC1000000},  // frozen index -2: by block
      {0xC2FFFFFF, 0xC8123456, 0xC8000000},
  };
  for (const Case& c : cases) {
    KvCmEntityColor color(c.before);
    color.assignColor(c.argument);
    EXPECT_EQ(color.color(), c.expected) << std::hex << c.argument;
  }

  for (uint32_t refused : {0xC6000000u, 0xBF000000u, 0xC9000000u, 0x00FF0000u, 0xC3000102u}) {
    KvCmEntityColor color(0xC3000005);
    EXPECT_EQ(errorRaisedBy([&] { color.assignColor(refused); }), eInvalidInput)
        << std::hex << refused;
    EXPECT_EQ(color.color(), 0xC3000005u);
  }
}

TEST(KvCmEntityColor, ChangeMethodKeepsTheIndexOnlyForIndexMethods) {
  struct Case {
    uint32_t before;
    uint8_t method;
    uint32_t expected;
  } const cases[] = {
      {0xC3000005, 0xC7, 0xC7000005}, {0xC3000005, 0xC2, 0xC2000000},
      {0xC2123456, 0xC3, 0xC3003456}, {0xC2123456, 0xC4, 0xC4003456},
      {0xC3000005, 0xC0, 0xC0000000}, {0xC3000005, 0xC1, 0xC1000000},
      {0xC3000005, 0xC8, 0xC8000000}, {0xC2123456, 0xC5, 0xC3000007},
  };
  for (const Case& c : cases) {
    KvCmEntityColor color(c.before);
    color.changeMethod(c.method);
    EXPECT_EQ(color.color(), c.expected) << std::hex << unsigned(c.method);
  }
  for (uint8_t refused : {uint8_t(0xC6), uint8_t(0xBF), uint8_t(0xC9), uint8_t(0)}) {
    KvCmEntityColor color(0xC3000005);
    EXPECT_EQ(errorRaisedBy([&] { color.changeMethod(refused); }), eInvalidInput);
    EXPECT_EQ(color.color(), 0xC3000005u);
  }
}

TEST(KvCmEntityColor, IndexValueByMethod) {
  struct Case {
    uint32_t packed;
    int16_t expected;
  } const cases[] = {
      {0xC0000000, 256}, {0xC1000000, 0},   {0xC2FF0000, 1}, {0xC2FFFFFF, 7},
      {0xC3000042, 66},  {0xC4000012, 7},   {0xC5000000, 7}, {0xC6000000, 0},
      {0xC7000009, 9},   {0xC8000000, 257}, {0x12345678, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvCmEntityColor(c.packed).indexValue(), c.expected) << std::hex << c.packed;
}

TEST(KvCmEntityColor, DefaultsAreTrueBlackAndOpaque) {
  EXPECT_EQ(KvCmEntityColor().color(), 0xC2000000u);
  EXPECT_EQ(KvCmTransparency().serializeOut(), 0x020000FFu);
  EXPECT_EQ(KvCmTransparency().method(), KvCmTransparency::kByAlpha);
  EXPECT_EQ(KvCmTransparency().alpha(), 255);
}

TEST(KvCmPalette, EntriesOfTheDarkBackgroundTable) {
  struct Case {
    int32_t index;
    uint32_t rgb;
  } const cases[] = {
      {0, 0x000000},
      {1, 0xFF0000},
      {2, 0xFFFF00},
      {3, 0x00FF00},
      {4, 0x00FFFF},
      {5, 0x0000FF},
      {6, 0xFF00FF},
      {7, 0xFFFFFF},
      {8, 0x808080},
      {9, 0xC0C0C0},
      {10, 0xFF0000},
      {11, 0xFF7F7F},
      {12, 0xCC0000},
      {13, 0xCC6666},
      {14, 0x990000},
      {18, 0x4C0000},
      {19, 0x4C2626},
      {20, 0xFF3F00},
      {30, 0xFF7F00},
      {40, 0xFFBF00},
      {50, 0xFFFF00},
      {90, 0x00FF00},
      {130, 0x00FFFF},
      {170, 0x0000FF},
      {210, 0xFF00FF},
      {249, 0x4C262F},
      {250, 0x333333},
      {251, 0x5B5B5B},
      {252, 0x848484},
      {253, 0xADADAD},
      {254, 0xD6D6D6},
      {255, 0xFFFFFF},
      // Only the low byte selects the entry, so no index reads outside the table.
      {256, 0x000000},
      {259, 0x00FF00},
      {-1, 0xFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvcmLookupRgb(c.index), c.rgb) << c.index;
}

TEST(KvCmPalette, NearestIndexOfPureColoursGraysAndTies) {
  struct Case {
    uint8_t r, g, b;
    int16_t expected;
  } const cases[] = {
      {255, 0, 0, 1},  // red is also index 10: the lower index wins
      {255, 255, 0, 2},
      {0, 255, 0, 3},
      {0, 255, 255, 4},
      {0, 0, 255, 5},
      {255, 0, 255, 6},
      {255, 255, 255, 7},  // white is also index 255
      // Black (index 0) is never an answer; the darkest shades of red (18), green (98) and blue
      // (178) lie 76 away, nearer than gray 51, and the lowest of them wins.
      {0, 0, 0, 18},
      {128, 128, 128, 8},
      {192, 192, 192, 9},
      {51, 51, 51, 250},
      {214, 214, 214, 254},
      {130, 130, 130, 8},  // nearer 128 than 132
      {131, 131, 131, 252},
      {112, 112, 112, 8},  // 16 from 128, 20 from 132, 21 from 91
      {112, 113, 112, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvcmNearestColorIndex(c.r, c.g, c.b), c.expected)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// The search keeps its last answers: colours asked again, among enough others to displace some,
// get the index a search of the whole palette gives.
TEST(KvCmPalette, NearestIndexAskedAgainIsTheSearchedOne) {
  const auto searched = [](uint8_t r, uint8_t g, uint8_t b) {
    int16_t best = 1;
    int bestDistance = 1 << 30;
    for (int16_t i = 1; i < 256; ++i) {
      const uint32_t rgb = kvcmLookupRgb(i);
      const int dr = int(rgb >> 16 & 0xFF) - r;
      const int dg = int(rgb >> 8 & 0xFF) - g;
      const int db = int(rgb & 0xFF) - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 2048; ++k) {
      const int at = pass == 0 ? k : 2047 - k;
      const uint8_t r = uint8_t(at * 37), g = uint8_t(at * 91 + 7), b = uint8_t(at * 13 % 251);
      ASSERT_EQ(kvcmNearestColorIndex(r, g, b), searched(r, g, b))
          << int(r) << "," << int(g) << "," << int(b) << " pass " << pass;
    }
  }
}

TEST(KvCmPalette, TrueColourOfEveryIndexComesBackExactly) {
  for (int16_t i = 1; i <= 255; ++i) {
    const uint32_t rgb = kvcmLookupRgb(i);
    KvCmEntityColor c;
    c.assignRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    const int16_t nearest = c.indexValue();
    ASSERT_GE(nearest, 1);
    ASSERT_LE(nearest, i) << "the lowest index of an equal colour";
    EXPECT_EQ(kvcmLookupRgb(nearest), rgb) << i;
    KvCmEntityColor back;
    back.assignColorIndex(nearest);
    EXPECT_EQ(kvcmLookupRgb(back.indexValue()), rgb) << i;
  }
}

}  // namespace

}  // namespace kvcmentitycolortest
