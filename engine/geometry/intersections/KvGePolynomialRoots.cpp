#include "KvGePolynomialRoots.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDiscriminantZero = 1e-11;
constexpr double kCoefficientZero = 1e-22;
// Two thirds of pi, the spacing of the trigonometric cubic's three roots.
constexpr double kThirdTurn = 2.0943951023931953;

bool finite(double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Drops roots that overflowed; the order of the others stays.
int32_t keepFinite(double* roots, int32_t count) {
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::isfinite(roots[i])) roots[kept++] = roots[i];
  return kept;
}

int32_t quadratic(double a, double b, bool repeat, double* roots) {
  const double delta = a * a - 4.0 * b;
  if (std::fabs(delta) > kDiscriminantZero) {
    if (delta < 0.0) return 0;
    // The larger root is (sqrt(delta) - a) / 2, the smaller (-a - sqrt(delta)) / 2. The one of
    // larger magnitude adds magnitudes; the other comes from the product b, which keeps the
    // digits of a small root beside a large one.
    const double s = std::sqrt(delta);
    const double big = a >= 0.0 ? 0.5 * (-a - s) : 0.5 * (s - a);
    const double other = b / big;
    roots[0] = std::max(big, other);
    roots[1] = std::min(big, other);
    return 2;
  }
  roots[0] = -0.5 * a;
  if (!repeat) return 1;
  roots[1] = roots[0];
  return 2;
}

// Adds the root 0 to the roots of the factor that remains: first, unless without repeat the
// factor has a root within the zero margin already.
int32_t withZeroRoot(double* factorRoots, int32_t n, bool repeat, double* roots) {
  if (!repeat)
    for (int32_t i = 0; i < n; ++i)
      if (std::fabs(factorRoots[i]) <= kDiscriminantZero) {
        std::copy(factorRoots, factorRoots + n, roots);
        return n;
      }
  roots[0] = 0.0;
  std::copy(factorRoots, factorRoots + n, roots + 1);
  return n + 1;
}

// The two roots 2J - a/3 and -J - a/3 of a cubic with a double root, the second the double one.
int32_t doubleRootCubic(double j, double a, bool repeat, double* roots) {
  roots[0] = 2.0 * j - a / 3.0;
  roots[1] = -j - a / 3.0;
  // J = 0 is a triple root: without repeat it is one root, not two equal ones.
  if (std::fabs(3.0 * j) <= kDiscriminantZero && !repeat) return 1;
  if (!repeat) return 2;
  roots[2] = roots[1];
  return 3;
}

int32_t cubic(double a, double b, double c, bool repeat, double* roots) {
  if (std::fabs(c) <= kCoefficientZero) {
    double rest[2];
    const int32_t n = quadratic(a, b, repeat, rest);
    return withZeroRoot(rest, n, repeat, roots);
  }
  const double q = (3.0 * b - a * a) / 9.0;
  const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  const double q3 = q * q * q;
  const double d = q3 + r * r;
  const double s = std::min(std::fabs(q3), 1.0);
  if (d > kDiscriminantZero * s) {
    const double sign = r < 0.0 ? -1.0 : 1.0;
    const double big = -sign * std::cbrt(std::sqrt(d) + std::fabs(r));
    double x = big - q / big - a / 3.0;
    if (std::fabs(c) <= 1e-5) {
      // A small constant term is where the closed form loses the most digits.
      for (int32_t step = 0; step < 2; ++step) {
        const double f = ((x + a) * x + b) * x + c;
        const double df = (3.0 * x + 2.0 * a) * x + b;
        if (df != 0.0) x -= f / df;
      }
    }
    roots[0] = x;
    return 1;
  }
  if (d < -kDiscriminantZero * s) {
    const double j = std::sqrt(-q);
    const double k = r / (j * q);
    if (-1.0 < k && k < 1.0) {
      const double theta = std::acos(k) / 3.0;
      roots[0] = 2.0 * j * std::cos(theta) - a / 3.0;
      roots[1] = 2.0 * j * std::cos(theta + kThirdTurn) - a / 3.0;
      roots[2] = 2.0 * j * std::cos(theta - kThirdTurn) - a / 3.0;
      return 3;
    }
    return doubleRootCubic(r < 0.0 ? j : -j, a, repeat, roots);
  }
  return doubleRootCubic(q != 0.0 ? r / q : 0.0, a, repeat, roots);
}

