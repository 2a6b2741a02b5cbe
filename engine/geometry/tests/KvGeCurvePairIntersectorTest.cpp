#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeIntersectionRecord.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgecurvepairintersectortest {

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeRange kWhole{-1e100, 1e100};

KvGeLineSeg3d segment(const KvGePoint3d& start, const KvGePoint3d& end) {
  return KvGeLineSeg3d(start, end);
}

// Both curves set over their own intervals (the requested range open on both sides).
void setPair(KvGeCurvePairIntersector& x, const KvGeCurve3d& c0, const KvGeCurve3d& c1) {
  x.setCurve(0, &c0, kWhole, false);
  x.setCurve(1, &c1, kWhole, false);
}

KvGeRange ownRange(const KvGeCurve3d& c) {
  KvGeParamInterval i;
  c.getInterval(i);
  return {i.boundedBelow ? i.lowerBound : -1e100, i.boundedAbove ? i.upperBound : 1e100};
}

int32_t countPoints(const KvArray<KvGeCurvesIntersection>& results) {
  int32_t n = 0;
  for (const KvGeCurvesIntersection& r : results)
    n += r.isOverlap ? 0 : 1;
  return n;
}

// Every point result at parameters inside the searched ranges, where the two curves meet.
void expectPointsOnBoth(const KvGeCurvePairIntersector& x, double tol) {
  for (const KvGeCurvesIntersection& r : x.results()) {
    if (r.isOverlap) continue;
    for (int32_t i = 0; i < 2; ++i) {
      const double t = i == 0 ? r.param0 : r.param1;
      ASSERT_TRUE(std::isfinite(t));
      EXPECT_GE(t, x.range(i).lowerBound - 1e-9);
      EXPECT_LE(t, x.range(i).upperBound + 1e-9);
    }
    EXPECT_LE(x.curve(0)->evalPoint(r.param0).distanceTo(x.curve(1)->evalPoint(r.param1)), tol);
  }
}

KvGePoint3d planePoint(std::mt19937& rng, double size) {
  std::uniform_real_distribution<double> u(-size, size);
  return {u(rng), u(rng), 0.0};
}

// The parameters s in [0, 1] where P + s (Q - P) meets the ellipse of centre C, unit axes X, Y
// and radii a, b, solved from the ellipse's implicit equation; roots closer than margin to an
// end, or a nearly double root, make the case unclear (false).
bool segmentEllipseRoots(const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& c,
                         const KvGeVector3d& xAxis, const KvGeVector3d& yAxis, double a, double b,
                         std::vector<double>& roots) {
  const KvGeVector3d w = p - c, d = q - p;
  const double px = w.dotProduct(xAxis) / a, py = w.dotProduct(yAxis) / b;
  const double dx = d.dotProduct(xAxis) / a, dy = d.dotProduct(yAxis) / b;
  const double qa = dx * dx + dy * dy, qb = 2 * (px * dx + py * dy), qc = px * px + py * py - 1;
  const double disc = qb * qb - 4 * qa * qc;
  roots.clear();
  if (std::fabs(disc) < 1e-6 * qb * qb + 1e-9) return false;
  if (disc < 0) return true;
  for (const double s : {(-qb - std::sqrt(disc)) / (2 * qa), (-qb + std::sqrt(disc)) / (2 * qa)}) {
    if (std::fabs(s) < 1e-6 || std::fabs(s - 1) < 1e-6) return false;
    if (s > 0 && s < 1) roots.push_back(s);
  }
  return true;
}

// 2D crossing of segments P Q and R S (z = 0): false when parallel or a crossing sits near an
// end; otherwise found tells whether they cross inside both.
bool segmentCrossing(const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& r,
                     const KvGePoint3d& s, bool& found, KvGePoint3d& at) {
  const double d1x = q.x - p.x, d1y = q.y - p.y, d2x = s.x - r.x, d2y = s.y - r.y;
  const double det = d1x * d2y - d1y * d2x;
  if (std::fabs(det) < 1e-6) return false;
  const double ex = r.x - p.x, ey = r.y - p.y;
  const double a = (ex * d2y - ey * d2x) / det, b = (ex * d1y - ey * d1x) / det;
  for (const double v : {a, b})
    if (std::fabs(v) < 1e-6 || std::fabs(v - 1) < 1e-6) return false;
  found = a > 0 && a < 1 && b > 0 && b < 1;
  at = {p.x + a * d1x, p.y + a * d1y, 0.0};
  return true;
}

}  // namespace

TEST(KvGeCurvePairIntersector, IdenticalAndReversedSegmentsGiveOneOverlap) {
  const KvGeLineSeg3d a = segment({0, 0, 0}, {4, 2, 1});
  struct Case {
    KvGeLineSeg3d other;
    bool reversed;
  } cases[] = {{segment({0, 0, 0}, {4, 2, 1}), false}, {segment({4, 2, 1}, {0, 0, 0}), true}};
  for (const Case& c : cases) {
    KvGeCurvePairIntersector x;
    setPair(x, a, c.other);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    const KvGeCurvesIntersection& r = x.results()[0];
    EXPECT_TRUE(r.isOverlap);
    EXPECT_EQ(r.isReversed, c.reversed);
    EXPECT_TRUE(x.solvedAnalytically());
    for (int32_t i = 0; i < 2; ++i) {
      const KvGeRange& got = i == 0 ? r.range0 : r.range1;
      EXPECT_NEAR(got.lowerBound, x.range(i).lowerBound, 1e-12);
      EXPECT_NEAR(got.upperBound, x.range(i).upperBound, 1e-12);
    }
  }
}

TEST(KvGeCurvePairIntersector, LinePairTable) {
  // Curve 1 is always the segment (0,0,0)-(10,0,0).
  struct Case {
    const char* name;
    KvGePoint3d from, to;
    int32_t points, overlaps;
    double param1;  // of the point, on curve 1
  } cases[] = {
      {"parallel apart", {0, 1, 0}, {10, 1, 0}, 0, 0, 0},
      {"crossing", {5, -1, 0}, {5, 1, 0}, 1, 0, 5},
      {"skew apart", {5, -1, 1}, {5, 1, 1}, 0, 0, 0},
      {"just beyond the end", {10 + 5e-11, -1, 0}, {10 + 5e-11, 1, 0}, 1, 0, 10},
      {"beyond the end in parameter", {10 + 5e-9, -1, 0}, {10 + 5e-9, 1, 0}, 0, 0, 0},
      {"collinear partly", {5, 0, 0}, {15, 0, 0}, 0, 1, 0},
      {"collinear touching end to end", {10, 0, 0}, {15, 0, 0}, 1, 0, 10},
      {"collinear apart", {11, 0, 0}, {15, 0, 0}, 0, 0, 0},
      {"no length, on it", {3, 0, 0}, {3, 0, 0}, 0, 1, 0},
      {"no length, off it", {3, 1, 0}, {3, 1, 0}, 0, 0, 0},
  };
  const KvGeLineSeg3d base = segment({0, 0, 0}, {10, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeLineSeg3d seg(c.from, c.to);
    KvGeCurvePairIntersector x;
    setPair(x, seg, base);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results())
      overlaps += r.isOverlap ? 1 : 0;
    EXPECT_EQ(countPoints(x.results()), c.points);
    EXPECT_EQ(overlaps, c.overlaps);
    expectPointsOnBoth(x, 1e-10);
    if (c.points == 1) EXPECT_NEAR(base.evalPoint(x.results()[0].param1).x, c.param1, 1e-9);
  }
  // The segment of no length lying on the other keeps its whole (single-point) range.
  const KvGeLineSeg3d dot = segment({3, 0, 0}, {3, 0, 0});
  KvGeCurvePairIntersector x;
  setPair(x, dot, base);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_EQ(x.results()[0].range0.lowerBound, x.range(0).lowerBound);
  EXPECT_EQ(x.results()[0].range0.upperBound, x.range(0).upperBound);
  EXPECT_NEAR(base.evalPoint(x.results()[0].range1.lowerBound).x, 3.0, 1e-12);
}

TEST(KvGeCurvePairIntersector, UnboundedLinesAreIntersectedToo) {
  const KvGeLine3d a(KvGePoint3d{0, 0, 0}, KvGeVector3d{1, 0, 0});
  const KvGeLine3d b(KvGePoint3d{100, 5, 0}, KvGeVector3d{0, 1, 0});
  KvGeCurvePairIntersector x;
  setPair(x, a, b);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_TRUE(a.evalPoint(x.results()[0].param0).isEqualTo({100, 0, 0}));
  const KvGeRay3d ray(KvGePoint3d{0, 1, 0}, KvGeVector3d{0, 1, 0});
  KvGeCurvePairIntersector y;
  setPair(y, a, ray);
  ASSERT_TRUE(y.run());
  EXPECT_EQ(y.results().length(), 0);
}

TEST(KvGeCurvePairIntersector, ARangeThatMissesTheCurveHoldsNothing) {
  // The segment's interval is [0, 1]; [50, 60] lies beyond it. Searching the whole segment
  // instead would find the crossing at (5, 0, 0).
  const KvGeLineSeg3d a = segment({0, 0, 0}, {10, 0, 0});
  const KvGeLineSeg3d b = segment({5, -1, 0}, {5, 1, 0});
  KvGeCurvePairIntersector x;
  x.setCurve(0, &a, {50, 60}, false);
  x.setCurve(1, &b, kWhole, false);
  EXPECT_GT(x.range(0).lowerBound, x.range(0).upperBound);
  ASSERT_TRUE(x.run());
  EXPECT_EQ(x.results().length(), 0);
  // A range that meets the interval is cut to it.
  x.setCurve(0, &a, {-5, 0.6}, false);
  EXPECT_DOUBLE_EQ(x.range(0).lowerBound, ownRange(a).lowerBound);
  EXPECT_DOUBLE_EQ(x.range(0).upperBound, 0.6);
  ASSERT_TRUE(x.run());
  EXPECT_EQ(x.results().length(), 1);
}

