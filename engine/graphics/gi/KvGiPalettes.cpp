#include "KvGiPalettes.h"

#include <array>
#include <cstddef>

#include "KvCmEntityColor.h"

namespace {

using Palette = std::array<uint32_t, 256>;

// The colour-index palette with entries 0 and 7 as given; made once, on first use.
Palette makePalette(uint32_t entry0, uint32_t entry7) {
  Palette p{};
  for (int32_t i = 0; i < 256; ++i) {
    const uint32_t rgb = kvcmLookupRgb(i);
    p[std::size_t(i)] = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
  }
  p[0] = entry0;
  p[7] = entry7;
  return p;
}

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

const uint32_t* kvgiDarkBackgroundPalette() {
  static const Palette palette = makePalette(kBlack, kWhite);
  return palette.data();
}

const uint32_t* kvgiLightBackgroundPalette() {
  static const Palette palette = makePalette(kWhite, kBlack);
  return palette.data();
}

const uint32_t* kvgiPlotPalette() {
  static const Palette palette = makePalette(kBlack, kBlack);
  return palette.data();
}

bool kvgiIsLightColour(uint32_t colour) {
  return (colour & 0xFF) >= 128 || (colour >> 8 & 0xFF) >= 128 || (colour >> 16 & 0xFF) >= 128;
}

const uint32_t* kvgiPaletteForBackground(uint32_t background) {
  return kvgiIsLightColour(background) ? kvgiLightBackgroundPalette() : kvgiDarkBackgroundPalette();
}
