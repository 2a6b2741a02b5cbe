#ifndef KV_GE_CURVE_SAMPLING_H
#define KV_GE_CURVE_SAMPLING_H

#include <cmath>
#include <limits>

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

// Levels of the adaptive sampler below the first call: at most 2^21 - 1 interior points, so a
// deviation of 0 (read as 1e-15) still ends.
constexpr int kMaxSampleDepth = 20;
// The chord is tested at the middle and at two fractions placed off it, so that a wave whose
// middle happens to lie on the chord is still refined. They add up to 1 as stored.
constexpr double kSampleFractionLow = 0.3102637;
constexpr double kSampleFractionHigh = 0.6897363000000001;

inline bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
inline bool isFinitePoint(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

template <class Point>
Point chordPoint(const Point& a, const Point& b, double s) {
  return a + (b - a) * s;
}

// False, after reporting eInvalidInput, where the curve gives a point that is not finite, or one
// whose distance from its chord overflows: such a piece never becomes flat, and refining it
// would only spend the whole depth.
inline bool checkFinite(double distance) {
  if (std::isfinite(distance)) return true;
  kvgeErrorHandler(eInvalidInput);
  return false;
}

template <class Point>
bool checkFinite(const Point& p) {
  return checkFinite(isFinitePoint(p) ? 0.0 : std::numeric_limits<double>::infinity());
}

enum class SampleStep { kFlat, kHalve, kNotFinite };

// The sampler's test of the piece [a, b]: flat when the curve lies within eps of the chord at
// the middle (pm receives its point, at m) and at the two fractions off it; not finite, reporting
// nothing, where a distance is not a number the test can use.
template <class CurveImpl, class Point>
SampleStep testSamplePiece(const CurveImpl& curve, double a, const Point& pa, double b,
                           const Point& pb, double eps, double& m, Point& pm) {
  m = 0.5 * (a + b);
  pm = curve.evalPoint(m);
  bool finite = true;
  const auto near = [&](double s, const Point& p) {
    const double d = p.distanceTo(chordPoint(pa, pb, s));
    finite = std::isfinite(d);
    return finite && d <= eps;
  };
  bool flat = near(0.5, pm);
  if (flat) flat = near(kSampleFractionHigh,
                        curve.evalPoint(kSampleFractionLow * a + kSampleFractionHigh * b));
  if (flat) flat = near(kSampleFractionLow,
                        curve.evalPoint(kSampleFractionHigh * a + kSampleFractionLow * b));
  if (!finite) return SampleStep::kNotFinite;
  return flat ? SampleStep::kFlat : SampleStep::kHalve;
}

template <class CurveImpl, class Point>
void subdivideSamples(const CurveImpl& curve, double a, const Point& pa, double b, const Point& pb,
                      double eps, int depth, KvArray<Point>& points, KvArray<double>* params) {
  if (depth > kMaxSampleDepth) return;
  double m = 0.0;
  Point pm;
  const SampleStep step = testSamplePiece(curve, a, pa, b, pb, eps, m, pm);
  // A distance that is not finite stops the sampling of this piece.
  if (step == SampleStep::kNotFinite) kvgeErrorHandler(eInvalidInput);
  if (step != SampleStep::kHalve) return;
  subdivideSamples(curve, a, pa, m, pm, eps, depth + 1, points, params);
  points.pushBack(pm);
  if (params) params->pushBack(m);
  subdivideSamples(curve, m, pm, b, pb, eps, depth + 1, points, params);
}

}  // namespace kvge_detail

// The generic adaptive sampler: appends the point at from, the points of a recursive halving
// that stops where the curve lies within approxEps of the chord at the middle and at two places
// off it (0 counts as 1e-15; at most 20 levels), and the point at to (also when from == to); with
// their parameters when params is given. Parameters or points that are not finite report
// eInvalidInput through kvgeErrorHandler and append nothing.
template <class CurveImpl, class Point>
void kvgeAppendAdaptiveSamplesOf(const CurveImpl& curve, double from, double to, double approxEps,
                                 KvArray<Point>& points, KvArray<double>* params) {
  const double eps = approxEps == 0.0 ? 1e-15 : std::fabs(approxEps);
  if (!std::isfinite(from) || !std::isfinite(to) || std::isnan(eps))
    return kvgeErrorHandler(eInvalidInput);
  const Point p0 = curve.evalPoint(from);
  const Point p1 = curve.evalPoint(to);
  if (!kvge_detail::checkFinite(p0) || !kvge_detail::checkFinite(p1)) return;
  points.pushBack(p0);
  if (params) params->pushBack(from);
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

#endif  // KV_GE_CURVE_SAMPLING_H
