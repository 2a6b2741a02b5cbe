// The extents calculator through which oblique shape-font text is measured: the extents
// calculator in all but the regeneration kind it reports to what is drawn into it. A shape font
// drawn for extents gives each glyph's upright box; under this kind it draws its strokes, so the
// box follows the slanted ink.
#ifndef KV_GI_FOR_OBLIQUE_EXT_CALC_H
#define KV_GI_FOR_OBLIQUE_EXT_CALC_H

#include <cstdint>

#include "KvGiExtCalc.h"

// Held on the stack, one per measuring, like the calculator it extends.
class KvGiForObliqueExtCalc : public KvGiExtCalc {
 public:
  static constexpr int32_t kRegenKind = 4;
  // The world and viewport drawing faces both report the vectorizer's kind.
  KvGiForObliqueExtCalc() { setRegenKind(kRegenKind); }
};

#endif  // KV_GI_FOR_OBLIQUE_EXT_CALC_H
