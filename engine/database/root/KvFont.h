// The font as the text services see it: the runtime's font interface with the kind bits that its
// loaders set. The operations live on the runtime's KvFont, which the graphics interface already
// reaches from below the database root.
#ifndef KV_FONT_H
#define KV_FONT_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"

// Kind bits of a font, as its loader sets them from the file's signature and index.
namespace KvFontKind {
inline constexpr uint32_t kBigFont = 0x1;
inline constexpr uint32_t kUnicodeFont = 0x2;
inline constexpr uint32_t kShapes10 = 0x4;         // shape file of format 1.0
inline constexpr uint32_t kShapes11 = 0x8;         // shape file of format 1.1
inline constexpr uint32_t kPcSymbolShapes = 0x10;  // shape file holding the codes 127 and 248
inline constexpr uint32_t kShapes11Named = 0x100;  // signature "shapes 1.1", always with kShapes11
inline constexpr uint32_t kTrueType = 0x20;
inline constexpr uint32_t kGdtFont = 0x40;  // the built-in GD&T font
// Set by other font classes; they choose the codes of the plus-minus sign and of all three signs.
inline constexpr uint32_t kBit0x80 = 0x80;
inline constexpr uint32_t kBit0x200 = 0x200;
}  // namespace KvFontKind

#endif  // KV_FONT_H
