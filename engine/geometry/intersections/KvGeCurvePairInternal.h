#ifndef KV_GE_CURVE_PAIR_INTERNAL_H
#define KV_GE_CURVE_PAIR_INTERNAL_H

// What the source files of the curve pair intersector share among themselves.

#include <cstdint>

#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;

// The interval of a {lower, upper} pair, a side beyond 1e99 in magnitude open.
KvGeParamInterval kvgeCurvePairInterval(const KvGeRange& range);
// Lines, segments and rays: the kinds the exact line cases take (not the plain linear entity).
bool kvgeCurvePairIsLinearKind(int32_t kind);

// Whether a point may lie within a distance of the curve over a range. Only a spline is ever
// found farther: a non-rational, non-periodic one over a range inside its domain, whose points
// there lie in the box of its control points; the nearest point a parameter search over that
// range answers is one of them, within a rounding that a margin covers. Every other curve may.
class KvGeSplineReach {
 public:
  KvGeSplineReach(const KvGeCurve3d& curve, const KvGeRange& range);
  bool mayComeWithin(const KvGePoint3d& point, double distance) const;

 private:
  KvGeExtents3d hull_;  // invalid where the box decides nothing
};

#endif  // KV_GE_CURVE_PAIR_INTERNAL_H
