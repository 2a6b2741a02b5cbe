#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeReplayProjectCurveOnSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTorus.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvIGeExternalSurface.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;
using P2 = KvGePoint2d;
constexpr double kProjectionTestPi = std::numbers::pi;

template <class F>
KvResult projectionErrorOf(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

struct Projected {
  bool ok = false;
  std::unique_ptr<KvGeCurve2d> curve;
  KvGeParamInterval range;
};

Projected project(const KvGeCurve3d& curve, const KvGeSurface& surface, uint32_t flags,
                  double tol = 1e-9, const KvGeParamInterval* given = nullptr) {
  KvGeParamInterval interval;
  if (given)
    interval = *given;
  else
    curve.getInterval(interval);
  Projected p;
  p.ok = kvgeProjectCurveOnSurface(curve, interval, surface, p.curve, p.range,
                                   KvGeTolerance{tol, tol}, flags);
  return p;
}

// The largest distance between the curve point at t and the surface point of the image at the
// parameter that maps onto t (affinely between the two ranges), over n samples.
double largestGap(const KvGeCurve3d& curve, const KvGeParamInterval& curveRange,
                  const KvGeSurface& surface, const KvGeCurve2d& image,
                  const KvGeParamInterval& imageRange, int n) {
  double worst = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double f = double(i) / n;
    const double t = curveRange.lowerBound + f * (curveRange.upperBound - curveRange.lowerBound);
    const double s = imageRange.lowerBound + f * (imageRange.upperBound - imageRange.lowerBound);
    worst = std::fmax(worst, surface.evalPoint(image.evalPoint(s)).distanceTo(curve.evalPoint(t)));
  }
  return worst;
}

KvGeCylinder unitCylinder() {
  return KvGeCylinder(2.0, P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                      2.0 * kProjectionTestPi);
}

TEST(KvGeProjectCurveOnSurface, ArcsOnPlanesAndAroundCylinderAxesAreExact) {
  const KvGePlane tilted(P3(1, 2, 3), V3(1, 0, 0), V3(0, 1, 1));
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeCircArc3d inPlane(P3(2, 3, 4), tilted.unitNormal(), V3(1, 0, 0), 1.5, 0.2, 4.0);
  const KvGeCircArc3d aroundAxis(P3(1, 2, 0.5), V3(0, 0, 1), V3(0, 1, 0), 2.0, 0.3, 2.5);
  const KvGeCircArc3d againstAxis(P3(1, 2, -1), V3(0, 0, -1), V3(1, 0, 0), 2.0, 0.0, 5.0);
  // Reversed, an arc's parameter no longer counts from its reference in its normal's sense.
  KvGeCircArc3d reversedInPlane(P3(2, 3, 4), tilted.unitNormal(), V3(1, 0, 0), 1.5, 0.2, 4.0);
  reversedInPlane.reverseParam();
  KvGeEllipArc3d reversedEllipse(P3(2, 3, 4), V3(1, 0, 0), V3(0, 1, 1).unitCopy(), 2.0, 0.5, 0.3,
                                 2.0);
  reversedEllipse.reverseParam();
  struct Case {
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
    int32_t kind;
  } cases[] = {
      // The plane keeps unit axes at right angles: a circle in it stays a circle.
      {&inPlane, &tilted, kCircArc2d},
      {&aroundAxis, &cylinder, kLineSeg2d},
      {&againstAxis, &cylinder, kLineSeg2d},
      {&reversedInPlane, &tilted, kCircArc2d},
      {&reversedEllipse, &tilted, kEllipArc2d},
  };
  for (const Case& c : cases) {
    const Projected p = project(*c.curve, *c.surface, kParametrize);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.curve->kind(), c.kind);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    EXPECT_LT(largestGap(*c.curve, range, *c.surface, *p.curve, p.range, 2000), 1e-12);
  }
  // Around the axis the image runs in v at one height.
  const Projected p = project(aroundAxis, cylinder, 0);
  const P2 a = p.curve->evalPoint(p.range.lowerBound), b = p.curve->evalPoint(p.range.upperBound);
  EXPECT_NEAR(a.x, b.x, 1e-14);
  EXPECT_NEAR(std::fabs(b.y - a.y), 2.2, 1e-12);
}

// Meridians of a sphere and of a torus's tube are lines of u; a sphere's meridian that runs
// past a pole leaves the parameter range and has no closed form.
TEST(KvGeProjectCurveOnSurface, MeridiansOfSpheresAndTubesAreSegmentsInU) {
  const KvGeSphere sphere(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  const KvGeTorus torus(3.0, 1.0, P3(0, 0, 0), V3(0, 0, 1));
  const KvGeCircArc3d sphereMeridian(P3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0), 2.0, 0.2, 1.0);
  const KvGeCircArc3d upwards(P3(0, 0, 0), V3(0, -1, 0), V3(1, 0, 0), 2.0, 0.2, 1.0);
  const KvGeCircArc3d tubeMeridian(P3(3, 0, 0), V3(0, 1, 0), V3(1, 0, 0), 1.0, 0.3, 2.0);
  const KvGeCircArc3d pastThePole(P3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0), 2.0, -2.0, -1.0);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
    bool found;
  };
  const Case cases[] = {{"sphere meridian down", &sphereMeridian, &sphere, true},
                        {"sphere meridian up", &upwards, &sphere, true},
                        {"tube meridian", &tubeMeridian, &torus, true},
                        {"past the pole", &pastThePole, &sphere, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Projected p = project(*c.curve, *c.surface, kNoGeneric);
    ASSERT_EQ(p.ok, c.found);
    if (!c.found) continue;
    EXPECT_EQ(p.curve->kind(), kLineSeg2d);
    const P2 a = p.curve->evalPoint(p.range.lowerBound), b = p.curve->evalPoint(p.range.upperBound);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    EXPECT_LT(largestGap(*c.curve, range, *c.surface, *p.curve, p.range, 1000), 1e-9);
  }
}

// Whether an arc runs round the axis or along a meridian is decided with the caller's point
// tolerance: centres a little off the axis, the centre or the spine are accepted when the
// tolerance allows it, and refused by a tighter one.
TEST(KvGeProjectCurveOnSurface, ArcsNearlyOnAxesAndMeridiansAreJudgedWithTheGivenTolerance) {
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeSphere sphere(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  const KvGeTorus torus(3.0, 1.0, P3(0, 0, 0), V3(0, 0, 1));
  const double off = 1e-8;
  const KvGeCircArc3d aroundAxis(P3(1 + off, 2, 0.5), V3(0, 0, 1), V3(0, 1, 0), 2.0, 0.3, 2.5);
  const KvGeCircArc3d sphereMeridian(P3(off, 0, 0), V3(0, 1, 0), V3(1, 0, 0), 2.0, 0.2, 1.0);
  const KvGeCircArc3d tubeMeridian(P3(3 + off, 0, 0), V3(0, 1, 0), V3(1, 0, 0), 1.0, 0.3, 2.0);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
  };
  const Case cases[] = {{"around a cylinder's axis", &aroundAxis, &cylinder},
                        {"sphere meridian", &sphereMeridian, &sphere},
                        {"tube meridian", &tubeMeridian, &torus}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeParamInterval interval;
    c.curve->getInterval(interval);
    for (const double point : {1e-6, 1e-10}) {
      SCOPED_TRACE(point);
      std::unique_ptr<KvGeCurve2d> image;
      KvGeParamInterval range;
      const bool found = kvgeProjectCurveOnSurfaceAnalytic(*c.curve, interval, *c.surface, image,
                                                           range, KvGeTolerance{1e-10, point},
                                                           false);
      EXPECT_EQ(found, point > 1e-8);
      if (!found) continue;
      EXPECT_EQ(image->kind(), kLineSeg2d);
      EXPECT_LT(largestGap(*c.curve, interval, *c.surface, *image, range, 200), 1e-6);
    }
  }
}

