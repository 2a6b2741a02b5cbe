#ifndef KV_GE_CURVE_INTERSECTORS_H
#define KV_GE_CURVE_INTERSECTORS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;

// The intersections of two bounded 3D curves. Each curve is sampled into a polyline, pairs of
// polyline segments that come within reach of each other give start values, and each start
// value is refined on the curves themselves (Gauss-Newton on the distance of the two points).
// Where the curves coincide over a stretch, one overlap record covers it.
//
// The curves must outlive the intersector; a range not bounded on both sides (or with a side at
// +-1e100 or beyond) makes run() fail.
class KvGeSampledCurvePairIntersector {
 public:
  struct Result {
    bool overlap = false;
    // On the first curve; meaningful only for an overlap.
    KvGeParamInterval overlapRange;
    // On the first curve; for an overlap its lower end.
    double param = 0.0;
    // On the second curve.
    double otherParam = 0.0;
  };

  KvGeSampledCurvePairIntersector() = default;
  // index 0 or 1; range null: the curve's own interval.
  void setCurve(int32_t index, const KvGeCurve3d* curve, const KvGeParamInterval* range);
  void setTolerance(const KvGeTolerance& tol) { tol_ = tol; }
  // findOverlaps: report coincident stretches as overlaps (otherwise they give no result).
  // firstOnly: stop after the first result. extend: intersect beyond the ranges (not offered:
  // run() fails when it is set).
  void setOptions(bool findOverlaps, bool firstOnly, bool extend);
  // False when the intersection could not be computed; any error raised on the way gives false.
  bool run();
  // Ordered by the parameter on the first curve.
  const KvArray<Result>& results() const { return results_; }

 private:
  bool compute();

  const KvGeCurve3d* curves_[2] = {nullptr, nullptr};
  KvGeParamInterval ranges_[2];
  KvGeTolerance tol_;
  bool findOverlaps_ = true;
  bool firstOnly_ = false;
  bool extend_ = false;
  KvArray<Result> results_;
};

// The points where a bounded 3D curve meets itself: two different parameters with the same
// point. The two ends of a closed curve meeting is not a self-intersection.
class KvGeSelfIntersectionFinder {
 public:
  struct Result {
    double param1 = 0.0;  // param1 < param2
    double param2 = 0.0;
    KvGePoint3d point;
  };

  KvGeSelfIntersectionFinder() = default;
  // The curve must outlive the finder; lower and upper bound the parameters searched (+-1e100 for
  // an unbounded side, which makes run() fail).
  void setCurve(const KvGeCurve3d* curve, double lower, double upper);
  void setTolerance(const KvGeTolerance& tol) { tol_ = tol; }
  // False when the search could not be done.
  bool run();
  // Ordered by param1.
  const KvArray<Result>& results() const { return results_; }

 private:
  const KvGeCurve3d* curve_ = nullptr;
  double lower_ = -1e100;
  double upper_ = 1e100;
  KvGeTolerance tol_;
  KvArray<Result> results_;
};

#endif  // KV_GE_CURVE_INTERSECTORS_H
