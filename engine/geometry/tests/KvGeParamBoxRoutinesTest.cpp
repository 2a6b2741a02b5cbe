#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"

namespace kvgeparamboxroutinestest {

TEST(KvGeParamBoxRoutines, UvDistancesAndGaps) {
  const KvGeRange u{0, 1}, v{0, 2};
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {0.5, 1}), 0.0);
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {3, 1}), 2.0);
  EXPECT_EQ(kvgeUvDistanceToBox(u, v, {1.5, -3}), 3.0);
  // Touching boxes: 0; apart by 2 in u and 1 in v: 2.
  EXPECT_EQ(kvgeUvBoxGap(u, v, {1, 2}, {0, 1}), 0.0);
  EXPECT_EQ(kvgeUvBoxGap(u, v, {3, 4}, {3, 5}), 2.0);
  EXPECT_EQ(kvgeUvBoxGap(u, v, {0.2, 0.4}, {-1, 5}), 0.0);
}

TEST(KvGeParamBoxRoutines, SurfaceDistancesMeasureAlongTheSurface) {
  // The plane z = 0 with unit axes: parameter distances are distances along the surface.
  struct {
    KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)};
  } s;
  const KvGeRange u{0, 1}, v{0, 1};
  EXPECT_EQ(kvgeSurfaceDistanceToBox(u, v, {0.5, 0.5}, s.plane), 0.0);
  EXPECT_NEAR(kvgeSurfaceDistanceToBox(u, v, {2.5, 0.5}, s.plane), 1.5, 1e-12);
  EXPECT_NEAR(kvgeSurfacePathLength({0, 0}, {1, 1}, s.plane, 4), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(kvgeSurfacePathLength({0, 0}, {1, 1}, s.plane, 0), 0.0);
  EXPECT_EQ(kvgeSurfaceDistanceBetweenBoxes(u, v, {0.5, 2}, {0.5, 2}, s.plane), 0.0);
  // Apart in both: the diagonal between the facing corners.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {2, 3}, {3, 4}, s.plane),
              std::hypot(1.0, 2.0), 1e-12);
  // Overlapping in u: the v gap.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {0.5, 2}, {4, 5}, s.plane), 3.0, 1e-12);
  // Overlapping in v: the u gap.
  EXPECT_NEAR(kvgeSurfaceDistanceBetweenBoxes(u, v, {3, 4}, {0.5, 0.7}, s.plane), 2.0, 1e-12);
}

TEST(KvGeParamBoxRoutines, IntervalsFilledClampedAndWidened) {
  KvGeParamInterval open;  // unbounded both ways
  KvGeParamInterval::fillUnbounded(open, KvGeParamInterval(true, -3.0), -9, 9);
  EXPECT_TRUE(open.isBounded());
  EXPECT_EQ(open.lowerBound, -3.0);
  EXPECT_EQ(open.upperBound, 9.0);
  KvGeParamInterval out;
  KvGeParamInterval::clampInto(out, KvGeParamInterval(-2.0, 4.0), KvGeParamInterval(0.0, 3.0));
  EXPECT_EQ(out.lowerBound, 0.0);
  EXPECT_EQ(out.upperBound, 3.0);
  KvGeParamInterval::clampInto(out, KvGeParamInterval(true, 1.0), KvGeParamInterval(5.0, 7.0));
  EXPECT_TRUE(out.equals(KvGeParamInterval(5.0, 7.0)));
  struct Case {
    double lo, hi, length, wantLo, wantHi;
  };
  const Case cases[] = {{4.9, 5.1, 1.0, 4.4, 5.6},  // widened by L/2 at each end
                        {0.1, 0.2, 1.0, 0.0, 1.0},  // pushed up off the lower limit
                        {9.8, 9.9, 1.0, 9.0, 10.0},
                        {2.0, 5.0, 1.0, 2.0, 5.0}};  // long enough already
  for (const Case& c : cases) {
    KvGeParamInterval::ensureMinLength(out, KvGeParamInterval(c.lo, c.hi),
                                       KvGeParamInterval(0.0, 10.0), c.length);
    EXPECT_NEAR(out.lowerBound, c.wantLo, 1e-12) << c.lo;
    EXPECT_NEAR(out.upperBound, c.wantHi, 1e-12) << c.lo;
  }
  KvGeUvBox box{KvGeParamInterval(4.9, 5.1), KvGeParamInterval()}, sized;
  KvGeUvBox::ensureMinSize(sized, box, {KvGeParamInterval(0.0, 10.0), KvGeParamInterval(0.0, 10.0)}, 1,
                           1);
  EXPECT_FALSE(sized.isBounded());
  EXPECT_EQ(sized.u.lowerBound, 4.9);
}

