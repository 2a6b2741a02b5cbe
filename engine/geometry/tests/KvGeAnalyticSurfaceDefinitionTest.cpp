#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCone.h"
#include "KvGeConeImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeCylinderImpl.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipConeImpl.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEllipCylinderImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSphere.h"
#include "KvGeSphereImpl.h"
#include "KvGeTorus.h"
#include "KvGeTorusImpl.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeanalyticsurfacedefinitiontest {

namespace {

using kvgecurvetest::expectNear;

constexpr double kPi = std::numbers::pi;
const double kSqrt2 = std::sqrt(2.0);

using P = KvGePoint3d;
using V = KvGeVector3d;

struct ImplPeek : KvGeEntity3d {
  static KvGeEntity3dImpl* of(const KvGeEntity3d& entity) { return implOf(entity); }
};

template <class Impl>
Impl& implOf(const KvGeSurface& s) {
  return *static_cast<Impl*>(ImplPeek::of(s));
}

void expectRange(const KvGeParamInterval& r, double lower, double upper, double tol = 1e-12) {
  EXPECT_TRUE(r.isBounded());
  EXPECT_NEAR(r.lowerBound, lower, tol);
  EXPECT_NEAR(r.upperBound, upper, tol);
}

TEST(KvGeAnalyticSurfaceDefinition, DefaultConeRunsFromItsBaseToItsApex) {
  const KvGeCone cone;
  KvGeParamInterval u, v;
  cone.getEnvelope(u, v);
  expectRange(u, 0.0, kSqrt2);
  expectRange(v, -kPi, kPi);
  EXPECT_EQ(cone.baseRadius(), 2.0);
  EXPECT_EQ(cone.uScale(), 2.0);
  expectNear(cone.axisOfSymmetry(), V(0, 1, 0));
  expectNear(cone.apex(), P(0, 2, 0));
  EXPECT_TRUE(cone.hasOuterNormal());
  for (double v0 : {-3.0, 0.0, 1.0, 2.5}) expectNear(cone.evalPoint(KvGePoint2d(kSqrt2, v0)), P(0, 2, 0), 1e-12);
  // The base circle: radius 2 about Y at height 0.
  const P base = cone.evalPoint(KvGePoint2d(0.0, 0.7));
  EXPECT_NEAR(std::hypot(base.x, base.z), 2.0, 1e-12);
  EXPECT_NEAR(base.y, 0.0, 1e-12);
  KvArray<double> params;
  KvArray<P> points;
  EXPECT_TRUE(implOf<KvGeConeImpl>(cone).getDegenerateBoundaries(&params, nullptr, &points, nullptr,
                                                                   kvgeDefaultTolerance));
  ASSERT_EQ(params.length(), 1);
  EXPECT_NEAR(params[0], kSqrt2, 1e-12);
  expectNear(points[0], P(0, 2, 0));
}

TEST(KvGeAnalyticSurfaceDefinition, ConeHeightAnglesAndScaleFollowTheirRules) {
  KvGeCone cone;
  KvGeParamInterval h;
  // Unbounded: from the base to the apex at height 2.
  cone.setHeightRange(KvGeParamInterval());
  cone.heightRange(h);
  expectRange(h, 0.0, 2.0);
  // Wholly beyond the apex: collapses to the heights of u = 0 and u = 1.
  cone.setHeightRange(KvGeParamInterval(3.0, 5.0));
  cone.heightRange(h);
  expectRange(h, 0.0, std::sqrt(0.5) * 2.0);
  // Bounded on one side only: ignored.
  cone.setHeightRange(KvGeParamInterval(0.0, 1.0));
  cone.setHeightRange(KvGeParamInterval(true, 0.5));
  cone.heightRange(h);
  expectRange(h, 0.0, 1.0);

  struct AngleCase {
    double a, b, lower, upper;
  };
  for (const AngleCase& c : {AngleCase{0, 7, -kPi, kPi}, AngleCase{3, 1, 1, 3},
                             AngleCase{0, 2 * kPi, 0, 2 * kPi}}) {
    cone.setAngles(c.a, c.b);
    double s = 0, e = 0;
    cone.getAngles(s, e);
    EXPECT_EQ(s, c.lower);
    EXPECT_EQ(e, c.upper);
    EXPECT_EQ(cone.isClosedInV(), c.upper - c.lower == 2 * kPi);
  }
  cone.setAngles(-kPi, 0);
  EXPECT_FALSE(cone.isClosedInV());
  EXPECT_FALSE(cone.isClosedInU());

  cone.setUScale(0.0);
  EXPECT_EQ(cone.uScale(), cone.baseRadius());
  cone.setUScale(-1.0);
  cone.heightRange(h);
  EXPECT_GT(h.lowerBound, h.upperBound);
  KvGeParamInterval u, v;
  cone.getEnvelope(u, v);
  EXPECT_LE(u.lowerBound, u.upperBound);
}

TEST(KvGeAnalyticSurfaceDefinition, ConeProjectsOntoTheWholeGeneratorLine) {
  const KvGeCone cone;
  P projected;
  // Beyond the apex on the axis: onto the generator at angle 0, past the apex.
  ASSERT_TRUE(cone.project(P(0, 3, 0), projected));
  const V generator = (P(0, 2, 0) - cone.evalPoint(KvGePoint2d(0, 0))).unitCopy();
  EXPECT_NEAR((projected - P(0, 2, 0)).dotProduct(generator), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR((projected - P(0, 2, 0)).cross(generator).length(), 0.0, 1e-12);
  // A surface point projects onto itself.
  const P on = cone.evalPoint(KvGePoint2d(0.4, 1.1));
  ASSERT_TRUE(cone.project(on, projected));
  expectNear(projected, on, 1e-12);
}

TEST(KvGeAnalyticSurfaceDefinition, ClosestPointOutsideTheAngleRangeTakesTheNearerEnd) {
  // A quarter cone and a quarter cylinder between angles 0 and pi/2 about Z.
  const KvGeCone cone(std::sqrt(0.5), std::sqrt(0.5), P(0, 0, 0), 1.0, V(0, 0, 1), V(1, 0, 0),
                      KvGeParamInterval(0.0, 1.0), 0.0, kPi / 2);
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 1.0), 0,
                              kPi / 2);
  for (const KvGeSurface* s : {static_cast<const KvGeSurface*>(&cone), static_cast<const KvGeSurface*>(&cylinder)}) {
    KvGePoint2d uv;
    // Nearer the end at angle 0.
    (void)s->closestPointTo(P(2, -0.5, 0.5), &uv, nullptr);
    EXPECT_NEAR(uv.y, 0.0, 1e-12);
    // Equally near both ends: the upper one.
    (void)s->closestPointTo(P(-2, -2, 0.5), &uv, nullptr);
    EXPECT_NEAR(uv.y, kPi / 2, 1e-12);
  }
}

