#include "KvGeAngle.h"

#include <cmath>
#include <numbers>

double kvgeNearestEquivalentAngle(double a, double ref) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const double gap = std::fabs(a - ref);
  if (!(gap >= std::numbers::pi)) return a;
  const double q = gap / kTwoPi;
  double k = std::floor(q);
  if (q - k >= 0.5) k += 1.0;
  return a > ref ? a - k * kTwoPi : a + k * kTwoPi;
}

double kvgeCircleToEllipseAngle(double a, double ratio) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  if (std::fabs(a) <= 1e-12) return 0.0;
  if (std::fabs(a - kTwoPi) <= 1e-12) return kTwoPi;
  return kvgeNearestEquivalentAngle(std::atan2(std::sin(a), ratio * std::cos(a)), a);
}
