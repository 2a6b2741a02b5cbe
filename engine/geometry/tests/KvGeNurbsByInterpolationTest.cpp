#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeInterpSourceToNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbsByInterpolation.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"

namespace kvgenurbsbyinterpolationtest {

namespace {

using kvgecurvetest::errorRaisedBy;
using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;

constexpr double kPi = std::numbers::pi;

KvGeTolerance pointTolerance(double t) { return KvGeTolerance{1e-10, t}; }

const KvGeKnotSequence& knotsOf(const KvGeNurbCurve3d& curve) { return curve.knots(); }

KvGeParamInterval range(double lower, double upper) {
  return KvGeParamInterval(lower, upper, 1e-12);
}

// The largest distance over count + 1 even parameters of [lower, upper] between the result and
// the oracle's point at the same parameter.
double worstDeviation(const KvGeNurbCurve3d& result, double lower, double upper,
                      const std::function<P(double)>& oracle, int count = 100000) {
  double worst = 0.0;
  for (int i = 0; i <= count; ++i) {
    const double t = lower + (upper - lower) * i / count;
    worst = std::max(worst, result.evalPoint(t).distanceTo(oracle(t)));
  }
  return worst;
}

}  // namespace

// Circles, ellipses, helices and offset curves, each against its own formula at the same
// parameter over 100,000 samples: the interpolant never leaves the tolerance. The helix is a
// straight parameter-space line on a cylinder, so it also runs the curve-on-surface source.
TEST(KvGeNurbsByInterpolation, CurvesStayWithinTheTolerance) {
  const KvGeCircArc3d circle(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 5.0);
  const KvGeEllipArc3d ellipse(P(-1, 0, 2), V(1, 1, 0).unitCopy(), V(-1, 1, 0).unitCopy(), 7.0, 2.0,
                               0.3, 5.0);
  const KvGeOffsetCurve3d offset(ellipse, V(0, 0, 1), 0.5);
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), range(-100, 100), -kPi, kPi);
  const KvGeLine2d helixLine(P2(0, -kPi), V2(0.3, 1.0));
  struct Case {
    const char* name;
    double lower, upper, tolerance;
    std::function<KvGeNurbCurve3d*(const KvGeParamInterval&, const KvGeTolerance&)> convert;
    std::function<P(double)> oracle;
  };
  const Case cases[] = {
      {"circle", 0.0, 2 * kPi, 1e-6,
       [&](const KvGeParamInterval& r, const KvGeTolerance& t) {
         return kvgeCurveToNurbsByInterpolation(&circle, r, t);
       },
       [](double t) { return P(1 + 5 * std::cos(t), 2 + 5 * std::sin(t), 3); }},
      {"ellipse", 0.3, 5.0, 1e-8,
       [&](const KvGeParamInterval& r, const KvGeTolerance& t) {
         return kvgeCurveToNurbsByInterpolation(&ellipse, r, t);
       },
       [](double t) {
         const V major = V(1, 1, 0).unitCopy(), minor = V(-1, 1, 0).unitCopy();
         return P(-1, 0, 2) + major * (7 * std::cos(t)) + minor * (2 * std::sin(t));
       }},
      {"offset ellipse", 0.3, 5.0, 1e-7,
       [&](const KvGeParamInterval& r, const KvGeTolerance& t) {
         return kvgeCurveToNurbsByInterpolation(&offset, r, t);
       },
       [&](double t) { return offset.evalPoint(t); }},
      {"helix", 0.0, 20.0, 1e-7,
       [&](const KvGeParamInterval& r, const KvGeTolerance& t) {
         return kvgeCurveOnSurfaceToNurbsByInterpolation(&cylinder, &helixLine, r, t);
       },
       [&](double t) { return cylinder.evalPoint(helixLine.evalPoint(t)); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvGeNurbCurve3d> result(
        c.convert(range(c.lower, c.upper), pointTolerance(c.tolerance)));
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->degree(), 3) << c.name;
    EXPECT_FALSE(result->isRational()) << c.name;
    EXPECT_EQ(result->startParam(), c.lower) << c.name;
    EXPECT_EQ(result->endParam(), c.upper) << c.name;
    EXPECT_LE(worstDeviation(*result, c.lower, c.upper, c.oracle), c.tolerance) << c.name;
  }
}

