#include <gtest/gtest.h>

#include <cmath>

#include "KvGeEllipImpl.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"

namespace kvgequadratictest {

namespace {

TEST(KvGeUnitCircleCrossings, CrossingsTangentsAndMisses) {
  struct Case {
    double x0, y0, x1, y1;
    int32_t count;
  };
  const Case cases[] = {
      {-2, 0, 1, 0, 2},     {0, 0, 0, 3, 2},   {-5, 1, 1, 0, 1},  {-5, 1 + 1e-3, 1, 0, 0},
      {0.5, 0.5, 1e-9, 0, 2}, {3, 3, 0, 0, 0}, {-1e3, 0.3, 1e3, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0 * 100 + c.y0 * 10 + c.y1);
    double roots[2] = {99, 99};
    ASSERT_EQ(kvgeUnitCircleCrossings(c.x0, c.y0, c.x1, c.y1, roots), c.count);
    // Every reported parameter gives a point of the unit circle.
    for (int32_t i = 0; i < c.count; ++i)
      EXPECT_NEAR(std::hypot(c.x0 + roots[i] * c.x1, c.y0 + roots[i] * c.y1), 1.0, 1e-9);
  }
}

TEST(KvGeLineSeg3d, RatioPointsAndBisectorPlane) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  EXPECT_EQ(segment.pointAtRatio(0.25), KvGePoint3d(0.5, 0, 0));
  EXPECT_EQ(segment.pointAtRatio(1.5), KvGePoint3d(3, 0, 0));
  KvGePlane plane;
  segment.bisectorPlane(plane);
  EXPECT_TRUE(plane.isOnPlane(KvGePoint3d(1, 5, -3)));
  EXPECT_FALSE(plane.isOnPlane(KvGePoint3d(1.1, 0, 0)));
  // Every point of the plane is as far from one end as from the other.
  const KvGeLineSeg3d tilted(KvGePoint3d(1, 2, 3), KvGePoint3d(4, -1, 5));
  tilted.bisectorPlane(plane);
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getOriginAndAxes(origin, u, v);
  for (int i = -2; i <= 2; ++i) {
    const KvGePoint3d p = origin + u * i + v * (0.5 * i * i);
    EXPECT_NEAR(p.distanceTo(KvGePoint3d(1, 2, 3)), p.distanceTo(KvGePoint3d(4, -1, 5)), 1e-12);
  }
}

}  // namespace

}  // namespace kvgequadratictest