TEST(KvGeAnalyticSurfaceDefinition, DefaultCylinderAndItsOrientation) {
  KvGeCylinder cylinder;
  EXPECT_EQ(cylinder.radius(), 2.0);
  expectNear(cylinder.axisOfSymmetry(), V(0, 1, 0));
  expectNear(cylinder.refAxis(), V(1, 0, 0));
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  EXPECT_FALSE(u.boundedBelow || u.boundedAbove);
  expectRange(v, -kPi, kPi);
  EXPECT_TRUE(cylinder.hasOuterNormal());
  const auto normalAt0 = [&] {
    KvArray<V> d;
    V n;
    (void)cylinder.evalPoint(KvGePoint2d(0.5, 0.0), 1, d, n);
    return n;
  };
  expectNear(normalAt0(), V(1, 0, 0));
  cylinder.setOuterNormal(false);
  expectNear(normalAt0(), V(-1, 0, 0));
  cylinder.flipNormal();
  expectNear(normalAt0(), V(1, 0, 0));
  // The sign is never taken from the argument.
  KvGeCylinder outer;
  outer.setRadius(-3.0);
  EXPECT_EQ(outer.radius(), 3.0);
  EXPECT_TRUE(outer.hasOuterNormal());
  outer.setUScale(0.0);
  EXPECT_EQ(outer.uScale(), 3.0);
  // Projection: false on the axis and above a bounded height.
  P projected;
  EXPECT_FALSE(outer.project(P(0, 5, 0), projected));
  KvGeCylinder bounded(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0), -kPi, kPi);
  EXPECT_FALSE(bounded.project(P(3, 0, 2.5), projected));
  ASSERT_TRUE(bounded.project(P(3, 4, 1), projected));
  expectNear(projected, P(0.6, 0.8, 1));
  // Axes and origins agree within the default tolerance whatever the given one.
  KvGeCylinder moved(bounded);
  moved.moveBy(V(1e-6, 0, 0));
  EXPECT_FALSE(moved.isEqualTo(bounded, KvGeTolerance{1e-3, 1e-3}));
}

