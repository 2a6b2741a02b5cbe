#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"

namespace kvgeexactcurvenurbstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = 3.141592653589793;

std::vector<double> knotsOf(const KvGeNurbCurve3d& c) {
  std::vector<double> k;
  for (int32_t i = 0; i < c.numKnots(); ++i)
    k.push_back(c.knotAt(i));
  return k;
}

// n samples over the curve's whole domain, its ends included.
template <class Curve, class Check>
void sampleDomain(const Curve& curve, int n, Check check) {
  const double a = curve.startParam(), b = curve.endParam();
  for (int i = 0; i < n; ++i)
    check(a + (b - a) * i / (n - 1));
}

TEST(KvGeExactCurveNurbs, ArcPiecesWeightsAndKnotsFollowTheSpan) {
  const KvGeTolerance tol;
  const double r = std::cos(kPi / 4);
  struct Case {
    const char* name;
    double a0, a1;
    int32_t minimum;
    int32_t points;
    bool closed;
  } cases[] = {
      {"exactly a quarter", 0.3, 0.3 + kPi / 2, 0, 3, false},
      {"just above a quarter", 0.3, 0.3 + kPi / 2 + 1e-9, 0, 5, false},
      {"half circle", 0.3, 0.3 + kPi, 0, 5, false},
      {"three quarters", -1, -1 + 1.5 * kPi, 0, 7, false},
      {"full circle", 0, 2 * kPi, 0, 9, true},
      {"quarter in four pieces", 0, kPi / 2, 4, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t degree = 0;
    KvArray<double> knots, weights;
    KvArray<P> points;
    bool closed = !c.closed;
    ASSERT_TRUE(kvgeRationalArcDefinition(P(1, 2, 3), V(2, 0, 0), V(0, 2, 0), c.a0, c.a1, degree,
                                          knots, points, weights, closed, tol, c.minimum));
    EXPECT_EQ(degree, 2);
    ASSERT_EQ(points.length(), c.points);
    ASSERT_EQ(knots.length(), c.points + 3);
    EXPECT_EQ(closed, c.closed);
    const int32_t pieces = (c.points - 1) / 2;
    const double step = (c.a1 - c.a0) / pieces;
    for (int32_t i = 0; i < c.points; ++i)
      EXPECT_NEAR(weights[i], i % 2 ? std::cos(step / 2) : 1.0, 1e-15) << i;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(knots[k], c.a0);
      EXPECT_EQ(knots[knots.length() - 1 - k], c.a1);
    }
    for (int32_t i = 1; i < pieces; ++i) {
      EXPECT_NEAR(knots[1 + 2 * i], c.a0 + i * step, 1e-14);
      EXPECT_EQ(knots[1 + 2 * i], knots[2 + 2 * i]);
    }
  }
  // The half circle of the table: weights {1, cos pi/4, 1, cos pi/4, 1}.
  KvGeNurbCurve3d* half = nullptr;
  ASSERT_TRUE(
      kvgeEllipticArcToNurbs(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 0.5, 0.5 + kPi, half, tol, false));
  std::unique_ptr<KvGeNurbCurve3d> owned(half);
  const std::vector<double> expected = {0.5,           0.5,       0.5,       0.5 + kPi / 2,
                                        0.5 + kPi / 2, 0.5 + kPi, 0.5 + kPi, 0.5 + kPi};
  const std::vector<double> k = knotsOf(*half);
  ASSERT_EQ(k.size(), expected.size());
  for (size_t i = 0; i < k.size(); ++i)
    EXPECT_NEAR(k[i], expected[i], 1e-15);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_NEAR(half->weightAt(i), i % 2 ? r : 1.0, 1e-15);
  // An inverted range builds nothing and leaves the output alone.
  KvGeNurbCurve3d* untouched = half;
  EXPECT_FALSE(
      kvgeEllipticArcToNurbs(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1, 0, untouched, tol, false));
  EXPECT_EQ(untouched, half);
}

