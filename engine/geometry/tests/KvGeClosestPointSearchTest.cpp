#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeClosestPointSearch.h"
#include "KvGeEllipArc3d.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGePoint2d.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace kvgeclosestpointsearchtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// A clamped NURBS curve of the given degree with random interior knots (some repeated), random
// points in [-5, 5]^3 and weights in [0.5, 2].
KvGeNurbCurve3d randomCurve(std::mt19937& rng, int32_t degree, int32_t count) {
  std::uniform_real_distribution<double> coordinate(-5, 5), weight(0.5, 2), unit(0, 1);
  std::vector<double> knots(size_t(degree + 1), 0.0);
  std::vector<double> inner;
  for (int32_t i = 0; i < count - degree - 1; ++i) inner.push_back(unit(rng) * 3);
  std::sort(inner.begin(), inner.end());
  if (degree > 1 && inner.size() > 2) inner[1] = inner[0];  // a double knot
  knots.insert(knots.end(), inner.begin(), inner.end());
  knots.insert(knots.end(), size_t(degree + 1), 3.0);
  std::vector<P> points;
  std::vector<double> weights;
  for (int32_t i = 0; i < count; ++i) {
    points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    weights.push_back(weight(rng));
  }
  return KvGeNurbCurve3d(degree, int32_t(knots.size()), knots.data(), count, points.data(),
                         weights.data());
}

KvGeNurbSurface randomSurface(std::mt19937& rng, int32_t du, int32_t dv, int32_t nu, int32_t nv) {
  std::uniform_real_distribution<double> bump(-1.5, 1.5), weight(0.5, 2);
  const auto clamped = [](int32_t degree, int32_t count) {
    std::vector<double> k(size_t(degree + 1), 0.0);
    for (int32_t i = 1; i < count - degree; ++i) k.push_back(i);
    k.insert(k.end(), size_t(degree + 1), double(count - degree));
    return k;
  };
  const std::vector<double> ku = clamped(du, nu), kv = clamped(dv, nv);
  KvArray<P> points;
  KvArray<double> weights;
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      points.pushBack(P(i + 0.3 * bump(rng), j + 0.3 * bump(rng), bump(rng)));
      weights.pushBack(weight(rng));
    }
  return KvGeNurbSurface(du, dv, KvGe::kOpen | KvGe::kRational, KvGe::kOpen | KvGe::kRational, nu,
                         nv, points, weights,
                         KvGeKnotSequence(int32_t(ku.size()), ku.data(), 1e-9),
                         KvGeKnotSequence(int32_t(kv.size()), kv.data(), 1e-9));
}

// The best of 10,000 evenly spaced samples: the independent oracle.
double denseCurveBest(const KvGeCurve3d& curve, double lo, double hi, const P& target) {
  double best = 1e300;
  for (int i = 0; i < 10000; ++i)
    best = std::min(best, curve.evalPoint(lo + (hi - lo) * i / 9999.0).distanceTo(target));
  return best;
}

double denseSurfaceBest(const KvGeSurface& surface, double u0, double u1, double v0, double v1,
                        const P& target) {
  double best = 1e300;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j)
      best = std::min(best, surface.evalPoint(KvGePoint2d(u0 + (u1 - u0) * i / 99.0,
                                                          v0 + (v1 - v0) * j / 99.0))
                                .distanceTo(target));
  return best;
}

// What a search may return at most: the plain rule stops within tol of the nearest distance d;
// the strict one may also stop where no piece can come below 90 % of the best.
double guaranteed(KvGeClosestPointBoundFunction bound, double d, double tol) {
  return bound == kvgeClosestPointBoundPlain ? d + tol : std::max(d + tol, d / 0.9);
}

P randomTarget(std::mt19937& rng, double reach) {
  std::uniform_real_distribution<double> c(-reach, reach);
  return P(c(rng), c(rng), c(rng));
}