// The isoline test: a closed latitude runs a whole period in the sense it turns; a meridian that
// ends at a pole keeps its longitude there (a pole has every longitude).
TEST(KvGeProjectCurveOnSurface, TheIsolineTestRunsWholePeriodsAndKeepsItsLineAtPoles) {
  const KvGeSphere sphere(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  const KvGeTolerance tol{1e-9, 1e-9};
  KvGeUvBox envelope;
  sphere.getEnvelope(envelope);
  const KvGeCircArc3d latitude(P3(0, 0, 1), V3(0, 0, 1), V3(1, 0, 0), std::sqrt(3.0));
  const KvGeCircArc3d backwards(P3(0, 0, 1), V3(0, 0, -1), V3(1, 0, 0), std::sqrt(3.0));
  // From latitude 0.3 up to the north pole, at longitude 1.
  const V3 out(std::cos(1.0), std::sin(1.0), 0);
  const KvGeCircArc3d toPole(P3(0, 0, 0), out.cross(V3(0, 0, 1)).unitCopy(), out, 2.0, 0.3,
                             kProjectionTestPi / 2);
  std::unique_ptr<KvGeNurbCurve3d> latitudeNurbs(kvgeCurveToNurbs(&latitude, tol, false));
  std::unique_ptr<KvGeNurbCurve3d> backwardsNurbs(kvgeCurveToNurbs(&backwards, tol, false));
  std::unique_ptr<KvGeNurbCurve3d> toPoleNurbs(kvgeCurveToNurbs(&toPole, tol, false));
  ASSERT_TRUE(latitudeNurbs && backwardsNurbs && toPoleNurbs);
  ASSERT_LT(toPoleNurbs->endPoint().distanceTo(P3(0, 0, 2)), 1e-9);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    int k;          // the coordinate that runs
    double run;     // its change from start to end
    double fixed;   // the constant coordinate, when known
  };
  const Case cases[] = {{"latitude", latitudeNurbs.get(), 1, 2 * kProjectionTestPi, kProjectionTestPi / 6},
                        {"latitude backwards", backwardsNurbs.get(), 1, -2 * kProjectionTestPi,
                         kProjectionTestPi / 6},
                        {"meridian to the pole", toPoleNurbs.get(), 0,
                         kProjectionTestPi / 2 - 0.3, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    std::unique_ptr<KvGeCurve2d> image;
    KvGeParamInterval imageRange;
    ASSERT_TRUE(kvgeProjectIsoCurveOnSurface(sphere, *c.curve, envelope, range, image, imageRange,
                                             tol, 100));
    const P2 a = image->evalPoint(imageRange.lowerBound);
    const P2 b = image->evalPoint(imageRange.upperBound);
    EXPECT_NEAR(c.k == 0 ? b.x - a.x : b.y - a.y, c.run, 1e-8);
    EXPECT_NEAR(c.k == 0 ? a.y : a.x, c.fixed, 1e-8);
    EXPECT_NEAR(c.k == 0 ? b.y : b.x, c.fixed, 1e-8);
  }
}

TEST(KvGeProjectCurveOnSurface, SameParametrizationRefusesRangesItCannotKeep) {
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeCircArc3d aroundAxis(P3(1, 2, 0.5), V3(0, 0, 1), V3(0, 1, 0), 2.0, 0.3, 2.5);
  // The closed form runs over [0, 1]; with the flag it is refused and nothing else may try.
  EXPECT_FALSE(project(aroundAxis, cylinder, kSameParametrization | kNoGeneric).ok);
  const Projected analytic = project(aroundAxis, cylinder, kNoGeneric);
  ASSERT_TRUE(analytic.ok);
  EXPECT_EQ(analytic.curve->kind(), kLineSeg2d);
  // The interpolation then keeps the curve's own parameters.
  const Projected kept = project(aroundAxis, cylinder, kSameParametrization | kParametrize);
  ASSERT_TRUE(kept.ok);
  EXPECT_EQ(kept.curve->kind(), kNurbCurve2d);
  EXPECT_NEAR(kept.range.lowerBound, 0.3, 1e-12);
  EXPECT_NEAR(kept.range.upperBound, 2.5, 1e-12);
  KvGeParamInterval range;
  aroundAxis.getInterval(range);
  EXPECT_LT(largestGap(aroundAxis, range, cylinder, *kept.curve, kept.range, 10000), 1e-9);
  // A line's image always keeps its parametrisation; an ellipse on a plane keeps the angles.
  const KvGePlane plane(P3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0));
  const KvGeLineSeg3d segment(P3(1, 2, 1), P3(4, -1, 1));
  const Projected line = project(segment, plane, kSameParametrization | kNoGeneric);
  ASSERT_TRUE(line.ok);
  EXPECT_EQ(line.curve->kind(), kLineSeg2d);
  const KvGeCircArc3d circle(P3(1, 1, 1), V3(0, 0, 1), V3(1, 0, 0), 2.0, 0.5, 3.0);
  EXPECT_TRUE(project(circle, plane, kSameParametrization | kNoGeneric).ok);
  // Neither route allowed: nothing.
  EXPECT_FALSE(project(segment, plane, kNoAnalytic | kNoGeneric).ok);
}

// A spline along a ruling at uneven speed: the isoline test finds its segment, which holds its
// points but runs at even speed, so the same parametrisation refuses it.
TEST(KvGeProjectCurveOnSurface, AStraightImageAtAnotherSpeedFailsTheSameParametrization) {
  const KvGeCylinder cylinder = unitCylinder();
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P3 points[] = {P3(3, 2, -1), P3(3, 2, -0.9), P3(3, 2, 0), P3(3, 2, 3)};
  const KvGeNurbCurve3d uneven(3, 8, knots, 4, points, nullptr);
  const Projected plain = project(uneven, cylinder, kNoGeneric);
  ASSERT_TRUE(plain.ok);
  EXPECT_TRUE(plain.curve->isOfKind(kLinearEnt2d));
  EXPECT_FALSE(project(uneven, cylinder, kSameParametrization | kNoGeneric).ok);
}

