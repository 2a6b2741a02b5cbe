#ifndef KV_FONT_DESCRIPTOR_H
#define KV_FONT_DESCRIPTOR_H

#include <cstdint>

#include "KvString.h"

// What names a font: the file it comes from, the TrueType typeface, and the typeface's
// Windows-style description word, which drawings store as they are.
struct KvFontDescriptor {
  // Bits of flags.
  static constexpr uint32_t kPitchAndFamilyMask = 0xFFu;  // bits 0-7
  static constexpr uint32_t kCharsetShift = 8;            // bits 8-15
  static constexpr uint32_t kItalicBit = 1u << 24;
  static constexpr uint32_t kBoldBit = 1u << 25;

  uint32_t flags = 0;
  KvString fileName;
  KvString typeface;
  int32_t referenceGlyph = 0;

  bool isBold() const { return (flags & kBoldBit) != 0; }
  bool isItalic() const { return (flags & kItalicBit) != 0; }
  int32_t charset() const { return int32_t((flags >> kCharsetShift) & 0xFFu); }
};

#endif  // KV_FONT_DESCRIPTOR_H