TEST(KvGeClosestPointSearch, CurveResultIsNeverFartherThanADenseSample) {
  std::mt19937 rng(20261231);
  const double tol = 1e-9;
  const KvGeClosestPointBoundData data{tol};
  // The last trials have some hundred spans, which the search looks at in groups first.
  for (int trial = 0; trial < 48; ++trial) {
    const int32_t degree = 1 + trial % 5;
    const int32_t count = trial < 40 ? degree + 2 + trial % 7 : 60 + 40 * (trial - 40);
    const KvGeNurbCurve3d curve = randomCurve(rng, degree, count);
    for (int k = 0; k < 5; ++k) {
      const P target = randomTarget(rng, k < 3 ? 6.0 : 60.0);
      const double dense = denseCurveBest(curve, 0, 3, target);
      for (auto bound : {kvgeClosestPointBoundPlain, kvgeClosestPointBound}) {
        KvGeCurveClosestPointSearch search;
        search.setCurve(curve, false);
        search.setTarget(target, &data, bound);
        search.solve();
        EXPECT_TRUE(search.done());
        EXPECT_LE(search.bestDistance(), guaranteed(bound, dense, tol)) << trial << " " << k;
        // The result is a point of the curve at its parameter.
        EXPECT_LT(curve.evalPoint(search.bestParam()).distanceTo(search.bestPoint()), 1e-12);
        EXPECT_NEAR(search.bestPoint().distanceTo(target), search.bestDistance(), 1e-12);
      }
    }
  }
}

// A line from a point at 1e21 to one near the origin, as the fuzz target found it: near the
// small end the curve's own evaluation resolves only some 1e5, so its answer lies on the curve
// within what the control points can resolve, and is as near as the small end within it.
TEST(KvGeClosestPointSearch, ResultNearTheSmallEndOfAHugeLineIsOnItWithinItsResolution) {
  const KvArray<double> knots = {1.0, 2.0, 17.937255859375, 17.937255859375};
  KvArray<P> points;
  points.append(P(15.937255859375, -1.0, 1e21));
  points.append(P(-9.868408203125, -15.8349609375, -1.0));
  const KvGeNurbCurve3d curve(1, KvGeKnotSequence(knots, 1e-9), points, KvArray<double>());
  const P target(-16.0, 15.937255859375, -15.25);
  const KvGeClosestPointBoundData data{9.868408203125};
  KvGeCurveClosestPointSearch search;
  search.setCurve(curve, false);
  search.setTarget(target, &data, kvgeClosestPointBoundPlain);
  search.solve();
  ASSERT_LT(search.bestDistance(), 1e299);
  // What a coordinate of 1e21 resolves, a few units in its last place.
  const double resolution = 8 * 1e21 * std::numeric_limits<double>::epsilon();
  EXPECT_LE(search.bestDistance(), target.distanceTo(points[1]) + resolution);
  EXPECT_NEAR(search.bestPoint().distanceTo(target), search.bestDistance(), 1e-9);
  EXPECT_LT(curve.evalPoint(search.bestParam()).distanceTo(search.bestPoint()), resolution);
}

// A rational line whose weights are 1e21 and about 4, as the fuzz target found it: all but its
// far end lies within one step of the last place of the parameter at that end, so the curve's
// own evaluation there gives points near the heavy end only. The search, through pieces cut down
// below that step, still answers a point of the line, nearer than either end, at that parameter.
TEST(KvGeClosestPointSearch, ResultOnALineCrowdedIntoOneParameterStepLiesOnTheLine) {
  const KvArray<double> knots = {1.0, 1.0, 16.937255859375, 16.937255859375};
  KvArray<P> points;
  points.append(P(-15.999023437499998, 15.937255859374998, 13.525390625));
  points.append(P(15.937255859375, -10.998046875, 14.185302734375));
  const KvArray<double> weights = {1e21, 4.234375};
  const KvGeNurbCurve3d curve(1, KvGeKnotSequence(knots, 1e-9), points, weights);
  const P target(14.187255859375, 14.879638671875, 0.0);
  const KvGeClosestPointBoundData data{15.935302734375};
  KvGeCurveClosestPointSearch search;
  search.setCurve(curve, false);
  search.setTarget(target, &data, kvgeClosestPointBoundPlain);
  search.solve();
  ASSERT_LT(search.bestDistance(), 1e299);
  EXPECT_NEAR(search.bestPoint().distanceTo(target), search.bestDistance(), 1e-9);
  EXPECT_LT(search.bestDistance(),
            std::min(target.distanceTo(points[0]), target.distanceTo(points[1])));
  const V along = points[1] - points[0];
  const double share = (search.bestPoint() - points[0]).dotProduct(along) / along.lengthSqrd();
  EXPECT_GT(share, 0.0);
  EXPECT_LT(share, 1.0);
  EXPECT_LT(search.bestPoint().distanceTo(points[0] + along * share), 1e-9);
  EXPECT_LE(search.bestParam(), 16.937255859375);
  EXPECT_GE(search.bestParam(), std::nextafter(16.937255859375, 0.0));
}

