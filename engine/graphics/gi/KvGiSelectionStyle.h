// How selected geometry is shown: four entries (the selection and the hover highlight, each for
// two kinds of geometry), each of two parts around a middle word.
#ifndef KV_GI_SELECTION_STYLE_H
#define KV_GI_SELECTION_STYLE_H

#include <cstdint>

#include "KvCmEntityColor.h"

struct KvGiSelectionStylePart {
  // Bit 0x4: the part takes the host's selection colour; bit 0x8 belongs to the entry it is in
  // and survives a copy between entries.
  uint32_t flags = 0;
  KvCmEntityColor colour;
  uint8_t value = 0;
};

struct KvGiSelectionStyleEntry {
  KvGiSelectionStylePart first;
  uint32_t middle = 0;
  KvGiSelectionStylePart second;
};

struct KvGiSelectionStyle {
  static constexpr int kEntryCount = 4;
  KvGiSelectionStyleEntry entries[kEntryCount];
};

#endif  // KV_GI_SELECTION_STYLE_H
