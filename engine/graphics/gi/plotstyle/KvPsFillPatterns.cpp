#include "KvPsFillPatterns.h"

#include <numbers>

#include "KvRaise.h"

namespace {

constexpr double kPi = std::numbers::pi;

// One family; dash lengths in units of the scale, none for a continuous line.
void addLine(KvArray<KvHatchPatternLine>& pattern, double angle, double baseX, double baseY,
             double offsetX, double offsetY, std::initializer_list<double> dashes, double a) {
  KvHatchPatternLine line;
  line.angle = angle;
  line.basePoint = KvGePoint2d(baseX * a, baseY * a);
  line.offset = KvGeVector2d(offsetX * a, offsetY * a);
  for (double d : dashes) line.dashes.pushBack(d * a);
  pattern.pushBack(line);
}

// The outlines of squares of the side on a grid of 10: two horizontal and two upright dashed
// families, each dash one side.
void squares(KvArray<KvHatchPatternLine>& pattern, double side, double a) {
  addLine(pattern, 0.0, 0, 0, 0, 10, {side, -(10 - side)}, a);
  addLine(pattern, 0.0, 0, side, 0, 10, {side, -(10 - side)}, a);
  addLine(pattern, kPi / 2, 0, 0, 10, 0, {side, -(10 - side)}, a);
  addLine(pattern, kPi / 2, side, 0, 10, 0, {side, -(10 - side)}, a);
}

}  // namespace

void kvPsBuildFillPattern(int16_t fillStyle, KvArray<KvHatchPatternLine>& pattern, double a) {
  pattern.clear();
  switch (fillStyle) {
    case 65: squares(pattern, 4, a); break;
    case 66:
      addLine(pattern, 0.0, 0, 0, 0, 10, {}, a);
      addLine(pattern, kPi / 2, 0, 0, 10, 0, {}, a);
      break;
    case 67:
      addLine(pattern, 3 * kPi / 4, 0, 0, 0, 20, {}, a);
      addLine(pattern, kPi / 4, 0, 0, 20, 0, {}, a);
      break;
    case 68: addLine(pattern, 0.0, 0, 0, 0, 10, {}, a); break;
    case 69: addLine(pattern, 3 * kPi / 4, 0, 0, 20, 0, {}, a); break;
    case 70: addLine(pattern, kPi / 4, 0, 0, 0, 20, {}, a); break;
    case 71: squares(pattern, 1, a); break;
    case 72: addLine(pattern, kPi / 2, 0, 0, 10, 0, {}, a); break;
    default: break;
  }
}

void kvPsBuildFillPatterns(KvArray<KvHatchPatternLine>* patterns, double scale, int16_t first,
                           int32_t count) {
  if (!patterns) kvThrowError(eNullPtr);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t style = first + i;
    if (style < kKvPsFillSolid || style > kKvPsFillLastPattern) kvThrowError(eInvalidIndex);
    kvPsBuildFillPattern(int16_t(style), patterns[i], scale);
  }
}