TEST(KvGeAnalyticSurfaceDefinition, EllipticalTwinsWithEqualRadiiMatchTheCircularOnes) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const KvGeCone cone(c, s, P(1, 2, 3), 1.5, V(0, 1, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0), -1, 2);
  const KvGeEllipCone ellipCone(c, s, P(1, 2, 3), 1.5, 1.5, V(0, 1, 1), V(1, 0, 0),
                                KvGeParamInterval(0.0, 2.0), -1, 2);
  const KvGeCylinder cylinder(1.5, P(1, 2, 3), V(0, 1, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0), -1, 2);
  const KvGeEllipCylinder ellipCylinder(1.5, 1.5, P(1, 2, 3), V(0, 1, 1), V(1, 0, 0),
                                        KvGeParamInterval(0.0, 2.0), -1, 2);
  for (double u : {0.0, 0.3, 1.1}) {
    for (double v : {-1.0, 0.2, 1.9}) {
      expectNear(ellipCone.evalPoint(KvGePoint2d(u, v)), cone.evalPoint(KvGePoint2d(u, v)), 1e-12);
      expectNear(ellipCylinder.evalPoint(KvGePoint2d(u, v)), cylinder.evalPoint(KvGePoint2d(u, v)),
                 1e-12);
    }
  }
}

TEST(KvGeAnalyticSurfaceDefinition, DefaultEllipticalSurfacesAndTheirSigns) {
  const KvGeEllipCone cone;
  KvGeParamInterval u, v, h;
  cone.getEnvelope(u, v);
  expectRange(u, 0.0, kSqrt2);
  cone.getHeight(h);
  expectRange(h, 0.0, 1.0);
  KvGePoint3d apex;
  expectNear(cone.apexPoint(apex), P(0, 1, 0));
  EXPECT_NEAR(cone.halfAngle(), -kPi / 4, 1e-15);
  EXPECT_NEAR(KvGeCone().halfAngle(), kPi / 4, 1e-15);
  // At the apex parameter the point is the apex.
  expectNear(cone.evalPoint(KvGePoint2d(kSqrt2, 0.3)), P(0, 1, 0), 1e-12);

  KvGeEllipCone negative(0.8, 0.6, P(), -2.0, 3.0, V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 1.0),
                         -kPi, kPi);
  EXPECT_EQ(negative.minorRadius(), -2.0);
  negative.setMinorRadius(-2.0);
  EXPECT_EQ(negative.minorRadius(), 2.0);

  KvGeEllipCylinder cylinder;
  EXPECT_EQ(cylinder.majorRadius(), 2.0);
  EXPECT_EQ(cylinder.minorRadius(), 2.0);
  cylinder.setOuterNormal(false);
  EXPECT_FALSE(cylinder.hasOuterNormal());
  EXPECT_EQ(cylinder.majorRadius(), 2.0);
  KvGeEllipCylinder other(cylinder);
  EXPECT_TRUE(other.isEqualTo(cylinder));
  other.moveBy(V(0.5, 0, 0));
  EXPECT_FALSE(other.isEqualTo(cylinder));
}