TEST(KvGeCurvePairIntersector, CircleCases) {
  const KvGePoint3d o{1, 2, 3};
  const KvGeVector3d z{0, 0, 1};
  const KvGeCircArc3d circle(o, z, 2.0);
  {
    // Full circles of opposite normals lie on each other, running against each other.
    const KvGeCircArc3d flipped(o, {0, 0, -1}, 2.0);
    KvGeCurvePairIntersector x;
    setPair(x, circle, flipped);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results()) {
      if (!r.isOverlap) continue;
      ++overlaps;
      EXPECT_TRUE(r.isReversed);
    }
    EXPECT_GE(overlaps, 1);
  }
  {
    const KvGeCircArc3d other(o + KvGeVector3d(3, 0, 0), z, 2.0);
    KvGeCurvePairIntersector x;
    setPair(x, circle, other);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(countPoints(x.results()), 2);
    expectPointsOnBoth(x, 1e-10);
  }
  {
    // An arc that stops before the crossings.
    const KvGeCircArc3d arc(o + KvGeVector3d(3, 0, 0), z, {1, 0, 0}, 2.0, -kPi / 4, kPi / 4);
    KvGeCurvePairIntersector x;
    setPair(x, circle, arc);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), 0);
  }
  {
    // Circle and ellipse far apart: answered here, without the general path.
    const KvGeEllipArc3d ellipse(o + KvGeVector3d(20, 0, 0), {1, 0, 0}, {0, 1, 0}, 5.0, 1.0);
    KvGeCurvePairIntersector x;
    setPair(x, ellipse, circle);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), 0);
    EXPECT_EQ(x.curve(0), &ellipse);
  }
}

