#include "KvGeEllipseNearestPoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "KvGeAngle.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr double kPi = std::numbers::pi;

double distanceSquared(double a, double b, double x, double y, double t) {
  const double dx = a * std::cos(t) - x, dy = b * std::sin(t) - y;
  return dx * dx + dy * dy;
}

// The arc in the first quadrant's reduction: x >= 0, y >= 0, a >= b.
double reducedClosestParam(double a, double b, double x, double y, double s, double e) {
  const auto wrap = [&](double t) { return kvgeWrapIntoRange(t, s, e, kvgeTwoPi); };
  const auto inside = [&](double t) { return s <= t && t <= e; };
  const double nearest = wrap(kvgeEllipseNearestAngle(x, y, a, b));
  if (inside(nearest)) return nearest;
  double best = s, bestValue = distanceSquared(a, b, x, y, s);
  const auto consider = [&](double t, bool mustBeInside) {
    if (mustBeInside && !inside(t)) return;
    const double value = distanceSquared(a, b, x, y, t);
    if (value < bestValue) {
      bestValue = value;
      best = t;
    }
  };
  consider(e, false);
  consider(wrap(-nearest), true);
  double other = 0.0;
  if (y > 1e-100 && kvgeEllipseOtherNormalAngle(x, -y, a, b, other)) consider(wrap(-other), true);
  return best;
}

}  // namespace

double kvgeEllipseClosestParam(double a, double b, double x, double y, double startAngle,
                               double endAngle) {
  // An arc given end first is the same arc; taken as given, no angle would lie inside it.
  if (startAngle > endAngle) std::swap(startAngle, endAngle);
  // Reflections bring the point into the first quadrant and the longer axis onto x; each one
  // is taken at most once, so the reduction ends.
  if (y < 0.0) return -kvgeEllipseClosestParam(a, b, x, -y, -endAngle, -startAngle);
  if (x < 0.0) return kPi - kvgeEllipseClosestParam(a, b, -x, y, kPi - endAngle, kPi - startAngle);
  if (b > a)
    return 0.5 * kPi -
           kvgeEllipseClosestParam(b, a, y, x, 0.5 * kPi - endAngle, 0.5 * kPi - startAngle);
  return reducedClosestParam(a, b, x, y, startAngle, endAngle);
}

double kvgeEllipseNearestAngle(double x, double y, double a, double b) {
  if (!(b > 1e-300)) {
    // A flat ellipse is the segment [-a, a]: the point's foot on it.
    return a > 0.0 ? std::acos(std::clamp(x / a, -1.0, 1.0)) : 0.0;
  }
  const double d = a * a - b * b, g = d / a, k = b / a;
  double t = std::max((a * x - d) / b, y);
  if (t <= 1e-50) {
    // On the major axis inside the evolute, or at the centre.
    if (x < g) {
      const double c = x / g;
      return std::atan2(std::sqrt(std::max(0.0, 1.0 - c * c)), c);
    }
    return 0.0;
  }
  double s = 1.0 / (k * t + g);
  for (int step = 0; step < 100; ++step) {
    const double xs = x * s, yt = y / t;
    const double X = xs * xs, Y = yt * yt;
    const double delta = (X + Y - 1.0) / (2.0 * (X * b * s + Y * a / t));
    if (!(delta > 0.0)) break;
    const double next = t + a * delta;
    if (next == t) break;
    t = next;
    s = 1.0 / (k * t + g);
  }
  return std::atan2(y / t, x * s);
}

bool kvgeEllipseOtherNormalAngle(double x, double y, double a, double b, double& angle) {
  const double d = a * a - b * b;
  if (!(x < d / a && std::fabs(y) < d / b)) return false;
  // Cube roots of negative values too: pow with an exponent of 1/3 gives NaN for them.
  const double f = std::cbrt(a * x / d), g = std::cbrt(-b * y / d);
  const double h = std::sqrt(f * f + g * g);
  if (!(h > 1e-100) || 1.0 / h <= 1.0) return false;
  const double phi = std::atan2(g / h, f / h);
  // Bisection on m = tan(t / 2) for the sign change of the normal condition.
  double lo = 0.5 * phi, hi = 1.0, m = 0.5 * (lo + hi);
  for (int step = 0; step < 100; ++step) {
    const double m2 = m * m;
    const double cx = a * (1.0 - m2) / (1.0 + m2), cy = 2.0 * b * m / (1.0 + m2);
    if ((y - cy) * cx / (a * a) - (x - cx) * cy / (b * b) < 0.0)
      hi = m;
    else
      lo = m;
    const double next = 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) break;
    m = next;
  }
  angle = 2.0 * std::atan(m);
  return true;
}