TEST(KvGeAnalyticSurfaceDefinition, EllipticalConeProjectionKeepsSurfacePointsForEitherSine) {
  for (double sine : {0.6, -0.6}) {
    const KvGeEllipCone cone(0.8, sine, P(1, 0, 0), 1.0, 2.5, V(0, 0, 1), V(1, 1, 0),
                             KvGeParamInterval(-1.0, 1.0), -kPi, kPi);
    for (const KvGePoint2d uv : {KvGePoint2d(0.2, 0.3), KvGePoint2d(-0.5, 2.0), KvGePoint2d(0.7, -1.2)}) {
      const P on = cone.evalPoint(uv);
      P projected;
      ASSERT_TRUE(cone.project(on, projected));
      expectNear(projected, on, 1e-10);
    }
  }
  const KvGeEllipCone cone;
  P projected;
  EXPECT_FALSE(cone.project(P(0, -3, 0), projected));  // on the axis, not the apex
}

TEST(KvGeAnalyticSurfaceDefinition, DefaultSphereAndItsAngleSetters) {
  KvGeSphere sphere;
  EXPECT_EQ(sphere.radius(), 1.0);
  expectNear(sphere.northAxis(), V(0, 1, 0));
  KvGeParamInterval u, v;
  sphere.getEnvelope(u, v);
  expectRange(u, -kPi / 2, kPi / 2);
  expectRange(v, -kPi, kPi);
  EXPECT_TRUE(sphere.isClosedInV());
  EXPECT_FALSE(sphere.isClosedInU());
  for (double v0 : {-2.0, 0.0, 3.0}) expectNear(sphere.evalPoint(KvGePoint2d(kPi / 2, v0)), P(0, 1, 0));
  EXPECT_NEAR(sphere.paramOf(P(0, 5, 0)).x, kPi / 2, 1e-15);
  EXPECT_EQ(sphere.paramOf(P(0, 0, 0)).x, 0.0);

  struct AngleCase {
    bool isU;
    double a, b, lower, upper;
  };
  for (const AngleCase& c : {AngleCase{true, 2, -1, -1, 2}, AngleCase{true, -2, 2, -kPi / 2, kPi / 2},
                             AngleCase{true, 0, 3, 0, 3}, AngleCase{false, 0, 7, -kPi, kPi},
                             AngleCase{false, 0, 2 * kPi, 0, 2 * kPi}}) {
    KvGeSphere s;
    double lower = 0, upper = 0;
    if (c.isU) {
      s.setAnglesInU(c.a, c.b);
      s.getAnglesInU(lower, upper);
    } else {
      s.setAnglesInV(c.a, c.b);
      s.getAnglesInV(lower, upper);
    }
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(upper, c.upper);
  }

  // Reversed longitudes: the point at (u, v) is the unreversed sphere's point at (u, -v).
  KvGeSphere reversed;
  reversed.setReverseV(true);
  expectNear(reversed.evalPoint(KvGePoint2d(0.3, 0.9)), sphere.evalPoint(KvGePoint2d(0.3, -0.9)));
  // A negative radius: the same points, the normal inward, turned outward by flipNormal.
  KvGeSphere inner(-1.0, P(), V(0, 1, 0), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  EXPECT_FALSE(inner.hasOuterNormal());
  expectNear(inner.evalPoint(KvGePoint2d(0.3, 0.9)), sphere.evalPoint(KvGePoint2d(0.3, 0.9)));
  inner.flipNormal();
  EXPECT_TRUE(inner.hasOuterNormal());
  // A uniform scale doubles the radius.
  KvGeSphere scaled;
  scaled.transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0));
  EXPECT_EQ(scaled.radius(), 2.0);
  // The iso-line at the north pole has a vanishing radius; both poles are collapsed boundaries.
  KvGeParamInterval whole(-kPi, kPi);
  std::unique_ptr<KvGeCurve3d> pole(sphere.makeIsoCurve(true, kPi / 2, whole));
  ASSERT_TRUE(pole);
  expectNear(pole->evalPoint(1.0), P(0, 1, 0), 1e-12);
  EXPECT_EQ(sphere.makeIsoCurve(true, 0.0, KvGeParamInterval()), nullptr);
  KvArray<double> params;
  KvArray<P> points;
  KvGeSphere patch(1.0, P(), V(0, 1, 0), V(1, 0, 0), 0, 0.5, -1, 1);
  EXPECT_TRUE(implOf<KvGeSphereImpl>(patch).getDegenerateBoundaries(&params, nullptr, &points,
                                                                      nullptr, kvgeDefaultTolerance));
  ASSERT_EQ(points.length(), 2);
  expectNear(points[0], P(0, -1, 0));
  expectNear(points[1], P(0, 1, 0));
  EXPECT_EQ(params[0], -kPi / 2);
  EXPECT_EQ(params[1], kPi / 2);
}