TEST(KvGeProjectCurveOnSurface, MeridianFromPoleToPoleIsJoinedAtTheMiddle) {
  const KvGeSphere sphere(3.0, P3(1, 1, 1), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  // A half great circle through both poles, over [0, pi].
  const KvGeCircArc3d meridian(P3(1, 1, 1), V3(0, 1, 0), V3(0, 0, -1), 3.0, 0.0, kProjectionTestPi);
  const Projected p = project(meridian, sphere, kNoAnalytic | kParametrize, 1e-8);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.curve->kind(), kNurbCurve2d);
  EXPECT_NEAR(p.range.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(p.range.upperBound, kProjectionTestPi, 1e-12);
  const auto& nurbs = static_cast<const KvGeNurbCurve2d&>(*p.curve);
  int32_t atMiddle = 0;
  for (int32_t i = 0; i < nurbs.numKnots(); ++i)
    if (std::fabs(nurbs.knotAt(i) - kProjectionTestPi / 2) < 1e-12) ++atMiddle;
  EXPECT_GE(atMiddle, 2);
  KvGeParamInterval range;
  meridian.getInterval(range);
  EXPECT_LT(largestGap(meridian, range, sphere, *p.curve, p.range, 10000), 1e-8);
  // The closed form covers the same meridian exactly, latitude from south to north.
  const Projected exact = project(meridian, sphere, 0);
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(exact.curve->kind(), kLineSeg2d);
  EXPECT_LT(largestGap(meridian, range, sphere, *exact.curve, exact.range, 2000), 1e-12);
}

// A meridian with one end on a pole: the interpolation runs from its regular end, and the
// spline it gives still runs as the curve does, over the curve's interval.
TEST(KvGeProjectCurveOnSurface, AMeridianWithOneEndOnAPoleRunsAsTheCurveDoes) {
  const KvGeSphere sphere(3.0, P3(1, 1, 1), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  // From the north pole (angle 0 from the axis) down to latitude 0.3, and the same way back.
  const KvGeCircArc3d fromPole(P3(1, 1, 1), V3(0, 1, 0), V3(0, 0, 1), 3.0, 0.0,
                               kProjectionTestPi / 2 - 0.3);
  KvGeCircArc3d toPole = fromPole;
  toPole.reverseParam();
  for (const KvGeCircArc3d* arc : {&fromPole, static_cast<const KvGeCircArc3d*>(&toPole)}) {
    KvGeParamInterval range;
    arc->getInterval(range);
    SCOPED_TRACE(range.lowerBound);
    const Projected p = project(*arc, sphere, kNoAnalytic | kParametrize, 1e-8);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.curve->kind(), kNurbCurve2d);
    EXPECT_NEAR(p.range.lowerBound, range.lowerBound, 1e-12);
    EXPECT_NEAR(p.range.upperBound, range.upperBound, 1e-12);
    EXPECT_LT(largestGap(*arc, range, sphere, *p.curve, p.range, 2000), 1e-7);
  }
}

KvGeNurbSurface bumpySurface() {
  KvArray<KvGePoint3d> net;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      net.pushBack(P3(i, j, 0.4 * std::sin(1.3 * i) * std::cos(0.9 * j)));
  const double k[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  const KvGeKnotSequence knots(k, 9, 1e-9);
  return KvGeNurbSurface(3, 3, 1, 1, 5, 5, net, KvArray<double>(), knots, knots);
}

TEST(KvGeProjectCurveOnSurface, RandomCurvesOnSurfacesMapBackWithinTheTolerance) {
  const KvGePlane plane(P3(1, 0, 2), V3(1, 1, 0), V3(0, 0, 1));
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeCone cone(std::cos(0.4), std::sin(0.4), P3(0, 0, 0), 3.0, V3(0, 0, 1), V3(1, 0, 0),
                      KvGeParamInterval(-2.0, 2.0), 0.0, 2.0 * kProjectionTestPi);
  const KvGeSphere sphere(2.5, P3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  const KvGeTorus torus(5.0, 1.5, P3(0, 0, 0), V3(0, 0, 1));
  const KvGeNurbSurface nurbs = bumpySurface();
  const KvGeSurface* surfaces[] = {&plane, &cylinder, &cone, &sphere, &torus, &nurbs};
  std::mt19937 random(119);
  std::uniform_real_distribution<double> unit(0.2, 0.8);
  const double tol = 1e-6;
  for (const KvGeSurface* surface : surfaces) {
    KvGeParamInterval uRange, vRange;
    surface->getEnvelope(uRange, vRange);
    // Inside the envelope (away from poles and seams), an open range taken as [-3, 3].
    auto inside = [&](const KvGeParamInterval& r) {
      const double lo = r.boundedBelow ? r.lowerBound : -3.0;
      const double hi = r.boundedAbove ? r.upperBound : 3.0;
      return lo + unit(random) * (hi - lo);
    };
    for (int trial = 0; trial < 3; ++trial) {
      KvArray<P2> points;
      // Knots off the halving points, so that the interpolation has to work for its accuracy.
      for (int i = 0; i < 7; ++i)
        points.pushBack(P2(inside(uRange), inside(vRange)));
      const double k[] = {0, 0, 0, 0, 0.37, 1.1, 1.6, 2, 2, 2, 2};
      const KvGeNurbCurve2d uvCurve(3, KvGeKnotSequence(k, 11, 1e-9), points);
      const KvGeSurfaceCurve2dTo3d onSurface(uvCurve, *surface);
      std::unique_ptr<KvGeNurbCurve3d> curve(
          kvgeCurveToNurbs(&onSurface, KvGeTolerance{1e-10, 1e-10}, true));
      ASSERT_TRUE(curve);
      for (uint32_t flags : {0u, uint32_t(kParametrize)}) {
        const Projected p = project(*curve, *surface, flags, tol);
        ASSERT_TRUE(p.ok) << "surface kind " << surface->kind() << " trial " << trial;
        KvGeParamInterval range;
        curve->getInterval(range);
        EXPECT_NEAR(p.range.lowerBound, range.lowerBound, 1e-9);
        EXPECT_NEAR(p.range.upperBound, range.upperBound, 1e-9);
        // The interpolation certifies its check points (32 per span and the quarters); between
        // them a cubic may pass the tolerance by a hair, never by more than a few percent.
        EXPECT_LT(largestGap(*curve, range, *surface, *p.curve, p.range, 10000), 1.05 * tol)
            << "surface kind " << surface->kind() << " trial " << trial << " flags " << flags;
      }
    }
  }
}

// A cubic of 50 spans whose control points lie on the surface: it runs off the surface between
// them, and its image is its nearest-point projection.
KvGeNurbCurve3d windingSpline(const KvGeSurface& surface, double u0, double u1, double v0,
                              double v1) {
  const int spans = 50, count = spans + 3;
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < count; ++i) {
    const double f = double(i) / (count - 1);
    points.pushBack(surface.evalPoint(
        P2(u0 + (u1 - u0) * (0.5 + 0.4 * std::sin(7.0 * f)), v0 + (v1 - v0) * f)));
  }
  KvArray<double> knots;
  for (int i = 0; i < 4; ++i)
    knots.pushBack(0.0);
  for (int i = 1; i < spans; ++i)
    knots.pushBack(double(i));
  for (int i = 0; i < 4; ++i)
    knots.pushBack(double(spans));
  return KvGeNurbCurve3d(3, KvGeKnotSequence(knots, 1e-9), points, false);
}

TEST(KvGeProjectCurveOnSurface, CurvesOffTheSurfaceMapToTheirNearestPoints) {
  // Heights +-10 at radius 3: u runs over [-10/3, 10/3].
  const KvGeCylinder cylinder(3.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                              KvGeParamInterval(-10.0, 10.0), 0.0, 2.0 * kProjectionTestPi);
  const KvGeTorus torus(5.0, 1.5, P3(0, 0, 0), V3(0, 0, 1));
  // Distances to both surfaces in closed form.
  auto toCylinder = [](const P3& p) { return std::fabs(std::hypot(p.x, p.y) - 3.0); };
  auto toTorus = [](const P3& p) {
    return std::fabs(std::hypot(std::hypot(p.x, p.y) - 5.0, p.z) - 1.5);
  };
  struct Case {
    const KvGeSurface* surface;
    KvGeNurbCurve3d curve;
    double (*distance)(const P3&);
  } cases[] = {
      {&cylinder, windingSpline(cylinder, -3.0, 3.0, 0.2, 6.0), +toCylinder},
      {&torus, windingSpline(torus, -2.5, 2.5, 0.2, 6.0), +toTorus},
  };
  const double tol = 1e-6;
  for (const Case& c : cases) {
    const Projected p = project(c.curve, *c.surface, 0, tol);
    ASSERT_TRUE(p.ok) << c.surface->kind();
    for (int i = 0; i <= 10000; ++i) {
      const double t = 50.0 * i / 10000;
      const P3 onCurve = c.curve.evalPoint(t);
      const double gap = c.surface->evalPoint(p.curve->evalPoint(t)).distanceTo(onCurve);
      ASSERT_NEAR(gap, c.distance(onCurve), 1.05 * tol) << c.surface->kind() << " at " << t;
    }
  }
}

// The largest distance of the image's surface points from the curve, over n samples: a
// geometric test that does not ask the two parametrisations to agree.
double largestDistanceFromCurve(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                const KvGeCurve2d& image, const KvGeParamInterval& range, int n) {
  double worst = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double s = range.lowerBound + (range.upperBound - range.lowerBound) * i / n;
    const P3 q = surface.evalPoint(image.evalPoint(s));
    worst = std::fmax(worst, q.distanceTo(curve.closestPointTo(q)));
  }
  return worst;
}

TEST(KvGeProjectCurveOnSurface, CurvesAlongParameterLinesBecomeSegments) {
  const KvGeSphere sphere(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0), -kProjectionTestPi / 2,
                          kProjectionTestPi / 2, 0.0, 2.0 * kProjectionTestPi);
  // A circle of latitude as its exact rational spline: no arc any more, but still a v-line.
  const KvGeCircArc3d latitude(P3(0, 0, 1), V3(0, 0, 1), V3(1, 0, 0), std::sqrt(3.0), 0.4, 2.9);
  std::unique_ptr<KvGeNurbCurve3d> rational(
      kvgeCurveToNurbs(&latitude, KvGeTolerance{1e-10, 1e-10}, false));
  ASSERT_TRUE(rational);
  // A u-line of a NURBS surface.
  const KvGeNurbSurface nurbs = bumpySurface();
  std::unique_ptr<KvGeCurve3d> isoLine(nurbs.makeIsoCurve(true, 0.3, KvGeParamInterval(0.1, 0.9)));
  ASSERT_TRUE(isoLine);
  struct Case {
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
  } cases[] = {{rational.get(), &sphere}, {isoLine.get(), &nurbs}};
  for (const Case& c : cases) {
    const Projected p = project(*c.curve, *c.surface, kNoGeneric);
    ASSERT_TRUE(p.ok) << "surface kind " << c.surface->kind();
    ASSERT_EQ(p.curve->kind(), kLineSeg2d);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    EXPECT_NEAR(p.range.lowerBound, range.lowerBound, 1e-15);
    EXPECT_NEAR(p.range.upperBound, range.upperBound, 1e-15);
    EXPECT_LT(largestDistanceFromCurve(*c.curve, *c.surface, *p.curve, p.range, 2000), 1e-9);
    // Its ends are the curve's ends.
    EXPECT_LT(c.surface->evalPoint(p.curve->evalPoint(p.range.lowerBound))
                  .distanceTo(c.curve->evalPoint(range.lowerBound)),
              1e-9);
    EXPECT_LT(c.surface->evalPoint(p.curve->evalPoint(p.range.upperBound))
                  .distanceTo(c.curve->evalPoint(range.upperBound)),
              1e-9);
  }
  // The segment runs at constant speed where the rational spline does not: with the same
  // parametrisation asked for, it is refused like any other closed form that moves the points.
  EXPECT_FALSE(project(*rational, sphere, kSameParametrization | kNoGeneric).ok);
  const Projected kept = project(*rational, sphere, kSameParametrization | kParametrize);
  ASSERT_TRUE(kept.ok);
  KvGeParamInterval range;
  rational->getInterval(range);
  EXPECT_LT(largestGap(*rational, range, sphere, *kept.curve, kept.range, 10000), 1.05e-9);
  // A curve crossing the parameter lines is none of them.
  const KvGeCircArc3d slanted(P3(0, 0, 0), V3(1, 0, 1), V3(0, 1, 0), 2.0, 0.0, 2.0);
  std::unique_ptr<KvGeNurbCurve3d> slantedSpline(
      kvgeCurveToNurbs(&slanted, KvGeTolerance{1e-10, 1e-10}, false));
  EXPECT_FALSE(project(*slantedSpline, sphere, kNoGeneric).ok);
}