TEST(KvGeParamBoxRoutines, PointBoxesAndProjections) {
  std::vector<KvGePoint3d> none;
  KvGeExtents3d box;
  kvgeExtentsOfPoints(box, none.data(), 0, nullptr);
  EXPECT_FALSE(box.isValidExtents());
  KvGeRange range{};
  kvgeProjectionRange(range, none.data(), 0, {1, 0, 0});
  EXPECT_EQ(range.lowerBound, 1e100);
  EXPECT_EQ(range.upperBound, -1e100);
  const KvGePoint3d grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 5}, {0, 1, 0}, {1, 1, -1}, {2, 1, 0}};
  kvgeExtentsOfPointGrid(box, grid, 3, 0, 1, 2, 2, nullptr);
  EXPECT_TRUE(box.minPoint.isEqualTo({1, 0, -1}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({2, 1, 5}));
  EXPECT_EQ(kvgeMinProjectionOnGrid(grid, 3, 0, 1, 2, 2, {0, 0, 1}), -1.0);
  EXPECT_EQ(kvgeMinProjectionOnGrid(grid, 3, 0, 0, 0, 3, {0, 0, 1}), 1e100);
  // In a frame moved to (10, 0, 0) and turned a quarter about z.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix({10, 0, 0}) *
                             KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, {0, 0, 1});
  const KvGePoint3d far[2] = {{10, 2, 0}, {9, 0, 3}};
  kvgeExtentsOfPoints(box, far, 2, &frame);
  EXPECT_TRUE(box.minPoint.isEqualTo({0, 0, 0}, {1e-12, 1e-12}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({2, 1, 3}, {1e-12, 1e-12}));
  KvGeExtents2d flat;
  kvgeExtents2dOfPoints(flat, far, 2, &frame);
  EXPECT_NEAR(flat.maxPoint.x, 2.0, 1e-12);
}

TEST(KvGeParamBoxRoutines, DirectionsSeparatePointSets) {
  const KvGePoint3d a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const KvGePoint3d b[2] = {{3, 3, 0}, {2, 4, 0}};
  const KvGeVector3d axes[2] = {{0, 0, 1}, {1, 1, 0}};
  EXPECT_TRUE(kvgeDirectionsSeparate(a, 3, b, 2, axes, 2, 1e-9));
  EXPECT_FALSE(kvgeDirectionsSeparate(a, 3, b, 2, axes, 1, 1e-9));
  // Either order of the sets: the sign follows the first points.
  EXPECT_TRUE(kvgeSeparatedByAxes(b, 2, a, 3, axes, 2, 1e-9));
  // A gap smaller than the tolerance separates nothing.
  const KvGePoint3d near[1] = {{0.5, 0.5 + 1e-10, 0}};
  EXPECT_FALSE(kvgeDirectionsSeparate(a, 3, near, 1, axes, 2, 1e-9));
  // A zero axis never separates, not even with a negative tolerance that any gap exceeds.
  const KvGeVector3d zero[1] = {{0, 0, 0}};
  EXPECT_FALSE(kvgeSeparatedByAxes(a, 3, a, 3, zero, 1, -1.0));
  EXPECT_FALSE(kvgeSeparatedByAxes(a, 3, b, 2, zero, 1, -1e-300));
}

TEST(KvGeParamBoxRoutines, ChordLengthOfACurve) {
  const KvGeCircArc3d circle({0, 0, 0}, {0, 0, 1}, 1.0);
  for (int n : {2, 3, 5, 1000}) {
    const double expected = 2.0 * n * std::sin(std::numbers::pi / n);
    EXPECT_NEAR(kvgeApproxArcLength(circle, {0, 2 * std::numbers::pi}, n), expected, 1e-12);
  }
}

}  // namespace kvgeparamboxroutinestest

namespace kvgeparamboxroutinestest {

TEST(KvGeParamBoxRoutines, PlaneUvBoxInsideABox) {
  const KvGeExtents3d box({0, 0, 0}, {2, 4, 6});
  KvGeUvBox uv;
  // A horizontal plane through the box: its uv box is the box's x and y ranges.
  const KvGePlane across({0, 0, 3}, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(across, box, uv, {1e-10, 1e-10}));
  EXPECT_NEAR(uv.u.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(uv.u.upperBound, 2.0, 1e-12);
  EXPECT_NEAR(uv.v.upperBound, 4.0, 1e-12);
  // The plane of the box's top face: the edges lying in it give the face.
  const KvGePlane top({1, 1, 6}, KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(top, box, uv, {1e-10, 1e-10}));
  EXPECT_NEAR(uv.u.lowerBound, -1.0, 1e-12);
  EXPECT_NEAR(uv.u.upperBound, 3.0, 1e-12);
  EXPECT_NEAR(uv.v.lowerBound, -1.0, 1e-12);
  EXPECT_NEAR(uv.v.upperBound, 1.0, 1e-12);
  const KvGePlane above({0, 0, 9}, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  EXPECT_FALSE(kvgePlaneUvBoxInBox(above, box, uv, {1e-10, 1e-10}));
  // A diagonal plane x + y + z = 6 cuts a hexagon-like section; every box corner of it is inside.
  const KvGePlane slanted({2, 4, 0}, KvGeVector3d(1, 1, 1));
  ASSERT_TRUE(kvgePlaneUvBoxInBox(slanted, box, uv, {1e-10, 1e-10}));
  EXPECT_TRUE(uv.isBounded());
  EXPECT_LT(uv.u.lowerBound, uv.u.upperBound);
  EXPECT_TRUE(uv.u.contains(slanted.paramOfPoint({2, 4, 0}).x));
  EXPECT_TRUE(uv.v.contains(slanted.paramOfPoint({0, 0, 6}).y));
}

}  // namespace kvgeparamboxroutinestest
