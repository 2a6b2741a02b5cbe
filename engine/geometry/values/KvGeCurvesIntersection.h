#ifndef KV_GE_CURVES_INTERSECTION_H
#define KV_GE_CURVES_INTERSECTION_H

// The result record of the curve pair intersector, a plain value that the replay operators copy.

#include "KvGeParamInterval.h"

// One answer of a curve pair: a point where the curves meet, or a stretch they share. A range
// bound of magnitude 1e100 is open on that side; a range never set is the empty {1e100, -1e100}.
struct KvGeCurvesIntersection {
  KvGeRange range0{1e100, -1e100};
  KvGeRange range1{1e100, -1e100};
  double param0 = 0.0;
  double param1 = 0.0;
  bool isOverlap = false;
  // Along an overlap the curves run in opposite directions.
  bool isReversed = false;

  static KvGeCurvesIntersection makePoint(double param0, double param1);
  // A point with the spans around it in which the curves stay within tolerance (its width).
  static KvGeCurvesIntersection makePointWithRanges(double param0, double param1,
                                                    const KvGeRange& range0,
                                                    const KvGeRange& range1);
  // The parameters are the ranges' midpoints.
  static KvGeCurvesIntersection makeOverlap(const KvGeRange& range0, const KvGeRange& range1,
                                            bool isReversed);
  void swapCurves();
};

#endif  // KV_GE_CURVES_INTERSECTION_H
