#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KvGeLinearPrimitives.h"

namespace kvgelinearprimitivestest {

namespace {

const KvGeTolerance kTol{1e-10, 1e-6};

double distanceToLine(const KvGePoint3d& q, const KvGePoint3d& p, const KvGeVector3d& unit) {
  const KvGeVector3d w = q - p;
  return (w - unit * w.dotProduct(unit)).length();
}

}  // namespace

TEST(KvGeLinearPrimitives, ClipsLineByBoxSlabByslab) {
  struct Case {
    KvGePoint3d point;
    KvGeVector3d direction;
    bool hit;
    double lower, upper;
  };
  const KvGePoint3d lo(0, 0, 0), hi(1, 2, 3);
  const Case cases[] = {
      {{-1, 0.5, 0.5}, {1, 0, 0}, true, 1, 2},
      {{2, 1, 1}, {-2, 0, 0}, true, 0.5, 1},
      // Parallel to the x faces and outside that slab: the other axes alone decide.
      {{5, -1, 1}, {0, 1, 0}, true, 1, 3},
      {{0, 0, 0}, {1, 1, 1}, true, 0, 1},
      {{0, 3, 0}, {1, -1, 0}, true, 1, 1},
      {{0, 4, 0}, {1, -1, 0}, false, 0, 0},
      {{0, 0, 0}, {0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    KvGeRange range{-7, -7};
    EXPECT_EQ(kvgeClipLineByBox3d(c.point, c.direction, lo, hi, 1e-12, &range), c.hit);
    if (c.hit) {
      EXPECT_NEAR(range.lowerBound, c.lower, 1e-12);
      EXPECT_NEAR(range.upperBound, c.upper, 1e-12);
    }
    KvGeRange flat{-7, -7};
    const bool hit2d = kvgeClipLineByBox2d({c.point.x, c.point.y}, {c.direction.x, c.direction.y},
                                          {lo.x, lo.y}, {hi.x, hi.y}, 1e-12, &flat);
    if (c.direction.x != 0.0 || c.direction.y != 0.0) {
      // The 2d box is the 3d one without its z slab, so it clips no less.
      if (c.hit) EXPECT_TRUE(hit2d);
      if (hit2d && c.hit) EXPECT_LE(flat.lowerBound, range.lowerBound + 1e-12);
    } else {
      EXPECT_FALSE(hit2d);
    }
  }
}

TEST(KvGeLinearPrimitives, SkewLinesMeetOnlyWithinTheDistanceTolerance) {
  const double distance = 1e-6;
  const KvGeTolerance tol{1e-10, distance};
  for (double gap : {2.0 * distance, 0.5 * distance}) {
    bool parallel = true;
    KvGePoint3d point(9, 9, 9);
    const bool met = kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {3, -1, gap}, {0, 1, 0}, tol,
                                        parallel, point);
    EXPECT_EQ(met, gap < distance);
    EXPECT_FALSE(parallel);
    if (met) EXPECT_TRUE(point.isEqualTo({3, 0, 0.5 * gap}, {1e-12, 1e-12}));
  }
  bool parallel = false;
  KvGePoint3d untouched(9, 9, 9);
  EXPECT_TRUE(kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {5, 0.5 * distance, 0}, {-1, 0, 0}, tol,
                                 parallel, untouched));
  EXPECT_TRUE(parallel);
  EXPECT_TRUE(untouched.isEqualTo({9, 9, 9}));
  EXPECT_FALSE(kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {1, 0, 0}, tol, parallel,
                                  untouched));
}

TEST(KvGeLinearPrimitives, RandomCrossingLinesMeetAtTheirCommonPoint) {
  std::mt19937 random(1181);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  for (int i = 0; i < 500; ++i) {
    const KvGePoint3d common(coordinate(random), coordinate(random), coordinate(random));
    KvGeVector3d d1(coordinate(random), coordinate(random), coordinate(random));
    KvGeVector3d d2(coordinate(random), coordinate(random), coordinate(random));
    d1.normalizeGetLength(1e-300);
    d2.normalizeGetLength(1e-300);
    if (d1.cross(d2).length() < 1e-3) continue;
    const KvGePoint3d p1 = common - d1 * coordinate(random), p2 = common + d2 * coordinate(random);
    bool parallel = true;
    KvGePoint3d point;
    ASSERT_TRUE(kvgeIntersectLines(p1, d1, p2, d2, kTol, parallel, point));
    EXPECT_FALSE(parallel);
    EXPECT_LT(point.distanceTo(common), 1e-9);
    KvGePoint3d a, b;
    kvgeClosestPointsOfLines(p1, d1, p2, d2, 1e-10, a, b);
    EXPECT_LT(a.distanceTo(common), 1e-9);
    EXPECT_LT(b.distanceTo(common), 1e-9);
  }
}