TEST(KvGeCurvePairIntersector, EllipseWithAxesExchangedIsTheSameEllipse) {
  const KvGeEllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 1.0);
  const KvGeEllipArc3d swapped({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 1.0, 3.0);
  KvGeCurvePairIntersector x;
  setPair(x, e, swapped);
  x.setGenericAlgorithm(false);
  ASSERT_TRUE(x.run());
  bool overlap = false;
  for (const KvGeCurvesIntersection& r : x.results())
    overlap = overlap || r.isOverlap;
  EXPECT_TRUE(overlap);
  // A different ellipse is not decided here.
  const KvGeEllipArc3d other({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 2.0);
  KvGeCurvePairIntersector y;
  setPair(y, e, other);
  y.setGenericAlgorithm(false);
  EXPECT_FALSE(y.run());
}

TEST(KvGeCurvePairIntersector, CoincidenceNeedsMostSamplesOnTheOtherCurve) {
  const KvGeCircArc3d a({0, 0, 0}, {0, 0, 1}, 1.0);
  const KvGeCircArc3d b({0, 0, 0}, {0, 0, 1}, 1.001);
  KvGeCurvePairIntersector x;
  setPair(x, a, b);
  x.addCoincidence();
  for (const KvGeCurvesIntersection& r : x.results())
    EXPECT_FALSE(r.isOverlap);
  KvGeCurvePairIntersector y;
  const KvGeCircArc3d half({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, kPi);
  setPair(y, a, half);
  y.addCoincidence();
  int32_t overlaps = 0;
  for (const KvGeCurvesIntersection& r : y.results()) {
    if (!r.isOverlap) continue;
    ++overlaps;
    EXPECT_NEAR(r.range1.upperBound - r.range1.lowerBound, kPi, 1e-9);
    EXPECT_FALSE(r.isReversed);
  }
  EXPECT_EQ(overlaps, 1);
}

TEST(KvGeCurvePairIntersector, AddPointKeepsOnlyNewPointsOnBothCurves) {
  const KvGeLineSeg3d a = segment({0, 0, 0}, {10, 0, 0});
  const KvGeLineSeg3d b = segment({5, -1, 0}, {5, 1, 0});
  KvGeCurvePairIntersector x;
  setPair(x, a, b);
  x.addPoint({5, 0, 0});
  ASSERT_EQ(x.results().length(), 1);
  x.addPoint({5 + 1e-11, 0, 0});
  EXPECT_EQ(x.results().length(), 1);
  x.addPoint({7, 0, 0});  // on curve 0 only
  EXPECT_EQ(x.results().length(), 1);
}

TEST(KvGeCurvePairIntersector, SettingsTravelBothWays) {
  KvGeIntersectionSettings s;
  s.tol3d = {1e-7, 1e-6};
  s.recognizeInput = true;
  s.skipEndPointsFromResult = true;
  s.genericAlgorithm = false;
  s.analyticCases = false;
  s.analyticCasesValidation = true;
  s.detectSelfIntersections = true;
  s.unboundedMode = true;
  s.extendedAlgorithm = true;
  s.estimateWidth = true;
  s.widenRanges = true;
  s.zeroCurveLength = 5.0;
  KvGeCurvePairIntersector x;
  x.setSettings(s);
  const KvGeIntersectionSettings t = x.settings();
  EXPECT_EQ(t.tol3d.equalVector, 1e-7);
  EXPECT_EQ(t.tol3d.equalPoint, 1e-6);
  EXPECT_EQ(x.tolerance().equalPoint, 1e-6);
  EXPECT_TRUE(t.recognizeInput && t.skipEndPointsFromResult && t.analyticCasesValidation &&
              t.detectSelfIntersections && t.unboundedMode && t.extendedAlgorithm &&
              t.estimateWidth && t.widenRanges);
  EXPECT_FALSE(t.genericAlgorithm || t.analyticCases);
  EXPECT_EQ(t.zeroCurveLength, -1.0);
  // With the analytic cases off and no general path nothing can be decided.
  const KvGeLineSeg3d a = segment({0, 0, 0}, {1, 0, 0});
  setPair(x, a, a);
  EXPECT_FALSE(x.run());
}

TEST(KvGeCurvePairIntersector, FreeFormPairsWithoutTheGeneralPathAreUndecided) {
  std::unique_ptr<KvGeNurbCurve3d> n0(segment({0, 0, 0}, {1, 1, 0}).toNurbsCurve());
  std::unique_ptr<KvGeNurbCurve3d> n1(segment({0, 1, 0}, {1, 0, 0}).toNurbsCurve());
  ASSERT_TRUE(n0 && n1);
  KvGeCurvePairIntersector x;
  setPair(x, *n0, *n1);
  x.setGenericAlgorithm(false);
  EXPECT_FALSE(x.run());
  EXPECT_EQ(x.results().length(), 0);
  // Recognised as segments they are answered exactly.
  x.setRecognizeInput(true);
  ASSERT_TRUE(x.run());
  EXPECT_TRUE(x.solvedAnalytically());
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_TRUE(n0->evalPoint(x.results()[0].param0).isEqualTo({0.5, 0.5, 0}, {1e-9, 1e-9}));
  EXPECT_TRUE(n1->evalPoint(x.results()[0].param1).isEqualTo({0.5, 0.5, 0}, {1e-9, 1e-9}));
}

TEST(KvGeCurvePairIntersector, RecognisedStraightNurbsMeetsACircleWithItsOwnParameters) {
  const KvGeCircArc3d circle({1, 1, 0}, {0, 0, 1}, 2.0);
  std::unique_ptr<KvGeNurbCurve3d> nurbs(segment({-5, 1, 0}, {5, 1, 0}).toNurbsCurve());
  ASSERT_TRUE(nurbs);
  KvGeCurvePairIntersector x;
  setPair(x, circle, *nurbs);
  x.setGenericAlgorithm(false);
  EXPECT_FALSE(x.run());
  x.setRecognizeInput(true);
  ASSERT_TRUE(x.run());
  EXPECT_TRUE(x.solvedAnalytically());
  ASSERT_EQ(x.results().length(), 2);
  for (const KvGeCurvesIntersection& r : x.results()) {
    const KvGePoint3d p = nurbs->evalPoint(r.param1);
    EXPECT_NEAR(p.y, 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(p.x - 1.0), 2.0, 1e-9);
    EXPECT_LT(p.distanceTo(circle.evalPoint(r.param0)), 1e-9);
  }
}

TEST(KvGeCurvePairIntersector, ARecognisedArcOverlapsACircleOnceAlongEachCommonStretch) {
  // The circle's arc runs over its seam, so that the two share two separate stretches; the
  // ellipse of equal radii is answered as the circle it is.
  KvGeCircArc3d circle({0, 0, 0}, {0, 0, 1}, 2.0);
  circle.setAngles(1.5 * kPi, 2.7 * kPi);
  const KvGeEllipArc3d round({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0, 2.0, 0.2 * kPi, 1.8 * kPi);
  KvGeCurvePairIntersector x;
  setPair(x, circle, round);
  x.setGenericAlgorithm(false);
  x.setRecognizeInput(true);
  ASSERT_TRUE(x.run());
  ASSERT_TRUE(x.solvedAnalytically());
  ASSERT_EQ(x.results().length(), 2);
  for (const KvGeCurvesIntersection& r : x.results()) {
    ASSERT_TRUE(r.isOverlap);
    EXPECT_FALSE(r.isReversed);
    EXPECT_LT(circle.evalPoint(r.range0.lowerBound).distanceTo(round.evalPoint(r.range1.lowerBound)),
              1e-8);
    EXPECT_LT(circle.evalPoint(r.range0.upperBound).distanceTo(round.evalPoint(r.range1.upperBound)),
              1e-8);
  }
  EXPECT_GT(std::fabs(x.results()[0].param0 - x.results()[1].param0), 0.1);
}

TEST(KvGeCurvePairIntersector, ANurbsCircleOverlapsItsArcThroughRecognition) {
  // The NURBS is the project's own conversion of a whole circle; the arcs lie on that circle,
  // one running with it and one (its normal turned over) against it.
  const KvGeCircArc3d circle({1, 2, 3}, KvGeVector3d(1, 1, 1).unitCopy(), 2.0);
  std::unique_ptr<KvGeNurbCurve3d> nurbs(circle.toNurbsCurve());
  ASSERT_TRUE(nurbs);
  const KvGeCircArc3d along(circle.center(), circle.normal(), circle.refVec(), 2.0, 0.5, 2.5);
  const KvGeCircArc3d against(circle.center(), -circle.normal(), circle.refVec(), 2.0, 0.5, 2.5);
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    const KvGeCircArc3d& arc = reversed ? against : along;
    KvGeCurvePairIntersector x;
    setPair(x, *nurbs, arc);
    x.setGenericAlgorithm(false);
    EXPECT_FALSE(x.run());
    x.setRecognizeInput(true);
    ASSERT_TRUE(x.run());
    EXPECT_TRUE(x.solvedAnalytically());
    ASSERT_EQ(x.results().length(), 1);
    const KvGeCurvesIntersection& r = x.results()[0];
    ASSERT_TRUE(r.isOverlap);
    EXPECT_EQ(r.isReversed, reversed);
    EXPECT_NEAR(r.range1.lowerBound, 0.5, 1e-9);
    EXPECT_NEAR(r.range1.upperBound, 2.5, 1e-9);
    // The NURBS's own parameters, at the arc's ends in the order of travel.
    const KvGePoint3d first = nurbs->evalPoint(r.range0.lowerBound);
    const KvGePoint3d last = nurbs->evalPoint(r.range0.upperBound);
    EXPECT_LT(first.distanceTo(reversed ? arc.evalPoint(arc.endAng()) : arc.evalPoint(arc.startAng())), 1e-9);
    EXPECT_LT(last.distanceTo(reversed ? arc.evalPoint(arc.startAng()) : arc.evalPoint(arc.endAng())), 1e-9);
  }
}

TEST(KvGeCurvePairIntersector, SkippingEndPointsDropsPointsAtOverlapEnds) {
  // A half circle on a full one: the shared start is a point result beside the overlap.
  const KvGeCircArc3d full({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, 1.5 * kPi);
  const KvGeCircArc3d half({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, kPi / 2);
  for (const bool skip : {false, true}) {
    KvGeCurvePairIntersector x;
    setPair(x, full, half);
    x.setSkipEndPointsFromResult(skip);
    ASSERT_TRUE(x.run());
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results())
      overlaps += r.isOverlap ? 1 : 0;
    EXPECT_EQ(overlaps, 1);
    EXPECT_EQ(countPoints(x.results()), skip ? 0 : 1);
  }
}

TEST(KvGeCurvePairIntersector, AFailingCaseLeavesCurvesAndRangesAsSet) {
  // The line's coordinate is not a number; the line/circle case runs with the curves swapped.
  const KvGeCircArc3d circle({0, 0, 0}, {0, 0, 1}, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KvGeLineSeg3d bad = segment({nan, 0, 0}, {1, 0, 0});
  KvGeCurvePairIntersector x;
  x.setCurve(0, &circle, {0.5, 2.0}, false);
  x.setCurve(1, &bad, {0, 1}, true);
  EXPECT_FALSE(x.run());
  EXPECT_EQ(x.curve(0), &circle);
  EXPECT_EQ(x.curve(1), &bad);
  EXPECT_EQ(x.range(0).lowerBound, 0.5);
  EXPECT_EQ(x.range(1).upperBound, 1.0);
}

TEST(KvGeCurvePairIntersector, HostileInputReturnsQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeLineSeg3d good = segment({0, 0, 0}, {1, 1, 0});
  const KvGeCircArc3d circle({0, 0, 0}, {0, 0, 1}, 1.0);
  const KvGeLineSeg3d nanSeg = segment({nan, 0, 0}, {1, 0, 0});
  const KvGeLineSeg3d infSeg = segment({-inf, 0, 0}, {1, 0, 0});
  const KvGeLineSeg3d hugeSeg = segment({-1e300, 0, 0}, {1e300, 1, 0});
  const KvGeCircArc3d hugeCircle({1e300, 0, 0}, {0, 0, 1}, 1e300);
  const KvGeCurve3d* hostile[] = {&nanSeg, &infSeg, &hugeSeg, &hugeCircle};
  const auto start = std::chrono::steady_clock::now();
  for (const KvGeCurve3d* h : hostile) {
    for (const KvGeCurve3d* other :
         {static_cast<const KvGeCurve3d*>(&good), static_cast<const KvGeCurve3d*>(&circle)}) {
      KvGeCurvePairIntersector x;
      setPair(x, *h, *other);
      x.setGenericAlgorithm(false);
      if (x.run()) {
        for (const KvGeCurvesIntersection& r : x.results()) {
          EXPECT_TRUE(std::isfinite(r.param0) && std::isfinite(r.param1));
        }
      }
    }
  }
  KvGeCurvePairIntersector x;
  x.setCurve(0, &good, {nan, 1}, true);
  x.setCurve(1, &circle, kWhole, false);
  EXPECT_FALSE(x.run());
  KvGeCurvePairIntersector unset;
  EXPECT_FALSE(unset.run());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(KvGeCurvePairIntersector, PolylineCases) {
  const KvGePoint3d zigzag[] = {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {6, 2, 0}};
  const KvGePolyline3d polyline(4, zigzag);
  const KvGeLineSeg3d across = segment({-1, 1, 0}, {7, 1, 0});
  {
    KvGeCurvePairIntersector x;
    setPair(x, across, polyline);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(countPoints(x.results()), 3);
    expectPointsOnBoth(x, 1e-10);
  }
  {
    // The first one in vertex order, and only it.
    KvGeCurvePairIntersector x;
    setPair(x, polyline, across);
    x.setStopAtFirstIntersection(true);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    EXPECT_TRUE(polyline.evalPoint(x.results()[0].param0).isEqualTo({1, 1, 0}, {1e-9, 1e-9}));
  }
  {
    // Through the inner vertex (2, 2): found by both segments, reported once.
    const KvGeLineSeg3d vertical = segment({2, -1, 0}, {2, 5, 0});
    KvGeCurvePairIntersector x;
    setPair(x, vertical, polyline);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), 1);
    expectPointsOnBoth(x, 1e-10);
  }
  {
    // Half of the second segment searched: the crossing at (3, 1) is cut off.
    const KvGeRange r = ownRange(polyline);
    const double s = std::sqrt(8.0);
    KvGeCurvePairIntersector x;
    x.setCurve(0, &across, kWhole, false);
    x.setCurve(1, &polyline, {r.lowerBound, s * 1.4}, false);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(countPoints(x.results()), 1);
    expectPointsOnBoth(x, 1e-10);
  }
  {
    // Along the second segment: the overlap's curve-1 range is measured along the polyline;
    // the neighbouring segments touch it at its ends, points that skipping end points drops.
    const KvGeLineSeg3d along = segment({2, 2, 0}, {4, 0, 0});
    KvGeCurvePairIntersector x;
    setPair(x, along, polyline);
    x.setSkipEndPointsFromResult(true);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    const KvGeCurvesIntersection& r = x.results()[0];
    ASSERT_TRUE(r.isOverlap);
    EXPECT_FALSE(r.isReversed);
    EXPECT_TRUE(polyline.evalPoint(r.range1.lowerBound).isEqualTo({2, 2, 0}, {1e-9, 1e-9}));
    EXPECT_TRUE(polyline.evalPoint(r.range1.upperBound).isEqualTo({4, 0, 0}, {1e-9, 1e-9}));
  }
}

// A polyline crossing itself passes twice through one point of a line there: one point when
// self-intersections are not looked for, both passes when they are.
TEST(KvGeCurvePairIntersector, PolylinePassesThroughOnePointAreKeptWhenLookingForSelfCrossings) {
  const KvGePoint3d loop[] = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
  const KvGePolyline3d polyline(4, loop);
  const KvGeLineSeg3d vertical = segment({1, -1, 0}, {1, 3, 0});
  for (const bool detect : {false, true}) {
    KvGeCurvePairIntersector x;
    setPair(x, vertical, polyline);
    x.setDetectSelfIntersections(detect);
    ASSERT_TRUE(x.run()) << detect;
    ASSERT_EQ(countPoints(x.results()), detect ? 2 : 1) << detect;
    expectPointsOnBoth(x, 1e-10);
    if (detect)
      EXPECT_GT(std::fabs(x.results()[0].param1 - x.results()[1].param1), 1.0);
  }
}

TEST(KvGeCurvePairIntersector, PolylineWithARepeatedVertexGivesFiniteResults) {
  // The repeated vertex is a segment of no length: its parameter scale would divide by zero.
  const KvGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const KvGePolyline3d polyline(4, points);
  const KvGeLineSeg3d vertical = segment({1, -1, 0}, {1, 1, 0});
  KvGeCurvePairIntersector x;
  setPair(x, vertical, polyline);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_FALSE(x.results()[0].isOverlap);
  expectPointsOnBoth(x, 1e-10);
  // One vertex is no segment at all.
  const KvGePoint3d lone[] = {{1, 0, 0}};
  const KvGePolyline3d single(1, lone);
  KvGeCurvePairIntersector z;
  setPair(z, vertical, single);
  ASSERT_TRUE(z.run());
  EXPECT_EQ(z.results().length(), 0);
  // A polyline that is one point still meets what passes through it.
  const KvGePoint3d same[] = {{1, 0, 0}, {1, 0, 0}};
  const KvGePolyline3d dot(2, same);
  KvGeCurvePairIntersector y;
  setPair(y, vertical, dot);
  ASSERT_TRUE(y.run());
  EXPECT_EQ(y.results().length(), 1);
  expectPointsOnBoth(y, 1e-10);
}

TEST(KvGeCurvePairIntersector, CompositeResultsStayInsideTheRequestedRange) {
  KvGeCurve3dList parts = {
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d{0, 0, 0}, KvGePoint3d{4, 0, 0}),
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d{4, 0, 0}, KvGePoint3d{4, 4, 0})};
  const KvGeCompositeCurve3d composite(parts);
  const KvGeLineSeg3d cut = segment({-1, 2, 0}, {5, 2, 0});    // meets the second part at (4, 2)
  const KvGeLineSeg3d early = segment({1, -1, 0}, {1, 1, 0});  // meets the first part at (1, 0)
  const KvGeRange whole = ownRange(composite);
  const double firstEnd = composite.localToGlobalParam(ownRange(*parts[0]).upperBound, 0);
  struct Case {
    const KvGeCurve3d* other;
    KvGeRange range1;
    int32_t expected;
  } cases[] = {{&cut, whole, 1},
               {&cut, {whole.lowerBound, firstEnd * 0.9}, 0},
               {&early, whole, 1},
               {&early, {firstEnd * 0.5, whole.upperBound}, 0}};
  for (const Case& c : cases) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, c.other, kWhole, false);
    x.setCurve(1, &composite, c.range1, false);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), c.expected);
    expectPointsOnBoth(x, 1e-10);
  }
}