// Seeded random ellipses in random planes over random arcs, at random tolerances: against the
// ellipse's formula at the same parameter, 10,000 samples each stay within the tolerance.
TEST(KvGeNurbsByInterpolation, RandomEllipsesStayWithinTheTolerance) {
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> coordinate(-50, 50), radius(0.1, 20), angle(-4, 4),
      span(0.05, 2 * kPi), exponent(4, 9);
  for (int k = 0; k < 25; ++k) {
    const P centre(coordinate(random), coordinate(random), coordinate(random));
    const V major = V(coordinate(random), coordinate(random), coordinate(random)).unitCopy();
    const V other(coordinate(random), coordinate(random), coordinate(random));
    const V minor = major.cross(other).unitCopy();
    const double a = radius(random), b = radius(random);
    const double start = angle(random), end = start + span(random);
    const double tolerance = std::pow(10.0, -exponent(random));
    const KvGeEllipArc3d ellipse(centre, major, minor, a, b, start, end);
    std::unique_ptr<KvGeNurbCurve3d> result(
        kvgeCurveToNurbsByInterpolation(&ellipse, range(start, end), pointTolerance(tolerance)));
    ASSERT_TRUE(result) << k;
    const double worst = worstDeviation(
        *result, start, end,
        [&](double t) { return centre + major * (a * std::cos(t)) + minor * (b * std::sin(t)); },
        10000);
    EXPECT_LE(worst, tolerance) << k;
  }
}

// Sources a cubic reproduces (a cubic NURBS curve, a straight line on a plane) give the two
// end knots only: 8 knots, 4 control points.
TEST(KvGeNurbsByInterpolation, CubicSourcesGiveTwoKnots) {
  const KvGeNurbCurve3d cubic(3, KvGeKnotSequence(KvArray<double>{0, 0, 0, 0, 1, 1, 1, 1}, 1e-9),
                              KvArray<P>{P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 0, 2)},
                              KvArray<double>());
  const KvGePlane plane(P(1, 1, 1), V(1, 0, 0), V(0, 1, 1));
  const KvGeLineSeg2d segment(P2(-1, 0.5), P2(2, 3));
  std::unique_ptr<KvGeNurbCurve3d> fromCubic(
      kvgeCurveToNurbsByInterpolation(&cubic, KvGeParamInterval(), pointTolerance(1e-10)));
  std::unique_ptr<KvGeNurbCurve3d> fromPlane(kvgeCurveOnSurfaceToNurbsByInterpolation(
      &plane, &segment, KvGeParamInterval(), pointTolerance(1e-10)));
  for (const KvGeNurbCurve3d* result : {fromCubic.get(), fromPlane.get()}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(knotsOf(*result).length(), 8);
    EXPECT_EQ(result->numControlPoints(), 4);
  }
  for (double t : {0.1, 0.5, 0.93})
    EXPECT_LE(fromCubic->evalPoint(t).distanceTo(cubic.evalPoint(t)), 1e-14);
  KvGeParamInterval own;
  segment.getInterval(own);
  for (double f : {0.2, 0.7}) {
    const double t = own.lowerBound + f * (own.upperBound - own.lowerBound);
    EXPECT_LE(fromPlane->evalPoint(t).distanceTo(plane.evalPoint(segment.evalPoint(t))), 1e-13);
  }
}