TEST(KvGeLinearPrimitives, ClosestPointsOfParallelLinesAreChosenSymmetrically) {
  KvGePoint3d a, b;
  kvgeClosestPointsOfLines({0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {1, 0, 0}, 1e-10, a, b);
  EXPECT_TRUE(a.isEqualTo({2, 0, 0}));
  EXPECT_TRUE(b.isEqualTo({2, 1, 0}));
  kvgeClosestPointsOfLines({1, 2, 3}, {0, 0, 0}, {4, 5, 6}, {0, 0, 0}, 1e-10, a, b);
  EXPECT_TRUE(a.isEqualTo({1, 2, 3}));
  EXPECT_TRUE(b.isEqualTo({4, 5, 6}));
}

TEST(KvGeLinearPrimitives, LinesCoincideWhenParallelAndOnOneLine) {
  EXPECT_TRUE(kvgeLinesCoincide({0, 0, 0}, {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, kTol));
  EXPECT_TRUE(kvgeLinesCoincide({0, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}, kTol));
  EXPECT_FALSE(kvgeLinesCoincide({0, 0, 0}, {3, 1, 0}, {1, 0, 0}, {1, 0, 0}, kTol));
  EXPECT_FALSE(kvgeLinesCoincide({0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 0, 0}, kTol));
}

TEST(KvGeLinearPrimitives, LineAgainstPlane) {
  bool inPlane = true;
  KvGePoint3d point(9, 9, 9);
  ASSERT_TRUE(kvgeIntersectLinePlane({0, 0, 2}, {0, 0, 1}, {1, 1, 0}, {0, 0.5, 1}, kTol, inPlane,
                                     point));
  EXPECT_FALSE(inPlane);
  EXPECT_TRUE(point.isEqualTo({1, 2, 2}));
  point = {9, 9, 9};
  EXPECT_TRUE(
      kvgeIntersectLinePlane({0, 0, 2}, {0, 0, 1}, {1, 1, 2}, {1, 1, 0}, kTol, inPlane, point));
  EXPECT_TRUE(inPlane);
  EXPECT_TRUE(point.isEqualTo({9, 9, 9}));
  EXPECT_FALSE(
      kvgeIntersectLinePlane({0, 0, 2}, {0, 0, 1}, {1, 1, 3}, {1, 1, 0}, kTol, inPlane, point));
  EXPECT_FALSE(inPlane);
}

TEST(KvGeLinearPrimitives, PlanesMeetInALineOnBoth) {
  std::mt19937 random(44145);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  for (int i = 0; i < 300; ++i) {
    const KvGePoint3d o1(coordinate(random), coordinate(random), coordinate(random));
    const KvGePoint3d o2(coordinate(random), coordinate(random), coordinate(random));
    const KvGeVector3d n1(coordinate(random), coordinate(random), coordinate(random));
    const KvGeVector3d n2(coordinate(random), coordinate(random), coordinate(random));
    if (n1.cross(n2).length() < 1e-2 || n1.length() < 0.1 || n2.length() < 0.1) continue;
    bool coplanar = true;
    KvGePoint3d point;
    KvGeVector3d direction;
    ASSERT_TRUE(kvgeIntersectPlanes(o1, n1, o2, n2, kTol, coplanar, point, direction));
    EXPECT_FALSE(coplanar);
    EXPECT_NEAR(direction.length(), 1.0, 1e-12);
    for (double t : {-3.0, 0.0, 4.0}) {
      const KvGePoint3d q = point + direction * t;
      EXPECT_NEAR((q - o1).dotProduct(n1) / n1.length(), 0.0, 1e-9);
      EXPECT_NEAR((q - o2).dotProduct(n2) / n2.length(), 0.0, 1e-9);
    }
  }
  bool coplanar = false;
  KvGePoint3d point;
  KvGeVector3d direction;
  EXPECT_TRUE(kvgeIntersectPlanes({0, 0, 1}, {0, 0, 1}, {5, 5, 1}, {0, 0, -2}, kTol, coplanar,
                                  point, direction));
  EXPECT_TRUE(coplanar);
  EXPECT_FALSE(kvgeIntersectPlanes({0, 0, 1}, {0, 0, 1}, {5, 5, 2}, {0, 0, 1}, kTol, coplanar,
                                   point, direction));
  EXPECT_FALSE(coplanar);
}

TEST(KvGeLinearPrimitives, PointOnLineAndPlane) {
  const KvGePoint3d foot = kvgeProjectPointOnLine({3, 4, 5}, {0, 0, 0}, {0, 2, 0}, 1e-10);
  EXPECT_TRUE(foot.isEqualTo({0, 4, 0}));
  EXPECT_NEAR(distanceToLine({3, 4, 5}, {0, 0, 0}, {0, 1, 0}), foot.distanceTo({3, 4, 5}), 1e-12);
  EXPECT_TRUE(kvgeIsPointOnLine({0, 7, 1e-7}, {0, 0, 0}, {0, 3, 0}, 1e-6));
  EXPECT_FALSE(kvgeIsPointOnLine({0, 7, 1e-5}, {0, 0, 0}, {0, 3, 0}, 1e-6));
  EXPECT_TRUE(kvgeIsPointOnPlane({4, -2, 1 + 1e-7}, {0, 0, 1}, {0, 0, 5}, 1e-6));
  EXPECT_FALSE(kvgeIsPointOnPlane({4, -2, 1 + 1e-5}, {0, 0, 1}, {0, 0, 5}, 1e-6));
}

TEST(KvGeLinearPrimitives, HostileCoordinatesAnswerFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf, 1e300}) {
    bool flag = false;
    KvGePoint3d point(7, 7, 7);
    KvGeVector3d direction;
    KvGeRange range{7, 7};
    EXPECT_FALSE(kvgeClipLineByBox3d({bad, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1e-12, &range))
        << bad;
    // A huge direction component is no fault of the slab method: it clips to a tiny range.
    if (std::isfinite(bad))
      EXPECT_TRUE(kvgeClipLineByBox3d({0, 0, 0}, {1, bad, 1}, {0, 0, 0}, {1, 1, 1}, 1e-12));
    else
      EXPECT_FALSE(kvgeClipLineByBox3d({0, 0, 0}, {1, bad, 1}, {0, 0, 0}, {1, 1, 1}, 1e-12,
                                       &range));
    EXPECT_FALSE(
        kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {bad, 1, 0}, {0, 1, 0}, kTol, flag, point));
    EXPECT_FALSE(
        kvgeIntersectLinePlane({0, 0, 0}, {0, 0, 1}, {0, 0, bad}, {0, 1, 1}, kTol, flag, point));
    EXPECT_FALSE(kvgeIntersectPlanes({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {bad, 1, 0}, kTol, flag,
                                     point, direction));
    EXPECT_FALSE(kvgeLinesCoincide({0, 0, 0}, {bad, 0, 0}, {1, 0, 0}, {1, 0, 0}, kTol));
    EXPECT_EQ(range.lowerBound, 7);
    EXPECT_TRUE(point.isEqualTo({7, 7, 7}));
  }
}

}  // namespace kvgelinearprimitivestest