TEST(KvGeClosestPointSearch, SurfaceResultIsNeverFartherThanADenseSample) {
  std::mt19937 rng(314159);
  const double tol = 1e-9;
  const KvGeClosestPointBoundData data{tol};
  for (int trial = 0; trial < 12; ++trial) {
    const int32_t du = 1 + trial % 3, dv = 1 + (trial / 3) % 3;
    const int32_t nu = du + 2 + trial % 3, nv = dv + 3;
    const KvGeNurbSurface surface = randomSurface(rng, du, dv, nu, nv);
    for (int k = 0; k < 4; ++k) {
      const P target = randomTarget(rng, k < 3 ? 5.0 : 40.0);
      const double dense = denseSurfaceBest(surface, 0, nu - du, 0, nv - dv, target);
      for (auto bound : {kvgeClosestPointBoundPlain, kvgeClosestPointBound}) {
        KvGeSurfaceClosestPointSearch search;
        search.setSurface(surface, false, false);
        search.setTarget(target, &data, bound);
        search.solve();
        EXPECT_TRUE(search.done());
        EXPECT_LE(search.bestDistance(), guaranteed(bound, dense, tol)) << trial << " " << k;
        EXPECT_LT(surface.evalPoint(search.bestParam()).distanceTo(search.bestPoint()), 1e-12);
      }
    }
  }
}

TEST(KvGeClosestPointSearch, TargetOnTheCurveEndsTheSearchAtOnce) {
  std::mt19937 rng(7);
  const KvGeNurbCurve3d curve = randomCurve(rng, 3, 9);
  const KvGeClosestPointBoundData data{1e-9};
  for (double t : {0.0, 0.77, 1.5, 2.9}) {
    KvGeCurveClosestPointSearch search;
    search.setCurve(curve, false);
    search.setTarget(curve.evalPoint(t), &data, kvgeClosestPointBound);
    search.solve();
    EXPECT_TRUE(search.done());
    EXPECT_LE(search.bestDistance(), 1e-9);
    EXPECT_EQ(search.passCount(), 0);
  }
}

TEST(KvGeClosestPointSearch, ANewTargetStartsTheSearchAfresh) {
  std::mt19937 rng(11);
  const KvGeNurbCurve3d curve = randomCurve(rng, 3, 9);
  const KvGeClosestPointBoundData data{1e-9};
  KvGeCurveClosestPointSearch search;
  search.setCurve(curve, false);
  search.setTarget(curve.evalPoint(0.5), &data, kvgeClosestPointBound);
  search.solve();
  ASSERT_TRUE(search.done());
  // Farther from the curve than the first answer was: only a reset best lets it be taken.
  const P far = curve.evalPoint(2.5) + V(0, 0, 40);
  search.setTarget(far, &data, kvgeClosestPointBound);
  EXPECT_FALSE(search.done());
  EXPECT_GT(search.bestDistance(), 1e100);
  search.solve();
  EXPECT_TRUE(search.done());
  EXPECT_LE(search.bestDistance(), denseCurveBest(curve, 0, 3, far) + 1e-9);
  EXPECT_LT(search.bestPoint().distanceTo(curve.evalPoint(search.bestParam())), 1e-12);
  // The same for a surface: the plane (2u, 2v, 0) over [0, 1] x [0, 1].
  KvArray<P> net;
  for (const P& p : {P(0, 0, 0), P(0, 2, 0), P(2, 0, 0), P(2, 2, 0)})
    net.append(p);
  KvArray<double> k;
  for (double d : {0.0, 0.0, 1.0, 1.0})
    k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface plane(1, 1, 0, 0, 2, 2, net, KvArray<double>(), knots, knots);
  KvGeSurfaceClosestPointSearch onPlane;
  onPlane.setSurface(plane, 0, 1, 0, 1, false, false);
  onPlane.setTarget(P(1, 1, 0), &data, kvgeClosestPointBound);
  onPlane.solve();
  ASSERT_TRUE(onPlane.done());
  onPlane.setTarget(P(0.6, 0.8, 5), &data, kvgeClosestPointBound);
  EXPECT_FALSE(onPlane.done());
  EXPECT_GT(onPlane.bestDistance(), 1e100);
  onPlane.solve();
  EXPECT_TRUE(onPlane.done());
  EXPECT_NEAR(onPlane.bestDistance(), 5.0, 1e-9);
  EXPECT_NEAR(onPlane.bestParam().x, 0.3, 1e-9);
  EXPECT_NEAR(onPlane.bestParam().y, 0.4, 1e-9);
}

