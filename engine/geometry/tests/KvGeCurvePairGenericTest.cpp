#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvesGenericIntersector.h"
#include "KvGeInheritedPoints.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgecurvepairgenerictest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr KvGeRange kAll{-1e100, 1e100};

// A clamped curve of the given degree through uniform knots on [0, n - degree]; extra knots
// repeat inner ones (multiplicity > 1) where asked.
KvGeNurbCurve3d genericCurve(const std::vector<P>& points, int32_t degree = 3) {
  const int32_t n = int32_t(points.size());
  degree = std::min(degree, n - 1);
  std::vector<double> knots;
  for (int32_t i = 0; i <= degree; ++i) knots.push_back(0.0);
  for (int32_t i = 1; i < n - degree; ++i) knots.push_back(double(i));
  for (int32_t i = 0; i <= degree; ++i) knots.push_back(double(n - degree));
  return KvGeNurbCurve3d(degree, int32_t(knots.size()), knots.data(), n, points.data(), nullptr);
}

void pairOf(KvGeCurvePairIntersector& x, const KvGeCurve3d& c0, const KvGeCurve3d& c1) {
  x.setCurve(0, &c0, kAll, false);
  x.setCurve(1, &c1, kAll, false);
}

int32_t pointCount(const KvGeCurvePairIntersector& x) {
  int32_t n = 0;
  for (const KvGeCurvesIntersection& r : x.results()) n += r.isOverlap ? 0 : 1;
  return n;
}

void expectOnBoth(const KvGeCurvePairIntersector& x, double tol) {
  for (const KvGeCurvesIntersection& r : x.results()) {
    if (r.isOverlap) continue;
    EXPECT_LE(x.curve(0)->evalPoint(r.param0).distanceTo(x.curve(1)->evalPoint(r.param1)), tol)
        << r.param0 << " " << r.param1;
  }
}

// Sign changes of the signed distance of curve b's samples from the (straight) line through
// a's chord pairs: the crossings of two plane curves, from dense polylines, at angles no chord
// sag can fake; each as a point of a.
std::vector<P> sampledCrossings(const KvGeCurve3d& a, const KvGeCurve3d& b, int32_t samples) {
  auto sample = [samples](const KvGeCurve3d& c) {
    KvGeParamInterval d;
    c.getInterval(d);
    std::vector<P> pts;
    for (int32_t k = 0; k <= samples; ++k)
      pts.push_back(c.evalPoint(d.lowerBound + (d.upperBound - d.lowerBound) * k / samples));
    return pts;
  };
  const std::vector<P> pa = sample(a), pb = sample(b);
  auto side = [](const P& o, const P& u, const P& w) {
    return (u.x - o.x) * (w.y - o.y) - (u.y - o.y) * (w.x - o.x);
  };
  std::vector<P> out;
  constexpr size_t kBlock = 50;
  for (size_t i = 0; i + 1 < pa.size(); i += kBlock)
    for (size_t j = 0; j + 1 < pb.size(); j += kBlock) {
      double ax0 = 1e300, ax1 = -1e300, ay0 = 1e300, ay1 = -1e300;
      double bx0 = 1e300, bx1 = -1e300, by0 = 1e300, by1 = -1e300;
      const size_t ie = std::min(i + kBlock, pa.size() - 1), je = std::min(j + kBlock, pb.size() - 1);
      for (size_t k = i; k <= ie; ++k) {
        ax0 = std::min(ax0, pa[k].x), ax1 = std::max(ax1, pa[k].x);
        ay0 = std::min(ay0, pa[k].y), ay1 = std::max(ay1, pa[k].y);
      }
      for (size_t k = j; k <= je; ++k) {
        bx0 = std::min(bx0, pb[k].x), bx1 = std::max(bx1, pb[k].x);
        by0 = std::min(by0, pb[k].y), by1 = std::max(by1, pb[k].y);
      }
      if (ax1 < bx0 || bx1 < ax0 || ay1 < by0 || by1 < ay0) continue;
      for (size_t p = i; p < ie; ++p)
        for (size_t q = j; q < je; ++q) {
          const double d1 = side(pb[q], pb[q + 1], pa[p]), d2 = side(pb[q], pb[q + 1], pa[p + 1]);
          const double d3 = side(pa[p], pa[p + 1], pb[q]), d4 = side(pa[p], pa[p + 1], pb[q + 1]);
          if (!((d1 > 0) != (d2 > 0) && (d3 > 0) != (d4 > 0))) continue;
          const V u = pa[p + 1] - pa[p], w = pb[q + 1] - pb[q];
          if (std::fabs(u.x * w.y - u.y * w.x) < 0.05 * u.length() * w.length()) continue;
          out.push_back(pa[p] + u * (d1 / (d1 - d2)));
        }
    }
  return out;
}

}  // namespace