// The knots carry (max(|start|, |end|) + 1) x 1e-14; an unbounded line without an interval is
// interpolated over [-1e10, 1e10], a side the request leaves open to that bound. The tolerance
// is wide enough for the rounding of points 1e10 away, so the straight line keeps two knots.
TEST(KvGeNurbsByInterpolation, RangesAndKnotTolerances) {
  const KvGeLine3d line(P(1, 2, 3), V(1, -1, 0.5));
  struct Case {
    KvGeParamInterval request;
    double lower, upper, knotTolerance;
  };
  for (const Case& c : {Case{range(0, 1), 0, 1, 2e-14}, Case{range(-5, 3), -5, 3, 6e-14},
                        Case{KvGeParamInterval(), -1e10, 1e10, (1e10 + 1) * 1e-14},
                        Case{KvGeParamInterval(true, 4.0), 4.0, 1e10, (1e10 + 1) * 1e-14}}) {
    std::unique_ptr<KvGeNurbCurve3d> result(
        kvgeCurveToNurbsByInterpolation(&line, c.request, pointTolerance(1e-4)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->startParam(), c.lower);
    EXPECT_EQ(result->endParam(), c.upper);
    EXPECT_DOUBLE_EQ(knotsOf(*result).tolerance(), c.knotTolerance);
    EXPECT_EQ(knotsOf(*result).length(), 8);
  }
}

// A side the request leaves open takes the source's own bound before the fallback: an arc's
// angles, a cylinder's envelope. A 2D result's knots carry 1e-9, not the 3D rule. Nothing to
// interpolate gives an empty light curve, and a driver that gives up a null 3D curve.
TEST(KvGeNurbsByInterpolation, OpenSidesTakeTheSourcesOwnBounds) {
  const KvGeCircArc3d arc(P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), 2.0, 0.5, 4.0);
  const KvGeCircArc2d arc2d(P2(1, -2), 3.0, 0.5, 4.0);
  struct Case {
    KvGeParamInterval request;
    double lower, upper;
  };
  for (const Case& c : {Case{KvGeParamInterval(), 0.5, 4.0}, Case{KvGeParamInterval(true, 1.0), 1.0, 4.0},
                        Case{KvGeParamInterval(false, 3.0), 0.5, 3.0}}) {
    SCOPED_TRACE(testing::Message() << c.lower << " " << c.upper);
    std::unique_ptr<KvGeNurbCurve3d> curve(
        kvgeCurveToNurbsByInterpolation(&arc, c.request, pointTolerance(1e-7)));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->startParam(), c.lower);
    EXPECT_EQ(curve->endParam(), c.upper);
    std::unique_ptr<KvGeNurbCurve2d> planar(
        kvgeCurve2dToNurbsByInterpolation(&arc2d, c.request, pointTolerance(1e-7)));
    ASSERT_TRUE(planar);
    EXPECT_EQ(planar->startParam(), c.lower);
    EXPECT_EQ(planar->endParam(), c.upper);
    int32_t degree = 0;
    bool rational = true, periodic = true;
    KvGeKnotSequence knots;
    KvArray<P2> points;
    KvArray<double> weights;
    planar->getDefinition(degree, rational, periodic, knots, points, weights);
    EXPECT_EQ(knots.tolerance(), 1e-9);
    EXPECT_EQ(degree, 3);
    EXPECT_FALSE(rational);
  }
  const KvGeCylinder cylinder(1.5, P(-1, 0, 2), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-1.0, 2.0), 0.25, 2.0);
  KvGeUvBox open;
  std::unique_ptr<KvGeNurbSurface> surface(
      kvgeSurfaceToNurbsByInterpolation(&cylinder, open, pointTolerance(1e-6)));
  ASSERT_TRUE(surface);
  KvGeUvBox own, built;
  cylinder.getEnvelope(own);
  surface->getEnvelope(built);
  EXPECT_EQ(built.u.lowerBound, own.u.lowerBound);
  EXPECT_EQ(built.u.upperBound, own.u.upperBound);
  EXPECT_EQ(built.v.lowerBound, own.v.lowerBound);
  EXPECT_EQ(built.v.upperBound, own.v.upperBound);
  const KvGeLineSeg2d segment(P2(0, 0), P2(1, 1));
  const KvGePlane plane;
  EXPECT_EQ(kvgeInterpolateCurve(pointTolerance(1e-8), range(0, 1), nullptr).numControlPoints, 0);
  EXPECT_EQ(kvgeInterpolateCurveOnSurface(pointTolerance(1e-8), nullptr, range(0, 1), &segment)
                .numControlPoints,
            0);
  EXPECT_EQ(
      kvgeInterpolateCurveOnSurface(pointTolerance(1e-8), &plane, range(0, 1), nullptr).knots,
      nullptr);
  const KvGeCircArc3d huge(P(0, 0, 0), V(0, 0, 1), 1e6);
  EXPECT_EQ(kvgeCurveToNurbsByInterpolation(&huge, KvGeParamInterval(), pointTolerance(1e-9)),
            nullptr);
}