TEST(KvGeProjectCurveOnSurface, CompositesRulingsAndCurvesAlreadyOnASurface) {
  const KvGePlane plane(P3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0));
  // Two segments on the plane: a composite of two 2D segments over the composite's interval.
  KvGeCurve3dList legs;
  legs.push_back(std::make_shared<KvGeLineSeg3d>(P3(0, 0, 1), P3(2, 0, 1)));
  legs.push_back(std::make_shared<KvGeLineSeg3d>(P3(2, 0, 1), P3(2, 3, 1)));
  const KvGeCompositeCurve3d corner(legs);
  const Projected composite = project(corner, plane, kNoGeneric);
  ASSERT_TRUE(composite.ok);
  ASSERT_EQ(composite.curve->kind(), kCompositeCrv2d);
  EXPECT_EQ(static_cast<const KvGeCompositeCurve2d&>(*composite.curve).curveList().size(), 2u);
  KvGeParamInterval cornerRange;
  corner.getInterval(cornerRange);
  EXPECT_NEAR(composite.range.lowerBound, cornerRange.lowerBound, 1e-12);
  EXPECT_NEAR(composite.range.upperBound, cornerRange.upperBound, 1e-12);
  EXPECT_LT(largestGap(corner, cornerRange, plane, *composite.curve, composite.range, 1000), 1e-12);
  // A ruling of a cylinder keeps its angle; as an unbounded ray it has no closed form, and the
  // isoline test is not tried either.
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeLineSeg3d ruling(P3(3, 2, -1), P3(3, 2, 4));
  const Projected onRuling = project(ruling, cylinder, kNoGeneric);
  ASSERT_TRUE(onRuling.ok);
  KvGeParamInterval rulingRange;
  ruling.getInterval(rulingRange);
  EXPECT_LT(largestGap(ruling, rulingRange, cylinder, *onRuling.curve, onRuling.range, 1000),
            1e-12);
  const KvGeRay3d ray(P3(3, 2, 0), V3(0, 0, 1));
  EXPECT_FALSE(project(ray, cylinder, kNoGeneric).ok);
  // A curve on the surface hands back a copy of its own parameter curve, and only on that
  // surface.
  const KvGeLineSeg2d uvSegment(P2(-1, 0.5), P2(1, 2.5));
  const KvGeSurfaceCurve2dTo3d onCylinder(uvSegment, cylinder);
  const Projected own = project(onCylinder, cylinder, kNoGeneric);
  ASSERT_TRUE(own.ok);
  EXPECT_EQ(own.curve->kind(), kLineSeg2d);
  EXPECT_LT(own.curve->evalPoint(0.25).distanceTo(uvSegment.evalPoint(0.25)), 1e-15);
  const KvGeCylinder wider(2.5, P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), KvGeParamInterval(-5.0, 5.0),
                           0.0, 2.0 * kProjectionTestPi);
  EXPECT_FALSE(project(onCylinder, wider, kNoGeneric).ok);
}