TEST(KvGeCurvePairGeneric, SharedEndPointIsReportedOnceOrSkipped) {
  const KvGeNurbCurve3d a = genericCurve({P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 1, 0)});
  const KvGeNurbCurve3d b = genericCurve({P(3, 1, 0), P(4, 3, 0), P(5, 0, 0), P(6, 2, 0)});
  for (const bool skip : {false, true}) {
    KvGeCurvePairIntersector x;
    pairOf(x, a, b);
    x.setSkipEndPointsFromResult(skip);
    ASSERT_TRUE(x.run());
    EXPECT_FALSE(x.solvedAnalytically());
    // Skipping drops only points at the ends of overlaps: a shared end of two curves that
    // merely meet stays a point.
    ASSERT_EQ(x.results().length(), 1) << skip;
    const KvGeCurvesIntersection& r = x.results()[0];
    EXPECT_FALSE(r.isOverlap);
    EXPECT_EQ(r.param0, 1.0);
    EXPECT_EQ(r.param1, 0.0);
    EXPECT_LE(r.range0.lowerBound, 1.0);
    EXPECT_EQ(r.range0.upperBound, 1.0);
  }
}

TEST(KvGeCurvePairGeneric, ExtendedSkipDropsTheSharedEndPoint) {
  const KvGeNurbCurve3d a = genericCurve({P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 1, 0)});
  const KvGeNurbCurve3d b = genericCurve({P(3, 1, 0), P(4, 3, 0), P(5, 0, 0), P(6, 2, 0)});
  for (const bool skip : {false, true}) {
    KvGeCurvePairIntersector x;
    pairOf(x, a, b);
    x.setExtendedAlgorithm(true);
    x.setSkipEndPointsFromResult(skip);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), skip ? 0 : 1) << skip;
  }
}

TEST(KvGeCurvePairGeneric, InfiniteLineIsSearchedNearTheOtherCurveOnly) {
  // A circle of radius 1 far along the x axis; the line through it crosses it twice.
  const KvGeCircArc3d circle(P(1e4, 0.5, 0), V(0, 0, 1), V(0, 1, 0), 1.0);
  const KvGeNurbCurve3d ring(circle);
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  const KvGeRay3d away(P(1e4 - 5, 0, 0), V(-1, 0, 0));
  const KvGeRay3d towards(P(1e4 - 5, 0, 0), V(1, 0, 0));
  struct Case {
    const KvGeCurve3d* straight;
    int32_t points;
  } cases[] = {{&line, 2}, {&towards, 2}, {&away, 0}};
  for (const Case& c : cases) {
    KvGeCurvePairIntersector x;
    pairOf(x, *c.straight, ring);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(x.run());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(pointCount(x), c.points);
    expectOnBoth(x, 1e-10);
    for (const KvGeCurvesIntersection& r : x.results())
      EXPECT_NEAR(std::fabs(ring.evalPoint(r.param1).x - 1e4), std::sqrt(0.75), 1e-9);
  }
}

TEST(KvGeCurvePairGeneric, ExtendedRunChainsOverlapsAcrossKnots) {
  const std::vector<P> points = {P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 1, 0),
                                 P(4, 0, 0), P(5, 2, 0), P(6, 1, 0)};
  const KvGeNurbCurve3d a = genericCurve(points);
  KvGeNurbCurve3d b = genericCurve(points);
  b.reverseParam();
  for (const bool reversed : {false, true}) {
    const KvGeCurve3d& other = reversed ? static_cast<const KvGeCurve3d&>(b) : a;
    KvGeCurvePairIntersector x;
    pairOf(x, a, other);
    x.setExtendedAlgorithm(true);
    x.setAnalyticCases(false);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results()) {
      if (!r.isOverlap) continue;
      ++overlaps;
      EXPECT_EQ(r.isReversed, reversed);
      EXPECT_NEAR(r.range0.lowerBound, 0.0, 1e-9);
      EXPECT_NEAR(r.range0.upperBound, 4.0, 1e-9);
    }
    EXPECT_EQ(overlaps, 1) << reversed;
  }
}