TEST(KvGeClosestPointSearch, StartingGuessIsRefinedAndOfferedBeforeTheSearch) {
  // The plane z = 0 as a bilinear patch, (u, v) -> (2u, 2v, 0) over [0, 1] x [0, 1].
  KvArray<P> net;
  for (const P& p : {P(0, 0, 0), P(0, 2, 0), P(2, 0, 0), P(2, 2, 0)}) net.append(p);
  KvArray<double> k;
  for (double d : {0.0, 0.0, 1.0, 1.0}) k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface plane(1, 1, 0, 0, 2, 2, net, KvArray<double>(), knots, knots);
  const KvGeClosestPointBoundData data{1e-9};
  struct Case {
    P target;
    KvGePoint2d start;  // outside the box: clamped into it first
    KvGePoint2d foot;
    double distance;
    bool done;
  };
  for (const Case& c : {Case{P(0.6, 0.8, 1), KvGePoint2d(5, -3), KvGePoint2d(0.3, 0.4), 1.0, false},
                        Case{P(1.2, 0.2, 0), KvGePoint2d(-2, 0.5), KvGePoint2d(0.6, 0.1), 0.0, true},
                        Case{P(3, 1, 2), KvGePoint2d(0.2, 0.2), KvGePoint2d(1, 0.5), std::sqrt(5.0),
                             false}}) {
    KvGeSurfaceClosestPointSearch search;
    search.setSurface(plane, 0, 1, 0, 1, false, false);
    search.setTarget(c.target, &data, kvgeClosestPointBoundPlain);
    search.tryStart(c.start);
    EXPECT_NEAR(search.bestParam().x, c.foot.x, 1e-12);
    EXPECT_NEAR(search.bestParam().y, c.foot.y, 1e-12);
    EXPECT_NEAR(search.bestDistance(), c.distance, 1e-12);
    EXPECT_LT(search.bestPoint().distanceTo(plane.evalPoint(search.bestParam())), 1e-15);
    EXPECT_EQ(search.done(), c.done);
  }
}

TEST(KvGeClosestPointSearch, EquidistantArcsGiveOneOfTheTwoNearestPoints) {
  // A half circle of radius 2 as a rational NURBS; the target at the centre is equidistant from
  // every point, one slightly below the middle is nearest to the two... use two lobes instead:
  // an S-shaped cubic symmetric about the origin, the target on the symmetry point's normal.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(-3, 1, 0), P(-1, -2, 0), P(1, -2, 0), P(3, 1, 0)};
  const KvGeNurbCurve3d curve(3, 8, knots, 4, points, nullptr);
  const P target(0, 3, 0);
  const KvGeClosestPointBoundData data{1e-10};
  KvGeCurveClosestPointSearch search;
  search.setCurve(curve, false);
  search.setTarget(target, &data, kvgeClosestPointBoundPlain);
  search.solve();
  EXPECT_TRUE(search.done());
  const double dense = denseCurveBest(curve, 0, 1, target);
  EXPECT_LE(search.bestDistance(), dense + 1e-10);
  // The two nearest points mirror each other about x = 0.
  const P mirrored(-search.bestPoint().x, search.bestPoint().y, 0);
  EXPECT_NEAR(mirrored.distanceTo(target), search.bestDistance(), 1e-8);
  EXPECT_GT(std::fabs(search.bestPoint().x), 1.0);
}