// With the same parametrisation asked for, a composite maps piece by piece only when it lies in
// a plane parallel to the surface; one that leaves that plane maps as one spline instead.
TEST(KvGeProjectCurveOnSurface, ACompositeOutOfAParallelPlaneKeepsItsParametersAsOneSpline) {
  const KvGePlane plane(P3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0));
  KvGeCurve3dList flat, rising;
  flat.push_back(std::make_shared<KvGeLineSeg3d>(P3(0, 0, 1), P3(2, 0, 1)));
  flat.push_back(std::make_shared<KvGeLineSeg3d>(P3(2, 0, 1), P3(2, 3, 1)));
  rising.push_back(std::make_shared<KvGeLineSeg3d>(P3(0, 0, 1), P3(2, 0, 2)));
  rising.push_back(std::make_shared<KvGeLineSeg3d>(P3(2, 0, 2), P3(2, 3, 2)));
  const KvGeCompositeCurve3d inPlane(flat), tilted(rising);
  struct Case {
    const char* name;
    const KvGeCompositeCurve3d* curve;
    bool same;
    int32_t kind;
  };
  const Case cases[] = {{"in the plane", &inPlane, true, kCompositeCrv2d},
                        {"in a tilted plane", &tilted, false, kCompositeCrv2d},
                        {"in a tilted plane, same parameters", &tilted, true, kNurbCurve2d}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeParamInterval interval;
    c.curve->getInterval(interval);
    std::unique_ptr<KvGeCurve2d> image;
    KvGeParamInterval range;
    ASSERT_TRUE(kvgeProjectCurveOnSurfaceAnalytic(*c.curve, interval, plane, image, range,
                                                  KvGeTolerance{1e-9, 1e-9}, c.same));
    EXPECT_EQ(image->kind(), c.kind);
    // Where the parameters are kept, the image point at each is the foot on the plane z = 1 of
    // the curve's point (piece by piece out of plane they are not: the pieces' lengths change).
    for (int i = 0; c.same && i <= 20; ++i) {
      const double f = i / 20.0;
      const P3 at = c.curve->evalPoint(interval.lowerBound + f * (interval.upperBound - interval.lowerBound));
      const P3 foot =
          plane.evalPoint(image->evalPoint(range.lowerBound + f * (range.upperBound - range.lowerBound)));
      EXPECT_LT(foot.distanceTo(P3(at.x, at.y, 1.0)), 1e-9) << f;
    }
  }
}

// A circle parallel to a plane whose parameter axes are orthonormal stays a circle in the
// parameters, reversed or not; on axes of different lengths it is an ellipse (above).
TEST(KvGeProjectCurveOnSurface, ACircleOnAPlaneWithOrthonormalAxesIsACircularArc) {
  const KvGePlane square(P3(1, 2, 3), V3(0.6, 0.8, 0), V3(-0.8, 0.6, 0));
  const KvGeCircArc3d forward(P3(2, 3, 3), V3(0, 0, 1), V3(1, 0, 0), 1.5, 0.2, 4.0);
  KvGeCircArc3d reversed(P3(2, 3, 3), V3(0, 0, 1), V3(1, 0, 0), 1.5, 0.2, 4.0);
  reversed.reverseParam();
  const KvGeCircArc3d upsideDown(P3(2, 3, 3), V3(0, 0, -1), V3(0, 1, 0), 0.5, -1.0, 2.0);
  for (const KvGeCircArc3d* arc : {&forward, static_cast<const KvGeCircArc3d*>(&reversed), &upsideDown}) {
    const Projected p = project(*arc, square, kNoGeneric);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.curve->kind(), kCircArc2d);
    KvGeParamInterval range;
    arc->getInterval(range);
    EXPECT_NEAR(p.range.lowerBound, range.lowerBound, 1e-12);
    EXPECT_NEAR(p.range.upperBound, range.upperBound, 1e-12);
    EXPECT_LT(largestGap(*arc, range, square, *p.curve, p.range, 2000), 1e-12);
  }
}

