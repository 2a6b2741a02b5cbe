#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "KvGeEllipseNearestPoint.h"

namespace kvgeellipsenearestpointtest {

namespace {

constexpr double kPi = std::numbers::pi;

double distance(double a, double b, double x, double y, double t) {
  return std::hypot(a * std::cos(t) - x, b * std::sin(t) - y);
}

// Seeded random ellipses, points (inside, outside, near the axes and the centre) and arcs: the
// answer lies on the arc and is never farther than the best of 20,000 samples of it.
TEST(KvGeEllipseNearestPoint, NoFartherThanADenseSample) {
  std::mt19937_64 random(43104);
  std::uniform_real_distribution<double> radius(0.1, 5.0), coordinate(-6.0, 6.0),
      start(-3 * kPi, 3 * kPi), sweep(0.01, 2 * kPi);
  for (int trial = 0; trial < 2000; ++trial) {
    const double a = radius(random), b = trial % 7 == 0 ? a : radius(random);
    double x = coordinate(random), y = coordinate(random);
    if (trial % 5 == 1) y = 0.0;           // on the major axis
    if (trial % 5 == 2) x *= 1e-3;          // near the minor axis
    if (trial % 11 == 3) x = y = 0.0;       // the centre
    const double s = start(random), e = s + sweep(random);
    const double t = kvgeEllipseClosestParam(a, b, x, y, s, e);
    SCOPED_TRACE(trial);
    ASSERT_TRUE(std::isfinite(t));
    EXPECT_GE(t, s - 1e-12);
    EXPECT_LE(t, e + 1e-12);
    double best = 1e300;
    for (int i = 0; i <= 20000; ++i) best = std::min(best, distance(a, b, x, y, s + (e - s) * i / 20000.0));
    EXPECT_LE(distance(a, b, x, y, t), best + 1e-9);
  }
}

TEST(KvGeEllipseNearestPoint, TableOfEdgeCases) {
  struct Case {
    double a, b, x, y, s, e, expected;
  };
  const Case cases[] = {
      {3, 1, 0, 5, -kPi, kPi, kPi / 2},          // above on the minor axis
      {3, 1, 0, -5, -kPi, kPi, -kPi / 2},        // below
      {3, 1, 7, 0, -kPi, kPi, 0},                 // beyond the end of the major axis
      {3, 1, 0, 5, 1.5 * kPi, 2.5 * kPi, 2.5 * kPi},  // an arc beyond [-pi, pi]: its nearer end
      {3, 1, 0, -5, 1.5 * kPi, 2.5 * kPi, 1.5 * kPi},
      {2, 2, 0, 0, 0, kPi, 0},                    // the centre of a circle: finite, an end
      {1, 3, 0, 5, -kPi, kPi, kPi / 2},           // the longer axis along y
      {3, 1, 0, 5, kPi, -kPi, kPi / 2},           // an arc given end first: the same arc
      {3, 1, 0, -5, 2.5 * kPi, 1.5 * kPi, 1.5 * kPi},
      {3, 0, 1, 2, -kPi, kPi, std::acos(1.0 / 3.0)},  // a flat ellipse: the foot on its segment
      {3, 0, -1, -2, -kPi, kPi, -std::acos(-1.0 / 3.0)},
  };
  for (const Case& c : cases) {
    const double t = kvgeEllipseClosestParam(c.a, c.b, c.x, c.y, c.s, c.e);
    EXPECT_NEAR(t, c.expected, 1e-12) << c.a << " " << c.b << " " << c.x << " " << c.y;
  }
  // On the major axis inside the evolute the nearest point is off the axis, where the circle of
  // curvature's centre g = (a^2 - b^2) / a says; beyond g the axis end itself.
  const double c = 1.0 / (8.0 / 3.0);
  EXPECT_NEAR(kvgeEllipseNearestAngle(1, 0, 3, 1), std::atan2(std::sqrt(1 - c * c), c), 1e-12);
  EXPECT_EQ(kvgeEllipseNearestAngle(2.9, 0, 3, 1), 0.0);
  EXPECT_NEAR(kvgeEllipseNearestAngle(0, 0, 3, 1), kPi / 2, 1e-12);
  // A point inside the evolute has a second normal foot; the cube root of the negative value
  // must not give NaN.
  double other = 0.0;
  ASSERT_TRUE(kvgeEllipseOtherNormalAngle(0.5, 0.2, 3, 1, other));
  EXPECT_TRUE(std::isfinite(other));
  // The foot: the normal of the ellipse there runs through the point.
  const double cx = 3 * std::cos(other), cy = std::sin(other);
  EXPECT_NEAR((0.2 - cy) * cx / 9 - (0.5 - cx) * cy, 0.0, 1e-9);
  EXPECT_FALSE(kvgeEllipseOtherNormalAngle(5, 0.1, 3, 1, other));
}

}  // namespace

}  // namespace kvgeellipsenearestpointtest
