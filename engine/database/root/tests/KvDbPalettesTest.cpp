#include "KvDbPalettes.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace kvdbpalettestest
