// The three 256-entry colour palettes a device is given for drawing, packed with red in the low
// byte: the colour-index palette for dark backgrounds (entry 0 black, entry 7 white), the one for
// light backgrounds (entry 0 white, entry 7 black, its shades darker so that they stand out on
// white), and the alternate light palette that layout devices ask for on light backgrounds
// (entries 0 and 7 black, lighter shades).
#ifndef KV_GI_PALETTES_H
#define KV_GI_PALETTES_H

#include <cstdint>

const uint32_t* kvgiDarkBackgroundPalette();
const uint32_t* kvgiLightBackgroundPalette();
const uint32_t* kvgiPlotPalette();
// Whether any of the colour's red, green and blue bytes is 128 or more.
bool kvgiIsLightColour(uint32_t colour);
// The light-background palette for a light background, else the dark one.
const uint32_t* kvgiPaletteForBackground(uint32_t background);

#endif  // KV_GI_PALETTES_H