TEST(KvGeClosestPointSearch, UnboundedLineIsSearchedOverItsWholeInterval) {
  const KvGeLine3d line(P(1, 2, 3), V(1, 1, 0));
  const KvGeClosestPointBoundData data{1e-10};
  KvGeCurveClosestPointSearch search;
  search.setCurve(line, false);
  const P target(100, -40, 7);
  search.setTarget(target, &data, kvgeClosestPointBound);
  search.solve();
  // The foot of the perpendicular: t = ((target - origin) . d) / |d|^2.
  const double t = ((99.0) * 1 + (-42.0) * 1) / 2.0;
  EXPECT_NEAR(search.bestParam(), t, 1e-9);
  EXPECT_NEAR(search.bestDistance(), std::hypot(49.5 - 28.5 + 0.0, 0.0) * 0 +
                                         target.distanceTo(line.evalPoint(t)),
              1e-9);
}

TEST(KvGeClosestPointSearch, TooManyQueuedCandidatesEndTheSearchUnfinished) {
  // 1500 quadratic spans around the unit circle, the target at its centre: every span comes
  // within the plain bound, so the queue fills before any can be ruled out.
  const int32_t count = 1502;
  std::vector<P> points;
  for (int32_t i = 0; i < count; ++i) {
    const double a = 2 * kPi * i / (count - 1);
    points.emplace_back(std::cos(a), std::sin(a), 0.0);
  }
  std::vector<double> knots(3, 0.0);
  for (int32_t i = 1; i < count - 2; ++i) knots.push_back(i);
  knots.insert(knots.end(), 3, double(count - 2));
  const KvGeNurbCurve3d curve(2, int32_t(knots.size()), knots.data(), count, points.data(),
                              nullptr);
  const KvGeClosestPointBoundData data{1e-15};
  KvGeCurveClosestPointSearch search;
  search.setCurve(curve, false);
  search.setTarget(P(0, 0, 0), &data, kvgeClosestPointBoundPlain);
  search.solve();
  EXPECT_FALSE(search.done());
  EXPECT_LE(search.passCount(), 1);
  EXPECT_LT(search.bestDistance(), 1.0);
  EXPECT_GT(search.bestDistance(), 0.99);
}

TEST(KvGeClosestPointSearch, HostileInputIsRefusedBeforeAnySearch) {
  std::mt19937 rng(1);
  const KvGeNurbCurve3d curve = randomCurve(rng, 3, 6);
  const KvGeClosestPointBoundData data{1e-9};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const P& target : {P(nan, 0, 0), P(0, inf, 0), P(0, 0, -1e300)}) {
    KvGeCurveClosestPointSearch search;
    search.setCurve(curve, false);
    try {
      search.setTarget(target, &data, kvgeClosestPointBound);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      ASSERT_TRUE(e.context()->previous());
      EXPECT_EQ(e.context()->previous()->resultCode(), eInvalidInput);
    }
    KvGeSurfaceClosestPointSearch onSurface;
    onSurface.setSurface(KvGeSphere(), false, false);
    EXPECT_THROW(onSurface.setTarget(target, &data, kvgeClosestPointBound), KvError);
  }
  KvGeCurveClosestPointSearch search;
  EXPECT_THROW(search.setCurve(curve, nan, 1.0, false), KvError);
  EXPECT_THROW(search.setCurve(curve, 2.0, 1.0, false), KvError);
  double param = 0.0;
  EXPECT_THROW(kvgeCurveClosestPoint(curve, P(1, 1, 1), nullptr, true, KvGeTolerance{0, nan}, param),
               KvError);
  EXPECT_THROW(kvgeCurveClosestPoint(curve, P(1, 1, 1), nullptr, true, KvGeTolerance{0, 1e300}, param),
               KvError);
}

// --- the generic closest point ---------------------------------------------------------------

TEST(KvGeGenericClosestPoint, BoundFunctions) {
  const KvGeClosestPointBoundData data{0.5};
  struct Case {
    double d, strict, plain;
  };
  const Case cases[] = {{10.0, 9.0, 9.5}, {2.0, 1.5, 1.5}, {0.5, 0.0, 0.0}, {0.2, -0.3, -0.3}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(kvgeClosestPointBound(&data, c.d), c.strict);
    EXPECT_DOUBLE_EQ(kvgeClosestPointBoundPlain(&data, c.d), c.plain);
  }
}

