#include "KvFallbackFont.h"

#include <algorithm>
#include <cmath>

#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvGiTextStyle.h"
#include "KvTextSymbols.h"

KV_RX_DEFINE_MEMBERS(KvFallbackFont, KvFont, nullptr)

void KvFallbackFont::textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                             KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                             KvGePoint3d* endPosition) {
  minCorner = maxCorner = KvGePoint3d();
  if (endPosition) *endPosition = KvGePoint3d();
  if (!text || length <= 0) return;
  const double h = std::fabs(style.textHeight());
  const double width = h * std::fabs(style.widthFactor());
  if (style.isVertical()) {
    double wide = kAdvance;
    for (int32_t i = 0; i < length; ++i)
      if (kvIsCjkCharacter(text[i])) wide = kWideAdvance;
    minCorner = KvGePoint3d(0.0, -h * length, 0.0);
    maxCorner = KvGePoint3d(width * wide, 0.0, 0.0);
    if (endPosition) *endPosition = KvGePoint3d(0.0, -h * length, 0.0);
    return;
  }
  // Tracking spreads the characters apart as it would the glyphs of a font file.
  const double tracking = style.trackingFactor() > 0.0 ? style.trackingFactor() : 1.0;
  double advance = 0.0;
  for (int32_t i = 0; i < length; ++i)
    advance += width * (kvIsCjkCharacter(text[i]) ? kWideAdvance : kAdvance) * tracking;
  maxCorner = KvGePoint3d(advance, h, 0.0);
  if (endPosition) *endPosition = KvGePoint3d(advance, 0.0, 0.0);
}

void kvdbTextBox(KvGiContext& context, const KvGiTextStyle& style, const KvChar* text,
                 int32_t length, uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                 KvGePoint3d* endPosition) {
  minCorner = maxCorner = KvGePoint3d();
  KvGePoint3d end;
  context.textBox(style, text, length, flags, minCorner, maxCorner, &end);
  const bool measured = minCorner.x != maxCorner.x || minCorner.y != maxCorner.y || end.x != 0.0 ||
                        end.y != 0.0;
  if (!measured && text && length > 0) {
    KvFallbackFont::textBox(style, text, length, minCorner, maxCorner, &end);
  }
  if (endPosition) *endPosition = end;
}
