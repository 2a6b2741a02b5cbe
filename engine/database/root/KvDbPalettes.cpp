#include "KvDbPalettes.h"

#include "KvGiPalettes.h"

const uint32_t* kvdbPaletteForBackground(uint32_t background) {
  return kvgiPaletteForBackground(background);
}

const uint32_t* kvdbAlternateLightPalette() { return kvgiPlotPalette(); }