// A segment is two control points over {t0, t0, t1, t1}, degree 1, without weights, in either
// dimension; its parameters are the caller's, not the segment's length.
TEST(KvGeExactCurveNurbs, SegmentsAreTwoPointsOverDoubledEndKnots) {
  KvGeNurbCurve3d* space = nullptr;
  ASSERT_TRUE(kvgeLineSegmentToNurbs(P(1, 2, 3), P(4, 6, 3), space, -2.0, 7.0));
  std::unique_ptr<KvGeNurbCurve3d> owned(space);
  EXPECT_EQ(space->degree(), 1);
  EXPECT_FALSE(space->isRational());
  EXPECT_EQ(knotsOf(*space), (std::vector<double>{-2.0, -2.0, 7.0, 7.0}));
  ASSERT_EQ(space->numControlPoints(), 2);
  EXPECT_EQ(space->controlPointAt(0), P(1, 2, 3));
  EXPECT_EQ(space->controlPointAt(1), P(4, 6, 3));
  KvGeNurbCurve2d* plane = nullptr;
  ASSERT_TRUE(kvgeLineSegment2dToNurbs(KvGePoint2d(1, 2), KvGePoint2d(4, 6), plane, 0.5, 1.5));
  std::unique_ptr<KvGeNurbCurve2d> owned2d(plane);
  EXPECT_EQ(plane->degree(), 1);
  EXPECT_FALSE(plane->isRational());
  ASSERT_EQ(plane->numKnots(), 4);
  const std::vector<double> expected{0.5, 0.5, 1.5, 1.5};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(plane->knotAt(i), expected[size_t(i)]) << i;
  ASSERT_EQ(plane->numControlPoints(), 2);
  KvGePoint2d q;
  EXPECT_EQ(plane->controlPointAt(1, q).x, 4.0);
  EXPECT_EQ(q.y, 6.0);
}

// With sameParametrization the arc keeps its angles: a non-rational curve over [a0, a1] whose
// point at angle t is C + cos t X + sin t Y, the radii being the lengths of X and Y.
TEST(KvGeExactCurveNurbs, ArcsKeepingTheirAnglesAreInterpolated) {
  const P c(1, -2, 0.5);
  const V x(0, 3, 0), y(0, 0, 1.25);
  const KvGeTolerance tol{1e-9, 1e-9};
  KvGeNurbCurve3d* out = nullptr;
  ASSERT_TRUE(kvgeEllipticArcToNurbs(c, x, y, 0.2, 2.5, out, tol, true));
  std::unique_ptr<KvGeNurbCurve3d> owned(out);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->isRational());
  EXPECT_EQ(out->degree(), 3);
  EXPECT_EQ(out->startParam(), 0.2);
  EXPECT_EQ(out->endParam(), 2.5);
  for (int i = 0; i <= 200; ++i) {
    const double t = 0.2 + 2.3 * i / 200;
    EXPECT_LE(out->evalPoint(t).distanceTo(c + x * std::cos(t) + y * std::sin(t)), 1.5e-9) << t;
  }
}

// A whole turn closes on its first point at every size: on a circle of radius 1e9 the end angle's
// cosine lands a rounding (about 1e-7) away from the start, beyond the point tolerance.
TEST(KvGeExactCurveNurbs, AWholeTurnOfALargeCircleEndsOnItsFirstPoint) {
  for (const double radius : {1.0, 1e6, 1e9}) {
    SCOPED_TRACE(radius);
    const KvGeCircArc3d circle(P(3, -2, 1), V::kZAxis, radius);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeExactCurveToNurbs(circle, 0.0, 2 * kPi, KvGeTolerance()));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->numControlPoints(), 9);
    EXPECT_TRUE(nurbs->isClosed());
    EXPECT_EQ(nurbs->controlPointAt(8), nurbs->controlPointAt(0));
    for (const double t : {0.1, 1.7, 4.0, 6.0})
      EXPECT_NEAR(nurbs->evalPoint(t).distanceTo(P(3, -2, 1)), radius, 1e-12 * radius);
  }
}