// A crossing at the joint of two components is found by both and reported once; an overlap
// with a component is reported in the composite's parameters, its param1 the middle of them.
TEST(KvGeCurvePairIntersector, CompositeJointsAndOverlapsSpeakOfTheWholeCurve) {
  KvGeCurve3dList parts = {
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d{0, 0, 0}, KvGePoint3d{4, 0, 0}),
      std::make_shared<KvGeLineSeg3d>(KvGePoint3d{4, 0, 0}, KvGePoint3d{4, 4, 0})};
  const KvGeCompositeCurve3d composite(parts);
  const KvGeRange whole = ownRange(composite);
  const double firstEnd = composite.localToGlobalParam(ownRange(*parts[0]).upperBound, 0);
  {
    const KvGeLineSeg3d throughJoint = segment({3, -1, 0}, {5, 1, 0});
    KvGeCurvePairIntersector x;
    setPair(x, throughJoint, composite);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    EXPECT_FALSE(x.results()[0].isOverlap);
    EXPECT_NEAR(x.results()[0].param1, firstEnd, 1e-9);
  }
  {
    const KvGeLineSeg3d along = segment({4, 1, 0}, {4, 3, 0});
    KvGeCurvePairIntersector x;
    setPair(x, along, composite);
    ASSERT_TRUE(x.run());
    const KvGeCurvesIntersection* overlap = nullptr;
    for (const KvGeCurvesIntersection& r : x.results())
      if (r.isOverlap) overlap = &r;
    ASSERT_NE(overlap, nullptr);
    EXPECT_GT(overlap->range1.lowerBound, firstEnd);
    EXPECT_LT(overlap->range1.upperBound, whole.upperBound);
    EXPECT_TRUE(composite.evalPoint(overlap->range1.lowerBound).isEqualTo({4, 1, 0}, {1e-9, 1e-9}));
    EXPECT_TRUE(composite.evalPoint(overlap->range1.upperBound).isEqualTo({4, 3, 0}, {1e-9, 1e-9}));
    EXPECT_NEAR(overlap->param1, 0.5 * (overlap->range1.lowerBound + overlap->range1.upperBound),
                1e-12);
    EXPECT_FALSE(overlap->isReversed);
  }
}

TEST(KvGeCurvePairIntersector, CompositeWithAnUndecidedComponentIsNotAnsweredExactly) {
  // The free-form component is decided by the general path inside the nested run; one that lies
  // beyond any subdivision's reach leaves the whole composite undecided.
  for (const double far : {4.0, 1e300}) {
    const double knots[] = {0, 0, 1, 1};
    const KvGePoint3d points[] = {{4, 0, 0}, {far, 4, 0}};
    auto nurbs = std::make_shared<KvGeNurbCurve3d>(1, 4, knots, 2, points, nullptr);
    KvGeCurve3dList parts = {
        std::make_shared<KvGeLineSeg3d>(KvGePoint3d{0, 0, 0}, KvGePoint3d{4, 0, 0}), nurbs};
    const KvGeCompositeCurve3d composite(parts);
    const KvGeLineSeg3d cross = segment({1, -1, 0}, {1, 1, 0});
    KvGeCurvePairIntersector x;
    setPair(x, cross, composite);
    const bool decided = x.run();
    if (far == 4.0) {
      EXPECT_TRUE(decided);
      EXPECT_TRUE(x.solvedAnalytically());
      EXPECT_EQ(x.results().length(), 1);
      expectPointsOnBoth(x, 1e-9);
    } else {
      // Answering from the first part alone would miss whatever the second holds.
      EXPECT_FALSE(decided);
      EXPECT_FALSE(x.solvedAnalytically());
    }
  }
}

TEST(KvGeCurvePairIntersector, RandomSegmentPairsMatchTheirCrossings) {
  std::mt19937 rng(118110);
  int32_t checked = 0, crossings = 0;
  for (int32_t k = 0; k < 400; ++k) {
    const KvGePoint3d p = planePoint(rng, 10), q = planePoint(rng, 10);
    const KvGePoint3d r = planePoint(rng, 10), s = planePoint(rng, 10);
    bool found = false;
    KvGePoint3d at;
    if (!segmentCrossing(p, q, r, s, found, at)) continue;
    const KvGeLineSeg3d a(p, q), b(r, s);
    KvGeCurvePairIntersector x;
    setPair(x, a, b);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), found ? 1 : 0) << k;
    expectPointsOnBoth(x, 1e-10);
    if (found) {
      EXPECT_LT(a.evalPoint(x.results()[0].param0).distanceTo(at), 1e-8);
      ++crossings;
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
  EXPECT_GT(crossings, 50);
}

TEST(KvGeCurvePairIntersector, RandomSegmentsAgainstArcsAndEllipsesMatchTheQuadratic) {
  std::mt19937 rng(118111);
  std::uniform_real_distribution<double> radius(0.5, 6), angle(0, 2 * kPi);
  int32_t checked = 0, points = 0;
  for (int32_t k = 0; k < 400; ++k) {
    const KvGePoint3d c = planePoint(rng, 5);
    const double rot = angle(rng);
    const KvGeVector3d xAxis{std::cos(rot), std::sin(rot), 0},
        yAxis{-std::sin(rot), std::cos(rot), 0};
    const double a = radius(rng);
    const bool circle = k % 2 == 0;
    const double b = circle ? a : radius(rng);
    std::unique_ptr<KvGeCurve3d> conic;
    if (circle)
      conic = std::make_unique<KvGeCircArc3d>(c, KvGeVector3d{0, 0, 1}, xAxis, a, 0, 2 * kPi);
    else
      conic = std::make_unique<KvGeEllipArc3d>(c, xAxis, yAxis, a, b);
    const KvGePoint3d p = planePoint(rng, 10), q = planePoint(rng, 10);
    std::vector<double> roots;
    if (!segmentEllipseRoots(p, q, c, xAxis, yAxis, a, b, roots)) continue;
    const KvGeLineSeg3d seg(p, q);
    KvGeCurvePairIntersector x;
    setPair(x, seg, *conic);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run()) << k;
    ASSERT_EQ(static_cast<size_t>(x.results().length()), roots.size()) << k;
    expectPointsOnBoth(x, 1e-10);
    for (const double s : roots) {
      const KvGePoint3d expected = p + (q - p) * s;
      bool seen = false;
      for (const KvGeCurvesIntersection& r : x.results())
        seen = seen || seg.evalPoint(r.param0).distanceTo(expected) < 1e-8;
      EXPECT_TRUE(seen) << k;
    }
    points += static_cast<int32_t>(roots.size());
    ++checked;
  }
  EXPECT_GT(checked, 300);
  EXPECT_GT(points, 150);
}

TEST(KvGeCurvePairIntersector, RandomCirclePairsMatchTheirDistance) {
  std::mt19937 rng(118112);
  std::uniform_real_distribution<double> radius(0.5, 5);
  int32_t pairs = 0;
  for (int32_t k = 0; k < 300; ++k) {
    const KvGePoint3d c0 = planePoint(rng, 5), c1 = planePoint(rng, 5);
    const double r0 = radius(rng), r1 = radius(rng), d = c0.distanceTo(c1);
    int32_t expected;
    if (d < std::fabs(r0 - r1) - 1e-6 || d > r0 + r1 + 1e-6)
      expected = 0;
    else if (d > std::fabs(r0 - r1) + 1e-6 && d < r0 + r1 - 1e-6)
      expected = 2;
    else
      continue;
    const KvGeCircArc3d a(c0, {0, 0, 1}, r0), b(c1, {0, 0, 1}, r1);
    KvGeCurvePairIntersector x;
    setPair(x, a, b);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), expected) << k;
    expectPointsOnBoth(x, 1e-9);
    pairs += expected == 2;
  }
  EXPECT_GT(pairs, 50);
  // Tangent circles touch once.
  const KvGeCircArc3d a({0, 0, 0}, {0, 0, 1}, 1.0), b({3, 0, 0}, {0, 0, 1}, 2.0);
  KvGeCurvePairIntersector x;
  setPair(x, a, b);
  ASSERT_TRUE(x.run());
  EXPECT_EQ(x.results().length(), 1);
  // So does a tangent line.
  const KvGeLineSeg3d touch = segment({-3, 1, 0}, {3, 1, 0});
  KvGeCurvePairIntersector y;
  setPair(y, touch, a);
  ASSERT_TRUE(y.run());
  EXPECT_EQ(y.results().length(), 1);
}

TEST(KvGeCurvePairIntersector, RandomEllipsePairsMatchTheRootsOfTheirEquation) {
  // Ellipse 1 put into ellipse 0's implicit equation is a trigonometric quadratic in the angle
  // (a quartic in tan(angle / 2)); its roots are found by sign changes over 100,000 samples
  // and bisection. Pairs with a near-double root (touching) are left out.
  struct Ellipse {
    KvGePoint3d c;
    KvGeVector3d x, y;
    double a, b;
    KvGePoint3d at(double t) const { return c + x * (a * std::cos(t)) + y * (b * std::sin(t)); }
    double implicit(const KvGePoint3d& p) const {
      const KvGeVector3d w = p - c;
      const double u = w.dotProduct(x) / a, v = w.dotProduct(y) / b;
      return u * u + v * v - 1.0;
    }
  };
  std::mt19937 rng(118114);
  std::uniform_real_distribution<double> radius(0.5, 4), angle(0, 2 * kPi);
  constexpr int32_t kSamples = 100000;
  int32_t checked = 0, roots = 0;
  for (int32_t k = 0; k < 60; ++k) {
    Ellipse e[2];
    for (Ellipse& el : e) {
      const double r = angle(rng);
      el = {planePoint(rng, 2),
            {std::cos(r), std::sin(r), 0},
            {-std::sin(r), std::cos(r), 0},
            radius(rng),
            radius(rng)};
    }
    const auto f = [&](double t) { return e[0].implicit(e[1].at(t)); };
    std::vector<double> values(kSamples + 1);
    for (int32_t i = 0; i <= kSamples; ++i)
      values[i] = f(2 * kPi * i / kSamples);
    std::vector<double> found;
    bool clear = true;
    for (int32_t i = 1; i <= kSamples && clear; ++i) {
      const double t = 2 * kPi * i / kSamples;
      if ((values[i - 1] < 0) != (values[i] < 0)) {
        double lo = t - 2 * kPi / kSamples, hi = t;
        for (int32_t j = 0; j < 60; ++j) {
          const double mid = 0.5 * (lo + hi);
          ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
        }
        found.push_back(0.5 * (lo + hi));
      } else if (i < kSamples && std::fabs(values[i]) < 1e-3 &&
                 std::fabs(values[i]) <= std::fabs(values[i - 1]) &&
                 std::fabs(values[i]) <= std::fabs(values[i + 1]) &&
                 (values[i] < 0) == (values[i + 1] < 0)) {
        // Close to zero at a turn without crossing: a tangency the sampling cannot settle.
        clear = false;
      }
    }
    if (!clear) continue;
    KvGeEllipArc3d c0(e[0].c, e[0].x, e[0].y, e[0].a, e[0].b);
    KvGeEllipArc3d c1(e[1].c, e[1].x, e[1].y, e[1].a, e[1].b);
    KvGeCurvePairIntersector x;
    setPair(x, c0, c1);
    ASSERT_TRUE(x.run()) << k;
    EXPECT_EQ(static_cast<size_t>(countPoints(x.results())), found.size()) << k;
    expectPointsOnBoth(x, 1e-9);
    for (const double t : found) {
      const KvGePoint3d expected = e[1].at(t);
      bool seen = false;
      for (const KvGeCurvesIntersection& r : x.results())
        seen = seen || (!r.isOverlap && c1.evalPoint(r.param1).distanceTo(expected) < 1e-7);
      EXPECT_TRUE(seen) << k << " at " << t;
    }
    roots += static_cast<int32_t>(found.size());
    ++checked;
  }
  EXPECT_GT(checked, 30);
  EXPECT_GT(roots, 40);
}

