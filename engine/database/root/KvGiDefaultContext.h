// The drawing context's text services without a database: the default text style, and text and
// shapes measured and drawn with the glyphs of their real fonts (SHX shapes and TrueType
// outlines). Contexts of a database derive from it for everything a database decides.
#pragma once

#include <cstdint>

#include "KvGiContext.h"
#include "KvRuntimeTypes.h"

class KvGePoint3d;
class KvGiTextStyle;

class KvGiDefaultContext : public KvGiContext {
  KV_RX_DECLARE_MEMBERS(KvGiDefaultContext)
 public:
  // "simplex.shx", no big font, size 1, width factor 1, oblique 0, tracking 0 (which the style
  // raises to its least, 0.75), and none of backward, upside down, vertical, overline, underline.
  void defaultTextStyle(KvGiTextStyle& style) const override;
  // The box of the text from its glyphs, in the style's units (height, width factor, oblique,
  // tracking); the end is where text drawn next would start. The style's fonts are loaded in a
  // copy when it has none loaded. An empty text gives the corners and the end (0, 0, 0).
  void textBox(const KvGiTextStyle& style, const KvChar* characters, int32_t length, uint32_t flags,
               KvGePoint3d& minCorner, KvGePoint3d& maxCorner, KvGePoint3d* endPosition) override;
  // The box of one shape of a shape-file style, unmirrored; (0, 0, 0) twice when it is empty.
  void shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber, KvGePoint3d& minCorner,
                       KvGePoint3d& maxCorner) override;
};

// Measures as KvGiDefaultContext::textBox does. Raw text takes "%%" codes as they stand
// (flags bit 0x4). False when the style has no font to measure with (the outputs are then
// zero).
bool kvdbMeasureTextWithFonts(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                              uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                              KvGePoint3d* endPosition);

// Drawing contexts without metrics of their own measure with the glyphs of the real fonts from
// the root module's load to its unload (kvgiWithdrawTextMeasurer); a style without a font to
// measure with is measured with the fallback font. Needs the runtime's service dictionary.
void kvdbProvideFontTextMeasurer();
