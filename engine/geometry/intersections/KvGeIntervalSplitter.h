#ifndef KV_GE_INTERVAL_SPLITTER_H
#define KV_GE_INTERVAL_SPLITTER_H

#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;

// Sorts the values ascending and removes each value closer than tolerance to the value kept
// before it.
void kvgeSortAndMergeParams(std::vector<double>& values, double tolerance);

// Cuts a curve's interval at points that already exist and leaves out the stretches that other
// curves already cover, so that a new intersection curve is not made twice. The split list
// starts with the interval's two bounds. The curve and the curves offered are borrowed for the
// call only. One object per interval; the tolerance's point value (tol) decides every distance.
class KvGeIntervalSplitter {
 public:
  // Values closer than this are one split parameter.
  static constexpr double kMergeTolerance = 1e-10;

  KvGeIntervalSplitter(const KvGeCurve3d& curve, const KvGeRange& interval,
                       const KvGeTolerance& tolerance);

  // Ignored within tol + tolerance of either end point of the curve over the interval, and when
  // its nearest curve point inside the interval lies farther than tol; otherwise that point's
  // parameter splits the interval. False when nothing was added.
  bool addPoint(const KvGePoint3d& point, double tolerance);
  // Every overlap with the curve over its interval, and every crossing whose widths on both
  // curves exceed half of the intervals (the curves run together there), splits at its two
  // ends on this curve and covers the range between them. A pair the curve pair intersector
  // cannot decide adds nothing. False when nothing was added.
  bool addCurve(const KvGeCurve3d& curve, const KvGeRange& interval);

  // The intervals between consecutive sorted split parameters whose midpoints are not covered.
  KvArray<KvGeRange> pieces() const;

  const std::vector<double>& splitParams() const { return params_; }
  const std::vector<KvGeRange>& coveredRanges() const { return covered_; }

 private:
  const KvGeCurve3d& curve_;
  KvGeRange interval_;
  KvGeTolerance tolerance_;
  KvGePoint3d ends_[2];
  std::vector<double> params_;
  std::vector<KvGeRange> covered_;
};

#endif  // KV_GE_INTERVAL_SPLITTER_H
