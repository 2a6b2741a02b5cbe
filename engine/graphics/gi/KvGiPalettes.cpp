#include "KvGiPalettes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

using Palette = std::array<uint32_t, 256>;

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
uint32_t gray(uint32_t n) { return rgb(n, n, n); }

// What tells the three tables apart: the brightness of the five shade pairs of every hue, the
// entries outside the hues, and the entries whose middle channel is rounded up rather than cut.
struct TableRule {
  double levels[5];
  uint32_t entry0, entry7, entry9;
  uint32_t lastGrays[6];  // entries 250-255
  std::initializer_list<int> roundedUp;
};

// The fully saturated hue of step h (15 degrees each, from red): two primaries and the ramp
// between them.
void hueChannels(int h, double c[3]) {
  const int sector = h / 4;
  const double f = (h % 4) / 4.0;
  const double table[6][3] = {{1, f, 0},     {1 - f, 1, 0}, {0, 1, f},
                              {0, 1 - f, 1}, {f, 0, 1},     {1, 0, 1 - f}};
  for (int k = 0; k < 3; ++k)
    c[k] = table[sector][k];
}

Palette makeTable(const TableRule& rule) {
  Palette p{};
  p[0] = rule.entry0;
  const uint32_t primaries[6] = {rgb(255, 0, 0),   rgb(255, 255, 0), rgb(0, 255, 0),
                                 rgb(0, 255, 255), rgb(0, 0, 255),   rgb(255, 0, 255)};
  for (int i = 0; i < 6; ++i)
    p[std::size_t(i + 1)] = primaries[i];
  p[7] = rule.entry7;
  p[8] = gray(128);
  p[9] = rule.entry9;
  for (int h = 0; h < 24; ++h) {
    double c[3];
    hueChannels(h, c);
    for (int s = 0; s < 10; ++s) {
      const int index = 10 + 10 * h + s;
      const double v = rule.levels[s / 2];
      uint32_t channel[3];
      for (int k = 0; k < 3; ++k)
        channel[k] = uint32_t(s % 2 == 0 ? v * c[k] : v * (c[k] + 1.0) / 2.0);
      if (std::find(rule.roundedUp.begin(), rule.roundedUp.end(), index) != rule.roundedUp.end()) {
        // The channel that is neither the largest nor the smallest.
        int middle = 0;
        for (int k = 0; k < 3; ++k) {
          const int a = (k + 1) % 3, b = (k + 2) % 3;
          if ((channel[k] >= channel[a] && channel[k] <= channel[b]) ||
              (channel[k] <= channel[a] && channel[k] >= channel[b]))
            middle = k;
        }
        ++channel[middle];
      }
      p[std::size_t(index)] = rgb(channel[0], channel[1], channel[2]);
    }
  }
  for (int i = 0; i < 6; ++i)
    p[std::size_t(250 + i)] = gray(rule.lastGrays[i]);
  return p;
}

}  // namespace

const uint32_t* kvgiDarkBackgroundPalette() {
  static const Palette palette = makeTable(
      {{255, 204, 153, 127, 76}, gray(0), gray(255), gray(192), {51, 91, 132, 173, 214, 255}, {}});
  return palette.data();
}

const uint32_t* kvgiLightBackgroundPalette() {
  static const Palette palette = makeTable(
      {{255, 165, 127, 76, 38},
       gray(255),
       gray(0),
       gray(192),
       {0, 45, 91, 137, 183, 179},
       {33, 42, 43, 62, 63, 73, 113, 122, 123, 142, 143, 153, 193, 202, 203, 222, 223, 233}});
  return palette.data();
}

const uint32_t* kvgiPlotPalette() {
  static const Palette palette = makeTable(
      {{255, 221, 184, 149, 114},
       gray(0),
       gray(0),
       gray(220),
       {84, 118, 152, 186, 219, 250},
       {37,  39,  46,  47,  48,  49,  66,  67,  68,  69,  77,  79,  117, 119, 126, 127, 128, 129,
        146, 147, 148, 149, 157, 159, 197, 199, 206, 207, 208, 209, 226, 227, 228, 229, 237, 239}});
  return palette.data();
}

bool kvgiIsLightColour(uint32_t colour) {
  return (colour & 0xFF) >= 128 || (colour >> 8 & 0xFF) >= 128 || (colour >> 16 & 0xFF) >= 128;
}

const uint32_t* kvgiPaletteForBackground(uint32_t background) {
  return kvgiIsLightColour(background) ? kvgiLightBackgroundPalette() : kvgiDarkBackgroundPalette();
}
