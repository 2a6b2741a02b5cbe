#include "KvGeIntervalSplitter.h"

#include <algorithm>
#include <cmath>

#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvesIntersection.h"

void kvgeSortAndMergeParams(std::vector<double>& values, double tolerance) {
  std::sort(values.begin(), values.end());
  size_t kept = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (kept > 0 && values[i] - values[kept - 1] < tolerance) continue;
    values[kept++] = values[i];
  }
  values.resize(kept);
}

KvGeIntervalSplitter::KvGeIntervalSplitter(const KvGeCurve3d& curve, const KvGeRange& interval,
                                           const KvGeTolerance& tolerance)
    : curve_(curve), interval_(interval), tolerance_(tolerance) {
  params_.push_back(interval.lowerBound);
  params_.push_back(interval.upperBound);
  ends_[0] = curve.evalPoint(interval.lowerBound);
  ends_[1] = curve.evalPoint(interval.upperBound);
}

bool KvGeIntervalSplitter::addPoint(const KvGePoint3d& point, double tolerance) {
  const double tol = tolerance_.equalPoint;
  if (!std::isfinite(tolerance)) return false;
  for (const KvGePoint3d& end : ends_)
    if (point.distanceTo(end) <= tol + tolerance) return false;
  // The nearest point is searched inside the interval only: a parameter outside it would make
  // a piece of a curve the caller did not ask for.
  const KvGeParamInterval range(interval_.lowerBound, interval_.upperBound);
  double param = 0.0;
  const KvGePoint3d nearest = curve_.closestPointTo(point, param, &range, tolerance_);
  if (!(nearest.distanceTo(point) <= tol)) return false;
  if (!(param > interval_.lowerBound && param < interval_.upperBound)) return false;
  params_.push_back(param);
  return true;
}

bool KvGeIntervalSplitter::addCurve(const KvGeCurve3d& curve, const KvGeRange& interval) {
  KvGeCurvePairIntersector intersector;
  intersector.setCurve(0, &curve_, interval_, false);
  intersector.setCurve(1, &curve, interval, false);
  intersector.setTolerance(tolerance_);
  intersector.setWidthOptions(true, false);
  if (!intersector.run()) return false;
  const double half0 = 0.5 * (interval_.upperBound - interval_.lowerBound);
  const double half1 = 0.5 * (interval.upperBound - interval.lowerBound);
  bool added = false;
  const KvArray<KvGeCurvesIntersection>& results = intersector.results();
  for (int32_t k = 0; k < results.length(); ++k) {
    const KvGeCurvesIntersection& r = results[k];
    const bool wide = r.range0.upperBound - r.range0.lowerBound > half0 &&
                      r.range1.upperBound - r.range1.lowerBound > half1;
    if (!r.isOverlap && !wide) continue;
    const double lower = std::max(r.range0.lowerBound, interval_.lowerBound);
    const double upper = std::min(r.range0.upperBound, interval_.upperBound);
    if (!(lower <= upper)) continue;
    params_.push_back(lower);
    params_.push_back(upper);
    covered_.push_back(KvGeRange{lower, upper});
    added = true;
  }
  return added;
}

KvArray<KvGeRange> KvGeIntervalSplitter::pieces() const {
  std::vector<double> sorted = params_;
  kvgeSortAndMergeParams(sorted, kMergeTolerance);
  KvArray<KvGeRange> result;
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    const double mid = 0.5 * (sorted[i] + sorted[i + 1]);
    bool covered = false;
    for (const KvGeRange& c : covered_)
      covered = covered || (c.lowerBound <= mid && mid <= c.upperBound);
    if (!covered) result.append(KvGeRange{sorted[i], sorted[i + 1]});
  }
  return result;
}