// The arc is closed, and its curve periodic, once the span is within the equal-vector value of
// a whole turn; its knots carry 1e-9. An arc kept at its angles reports success even when the
// interpolation gives up and leaves no curve.
TEST(KvGeExactCurveNurbs, ClosedWithinTheVectorToleranceOfAWholeTurn) {
  const KvGeTolerance tol{1e-10, 1e-10};
  struct Case {
    double span;
    bool closed;
  } cases[] = {{2 * kPi, true}, {2 * kPi - 5e-11, true}, {2 * kPi - 1e-9, false}, {kPi, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    int32_t degree = 0;
    KvArray<double> knots, weights;
    KvArray<P> points;
    bool closed = !c.closed;
    ASSERT_TRUE(kvgeRationalArcDefinition(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 0.0, c.span, degree,
                                          knots, points, weights, closed, tol, 0));
    EXPECT_EQ(closed, c.closed);
    KvGeNurbCurve3d* out = nullptr;
    ASSERT_TRUE(
        kvgeEllipticArcToNurbs(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 0.0, c.span, out, tol, false));
    std::unique_ptr<KvGeNurbCurve3d> owned(out);
    int32_t d = 0;
    bool rational = false, periodic = !c.closed;
    KvGeKnotSequence k;
    KvArray<P> cps;
    KvArray<double> ws;
    out->getDefinition(d, rational, periodic, k, cps, ws);
    EXPECT_EQ(periodic, c.closed);
    EXPECT_EQ(k.tolerance(), 1e-9);
  }
  KvGeNurbCurve3d placeholder;
  KvGeNurbCurve3d* none = &placeholder;
  EXPECT_TRUE(kvgeEllipticArcToNurbs(P(0, 0, 0), V(1e6, 0, 0), V(0, 1e6, 0), 0.0, 2 * kPi, none,
                                     KvGeTolerance{1e-9, 1e-9}, true));
  EXPECT_EQ(none, nullptr);
}

TEST(KvGeExactCurveNurbs, MiddleControlPointIsWhereTheTangentsMeet) {
  const KvGeTolerance tol;
  KvGePoint3d out;
  // The quarter of the unit circle: tangents (0, 1) at (1, 0) and (-1, 0) at (0, 1) meet at (1, 1).
  kvgeArcMiddleControlPoint(out, P(1, 0, 0), P(0, 1, 0), V(0, 1, 0), V(-1, 0, 0), tol);
  EXPECT_LT(out.distanceTo(P(1, 1, 0)), 1e-15);
  // Parallel tangents and a chord too short give the chord's midpoint.
  kvgeArcMiddleControlPoint(out, P(0, 0, 0), P(2, 0, 0), V(1, 0, 0), V(1, 0, 0), tol);
  EXPECT_LT(out.distanceTo(P(1, 0, 0)), 1e-15);
  kvgeArcMiddleControlPoint(out, P(0, 0, 0), P(1e-12, 0, 0), V(0, 1, 0), V(0, -1, 0), tol);
  EXPECT_LT(out.distanceTo(P(5e-13, 0, 0)), 1e-20);
}

// Independently of the parametrisation, every exact conversion lies on its source's implicit
// equation: 10,000 samples within 1e-12 of the source's size.
TEST(KvGeExactCurveNurbs, TenThousandSamplesLieOnTheSource) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> unit(-1, 1), angle(-3, 3), radius(0.1, 50);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const P center(100 * unit(random), 100 * unit(random), 100 * unit(random));
    const V normal = V(unit(random), unit(random), unit(random) + 2).unitCopy();
    const V major = V(1, unit(random), 0).perpendicularPart(normal).unitCopy();
    const V minor = normal.cross(major);
    const double a = radius(random), b = radius(random), r = radius(random);
    const double start = angle(random), end = start + 0.2 + 6 * std::fabs(unit(random));
    const KvGeCircArc3d circle(center, normal, major, r, start, end);
    const KvGeEllipArc3d ellipse(center, major, minor, std::max(a, b), std::min(a, b), start, end);
    const double size = center.asVector().length() + std::max({a, b, r});
    const struct {
      const KvGeCurve3d* curve;
      double ra, rb;
    } arcs[] = {{&circle, r, r}, {&ellipse, std::max(a, b), std::min(a, b)}};
    for (const auto& arc : arcs) {
      std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveToNurbs(arc.curve, KvGeTolerance(), false));
      ASSERT_TRUE(nurbs);
      EXPECT_TRUE(nurbs->isRational());
      const V x = major, y = normal.cross(x);
      double worst = 0.0;
      sampleDomain(*nurbs, 10000, [&](double t) {
        const V d = nurbs->evalPoint(t) - center;
        const double u = d.dotProduct(x) / arc.ra, v = d.dotProduct(y) / arc.rb;
        worst = std::max({worst, std::fabs(std::hypot(u, v) - 1.0) * std::min(arc.ra, arc.rb),
                          std::fabs(d.dotProduct(normal))});
      });
      EXPECT_LE(worst, 1e-12 * size);
      // Ends at the arc's ends.
      KvGeParamInterval own;
      arc.curve->getInterval(own);
      EXPECT_LE(nurbs->startPoint().distanceTo(arc.curve->evalPoint(own.lowerBound)), 1e-12 * size);
      EXPECT_LE(nurbs->endPoint().distanceTo(arc.curve->evalPoint(own.upperBound)), 1e-12 * size);
    }
    // Segments and polylines keep the parameters: compared at the same parameter.
    const P p0(unit(random), unit(random), unit(random)), p1 = p0 + V(3, 4, 12) * r;
    const KvGeLineSeg3d segment(p0, p1);
    KvArray<P> vertices{p0, p1, p1 + V(0, 5, 0) * a, p1 + V(7, 5, -1) * b};
    const KvGePolyline3d polyline(vertices);
    for (const KvGeCurve3d* straight :
         {static_cast<const KvGeCurve3d*>(&segment), static_cast<const KvGeCurve3d*>(&polyline)}) {
      std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveToNurbs(straight, KvGeTolerance(), true));
      ASSERT_TRUE(nurbs);
      EXPECT_EQ(nurbs->degree(), 1);
      double worst = 0.0;
      sampleDomain(*nurbs, 10000, [&](double t) {
        worst = std::max(worst, nurbs->evalPoint(t).distanceTo(straight->evalPoint(t)));
      });
      EXPECT_LE(worst, 1e-12 * (1 + size));
    }
  }
}

