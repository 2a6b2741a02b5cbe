#ifndef KV_GE_CURVE_SAMPLING_H
#define KV_GE_CURVE_SAMPLING_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

// The sampling that the 2D and 3D curve bases share. CurveImpl needs only
// evalPoint(double); the point type follows from it, so one body serves both dimensions.

namespace kvge_detail {

// Levels of the adaptive sampler below the first call: at most 2^21 - 1 interior points, so a
// deviation of 0 (read as 1e-15) still ends.
constexpr int kMaxSampleDepth = 20;
// Flatness tests at most for one halving. The depth alone lets a curve that never flattens
// within the deviation (a spline of a hundred hairpin spans asked for 1e-10) take 2^21 pieces,
// seconds for every query that walks it; past this count the pieces of the level reached count
// as flat, as at the last level. A spline circle asked for 1e-10 (raised to a hundred millionth
// of its size) takes 2^15 tests, so curves that flatten keep every sample. A sampling makes
// twice as many tests at most: see subdivideSamples.
constexpr int64_t kMaxSampleTests = int64_t(1) << 17;
// Units in the last place of the largest coordinate compared that a flatness test allows for:
// a deviation finer than the rounding of the points could never be met and would only spend the
// whole depth.
constexpr double kSampleRoundingUlps = 8.0;
// The chord is tested at the middle and at two fractions placed off it, so that a wave whose
// middle happens to lie on the chord is still refined. They add up to 1 as stored.
constexpr double kSampleFractionLow = 0.3102637;
constexpr double kSampleFractionHigh = 0.6897363000000001;

inline bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
inline bool isFinitePoint(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

inline double largestCoordinate(const KvGePoint3d& p) {
  return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}
inline double largestCoordinate(const KvGePoint2d& p) {
  return std::max(std::fabs(p.x), std::fabs(p.y));
}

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

// The sampler's test of the piece [a, b]: flat when the curve lies within eps, or within the
// rounding of the points compared where that is coarser, of the chord at the middle (pm receives
// its point, at m) and at the two fractions off it; not finite, reporting nothing, where a
// distance is not a number the test can use.
template <class CurveImpl, class Point>
SampleStep testSamplePiece(const CurveImpl& curve, double a, const Point& pa, double b,
                           const Point& pb, double eps, double& m, Point& pm) {
  m = 0.5 * (a + b);
  pm = curve.evalPoint(m);
  bool finite = true;
  const double ends = std::max(largestCoordinate(pa), largestCoordinate(pb));
  const auto near = [&](double s, const Point& p) {
    const double d = p.distanceTo(chordPoint(pa, pb, s));
    finite = std::isfinite(d);
    const double rounding = kSampleRoundingUlps * std::numeric_limits<double>::epsilon() *
                            std::max(ends, largestCoordinate(p));
    return finite && d <= std::max(eps, rounding);
  };
  bool flat = near(0.5, pm);
  if (flat) flat = near(kSampleFractionHigh,
                        curve.evalPoint(kSampleFractionLow * a + kSampleFractionHigh * b));
  if (flat) flat = near(kSampleFractionLow,
                        curve.evalPoint(kSampleFractionHigh * a + kSampleFractionLow * b));
  if (!finite) return SampleStep::kNotFinite;
  return flat ? SampleStep::kFlat : SampleStep::kHalve;
}

// The halving depth first, its tests counted: false, with the points appended so far, once they
// would pass kMaxSampleTests. Where it ends within them it has tested the pieces the level by
// level halving tests, and found its points.
template <class CurveImpl, class Point>
bool halveDepthFirst(const CurveImpl& curve, double a, const Point& pa, double b, const Point& pb,
                     double eps, int depth, int64_t& tests, bool& notFinite, KvArray<Point>& points,
                     KvArray<double>* params) {
  if (depth > kMaxSampleDepth) return true;
  if (++tests > kMaxSampleTests) return false;
  double m = 0.0;
  Point pm;
  const SampleStep step = testSamplePiece(curve, a, pa, b, pb, eps, m, pm);
  if (step == SampleStep::kNotFinite) notFinite = true;
  if (step != SampleStep::kHalve) return true;
  if (!halveDepthFirst(curve, a, pa, m, pm, eps, depth + 1, tests, notFinite, points, params))
    return false;
  points.pushBack(pm);
  if (params) params->pushBack(m);
  return halveDepthFirst(curve, m, pm, b, pb, eps, depth + 1, tests, notFinite, points, params);
}

// The halving level by level, so that where the tests run out the pieces left are all of the
// level reached, as at the depth limit: a level is tested only when all its pieces fit in the
// tests left.
template <class CurveImpl, class Point>
void halveByLevels(const CurveImpl& curve, double from, const Point& p0, double to, const Point& p1,
                   double eps, bool& notFinite, KvArray<Point>& points, KvArray<double>* params) {
  // The points in the order they are found, each linked to the next along the curve, so that a
  // level inserts its middles without moving the points found before.
  struct Node {
    double t;
    Point p;
    int32_t next;
  };
  std::vector<Node> nodes{{from, p0, 1}, {to, p1, -1}};
  // The first nodes of the pieces still to be tested, in parameter order.
  std::vector<int32_t> open{0};
  std::vector<int32_t> halved;
  int64_t tests = 0;
  for (int depth = 0;
       depth <= kMaxSampleDepth && !open.empty() && tests + int64_t(open.size()) <= kMaxSampleTests;
       ++depth) {
    tests += int64_t(open.size());
    halved.clear();
    for (const int32_t a : open) {
      const int32_t b = nodes[size_t(a)].next;
      double m = 0.0;
      Point pm;
      const SampleStep step = testSamplePiece(curve, nodes[size_t(a)].t, nodes[size_t(a)].p,
                                              nodes[size_t(b)].t, nodes[size_t(b)].p, eps, m, pm);
      if (step == SampleStep::kNotFinite) notFinite = true;
      if (step != SampleStep::kHalve) continue;
      const int32_t middle = int32_t(nodes.size());
      nodes.push_back({m, pm, b});
      nodes[size_t(a)].next = middle;
      halved.push_back(a);
      halved.push_back(middle);
    }
    std::swap(open, halved);
  }
  for (int32_t i = nodes[0].next; i != 1; i = nodes[size_t(i)].next) {
    points.pushBack(nodes[size_t(i)].p);
    if (params) params->pushBack(nodes[size_t(i)].t);
  }
}

// Appends the interior points of the halving of [from, to] in parameter order. Most curves
// flatten within the tests, and the halving depth first needs no bookkeeping; one that does not
// is halved again level by level, so that its pieces stay even. A piece whose distances are not
// finite is not halved and reports eInvalidInput once the points are in.
template <class CurveImpl, class Point>
void subdivideSamples(const CurveImpl& curve, double from, const Point& p0, double to,
                      const Point& p1, double eps, KvArray<Point>& points,
                      KvArray<double>* params) {
  const int32_t pointsBefore = points.length();
  const int32_t paramsBefore = params ? params->length() : 0;
  int64_t tests = 0;
  bool notFinite = false;
  if (!halveDepthFirst(curve, from, p0, to, p1, eps, 0, tests, notFinite, points, params)) {
    points.resize(pointsBefore);
    if (params) params->resize(paramsBefore);
    notFinite = false;
    halveByLevels(curve, from, p0, to, p1, eps, notFinite, points, params);
  }
  if (notFinite) kvgeErrorHandler(eInvalidInput);
}

}  // namespace kvge_detail

// The generic adaptive sampler: appends the point at from, the points of a recursive halving
// that stops where the curve lies within approxEps (0 counts as 1e-15), or the rounding of its
// points, of the chord at the middle and at two places off it (at most 20 levels below the first,
// and as many as kvge_detail::kMaxSampleTests allows), and the point at to (also when from == to);
// with their parameters when params is given. Parameters or points that are not finite report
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
  if (from != to) kvge_detail::subdivideSamples(curve, from, p0, to, p1, eps, points, params);
  points.pushBack(p1);
  if (params) params->pushBack(to);
}

#endif  // KV_GE_CURVE_SAMPLING_H
