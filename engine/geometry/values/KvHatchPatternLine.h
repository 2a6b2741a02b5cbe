// One family of parallel dashed lines of a hatch pattern.
#ifndef KV_HATCH_PATTERN_LINE_H
#define KV_HATCH_PATTERN_LINE_H

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"

// A hatch keeps its families already scaled and rotated into its plane; the pattern manager
// delivers them as the pattern files define them. The offset is the step from one line to the
// next; dashes are positive, gaps negative, dots 0, none for a continuous line.
struct KvHatchPatternLine {
  double angle = 0.0;
  KvGePoint2d basePoint;
  KvGeVector2d offset;
  KvArray<double> dashes;
};

#endif  // KV_HATCH_PATTERN_LINE_H