TEST(KvGeCurvePairGeneric, ClosedCurveEndsOnOnePointShareOneRecord) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeNurbCurve3d ring(circle);
  const KvGeLine3d line(P(1, -1, 0), V(0, 1, 0));
  KvGeCurvesGenericIntersector g;
  KvGeInheritedPoints inherited(g, KvGeTolerance{1e-10, 1e-10});
  EXPECT_EQ(g.paramTolerance(), 1e-9);
  inherited.paramTolerance[0] = 0.05 * 2 * std::numbers::pi;
  inherited.paramTolerance[1] = 0.1;
  KvGeParamInterval d;
  ring.getInterval(d);
  inherited.add(d.lowerBound, 1.0, ring.evalPoint(d.lowerBound), false);
  inherited.add(d.upperBound, 1.0, ring.evalPoint(d.upperBound), false);
  // Parameters within the parameter tolerances of known ones add nothing, and a knot found
  // at a known point leaves the record's kind as it was.
  inherited.add(d.upperBound - 0.2, 1.05, ring.evalPoint(d.upperBound), true);
  ASSERT_EQ(inherited.count(), 1);
  const KvGeInheritedPoints::Record& r = inherited.record(0);
  EXPECT_FALSE(r.isKnot);
  EXPECT_EQ(r.params0, (std::vector<double>{d.lowerBound, d.upperBound}));
  EXPECT_EQ(r.params1, (std::vector<double>{1.0}));
  // A point elsewhere is a record of its own.
  inherited.add(0.5, 2.0, ring.evalPoint(0.5), true);
  EXPECT_EQ(inherited.count(), 2);
  EXPECT_TRUE(inherited.record(1).isKnot);
  EXPECT_EQ(inherited.find(ring.evalPoint(0.5)), &inherited.record(1));
}

TEST(KvGeCurvePairGeneric, NurbsCircleAndItsArcOverlapThroughThePair) {
  const KvGeCircArc3d circle(P(1, 1, 0), V(0, 0, 1), 2.0);
  const KvGeCircArc3d arc(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.5, 2.0);
  const KvGeNurbCurve3d ring(circle);
  for (const bool reversed : {false, true}) {
    KvGeNurbCurve3d piece(arc);
    if (reversed) piece.reverseParam();
    KvGeCurvePairIntersector x;
    pairOf(x, ring, piece);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results()) {
      if (!r.isOverlap) continue;
      ++overlaps;
      EXPECT_EQ(r.isReversed, reversed);
      EXPECT_LT(ring.evalPoint(r.range0.lowerBound).distanceTo(arc.evalPoint(0.5)), 1e-9);
      EXPECT_LT(ring.evalPoint(r.range0.upperBound).distanceTo(arc.evalPoint(2.0)), 1e-9);
    }
    EXPECT_EQ(overlaps, 1) << reversed;
    expectOnBoth(x, 1e-10);
  }
}

TEST(KvGeCurvePairGeneric, SeededRandomCubicsThroughThePairFindEveryCrossing) {
  std::mt19937 random(118113);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  int32_t seen = 0;
  for (int32_t trial = 0; trial < 16; ++trial) {
    std::vector<P> pa, pb;
    for (int32_t k = 0; k < 7; ++k) pa.emplace_back(coordinate(random), coordinate(random), 0);
    for (int32_t k = 0; k < 6; ++k) pb.emplace_back(coordinate(random), coordinate(random), 0);
    const KvGeNurbCurve3d a = genericCurve(pa), b = genericCurve(pb);
    KvGeCurvePairIntersector x;
    pairOf(x, a, b);
    ASSERT_TRUE(x.run()) << trial;
    expectOnBoth(x, 1e-10);
    for (const P& at : sampledCrossings(a, b, 5000)) {
      ++seen;
      bool reported = false;
      for (const KvGeCurvesIntersection& r : x.results())
        reported = reported || (!r.isOverlap && a.evalPoint(r.param0).distanceTo(at) < 1e-3);
      EXPECT_TRUE(reported) << "trial " << trial << " at " << at.x << " " << at.y;
    }
  }
  EXPECT_GT(seen, 16);
}