// Rulings of elliptic cylinders and cones have images in closed form, as those of circular ones
// do: an unbounded line (which no isoline test takes) becomes a 2D line.
TEST(KvGeProjectCurveOnSurface, RulingsOfEllipticCylindersAndConesAreExact) {
  const KvGeEllipCylinder cylinder(1.0, 2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                                   KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kProjectionTestPi);
  const KvGeEllipCone cone(std::sqrt(0.5), std::sqrt(0.5), P3(0, 0, 0), 1.0, 2.0, V3(0, 0, 1),
                           V3(1, 0, 0), KvGeParamInterval(-0.5, 0.9), 0.0,
                           2.0 * kProjectionTestPi);
  KvGePoint3d apex;
  cone.apexPoint(apex);
  const P3 onCylinder = cylinder.evalPoint(P2(0.5, 1.0));
  const P3 onCone = cone.evalPoint(P2(0.2, 2.0));
  const KvGeLine3d alongCylinder(onCylinder, V3(0, 0, 1));
  const KvGeLine3d throughApex(onCone, apex - onCone);
  const KvGeLineSeg3d toApex(onCone, apex);
  struct Case {
    const char* name;
    const KvGeCurve3d* curve;
    const KvGeSurface* surface;
  };
  const Case cases[] = {{"cylinder line", &alongCylinder, &cylinder},
                        {"cone line", &throughApex, &cone},
                        {"cone segment to the apex", &toApex, &cone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeParamInterval range;
    c.curve->getInterval(range);
    if (!range.isBounded()) range = KvGeParamInterval();
    const Projected p = project(*c.curve, *c.surface, kNoGeneric, 1e-9, &range);
    ASSERT_TRUE(p.ok);
    for (double t : {-0.5, 0.0, 0.3, 0.9}) {
      if (range.isBounded() && (t < range.lowerBound || t > range.upperBound)) continue;
      EXPECT_LT(c.surface->evalPoint(p.curve->evalPoint(t)).distanceTo(c.curve->evalPoint(t)),
                1e-9)
          << t;
    }
  }
}

// A composite on a surface that is no plane has no closed form of its own, but one running
// along a parameter line is still found by the isoline test.
TEST(KvGeProjectCurveOnSurface, ACompositeAlongARulingIsFoundByTheIsolineTest) {
  const KvGeCylinder cylinder = unitCylinder();
  KvGeCurve3dList legs;
  legs.push_back(std::make_shared<KvGeLineSeg3d>(P3(3, 2, -1), P3(3, 2, 1)));
  legs.push_back(std::make_shared<KvGeLineSeg3d>(P3(3, 2, 1), P3(3, 2, 4)));
  const KvGeCompositeCurve3d ruling(legs);
  const Projected p = project(ruling, cylinder, kNoGeneric);
  ASSERT_TRUE(p.ok);
  KvGeParamInterval range;
  ruling.getInterval(range);
  EXPECT_LT(largestGap(ruling, range, cylinder, *p.curve, p.range, 1000), 1e-9);
}

TEST(KvGeProjectCurveOnSurface, HostileInputIsRefusedBeforeAnyWork) {
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeLineSeg3d segment(P3(3, 2, 0), P3(3, 2, 1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    KvGeParamInterval interval;
    KvGeTolerance tol;
  } cases[] = {
      {KvGeParamInterval(nan, 1.0), {1e-9, 1e-9}},    {KvGeParamInterval(0.0, inf), {1e-9, 1e-9}},
      {KvGeParamInterval(-1e300, 1.0), {1e-9, 1e-9}}, {KvGeParamInterval(1.0, 0.0), {1e-9, 1e-9}},
      {KvGeParamInterval(0.0, 1.0), {1e-9, nan}},     {KvGeParamInterval(0.0, 1.0), {1e-9, 1e300}},
      {KvGeParamInterval(0.0, 1.0), {1e-9, 0.0}},     {KvGeParamInterval(0.0, 1.0), {inf, 1e-9}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvGeCurve2d> out;
    KvGeParamInterval outRange;
    EXPECT_EQ(projectionErrorOf([&] {
                kvgeProjectCurveOnSurface(segment, c.interval, cylinder, out, outRange, c.tol, 0);
              }),
              eInvalidInput);
    EXPECT_FALSE(out);
  }
}

TEST(KvGeProjectCurveOnSurface, ACurveLiftedOntoTheSurfaceTakesTheBoundedSidesOfItsRange) {
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeLineSeg2d segment(P2(0.0, -1.0), P2(1.0, 2.0));
  KvGeParamInterval own;
  segment.getInterval(own);
  ASSERT_TRUE(own.isBounded());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    bool withRange;
    KvGeParamInterval range;
    bool built;
    double lower, upper;
  } rows[] = {
      {"no range", false, {}, true, own.lowerBound, own.upperBound},
      {"an inner range", true, KvGeParamInterval(0.2, 0.7), true, 0.2, 0.7},
      {"bounded below only", true, KvGeParamInterval(true, 0.5), true, 0.5, own.upperBound},
      {"bounded above only", true, KvGeParamInterval(false, 0.25), true, own.lowerBound, 0.25},
      {"unbounded", true, KvGeParamInterval(), true, own.lowerBound, own.upperBound},
      {"crossed bounds", true, KvGeParamInterval(0.8, 0.3), false, 0, 0},
      {"a bound that is no number", true, KvGeParamInterval(nan, 0.3), false, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<KvGeCurve3d> lifted(new KvGeLineSeg3d(P3(0, 0, 0), P3(1, 0, 0)));
    KvGeParamInterval range;
    const bool built = kvgeSurfaceCurveTo3d(cylinder, segment, row.withRange ? &row.range : nullptr,
                                            lifted, range);
    ASSERT_EQ(built, row.built);
    if (!built) {
      EXPECT_EQ(lifted, nullptr);
      continue;
    }
    ASSERT_NE(lifted, nullptr);
    ASSERT_TRUE(range.isBounded());
    EXPECT_EQ(range.lowerBound, row.lower);
    EXPECT_EQ(range.upperBound, row.upper);
    // Every point is the surface's point at the segment's point, on the cylinder of radius 2
    // about the axis through (1, 2).
    for (int k = 0; k <= 4; ++k) {
      const double t = row.lower + k * (row.upper - row.lower) / 4;
      const P3 q = lifted->evalPoint(t);
      EXPECT_LT(q.distanceTo(cylinder.evalPoint(segment.evalPoint(t))), 1e-12) << k;
      EXPECT_NEAR(std::hypot(q.x - 1.0, q.y - 2.0), 2.0, 1e-12) << k;
    }
  }
}

TEST(KvGeProjectCurveOnSurface, ReplayOperatorKeepsTheFlagsAsBooleansAndRuns) {
  const KvGeCylinder cylinder = unitCylinder();
  const KvGeCircArc3d aroundAxis(P3(1, 2, 0.5), V3(0, 0, 1), V3(0, 1, 0), 2.0, 0.3, 2.5);
  KvGeParamInterval range;
  aroundAxis.getInterval(range);
  for (uint32_t flags = 0; flags < 16; ++flags) {
    std::unique_ptr<KvGeReplayProjectCurveOnSurface> op(KvGeReplayProjectCurveOnSurface::create(
        aroundAxis, range, cylinder, KvGeTolerance{1e-9, 1e-9}, flags));
    EXPECT_STREQ(op->name().toAnsi(), "ProjectCurveOnSurface");
    EXPECT_EQ(op->parametrize, (flags & 1) != 0);
    EXPECT_EQ(op->sameParametrization, (flags & 2) != 0);
    EXPECT_EQ(op->handleAnalytic, (flags & 4) == 0);
    EXPECT_EQ(op->handleGeneric, (flags & 8) == 0);
    EXPECT_EQ(op->flags(), flags);
    op->run();
    const Projected direct = project(aroundAxis, cylinder, flags);
    ASSERT_EQ(op->success, direct.ok) << flags;
    if (!op->success) continue;
    ASSERT_NE(op->curve2d.get(), nullptr);
    EXPECT_TRUE(op->curve2d.owns());
    EXPECT_EQ(op->curve2d.get()->kind(), direct.curve->kind());
    EXPECT_NEAR(op->range2d.lowerBound, direct.range.lowerBound, 0.0);
    EXPECT_NEAR(op->range2d.upperBound, direct.range.upperBound, 0.0);
  }
}

TEST(KvGeProjectCurveOnSurface, TheParameterCurveOfACurveOnASurfaceCoversItsWholeInterval) {
  const KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeLineSeg3d segment(KvGePoint3d(1, 2, 0), KvGePoint3d(3, 5, 0));
  const std::unique_ptr<KvGeCurve2d> image(
      kvgeParamCurveOfCurveOnSurface(&segment, &floor, kvgeDefaultTolerance));
  ASSERT_NE(image, nullptr);
  KvGeParamInterval range;
  segment.getInterval(range);
  for (int i = 0; i <= 4; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / 4.0;
    const KvGePoint3d p = segment.evalPoint(t);
    EXPECT_LT(image->distanceTo(KvGePoint2d(p.x, p.y)), 1e-9) << i;
  }
  KvGePoint2d start, end;
  ASSERT_TRUE(image->startPointIfBounded(start) && image->endPointIfBounded(end));
  EXPECT_LT(start.distanceTo(KvGePoint2d(1, 2)), 1e-9);
  EXPECT_LT(end.distanceTo(KvGePoint2d(3, 5)), 1e-9);
  const auto refused = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  };
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  EXPECT_EQ(refused([&] { delete kvgeParamCurveOfCurveOnSurface(nullptr, &floor, tol); }),
            eInvalidInput);
  EXPECT_EQ(refused([&] { delete kvgeParamCurveOfCurveOnSurface(&segment, nullptr, tol); }),
            eInvalidInput);
}

}  // namespace


// The distance from p to the elliptic cylinder x = 3 cos a, y = sin a about Z, by a dense scan
// of the angle and a ternary search around the best sample: independent of the surface's own
// point queries.
double farFootDistanceToEllipse(const P3& p) {
  auto at = [&](double a) { return std::hypot(3.0 * std::cos(a) - p.x, std::sin(a) - p.y); };
  constexpr int kScan = 4096;
  double best = 0.0, bestDistance = 1e300;
  for (int i = 0; i < kScan; ++i) {
    const double a = 2.0 * kProjectionTestPi * i / kScan;
    if (at(a) < bestDistance) bestDistance = at(a), best = a;
  }
  double lo = best - 2.0 * kProjectionTestPi / kScan, hi = best + 2.0 * kProjectionTestPi / kScan;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
    (at(m1) < at(m2) ? hi : lo) = at(m1) < at(m2) ? m2 : m1;
  }
  return at(0.5 * (lo + hi));
}

