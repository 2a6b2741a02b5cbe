#include "KvGiPalettes.h"

#include <gtest/gtest.h>

#include <cstdint>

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
