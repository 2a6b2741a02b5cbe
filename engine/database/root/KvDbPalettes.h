// The colour palettes the database root hands to drawing devices: 256 entries each, packed with
// red in the low byte. The tables themselves belong to the graphics interface, which devices
// below the database use as well.
#ifndef KV_DB_PALETTES_H
#define KV_DB_PALETTES_H

#include <cstdint>

// The light-background table when any of the background's red, green or blue bytes is 0x80 or
// more, else the dark-background table.
const uint32_t* kvdbPaletteForBackground(uint32_t background);
// The alternate light table that layout devices take on a light background when asked.
const uint32_t* kvdbAlternateLightPalette();

#endif  // KV_DB_PALETTES_H