KvGeEllipCylinder farFootEllipCylinder() {
  return KvGeEllipCylinder(1.0, 3.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                           KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kProjectionTestPi);
}

// Inside the ellipse the points of the major axis with |x| < (9 - 1) / 3 have two nearest points,
// one on each side: the nearest foot of a segment crossing there leaps from one side to the
// other, and no continuous image exists. The projection must say so, not pass an image through
// the far vertex, a foot 2 units off where the nearest one is about 1.2 away.
TEST(KvGeProjectCurveOnSurface, FootLeapingAcrossTheMedialAxisIsNoImage) {
  const KvGeEllipCylinder cylinder = farFootEllipCylinder();
  struct Case {
    P3 from, to;
    double tol;
  } cases[] = {
      {P3(1.0, -0.5, 0.3), P3(1.0, 0.5, 0.6), 1e-3},  // the image went round the vertex (3, 0)
      {P3(1.5, -0.5, 0.3), P3(1.5, 0.5, 0.6), 1e-3},
      {P3(1.0, -0.5, 0.3), P3(1.0, 0.5, 0.6), 1e-6},
      {P3(-2.0, 0.4, -1.0), P3(-1.0, -0.6, 1.0), 1e-3},
      {P3(0.2, -0.7, 0.0), P3(2.2, 0.3, 0.0), 1e-4},
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d segment(c.from, c.to);
    const Projected p = project(segment, cylinder, kNoAnalytic, c.tol);
    EXPECT_FALSE(p.ok) << c.from.x << " " << c.from.y << " tol " << c.tol;
    EXPECT_EQ(p.curve, nullptr);
  }
  // Seeded segments whose ends lie on opposite sides of the major axis, crossing it within the
  // medial stretch.
  std::mt19937 random(119);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 12; ++i) {
    const double crossX = -2.2 + 4.4 * unit(random);
    const double y0 = -(0.2 + 0.5 * unit(random)), y1 = 0.2 + 0.5 * unit(random);
    const double slope = -0.5 + unit(random);
    const KvGeLineSeg3d segment(P3(crossX + slope * y0, y0, unit(random)),
                                P3(crossX + slope * y1, y1, unit(random)));
    const Projected p = project(segment, cylinder, kNoAnalytic, 1e-3);
    EXPECT_FALSE(p.ok) << "crossing at " << crossX << " slope " << slope;
  }
}

// Curves whose nearest foot runs continuously keep their images: inside the ellipse on one side of
// the major axis (where the concave side magnifies the foot's motion) and outside it, each image
// point as far from its curve point as the surface is.
TEST(KvGeProjectCurveOnSurface, ContinuousFeetInsideAndOutsideAnEllipseKeepTheirImages) {
  const KvGeEllipCylinder cylinder = farFootEllipCylinder();
  std::vector<std::pair<P3, P3>> segments = {
      {P3(-2.0, 0.3, 0.0), P3(2.0, 0.5, 1.0)},   // inside, above the axis
      {P3(1.0, -0.2, 0.0), P3(-1.5, -0.7, 0.5)},  // inside, below it
      {P3(2.8, -0.5, 0.0), P3(2.8, 0.5, 0.0)},    // crosses the axis beyond the medial stretch
      {P3(-2.0, 1.1, 0.0), P3(2.0, 1.2, 2.0)},    // outside
      {P3(-3.2, 0.6, 0.0), P3(3.2, 1.2, 2.0)},    // outside, round an end
      {P3(-4.0, 1.5, 0.0), P3(4.0, 1.5, 2.0)},    // well outside
      {P3(3.3, -1.0, 0.0), P3(3.3, 1.0, -1.0)},   // outside, past the vertex
  };
  std::mt19937 random(1190);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 6; ++i) {
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    segments.push_back({P3(-2.0 + 1.5 * unit(random), sign * (0.25 + 0.5 * unit(random)), 0.0),
                        P3(0.5 + 1.5 * unit(random), sign * (0.25 + 0.5 * unit(random)), 1.0)});
  }
  for (const double tol : {1e-3, 1e-6}) {
    for (const auto& [from, to] : segments) {
      const KvGeLineSeg3d segment(from, to);
      const Projected p = project(segment, cylinder, kNoAnalytic, tol);
      ASSERT_TRUE(p.ok) << from.x << " " << from.y << " tol " << tol;
      for (int i = 0; i <= 400; ++i) {
        const double t = p.range.lowerBound + (p.range.upperBound - p.range.lowerBound) * i / 400;
        const P3 onCurve = segment.evalPoint(t);
        const double gap = cylinder.evalPoint(p.curve->evalPoint(t)).distanceTo(onCurve);
        ASSERT_NEAR(gap, farFootDistanceToEllipse(onCurve), 1.05 * tol)
            << from.x << " " << from.y << " tol " << tol << " at " << t;
      }
    }
  }
}

