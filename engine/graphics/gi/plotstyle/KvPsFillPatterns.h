// The hatch lines of the eight patterned plot-style fills (fill styles 65 to 72; 64 is solid and
// 73 the object's own fill), at a scale: one unit of the patterns is the scale.
#ifndef KV_PS_FILL_PATTERNS_H
#define KV_PS_FILL_PATTERNS_H

#include <cstdint>

#include "KvArray.h"
#include "KvHatchPatternLine.h"

constexpr int16_t kKvPsFillSolid = 64;
constexpr int16_t kKvPsFillFirstPattern = 65;
constexpr int16_t kKvPsFillLastPattern = 72;
constexpr int16_t kKvPsFillPatternCount = 8;

// Empties the array, then gives it the lines of the style; any style but 65 to 72 leaves it
// empty.
void kvPsBuildFillPattern(int16_t fillStyle, KvArray<KvHatchPatternLine>& pattern, double scale);
// Builds style first + i into patterns[i] for i below count. KvError eNullPtr for no array;
// eInvalidIndex for a style outside 64 to 72, the arrays before it already built.
void kvPsBuildFillPatterns(KvArray<KvHatchPatternLine>* patterns, double scale, int16_t first,
                           int32_t count);

#endif  // KV_PS_FILL_PATTERNS_H