TEST(KvGeCurvePairIntersector, FreeFormPairsApartAreDecidedByTheGeneralPath) {
  std::unique_ptr<KvGeNurbCurve3d> n0(segment({0, 0, 0}, {1, 1, 0}).toNurbsCurve());
  std::unique_ptr<KvGeNurbCurve3d> n1(segment({5, 0, 0}, {6, 1, 0}).toNurbsCurve());
  ASSERT_TRUE(n0 && n1);
  KvGeCurvePairIntersector x;
  setPair(x, *n0, *n1);
  EXPECT_TRUE(x.run());
  EXPECT_FALSE(x.solvedAnalytically());
  EXPECT_EQ(x.results().length(), 0);
}

TEST(KvGeCurvePairIntersector, RandomPolylinesMatchTheirSegments) {
  std::mt19937 rng(118113);
  int32_t checked = 0;
  for (int32_t k = 0; k < 150; ++k) {
    KvArray<KvGePoint3d> vertices;
    for (int32_t v = 0; v < 6; ++v)
      vertices.pushBack(planePoint(rng, 10));
    const KvGePolyline3d polyline(vertices);
    const KvGePoint3d p = planePoint(rng, 10), q = planePoint(rng, 10);
    int32_t expected = 0;
    bool clear = true;
    for (int32_t v = 0; v + 1 < 6 && clear; ++v) {
      bool found = false;
      KvGePoint3d at;
      clear = segmentCrossing(p, q, vertices[v], vertices[v + 1], found, at);
      expected += found ? 1 : 0;
    }
    if (!clear) continue;
    const KvGeLineSeg3d seg(p, q);
    KvGeCurvePairIntersector x;
    setPair(x, seg, polyline);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(x.results().length(), expected) << k;
    expectPointsOnBoth(x, 1e-9);
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

namespace {

// A random plane polyline: on a half-unit grid (so that vertices fall on segments, segments run
// along each other and end where others pass) or anywhere.
KvGePolyline3d randomPolyline(std::mt19937& rng, int32_t vertices, bool onGrid) {
  std::uniform_int_distribution<int32_t> cell(0, 12);
  std::uniform_real_distribution<double> u(0.0, 6.0);
  KvArray<KvGePoint3d> points;
  for (int32_t v = 0; v < vertices; ++v)
    points.pushBack(onGrid ? KvGePoint3d(0.5 * cell(rng), 0.5 * cell(rng), 0.0)
                           : KvGePoint3d(u(rng), u(rng), 0.0));
  return KvGePolyline3d(points);
}

// A chain of a polyline, an arc and a segment from the polyline's end.
KvGeCompositeCurve3d randomComposite(std::mt19937& rng, bool onGrid) {
  const auto polyline = std::make_shared<KvGePolyline3d>(randomPolyline(rng, 8, onGrid));
  KvGeParamInterval own;
  polyline->getInterval(own);
  const KvGePoint3d end = polyline->evalPoint(own.upperBound);
  const KvGePoint3d far = end + KvGeVector3d(3.0, 1.0, 0.0);
  const auto arc = std::make_shared<KvGeCircArc3d>(end, end + KvGeVector3d(1.0, 1.5, 0.0), far);
  const auto last = std::make_shared<KvGeLineSeg3d>(far, KvGePoint3d(0.5, 0.5, 0.0));
  return KvGeCompositeCurve3d(KvGeCurve3dList{polyline, arc, last});
}

bool sameResults(const KvArray<KvGeCurvesIntersection>& a,
                 const KvArray<KvGeCurvesIntersection>& b) {
  if (a.length() != b.length()) return false;
  for (int32_t k = 0; k < a.length(); ++k) {
    const KvGeCurvesIntersection& x = a[k];
    const KvGeCurvesIntersection& y = b[k];
    if (x.isOverlap != y.isOverlap || x.isReversed != y.isReversed || x.param0 != y.param0 ||
        x.param1 != y.param1 || x.range0.lowerBound != y.range0.lowerBound ||
        x.range0.upperBound != y.range0.upperBound || x.range1.lowerBound != y.range1.lowerBound ||
        x.range1.upperBound != y.range1.upperBound)
      return false;
  }
  return true;
}

}  // namespace

TEST(KvGeCurvePairIntersector, PiecesPairedByBoxesGiveWhatEveryPairGives) {
  enum Flag { kPlain, kFirstOnly, kSkipEnds, kSelf, kSubRange };
  std::mt19937 rng(11812);
  int32_t compared = 0;
  int32_t withResults = 0;
  for (int32_t trial = 0; trial < 120; ++trial) {
    const bool onGrid = trial % 2 == 0;
    // Polyline with polyline, composite with polyline, composite with composite.
    const int32_t kinds = trial % 3;
    std::unique_ptr<KvGeCurve3d> c0;
    std::unique_ptr<KvGeCurve3d> c1;
    if (kinds == 2)
      c0 = std::make_unique<KvGeCompositeCurve3d>(randomComposite(rng, onGrid));
    else
      c0 = std::make_unique<KvGePolyline3d>(randomPolyline(rng, 25, onGrid));
    if (kinds == 0)
      c1 = std::make_unique<KvGePolyline3d>(randomPolyline(rng, 25, onGrid));
    else
      c1 = std::make_unique<KvGeCompositeCurve3d>(randomComposite(rng, onGrid));
    const Flag flag = static_cast<Flag>(trial % 5);
    KvArray<KvGeCurvesIntersection> answers[2];
    bool decided[2] = {false, false};
    for (int32_t pruned = 0; pruned < 2; ++pruned) {
      KvGeCurvePairIntersector x;
      x.setPieceBoxPruning(pruned == 1);
      x.setTolerance(KvGeTolerance{1e-9, 1e-9});
      x.setStopAtFirstIntersection(flag == kFirstOnly);
      x.setSkipEndPointsFromResult(flag == kSkipEnds);
      x.setDetectSelfIntersections(flag == kSelf);
      KvGeRange r0 = ownRange(*c0);
      KvGeRange r1 = ownRange(*c1);
      if (flag == kSubRange) {
        r0.upperBound = r0.lowerBound + 0.6 * (r0.upperBound - r0.lowerBound);
        r1.lowerBound = r1.lowerBound + 0.3 * (r1.upperBound - r1.lowerBound);
      }
      x.setCurve(0, c0.get(), r0, false);
      x.setCurve(1, c1.get(), r1, false);
      decided[pruned] = x.run();
      answers[pruned] = x.results();
      if (pruned == 1 && decided[1]) expectPointsOnBoth(x, 1e-7);
    }
    SCOPED_TRACE(trial);
    EXPECT_EQ(decided[0], decided[1]);
    EXPECT_TRUE(sameResults(answers[0], answers[1]))
        << answers[0].length() << " against " << answers[1].length();
    ++compared;
    withResults += answers[1].isEmpty() ? 0 : 1;
  }
  EXPECT_EQ(compared, 120);
  EXPECT_GT(withResults, 90);
}

TEST(KvGeCurvePairIntersector, PiecesOfHostilePolylinesArePairedAsEveryPairIs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto started = std::chrono::steady_clock::now();
  for (const double far : {1e300, std::numeric_limits<double>::infinity(), nan}) {
    SCOPED_TRACE(far);
    KvArray<KvGePoint3d> first;
    KvArray<KvGePoint3d> second;
    for (int32_t v = 0; v < 40; ++v) {
      first.pushBack(KvGePoint3d(v, (v % 2) ? 1.0 : -1.0, 0.0));
      second.pushBack(KvGePoint3d(v + 0.5, (v % 3) ? 2.0 : -2.0, 0.0));
    }
    first.writableAt(20) = KvGePoint3d(far, -far, 0.0);
    const KvGePolyline3d a(first);
    const KvGePolyline3d b(second);
    KvArray<KvGeCurvesIntersection> answers[2];
    bool decided[2] = {false, false};
    for (int32_t pruned = 0; pruned < 2; ++pruned) {
      KvGeCurvePairIntersector x;
      x.setPieceBoxPruning(pruned == 1);
      setPair(x, a, b);
      decided[pruned] = x.run();
      answers[pruned] = x.results();
    }
    EXPECT_EQ(decided[0], decided[1]);
    EXPECT_TRUE(sameResults(answers[0], answers[1]));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(KvGeCurvePairIntersector, RandomPolylinePairsMatchTheCrossingsOfTheirSegments) {
  std::mt19937 rng(118114);
  int32_t checked = 0;
  for (int32_t trial = 0; trial < 40; ++trial) {
    const KvGePolyline3d a = randomPolyline(rng, 60, false);
    const KvGePolyline3d b = randomPolyline(rng, 60, false);
    int32_t expected = 0;
    bool clear = true;
    for (int32_t i = 0; i + 1 < 60 && clear; ++i) {
      for (int32_t j = 0; j + 1 < 60 && clear; ++j) {
        bool found = false;
        KvGePoint3d at;
        clear = segmentCrossing(a.vertexAtIndex(i), a.vertexAtIndex(i + 1), b.vertexAtIndex(j),
                                b.vertexAtIndex(j + 1), found, at);
        expected += found ? 1 : 0;
      }
    }
    if (!clear) continue;
    KvGeCurvePairIntersector x;
    setPair(x, a, b);
    ASSERT_TRUE(x.run());
    EXPECT_EQ(countPoints(x.results()), expected) << trial;
    expectPointsOnBoth(x, 1e-9);
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(KvGeCurvePairIntersector, ASegmentOfAPolylineTakesAnEndThatStopsJustShort) {
  // The vertical segment stops 5e-10 short of the line y = 0: more than the tolerance, less
  // than ten. A plain segment misses it; as a segment of a polyline its end, which projects
  // inside the polyline's segment, stands in for the crossing.
  const KvGeLineSeg3d shortOne = segment({5, -1, 0}, {5, -5e-10, 0});
  const KvGeLineSeg3d base = segment({0, 0, 0}, {10, 0, 0});
  const KvGePoint3d points[] = {{0, 0, 0}, {10, 0, 0}};
  const KvGePolyline3d polyline(2, points);
  KvGeCurvePairIntersector plain;
  setPair(plain, shortOne, base);
  ASSERT_TRUE(plain.run());
  EXPECT_EQ(plain.results().length(), 0);
  KvGeCurvePairIntersector x;
  setPair(x, shortOne, polyline);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_EQ(x.results()[0].param0, x.range(0).upperBound);
  EXPECT_NEAR(polyline.evalPoint(x.results()[0].param1).x, 5.0, 1e-9);
}

TEST(KvGeCurvePairIntersector, ParameterLinesOnACylinderAreItsIsoCurves) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  struct Case {
    const char* name;
    KvGePoint2d from, to;
    int32_t expected;
  } cases[] = {
      {"half a circle of constant u", {3, -kPi / 2}, {3, kPi / 2}, 1},
      {"a generator of constant v", {-5, 0}, {5, 0}, 1},
      {"a generator behind", {-5, kPi * 0.75}, {5, kPi * 0.75}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeLineSeg2d uv(c.from, c.to);
    const KvGeSurfaceCurve2dTo3d onSurface(uv, cylinder);
    ASSERT_EQ(onSurface.kind(), kSurfaceCurve2dTo3d);
    // Across the cylinder along x at the height of the curve's first point.
    KvGeParamInterval own;
    onSurface.getInterval(own);
    const double z = onSurface.evalPoint(own.lowerBound).z;
    const KvGeLineSeg3d across = segment({-5, 0, z}, {5, 0, z});
    KvGeCurvePairIntersector x;
    setPair(x, across, onSurface);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), c.expected);
    if (c.expected != 1) continue;
    const KvGeCurvesIntersection& r = x.results()[0];
    EXPECT_NEAR(across.evalPoint(r.param0).x, 2.0, 1e-9);
    // The second parameter is one of the surface curve, as for every other pair.
    EXPECT_TRUE(r.param1 >= own.lowerBound - 1e-12 && r.param1 <= own.upperBound + 1e-12)
        << r.param1;
    EXPECT_LT(onSurface.evalPoint(r.param1).distanceTo(across.evalPoint(r.param0)), 1e-9);
  }
}

TEST(KvGeCurvePairIntersector, AGeneratorOnACylinderOverlapsAlongTheSurfaceCurve) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  struct Case {
    const char* name;
    double fromU, toU;
  } cases[] = {{"the generator upwards", -4, 4}, {"the generator downwards", 4, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeLineSeg2d uv(KvGePoint2d(c.fromU, 0), KvGePoint2d(c.toU, 0));
    const KvGeSurfaceCurve2dTo3d onSurface(uv, cylinder);
    KvGeParamInterval own;
    onSurface.getInterval(own);
    const KvGePoint3d start = onSurface.evalPoint(own.lowerBound);
    const KvGePoint3d end = onSurface.evalPoint(own.upperBound);
    // A line along the same generator, upwards, over the middle half of the surface curve.
    const KvGeLineSeg3d line = segment({start.x, start.y, -2}, {end.x, end.y, 2});
    ASSERT_LT(line.evalPoint(0.0).distanceTo(KvGePoint3d(2, 0, -2)), 1e-9);
    KvGeCurvePairIntersector x;
    setPair(x, line, onSurface);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    const KvGeCurvesIntersection& r = x.results()[0];
    ASSERT_TRUE(r.isOverlap);
    EXPECT_EQ(r.isReversed, c.toU < c.fromU);
    for (const double t : {r.range1.lowerBound, r.range1.upperBound})
      EXPECT_TRUE(t >= own.lowerBound - 1e-12 && t <= own.upperBound + 1e-12) << t;
    const KvGePoint3d lower1 = onSurface.evalPoint(r.range1.lowerBound);
    const KvGePoint3d upper1 = onSurface.evalPoint(r.range1.upperBound);
    const KvGePoint3d lower0 = line.evalPoint(r.range0.lowerBound);
    const KvGePoint3d upper0 = line.evalPoint(r.range0.upperBound);
    EXPECT_LT((r.isReversed ? upper1 : lower1).distanceTo(lower0), 1e-9);
    EXPECT_LT((r.isReversed ? lower1 : upper1).distanceTo(upper0), 1e-9);
  }
}

// A surface curve cannot narrow its own interval; a range inside it must still be searched
// through the general path instead of leaving the pair undecided.
TEST(KvGeCurvePairIntersector, SurfaceCurveInsideItsIntervalGoesThroughTheGeneralPath) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  // A helix turn: neither an iso curve nor a line, so no exact case answers.
  const KvGeLineSeg2d uv(KvGePoint2d{-5, -kPi / 2}, KvGePoint2d{5, kPi / 2});
  const KvGeSurfaceCurve2dTo3d helix(uv, cylinder);
  KvGeParamInterval own;
  helix.getInterval(own);
  const double middle = 0.5 * (own.lowerBound + own.upperBound);
  const KvGePoint3d onHelix = helix.evalPoint(middle);
  const KvGeLineSeg3d across = segment(onHelix + KvGeVector3d{-4, 1, 0}, onHelix + KvGeVector3d{4, -1, 0});
  const double margin = 0.1 * (own.upperBound - own.lowerBound);
  KvGeCurvePairIntersector x;
  x.setCurve(0, &across, kWhole, false);
  x.setCurve(1, &helix, {own.lowerBound + margin, own.upperBound - margin}, false);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(countPoints(x.results()), 1);
  const KvGeCurvesIntersection& r = x.results()[0];
  EXPECT_LT(across.evalPoint(r.param0).distanceTo(onHelix), 1e-6);
  EXPECT_LT(helix.evalPoint(r.param1).distanceTo(onHelix), 1e-6);
  EXPECT_EQ(helix.kind(), kSurfaceCurve2dTo3d);
}

TEST(KvGeCurvesIntersectionRecord, SwappingExchangesTheSides) {
  KvGeCurvesIntersection r = KvGeCurvesIntersection::makeOverlap({1, 3}, {5, 9}, true);
  EXPECT_EQ(r.param0, 2.0);
  EXPECT_EQ(r.param1, 7.0);
  r.swapCurves();
  EXPECT_EQ(r.range0.lowerBound, 5.0);
  EXPECT_EQ(r.range1.upperBound, 3.0);
  EXPECT_EQ(r.param0, 7.0);
  EXPECT_TRUE(r.isOverlap && r.isReversed);
  const KvGeCurvesIntersection p = KvGeCurvesIntersection::makePoint(4, 6);
  EXPECT_EQ(p.range0.lowerBound, 4.0);
  EXPECT_EQ(p.range0.upperBound, 4.0);
  EXPECT_EQ(p.range1.lowerBound, 6.0);
  EXPECT_FALSE(p.isOverlap || p.isReversed);
  const KvGeCurvesIntersection fresh;
  EXPECT_EQ(fresh.range0.lowerBound, 1e100);
  EXPECT_EQ(fresh.range0.upperBound, -1e100);
}

namespace {

class KvGeCurvePairRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* x = dynamic_cast<const KvGeReplayGeometryIntersector*>(&op)) {
      inputName = op.name().toAnsi();
      inputCurve = x->curve3d[1].get();
      inputCurve2d = x->curve2d[1].get();
      inputUpper = x->domain[0].u.upperBound;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    if (const auto* x = dynamic_cast<const KvGeReplayGeometryIntersector*>(&op)) {
      ++outputs;
      success = x->success;
      analytic = x->isAnalytic;
      results.assign(x->results.begin(), x->results.end());
    }
  }

  std::string inputName;
  const KvGeEntity3d* inputCurve = nullptr;
  const KvGeEntity2d* inputCurve2d = nullptr;
  double inputUpper = 0.0;
  int32_t outputs = 0;
  bool success = false;
  bool analytic = false;
  std::vector<KvGeIntersectionRecord> results;

 private:
  ReplayManager::Settings saved_;
};

}  // namespace

TEST_F(KvGeCurvePairRecording, ARecordedRunKeepsItsInputsAndAnswers) {
  const KvGeLineSeg3d a = segment({0, 0, 0}, {10, 0, 0});
  const KvGeLineSeg3d b = segment({5, -1, 0}, {5, 1, 0});
  KvGeCurvePairIntersector x;
  x.setCurve(0, &a, {0, 0.75}, false);
  x.setCurve(1, &b, kWhole, false);
  ASSERT_TRUE(x.run());
  EXPECT_EQ(inputName, "Intersections");
  EXPECT_EQ(inputCurve, &b);
  EXPECT_EQ(inputUpper, 0.75);
  EXPECT_EQ(outputs, 1);
  EXPECT_TRUE(success && analytic);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].dim, 0);
  EXPECT_EQ(results[0].param1.x, x.results()[0].param0);
  EXPECT_EQ(results[0].param2.x, x.results()[0].param1);
}