TEST(KvGeExactCurveNurbs, PolylinesBetweenVerticesAndPlaneArcs) {
  const KvArray<P> vertices{P(0, 0, 0), P(3, 4, 0), P(3, 4, 12), P(0, 0, 12)};
  const KvGePolyline3d polyline(vertices);  // knots 0, 5, 17, 22
  struct Case {
    double l, u;
    int32_t points;
  } cases[] = {{6, 16, 2}, {0, 22, 4}, {2, 20, 4}, {5, 17, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.l);
    std::unique_ptr<KvGeNurbCurve3d> nurbs(
        kvgeExactCurveToNurbs(polyline, c.l, c.u, KvGeTolerance()));
    ASSERT_TRUE(nurbs);
    EXPECT_EQ(nurbs->numControlPoints(), c.points);
    EXPECT_EQ(nurbs->startParam(), c.l);
    EXPECT_EQ(nurbs->endParam(), c.u);
    EXPECT_LT(nurbs->startPoint().distanceTo(polyline.evalPoint(c.l)), 1e-14);
    EXPECT_LT(nurbs->endPoint().distanceTo(polyline.evalPoint(c.u)), 1e-14);
  }
  // Planar arcs, clockwise ones too, come out in the plane on their circle.
  const KvGeCircArc2d clockwise(KvGePoint2d(1, 1), 2.0, 0.5, 2.0, KvGeVector2d(0, 1), true);
  const KvGeEllipArc2d ellipse(KvGePoint2d(0, 0), KvGeVector2d(1, 0), KvGeVector2d(0, 1), 3, 1, 0,
                               kPi);
  std::unique_ptr<KvGeNurbCurve2d> arc(
      kvgeExactCurve2dToNurbs(clockwise, 0.5, 2.0, KvGeTolerance()));
  ASSERT_TRUE(arc);
  KvGePoint2d start, end;
  clockwise.pointAtStart(start);
  clockwise.pointAtEnd(end);
  EXPECT_LT(arc->evalPoint(arc->startParam()).distanceTo(start), 1e-12);
  EXPECT_LT(arc->evalPoint(arc->endParam()).distanceTo(end), 1e-12);
  for (int i = 0; i <= 100; ++i) {
    const KvGePoint2d q =
        arc->evalPoint(arc->startParam() + (arc->endParam() - arc->startParam()) * i / 100);
    EXPECT_NEAR(q.distanceTo(KvGePoint2d(1, 1)), 2.0, 1e-12);
    EXPECT_TRUE(clockwise.isOn(q, KvGeTolerance{1e-9, 1e-9}));
  }
  std::unique_ptr<KvGeNurbCurve2d> half(kvgeExactCurve2dToNurbs(ellipse, 0, kPi, KvGeTolerance()));
  ASSERT_TRUE(half);
  for (int i = 0; i <= 100; ++i) {
    const KvGePoint2d q =
        half->evalPoint(half->startParam() + (half->endParam() - half->startParam()) * i / 100);
    EXPECT_NEAR(q.x * q.x / 9 + q.y * q.y, 1.0, 1e-12);
    EXPECT_GE(q.y, -1e-12);
  }
  // What is no straight or conic curve, and empty or inverted ranges, give nothing.
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  EXPECT_EQ(kvgeExactCurveToNurbs(line, 0, 1, KvGeTolerance()), nullptr);
  EXPECT_EQ(kvgeExactCurve2dToNurbs(clockwise, 1.0, 1.0, KvGeTolerance()), nullptr);
  EXPECT_EQ(kvgeExactCurveToNurbs(polyline, 3, 2, KvGeTolerance()), nullptr);
  EXPECT_EQ(kvgeExactCurveToNurbs(polyline, std::nan(""), 2, KvGeTolerance()), nullptr);
  EXPECT_EQ(kvgeNurbCurve3dTo2d(nullptr), nullptr);
}

}  // namespace

}  // namespace kvgeexactcurvenurbstest
