#include "KvGePoleLeavingDirection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeSphere.h"

namespace {

constexpr double kPoleTestPi = std::numbers::pi;

// A sphere of radius 2 about the z axis: u the latitude, v the longitude in [-pi, pi].
const KvGeSphere& poleSphere() {
  static const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                 KvGeVector3d(1, 0, 0), -kPoleTestPi / 2, kPoleTestPi / 2,
                                 -kPoleTestPi, kPoleTestPi);
  return sphere;
}

}  // namespace

TEST(KvGePoleLeavingDirection, LeavesTheNorthPoleAlongTheMeridianOfTheTangent) {
  const KvGeSphere& sphere = poleSphere();
  const KvGePoint2d pole(kPoleTestPi / 2, 0.3);
  for (const double longitude : {-2.9, -1.0, 0.0, 0.2, 1.234, 2.5, 3.1}) {
    // A curve leaving the pole over that meridian has this tangent.
    const KvGeVector3d tangent(3 * std::cos(longitude), 3 * std::sin(longitude), 0);
    double parameter = 0;
    const KvGeVector2d step =
        kvgeMatchDerivativeAlongIso(sphere, pole, tangent, 0, true, parameter);
    EXPECT_NEAR(parameter, longitude, 0.02) << longitude;
    // Going down in latitude, at the rate that reproduces the tangent.
    EXPECT_LT(step.x, 0.0);
    EXPECT_EQ(step.y, 0.0);
    KvArray<KvGeVector3d> derivatives;
    KvGePoint3d p;
    sphere.evalPointDerivs(p, KvGePoint2d(kPoleTestPi / 2, parameter), 1, derivatives);
    const KvGeVector3d reproduced = derivatives[0] * step.x;
    EXPECT_LT((reproduced - tangent).length(), 0.05 * tangent.length()) << longitude;
  }
}

TEST(KvGePoleLeavingDirection, AVectorAgainstEveryDerivativeGivesNoStepAtTheFirstSample) {
  double parameter = 99;
  const KvGeVector2d step = kvgeMatchDerivativeAlongIso(
      poleSphere(), KvGePoint2d(kPoleTestPi / 2, 0.0), KvGeVector3d(0, 0, 1), 0, true, parameter);
  EXPECT_EQ(step.x, 0.0);
  EXPECT_EQ(step.y, 0.0);
  EXPECT_EQ(parameter, -kPoleTestPi);
}

TEST(KvGePoleLeavingDirection, NegateFlipsTheDerivativesAndTheStep) {
  const KvGePoint2d pole(-kPoleTestPi / 2, 0.0);
  const KvGeVector3d v(0.3, -1.0, 0.0);
  double t1 = 0, t2 = 0;
  const KvGeVector2d a = kvgeMatchDerivativeAlongIso(poleSphere(), pole, v, 0, true, t1);
  const KvGeVector2d b = kvgeMatchDerivativeAlongIso(poleSphere(), pole, -v, 0, false, t2);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(a.x, -b.x);
  EXPECT_NE(a.x, 0.0);
}

TEST(KvGePoleLeavingDirection, RefusesABadDirectionAndInputsThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double parameter = 0;
  const struct {
    KvGePoint2d uv;
    KvGeVector3d v;
    int32_t k;
  } cases[] = {
      {{0, 0}, {1, 0, 0}, 2},
      {{0, 0}, {1, 0, 0}, -1},
      {{nan, 0}, {1, 0, 0}, 0},
      {{0, 1e300}, {1, 0, 0}, 0},
      {{0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}, 1},
  };
  for (const auto& c : cases) {
    try {
      kvgeMatchDerivativeAlongIso(poleSphere(), c.uv, c.v, c.k, false, parameter);
      ADD_FAILURE() << c.k;
    } catch (const KvError& e) {
      EXPECT_EQ(e.context()->previous()->resultCode(), eInvalidInput);
    }
  }
}

TEST(KvGePoleLeavingDirection, MovingOffAPoleLandsOnTheCurvesMeridian) {
  const KvGeSphere& sphere = poleSphere();
  for (const double pole : {1.0, -1.0}) {
    // The pole's uv with a free coordinate far from any of the meridians below.
    const KvGePoint2d uv(pole * kPoleTestPi / 2, 2.7);
    const KvGePoint3d top(0, 0, 2 * pole);
    for (const double longitude : {-2.9, -1.0, 0.2, 1.234, 2.5}) {
      // A curve through the pole at speed 3 along that meridian's tangent.
      const KvGeVector3d tangent(3 * std::cos(longitude), 3 * std::sin(longitude), 0);
      for (const double start : {1e-9, 1e-4}) {
        KvGePoint2d out;
        ASSERT_TRUE(kvgeMoveOffPole(out, sphere, uv, tangent, 0, pole > 0, start));
        // Onto the meridian far closer than the sixteen samples alone tell.
        EXPECT_NEAR(out.y, longitude, 1e-7) << longitude;
        // Off the pole into the surface, where the curve is after start: 3 start units away,
        // and the sphere bends away from the tangent by (3 start)^2 / (2 r) only.
        EXPECT_LT(pole * out.x, kPoleTestPi / 2);
        const double reach = 3 * start;
        EXPECT_NEAR(sphere.evalPoint(out).distanceTo(top + tangent * start), 0.0,
                    reach * reach + 1e-15);
      }
    }
    // Straight out of the sphere: nothing along the pole line leads there.
    KvGePoint2d out(9, 9);
    EXPECT_FALSE(kvgeMoveOffPole(out, sphere, uv, KvGeVector3d(0, 0, pole), 0, pole > 0, 1e-6));
    EXPECT_EQ(out.x, uv.x);
    EXPECT_EQ(out.y, uv.y);
  }
  KvGePoint2d out;
  EXPECT_THROW(kvgeMoveOffPole(out, sphere, KvGePoint2d(kPoleTestPi / 2, 0), KvGeVector3d(1, 0, 0),
                               0, true, std::numeric_limits<double>::quiet_NaN()),
               KvError);
}
