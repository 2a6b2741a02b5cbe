#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeCone.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvgeconicsurfacegetterstest {

namespace {

constexpr double kConicPi = std::numbers::pi;

void expectSamePoint(const KvGePoint3d& a, const KvGePoint3d& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The apex parameter is where every generator meets: the surface point there is the apex for
// every angle, and the apex lies on the axis r cos / sin from the base centre (the radius the
// half angle narrows to nothing). Half angles of 30 and 45 degrees, axes along z and skewed.
TEST(KvGeConicSurfaceGetters, ApexParameterReachesTheApexOnEveryGenerator) {
  struct Case {
    double degrees;
    KvGePoint3d centre;
    KvGeVector3d axis;
    KvGeVector3d reference;
    double radius;
  };
  const Case cases[] = {
      {30.0, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2.0},
      {45.0, {1, -2, 3}, {0, 1, 0}, {0, 0, 1}, 1.5},
  };
  for (const Case& c : cases) {
    const double angle = c.degrees * kConicPi / 180.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const KvGeCone cone(cosA, sinA, c.centre, c.radius, c.axis, c.reference, KvGeParamInterval(),
                        -kConicPi, kConicPi);
    const KvGePoint3d apex = cone.apex();
    const double reach = c.radius * cosA / sinA;
    EXPECT_NEAR(apex.distanceTo(c.centre), reach, 1e-9);
    EXPECT_NEAR((apex - c.centre).cross(c.axis).length(), 0.0, 1e-9);
    for (double v : {0.0, 1.0, 2.5})
      expectSamePoint(cone.evalPoint(KvGePoint2d(cone.apexParam(), v)), apex, 1e-9);
    double gotCos = 0.0, gotSin = 0.0;
    cone.halfAngleCosSin(gotCos, gotSin);
    EXPECT_NEAR(gotCos, cosA, 1e-12);
    EXPECT_NEAR(gotSin, sinA, 1e-12);

    // The elliptical cone narrows its major radius along the half angle; its minor radius
    // follows in proportion, so both vanish at the same apex.
    const KvGeEllipCone ellip(cosA, sinA, c.centre, c.radius * 0.5, c.radius, c.axis, c.reference,
                              KvGeParamInterval(), -kConicPi, kConicPi);
    KvGePoint3d ellipApex;
    ellip.apexPoint(ellipApex);
    EXPECT_NEAR(ellipApex.distanceTo(c.centre), reach, 1e-9);
    for (double v : {0.0, 1.0, 2.5})
      expectSamePoint(ellip.evalPoint(KvGePoint2d(ellip.apexParam(), v)), ellipApex, 1e-9);
    KvGeVector3d cross;
    ellip.crossAxis(cross);
    EXPECT_NEAR((cross - c.axis.cross(c.reference)).length(), 0.0, 1e-12);
  }
}

// Along its axis a cone widens or narrows: the sine of the half angle along the axis is the
// radius gained per height, as measured between two points of the surface itself, for each
// sign of the stored pair, a flipped normal and a base circle of radius 0 (where the apex
// cannot tell).
TEST(KvGeConicSurfaceGetters, HalfAngleAlongTheAxisFollowsTheSurface) {
  struct Case {
    double cosA, sinA, radius;
    bool flip;
  };
  const double c30 = std::cos(kConicPi / 6), s30 = std::sin(kConicPi / 6);
  const Case cases[] = {
      {c30, s30, 2.0, false},   {c30, -s30, 2.0, false}, {-c30, s30, 2.0, false},
      {-c30, -s30, 2.0, false}, {c30, -s30, 2.0, true},  {-c30, s30, 0.0, false},
      {c30, -s30, 0.0, false},
  };
  const KvGePoint3d centre(1, -2, 3);
  const KvGeVector3d axis(0, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cosA << " " << c.sinA << " r " << c.radius);
    KvGeCone cone(c.cosA, c.sinA, centre, c.radius, axis, KvGeVector3d(0, 0, 1),
                  KvGeParamInterval(-5.0, 5.0), -kConicPi, kConicPi);
    // A zero base radius leaves a zero u scale: give u a length.
    cone.setUScale(1.0);
    if (c.flip) cone.flipNormal();
    double cosA = 0.0, sinA = 0.0;
    cone.halfAngleCosSinAlongAxis(cosA, sinA);
    EXPECT_GE(cosA, 0.0);
    EXPECT_NEAR(cosA * cosA + sinA * sinA, 1.0, 1e-12);
    // Signed radius: the distance from the axis, taken negative where the point has crossed to
    // the other side of the axis from where angle 0 starts at the base.
    auto heightAndRadius = [&](double u, double& height, double& radius) {
      const KvGeVector3d d = cone.evalPoint(KvGePoint2d(u, 0.0)) - centre;
      height = d.dotProduct(axis);
      radius = d.dotProduct(cone.refAxis());
    };
    double h0 = 0, r0 = 0, h1 = 0, r1 = 0;
    heightAndRadius(0.1, h0, r0);
    heightAndRadius(0.6, h1, r1);
    ASSERT_GT(std::fabs(h1 - h0), 1e-6);
    EXPECT_NEAR((r1 - r0) / (h1 - h0), sinA / cosA, 1e-9);
    // With a base radius, the apex lies where that radius shrinks to nothing.
    if (c.radius > 0.0)
      EXPECT_NEAR((cone.apex() - centre).dotProduct(axis), -c.radius * cosA / sinA, 1e-9);
  }
}

// The u-scaled value is the height of the iso circle over the base: measured on the surface
// point along the axis.
TEST(KvGeConicSurfaceGetters, ScaledParameterIsTheHeightAlongTheAxis) {
  const double cosA = std::cos(0.4), sinA = std::sin(0.4);
  const KvGePoint3d centre(2, 1, -1);
  const KvGeVector3d axis(0, 0, 1), major(1, 0, 0);
  KvGeEllipCone cone(cosA, sinA, centre, 1.0, 2.0, axis, major, KvGeParamInterval(), -kConicPi,
                     kConicPi);
  KvGeEllipCylinder cylinder(1.0, 2.0, centre, axis, major, KvGeParamInterval(), -kConicPi,
                             kConicPi);
  for (double scale : {1.0, 2.5, -0.5}) {
    cone.setUScale(scale);
    cylinder.setUScale(scale);
    EXPECT_DOUBLE_EQ(cone.uScale(), scale);
    EXPECT_DOUBLE_EQ(cylinder.uScale(), scale);
    for (double u : {-1.0, 0.25, 3.0}) {
      EXPECT_NEAR(cone.uScaled(u), u * scale * cosA, 1e-12);
      EXPECT_NEAR((cone.evalPoint(KvGePoint2d(u, 0.7)) - centre).dotProduct(axis), cone.uScaled(u),
                  1e-9);
      EXPECT_NEAR(cylinder.uScaled(u), u * scale, 1e-12);
      EXPECT_NEAR((cylinder.evalPoint(KvGePoint2d(u, 0.7)) - centre).dotProduct(axis),
                  cylinder.uScaled(u), 1e-9);
    }
  }
}

// A height range whose bounds run against the sign of the u scale is stored the other way up;
// one that agrees, or a half-bounded one, as given.
TEST(KvGeConicSurfaceGetters, CylinderHeightRangeFollowsTheSignOfTheScale) {
  struct Case {
    double scale;
    KvGeParamInterval given;
    bool swapped;
  };
  const Case cases[] = {
      {1.0, KvGeParamInterval(1.0, 3.0), false},   {1.0, KvGeParamInterval(3.0, 1.0), true},
      {-2.0, KvGeParamInterval(1.0, 3.0), true},   {-2.0, KvGeParamInterval(3.0, 1.0), false},
      {-2.0, KvGeParamInterval(true, 1.0), false},
  };
  for (const Case& c : cases) {
    KvGeEllipCylinder cylinder(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), KvGeParamInterval(), -kConicPi, kConicPi);
    cylinder.setUScale(c.scale);
    cylinder.setHeightRange(c.given);
    KvGeParamInterval stored;
    cylinder.getHeight(stored);
    EXPECT_EQ(stored.boundedBelow, c.given.boundedBelow);
    EXPECT_EQ(stored.boundedAbove, c.given.boundedAbove);
    if (!c.given.isBounded()) continue;
    EXPECT_EQ(stored.lowerBound, c.swapped ? c.given.upperBound : c.given.lowerBound);
    EXPECT_EQ(stored.upperBound, c.swapped ? c.given.lowerBound : c.given.upperBound);
  }
}

}  // namespace

}  // namespace kvgeconicsurfacegetterstest
