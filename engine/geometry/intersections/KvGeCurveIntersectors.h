#ifndef KV_GE_CURVE_INTERSECTORS_H
#define KV_GE_CURVE_INTERSECTORS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;

// The points where a bounded 3D curve meets itself: two different parameters with the same
// point, crossings and touches alike. The two ends of a closed curve meeting is not a
// self-intersection. The curve is cut into pieces that cannot meet themselves (their tangents
// within a right angle of one direction), and the curve pair intersector meets the pieces with
// each other; a stretch the curve runs along twice counts once, at its middle. A composite curve
// is searched through its components: each within itself, and each against the others, the
// joints of neighbours not counting. An external curve is searched as the native curve it holds.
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
  // False when the search could not be done: an unbounded or empty range, a curve that cannot
  // be evaluated there, or one whose pieces the kernel cannot bound (no control polygon: offset
  // and surface curves, an external curve with no native curve of its parameters, or a
  // composite holding one).
  bool run();
  // Ordered by param1.
  const KvArray<Result>& results() const { return results_; }

 private:
  bool runOnNativeCurve();

  const KvGeCurve3d* curve_ = nullptr;
  double lower_ = -1e100;
  double upper_ = 1e100;
  KvGeTolerance tol_;
  KvArray<Result> results_;
};

// The points where a curve over a range passes more than once, each with every parameter at
// which it passes there: the finder's pairs that share a point within the tolerance's point
// value make one record. The curve is borrowed for the run.
class KvGeCurveSelfIntersections {
 public:
  struct Record {
    KvGePoint3d point;
    // Ascending.
    KvArray<double> params;
    // One per parameter, the range around it: {param, param}, the finder gives no widths.
    KvArray<KvGeRange> ranges;
  };

  KvGeCurveSelfIntersections(const KvGeCurve3d& curve, const KvGeRange& range,
                             const KvGeTolerance& tolerance)
      : curve_(curve), range_(range), tolerance_(tolerance) {}
  // False when the finder could not search (see its run); the records are then empty.
  bool run();
  // Ordered by their first parameter.
  const KvArray<Record>& records() const { return records_; }

 private:
  const KvGeCurve3d& curve_;
  KvGeRange range_;
  KvGeTolerance tolerance_;
  KvArray<Record> records_;
};

#endif  // KV_GE_CURVE_INTERSECTORS_H