// A circular cylinder and a torus give their nearest points in closed form. A segment through
// the cylinder's axis, through a torus's axis or through the spine circle inside its tube has
// feet on opposite sides and no image; one that keeps off them has an image whose points lie as
// far from the curve as the surface does, on a ring torus and on the lemon of a negative major
// radius alike.
TEST(KvGeProjectCurveOnSurface, FeetOnCylindersAndToriLeapOnlyAcrossTheirAxesAndSpines) {
  const KvGeCylinder cylinder(3.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                              KvGeParamInterval(-10.0, 10.0), 0.0, 2.0 * kProjectionTestPi);
  const KvGeTorus ring(5.0, 1.5, P3(0, 0, 0), V3(0, 0, 1));
  const KvGeTorus lemon(-1.0, 2.0, P3(0, 0, 0), V3(0, 0, 1));
  // Distances in the meridian plane of each point: to the cylinder's circle, to the tube circle
  // centred at the signed major radius.
  auto toCylinder = [](const P3& p) { return std::fabs(std::hypot(p.x, p.y) - 3.0); };
  auto toRing = [](const P3& p) {
    return std::fabs(std::hypot(std::hypot(p.x, p.y) - 5.0, p.z) - 1.5);
  };
  auto toLemon = [](const P3& p) {
    return std::fabs(std::hypot(std::hypot(p.x, p.y) + 1.0, p.z) - 2.0);
  };
  struct Case {
    const KvGeSurface* surface;
    double (*distance)(const P3&);
    P3 from, to;
    bool hasImage;
  } cases[] = {
      {&cylinder, +toCylinder, P3(-1.0, -0.2, 0.0), P3(1.0, 0.2, 3.0), false},  // the axis
      {&cylinder, +toCylinder, P3(0.5, -1.0, 0.0), P3(-0.3, 0.6, 1.0), false},
      {&ring, +toRing, P3(5.0, 0.2, -0.6), P3(5.0, -0.1, 0.5), false},         // the spine
      {&ring, +toRing, P3(-1.0, -0.2, 0.1), P3(1.0, 0.2, 0.3), false},         // the axis
      {&cylinder, +toCylinder, P3(1.0, -2.0, 0.0), P3(2.5, 2.0, 3.0), true},   // inside
      {&cylinder, +toCylinder, P3(4.0, -2.0, 0.0), P3(1.0, 4.5, -2.0), true},  // outside
      {&cylinder, +toCylinder, P3(0.5, -1.0, 0.0), P3(-0.3, 1.5, 1.0), true},  // near the axis
      {&ring, +toRing, P3(4.0, -2.0, 0.3), P3(5.5, 2.0, -0.5), true},          // in the tube
      {&ring, +toRing, P3(7.5, -1.0, 0.0), P3(3.0, 6.0, 2.5), true},           // outside it
      {&lemon, +toLemon, P3(0.5, -0.2, -0.2), P3(0.3, 0.6, 0.3), true},        // inside
      {&lemon, +toLemon, P3(1.5, -0.5, 0.0), P3(0.8, 1.4, 0.4), true},         // outside
  };
  for (const double tol : {1e-3, 1e-6}) {
    for (const Case& c : cases) {
      const KvGeLineSeg3d segment(c.from, c.to);
      const Projected p = project(segment, *c.surface, kNoAnalytic, tol);
      ASSERT_EQ(p.ok, c.hasImage) << c.from.x << " " << c.from.y << " tol " << tol;
      if (!c.hasImage) {
        EXPECT_EQ(p.curve, nullptr);
        continue;
      }
      for (int i = 0; i <= 400; ++i) {
        const double t = p.range.lowerBound + (p.range.upperBound - p.range.lowerBound) * i / 400;
        const P3 onCurve = segment.evalPoint(t);
        const double gap = c.surface->evalPoint(p.curve->evalPoint(t)).distanceTo(onCurve);
        ASSERT_NEAR(gap, c.distance(onCurve), 1.05 * tol)
            << c.from.x << " " << c.from.y << " tol " << tol << " at " << t;
      }
    }
  }
}

namespace {

// A surface of another geometry system that answers points and parameters, but whose evaluation
// with derivatives gives only the first `given` of them, as a foreign adapter may.
class DerivativeShyCylinder final : public KvIGeExternalSurface {
 public:
  DerivativeShyCylinder(const KvGeCylinder& cylinder, int given)
      : cylinder_(cylinder), given_(given) {}
  int32_t externalSurfaceKind() const override { return kExternalInterface; }
  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return true; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isNurbs() const override { return false; }
  bool isDefined() const override { return true; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    cylinder_.getEnvelope(u, v);
  }
  bool isClosedInU(const KvGeTolerance& tol) const override { return cylinder_.isClosedInU(tol); }
  bool isClosedInV(const KvGeTolerance& tol) const override { return cylinder_.isClosedInV(tol); }
  P3 evalPoint(const P2& uv, int32_t order, KvArray<V3>& d, V3& normal) const override {
    KvArray<V3> all;
    const P3 p = cylinder_.evalPoint(uv, order, all, normal);
    // A fresh array, so that nothing beyond what was given lies in its storage.
    KvArray<V3> given;
    for (int i = 0; i < given_ && i < all.length(); ++i) given.append(all[i]);
    d = given;
    return p;
  }
  P3 evalPoint(const P2& uv, int32_t order, KvArray<V3>& d) const override {
    V3 normal;
    return evalPoint(uv, order, d, normal);
  }
  P3 evalPoint(const P2& uv) const override { return cylinder_.evalPoint(uv); }
  P2 paramOf(const P3& point, const KvGeTolerance& tol) const override {
    return cylinder_.paramOf(point, tol);
  }
  bool isNormalFlipped() const override { return cylinder_.isNormalFlipped(); }
  bool isOn(const P3& point, P2& uv, const KvGeTolerance& tol) const override {
    return cylinder_.isOn(point, uv, tol);
  }
  P3 closestPointTo(const P3& point, const KvGeTolerance& tol) const override {
    return cylinder_.closestPointTo(point, tol);
  }
  double distanceTo(const P3& point, const KvGeTolerance& tol) const override {
    return cylinder_.distanceTo(point, tol);
  }
  void flipNormal() override { cylinder_.flipNormal(); }
  void getClosestPointTo(const P3& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override {
    cylinder_.getClosestPointTo(point, result, tol);
  }
  int32_t kind() const override { return kExternalSurface; }
  bool isOfKind(int32_t kind) const override { return kind == kExternalSurface; }
  KvIGeExtSurface* copy() const override { return new DerivativeShyCylinder(*this); }
  bool getGeSurface(KvGeSurface*& surface) const override {
    surface = new KvGeCylinder(cylinder_);
    return true;
  }
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override {
    const auto& from = static_cast<const DerivativeShyCylinder&>(other);
    cylinder_ = from.cylinder_;
    given_ = from.given_;
    return *this;
  }
  void set(void* foreign, void*, bool) override {
    cylinder_ = *static_cast<const KvGeCylinder*>(foreign);
  }
  void setToOwnSurface() override {}

 private:
  KvGeCylinder cylinder_;
  int given_;
};

TEST(KvGeProjectCurveOnSurface, AnExternalSurfaceWithoutDerivativesGivesNoIsolineImage) {
  const KvGeCylinder cylinder = unitCylinder();
  // A ruling runs along the cylinder's first parameter, a circle around the axis along the
  // second: each direction reads its own derivative.
  const KvGeLineSeg3d ruling(P3(3, 2, 3), P3(3, 2, 4));
  const KvGeCircArc3d around(P3(1, 2, 3.5), V3(0, 0, 1), V3(1, 0, 0), 2.0, 0.5, 2.0);
  const struct {
    const char* what;
    const KvGeCurve3d* curve;
    int given;
    bool found;
  } cases[] = {
      {"ruling, both derivatives", &ruling, 2, true},
      {"circle, both derivatives", &around, 2, true},
      {"ruling, one derivative", &ruling, 1, false},
      {"circle, one derivative", &around, 1, false},
      {"ruling, none", &ruling, 0, false},
      {"circle, none", &around, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DerivativeShyCylinder foreign(cylinder, c.given);
    const KvGeExternalSurface surface(static_cast<KvIGeExtSurface*>(&foreign), kExternalInterface,
                                      true);
    KvGeParamInterval interval;
    c.curve->getInterval(interval);
    KvGeUvBox envelope;
    surface.getEnvelope(envelope);
    std::unique_ptr<KvGeCurve2d> image;
    KvGeParamInterval imageRange;
    const bool found = kvgeProjectIsoCurveOnSurface(surface, *c.curve, envelope, interval, image,
                                                    imageRange, KvGeTolerance{1e-9, 1e-9}, 100);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(image != nullptr, c.found);
    if (found) EXPECT_LT(largestGap(*c.curve, interval, cylinder, *image, imageRange, 100), 1e-9);
    // The analytic step ends with the isoline test for a surface it does not know.
    EXPECT_EQ(project(*c.curve, surface, kNoGeneric).ok, c.found);
  }
}

}  // namespace
