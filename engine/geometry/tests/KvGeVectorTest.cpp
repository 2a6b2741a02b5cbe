#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeErrorRecorder.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvTestSupport.h"

namespace kvgevectortest {

namespace {

constexpr double kPi = std::numbers::pi;

TEST(KvGePoint3d, EqualityComparesSquaredDistanceWithEqualPoint) {
  struct Case {
    KvGeVector3d offset;
    double equalPoint;
    bool equal;
  };
  const Case cases[] = {
      {{1e-10, 0, 0}, 1e-10, true},
      {{1.0000001e-10, 0, 0}, 1e-10, false},
      {{0.7e-10, 0.7e-10, 0}, 1e-10, true},
      {{0.71e-10, 0.71e-10, 0}, 1e-10, false},
      {{0.5, 0, 0}, 0.5, true},
      {{0, 0, 1e-100}, 0.0, false},
      {{0, 0, 1e-300}, 0.0, true},  // the square underflows: exact comparison cannot see it
      {{0, 0, 0}, 0.0, true},
  };
  for (const Case& c : cases) {
    const KvGePoint3d other = KvGePoint3d::kOrigin + c.offset;
    EXPECT_EQ(KvGePoint3d::kOrigin.isEqualTo(other, {1e-10, c.equalPoint}), c.equal)
        << c.offset.x << "," << c.offset.y << "," << c.offset.z;
  }
}

TEST(KvGePoint3d, InequalityIsComponentwiseAtDefaultTolerance) {
  // Three components each 0.9e-10 off: further than 1e-10 in distance, yet equal per component.
  const KvGePoint3d a(1, 1, 1), b(1 + 0.9e-10, 1 + 0.9e-10, 1 + 0.9e-10);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a.isEqualTo(b));
  EXPECT_TRUE(a != KvGePoint3d(1, 1, 1 + 2e-10));
}

TEST(KvGeVector3d, LengthStaysFiniteForHugeComponents) {
  struct Case {
    KvGeVector3d v;
    double length;
  };
  const Case cases[] = {
      {{1e200, 1e200, 0}, 1.4142135623730951e200},
      {{3e300, 4e300, 0}, 5e300},
      {{0, 0, -1.7e308}, 1.7e308},
      {{3, 4, 12}, 13},
      {{0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const double len = c.v.length();
    EXPECT_TRUE(std::isfinite(len));
    EXPECT_NEAR(len / (c.length == 0 ? 1 : c.length), c.length == 0 ? 0 : 1, 1e-15);
  }
  EXPECT_NEAR(KvGeVector2d(3e300, 4e300).length() / 5e300, 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(KvGeVector3d(1e-200, 0, 0).lengthOverflowSafe(), 1e-200);
}

// A vector with a NaN component has no length, wherever the NaN stands; one with an infinite
// component has an infinite length.
TEST(KvGeVector3d, LengthOfANonFiniteVectorIsNotANumberOrInfinite) {
  const double nan = std::nan(""), inf = INFINITY;
  const KvGeVector3d withNaN[] = {
      {nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {1, nan, 2}, {nan, inf, 0}};
  for (const KvGeVector3d& v : withNaN) {
    EXPECT_TRUE(std::isnan(v.length())) << v.x << " " << v.y << " " << v.z;
    EXPECT_TRUE(std::isnan(v.lengthOverflowSafe())) << v.x << " " << v.y << " " << v.z;
  }
  const KvGeVector3d infinite[] = {{inf, 0, 0}, {0, -inf, 1}, {1e300, 0, inf}};
  for (const KvGeVector3d& v : infinite)
    EXPECT_EQ(v.length(), INFINITY) << v.x << " " << v.y;
}

TEST(KvGeVector3d, NormalizeCheckedLeavesTinyVectorWithStatus) {
  KvGeVector3d tiny(1e-11, 0, 0);
  KvGe::ErrorCondition status = KvGe::kOk;
  tiny.normalizeChecked(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::k0This);
  EXPECT_EQ(tiny.x, 1e-11);

  KvGeVector3d v(0, 3, 4);
  v.normalizeChecked(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kOk);
  EXPECT_DOUBLE_EQ(v.y, 0.6);
  EXPECT_DOUBLE_EQ(v.z, 0.8);
  // A tighter tolerance accepts the tiny vector.
  tiny.normalizeChecked({1e-12, 1e-10}, status);
  EXPECT_EQ(status, KvGe::kOk);
  EXPECT_DOUBLE_EQ(tiny.x, 1.0);
}

TEST(KvGeVector3d, MakeUnitOnTinyVectorReportsInvalidInput) {
  KvGeVector3d tiny(1e-11, 0, 0);
  EXPECT_EQ(errorRaisedBy([&] { tiny.makeUnit(); }), eInvalidInput);
  EXPECT_EQ(tiny.x, 1e-11);
  EXPECT_EQ(errorRaisedBy([] { (void)KvGeVector2d(0, 1e-11).unitCopy(); }), eInvalidInput);
  {
    KvGeErrorRecorder recorder;
    tiny.makeUnit();
    EXPECT_EQ(tiny.x, 1e-11);
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eInvalidInput);
  }
  EXPECT_EQ(errorRaisedBy([] { KvGeVector3d(2, 0, 0).makeUnit(); }), eOk);
}

TEST(KvGeVector3d, ParallelAndPerpendicularStatuses) {
  struct Case {
    KvGeVector3d v, w;
    bool parallel, sameDirection, perpendicular;
    KvGe::ErrorCondition status;
  };
  const KvGeVector3d zero;
  const Case cases[] = {
      {zero, zero, true, true, true, KvGe::k0This},
      {zero, {1, 0, 0}, false, false, true, KvGe::k0This},
      {{1, 0, 0}, zero, false, false, true, KvGe::k0Arg1},
      {{1, 0, 0}, {-5, 0, 0}, true, false, false, KvGe::kOk},
      {{1, 2, 3}, {2, 4, 6}, true, true, false, KvGe::kOk},
      {{1, 0, 0}, {0, 0, 7}, false, false, true, KvGe::kOk},
      {{1, 0, 0}, {1, 1e-3, 0}, false, false, false, KvGe::kOk},
  };
  for (const Case& c : cases) {
    KvGe::ErrorCondition status = KvGe::kDegenerateGeometry;
    EXPECT_EQ(c.v.parallelWithin(c.w, kvgeDefaultTolerance, status), c.parallel);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(c.v.sameDirectionWithin(c.w, kvgeDefaultTolerance, status), c.sameDirection);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(c.v.perpendicularWithin(c.w, kvgeDefaultTolerance, status), c.perpendicular);
  }
}

TEST(KvGeVector3d, AngleAroundReferenceCoversFullTurn) {
  struct Case {
    KvGeVector3d from, to, ref;
    double angle;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 3 * kPi / 2},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kPi / 2},
      {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, kPi / 2},
      {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, kPi},
      {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, 0},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.from.angleAroundReference(c.to, c.ref), c.angle, 1e-14);
  }
}

TEST(KvGeVector3d, TurnByRespectsAngleThresholds) {
  KvGeVector3d v(1, 0, 0);
  v.turnBy(kPi / 2, {0, 0, 2});
  EXPECT_NEAR(v.x, 0, 1e-15);
  EXPECT_NEAR(v.y, 1, 1e-15);
  KvGeVector3d w(1, 0, 0);
  w.turnBy(1e-17, {0, 0, 1});
  EXPECT_EQ(w.y, 0.0);
  EXPECT_EQ(errorRaisedBy([&] { w.turnBy(2e10, {0, 0, 1}); }), eInvalidInput);
  EXPECT_EQ(w.x, 1.0);
}

TEST(KvGeVector3d, AnyPerpendicularFollowsArbitraryAxisRule) {
  const KvGeVector3d nearZ = KvGeVector3d(0.01, 0, 1).anyPerpendicular();
  const double n = std::sqrt(1.0001);
  // Below 1/64 the result is (u.z, 0, -u.x) of the unit copy.
  EXPECT_NEAR(nearZ.x, 1 / n, 1e-15);
  EXPECT_NEAR(nearZ.z, -0.01 / n, 1e-15);
  const KvGeVector3d tilted = KvGeVector3d(0.02, 0, 1).anyPerpendicular();
  EXPECT_NEAR(tilted.y, 1.0, 1e-15);
  EXPECT_EQ(KvGeVector3d(0, 2, 0).largestElement(), 1);
  EXPECT_EQ(KvGeVector3d(-3, 2, 0).largestElement(), 0);
  EXPECT_EQ(KvGeVector3d(1, 1, 1).largestElement(), 2);
}

TEST(KvGePoint3d, ApplyMatrixRefusesVanishingWeight) {
  KvGeMatrix3d m;
  m.entry[3][3] = 0.0;
  m.entry[3][0] = 1e-310;  // subnormal weight for x = 1
  KvGePoint3d p(1, 2, 3);
  EXPECT_EQ(errorRaisedBy([&] { p.applyMatrix(m); }), eDegenerateGeometry);
  EXPECT_EQ(p.x, 1.0);
  {
    KvGeErrorRecorder recorder;
    KvGePoint3d q(0, 5, 6);
    q.applyMatrix(m);  // weight exactly 0
    EXPECT_EQ(q.y, 5.0);
    EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eDegenerateGeometry});
  }
  // A well-formed perspective weight divides.
  KvGeMatrix3d persp;
  persp.entry[3][2] = 1.0;  // w = z + 1
  KvGePoint3d r(2, 4, 1);
  r.applyMatrix(persp);
  EXPECT_DOUBLE_EQ(r.x, 1.0);
  EXPECT_DOUBLE_EQ(r.y, 2.0);
  EXPECT_DOUBLE_EQ(r.z, 0.5);
}

