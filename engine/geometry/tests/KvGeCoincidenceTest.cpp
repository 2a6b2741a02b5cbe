#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCoincidence.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;
using P2 = KvGePoint2d;
constexpr double kPi = std::numbers::pi;

KvArray<P3> pointsOf(std::initializer_list<P3> list) {
  KvArray<P3> out;
  for (const P3& p : list) out.pushBack(p);
  return out;
}

TEST(KvGeCoincidence, CirclesCoincideWhateverWayTheyRunAndTransformsAreUndone) {
  const KvGeCircArc3d circle(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0);
  // The same circle turned the other way round.
  const KvGeCircArc3d reversed(P3(1, 2, 3), V3(0, 0, -1), V3(1, 0, 0), 2.0);
  EXPECT_TRUE(kvgeCurves3dCoincide(circle, reversed, 1e-9, 100, nullptr, nullptr));
  const KvGeCircArc3d larger(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0 + 1e-6);
  EXPECT_FALSE(kvgeCurves3dCoincide(circle, larger, 1e-9, 100, nullptr, nullptr));
  EXPECT_TRUE(kvgeCurves3dCoincide(circle, larger, 2e-6, 100, nullptr, nullptr));
  // A half of the circle lies on it, not the other way round; over its range it coincides.
  const KvGeCircArc3d half(P3(1, 2, 3), V3(0, 0, 1), V3(1, 0, 0), 2.0, 0.0, kPi);
  EXPECT_FALSE(kvgeCurves3dCoincide(circle, half, 1e-9, 100, nullptr, nullptr));
  const KvGeParamInterval upper(0.0, kPi);
  EXPECT_TRUE(kvgeCurves3dCoincide(circle, half, 1e-9, 100, &upper, nullptr));
  EXPECT_TRUE(kvgeCurveRangesCoincide(circle, upper, half, upper, 1e-9, 50));
  EXPECT_FALSE(kvgeCurveRangesCoincide(circle, KvGeParamInterval(0.0, 4.0), half, upper, 1e-9,
                                       50));
}

TEST(KvGeCoincidence, PointMatchesMeasureEveryPair) {
  const KvArray<P3> a = pointsOf({P3(0, 0, 0), P3(1, 0, 0), P3(0, 2, 0)});
  KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(V3(0, 0, 1));
  KvArray<P3> b = a;
  kvgeTransformPoints3d(b, shift, false);
  double largest = -1.0;
  EXPECT_FALSE(kvgeMatchPoints3d(a, b, nullptr, 0.5, &largest));
  EXPECT_DOUBLE_EQ(largest, 1.0);
  // The matrix maps the first of each pair.
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, &shift, 1e-15, &largest));
  EXPECT_DOUBLE_EQ(largest, 0.0);
  // Undone by its inverse.
  kvgeTransformPoints3d(b, shift, true);
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, nullptr, 0.0, nullptr));
  // A singular matrix has no inverse: the points stay.
  KvGeMatrix3d flat;
  flat.entry[2][2] = 0.0;
  kvgeTransformPoints3d(b, flat, true);
  EXPECT_TRUE(kvgeMatchPoints3d(a, b, nullptr, 0.0, nullptr));
  // Counts differ, or a distance is not a number: no match.
  const KvArray<P3> shorter = pointsOf({P3(0, 0, 0)});
  EXPECT_FALSE(kvgeMatchPoints3d(a, shorter, nullptr, 1e9, nullptr));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(kvgeMatchPoints3d(pointsOf({P3(nan, 0, 0)}), pointsOf({P3(0, 0, 0)}), nullptr,
                                 1e9, nullptr));
  KvArray<P2> flatA, flatB;
  flatA.pushBack(P2(1, 1));
  flatB.pushBack(P2(3, 1));
  KvGeMatrix2d move;
  move.makeTranslation(KvGeVector2d(2, 0));
  EXPECT_FALSE(kvgeMatchPoints2d(flatA, flatB, nullptr, 1.0));
  EXPECT_TRUE(kvgeMatchPoints2d(flatA, flatB, &move, 0.0));
  kvgeTransformPoints2d(flatB, move, true);
  EXPECT_TRUE(kvgeMatchPoints2d(flatA, flatB, nullptr, 0.0));
}

TEST(KvGeCoincidence, PointsOnCurvesAndBelowPlanes) {
  const KvGeLineSeg3d segment(P3(0, 0, 0), P3(10, 0, 0));
  const KvGeParamInterval firstHalf(0.0, 0.5);
  struct Case {
    P3 point;
    const KvGeParamInterval* range;
    bool on;
  } cases[] = {
      {P3(3, 0, 0), nullptr, true},
      {P3(3, 1e-7, 0), nullptr, false},
      {P3(7, 0, 0), nullptr, true},
      // Beyond the range the nearest point is its end.
      {P3(7, 0, 0), &firstHalf, false},
      {P3(4, 0, 0), &firstHalf, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgePointsOnCurve(pointsOf({c.point}), &segment, c.range, 1e-9), c.on)
        << c.point.x << " " << c.point.y;
  EXPECT_TRUE(kvgePointsOnCurve(KvArray<P3>(), &segment, nullptr, 1e-9));
  EXPECT_FALSE(kvgePointsOnCurve(pointsOf({P3(3, 0, 0)}), nullptr, nullptr, 1e-9));
  const KvArray<P3> cloud = pointsOf({P3(0, 0, 1), P3(5, 5, 2), P3(-3, 1, 3)});
  EXPECT_TRUE(kvgePointsBelowPlane(cloud, P3(0, 0, 3), V3(0, 0, 1), 0.0));
  EXPECT_FALSE(kvgePointsBelowPlane(cloud, P3(0, 0, 2.5), V3(0, 0, 1), 0.0));
  EXPECT_TRUE(kvgePointsBelowPlane(cloud, P3(0, 0, 2.5), V3(0, 0, 1), 0.5));
}

TEST(KvGeCoincidence, PointsProjectByEitherQuery) {
  const KvGeCylinder cylinder(2.0, P3(0, 0, 0), V3(0, 0, 1), V3(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * kPi);
  const KvArray<P3> points = pointsOf({P3(3, 0, 1), P3(0, -1, -2), P3(1, 1, 0)});
  for (int32_t mode : {0, 1}) {
    KvArray<KvGePoint2d> uv;
    KvArray<P3> near;
    ASSERT_TRUE(kvgeProjectPointsOnSurface(&cylinder, points, uv, near, KvGeTolerance{1e-10, 1e-10},
                                           mode, nullptr));
    ASSERT_EQ(near.length(), points.length());
    ASSERT_EQ(uv.length(), points.length());
    for (int32_t i = 0; i < points.length(); ++i) {
      // The nearest point of a cylinder lies on the radial line through the point.
      const P3& p = points[i];
      const double r = std::hypot(p.x, p.y);
      const P3 expected(2.0 * p.x / r, 2.0 * p.y / r, p.z);
      EXPECT_LT(near[i].distanceTo(expected), 1e-9) << mode << " " << i;
      EXPECT_LT(cylinder.evalPoint(uv[i]).distanceTo(near[i]), 1e-9);
    }
  }
  KvArray<KvGePoint2d> uv;
  KvArray<P3> near;
  EXPECT_FALSE(kvgeProjectPointsOnSurface(nullptr, points, uv, near, KvGeTolerance{}, 0, nullptr));
}

}  // namespace