TEST(KvGeAnalyticSurfaceDefinition, TorusShapesRangesAndApices) {
  struct Case {
    double major, minor;
    bool ring, apple, lemon, touching;
    double uLower, uUpper;  // NaN for the full turn of a ring
    double apexDistance;    // -1 without apices
  };
  const double g3 = 2 * kPi / 3, g6 = kPi / 3;
  const Case cases[] = {
      {1.0, 0.5, true, false, false, false, -kPi, kPi, -1},
      {1.0, 2.0, false, true, false, false, -g3, g3, std::sqrt(3.0)},
      {-1.0, 2.0, false, false, true, false, -g6, g6, std::sqrt(3.0)},
      {2.0, 2.0, false, false, false, true, -kPi, kPi, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    const KvGeTorus torus(c.major, c.minor, P(1, 2, 3), V(0, 0, 1));
    EXPECT_EQ(torus.isRing(), c.ring);
    EXPECT_EQ(torus.isSpindleOuter(), c.apple);
    EXPECT_EQ(torus.isSpindleInner(), c.lemon);
    EXPECT_EQ(torus.isTubeTouchingAxis(), c.touching);
    EXPECT_EQ(torus.isTubeReachingAxis(), !c.ring);
    double lower = 0, upper = 0;
    torus.getAnglesInU(lower, upper);
    EXPECT_NEAR(lower, c.uLower, 1e-12);
    EXPECT_NEAR(upper, c.uUpper, 1e-12);
    KvArray<double> params;
    KvArray<P> points;
    EXPECT_TRUE(implOf<KvGeTorusImpl>(torus).getDegenerateBoundaries(&params, nullptr, &points,
                                                                       nullptr, kvgeDefaultTolerance));
    if (c.apexDistance < 0) {
      EXPECT_EQ(points.length(), 0);
      continue;
    }
    ASSERT_EQ(points.length(), 2);
    expectNear(points[0], P(1, 2, 3 - c.apexDistance), 1e-12);
    expectNear(points[1], P(1, 2, 3 + c.apexDistance), 1e-12);
    // The apices are where the tube meets the axis at the reported tube angles.
    expectNear(torus.evalPoint(KvGePoint2d(params[0], 0.4)), points[0], 1e-12);
    expectNear(torus.evalPoint(KvGePoint2d(params[1], -1.3)), points[1], 1e-12);
  }
  const KvGeTorus ring;
  EXPECT_EQ(ring.majorRadius(), 1.0);
  EXPECT_EQ(ring.minorRadius(), 0.5);
  expectNear(ring.axisOfSymmetry(), V(0, 0, 1));
  EXPECT_TRUE(ring.isClosedInU());
  EXPECT_TRUE(ring.isClosedInV());

  KvGeTorus apple(1.0, 2.0, P(), V(0, 0, 1));
  apple.setAnglesInU(3.0, 3.1);
  double lower = 0, upper = 0;
  apple.getAnglesInU(lower, upper);
  EXPECT_EQ(lower, 1.0);
  EXPECT_EQ(upper, 0.0);
  apple.setAnglesInU(-0.5, 0.5);
  apple.setMinorRadius(2.0);
  apple.getAnglesInU(lower, upper);
  EXPECT_NEAR(lower, -g3, 1e-12);
}

TEST(KvGeAnalyticSurfaceDefinition, TorusSignsAndReversedMajorAngle) {
  const KvGeTorus plain(3.0, 1.0, P(), V(0, 0, 1));
  const KvGeTorus inner(3.0, -1.0, P(), V(0, 0, 1));
  KvArray<V> d;
  V n0, n1;
  const P a = plain.evalPoint(KvGePoint2d(0.4, 1.0), 1, d, n0);
  const P b = inner.evalPoint(KvGePoint2d(0.4, 1.0), 1, d, n1);
  expectNear(a, b);
  expectNear(n0, -n1);
  EXPECT_FALSE(inner.hasOuterNormal());

  KvGeTorus reversed(3.0, 1.0, P(), V(0, 0, 1), V(1, 0, 0), -kPi, kPi, 0.2, 1.5);
  reversed.setReverseV(true);
  reversed.setAnglesInV(0.2, 1.5);
  double lower = 0, upper = 0;
  reversed.getAnglesInV(lower, upper);
  EXPECT_NEAR(lower, 0.2, 1e-12);
  EXPECT_NEAR(upper, 1.5, 1e-12);
  KvGeTorus unreversed(3.0, 1.0, P(), V(0, 0, 1), V(1, 0, 0), -kPi, kPi, -1.5, -0.2);
  expectNear(reversed.evalPoint(KvGePoint2d(0.7, 1.0)), unreversed.evalPoint(KvGePoint2d(0.7, -1.0)));
}

TEST(KvGeAnalyticSurfaceDefinition, TubeRangeTable) {
  const double t = 1e-10;
  struct Case {
    double major, minor;
    bool bounded;
    double lower, upper;
  };
  const double g = std::acos(0.5);
  const Case cases[] = {
      {3.0, 1.0, false, 0, 0},           {1.0, 0.0, false, 0, 0},
      {2.0, 2.0, true, -kPi, kPi},       {2.0, -2.0, true, -kPi, kPi},
      {1.0, 2.0, true, g - kPi, kPi - g}, {-1.0, 2.0, true, -g, g},
      {0.0, 2.0, true, -kPi / 2, kPi / 2},
  };
  for (const Case& c : cases) {
    const KvGeParamInterval r = kvgeTorusTubeRange(c.major, c.minor, t);
    EXPECT_EQ(r.isBounded(), c.bounded) << c.major << " " << c.minor;
    if (!c.bounded) continue;
    EXPECT_NEAR(r.lowerBound, c.lower, 1e-12);
    EXPECT_NEAR(r.upperBound, c.upper, 1e-12);
    EXPECT_EQ(r.tolerance, t);
  }
}

TEST(KvGeAnalyticSurfaceDefinition, PeriodicWindowIsBoundedAndRefusesABadPeriod) {
  struct Case {
    double value, reference, expected;
  };
  const Case cases[] = {
      {0.5, 0.0, 0.5},
      {7.0, 0.0, 7.0 - 2 * kPi},
      {-7.0, 0.0, -7.0 + 2 * kPi},
      {3 * kPi + 0.25, kPi, kPi + 0.25},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(kvgeWrapPeriodic(c.value, c.reference, 2 * kPi), c.expected, 1e-12);
  // Far values are reduced by the remainder, not stepped: a huge value returns at once, in the
  // window.
  const double far = kvgeWrapPeriodic(1e300, 0.0, 2 * kPi);
  EXPECT_LE(std::fabs(far), kPi + 1e-9);
  for (double period : {0.0, -1.0, 1e-60}) {
    try {
      (void)kvgeWrapPeriodic(1.0, 0.0, period);
      ADD_FAILURE() << "expected a refused period";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
      EXPECT_NE(e.description().indexOf(u"Period must be positive"), -1);
    }
  }
}

}  // namespace

}  // namespace kvgeanalyticsurfacedefinitiontest
