#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeUvBox.h"

namespace kvgeparamoftest {

namespace {

using kvgecurvetest::codeBehindMessage;
using kvgecurvetest::errorRaisedBy;
using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

TEST(KvGeParamOf, EllipticalArcsAnswerByTheirClosestPoint) {
  // A whole ellipse from 0 to 2 pi; a point near its angle -1 (that is 2 pi - 1).
  const KvGeEllipArc3d arc(P(1, 2, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  const P onArc(1 + 3 * std::cos(-1.0), 2 + std::sin(-1.0), 0);
  const P target = onArc + V(0.02, -0.05, 0.3);
  const KvGeTolerance tol;
  // The nearest point by a dense sample, refined by golden sections between its neighbours.
  const auto gap = [&](double t) { return arc.evalPoint(t).distanceTo(target); };
  double nearest = 0.0;
  for (int i = 1; i <= 100000; ++i)
    if (gap(2 * kPi * i / 100000) < gap(nearest)) nearest = 2 * kPi * i / 100000;
  for (double lo = nearest - 1e-4, hi = nearest + 1e-4; hi - lo > 1e-13;) {
    const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
    (gap(a) < gap(b) ? hi : lo) = gap(a) < gap(b) ? b : a;
    nearest = 0.5 * (lo + hi);
  }
  ASSERT_NEAR(nearest, 2 * kPi - 1.0, 0.05);
  struct Case {
    uint32_t flags;
    double expected;
  };
  const Case cases[] = {
      // The plain query becomes the closest point over [-pi, pi].
      {kParamOfUseParameterOf, nearest - 2 * kPi},
      // Without a range: the closest point over the curve's own interval.
      {0, nearest},
      {kParamOfUseClosestPoint, nearest},
      // Refinement alone is not the plain query here: the caller's (absent) range is kept.
      {kParamOfRefine, nearest},
      // No correction: the plain recorded query.
      {kParamOfNoCorrection | kParamOfUseParameterOf, arc.parameterOf(target, tol)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const KvGeParamOfOptions options{c.flags, nullptr};
    EXPECT_NEAR(kvgeCurveParamOf(arc, target, tol, &options), c.expected, 1e-7);
  }
  // The same in 2D; refinement of a 2D parameter is not implemented.
  const KvGeEllipArc2d flat(KvGePoint2d(1, 2), KvGeVector2d(1, 0), KvGeVector2d(0, 1), 3.0, 1.0);
  const KvGeParamOfOptions plain{kParamOfUseParameterOf, nullptr};
  EXPECT_NEAR(kvgeCurve2dParamOf(flat, KvGePoint2d(target.x, target.y), tol, &plain),
              nearest - 2 * kPi, 1e-7);
  const KvGeParamOfOptions refine{kParamOfRefine, nullptr};
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeCurve2dParamOf(flat, KvGePoint2d(target.x, target.y), tol, &refine);
            }),
            eNotImplementedYet);
}

TEST(KvGeParamOf, RefinementPolishesOnlyInexactKinds) {
  // A cubic NURBS curve: the refined parameter's point is the foot of the target.
  KvArray<double> k;
  for (double d : {0, 0, 0, 0, 1, 2, 2, 2, 2}) k.append(d);
  KvArray<P> points;
  for (const P& p : {P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 2, 0), P(4, 0, 0)})
    points.append(p);
  const KvGeNurbCurve3d curve(3, KvGeKnotSequence(k, 1e-9), points, false);
  const KvGeTolerance tol;
  const KvGeParamOfOptions refine{kParamOfRefine, nullptr};
  for (double u : {0.3, 0.9, 1.4, 1.8}) {
    const P target = curve.evalPoint(u);
    const double t = kvgeCurveParamOf(curve, target, tol, &refine);
    EXPECT_NEAR(t, u, 1e-9);
  }
  // A segment keeps its plain projection, which does not clamp to the segment's ends.
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  EXPECT_NEAR(kvgeCurveParamOf(segment, P(2, 1, 0), tol, &refine), 2.0, 1e-12);
}

// Without flags the plain query answers within the given range (else the curve's own interval);
// the closest-point query keeps to the range as well.
TEST(KvGeParamOf, PlainAndClosestQueriesAnswerWithinTheGivenRange) {
  const KvGeCircArc3d circle(P(1, 2, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  const P at5 = circle.evalPoint(5.0);
  const KvGeTolerance tol;
  const KvGeParamInterval turn(-kPi, kPi);
  struct Case {
    uint32_t flags;
    const KvGeParamInterval* range;
    double expected;
  };
  // The plain query, asked for directly or through refinement, ignores the range.
  const Case cases[] = {{0, nullptr, 5.0},
                        {0, &turn, 5.0 - 2 * kPi},
                        {kParamOfUseClosestPoint, &turn, 5.0 - 2 * kPi},
                        {kParamOfUseParameterOf, &turn, 5.0},
                        {kParamOfRefine, &turn, 5.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const KvGeParamOfOptions options{c.flags, c.range};
    EXPECT_NEAR(kvgeCurveParamOf(circle, at5, tol, &options), c.expected, 1e-9);
  }
  // The same choices in 2D, where refinement raises instead.
  const KvGeCircArc2d flat(KvGePoint2d(1, 2), 2.0);
  const KvGePoint2d flat5 = flat.evalPoint(5.0);
  const Case flatCases[] = {{0, nullptr, 5.0},
                            {0, &turn, 5.0 - 2 * kPi},
                            {kParamOfUseClosestPoint, &turn, 5.0 - 2 * kPi},
                            {kParamOfUseParameterOf, &turn, 5.0}};
  for (const Case& c : flatCases) {
    SCOPED_TRACE(c.flags);
    const KvGeParamOfOptions options{c.flags, c.range};
    EXPECT_NEAR(kvgeCurve2dParamOf(flat, flat5, tol, &options), c.expected, 1e-9);
  }
  const KvGeParamOfOptions refine{kParamOfRefine, &turn};
  EXPECT_EQ(errorRaisedBy([&] { kvgeCurve2dParamOf(flat, flat5, tol, &refine); }),
            eNotImplementedYet);
}

TEST(KvGeParamOf, EllipticCylinderCorrection) {
  const KvGeEllipCylinder cylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                   KvGeParamInterval(-5.0, 5.0), 0.0, 2 * kPi);
  const KvGeTolerance tol;
  for (const KvGePoint2d& uv : {KvGePoint2d(1.0, 0.7), KvGePoint2d(-2.0, 2.5),
                                KvGePoint2d(2.0, 4.0)}) {
    const P on = cylinder.evalPoint(uv);
    // No correction: exactly the plain query.
    const KvGeParamOfOptions none{kParamOfNoCorrection, nullptr};
    const KvGePoint2d plain = kvgeSurfaceParamOf(cylinder, on, tol, &none);
    const KvGePoint2d direct = cylinder.paramOf(on, tol);
    EXPECT_EQ(plain.x, direct.x);
    EXPECT_EQ(plain.y, direct.y);
    // Corrected: the point is found on the surface.
    const KvGePoint2d corrected = kvgeSurfaceParamOf(cylinder, on, tol, nullptr);
    EXPECT_LT(cylinder.evalPoint(corrected).distanceTo(on), 1e-9);
  }
}

// The correction of an elliptic cylinder's parameters keeps a given box (u is its height here):
// without the plain query it clamps into the box's bounded sides; the plain query ignores the
// box. The closest-point query keeps the box too.
TEST(KvGeParamOf, CorrectedAndClosestParametersKeepTheirBox) {
  const KvGeEllipCylinder cylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                   KvGeParamInterval(-5.0, 5.0), 0.0, 2 * kPi);
  const KvGeTolerance tol;
  const KvGeUvBox box{KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(0.0, 2 * kPi)};
  const P high = cylinder.evalPoint(KvGePoint2d(2.0, 1.0));
  struct Case {
    uint32_t flags;
    double u;  // expected height
  };
  // Refinement implies the plain query, so it ignores the box as well.
  const Case cases[] = {{0, 1.0},
                        {kParamOfUseClosestPoint, 1.0},
                        {kParamOfUseParameterOf, 2.0},
                        {kParamOfRefine, 2.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    const KvGeParamOfOptions options{k.flags, &box};
    const KvGePoint2d uv = kvgeSurfaceParamOf(cylinder, high, tol, &options);
    EXPECT_NEAR(uv.x, k.u, 1e-9);
    EXPECT_NEAR(uv.y, 1.0, 1e-6);
  }
  // Without a box the correction keeps to the surface's own envelope, unless the plain query
  // was asked for, which only wraps its periodic direction into the envelope.
  const P above = cylinder.evalPoint(KvGePoint2d(7.0, 1.0));
  // (u is the height in units of the major radius: the envelope's u range is [-2.5, 2.5]).
  const Case beyond[] = {{0, 2.5}, {kParamOfUseParameterOf, 7.0}};
  for (const Case& k : beyond) {
    SCOPED_TRACE(k.flags);
    const KvGeParamOfOptions options{k.flags, nullptr};
    const KvGePoint2d uv = kvgeSurfaceParamOf(cylinder, above, tol, &options);
    EXPECT_NEAR(uv.x, k.u, 1e-9);
    EXPECT_NEAR(uv.y, 1.0, 1e-6);
  }
}

// Surfaces of revolution whose profile is an elliptical arc answer the plain query approximately
// for a point off the surface and get the correction, which comes nearer to the point; with no
// correction the plain answer stands.
TEST(KvGeParamOf, RevolvedEllipseProfilesAreCorrected) {
  const KvGeEllipArc3d profile(P(3, 0, 0), V(1, 0, 0), V(0, 0, 1), 1.5, 0.5, -1.0, 1.0);
  const KvGeRevolvedSurface surface(profile, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
  const KvGeTolerance tol;
  const KvGeParamOfOptions none{kParamOfNoCorrection, nullptr};
  for (const KvGePoint2d& uv : {KvGePoint2d(0.3, 0.7), KvGePoint2d(-0.8, 2.5)}) {
    KvArray<KvGeVector3d> d;
    KvGeVector3d n;
    const P on = surface.evalPoint(uv, 1, d, n) + d[0].cross(d[1]).unitCopy() * 0.2;
    const KvGePoint2d corrected = kvgeSurfaceParamOf(surface, on, tol, nullptr);
    const KvGePoint2d plain = kvgeSurfaceParamOf(surface, on, tol, &none);
    const KvGePoint2d direct = surface.paramOf(on, tol);
    EXPECT_EQ(plain.x, direct.x);
    EXPECT_EQ(plain.y, direct.y);
    EXPECT_LT(surface.evalPoint(corrected).distanceTo(on),
              surface.evalPoint(plain).distanceTo(on) - 1e-6);
  }
}

TEST(KvGeParamOf, HostileInputRaisesBeforeAnyQuery) {
  // Points and tolerances that are not finite, or so large that their squares overflow, raise
  // eInvalidInput whatever the curve or surface and the options: no query answers NaN for them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeEllipArc3d ellipse(P(1, 2, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  KvArray<double> k;
  for (double d : {0, 0, 0, 0, 1, 1, 1, 1})
    k.append(d);
  KvArray<P> points;
  for (const P& p : {P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 2, 0)})
    points.append(p);
  const KvGeNurbCurve3d nurbs(3, KvGeKnotSequence(k, 1e-9), points, false);
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 0, 0));
  const KvGeEllipArc2d flat(KvGePoint2d(1, 2), KvGeVector2d(1, 0), KvGeVector2d(0, 1), 3.0, 1.0);
  const KvGeEllipCylinder cylinder(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                   KvGeParamInterval(-5.0, 5.0), 0.0, 2 * kPi);
  const KvGeCurve3d* curves[] = {&ellipse, &nurbs, &segment};
  const uint32_t flagSets[] = {0, kParamOfUseParameterOf, kParamOfRefine, kParamOfNoCorrection,
                               kParamOfUseClosestPoint};
  const double bad[] = {nan, inf, -inf, 1e300, -2e300};
  for (double b : bad) {
    SCOPED_TRACE(b);
    const P badPoints[] = {P(b, 0, 0), P(0, b, 0), P(0, 0, b)};
    KvGeTolerance badTol;
    badTol.equalPoint = b;
    for (uint32_t flags : flagSets) {
      SCOPED_TRACE(flags);
      const KvGeParamOfOptions options{flags, nullptr};
      for (const KvGeCurve3d* curve : curves) {
        for (const P& p : badPoints)
          EXPECT_EQ(
              codeBehindMessage([&] { kvgeCurveParamOf(*curve, p, KvGeTolerance(), &options); }),
              eInvalidInput);
        EXPECT_EQ(
            codeBehindMessage([&] { kvgeCurveParamOf(*curve, P(1, 1, 0), badTol, &options); }),
            eInvalidInput);
      }
      for (const P& p : badPoints) {
        EXPECT_EQ(
            codeBehindMessage([&] { kvgeSurfaceParamOf(cylinder, p, KvGeTolerance(), &options); }),
            eInvalidInput);
      }
      EXPECT_EQ(
          codeBehindMessage([&] { kvgeSurfaceParamOf(cylinder, P(1, 1, 0), badTol, &options); }),
          eInvalidInput);
      EXPECT_EQ(codeBehindMessage([&] {
                  kvgeCurve2dParamOf(flat, KvGePoint2d(b, 0), KvGeTolerance(), &options);
                }),
                eInvalidInput);
      EXPECT_EQ(
          codeBehindMessage([&] { kvgeCurve2dParamOf(flat, KvGePoint2d(0, 1), badTol, &options); }),
          eInvalidInput);
    }
  }
}

}  // namespace

}  // namespace kvgeparamoftest
