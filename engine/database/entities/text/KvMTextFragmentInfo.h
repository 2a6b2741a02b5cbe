// A laid-out MText fragment described as a plain record, for entities that build their own
// pieces from an MText's layout (multiline attributes and the like).
#ifndef KV_MTEXT_FRAGMENT_INFO_H
#define KV_MTEXT_FRAGMENT_INFO_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvString.h"

struct TextProps;

struct MTextFragmentInfo {
  KvGePoint3d location;
  // A tab fragment holds one U+0009; the degree, plus-minus and diameter signs are written as
  // "%%D", "%%P" and "%%C".
  KvString text;
  // For styles that name their font by file; else empty.
  KvString fontName;
  KvString bigFontName;
  double extentsWidth = 0.0;
  double extentsHeight = 0.0;
  double textHeight = 0.0;
  double widthFactor = 1.0;
  double obliqueAngle = 0.0;
  double trackingFactor = 1.0;
  KvCmEntityColor color{uint32_t(KvCmEntityColor::kByColor) << 24};
  uint8_t isVertical = 0;
  uint8_t underlineAsLine = 0;
  uint8_t overlineAsLine = 0;
  uint8_t hasUnderline = 0;
  uint8_t hasOverline = 0;
  uint8_t hasStrike = 0;
  KvGePoint3d underlineSegment[2];
  KvGePoint3d overlineSegment[2];
  KvGePoint3d strikeSegment[2];
  // For styles that name a typeface (or the file name when the typeface is empty).
  KvString typeface;
  int32_t charset = 0;
  uint8_t isBold = 0;
  uint8_t isItalic = 0;
  // 0 the font and big font of the previous fragment, 1 those of the MText's own style, 2 others.
  int32_t fontChange = 0;
  uint8_t endsLine = 0;
  uint8_t endsParagraph = 0;
};

// Fills the record from the fragment (fontChange stays as it is).
void kvdbFillFragmentInfo(const TextProps& fragment, MTextFragmentInfo& info);
// The fragment text as an exploded fragment carries it: U+00B0 as "%%D", U+00B1 as "%%P",
// U+00D8 and U+2205 as "%%C".
KvString kvdbFragmentInfoText(const KvString& text);

#endif  // KV_MTEXT_FRAGMENT_INFO_H
