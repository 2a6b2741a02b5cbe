// Text measured while no font file gives glyph metrics. Layout needs a width for every fragment:
// the fallback font advances each character by a fixed part of the text height (the wide CJK
// characters by a whole height), scaled by the width factor, and its glyphs fill the box from
// the baseline to the text height. Vertical text stacks the characters downwards, one text
// height each.
#ifndef KV_FALLBACK_FONT_H
#define KV_FALLBACK_FONT_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"
#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvGeExtents3d;
class KvGePoint3d;
class KvGiContext;
class KvGiTextStyle;

class KvFallbackFont : public KvFont {
  KV_RX_DECLARE_MEMBERS(KvFallbackFont)

 public:
  // Advances in text heights.
  static constexpr double kAdvance = 0.6;
  static constexpr double kWideAdvance = 1.0;

  bool isShxFont() const override { return false; }
  KvString fontName() const override { return KvString(u"fallback"); }
  // Every character has a glyph: a font fallback never splits text for this font.
  bool hasCharacter(uint32_t) const override { return true; }

  // The box and end point of the text in the style: (0, 0) corners and end for an empty text.
  static void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                      KvGePoint3d& minCorner, KvGePoint3d& maxCorner, KvGePoint3d* endPosition);
};

// The measuring of text layout: the context's box of the text, or the fallback font's when the
// context has no metrics for it (an empty box and no advance for a text that is not empty).
void kvdbTextBox(KvGiContext& context, const KvGiTextStyle& style, const KvChar* text,
                 int32_t length, uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                 KvGePoint3d* endPosition);

#endif  // KV_FALLBACK_FONT_H
