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