TEST_F(KvGeCurvePairRecording, ARecordedPlaneRunKeepsItsPlaneCurves) {
  const KvGeLineSeg2d a(KvGePoint2d(0, 0), KvGePoint2d(10, 0));
  const KvGeLineSeg2d b(KvGePoint2d(4, -1), KvGePoint2d(4, 1));
  KvGeCurvePairIntersector2d x;
  x.setCurve(0, &a, {0, 0.75}, false);
  x.setCurve(1, &b, kWhole, false);
  ASSERT_TRUE(x.run());
  EXPECT_EQ(inputName, "Intersections");
  EXPECT_EQ(inputCurve2d, &b);
  EXPECT_EQ(inputCurve, nullptr);
  EXPECT_EQ(inputUpper, 0.75);
  // The embedded 3D run is nested inside and not recorded on its own.
  EXPECT_EQ(outputs, 1);
  EXPECT_TRUE(success);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(x.results().length(), 1);
  EXPECT_EQ(results[0].param1.x, x.results()[0].param0);
  EXPECT_NEAR(x.results()[0].param0, 0.4, 1e-12);
  EXPECT_NEAR(x.results()[0].param1, 0.5, 1e-12);
}

namespace {

// The clamped cubic spline of the parameter plane through the control points in order.
KvGeNurbCurve2d cubicInPlane(const std::vector<KvGePoint2d>& points) {
  const int32_t n = int32_t(points.size());
  KvArray<double> knots;
  for (int32_t i = 0; i < 4; ++i)
    knots.append(0.0);
  for (int32_t i = 1; i < n - 3; ++i)
    knots.append(double(i));
  for (int32_t i = 0; i < 4; ++i)
    knots.append(double(n - 3));
  KvArray<KvGePoint2d> controls;
  for (const KvGePoint2d& p : points)
    controls.append(p);
  return KvGeNurbCurve2d(3, KvGeKnotSequence(knots, 1e-9), controls);
}

// The parameters where the plane curve's u passes through the value: sign changes over a dense
// sampling, each closed in by bisection.
std::vector<double> whereUPasses(const KvGeCurve2d& curve, double value) {
  KvGeParamInterval own;
  curve.getInterval(own);
  constexpr int32_t kSamples = 2000;
  const double h = (own.upperBound - own.lowerBound) / kSamples;
  const auto f = [&](double s) { return curve.evalPoint(s).x - value; };
  std::vector<double> roots;
  for (int32_t k = 0; k < kSamples; ++k) {
    double a = own.lowerBound + k * h, b = a + h;
    if (f(a) * f(b) > 0) continue;
    for (int32_t i = 0; i < 60; ++i) {
      const double m = 0.5 * (a + b);
      (f(a) * f(m) <= 0 ? b : a) = m;
    }
    roots.push_back(0.5 * (a + b));
  }
  return roots;
}

}  // namespace

