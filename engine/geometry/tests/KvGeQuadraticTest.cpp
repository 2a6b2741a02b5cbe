#include <gtest/gtest.h>

#include <cmath>

#include "KvGeEllipImpl.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"

namespace kvgequadratictest {

namespace {

TEST(KvGeSolveQuadratic, KindsOfSolutionAndRoots) {
  struct Case {
    double a, b, c;
    int32_t kind;
    double root0, root1;
  };
  const Case cases[] = {
      {1, -3, 2, 2, 2, 1},     {1, 2, 5, 0, -1, 2},       {0, 0, 0, -3, 0, 0},
      {0, 0, 4, -2, 0, 0},     {0, 2, -3, -1, 1.5, 0},    {1, -2, 1, 1, 1, 1},
      {2, 0, -8, 2, -2, 2},    {-1, 0, 4, 2, 2, -2},      {4, 4, 1, 1, -0.5, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 100 + c.b * 10 + c.c);
    double roots[2] = {99, 99};
    ASSERT_EQ(kvgeSolveQuadratic(c.a, c.b, c.c, roots), c.kind);
    if (c.kind == -3 || c.kind == -2) {
      EXPECT_EQ(roots[0], 99);
      continue;
    }
    EXPECT_NEAR(roots[0], c.root0, 1e-15);
    if (c.kind != -1) EXPECT_NEAR(roots[1], c.root1, 1e-15);
    // Real roots solve the equation.
    if (c.kind > 0 || c.kind == -1)
      for (int i = 0; i < (c.kind == -1 ? 1 : 2); ++i)
        EXPECT_NEAR(c.a * roots[i] * roots[i] + c.b * roots[i] + c.c, 0.0, 1e-12);
  }
  // Widely separated roots keep their digits: x^2 - 1e8 x + 1 has roots 1e8 and 1e-8.
  double roots[2];
  ASSERT_EQ(kvgeSolveQuadratic(1, -1e8, 1, roots), 2);
  EXPECT_NEAR(roots[0], 1e8, 1e-7);
  EXPECT_NEAR(roots[1], 1e-8, 1e-22);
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
