#include "KvGiDgCurveOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"

namespace kvgidgcurveopstest {
namespace {

constexpr double kOpsPi = std::numbers::pi;
const KvGeVector3d kUp{0.0, 0.0, 1.0};

KvGePolyline3d polylineOf(std::initializer_list<KvGePoint3d> pts) {
  KvArray<KvGePoint3d> v;
  for (const KvGePoint3d& p : pts)
    v.append(p);
  return KvGePolyline3d(v);
}

// Distance of p from the infinite line through a and b, in the XY plane, signed positive on the
// left of a -> b.
double signedLineDistance(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

TEST(KvGiDgCurveOps, SidePerpendicularIsTheLeftQuarterTurn) {
  const KvGeVector3d p = kvgiDgSidePerpendicular({1, 1, 0}, {4, 5, 0}, kUp);
  EXPECT_NEAR(p.x, -0.8, 1e-12);
  EXPECT_NEAR(p.y, 0.6, 1e-12);
  const KvGeVector3d q = kvgiDgSidePerpendicular({1, 1, 0}, {4, 5, 0}, -kUp);
  EXPECT_NEAR(q.x, 0.8, 1e-12);
  EXPECT_NEAR(q.y, -0.6, 1e-12);
  // Coincident points: some unit vector perpendicular to the normal.
  const KvGeVector3d d = kvgiDgSidePerpendicular({2, 2, 2}, {2, 2, 2}, kUp);
  EXPECT_NEAR(d.length(), 1.0, 1e-12);
  EXPECT_NEAR(d.dotProduct(kUp), 0.0, 1e-12);
  // A segment along the normal has no side in the plane: the result still lies in it.
  const KvGeVector3d a = kvgiDgSidePerpendicular({0, 0, 0}, {0, 0, 3}, kUp);
  EXPECT_NEAR(a.length(), 1.0, 1e-12);
  EXPECT_NEAR(a.dotProduct(kUp), 0.0, 1e-12);
}

// Corners that are not finite, or so far apart that the length overflows, give no direction:
// the side is the one of a zero segment, never a raised error.
TEST(KvGiDgCurveOps, SidePerpendicularOfASegmentWithoutFiniteDirectionIsAPerpendicular) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    KvGePoint3d a, b;
  } cases[] = {
      {"end not a number", {0, 0, 0}, {nan, 1, 0}},
      {"end infinite", {0, 0, 0}, {inf, 1, 0}},
      {"length overflows", {-1e308, 0, 0}, {1e308, 1e308, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeVector3d side;
    EXPECT_NO_THROW(side = kvgiDgSidePerpendicular(c.a, c.b, kUp));
    EXPECT_NEAR(side.length(), 1.0, 1e-12);
    EXPECT_NEAR(side.dotProduct(kUp), 0.0, 1e-12);
  }
}

TEST(KvGiDgCurveOps, MiterKeepsBothSidesAtTheirDistanceAndRefusesSharpTurns) {
  // Joints through the vertex (0,0) from a, turning towards b: the offset point at distance 1.5
  // must lie 1.5 to the left of both segment lines.
  struct Case {
    KvGePoint3d a, b;
  } cases[] = {{{-3, 0, 0}, {0, 3, 0}},
               {{-3, 0, 0}, {2, -1, 0}},
               {{-1, -4, 0}, {5, 1, 0}},
               {{-3, 0, 0}, {3, 0.5, 0}}};
  const KvGePoint3d v{0, 0, 0};
  for (const Case& c : cases) {
    const KvGeVector3d u1 = kvgiDgSidePerpendicular(c.a, v, kUp);
    const KvGeVector3d u2 = kvgiDgSidePerpendicular(v, c.b, kUp);
    const KvGeVector3d m = kvgiDgMiterVector(u1, u2, kUp, v - c.a);
    const KvGePoint3d o = v + m * 1.5;
    EXPECT_NEAR(signedLineDistance(o, c.a, v), 1.5, 1e-9);
    EXPECT_NEAR(signedLineDistance(o, v, c.b), 1.5, 1e-9);
  }
  // A full reversal: the turning vertex stays.
  const KvGeVector3d r = kvgiDgMiterVector({0, 1, 0}, {0, -1, 0}, kUp, {1, 0, 0});
  EXPECT_EQ(r.length(), 0.0);
  // Sine below 0.05 between miter and segment (a turn of more than about 174 degrees).
  const double ang = kOpsPi - 0.09;
  const KvGeVector3d u2 =
      kvgiDgSidePerpendicular({0, 0, 0}, {std::cos(ang), std::sin(ang), 0}, kUp);
  EXPECT_EQ(kvgiDgMiterVector({0, 1, 0}, u2, kUp, {1, 0, 0}).length(), 0.0);
  // No incoming direction.
  EXPECT_EQ(kvgiDgMiterVector({0, 1, 0}, {-1, 0, 0}, kUp, {0, 0, 0}).length(), 0.0);
}

TEST(KvGiDgCurveOps, SmallDirectionHelpers) {
  const KvGeVector3d u = kvgiDgUnitDirection({0, 0, 0}, {1, 0, 0}, kUp);
  EXPECT_NEAR(u.y, 1.0, 1e-15);
  const KvGeVector3d w = kvgiDgUnitDirection({0, -7, 0}, {1, 0, 0}, kUp);
  EXPECT_NEAR(w.y, -1.0, 1e-15);
  // Directions that cannot be made a unit take the fallback's turn instead of raising.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const KvGeVector3d& d :
       {KvGeVector3d(nan, 1, 0), KvGeVector3d(-inf, inf, nan), KvGeVector3d(inf, 0, 0)}) {
    KvGeVector3d v;
    EXPECT_NO_THROW(v = kvgiDgUnitDirection(d, {1, 0, 0}, kUp)) << d.x << "," << d.y;
    EXPECT_NEAR(v.y, 1.0, 1e-15) << d.x << "," << d.y;
  }
  // A long direction is still a direction.
  EXPECT_NEAR(kvgiDgUnitDirection({1e300, 0, 0}, {1, 0, 0}, kUp).x, 1.0, 1e-15);

  KvGeVector3d b;
  EXPECT_FALSE(kvgiDgBisector({0, 0, 0}, {0, 0, 0}, b));
  ASSERT_TRUE(kvgiDgBisector({0, 0, 0}, {0, 4, 0}, b));
  EXPECT_NEAR(b.y, 1.0, 1e-15);
  ASSERT_TRUE(kvgiDgBisector({3, 0, 0}, {0, 5, 0}, b));
  EXPECT_NEAR(b.x, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(b.y, std::sqrt(0.5), 1e-12);

  const KvGeVector3d s = kvgiDgScaledDirection({3, 4, 0}, 10.0);
  EXPECT_NEAR(s.x, 6.0, 1e-12);
  EXPECT_NEAR(s.y, 8.0, 1e-12);
  EXPECT_EQ(kvgiDgScaledDirection({1e-11, 0, 0}, 10.0).length(), 0.0);
}

TEST(KvGiDgCurveOps, VertexBisectorRunsIntoThePolylinesNextVertex) {
  const KvGePolyline3d pl = polylineOf({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
  KvGeVector3d b;
  // The point at parameter 2 lies on the first segment: in along +x, out towards (4,4).
  ASSERT_TRUE(kvgiDgVertexBisector(pl, b, {2, 0, 0}, 2.0));
  const KvGeVector3d expected =
      (KvGeVector3d(1, 0, 0) + KvGeVector3d(2, 4, 0).unitCopy()).unitCopy();
  EXPECT_NEAR(b.x, expected.x, 1e-12);
  EXPECT_NEAR(b.y, expected.y, 1e-12);
  // On the last segment of an open polyline the way out has no length: the way in alone.
  ASSERT_TRUE(kvgiDgVertexBisector(pl, b, {4, 1, 0}, 5.0));
  EXPECT_NEAR(b.y, 1.0, 1e-12);
}

TEST(KvGiDgCurveOps, SphereLineRootsSolveTheQuadraticAndKeepTangentsAsDoubleRoots) {
  KvGeVector3d d;
  double t1 = 0, t2 = 0;
  // Unit sphere at the origin, line from (-2,0,0) to (2,0,0): hits at t = 0.25 and 0.75.
  ASSERT_TRUE(kvgiDgSphereLineRoots({0, 0, 0}, 1.0, {-2, 0, 0}, {2, 0, 0}, d, t1, t2));
  EXPECT_NEAR(std::fmin(t1, t2), 0.25, 1e-12);
  EXPECT_NEAR(std::fmax(t1, t2), 0.75, 1e-12);
  EXPECT_NEAR(d.x, 4.0, 1e-15);
  // Tangent line y = 1 with the discriminant a hair below zero from rounding.
  ASSERT_TRUE(kvgiDgSphereLineRoots({0, 0, 0}, 1.0 - 1e-13, {-1, 1, 0}, {1, 1, 0}, d, t1, t2));
  EXPECT_NEAR(t1, 0.5, 1e-6);
  EXPECT_NEAR(t2, 0.5, 1e-6);
  // A clear miss.
  EXPECT_FALSE(kvgiDgSphereLineRoots({0, 0, 0}, 1.0, {-1, 2, 0}, {1, 2, 0}, d, t1, t2));
  // A degenerate segment.
  EXPECT_FALSE(kvgiDgSphereLineRoots({0, 0, 0}, 1.0, {3, 0, 0}, {3, 0, 0}, d, t1, t2));
  // A segment too short for the quadratic (|d|^2 <= 1e-10) far from the centre: the linear root
  // -h / 2e, here halfway along the micrometre that crosses the sphere.
  ASSERT_TRUE(kvgiDgSphereLineRoots({0, 0, 0}, 1000.0 + 5e-7, {1000, 0, 0}, {1000 + 1e-6, 0, 0}, d,
                                    t1, t2));
  EXPECT_NEAR(t1, 0.5, 1e-3);
  EXPECT_EQ(t1, t2);

  KvGePoint3d hit;
  double dist = 0;
  // From inside the sphere only the forward root counts.
  ASSERT_TRUE(kvgiDgSphereSegmentHit({0, 0, 0}, 2.0, {0, 0, 0}, {4, 0, 0}, hit, dist));
  EXPECT_NEAR(hit.x, 2.0, 1e-12);
  EXPECT_NEAR(dist, 2.0, 1e-12);
  // The segment ends before the sphere.
  EXPECT_FALSE(kvgiDgSphereSegmentHit({0, 0, 0}, 5.0, {0, 0, 0}, {4, 0, 0}, hit, dist));
  // Both roots behind the start.
  EXPECT_FALSE(kvgiDgSphereSegmentHit({0, 0, 0}, 1.0, {3, 0, 0}, {5, 0, 0}, hit, dist));
}

TEST(KvGiDgCurveOps, ParamAtChordOnArcsIsTheInscribedAngle) {
  const KvGeCircArc3d circle({0, 0, 0}, kUp, 1.0);
  for (double u0 : {0.0, 0.7, 2.0}) {
    EXPECT_NEAR(kvgiDgParamAtChord(circle, u0, 2.0, 1e-6), u0 + kOpsPi, 1e-12);
    const double u = kvgiDgParamAtChord(circle, u0, 1.2, 1e-6);
    EXPECT_NEAR(circle.evalPoint(u).distanceTo(circle.evalPoint(u0)), 1.2, 1e-12);
    EXPECT_GT(u, u0);
  }
  // An elliptical arc that is a circle is searched as the circle.
  const KvGeEllipArc3d round({1, 1, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 3.0);
  const double ur = kvgiDgParamAtChord(round, 0.5, 3.0, 1e-6);
  EXPECT_NEAR(round.evalPoint(ur).distanceTo(round.evalPoint(0.5)), 3.0, 1e-9);
  EXPECT_NEAR(ur, 0.5 + 2.0 * std::asin(0.5), 1e-12);
}

TEST(KvGiDgCurveOps, ParamAtChordOnPolylinesWalksSegmentsAndExtendsTheLast) {
  // Parameters of a polyline are its arc length.
  const KvGePolyline3d ell = polylineOf({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 10, 0}});
  struct Case {
    double u0, chord, expected;
  } cases[] = {
      {0.0, 5.0, 7.0},    // (3,4) is 5 away from the origin
      {0.0, 2.0, 2.0},    // within the first segment
      {1.0, 2.0, 3.0},    // (3,0) from (1,0)
      {4.0, 6.0, 10.0},   // from (3,1) straight up to (3,7)
      {7.0, 10.0, 17.0},  // past the end, along the last segment's line
  };
  for (const Case& c : cases)
    EXPECT_NEAR(kvgiDgParamAtChord(ell, c.u0, c.chord, 1e-6), c.expected, 1e-9)
        << c.u0 << " " << c.chord;
  // Before the start: the centre moves back along the first segment.
  const KvGePolyline3d line = polylineOf({{0, 0, 0}, {10, 0, 0}});
  EXPECT_NEAR(kvgiDgParamAtChord(line, -1.0, 2.0, 1e-6), -1.0 + 2.0, 1e-9);
}

// A doubled end point is a last segment of no length: the polyline cannot be extended past it,
// and every answer is a parameter the polyline evaluates, the next search starting there.
TEST(KvGiDgCurveOps, ParamAtChordStaysOnAPolylineWhoseLastSegmentHasNoLength) {
  const KvGePolyline3d doubled =
      polylineOf({{0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
  struct Case {
    const char* name;
    const KvGePolyline3d& curve;
    double u0, chord, expected;
  } cases[] = {
      {"from before the start, past the end", doubled, -137.84375, 441.25, 1.0},
      {"from before the start, within the curve", doubled, -0.5, 1.0, 0.5},
      {"from the start, past the end", doubled, 0.0, 5.0, 1.0},
      {"from the end", doubled, 1.0, 2.0, 1.0},
      {"from past the end", doubled, 65334.9, 74265.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double u = kvgiDgParamAtChord(c.curve, c.u0, c.chord, 1e-6);
    EXPECT_NEAR(u, c.expected, 1e-9);
    EXPECT_NO_THROW((void)c.curve.evalPoint(u));
    EXPECT_NO_THROW((void)kvgiDgParamAtChord(c.curve, u, c.chord, 1e-6));
  }
}

TEST(KvGiDgCurveOps, ParamAtChordOnOtherCurvesLandsAtTheChordDistance) {
  const KvGeLineSeg3d seg(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 8, 0));
  KvGeParamInterval segRange;
  seg.getInterval(segRange);
  const double u1 = segRange.lowerBound + (segRange.upperBound - segRange.lowerBound) / 8.0;
  const double us = kvgiDgParamAtChord(seg, u1, 3.0, 1e-6);
  EXPECT_NEAR(seg.evalPoint(us).y, 4.0, 1e-9);

  const KvGeEllipArc3d ellipse({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4.0, 1.0);
  for (double chord : {0.5, 2.0, 5.0}) {
    const double u = kvgiDgParamAtChord(ellipse, 0.2, chord, 1e-7);
    EXPECT_GT(u, 0.2);
    EXPECT_NEAR(ellipse.evalPoint(u).distanceTo(ellipse.evalPoint(0.2)), chord, 1e-4) << chord;
  }
  // No point of the arc is that far: the last chord is extended, and the answer lies past the
  // end of the interval.
  const KvGeEllipArc3d quarter({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4.0, 1.0, 0.0, kOpsPi / 2);
  EXPECT_GT(kvgiDgParamAtChord(quarter, 0.0, 50.0, 1e-6), kOpsPi / 2);
}

// A chord whose square passes the largest number (a stroke length from a file times the scale)
// meets no point: the search ends where the curve does, at a parameter the curve evaluates.
TEST(KvGiDgCurveOps, ParamAtChordBeyondTheNumbersEndsAtTheCurvesEnd) {
  const KvGeEllipArc3d quarter({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4.0, 1.0, 0.0, kOpsPi / 2);
  const KvGePolyline3d ell = polylineOf({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  struct Case {
    const char* name;
    const KvGeCurve3d& curve;
    double expected;
  } cases[] = {{"a sampled curve", quarter, kOpsPi / 2}, {"a polyline", ell, 7.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (double chord : {1e160, 5.5996e301}) {
      const double u = kvgiDgParamAtChord(c.curve, 0.0, chord, 1e-6);
      EXPECT_DOUBLE_EQ(u, c.expected) << chord;
      EXPECT_TRUE(c.curve.evalPoint(u).isEqualTo(c.curve.evalPoint(c.expected)));
    }
  }
}

// A walk whose lengths passed the numbers reaches a start that is no number: there is no point
// to measure from, the search answers that start as it stands and evaluates nothing.
TEST(KvGiDgCurveOps, ParamAtChordFromAStartThatIsNoNumberEvaluatesNothing) {
  const KvGeCircArc3d arc({0, 0, 0}, kUp, {1, 0, 0}, 2.0, 0.0, kOpsPi);
  const KvGeOffsetCurve3d offset(arc, kUp, 0.5);
  const KvGePolyline3d ell = polylineOf({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  const double inf = std::numeric_limits<double>::infinity();
  for (const KvGeCurve3d* curve : {static_cast<const KvGeCurve3d*>(&offset),
                                   static_cast<const KvGeCurve3d*>(&ell)}) {
    EXPECT_EQ(kvgiDgParamAtChord(*curve, inf, 1.0, 1e-6), inf);
    EXPECT_TRUE(std::isnan(kvgiDgParamAtChord(*curve, std::nan(""), 1.0, 1e-6)));
  }
}

TEST(KvGiDgCurveOps, OffsetPolylineVerticesMiterJointsAndCollapseRuns) {
  const KvArray<KvGePoint3d> v = [] {
    KvArray<KvGePoint3d> a;
    for (KvGePoint3d p :
         {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 0, 0),
          KvGePoint3d(4, 0, 0), KvGePoint3d(6, 3, 0), KvGePoint3d(1, 5, 0), KvGePoint3d(1, 5, 0)})
      a.append(p);
    return a;
  }();
  KvArray<KvGePoint3d> out;
  kvgiDgOffsetPolylineVertices(v, out, kUp, 0.5);
  ASSERT_EQ(out.length(), v.length());
  // Runs of equal vertices give one point each.
  EXPECT_TRUE(out[0].isEqualTo(out[1]));
  EXPECT_TRUE(out[2].isEqualTo(out[3]) && out[3].isEqualTo(out[4]));
  EXPECT_TRUE(out[6].isEqualTo(out[7]));
  // Each offset point lies 0.5 left of the segments that meet at its vertex.
  const KvGePoint3d d[] = {{0, 0, 0}, {4, 0, 0}, {6, 3, 0}, {1, 5, 0}};
  const int at[] = {0, 2, 5, 6};
  for (int k = 0; k < 4; ++k) {
    if (k > 0) EXPECT_NEAR(signedLineDistance(out[at[k]], d[k - 1], d[k]), 0.5, 1e-9) << k;
    if (k < 3) EXPECT_NEAR(signedLineDistance(out[at[k]], d[k], d[k + 1]), 0.5, 1e-9) << k;
  }
  // Right side with a negative distance.
  kvgiDgOffsetPolylineVertices(v, out, kUp, -0.25);
  EXPECT_NEAR(signedLineDistance(out[5], d[1], d[2]), -0.25, 1e-9);

  // Degenerate inputs.
  KvArray<KvGePoint3d> one;
  one.append({1, 2, 3});
  kvgiDgOffsetPolylineVertices(one, out, kUp, 1.0);
  ASSERT_EQ(out.length(), 1);
  EXPECT_TRUE(out[0].isEqualTo({1, 2, 3}));
  one.append({1, 2, 3});
  kvgiDgOffsetPolylineVertices(one, out, kUp, 1.0);
  ASSERT_EQ(out.length(), 2);
  EXPECT_TRUE(out[1].isEqualTo({1, 2, 3}));
  // A full reversal keeps its turning vertex.
  const KvGePolyline3d back = polylineOf({{0, 0, 0}, {5, 0, 0}, {2, 0, 0}});
  kvgiDgOffsetPolylineVertices(back, out, kUp, 1.0);
  ASSERT_EQ(out.length(), 3);
  EXPECT_TRUE(out[1].isEqualTo({5, 0, 0}));
  EXPECT_TRUE(out[0].isEqualTo({0, 1, 0}));
  EXPECT_TRUE(out[2].isEqualTo({2, -1, 0}));
}

TEST(KvGiDgCurveOps, OffsetArcMovesTheRadiiTowardsTheNormalsSide) {
  std::shared_ptr<KvGeCurve3d> held;
  const KvGeCircArc3d ccw({1, 2, 0}, kUp, {1, 0, 0}, 2.0, 0.0, kOpsPi);
  ASSERT_TRUE(kvgiDgOffsetArc(ccw, held, kUp, 0.5));
  // Travelling counter-clockwise, the left is the inside.
  EXPECT_NEAR(static_cast<const KvGeCircArc3d&>(*held).radius(), 1.5, 1e-12);
  ASSERT_TRUE(kvgiDgOffsetArc(ccw, held, -kUp, 0.5));
  EXPECT_NEAR(static_cast<const KvGeCircArc3d&>(*held).radius(), 2.5, 1e-12);
  // The same offset through the polyline of the arc's chords points the same way.
  KvArray<KvGePoint3d> chords, shifted;
  chords.append(ccw.evalPoint(0.0));
  chords.append(ccw.evalPoint(0.01));
  kvgiDgOffsetPolylineVertices(chords, shifted, kUp, 0.5);
  EXPECT_LT(shifted[0].distanceTo({1, 2, 0}), 2.0);

  const KvGeEllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 2.0);
  ASSERT_TRUE(kvgiDgOffsetArc(e, held, kUp, 0.5));
  const auto& oe = static_cast<const KvGeEllipArc3d&>(*held);
  EXPECT_NEAR(oe.majorRadius(), 2.5, 1e-12);
  EXPECT_NEAR(oe.minorRadius(), 1.5, 1e-12);
  EXPECT_NEAR(e.majorRadius(), 3.0, 1e-15);  // the source is untouched

  const KvGeLineSeg3d seg(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  EXPECT_FALSE(kvgiDgOffsetArc(seg, held, kUp, 0.5));
}

TEST(KvGiDgCurveOps, TrimToPendingMergesClipsAtTheDashEndsAndRejectsEmptyDashes) {
  // A polyline parameterised by length: lengths equal parameter differences.
  const KvGePolyline3d line = polylineOf({{0, 0, 0}, {10, 0, 0}});
  struct Case {
    bool hasStart, hasEnd;
    double start, end, from, to;
    bool ok;
    double from2, to2;
    bool startLeft, endLeft;
  } cases[] = {
      {true, false, 6.0, 0, 2.0, 5.0, false, 2.0, 5.0, true, false},  // start clip beyond the end
      {true, false, 2.0 + 1e-12, 0, 2.0, 5.0, true, 2.0 + 1e-12, 5.0, false, false},  // merged
      {true, false, 3.0, 0, 2.0, 5.0, true, 2.0, 5.0, true, false},   // kept as a clip
      {true, false, 1.0, 0, 2.0, 5.0, true, 1.0, 5.0, false, false},  // before the dash
      {false, true, 0, 5.0 - 1e-12, 2.0, 5.0, true, 2.0, 5.0 - 1e-12, false, false},
      {false, true, 0, 4.0, 2.0, 5.0, true, 2.0, 5.0, false, true},
      {false, true, 0, 2.0, 2.0, 5.0, false, 2.0, 5.0, false, true},  // nothing before the end clip
      {true, true, 3.0, 3.0, 2.0, 5.0, false, 2.0, 5.0, true, true},
  };
  for (const Case& c : cases) {
    const double s = c.start, e = c.end;
    const double* sp = c.hasStart ? &s : nullptr;
    const double* ep = c.hasEnd ? &e : nullptr;
    double from = c.from, to = c.to;
    const bool ok = kvgiDgTrimToPending(sp, from, to, line, ep);
    EXPECT_EQ(ok, c.ok) << c.start << " " << c.end;
    if (!ok) continue;
    EXPECT_DOUBLE_EQ(from, c.from2);
    EXPECT_DOUBLE_EQ(to, c.to2);
    EXPECT_EQ(sp != nullptr, c.startLeft);
    EXPECT_EQ(ep != nullptr, c.endLeft);
  }
}

TEST(KvGiDgCurveOps, DuplicatePointsAndChordParameters) {
  KvArray<KvGePoint3d> pts;
  KvArray<double> par;
  for (int i : {0, 1, 1, 2, 2, 2, 3}) {
    pts.append({double(i), 0, 0});
    par.append(i * 10.0 + par.length());
  }
  kvgiDgRemoveDuplicatePoints(pts, par);
  ASSERT_EQ(pts.length(), 4);
  ASSERT_EQ(par.length(), 4);
  EXPECT_EQ(par[1], 11.0);
  EXPECT_EQ(par[2], 23.0);
  EXPECT_EQ(par[3], 36.0);

  // An arc's angle parameters become chord positions.
  KvArray<KvGePoint3d> arcPts;
  KvArray<double> arcPar;
  const KvGeCircArc3d arc({0, 0, 0}, kUp, 5.0);
  for (int i = 0; i <= 4; ++i) {
    arcPar.append(0.5 + i * 0.25);
    arcPts.append(arc.evalPoint(arcPar.last()));
  }
  KvArray<double> rewritten = arcPar;
  kvgiDgChordParameters(kCircArc3d, arcPts, rewritten);
  const double chord = 2.0 * 5.0 * std::sin(0.125);
  for (int i = 0; i <= 4; ++i)
    EXPECT_NEAR(rewritten[i], i * chord, 1e-12);
  KvArray<double> kept = arcPar;
  kvgiDgChordParameters(kPolyline3d, arcPts, kept);
  EXPECT_EQ(kept[4], arcPar[4]);
}

TEST(KvGiDgCurveOps, ExtendDashEndsRunsStraightAlongTheTangentsToTheFullDash) {
  const KvGePolyline3d line = polylineOf({{0, 0, 0}, {10, 0, 0}});
  for (bool rigid : {false, true}) {
    // The dash 2..8 is visible from 3 to 6.
    KvArray<KvGePoint3d> pts;
    KvArray<double> par;
    for (double x : {3.0, 4.5, 6.0}) {
      pts.append({x, 0, 0});
      par.append(x);
    }
    const double endClip = 6.0, startClip = 3.0;
    KvArray<KvGeVector3d> d1, d2;
    KvGePoint3d atEnd, atStart;
    kvgiDgExtendDashEnds(rigid, d1, d2, &endClip, &startClip, 2.0, 8.0, line, pts, par, &atEnd,
                         &atStart);
    const std::vector<double> want =
        rigid ? std::vector<double>{2.0, 4.5, 8.0} : std::vector<double>{2.0, 3.0, 4.5, 6.0, 8.0};
    ASSERT_EQ(size_t(pts.length()), want.size()) << rigid;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(pts[int32_t(i)].x, want[i], 1e-12);
      EXPECT_NEAR(par[int32_t(i)], want[i], 1e-12);
    }
    EXPECT_TRUE(atEnd.isEqualTo({6, 0, 0}));
    EXPECT_TRUE(atStart.isEqualTo({3, 0, 0}));
    ASSERT_EQ(d1.length(), 1);
    EXPECT_GT(d1[0].x, 0.0);
  }
  // On an arc the extension leaves the curve along the tangent at the clip.
  const KvGeCircArc3d circle({0, 0, 0}, kUp, 1.0);
  KvArray<KvGePoint3d> pts;
  KvArray<double> par;
  for (double a : {0.0, 0.5, 1.0}) {
    pts.append(circle.evalPoint(a));
    par.append(a);
  }
  const double endClip = 1.0;
  KvArray<KvGeVector3d> d1, d2;
  kvgiDgExtendDashEnds(false, d1, d2, &endClip, nullptr, 0.0, 1.5, circle, pts, par);
  ASSERT_EQ(pts.length(), 4);
  const KvGePoint3d expected = KvGePoint3d(std::cos(1.0), std::sin(1.0), 0) +
                               KvGeVector3d(-std::sin(1.0), std::cos(1.0), 0) * 0.5;
  EXPECT_TRUE(pts[3].isEqualTo(expected, {1e-12, 1e-12}));
  EXPECT_NEAR(par[3], 1.5, 1e-12);
  KvArray<KvGePoint3d> empty;
  KvArray<double> none;
  EXPECT_ANY_THROW(
      kvgiDgExtendDashEnds(false, d1, d2, &endClip, nullptr, 0.0, 1.5, circle, empty, none));
}

}  // namespace
}  // namespace kvgidgcurveopstest