TEST(KvGeCurvePairGeneric, HostilePairsAreUndecidedQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeNurbCurve3d plain = genericCurve({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0)});
  const KvGeNurbCurve3d far = genericCurve({P(0, 0, 0), P(1e300, 1, 0), P(2, 0, 0), P(3, 1, 0)});
  const KvGeLineSeg3d notANumber(P(0, 0, 0), P(nan, 1, 0));
  const KvGeLineSeg3d infinite(P(0, 0, 0), P(1, inf, 0));
  const KvGeLine3d twoLines(P(0, 0, 0), V(1, 1, 0));
  struct Case {
    const char* name;
    const KvGeCurve3d* curve0;
    const KvGeCurve3d* curve1;
    KvGeTolerance tolerance;
  } cases[] = {
      {"1e300", &far, &plain, {1e-10, 1e-10}},
      {"NaN", &notANumber, &plain, {1e-10, 1e-10}},
      {"infinite", &infinite, &plain, {1e-10, 1e-10}},
      {"NaN tolerance", &plain, &plain, {1e-10, nan}},
      {"two unbounded lines without exact cases", &twoLines, &twoLines, {1e-10, 1e-10}},
  };
  for (const Case& c : cases) {
    KvGeCurvePairIntersector x;
    pairOf(x, *c.curve0, *c.curve1);
    x.setTolerance(c.tolerance);
    x.setAnalyticCases(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(x.run()) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    EXPECT_EQ(x.curve(0), c.curve0);
    EXPECT_EQ(x.curve(1), c.curve1);
  }
}

// A cubic with a loop: it passes (1.5, 1.5) at t = 0.5 -+ 1 / sqrt(12).
KvGeNurbCurve3d loopCurve() {
  return genericCurve({P(0, 0, 0), P(4, 3, 0), P(-1, 3, 0), P(3, 0, 0)});
}
const double kLoopParams[2] = {0.5 - 1.0 / std::sqrt(12.0), 0.5 + 1.0 / std::sqrt(12.0)};

TEST(KvGeCurvePairGeneric, SelfCrossingCurveKeepsBothPassesThroughOnePoint) {
  const KvGeNurbCurve3d loop = loopCurve();
  const KvGeLineSeg3d across(P(1.5, -1, 0), P(1.5, 3, 0));
  for (const bool detect : {false, true}) {
    KvGeCurvePairIntersector x;
    pairOf(x, loop, across);
    x.setDetectSelfIntersections(detect);
    ASSERT_TRUE(x.run());
    expectOnBoth(x, 1e-10);
    // The line meets the top of the loop at t = 0.5 and the double point once or twice.
    std::vector<double> params;
    for (const KvGeCurvesIntersection& r : x.results()) params.push_back(r.param0);
    std::sort(params.begin(), params.end());
    ASSERT_EQ(params.size(), detect ? 3u : 2u) << detect;
    if (detect) {
      EXPECT_NEAR(params[0], kLoopParams[0], 1e-8);
      EXPECT_NEAR(params[1], 0.5, 1e-8);
      EXPECT_NEAR(params[2], kLoopParams[1], 1e-8);
    }
  }
}

TEST(KvGeCurvePairGeneric, OverlapOfASelfCrossingCurveGetsItsCrossedPasses) {
  const KvGeNurbCurve3d loop = loopCurve();
  const KvGeNurbCurve3d same = loopCurve();
  KvGeCurvePairIntersector x;
  pairOf(x, loop, same);
  x.setDetectSelfIntersections(true);
  ASSERT_TRUE(x.run());
  int32_t overlaps = 0;
  std::vector<std::pair<double, double>> points;
  for (const KvGeCurvesIntersection& r : x.results()) {
    if (r.isOverlap) {
      ++overlaps;
      EXPECT_FALSE(r.isReversed);
    } else if (std::fabs(r.param0 - r.param1) > 0.1) {
      points.emplace_back(r.param0, r.param1);
    }
  }
  EXPECT_EQ(overlaps, 1);
  // The double point met on the first pass of one copy and the second pass of the other.
  ASSERT_EQ(points.size(), 2u);
  std::sort(points.begin(), points.end());
  EXPECT_NEAR(points[0].first, kLoopParams[0], 1e-6);
  EXPECT_NEAR(points[0].second, kLoopParams[1], 1e-6);
  EXPECT_NEAR(points[1].first, kLoopParams[1], 1e-6);
  EXPECT_NEAR(points[1].second, kLoopParams[0], 1e-6);
  expectOnBoth(x, 1e-8);
}