// A 2D curve the driver cannot interpolate gives null, as the 3D form does, not an empty curve:
// a circle of radius 1e6 within 1e-9 needs more than 30,000 samples. One it can interpolate
// keeps its parameters.
TEST(KvGeNurbsByInterpolation, PlanarCurvesGiveNullOnFailure) {
  const KvGeCircArc2d huge(P2(0, 0), 1e6);
  EXPECT_EQ(kvgeCurve2dToNurbsByInterpolation(&huge, KvGeParamInterval(), pointTolerance(1e-9)),
            nullptr);
  const KvGeCircArc2d arc(P2(1, -2), 3.0, 0.5, 4.0);
  std::unique_ptr<KvGeNurbCurve2d> result(
      kvgeCurve2dToNurbsByInterpolation(&arc, KvGeParamInterval(), pointTolerance(1e-7)));
  ASSERT_TRUE(result);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 0.5 + 3.5 * i / 1000;
    EXPECT_LE(result->evalPoint(t).distanceTo(P2(1 + 3 * std::cos(t), -2 + 3 * std::sin(t))), 1e-7);
  }
}

// Null inputs give null without evaluating anything; hostile tolerances and ranges raise
// eInvalidInput before any sample.
TEST(KvGeNurbsByInterpolation, BadInputGivesNullOrAnError) {
  const KvGePlane plane;
  const KvGeLineSeg2d segment(P2(0, 0), P2(1, 1));
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeTolerance tol = pointTolerance(1e-8);
  EXPECT_EQ(kvgeCurveToNurbsByInterpolation(nullptr, KvGeParamInterval(), tol), nullptr);
  EXPECT_EQ(kvgeCurve2dToNurbsByInterpolation(nullptr, KvGeParamInterval(), tol), nullptr);
  EXPECT_EQ(kvgeCurveOnSurfaceToNurbsByInterpolation(nullptr, &segment, KvGeParamInterval(), tol),
            nullptr);
  EXPECT_EQ(kvgeCurveOnSurfaceToNurbsByInterpolation(&plane, nullptr, KvGeParamInterval(), tol),
            nullptr);
  EXPECT_EQ(kvgeSurfaceToNurbsByInterpolation(nullptr, KvGeUvBox(), tol), nullptr);
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    double tolerance, lower, upper;
  };
  for (const Case& c : {Case{nan, 0, 1}, Case{inf, 0, 1}, Case{1e300, 0, 1}, Case{-1e-8, 0, 1},
                        Case{0.0, 0, 1}, Case{1e-8, nan, 1}, Case{1e-8, 0, inf},
                        Case{1e-8, -1e300, 1}, Case{1e-8, 1, 1}, Case{1e-8, 2, 1}}) {
    const KvGeParamInterval interval = range(c.lower, c.upper);
    const KvGeTolerance t = pointTolerance(c.tolerance);
    EXPECT_EQ(errorRaisedBy([&] { delete kvgeCurveToNurbsByInterpolation(&circle, interval, t); }),
              eInvalidInput)
        << c.tolerance << " " << c.lower << " " << c.upper;
    EXPECT_EQ(errorRaisedBy([&] {
                delete kvgeSurfaceToNurbsByInterpolation(&plane, KvGeUvBox{interval, interval}, t);
              }),
              eInvalidInput)
        << c.tolerance << " " << c.lower << " " << c.upper;
  }
}

