#include "KvGiPalettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "KvCmEntityColor.h"

namespace kvgipalettestest {

namespace {

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

}  // namespace

// A background with any channel of 128 or more is light.
TEST(KvGiPalettes, TheBackgroundChoosesTheTable) {
  const struct {
    uint32_t background;
    bool light;
  } cases[] = {{rgb(128, 0, 0), true},      {rgb(0, 128, 0), true}, {rgb(0, 0, 128), true},
               {rgb(127, 127, 127), false}, {rgb(0, 0, 0), false},  {rgb(255, 255, 255), true},
               {0xFF000000u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.background);
    EXPECT_EQ(kvgiPaletteForBackground(c.background),
              c.light ? kvgiLightBackgroundPalette() : kvgiDarkBackgroundPalette());
  }
}

// The dark-background table is the drawing's own colour-index table, packed red first.
TEST(KvGiPalettes, DarkBackgroundTableIsTheColourIndexTable) {
  const uint32_t* dark = kvgiDarkBackgroundPalette();
  EXPECT_EQ(dark[0], rgb(0, 0, 0));
  for (int32_t i = 1; i < 256; ++i) {
    const uint32_t aci = kvcmLookupRgb(i);  // red in the high byte
    EXPECT_EQ(dark[i], rgb(aci >> 16 & 0xFF, aci >> 8 & 0xFF, aci & 0xFF)) << i;
  }
}

// Entries worked out by hand from the shade levels of each table: for hue step h and shade s,
// an even shade is level x channel, an odd one level x (channel + 1) / 2, cut to integers, with
// the listed entries' middle channel one higher.
TEST(KvGiPalettes, LightTablesHaveTheirOwnShadesAndGrays) {
  const uint32_t* light = kvgiLightBackgroundPalette();
  const uint32_t* alternate = kvgiPlotPalette();
  const struct {
    const uint32_t* table;
    int index;
    uint32_t colour;
  } cases[] = {
      {light, 0, rgb(255, 255, 255)},     {light, 7, rgb(0, 0, 0)},
      {light, 9, rgb(192, 192, 192)},     {light, 10, rgb(255, 0, 0)},
      {light, 12, rgb(165, 0, 0)},      // level 165
      {light, 13, rgb(165, 82, 82)},    // odd shade: halfway to white at that level
      {light, 42, rgb(165, 124, 0)},    // 123.75 rounded up
      {light, 41, rgb(255, 223, 127)},  // odd shade of hue 3 at 255: (255, 223.1, 127.5)
      {light, 19, rgb(38, 19, 19)},       {light, 250, rgb(0, 0, 0)},
      {light, 255, rgb(179, 179, 179)},   {alternate, 0, rgb(0, 0, 0)},
      {alternate, 7, rgb(0, 0, 0)},       {alternate, 8, rgb(128, 128, 128)},
      {alternate, 9, rgb(220, 220, 220)}, {alternate, 37, rgb(149, 112, 74)},  // 111.75 rounded up
      {alternate, 36, rgb(149, 74, 0)},   {alternate, 130, rgb(0, 255, 255)},
      {alternate, 250, rgb(84, 84, 84)},  {alternate, 255, rgb(250, 250, 250)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.table[c.index], c.colour);
  }
  // The six primaries and gray 128 are the same in all three.
  for (const int i : {1, 2, 3, 4, 5, 6, 8}) {
    EXPECT_EQ(light[i], kvgiDarkBackgroundPalette()[i]);
    EXPECT_EQ(alternate[i], kvgiDarkBackgroundPalette()[i]);
  }
}

}  // namespace kvgipalettestest

namespace kvgipalettestest {

namespace {

// One table worked out from its levels, grays and the entries whose middle channel is one
// higher, independently of how the tables are stored.
struct PaletteRecipe {
  const uint32_t* table;
  double levels[5];
  uint32_t index0, index7, gray9;
  uint32_t grays[6];
  std::vector<int> middleUp;
};

uint32_t expectedEntry(const PaletteRecipe& recipe, int index) {
  const auto gray = [](uint32_t n) { return rgb(n, n, n); };
  static const uint32_t kPrimaries[] = {0, rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 255, 0),
                                        rgb(0, 255, 255), rgb(0, 0, 255), rgb(255, 0, 255)};
  if (index == 0) return recipe.index0;
  if (index >= 1 && index <= 6) return kPrimaries[index];
  if (index == 7) return recipe.index7;
  if (index == 8) return gray(128);
  if (index == 9) return recipe.gray9;
  if (index >= 250) return gray(recipe.grays[index - 250]);
  const int hue = (index - 10) / 10;
  const int shade = (index - 10) % 10;
  // The fully saturated hue, walking red, yellow, green, cyan, blue, magenta in quarter steps.
  const double f = (hue % 4) / 4.0;
  double c[3];
  switch (hue / 4) {
    case 0: c[0] = 1, c[1] = f, c[2] = 0; break;
    case 1: c[0] = 1 - f, c[1] = 1, c[2] = 0; break;
    case 2: c[0] = 0, c[1] = 1, c[2] = f; break;
    case 3: c[0] = 0, c[1] = 1 - f, c[2] = 1; break;
    case 4: c[0] = f, c[1] = 0, c[2] = 1; break;
    default: c[0] = 1, c[1] = 0, c[2] = 1 - f; break;
  }
  const double level = recipe.levels[shade / 2];
  uint32_t channel[3];
  for (int k = 0; k < 3; ++k)
    channel[k] = uint32_t(shade % 2 == 0 ? level * c[k] : level * (c[k] + 1) / 2);
  if (std::find(recipe.middleUp.begin(), recipe.middleUp.end(), index) != recipe.middleUp.end()) {
    for (int k = 0; k < 3; ++k) {
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      const bool middle = (channel[k] > channel[a] && channel[k] < channel[b]) ||
                          (channel[k] < channel[a] && channel[k] > channel[b]);
      if (middle) ++channel[k];
    }
  }
  return rgb(channel[0], channel[1], channel[2]);
}

}  // namespace

TEST(KvGiPalettes, EveryEntryFollowsItsTablesLevelsAndGrays) {
  const PaletteRecipe recipes[] = {
      {kvgiDarkBackgroundPalette(),
       {255, 204, 153, 127, 76},
       rgb(0, 0, 0),
       rgb(255, 255, 255),
       rgb(192, 192, 192),
       {51, 91, 132, 173, 214, 255},
       {}},
      {kvgiLightBackgroundPalette(),
       {255, 165, 127, 76, 38},
       rgb(255, 255, 255),
       rgb(0, 0, 0),
       rgb(192, 192, 192),
       {0, 45, 91, 137, 183, 179},
       {33, 42, 43, 62, 63, 73, 113, 122, 123, 142, 143, 153, 193, 202, 203, 222, 223, 233}},
      {kvgiPlotPalette(),
       {255, 221, 184, 149, 114},
       rgb(0, 0, 0),
       rgb(0, 0, 0),
       rgb(220, 220, 220),
       {84, 118, 152, 186, 219, 250},
       {37,  39,  46,  47,  48,  49,  66,  67,  68,  69,  77,  79,  117, 119, 126, 127, 128, 129,
        146, 147, 148, 149, 157, 159, 197, 199, 206, 207, 208, 209, 226, 227, 228, 229, 237, 239}},
  };
  for (size_t t = 0; t < std::size(recipes); ++t)
    for (int i = 0; i < 256; ++i) EXPECT_EQ(recipes[t].table[i], expectedEntry(recipes[t], i))
                                      << "table " << t << " index " << i;
}

}  // namespace kvgipalettestest
