#include "KvGeSurfaceSingularities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"

namespace {

constexpr double kSingularPi = std::numbers::pi;

}  // namespace

TEST(KvGeSurfaceSingularities, AnalyticSurfacesReportTheirPolesByDirection) {
  // u is the sphere's latitude: the lines u = -pi/2 and u = pi/2 are its poles.
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSingularPi / 2, kSingularPi / 2, 0.0, 2 * kSingularPi);
  KvGeSurfaceSingularities poles;
  KvGeSurfaceSingularities::compute(&sphere, poles);
  EXPECT_FALSE(poles.hasNone());
  const auto u = poles.directionData(KvGeSurfaceSingularities::kU);
  ASSERT_EQ(u.count, 2);
  EXPECT_EQ(poles.directionData(KvGeSurfaceSingularities::kV).count, 0);
  for (int32_t j = 0; j < 2; ++j) {
    EXPECT_NEAR(std::fabs(u.poles[j].param), kSingularPi / 2, 1e-12);
    EXPECT_LT(sphere.evalPoint(KvGePoint2d(u.poles[j].param, 0.7)).distanceTo(u.poles[j].centre), 1e-9);
    const int32_t bit = 1 << j;
    EXPECT_EQ(poles.hitMask(KvGePoint2d(u.poles[j].param, 2.0), 1e-9, 3), bit);
    EXPECT_EQ(poles.hitMask(KvGePoint2d(u.poles[j].param, 2.0), 1e-9, KvGeSurfaceSingularities::kV), 0);
  }
  EXPECT_EQ(poles.hitMask(KvGePoint2d(0.3, 2.0), 1e-9, 3), 0);
  EXPECT_EQ(poles.hitMask(KvGePoint2d(std::numeric_limits<double>::quiet_NaN(), 2.0), 1e-9, 3), 0);

  KvGeSurfaceSingularities none;
  KvGeSurfaceSingularities::compute(&KvGePlane::worldXYPlane, none);
  EXPECT_TRUE(none.hasNone());
  EXPECT_EQ(none.hitMask(KvGePoint2d(0, 0), 1.0, 3), 0);
  KvGeSurfaceSingularities nothing;
  KvGeSurfaceSingularities::compute(nullptr, nothing);
  EXPECT_TRUE(nothing.hasNone());
  EXPECT_EQ(nothing.hitMask(KvGePoint2d(0, 0), 1.0, 3), 0);
}

TEST(KvGeSurfaceSingularities, ASplineSideDrawnTogetherIsFoundOnce) {
  // The side v = 1 collapses to (2, 0, 0); u = 0 does not.
  const KvGePoint3d net[3][3] = {{KvGePoint3d(0, -1, 0), KvGePoint3d(0, 0, 0.3), KvGePoint3d(2, 0, 0)},
                                 {KvGePoint3d(1, -1, 0), KvGePoint3d(1, 0, 0.2), KvGePoint3d(2, 0, 0)},
                                 {KvGePoint3d(2, -1, 0), KvGePoint3d(2, 0.5, 0), KvGePoint3d(2, 0, 0)}};
  const KvGeNurbSurface surface = kvgenurbtest::biquadraticPatch(net);
  KvGeSurfaceSingularities poles;
  KvGeSurfaceSingularities::compute(&surface, poles);
  EXPECT_FALSE(poles.hasNone());
  EXPECT_EQ(poles.directionData(KvGeSurfaceSingularities::kU).count, 0);
  const auto v = poles.directionData(KvGeSurfaceSingularities::kV);
  ASSERT_EQ(v.count, 1);
  EXPECT_EQ(v.poles[0].param, 1.0);
  EXPECT_LT(v.poles[0].centre.distanceTo(KvGePoint3d(2, 0, 0)), 1e-12);
  // Found again from the cache at another point of the line, in the v half of the mask.
  EXPECT_EQ(poles.hitMask(KvGePoint2d(0.9, 1.0), 1e-9, 3), 0x10);
  EXPECT_EQ(poles.directionData(KvGeSurfaceSingularities::kV).count, 1);
}