int32_t biquadratic(double a, double c, bool repeat, double* roots) {
  double ys[2];
  const int32_t n = quadratic(a, c, repeat, ys);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (ys[i] > kDiscriminantZero) {
      const double x = std::sqrt(ys[i]);
      roots[count++] = x;
      roots[count++] = -x;
    } else if (std::fabs(ys[i]) <= kDiscriminantZero) {
      roots[count++] = 0.0;
    }
  }
  return count;
}

int32_t depressedQuartic(double a, double b, double c, bool repeat, double* roots) {
  if (std::fabs(b) > kDiscriminantZero) {
    double ys[3];
    const int32_t n = cubic(2.0 * a, a * a - 4.0 * c, -b * b, false, ys);
    if (n == 0) return 0;
    const double m = *std::max_element(ys, ys + n);
    if (m < -kCoefficientZero) return 0;
    if (m > kCoefficientZero) {
      const double o = std::sqrt(m);
      const double e = a + m;
      int32_t count = quadratic(o, 0.5 * (e - b / o), repeat, roots);
      const int32_t first = count;
      double second[2];
      const int32_t n2 = quadratic(-o, 0.5 * (e + b / o), repeat, second);
      for (int32_t i = 0; i < n2; ++i) roots[count++] = second[i];
      if (!repeat) {
        for (int32_t i = first; i < count;) {
          const bool seen = std::any_of(roots, roots + first, [&](double x) {
            return std::fabs(x - roots[i]) <= kDiscriminantZero;
          });
          if (seen)
            roots[i] = roots[--count];
          else
            ++i;
        }
      }
      return count;
    }
    // |m| within the margin: the linear term is too small to split the quartic.
  }
  return biquadratic(a, c, repeat, roots);
}

int32_t quartic(double a, double b, double c, double d, bool repeat, double* roots) {
  if (std::fabs(a) <= kDiscriminantZero) return depressedQuartic(b, c, d, repeat, roots);
  if (std::fabs(d) > kDiscriminantZero) {
    const double l = 0.25 * a;
    const double l2 = l * l;
    const int32_t n = depressedQuartic(b - 6.0 * l2, c + 8.0 * l2 * l - 2.0 * b * l,
                                       d + b * l2 - 3.0 * l2 * l2 - c * l, repeat, roots);
    for (int32_t i = 0; i < n; ++i) roots[i] -= l;
    return n;
  }
  double rest[3];
  const int32_t n = cubic(a, b, c, repeat, rest);
  return withZeroRoot(rest, n, repeat, roots);
}

}  // namespace

int32_t kvgeSolveQuadratic(double a, double b, bool repeat, double* roots) {
  if (!finite(a, b)) return 0;
  return keepFinite(roots, quadratic(a, b, repeat, roots));
}

int32_t kvgeSolveCubic(double a, double b, double c, bool repeat, double* roots) {
  if (!finite(a, b, c)) return 0;
  return keepFinite(roots, cubic(a, b, c, repeat, roots));
}

int32_t kvgeSolveDepressedQuartic(double a, double b, double c, bool repeat, double* roots) {
  if (!finite(a, b, c)) return 0;
  return keepFinite(roots, depressedQuartic(a, b, c, repeat, roots));
}

int32_t kvgeSolveQuartic(double a, double b, double c, double d, bool repeat, double* roots) {
  if (!finite(a, b, c, d)) return 0;
  return keepFinite(roots, quartic(a, b, c, d, repeat, roots));
}

int32_t kvgeSolvePolynomial(const double* coefficients, size_t count, bool repeat,
                            double* roots) {
  if (!coefficients || count < 2 || count > 5) return 0;
  // A vanishing leading coefficient leaves the polynomial of the next lower degree.
  while (count >= 2 && std::fabs(coefficients[count - 1]) <= 1e-300) --count;
  if (count < 2) return 0;
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(coefficients[i])) return 0;
  const double lead = coefficients[count - 1];
  const auto c = [&](size_t i) { return coefficients[i] / lead; };
  switch (count) {
    case 2:
      roots[0] = -coefficients[0] / coefficients[1];
      return keepFinite(roots, 1);
    case 3:
      return kvgeSolveQuadratic(c(1), c(0), repeat, roots);
    case 4:
      return kvgeSolveCubic(c(2), c(1), c(0), repeat, roots);
    default:
      return kvgeSolveQuartic(c(3), c(2), c(1), c(0), repeat, roots);
  }
}