TEST(KvGeCurvePairIntersector, ASplineOnACylinderMeetsACircleOfItInTheParameterPlane) {
  // u is the height over the radius, v the angle.
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  // The circle of the cylinder at height 0.2, that is u = 0.1.
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0.2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             2.0);
  // Where the circle's image lies in the parameter plane, one turn of angle wide.
  std::unique_ptr<KvGeCurve2d> image;
  KvGeParamInterval imageInterval;
  ASSERT_TRUE(kvgeProjectCurveOnSurface(circle, KvGeParamInterval(0.0, 2 * kPi), cylinder, image,
                                        imageInterval, KvGeTolerance(), kParametrize));
  const double firstAngle = std::min(image->evalPoint(imageInterval.lowerBound).y,
                                     image->evalPoint(imageInterval.upperBound).y);
  struct Case {
    const char* name;
    double firstAngle;
  } cases[] = {
      {"on the image", firstAngle + 0.5},
      // Off the image by a turn: found one period away.
      {"one turn on", firstAngle + 2 * kPi + 0.5},
      {"one turn back", firstAngle - 2 * kPi + 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A wave across u = 0.1, over two radians of angle.
    std::vector<KvGePoint2d> points;
    for (int32_t k = 0; k <= 8; ++k)
      points.emplace_back(k % 2 ? 0.6 : -0.5, c.firstAngle + 0.25 * k);
    const KvGeNurbCurve2d wave = cubicInPlane(points);
    const KvGeSurfaceCurve2dTo3d onSurface(wave, cylinder);
    const std::vector<double> expected = whereUPasses(wave, 0.1);
    ASSERT_GE(expected.size(), 5u);
    KvGeCurvePairIntersector x;
    setPair(x, circle, onSurface);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    EXPECT_TRUE(x.solvedAnalytically());
    ASSERT_EQ(countPoints(x.results()), int32_t(expected.size()));
    for (const double s : expected) {
      const KvGePoint3d p = cylinder.evalPoint(wave.evalPoint(s));
      const bool reported =
          std::any_of(x.results().begin(), x.results().end(), [&](const KvGeCurvesIntersection& r) {
            return !r.isOverlap && std::fabs(r.param1 - s) < 1e-7 &&
                   circle.evalPoint(r.param0).distanceTo(p) < 1e-8 &&
                   onSurface.evalPoint(r.param1).distanceTo(p) < 1e-8;
          });
      EXPECT_TRUE(reported) << "at " << s;
    }
    // Either order of the curves.
    KvGeCurvePairIntersector swapped;
    setPair(swapped, onSurface, circle);
    swapped.setGenericAlgorithm(false);
    ASSERT_TRUE(swapped.run());
    EXPECT_EQ(countPoints(swapped.results()), int32_t(expected.size()));
  }
}

TEST(KvGeCurvePairIntersector, ASplineAlongACircleOfTheCylinderIsAnOverlap) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0.2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             2.0, -kPi, kPi);
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "against the circle" : "with the circle");
    // The straight spline u = 0.1 from angle -1 to 1.5 (or back), parameters 0 .. 5.
    std::vector<KvGePoint2d> points;
    for (int32_t k = 0; k <= 7; ++k) {
      const double w = k / 7.0;
      points.emplace_back(0.1, backwards ? 1.5 - 2.5 * w : -1 + 2.5 * w);
    }
    const KvGeNurbCurve2d along = cubicInPlane(points);
    const KvGeSurfaceCurve2dTo3d onSurface(along, cylinder);
    KvGeCurvePairIntersector x;
    setPair(x, circle, onSurface);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    ASSERT_EQ(x.results().length(), 1);
    const KvGeCurvesIntersection& r = x.results()[0];
    ASSERT_TRUE(r.isOverlap);
    EXPECT_EQ(r.isReversed, backwards);
    EXPECT_NEAR(r.range0.lowerBound, -1.0, 1e-7);
    EXPECT_NEAR(r.range0.upperBound, 1.5, 1e-7);
    EXPECT_NEAR(r.range1.lowerBound, 0.0, 1e-7);
    EXPECT_NEAR(r.range1.upperBound, 5.0, 1e-7);
  }
}

TEST(KvGeCurvePairIntersector, ALineThroughASplineOnACylinderIsLeftToTheGeneralPath) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d{0, 0, 0}, KvGeVector3d{0, 0, 1},
                              KvGeVector3d{1, 0, 0}, KvGeParamInterval(-10.0, 10.0), -kPi, kPi);
  std::vector<KvGePoint2d> points;
  for (int32_t k = 0; k <= 6; ++k)
    points.emplace_back(-1 + 0.4 * k, -1 + 0.3 * k + 0.1 * (k % 2));
  const KvGeNurbCurve2d spline = cubicInPlane(points);
  const KvGeSurfaceCurve2dTo3d onSurface(spline, cylinder);
  KvGeParamInterval own;
  onSurface.getInterval(own);
  const double middle = 0.5 * (own.lowerBound + own.upperBound);
  const KvGePoint3d on = onSurface.evalPoint(middle);
  // Through the axis and the surface curve's point: it pierces the cylinder there and lies in it
  // nowhere, so it has no image in the parameter plane.
  const KvGeLineSeg3d through =
      segment(KvGePoint3d(-1.5 * on.x, -1.5 * on.y, on.z), KvGePoint3d(1.5 * on.x, 1.5 * on.y, on.z));
  KvGeCurvePairIntersector exact;
  setPair(exact, through, onSurface);
  exact.setGenericAlgorithm(false);
  EXPECT_FALSE(exact.run());
  KvGeCurvePairIntersector x;
  setPair(x, through, onSurface);
  ASSERT_TRUE(x.run());
  ASSERT_EQ(countPoints(x.results()), 1);
  EXPECT_LT(through.evalPoint(x.results()[0].param0).distanceTo(on), 1e-8);
  EXPECT_NEAR(x.results()[0].param1, middle, 1e-6);
}

}  // namespace kvgecurvepairintersectortest