// A plane over a box is one bilinear cell: 8 knots per direction, a 4 x 4 net, no refinement.
// A sphere over a box converges within the tolerance at the same parameters.
TEST(KvGeNurbsByInterpolation, SurfacesOverABox) {
  const KvGePlane plane(P(1, 2, 3), V(1, 0, 0), V(0, 1, 1));
  std::unique_ptr<KvGeNurbSurface> flat(kvgeSurfaceToNurbsByInterpolation(
      &plane, KvGeUvBox{range(0, 2), range(1, 3)}, pointTolerance(1e-9)));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->numControlPointsInU(), 4);
  EXPECT_EQ(flat->numControlPointsInV(), 4);
  EXPECT_EQ(flat->degreeInU(), 3);
  // Its knots carry the tolerance of every knot sequence built here, whatever the box.
  KvGeKnotSequence knotsU, knotsV;
  EXPECT_EQ(flat->getKnotsInU(knotsU).tolerance(), 1e-9);
  EXPECT_EQ(flat->getKnotsInV(knotsV).tolerance(), 1e-9);
  for (double u : {0.0, 0.7, 2.0})
    for (double v : {1.0, 2.2, 3.0})
      EXPECT_LE(flat->evalPoint(P2(u, v)).distanceTo(plane.evalPoint(P2(u, v))), 1e-13);
  const KvGeSphere sphere(2.0, P(0, 0, 1), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2, -kPi, kPi);
  const KvGeUvBox box{range(-1.0, 1.1), range(-3.0, 2.5)};
  const double tolerance = 1e-5;
  std::unique_ptr<KvGeNurbSurface> round(
      kvgeSurfaceToNurbsByInterpolation(&sphere, box, pointTolerance(tolerance)));
  ASSERT_TRUE(round);
  double worst = 0.0;
  for (int i = 0; i <= 200; ++i)
    for (int j = 0; j <= 200; ++j) {
      const P2 uv(-1.0 + 2.1 * i / 200, -3.0 + 5.5 * j / 200);
      const P on = round->evalPoint(uv);
      // The sphere's own equation, and the same parameter as the source.
      EXPECT_NEAR(on.distanceTo(P(0, 0, 1)), 2.0, 1.5 * tolerance);
      worst = std::max(worst, on.distanceTo(sphere.evalPoint(uv)));
    }
  EXPECT_LE(worst, 1.5 * tolerance);
}

// The interpolated surface comes as a light record that owns its arrays: 2m + 6 knots and a
// 2m_u x 2m_v net, which its release hands to the public surface unchanged; a null surface
// gives an empty record.
TEST(KvGeNurbsByInterpolation, SurfacesComeAsOwningLightRecords) {
  const KvGeSphere sphere(2.0, P(0, 0, 1), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2, -kPi, kPi);
  const KvGeUvBox box{range(-1.0, 1.1), range(-3.0, 2.5)};
  KvGeLightNurbSurface light = kvgeInterpolateSurface(pointTolerance(1e-6), box, &sphere);
  ASSERT_TRUE(light.isValid());
  EXPECT_EQ(light.allocator, &kvgeTheArrayBufferAllocator);
  EXPECT_EQ(light.degreeU(), 3);
  EXPECT_EQ(light.degreeV(), 3);
  EXPECT_FALSE(light.isRational());
  EXPECT_EQ(light.numUKnots, light.numControlPointsU + 4);
  EXPECT_EQ(light.numVKnots, light.numControlPointsV + 4);
  EXPECT_EQ(light.uKnots[0], -1.0);
  EXPECT_EQ(light.uKnots[light.numUKnots - 1], 1.1);
  std::unique_ptr<KvGeNurbSurface> copy(light.makeNurbSurface());
  const std::vector<double> uKnots(light.uKnots, light.uKnots + light.numUKnots);
  const std::vector<P> net(light.controlPoints,
                           light.controlPoints + light.numControlPointsU * light.numControlPointsV);
  std::unique_ptr<KvGeNurbSurface> released(light.releaseToNurbSurface());
  ASSERT_TRUE(released);
  EXPECT_EQ(light.controlPoints, nullptr);
  EXPECT_TRUE(released->isEqualTo(*copy));
  KvArray<P> points;
  released->getControlPointArray(points);
  ASSERT_EQ(size_t(points.length()), net.size());
  for (size_t k = 0; k < net.size(); ++k) EXPECT_EQ(points[int32_t(k)], net[k]) << k;
  for (int32_t k = 0; k < int32_t(uKnots.size()); ++k)
    EXPECT_EQ(released->knotAt(true, k), uKnots[size_t(k)]) << k;
  KvGeLightNurbSurface none = kvgeInterpolateSurface(pointTolerance(1e-6), box, nullptr);
  EXPECT_EQ(none.numControlPointsU, 0);
  EXPECT_EQ(none.controlPoints, nullptr);
}

}  // namespace kvgenurbsbyinterpolationtest