// The stationary parameters of |E(t) - p| on the ellipse a cos t, b sin t are the roots of
// (a^2 - b^2) sin t cos t - a px sin t + b py cos t, a quartic in tan(t / 2): found here by sign
// changes over a fine grid and bisection, the nearest of them kept.
double ellipseNearestByRoots(double a, double b, double px, double py) {
  const auto f = [&](double t) {
    return (a * a - b * b) * std::sin(t) * std::cos(t) - a * px * std::sin(t) +
           b * py * std::cos(t);
  };
  const auto dist = [&](double t) { return std::hypot(a * std::cos(t) - px, b * std::sin(t) - py); };
  double best = 0.0, bestD = 1e300;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    double lo = 2 * kPi * i / n, hi = 2 * kPi * (i + 1) / n;
    if (f(lo) * f(hi) > 0) continue;
    for (int k = 0; k < 80; ++k) {
      const double mid = 0.5 * (lo + hi);
      (f(lo) * f(mid) <= 0 ? hi : lo) = mid;
    }
    if (dist(lo) < bestD) {
      bestD = dist(lo);
      best = lo;
    }
  }
  return best;
}

TEST(KvGeGenericClosestPoint, EllipseNearestPointMatchesTheQuarticRoot) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> c(-8, 8);
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 5.0, 2.0);
  for (int i = 0; i < 50; ++i) {
    const P target(c(rng), c(rng), i % 5 == 0 ? c(rng) : 0.0);
    double param = 0.0;
    const P found = kvgeCurveClosestPoint(ellipse, target, nullptr, false, {}, param);
    const double t = ellipseNearestByRoots(5.0, 2.0, target.x, target.y);
    const P expected(5 * std::cos(t), 2 * std::sin(t), 0);
    EXPECT_NEAR(found.distanceTo(target), expected.distanceTo(target), 1e-9) << i;
    EXPECT_LT(found.distanceTo(expected), 1e-5) << i;
  }
}

TEST(KvGeGenericClosestPoint, NearestParameterIsTheNearestEvenForFarTargets) {
  std::mt19937 rng(20261231);
  for (int trial = 0; trial < 30; ++trial) {
    const int32_t degree = 1 + trial % 5;
    const KvGeNurbCurve3d curve = randomCurve(rng, degree, degree + 2 + trial % 7);
    for (int k = 0; k < 4; ++k) {
      const P target = randomTarget(rng, 60.0);
      const double t = kvgeCurveNearestParam(curve, target, nullptr, {});
      EXPECT_LE(curve.evalPoint(t).distanceTo(target),
                denseCurveBest(curve, 0, 3, target) + 1e-10)
          << trial << " " << k;
    }
  }
}

TEST(KvGeGenericClosestPoint, CurveAndSurfaceDefaultsFindTheNearestPoint) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 10; ++trial) {
    const int32_t du = 1 + trial % 3, dv = 2 + trial % 2, nu = du + 3, nv = dv + 2;
    const KvGeNurbSurface surface = randomSurface(rng, du, dv, nu, nv);
    const KvGeNurbCurve3d curve = randomCurve(rng, 2 + trial % 3, 8);
    for (int k = 0; k < 4; ++k) {
      const P target = randomTarget(rng, k < 2 ? 5.0 : 30.0);
      EXPECT_LE(surface.closestPointTo(target).distanceTo(target),
                denseSurfaceBest(surface, 0, nu - du, 0, nv - dv, target) + 1e-9)
          << trial << " " << k;
      EXPECT_LE(curve.closestPointTo(target).distanceTo(target),
                denseCurveBest(curve, 0, 3, target) + 1e-9)
          << trial << " " << k;
      // paramOf names the same point.
      const KvGePoint2d uv = surface.paramOf(target);
      EXPECT_NEAR(surface.evalPoint(uv).distanceTo(target),
                  surface.closestPointTo(target).distanceTo(target), 1e-9);
    }
  }
}

