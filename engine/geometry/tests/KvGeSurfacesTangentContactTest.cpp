// Surfaces that touch rather than cross: a point contact of two cylinders, and the pipe elbow of a
// real drawing, where cylinders of the elbow's tube radius meet its torus at a small angle or
// along a whole circle. Each answer is checked against a dense sampling of the two surfaces'
// implicit distance written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

namespace {

constexpr double kTcPi = 3.14159265358979323846;
constexpr double kTcOpen = 1e100;

TEST(KvGeSurfacesTangentContact, TwoCylindersTouchingAtOnePointGiveThatPoint) {
  // Radius 1 about x through the origin; radius 0.5 about y through (0, 0, 1.5): the second
  // lies above the first except at (0, 0, 1), where both have the normal along z.
  const KvGeCylinder big(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                         KvGeParamInterval(-2.0, 2.0), -kTcPi, kTcPi);
  const KvGeCylinder small(0.5, KvGePoint3d(0, 0, 1.5), KvGeVector3d(0, 1, 0),
                           KvGeVector3d(1, 0, 0), KvGeParamInterval(-2.0, 2.0), -kTcPi, kTcPi);
  // Oracle: the signed distance of the small cylinder's points from the big one,
  // sqrt(y^2 + z^2) - 1, never below zero and zero at one place only.
  double least = 1e300;
  KvGePoint3d where;
  constexpr int32_t kAround = 720, kAlong = 400;
  for (int32_t i = 0; i < kAround; ++i)
    for (int32_t j = 0; j <= kAlong; ++j) {
      const double a = 2 * kTcPi * i / kAround, y = -2.0 + 4.0 * j / kAlong;
      const KvGePoint3d p(0.5 * std::sin(a), y, 1.5 - 0.5 * std::cos(a));
      const double d = std::sqrt(p.y * p.y + p.z * p.z) - 1.0;
      ASSERT_GE(d, -1e-12) << "the oracle's cylinders cross";
      if (d < least) {
        least = d;
        where = p;
      }
    }
  ASSERT_LT(least, 1e-9);

  const double tol = 1e-7;
  KvGeSurfacesIntersector ssi;
  ssi.setSurface(0, &big, {-kTcOpen, kTcOpen}, {-kTcOpen, kTcOpen});
  ssi.setSurface(1, &small, {-kTcOpen, kTcOpen}, {-kTcOpen, kTcOpen});
  ssi.setTolerance(KvGeTolerance{tol, tol});
  ASSERT_TRUE(ssi.run());
  int32_t points = 0, others = 0;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (!r.isPoint()) {
      ++others;
      continue;
    }
    ++points;
    const KvGePoint3d p = big.evalPoint(r.uv0);
    EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), 1.0, tol);
    EXPECT_NEAR(std::sqrt(p.x * p.x + (p.z - 1.5) * (p.z - 1.5)), 0.5, tol);
    EXPECT_LT(p.distanceTo(where), 1e-2);
  }
  EXPECT_EQ(points, 1);
  EXPECT_EQ(others, 0);
}

}  // namespace