TEST(KvGeCurvePairGeneric, ExtendedRunKeepsACrossingAtAKnot) {
  // Curve 0 is straight along x with inner knots 1 and 2 at x = 2 and x = 4; curve 1 crosses it
  // at x = 2, its knot, and nowhere else: a meeting point, not the inside of a common stretch.
  const KvGeNurbCurve3d along = genericCurve({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0),
                                              P(4, 0, 0), P(5, 0, 0)});
  const KvGePoint3d knotPoint = along.evalPoint(1.0);
  const KvGeNurbCurve3d across = genericCurve({knotPoint + V(-1, -2, 0), knotPoint + V(1, 2, 0)}, 1);
  for (const bool extended : {false, true}) {
    KvGeCurvePairIntersector x;
    pairOf(x, along, across);
    x.setExtendedAlgorithm(extended);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1) << extended;
    EXPECT_NEAR(x.results()[0].param0, 1.0, 1e-9);
    expectOnBoth(x, 1e-10);
  }
}

}  // namespace kvgecurvepairgenerictest

namespace kvgecurvepairgenerictest {

// A ray against its own NURBS form, which reaches 1e10 along it. That far out the coordinates
// are rounded by far more than the tolerance of 1e-10, so the far ends only match, and the
// common stretch is only found, with a tolerance no finer than the coordinates' precision.
TEST(KvGeCurvePairGeneric, ARayAgainstItsFarReachingNurbsFormIsOneOverlap) {
  const KvGeRay3d ray(P(1, 2, 3), V(1, 0.5, 0));
  const KvGeNurbCurve3d nurbs(ray);
  KvGeParamInterval nurbsRange;
  nurbs.getInterval(nurbsRange);
  KvGeCurvePairIntersector x;
  pairOf(x, ray, nurbs);
  ASSERT_TRUE(x.run());
  // One common stretch; the ends it shares are reported as meeting points as well.
  const KvGeCurvesIntersection* overlap = nullptr;
  for (const KvGeCurvesIntersection& r : x.results())
    if (r.isOverlap) {
      EXPECT_EQ(overlap, nullptr);
      overlap = &r;
    }
  ASSERT_NE(overlap, nullptr);
  const KvGeCurvesIntersection& r = *overlap;
  EXPECT_FALSE(r.isReversed);
  expectOnBoth(x, 1e-4);
  // The whole NURBS form is common; on the ray that is from its start to the form's far end.
  EXPECT_NEAR(r.range1.lowerBound, nurbsRange.lowerBound, 1e-9);
  EXPECT_NEAR(r.range1.upperBound, nurbsRange.upperBound,
              1e-9 * (nurbsRange.upperBound - nurbsRange.lowerBound));
  EXPECT_NEAR(r.range0.lowerBound, 0.0, 1e-9);
  const KvGePoint3d farEnd = nurbs.evalPoint(nurbsRange.upperBound);
  EXPECT_LT(ray.evalPoint(r.range0.upperBound).distanceTo(farEnd), 1e-4);
}

// The box of a spline's control points answers whether a point may come within a distance of it:
// never "no" for a point on the curve or within the distance, "no" beyond the box by more, and
// always "may" where the box is no bound of what a search of the range can answer.
TEST(KvGeCurvePairGeneric, ASplinesReachIsDecidedByItsControlBoxAlone) {
  std::vector<P> points;
  for (int32_t i = 0; i < 200; ++i)
    points.push_back(P(0.1 * i, std::sin(0.37 * i), 0.0));
  const KvGeNurbCurve3d wave = genericCurve(points);
  KvGeParamInterval domain;
  wave.getInterval(domain);
  const KvGeRange whole{domain.lowerBound, domain.upperBound};
  const double tol = 1e-6;
  const KvGeSplineReach reach(wave, whole);
  for (int32_t k = 0; k <= 1000; ++k) {
    const double t = domain.lowerBound + (domain.upperBound - domain.lowerBound) * k / 1000.0;
    KvGeVector3d d[1];
    const P on = wave.evaluate(t, 1, d);
    const V normal = V(-d[0].y, d[0].x, 0.0).unitCopy();
    EXPECT_TRUE(reach.mayComeWithin(on, tol)) << t;
    EXPECT_TRUE(reach.mayComeWithin(on + normal * (0.9 * tol), tol)) << t;
  }
  const KvGeExtents3d box = wave.calcExtents();
  const P top(1.0, box.maxPoint.y, 0.0);
  EXPECT_FALSE(reach.mayComeWithin(top + V(0, 2.0 * tol, 0), tol));
  EXPECT_TRUE(reach.mayComeWithin(top + V(0, 0.5 * tol, 0), tol));
  EXPECT_FALSE(reach.mayComeWithin(P(-5, 0, 0), tol));
  EXPECT_FALSE(reach.mayComeWithin(P(5, 0, 3), tol));

  // Undecided: a rational spline (its weights need not keep it inside the box of its points), a
  // periodic one, a range that reaches past the domain, and a curve that is no spline.
  std::vector<double> weights;
  for (size_t i = 0; i < points.size(); ++i)
    weights.push_back(i % 2 ? 3.0 : 1.0);
  std::vector<double> knots;
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(0.0);
  for (int32_t i = 1; i < 197; ++i)
    knots.push_back(double(i));
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(197.0);
  const KvGeNurbCurve3d rational(3, int32_t(knots.size()), knots.data(), int32_t(points.size()),
                                 points.data(), weights.data());
  ASSERT_TRUE(rational.isRational());
  std::vector<P> loop(points.begin(), points.begin() + 20);
  for (int32_t i = 0; i < 3; ++i)
    loop.push_back(loop[size_t(i)]);
  std::vector<double> uniform;
  for (int32_t i = 0; i < int32_t(loop.size()) + 4; ++i)
    uniform.push_back(double(i));
  const KvGeNurbCurve3d periodic(3, int32_t(uniform.size()), uniform.data(), int32_t(loop.size()),
                                 loop.data(), nullptr, true);
  double period = 0.0;
  ASSERT_TRUE(periodic.isPeriodic(period));
  KvGeParamInterval periodicDomain;
  periodic.getInterval(periodicDomain);
  const KvGeCircArc3d arc(P(0, 0, 0), V::kZAxis, 2.0);
  struct Undecided {
    const char* name;
    const KvGeCurve3d* curve;
    KvGeRange range;
  };
  const Undecided undecided[] = {
      {"rational", &rational, whole},
      {"periodic", &periodic, {periodicDomain.lowerBound, periodicDomain.upperBound}},
      {"range past the domain", &wave, {domain.lowerBound - 1.0, domain.upperBound}},
      {"no spline", &arc, {0.0, 6.0}},
  };
  for (const Undecided& u : undecided)
    EXPECT_TRUE(KvGeSplineReach(*u.curve, u.range).mayComeWithin(P(-50, 40, 30), tol)) << u.name;
}

}  // namespace kvgecurvepairgenerictest

