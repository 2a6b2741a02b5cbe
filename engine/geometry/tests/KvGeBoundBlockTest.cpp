#include <gtest/gtest.h>

#include <numbers>

#include "KvGeBoundBlock2d.h"
#include "KvGeBoundBlock3d.h"

namespace kvgeboundblocktest {

namespace {

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(KvGeBoundBlock3d, EmptyBoxGrowsToHoldEveryIncludedPoint) {
  KvGeBoundBlock3d block;
  EXPECT_TRUE(block.isBox());
  EXPECT_EQ(block.lowerCorner(), KvGePoint3d(1e20, 1e20, 1e20));
  const KvGePoint3d points[] = {{1, 2, 3}, {-1, 5, 0}, {4, -2, 1}};
  for (const KvGePoint3d& p : points)
    block.includePoint(p);
  EXPECT_EQ(block.lowerCorner(), KvGePoint3d(-1, -2, 0));
  EXPECT_EQ(block.upperCorner(), KvGePoint3d(4, 5, 3));
  EXPECT_EQ(block.centerPoint(), KvGePoint3d(1.5, 1.5, 1.5));
  for (const KvGePoint3d& p : points)
    EXPECT_TRUE(block.isOn(p));
  EXPECT_FALSE(block.isOn(KvGePoint3d(4.1, 0, 0)));

  block.enlargeBy(0.5);
  EXPECT_EQ(block.lowerCorner(), KvGePoint3d(-1.5, -2.5, -0.5));
  EXPECT_TRUE(block.isOn(KvGePoint3d(4.4, 0, 0)));
}

TEST(KvGeBoundBlock3d, ParallelepipedGrowsAlongItsOwnEdges) {
  // A box turned 45 degrees about z.
  const double h = std::numbers::sqrt2 / 2;
  KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGeVector3d(h, h, 0), KvGeVector3d(-h, h, 0),
                         KvGeVector3d(0, 0, 1));
  EXPECT_FALSE(block.isBox());
  const KvGePoint3d corners[] = {{0, 0, 0}, {0, std::numbers::sqrt2, 1}};
  const KvGePoint3d outside[] = {{2, 2, 0.5}, {-1, 1, 0.5}, {0, 0, -3}};
  for (const KvGePoint3d& p : outside) {
    EXPECT_FALSE(block.isOn(p));
    block.includePoint(p);
    EXPECT_TRUE(block.isOn(p, KvGeTolerance{1e-10, 1e-9}));
    for (const KvGePoint3d& c : corners)
      EXPECT_TRUE(block.isOn(c, KvGeTolerance{1e-10, 1e-9}));
  }
  EXPECT_FALSE(block.isBox());
  // Edge directions stay those given.
  KvGePoint3d base;
  KvGeVector3d e1, e2, e3;
  block.getBaseAndEdges(base, e1, e2, e3);
  EXPECT_NEAR(e1.cross(KvGeVector3d(1, 1, 0)).length(), 0.0, 1e-12);
  EXPECT_NEAR(e2.cross(KvGeVector3d(-1, 1, 0)).length(), 0.0, 1e-12);

  // The enclosing box holds every corner of the parallelepiped.
  block.setBoxMode(true);
  EXPECT_TRUE(block.isBox());
  for (const KvGePoint3d& p : outside)
    EXPECT_TRUE(block.isOn(p, KvGeTolerance{1e-10, 1e-9}));
}

TEST(KvGeBoundBlock3d, ApartTestSeparatesOnlyDisjointBlocks) {
  struct Case {
    KvGePoint3d min;
    KvGePoint3d max;
    double tol;
    bool apart;
  };
  const KvGeBoundBlock3d unit(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  const Case cases[] = {
      {{2, 0, 0}, {3, 1, 1}, 1e-10, true},     {{0.5, 0.5, 0.5}, {3, 3, 3}, 1e-10, false},
      {{1, 0, 0}, {2, 1, 1}, 1e-10, false},   // touching
      {{1.05, 0, 0}, {2, 1, 1}, 0.1, false},  // within the tolerance
      {{0, 0, -5}, {1, 1, -1.5}, 1e-10, true},
  };
  for (const Case& c : cases) {
    const KvGeBoundBlock3d other(c.min, c.max);
    EXPECT_EQ(unit.isApartFrom(other, KvGeTolerance{1e-10, c.tol}), c.apart) << c.min.x;
    EXPECT_EQ(other.isApartFrom(unit, KvGeTolerance{1e-10, c.tol}), c.apart) << c.min.x;
  }
  // A turned block is judged by the box around it: never apart while overlapping.
  KvGeBoundBlock3d turned(KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 1.5));
  turned.rotateAbout(0.3, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 1, 1));
  EXPECT_FALSE(turned.isBox());
  EXPECT_FALSE(unit.isApartFrom(turned));
}

TEST(KvGeBoundBlock3d, TransformsMoveTheCorners) {
  KvGeBoundBlock3d block(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
  block.moveBy(KvGeVector3d(1, 1, 1));
  EXPECT_TRUE(block.isBox());
  EXPECT_EQ(block.lowerCorner(), KvGePoint3d(1, 1, 1));
  block.scaleAroundPoint(2.0, KvGePoint3d(1, 1, 1));
  expectNear(block.upperCorner(), KvGePoint3d(3, 5, 7));
  block.rotateAbout(std::numbers::pi, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 1, 0));
  expectNear(block.lowerCorner(), KvGePoint3d(1, 1, 1));
  expectNear(block.upperCorner(), KvGePoint3d(-1, -3, 7));
}

TEST(KvGeBoundBlock2d, BoxAndParallelogramModes) {
  KvGeBoundBlock2d block;
  block.includePoint(KvGePoint2d(2, 1)).includePoint(KvGePoint2d(-1, 4));
  KvGePoint2d lower, upper;
  block.cornerPoints(lower, upper);
  EXPECT_EQ(lower, KvGePoint2d(-1, 1));
  EXPECT_EQ(upper, KvGePoint2d(2, 4));
  EXPECT_TRUE(block.isOn(KvGePoint2d(0, 2)));

  KvGeBoundBlock2d skew(KvGePoint2d(0, 0), KvGeVector2d(2, 0), KvGeVector2d(1, 1));
  EXPECT_FALSE(skew.isAxisAligned());
  EXPECT_TRUE(skew.isOn(KvGePoint2d(2.5, 0.5)));
  EXPECT_FALSE(skew.isOn(KvGePoint2d(0.2, 0.8)));
  skew.includePoint(KvGePoint2d(0.2, 0.8));
  EXPECT_TRUE(skew.isOn(KvGePoint2d(0.2, 0.8), KvGeTolerance{1e-10, 1e-9}));
  skew.setAxisAligned(true);
  skew.cornerPoints(lower, upper);
  EXPECT_NEAR(lower.x, -0.6, 1e-12);
  EXPECT_NEAR(upper.y, 1.0, 1e-12);

  KvGeBoundBlock2d copy(skew);
  EXPECT_TRUE(copy.isEqualTo(skew));
  copy.enlargeBy(1.0);
  EXPECT_FALSE(copy.isEqualTo(skew));
}

}  // namespace

}  // namespace kvgeboundblocktest
