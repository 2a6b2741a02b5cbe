#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "KvGeSinCos.h"

namespace {

// The same double to the last bit; any NaN matches any NaN.
bool sameBits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

void expectAsApart(double angle) {
  double sine = 0.0, cosine = 0.0;
  kvgeSinCos(angle, sine, cosine);
  EXPECT_TRUE(sameBits(sine, std::sin(angle))) << angle;
  EXPECT_TRUE(sameBits(cosine, std::cos(angle))) << angle;
}

}  // namespace

// Surfaces and curves evaluate through it, so a result moved by a last bit would move the
// modeller's bodies and every mesh drawn from them.
TEST(KvGeSinCos, GivesTheBitsOfSinAndCosTakenApart) {
  const double inf = std::numeric_limits<double>::infinity();
  const double angles[] = {0.0,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           1e-300,
                           0.5,
                           0.7853981633974483,
                           1.5707963267948966,
                           3.141592653589793,
                           -2.5,
                           6.283185307179586,
                           105414357.0,
                           1e22,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double angle : angles) expectAsApart(angle);
  // The parameters the modeller meets: within a few turns, and beyond where the reduction of
  // the argument takes its slow path.
  std::mt19937_64 random(172);
  for (const double range : {7.0, 1e3, 1e9}) {
    std::uniform_real_distribution<double> pick(-range, range);
    for (int32_t i = 0; i < 20000; ++i) expectAsApart(pick(random));
  }
}