namespace kvgecurvepairgenerictest {

TEST(KvGeCurvePairGeneric, ALoopAgainstItsPassFromTheDoublePointOverlapsAlongThatPass) {
  // Curve 1 is the loop from its double point on: its start lies on curve 0 twice, at the
  // double point's two parameters, and only the second pass runs on with it.
  const KvGeNurbCurve3d loop = loopCurve();
  const KvGeNurbCurve3d same = loopCurve();
  for (const bool detect : {false, true}) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, &loop, kAll, false);
    x.setCurve(1, &same, KvGeRange{kLoopParams[1], 1.0}, false);
    x.setDetectSelfIntersections(detect);
    ASSERT_TRUE(x.run()) << detect;
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results()) {
      if (!r.isOverlap) continue;
      ++overlaps;
      EXPECT_FALSE(r.isReversed) << detect;
      EXPECT_NEAR(r.range0.lowerBound, kLoopParams[1], 1e-8) << detect;
      EXPECT_NEAR(r.range0.upperBound, 1.0, 1e-8) << detect;
      EXPECT_NEAR(r.range1.lowerBound, kLoopParams[1], 1e-8) << detect;
      EXPECT_NEAR(r.range1.upperBound, 1.0, 1e-8) << detect;
    }
    EXPECT_EQ(overlaps, 1) << detect;
    expectOnBoth(x, 1e-8);
  }
}

