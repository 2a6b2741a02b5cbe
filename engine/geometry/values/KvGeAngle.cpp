#include "KvGeAngle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double kvgeNearestEquivalentAngle(double a, double ref) {
  const double gap = std::fabs(a - ref);
  if (!(gap >= std::numbers::pi)) return a;
  const double q = gap / kvgeTwoPi;
  double k = std::floor(q);
  if (q - k >= 0.5) k += 1.0;
  return a > ref ? a - k * kvgeTwoPi : a + k * kvgeTwoPi;
}

double kvgeCircleToEllipseAngle(double a, double ratio) {
  if (std::fabs(a) <= 1e-12) return 0.0;
  if (std::fabs(a - kvgeTwoPi) <= 1e-12) return kvgeTwoPi;
  return kvgeNearestEquivalentAngle(std::atan2(std::sin(a), ratio * std::cos(a)), a);
}

double kvgeShiftIntoPeriod(double low, double high, double value, double period) {
  if (!(period > 0.0) || !std::isfinite(value)) return value;
  double above = value - std::floor((value - low) / period) * period;
  // The quotient is rounded, so the count of periods can be one off either way: a value just
  // below the end of a whole period would otherwise land just below its start.
  if (above < low)
    above += period;
  else if (above - period >= low)
    above -= period;
  if (above <= high) return above;
  const double below = above - period;
  return above - high <= low - below ? above : below;
}

double kvgeNextAngleAtOrAfter(double first, double second) {
  if (second >= first || !std::isfinite(second)) return second;
  const double turns = (first - second) / kvgeTwoPi;
  const double whole = std::floor(turns);
  return second + kvgeTwoPi * (turns == whole ? whole : whole + 1.0);
}

double kvgeArcAngleStep(double x) {
  constexpr double kPi = std::numbers::pi;
  if (x <= 0.0) return kPi / 16.0;
  if (x < 5e-6) return 2.0 * kPi / 1000.0;
  if (1.0 - x <= -1.0) return kPi / 2.0;
  return std::min(2.0 * std::acos(1.0 - x), kPi / 4.0);
}