TEST(KvGePoint2d, EqualityAndRotation) {
  EXPECT_TRUE(KvGePoint2d(0, 0) == KvGePoint2d(0.7e-10, 0.7e-10));
  EXPECT_TRUE(KvGePoint2d(0, 0) != KvGePoint2d(0, 1.1e-10));
  EXPECT_TRUE(KvGePoint2d(1e200, 0).isWithinDistance({0, 1e200}, 1.5e200));
  KvGePoint2d p(2, 1);
  p.rotateAround(kPi / 2, {1, 1});
  EXPECT_NEAR(p.x, 1, 1e-15);
  EXPECT_NEAR(p.y, 2, 1e-15);
}

TEST(KvGeVector2d, AnglesAndParallelism) {
  EXPECT_NEAR(KvGeVector2d(0, -1).polarAngle(), 3 * kPi / 2, 1e-15);
  EXPECT_NEAR(KvGeVector2d(1, 0).angleBetween({-1, 1e-20}), kPi, 1e-15);
  EXPECT_EQ(KvGeVector2d(0, 0).angleBetween({1, 0}), 0.0);
  KvGe::ErrorCondition status;
  EXPECT_FALSE(KvGeVector2d(0, 0).parallelWithinStatus({1, 0}, kvgeDefaultTolerance, status));
  EXPECT_EQ(status, KvGe::k0This);
  EXPECT_FALSE(KvGeVector2d(1, 0).parallelWithinStatus({0, 0}, kvgeDefaultTolerance, status));
  EXPECT_EQ(status, KvGe::k0Arg1);
  EXPECT_TRUE(KvGeVector2d(1, 1).parallelWithinStatus({-3, -3}, kvgeDefaultTolerance, status));
  EXPECT_EQ(status, KvGe::kOk);
  EXPECT_FALSE(KvGeVector2d(1, 1).sameDirectionWithin({-3, -3}, 1e-10));
}

}  // namespace

}  // namespace kvgevectortest