namespace kvgecurvepairintersectortest {

// One circle as a whole and as an arc across parameter 0 of the other: the common stretch runs
// over a seam, and it is one overlap, not two pieces that meet there. Each result's ends are
// checked on both curves, with and against each other.
TEST(KvGeCurvePairIntersector, OverlapsAcrossTheSeamAreOne) {
  const KvGeCircArc3d whole({1, 2, 0}, {0, 0, 1}, {1, 0, 0}, 2.0, 0.0, 2.0 * kPi);
  struct Case {
    const char* name;
    bool arcFirst;      // the arc as curve 0, the whole circle as curve 1
    bool against;       // the arc runs the other way round
    double start, end;  // the arc's angles
  };
  const Case cases[] = {
      {"arc over the seam of the whole", false, false, -0.5, 0.7},
      {"arc over the seam of the whole, against", false, true, -0.5, 0.7},
      {"whole over the seam of the arc", true, false, -0.5, 0.7},
      {"whole over the seam of the arc, against", true, true, -0.5, 0.7},
      {"arc ending at the seam", false, false, 5.0, 2.0 * kPi},
      {"arc starting at the seam, against", false, true, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turned over, the arc's angle a sits where the whole circle has -a.
    const KvGeCircArc3d arc =
        c.against ? KvGeCircArc3d({1, 2, 0}, {0, 0, -1}, {1, 0, 0}, 2.0, c.start, c.end)
                  : KvGeCircArc3d({1, 2, 0}, {0, 0, 1}, {1, 0, 0}, 2.0, c.start, c.end);
    const KvGeCurve3d& c0 = c.arcFirst ? static_cast<const KvGeCurve3d&>(arc) : whole;
    const KvGeCurve3d& c1 = c.arcFirst ? static_cast<const KvGeCurve3d&>(whole) : arc;
    KvGeCurvePairIntersector x;
    setPair(x, c0, c1);
    x.setGenericAlgorithm(false);
    ASSERT_TRUE(x.run());
    // Besides the overlap only a point where both ranges end together may stand.
    std::vector<KvGeCurvesIntersection> overlaps;
    for (const KvGeCurvesIntersection& q : x.results())
      if (q.isOverlap) overlaps.push_back(q);
    ASSERT_EQ(overlaps.size(), 1u);
    const KvGeCurvesIntersection& r = overlaps[0];
    for (const KvGeCurvesIntersection& q : x.results()) {
      if (q.isOverlap) continue;
      const KvGePoint3d p = c0.evalPoint(q.param0);
      EXPECT_LT(std::min(p.distanceTo(c0.evalPoint(r.range0.lowerBound)),
                         p.distanceTo(c0.evalPoint(r.range0.upperBound))),
                1e-9);
    }
    EXPECT_EQ(r.isReversed, c.against);
    // The overlap is the whole arc, on either curve.
    const double arcLength = c.end - c.start;
    EXPECT_NEAR(r.range0.upperBound - r.range0.lowerBound, arcLength, 1e-9);
    EXPECT_NEAR(r.range1.upperBound - r.range1.lowerBound, arcLength, 1e-9);
    const KvGePoint3d lower1 = c1.evalPoint(r.range1.lowerBound);
    const KvGePoint3d upper1 = c1.evalPoint(r.range1.upperBound);
    EXPECT_LT(c0.evalPoint(r.range0.lowerBound).distanceTo(c.against ? upper1 : lower1), 1e-9);
    EXPECT_LT(c0.evalPoint(r.range0.upperBound).distanceTo(c.against ? lower1 : upper1), 1e-9);
    // Its middle lies on both curves at the middle of each range.
    const double middle0 = 0.5 * (r.range0.lowerBound + r.range0.upperBound);
    const double middle1 = 0.5 * (r.range1.lowerBound + r.range1.upperBound);
    EXPECT_LT(c0.evalPoint(middle0).distanceTo(c1.evalPoint(middle1)), 1e-9);
  }
}

TEST(KvGeCurvePairIntersector, ACoincidenceStretchThatFailsKeepsTheTouchingEndsAsPoints) {
  // Curve 0 runs along x from 0 to 2, up to (2, 1) and back over curve 1 to (-3, 1); curve 1 is
  // the segment from (-1, 0) to (1, 0). Up to x = 1 curve 0 lies on curve 1; the stretch beyond
  // comes back over it one unit away. Curve 1's end (1, 0), where the two part, is a point where
  // they meet, beside the overlap.
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 1, 0),
                               KvGePoint3d(-3, 1, 0)})
    points.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 1.0, 1.2, 3.0, 3.0})
    knots.pushBack(k);
  const KvGeNurbCurve3d bent(1, KvGeKnotSequence(knots, 1e-9), points, false);
  const KvGeLineSeg3d line = segment({-1, 0, 0}, {1, 0, 0});
  KvGeCurvePairIntersector x;
  setPair(x, bent, line);
  x.addCoincidence();
  int32_t overlaps = 0;
  bool touch = false;
  for (const KvGeCurvesIntersection& r : x.results()) {
    if (r.isOverlap) {
      ++overlaps;
      EXPECT_NEAR(bent.evalPoint(r.range0.lowerBound).distanceTo({0, 0, 0}), 0.0, 1e-9);
      EXPECT_NEAR(bent.evalPoint(r.range0.upperBound).distanceTo({1, 0, 0}), 0.0, 1e-9);
      continue;
    }
    EXPECT_LT(bent.evalPoint(r.param0).distanceTo(line.evalPoint(r.param1)), 1e-9);
    touch = touch || bent.evalPoint(r.param0).distanceTo({1, 0, 0}) < 1e-9;
  }
  EXPECT_EQ(overlaps, 1);
  EXPECT_TRUE(touch);
}

TEST(KvGeCurvePairIntersector, OnlySelfCrossingCurvesMustMatchAnOverlapEndInParameter) {
  // A point at the lower end of an overlap, its parameter on curve 1 as the row gives it: with
  // self-intersections looked for, it goes only when every self-crossing curve's parameter is
  // the overlap's (within 1e-5 of its range), since a self-crossing curve passes the place twice.
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeCircArc3d circle(KvGePoint3d(0, 1, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvArray<KvGePoint3d> net;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(2, -1, 0),
                               KvGePoint3d(3, 0, 0)})
    net.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
    knots.pushBack(k);
  const KvGeNurbCurve3d spline(3, KvGeKnotSequence(knots, 1e-9), net, false);
  const struct {
    const char* what;
    const KvGeCurve3d* curve0;
    const KvGeCurve3d* curve1;
    bool swapAfterRun;  // the flags travel with their curves
    bool detect;
    double param1;
    bool removed;
  } cases[] = {
      {"circle, parameter not compared", &line, &circle, false, true, 0.9, true},
      {"spline, another parameter", &line, &spline, false, true, 0.9, false},
      {"spline, within 1e-5 of its range", &line, &spline, false, true, 0.2 + 5e-6, true},
      {"spline, beyond 1e-5 of its range", &line, &spline, false, true, 0.2 + 5e-5, false},
      {"spline, not looking for self-crossings", &line, &spline, false, false, 0.9, true},
      {"spline swapped into place 1", &spline, &circle, true, true, 0.9, false},
      {"circle swapped into place 1", &circle, &spline, true, true, 0.9, true},
  };
  for (const auto& c : cases) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, c.curve0, KvGeRange{0.0, 1.0}, false);
    x.setCurve(1, c.curve1, KvGeRange{0.0, 1.0}, false);
    x.setDetectSelfIntersections(c.detect);
    x.setGenericAlgorithm(false);
    (void)x.run();  // classifies the curves
    if (c.swapAfterRun) x.swapCurves();
    x.setSkipEndPointsFromResult(true);
    KvArray<KvGeCurvesIntersection>& results = x.results();
    results.clear();
    results.pushBack(KvGeCurvesIntersection::makeOverlap({0.0, 0.5}, {0.2, 0.4}, false));
    results.pushBack(KvGeCurvesIntersection::makePoint(0.0, c.param1));
    x.finishResults();
    EXPECT_EQ(x.results().length(), c.removed ? 1 : 2) << c.what;
    EXPECT_TRUE(x.results()[0].isOverlap) << c.what;
  }
}

TEST(KvGeCurvePairIntersector, AClosedSelfCrossingCurveMatchesAnOverlapEndOnePeriodAway) {
  // A closed periodic spline over one whole period: the start and the end of its range are one
  // place, so a point found at either parameter stands for an overlap end at the other.
  KvArray<KvGePoint3d> net;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                               KvGePoint3d(0, 2, 0), KvGePoint3d(0, 0, 0)})
    net.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0, 1.0})
    knots.pushBack(k);
  KvGeNurbCurve3d loop(3, KvGeKnotSequence(knots, 1e-9), net, false);
  loop.makePeriodic();
  double period = 0.0;
  ASSERT_TRUE(loop.isPeriodic(period));
  const KvGeRange whole = ownRange(loop);
  ASSERT_NEAR(whole.upperBound - whole.lowerBound, period, 1e-12);
  const double lo = whole.lowerBound, hi = whole.upperBound, mid = 0.5 * (lo + hi);
  const KvGeLineSeg3d line(KvGePoint3d(0, -1, 0), KvGePoint3d(0, 1, 0));
  const struct {
    const char* what;
    KvGeRange range0;  // of the overlap on the loop
    double param0;     // of the point
    bool removed;
  } cases[] = {
      {"at the upper end, found at the lower", {mid, hi}, lo, true},
      {"at the lower end, found at the upper", {lo, mid}, hi, true},
      {"at the upper end, found there", {mid, hi}, hi, true},
      {"at the upper end, found a little past the lower", {mid, hi}, lo + 1e-3, false},
  };
  for (const auto& c : cases) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, &loop, whole, true);
    x.setCurve(1, &line, KvGeRange{0.0, 1.0}, false);
    x.setDetectSelfIntersections(true);
    x.setGenericAlgorithm(false);
    (void)x.run();  // classifies the curves
    x.setSkipEndPointsFromResult(true);
    x.setTolerance(KvGeTolerance{1e-10, 1e-2});  // the last row's point is near the end in space
    KvArray<KvGeCurvesIntersection>& results = x.results();
    results.clear();
    results.pushBack(KvGeCurvesIntersection::makeOverlap(c.range0, {0.0, 0.3}, false));
    results.pushBack(KvGeCurvesIntersection::makePoint(c.param0, 0.5));
    x.finishResults();
    EXPECT_EQ(x.results().length(), c.removed ? 1 : 2) << c.what;
  }
}

TEST(KvGeCurvePairIntersector, AnEllipseBeforeALineAndACircleBesideAnEllipseAreAnsweredExactly) {
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               2.0, 1.0);
  const KvGeLineSeg3d across(KvGePoint3d(-3, 0, 0), KvGePoint3d(3, 0, 0));
  KvGeCurvePairIntersector x;
  x.setGenericAlgorithm(false);
  setPair(x, ellipse, across);
  ASSERT_TRUE(x.run());
  EXPECT_TRUE(x.solvedAnalytically());
  ASSERT_EQ(x.results().length(), 2);
  for (const KvGeCurvesIntersection& r : x.results())
    EXPECT_LT(ellipse.evalPoint(r.param0).distanceTo(across.evalPoint(r.param1)), 1e-10);
  EXPECT_EQ(x.curve(0), &ellipse);
  // A circle of radius 1 whose centre lies 3 + d from the ellipse's: apart only beyond 1e-10.
  const struct {
    double d;
    bool apart;
  } gaps[] = {{2e-10, true}, {5e-11, false}};
  for (const auto& g : gaps) {
    const KvGeCircArc3d circle(KvGePoint3d(3.0 + g.d, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
    KvGeCurvePairIntersector y;
    y.setGenericAlgorithm(false);
    setPair(y, ellipse, circle);
    EXPECT_EQ(y.run(), g.apart) << g.d;
    EXPECT_TRUE(y.results().isEmpty()) << g.d;
  }
}

TEST(KvGeCurvePairIntersector, ACoincidenceHoldsWhereMostSamplesLieWithinTwoTolerances) {
  // Two unit circles, centres d apart: a sample at angle a lies about d |cos a| off the other
  // circle, so fewer samples lie within 2 tolP as d grows.
  const double tolP = 1e-6;
  const struct {
    double d;  // in units of tolP
    bool overlap;
  } cases[] = {{1.5, true}, {3.77, false}, {2.5 / 0.15, false}};
  for (const auto& c : cases) {
    const KvGeCircArc3d a(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
    const KvGeCircArc3d b(KvGePoint3d(c.d * tolP, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
    KvGeCurvePairIntersector x;
    x.setTolerance(KvGeTolerance{1e-10, tolP});
    setPair(x, a, b);
    x.addCoincidence();
    int32_t overlaps = 0;
    for (const KvGeCurvesIntersection& r : x.results())
      overlaps += r.isOverlap ? 1 : 0;
    EXPECT_EQ(overlaps, c.overlap ? 1 : 0) << c.d;
  }
}

}  // namespace kvgecurvepairintersectortest