TEST(KvGeGenericClosestPoint, LinesAreSearchedOverTheirOwnOrTheGivenInterval) {
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  double param = 0.0;
  const P far = kvgeCurveClosestPoint(line, P(7, 3, 0), nullptr, true, {}, param);
  EXPECT_NEAR(param, 7.0, 1e-9);
  EXPECT_LT(far.distanceTo(P(7, 0, 0)), 1e-9);
  const KvGeParamInterval unit(0.0, 1.0);
  const P clipped = kvgeCurveClosestPoint(line, P(7, 3, 0), &unit, true, {}, param);
  EXPECT_NEAR(param, 1.0, 1e-12);
  EXPECT_LT(clipped.distanceTo(P(1, 0, 0)), 1e-12);
}

TEST(KvGeGenericClosestPoint, NearnessIsStrictAndTheToleranceSignDoesNotMatter) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  double param = 0.0;
  // A point on the circle: distance 0, whatever the tolerance's sign.
  const P on = circle.evalPoint(2.0);
  EXPECT_LT(kvgeCurveClosestPoint(circle, on, nullptr, true, KvGeTolerance{1e-10, -1e-10}, param)
                .distanceTo(on),
            1e-10);
  EXPECT_NEAR(param, 2.0, 1e-9);
  EXPECT_TRUE(kvgeCurveIsNear(circle, P(1.0 + 0.5e-3, 0, 0), param, nullptr,
                              KvGeTolerance{1e-10, 1e-3}));
  // Exactly at the tolerance: not near.
  EXPECT_FALSE(kvgeCurveIsNear(circle, P(1.25, 0, 0), param, nullptr, KvGeTolerance{1e-10, 0.25}));
  EXPECT_NEAR(kvgeCurveNearestParam(circle, P(0, -3, 0), nullptr, {}), 1.5 * kPi, 1e-9);
}

