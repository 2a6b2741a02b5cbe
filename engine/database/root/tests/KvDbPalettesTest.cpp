#include "KvDbPalettes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>

namespace kvdbpalettestest {

namespace {

uint32_t rgbOf(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

}  // namespace

// The background picks the table by its brightest channel; each table is told apart by the
// entries that differ between them (0, 7, 9, a shade and the last gray).
TEST(KvDbPalettes, BackgroundAndAlternateTablesHaveTheirOwnEntries) {
  const uint32_t* light = kvdbPaletteForBackground(rgbOf(128, 0, 0));
  const uint32_t* dark = kvdbPaletteForBackground(rgbOf(127, 127, 127));
  const uint32_t* alternate = kvdbAlternateLightPalette();
  ASSERT_TRUE(light && dark && alternate);
  EXPECT_EQ(kvdbPaletteForBackground(rgbOf(0, 0, 200)), light);
  EXPECT_EQ(kvdbPaletteForBackground(0), dark);
  const struct {
    const uint32_t* table;
    int index;
    uint32_t colour;
  } cases[] = {
      {light, 0, rgbOf(255, 255, 255)},   {light, 7, rgbOf(0, 0, 0)},
      {light, 42, rgbOf(165, 124, 0)},  // 165 x 0.75 = 123.75, its middle channel one higher
      {light, 255, rgbOf(179, 179, 179)}, {dark, 0, rgbOf(0, 0, 0)},
      {dark, 7, rgbOf(255, 255, 255)},    {dark, 42, rgbOf(204, 153, 0)},  // 204 x 0.75
      {dark, 250, rgbOf(51, 51, 51)},     {alternate, 0, rgbOf(0, 0, 0)},
      {alternate, 7, rgbOf(0, 0, 0)},     {alternate, 9, rgbOf(220, 220, 220)},
      {alternate, 1, rgbOf(255, 0, 0)},   {alternate, 255, rgbOf(250, 250, 250)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.table[c.index], c.colour) << "index " << c.index;
}

namespace {

struct PaletteRule {
  const uint32_t* table;
  double levels[5];
  uint32_t index0, index7, gray9;
  uint32_t lastGrays[6];
  std::set<int> middleRaised;
};

// The entry the tables' rule gives: fully saturated hues in steps of 15 degrees, ten shades of
// each at five levels, even shades the hue itself and odd ones halfway to white.
uint32_t ruleEntry(const PaletteRule& rule, int index) {
  const auto gray = [](uint32_t n) { return rgbOf(n, n, n); };
  static const uint32_t primaries[7] = {0,
                                        rgbOf(255, 0, 0),
                                        rgbOf(255, 255, 0),
                                        rgbOf(0, 255, 0),
                                        rgbOf(0, 255, 255),
                                        rgbOf(0, 0, 255),
                                        rgbOf(255, 0, 255)};
  if (index == 0) return rule.index0;
  if (index <= 6) return primaries[index];
  if (index == 7) return rule.index7;
  if (index == 8) return gray(128);
  if (index == 9) return rule.gray9;
  if (index >= 250) return gray(rule.lastGrays[index - 250]);
  const int hue = (index - 10) / 10;
  const int shade = (index - 10) % 10;
  const int sector = hue / 4;
  const double f = (hue % 4) / 4.0;
  const double sectors[6][3] = {{1, f, 0},     {1 - f, 1, 0}, {0, 1, f},
                                {0, 1 - f, 1}, {f, 0, 1},     {1, 0, 1 - f}};
  const double* c = sectors[sector];
  const double v = rule.levels[shade / 2];
  uint32_t channel[3];
  for (int k = 0; k < 3; ++k)
    channel[k] = uint32_t(shade % 2 == 0 ? v * c[k] : v * (c[k] + 1) / 2);
  if (rule.middleRaised.count(index)) {
    for (int k = 0; k < 3; ++k) {
      const int other1 = (k + 1) % 3, other2 = (k + 2) % 3;
      const bool middle = (channel[k] > channel[other1]) != (channel[k] > channel[other2]);
      if (middle) ++channel[k];
    }
  }
  return rgbOf(channel[0], channel[1], channel[2]);
}

}  // namespace

// Every entry of the three tables follows from the levels, the fixed entries and the list of
// entries whose middle channel is rounded up.
TEST(KvDbPalettes, EveryEntryFollowsTheTablesRule) {
  const uint32_t black = rgbOf(0, 0, 0), white = rgbOf(255, 255, 255);
  const PaletteRule rules[] = {
      {kvdbPaletteForBackground(0),
       {255, 204, 153, 127, 76},
       black,
       white,
       rgbOf(192, 192, 192),
       {51, 91, 132, 173, 214, 255},
       {}},
      {kvdbPaletteForBackground(rgbOf(255, 255, 255)),
       {255, 165, 127, 76, 38},
       white,
       black,
       rgbOf(192, 192, 192),
       {0, 45, 91, 137, 183, 179},
       {33, 42, 43, 62, 63, 73, 113, 122, 123, 142, 143, 153, 193, 202, 203, 222, 223, 233}},
      {kvdbAlternateLightPalette(),
       {255, 221, 184, 149, 114},
       black,
       black,
       rgbOf(220, 220, 220),
       {84, 118, 152, 186, 219, 250},
       {37,  39,  46,  47,  48,  49,  66,  67,  68,  69,  77,  79,  117, 119, 126, 127, 128, 129,
        146, 147, 148, 149, 157, 159, 197, 199, 206, 207, 208, 209, 226, 227, 228, 229, 237, 239}},
  };
  for (size_t t = 0; t < std::size(rules); ++t)
    for (int index = 0; index < 256; ++index)
      EXPECT_EQ(rules[t].table[index], ruleEntry(rules[t], index))
          << "table " << t << " index " << index;
}

}  // namespace kvdbpalettestest
