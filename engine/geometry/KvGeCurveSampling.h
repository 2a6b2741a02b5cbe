#pragma once

#include <cmath>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

// The sampling and shape searches that the 2D and 3D curve bases share. CurveImpl needs only
// evalPoint(double); the point type follows from it, so one body serves both dimensions.

// Distance of p from the chord line through a and b (from a when the chord has no length).
inline double kvgeDistanceToChord(const KvGePoint3d& p, const KvGePoint3d& a,
                                  const KvGePoint3d& b) {
  const KvGeVector3d chord = b - a;
  const double lengthSquared = chord.lengthSqrd();
  if (lengthSquared == 0.0) return p.distanceTo(a);
  return chord.cross(p - a).length() / std::sqrt(lengthSquared);
}

inline double kvgeDistanceToChord(const KvGePoint2d& p, const KvGePoint2d& a,
                                  const KvGePoint2d& b) {
  const KvGeVector2d chord = b - a;
  const double lengthSquared = chord.lengthSqrd();
  if (lengthSquared == 0.0) return p.distanceTo(a);
  return std::fabs(chord.crossProduct(p - a)) / std::sqrt(lengthSquared);
}

namespace kvge_detail {

// Halvings of the adaptive sampler: 4096 pieces at most, so a deviation of 0 (read as 1e-15)
// still ends.
constexpr int kMaxSampleDepth = 12;

template <class CurveImpl, class Point>
void subdivideSamples(const CurveImpl& curve, double t0, const Point& p0, double t1,
                      const Point& p1, double eps, int depth, KvArray<Point>& points,
                      KvArray<double>* params) {
  const double tm = 0.5 * (t0 + t1);
  const Point pm = curve.evalPoint(tm);
  // The first two levels always split, so that a chord whose middle happens to lie on it (an
  // S-shaped piece) is not taken for straight.
  if (depth >= kMaxSampleDepth || (depth >= 2 && kvgeDistanceToChord(pm, p0, p1) <= eps)) return;
  subdivideSamples(curve, t0, p0, tm, pm, eps, depth + 1, points, params);
  points.pushBack(pm);
  if (params) params->pushBack(tm);
  subdivideSamples(curve, tm, pm, t1, p1, eps, depth + 1, points, params);
}

}  // namespace kvge_detail

// The generic adaptive sampler: appends the point at from, the points of a recursive halving that
// stops where the middle point lies within approxEps of its chord (0 counts as 1e-15), and the
// point at to (also when from == to); with their parameters when params is given.
template <class CurveImpl, class Point>
void kvgeAppendAdaptiveSamplesOf(const CurveImpl& curve, double from, double to, double approxEps,
                                 KvArray<Point>& points, KvArray<double>* params) {
  const double eps = approxEps == 0.0 ? 1e-15 : std::fabs(approxEps);
  const Point p0 = curve.evalPoint(from);
  points.pushBack(p0);
  if (params) params->pushBack(from);
  const Point p1 = curve.evalPoint(to);
  if (from != to) kvge_detail::subdivideSamples(curve, from, p0, to, p1, eps, 0, points, params);
  points.pushBack(p1);
  if (params) params->pushBack(to);
}

// Whether the curve over the bounded range stays within tol.equalPoint of the chord between its
// ends at 31 evenly spaced interior samples; ends that coincide are not straight. On success
// line (when given) is set through the ends.
template <class CurveImpl, class LineImpl>
bool kvgeIsStraightBySamples(const CurveImpl& curve, const KvGeParamInterval& range, LineImpl* line,
                             const KvGeTolerance& tol) {
  const auto start = curve.evalPoint(range.lowerBound);
  const auto end = curve.evalPoint(range.upperBound);
  if (start.isEqualTo(end, tol)) return false;
  constexpr int kChecks = 32;
  for (int i = 1; i < kChecks; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / kChecks;
    if (kvgeDistanceToChord(curve.evalPoint(t), start, end) > tol.equalPoint) return false;
  }
  if (line) line->set(start, end);
  return true;
}