TEST(KvGeGenericClosestPoint, SurfacesOfEveryKindFindTheirNearestPoint) {
  const KvGeSphere sphere(2.0, P(1, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  const KvGeTorus torus(4.0, 1.0, P(0, 0, 0), V(0, 0, 1));
  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i) {
    const P target = randomTarget(rng, 7.0);
    for (const KvGeSurface* surface : {static_cast<const KvGeSurface*>(&sphere),
                                       static_cast<const KvGeSurface*>(&torus)}) {
      KvGeParamInterval u, v;
      surface->getEnvelope(u, v);
      KvGePoint2d uv;
      const P found = kvgeSurfaceClosestPoint(*surface, target, nullptr, false, {}, uv);
      EXPECT_LE(found.distanceTo(target),
                denseSurfaceBest(*surface, u.lowerBound, u.upperBound, v.lowerBound, v.upperBound,
                                 target) + 1e-9)
          << i;
      EXPECT_LT(surface->evalPoint(uv).distanceTo(found), 1e-12);
    }
  }
  KvGePoint2d uv;
  EXPECT_TRUE(kvgeSurfaceIsNear(sphere, P(3, 0, 0), uv, nullptr, {}));
  EXPECT_FALSE(kvgeSurfaceIsNear(sphere, P(3.1, 0, 0), uv, nullptr, {}));
  const KvGePoint2d nearest = kvgeSurfaceNearestParam(sphere, P(1, 0, 5), nullptr, {});
  EXPECT_NEAR(nearest.x, kPi / 2, 1e-6);
}

TEST(KvGeGenericClosestPoint, ABoxKeepsTheSurfaceSearchInsideIt) {
  const KvGeSphere sphere(2.0, P(1, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  // Latitudes up to 0.5 only: above the pole, the nearest point of the patch is on its top.
  const KvGeUvBox box{KvGeParamInterval(0.0, 0.5), KvGeParamInterval(-0.5, 0.5)};
  for (const bool strict : {false, true}) {
    KvGePoint2d uv;
    const P found = kvgeSurfaceClosestPoint(sphere, P(1, 0, 5), &box, strict, {}, uv);
    EXPECT_NEAR(uv.x, 0.5, 1e-6) << strict;
    EXPECT_GE(uv.y, -0.5 - 1e-12);
    EXPECT_LE(uv.y, 0.5 + 1e-12);
    EXPECT_NEAR(found.z, 2.0 * std::sin(0.5), 1e-6) << strict;
  }
  KvGePoint2d uv;
  EXPECT_FALSE(kvgeSurfaceIsNear(sphere, P(1, 0, 2), uv, &box, {}));
  EXPECT_TRUE(kvgeSurfaceIsNear(sphere, P(1, 0, 2), uv, nullptr, {}));
}

// A cubic profile spun a full turn about z: the search sees it through its evaluator alone,
// without an enclosing net.
KvGeSpunSurf spunProfile(const std::vector<P>& points) {
  const int32_t n = int32_t(points.size()), degree = std::min<int32_t>(3, n - 1);
  std::vector<double> knots(size_t(degree + 1), 0.0);
  for (int32_t i = 1; i < n - degree; ++i) knots.push_back(i);
  knots.insert(knots.end(), size_t(degree + 1), double(n - degree));
  return KvGeSpunSurf(KvGeNurbCurve3d(degree, int32_t(knots.size()), knots.data(), n,
                                      points.data(), nullptr),
                      P(), V(0, 0, 1));
}

// Surfaces without a net used to be split down to the tolerance around their nearest point and
// end on the pass or candidate limit; bounded from the derivatives at their refined points they
// finish, and still find the nearest point.
TEST(KvGeClosestPointSearch, SurfacesWithoutANetFinishNearTheirNearestPoint) {
  std::vector<P> wave;
  for (int32_t i = 0; i < 9; ++i) wave.emplace_back(2.0 + 0.4 * std::sin(1.1 * i), 0.0, 0.5 * i);
  const KvGeSpunSurf spun = spunProfile(wave);
  std::mt19937 rng(4242);
  const KvGeNurbSurface base = randomSurface(rng, 3, 2, 6, 5);
  const KvGeOffsetSurface offset(&base, 0.3, true);
  const double tol = 1e-9;
  const KvGeClosestPointBoundData data{tol};
  struct Case {
    const KvGeSurface* surface;
    bool periodicV;
    double reach;
  };
  for (const Case& c : {Case{&spun, true, 3.0}, Case{&offset, false, 5.0}}) {
    KvGeParamInterval u, v;
    c.surface->getEnvelope(u, v);
    for (int k = 0; k < 12; ++k) {
      const P target = randomTarget(rng, c.reach) + V(0, 0, c.surface == &spun ? 2.0 : 0.0);
      KvGeSurfaceClosestPointSearch search;
      search.setSurface(*c.surface, false, c.periodicV);
      search.setTarget(target, &data, kvgeClosestPointBoundPlain);
      search.solve();
      EXPECT_TRUE(search.done()) << k;
      EXPECT_LT(search.passCount(), 300) << k;
      EXPECT_LE(search.bestDistance(),
                denseSurfaceBest(*c.surface, u.lowerBound, u.upperBound, v.lowerBound,
                                 v.upperBound, target) + tol)
          << k;
      EXPECT_LT(c.surface->evalPoint(search.bestParam()).distanceTo(search.bestPoint()), 1e-12);
    }
  }
}

// A target a hair off the surface: its distance is tiny while the coordinates it is computed
// from are not, so their rounding decides which refinement looks nearer. The answer is still the
// exact foot point.
TEST(KvGeClosestPointSearch, TargetsJustOffTheSurfaceGetTheExactFootPoint) {
  const KvGeSpunSurf cylinder = spunProfile({P(2, 0, 0), P(2, 0, 3)});
  for (double gap : {1e-3, 3e-4, -7e-4, 2e-5}) {
    for (int k = 0; k < 8; ++k) {
      const double angle = 0.3 + 0.71 * k, height = 0.2 + 0.33 * k;
      const P foot(2.0 * std::cos(angle), 2.0 * std::sin(angle), height);
      const P target(foot.x * (1.0 + gap / 2.0), foot.y * (1.0 + gap / 2.0), height);
      EXPECT_LE(cylinder.closestPointTo(target).distanceTo(foot), 1e-12) << gap << " " << k;
      KvGePoint2d uv;
      const P found = kvgeSurfaceClosestPoint(cylinder, target, nullptr, false, {}, uv);
      EXPECT_LE(found.distanceTo(foot), 1e-12) << gap << " " << k;
    }
  }
}

}  // namespace

}  // namespace kvgeclosestpointsearchtest
