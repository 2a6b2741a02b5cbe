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