TEST(KvGeCurvePairGeneric, SkippedEndPointsOfASelfCrossingCurveMustMatchInParameterToo) {
  // The loop against its own first pass, from the start to the double point: one overlap, its
  // two ends as points, and (looking for self-intersections) the loop's second pass through the
  // overlap's upper end, at the same place but another parameter of curve 0.
  const KvGeNurbCurve3d loop = loopCurve();
  const KvGeNurbCurve3d same = loopCurve();
  for (const bool skip : {false, true}) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, &loop, kAll, false);
    x.setCurve(1, &same, KvGeRange{0.0, kLoopParams[0]}, false);
    x.setDetectSelfIntersections(true);
    x.setSkipEndPointsFromResult(skip);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    std::vector<double> params;
    for (const KvGeCurvesIntersection& r : x.results()) {
      if (r.isOverlap)
        ++overlaps;
      else
        params.push_back(r.param0);
    }
    EXPECT_EQ(overlaps, 1) << skip;
    std::sort(params.begin(), params.end());
    // Only the points whose parameters are the overlap's ends go.
    const std::vector<double> expected =
        skip ? std::vector<double>{kLoopParams[1]}
             : std::vector<double>{0.0, kLoopParams[0], kLoopParams[1]};
    ASSERT_EQ(params.size(), expected.size()) << skip;
    for (size_t k = 0; k < params.size(); ++k)
      EXPECT_NEAR(params[k], expected[k], 1e-8) << skip << " " << k;
  }
}

}  // namespace kvgecurvepairgenerictest

namespace kvgecurvepairgenerictest {

TEST(KvGeCurvePairGeneric, APeriodicSplineIsMetOnceAtItsSeam) {
  // Both ends of the closed spline lie on the segment: parameters 0 and 4 name one pass, so the
  // seam is one meeting point even where the passes of a curve are told apart by parameters.
  const P square[] = {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0)};
  const double knots[] = {0, 1, 2, 3, 4};
  const KvGeNurbCurve3d ring(3, 5, knots, 4, square, nullptr, true);
  const P seam = ring.evalPoint(0.0);
  ASSERT_LE(seam.distanceTo(ring.evalPoint(4.0)), 1e-12);
  const KvGeLineSeg3d across(seam + V(-0.5, -0.5, 0), seam + V(0.5, 0.5, 0));
  for (const bool detect : {false, true}) {
    KvGeCurvePairIntersector x;
    pairOf(x, ring, across);
    x.setDetectSelfIntersections(detect);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(pointCount(x), 1) << detect;
    expectOnBoth(x, 1e-10);
    for (const KvGeCurvesIntersection& r : x.results())
      EXPECT_LE(ring.evalPoint(r.param0).distanceTo(seam), 1e-9) << detect;
  }
}

TEST(KvGeCurvePairGeneric, AnInfiniteLineIsSearchedBeyondHalfTheOtherBoxDiagonal) {
  // The line runs through the box's centre and meets the corner curve only at the box corner,
  // half a diagonal from the foot of the centre.
  const KvGeNurbCurve3d corner = genericCurve({P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}, 1);
  const KvGeLine3d line(P(0, 0, 0), V(1, 1, 0));
  KvGeCurvePairIntersector x;
  pairOf(x, line, corner);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(pointCount(x), 1);
  expectOnBoth(x, 1e-10);
  EXPECT_NEAR(x.results()[0].param0, 1.0, 1e-9);
}

TEST(KvGeCurvePairGeneric, AStretchOfLineFarFromTheOtherCurveIsNotSearched) {
  // The line's stretch [0, 1] ends long before the circle's neighbourhood begins.
  const KvGeNurbCurve3d ring(KvGeCircArc3d(P(1e4, 0.5, 0), V(0, 0, 1), V(0, 1, 0), 1.0));
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  KvGeCurvePairIntersector x;
  x.setCurve(0, &line, KvGeRange{0.0, 1.0}, false);
  x.setCurve(1, &ring, kAll, false);
  ASSERT_TRUE(x.run());
  EXPECT_TRUE(x.results().isEmpty());
  EXPECT_EQ(x.genericStepCount(), 0);
}

}  // namespace kvgecurvepairgenerictest