namespace kvgelinearprimitivestest {

// Each primitive's tolerance, not exact zero, decides what counts as parallel or as no slab.
TEST(KvGeLinearPrimitives, TolerancesDecideParallelAndSkippedAxes) {
  KvGeRange range{-7, -7};
  // A y component below the clip tolerance imposes no slab, though the line lies outside it.
  EXPECT_TRUE(kvgeClipLineByBox3d({-1, 5, 0.5}, {1, 1e-4, 0}, {0, 0, 0}, {1, 2, 3}, 1e-3, &range));
  EXPECT_NEAR(range.lowerBound, 1, 1e-12);
  EXPECT_NEAR(range.upperBound, 2, 1e-12);
  KvGeRange flat{-7, -7};
  EXPECT_TRUE(kvgeClipLineByBox2d({-1, 5}, {1, 1e-4}, {0, 0}, {1, 2}, 1e-3, &flat));
  EXPECT_NEAR(flat.lowerBound, 1, 1e-12);
  EXPECT_NEAR(flat.upperBound, 2, 1e-12);
  EXPECT_FALSE(kvgeClipLineByBox2d({-1, 5}, {1, 1e-4}, {0, 0}, {1, 2}, 1e-5, &flat));

  const KvGeTolerance loose{1e-3, 1e-6};
  bool flag = false;
  KvGePoint3d point(9, 9, 9);
  // Directions 1e-4 apart are parallel under an angle tolerance of 1e-3: no crossing point.
  EXPECT_TRUE(kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {1, 1e-4, 0}, loose, flag, point));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(point.isEqualTo({9, 9, 9}));
  EXPECT_TRUE(kvgeIntersectLines({0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {1, 1e-4, 0}, kTol, flag, point));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(point.isEqualTo({5, 0, 0}, {1e-9, 1e-9}));

  point = KvGePoint3d(9, 9, 9);
  EXPECT_TRUE(kvgeIntersectLinePlane({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, {1, 0, 1e-4}, loose, flag,
                                     point));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(point.isEqualTo({9, 9, 9}));

  KvGeVector3d direction;
  EXPECT_TRUE(kvgeIntersectPlanes({0, 0, 0}, {0, 0, 1}, {4, 4, 0}, {0, 1e-4, 1}, loose, flag,
                                  point, direction));
  EXPECT_TRUE(flag);

  // Nearly parallel for the closest points' tolerance: the feet are taken symmetrically, not from
  // the far-off crossing at x = -96.
  KvGePoint3d a, b;
  kvgeClosestPointsOfLines({0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {1, 0.01, 0}, 0.1, a, b);
  EXPECT_NEAR(a.x, 4.0 / 2.0001, 1e-9);
  EXPECT_NEAR(b.x, 4.0 - 4.01 / 2.0001, 1e-9);
  kvgeClosestPointsOfLines({0, 0, 0}, {1, 0, 0}, {4, 1, 0}, {1, 0.01, 0}, 1e-6, a, b);
  EXPECT_NEAR(a.x, -96, 1e-6);
  EXPECT_NEAR(b.y, 0, 1e-9);
}

}  // namespace kvgelinearprimitivestest
