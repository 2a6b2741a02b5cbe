#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvGePolynomialRoots.h"

namespace kvgepolynomialrootstest {

namespace {

std::vector<double> sorted(const double* roots, int32_t n) {
  std::vector<double> v(roots, roots + n);
  std::sort(v.begin(), v.end());
  return v;
}

// Coefficients c0..cn, lowest power first, of the product of (x - r) over the roots.
std::vector<double> fromRoots(const std::vector<double>& rs) {
  std::vector<double> c{1.0};
  for (double r : rs) {
    std::vector<double> next(c.size() + 1, 0.0);
    for (size_t i = 0; i < c.size(); ++i) {
      next[i + 1] += c[i];
      next[i] -= r * c[i];
    }
    c = next;
  }
  return c;
}

TEST(KvGePolynomialRoots, TableOfEdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> coefficients;  // lowest power first
    bool repeat;
    std::vector<double> expected;      // sorted
  };
  const Case cases[] = {
      {"(x-1)^2", {1, -2, 1}, false, {1}},
      {"(x-1)^2 repeated", {1, -2, 1}, true, {1, 1}},
      {"cubic with roots 1 2 3", {-6, 11, -6, 1}, false, {1, 2, 3}},
      {"x^3", {0, 0, 0, 1}, false, {0}},
      {"x^3 repeated", {0, 0, 0, 1}, true, {0, 0, 0}},
      {"(x-1)^3", {-1, 3, -3, 1}, false, {1}},
      {"(x-1)^2 (x+2)", {2, -3, 0, 1}, false, {-2, 1}},
      {"(x-1)^2 (x+2) repeated", {2, -3, 0, 1}, true, {-2, 1, 1}},
      {"x^3 - x: zero and the quadratic", {0, -1, 0, 1}, false, {-1, 0, 1}},
      {"x^4 - 5x^2 + 4", {4, 0, -5, 0, 1}, false, {-2, -1, 1, 2}},
      {"(x-1)(x-2)(x-3)(x-4)", {24, -50, 35, -10, 1}, false, {1, 2, 3, 4}},
      {"x^4 + 1: none", {1, 0, 0, 0, 1}, false, {}},
      {"x^2 + 1: none", {1, 0, 1}, false, {}},
      {"linear", {3, 2}, false, {-1.5}},
      {"x (x-1)(x-2)(x-3)", {0, -6, 11, -6, 1}, false, {0, 1, 2, 3}},
      {"depressed quartic with a linear term", {-3, 2, 0, 0, 1}, false, {-1.5747430738870216, 1}},
      {"length 1", {5}, false, {}},
      {"length 6", {1, 2, 3, 4, 5, 6}, false, {}},
      // A vanishing leading coefficient lowers the degree instead of giving NaN roots.
      {"quadratic with zero lead", {-6, 3, 0}, false, {2}},
      {"cubic with zero lead", {-6, 11, -6, 1, 0}, false, {1, 2, 3}},
      {"tiny lead", {2, -3, 1, 1e-301}, false, {1, 2}},
      {"constant only after reduction", {4, 0}, false, {}},
      {"x^4 - x^2: a zero root of the biquadratic", {0, 0, -1, 0, 1}, false, {-1, 0, 1}},
      {"x^2 (x-1)(x-2): zero and the cubic", {0, 0, 2, -3, 1}, false, {0, 1, 2}},
      // Factored as (x-1)(x-2) times (x-1)(x+4): the root of both factors once.
      {"(x-1)^2 (x-2)(x+4)", {-8, 18, -11, 0, 1}, false, {-4, 1, 2}},
      {"(x-1)^2 (x-2)(x+4) repeated", {-8, 18, -11, 0, 1}, true, {-4, 1, 1, 2}},
      {"NaN coefficient", {1, std::numeric_limits<double>::quiet_NaN(), 1}, false, {}},
      {"infinite coefficient", {1, std::numeric_limits<double>::infinity(), 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double roots[4] = {99, 99, 99, 99};
    const int32_t n = kvgeSolvePolynomial(c.coefficients.data(), c.coefficients.size(),
                                          c.repeat, roots);
    ASSERT_EQ(n, int32_t(c.expected.size()));
    const std::vector<double> got = sorted(roots, n);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(got[size_t(i)], c.expected[size_t(i)], 1e-9);
  }
}

TEST(KvGePolynomialRoots, QuadraticOrderAndSmallRootDigits) {
  double roots[2];
  ASSERT_EQ(kvgeSolveQuadratic(-3, 2, false, roots), 2);
  EXPECT_EQ(roots[0], 2.0);  // (sqrt(delta) - a) / 2 first
  EXPECT_EQ(roots[1], 1.0);
  // x^2 - 1e8 x + 1: the small root 1e-8 keeps its digits.
  ASSERT_EQ(kvgeSolveQuadratic(-1e8, 1, false, roots), 2);
  EXPECT_NEAR(roots[0], 1e8, 1e-7);
  EXPECT_NEAR(roots[1], 1e-8, 1e-22);
  // A discriminant within the margin is a double root.
  ASSERT_EQ(kvgeSolveQuadratic(2, 1 - 1e-13, false, roots), 1);
  EXPECT_EQ(roots[0], -1.0);
}

TEST(KvGePolynomialRoots, HugeCoefficientsGiveFiniteRootsOnly) {
  const double hostile[][5] = {{1e300, 1e300, 1, 1e300, 1},
                               {1, -1e300, 1e300, 0, 1},
                               {-1e300, 0, 1e300, 1e300, 1}};
  for (const auto& c : hostile) {
    for (size_t count = 2; count <= 5; ++count) {
      double roots[4];
      const int32_t n = kvgeSolvePolynomial(c, count, true, roots);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 4);
      for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(std::isfinite(roots[i]));
    }
  }
}

// Seeded random monic polynomials of degree 2 to 4 built from roots in [-10, 10] apart by at
// least 0.5: every root is found to 1e-9 and nothing else is reported.
TEST(KvGePolynomialRoots, RecoversRandomRoots) {
  std::mt19937_64 random(117);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  for (int trial = 0; trial < 3000; ++trial) {
    const size_t degree = 2 + size_t(trial % 3);
    std::vector<double> rs;
    while (rs.size() < degree) {
      const double r = value(random);
      if (std::all_of(rs.begin(), rs.end(), [&](double o) { return std::fabs(o - r) >= 0.5; }))
        rs.push_back(r);
    }
    std::sort(rs.begin(), rs.end());
    const std::vector<double> c = fromRoots(rs);
    double roots[4];
    const int32_t n = kvgeSolvePolynomial(c.data(), c.size(), false, roots);
    SCOPED_TRACE(trial);
    ASSERT_EQ(n, int32_t(degree));
    const std::vector<double> got = sorted(roots, n);
    for (size_t i = 0; i < degree; ++i) EXPECT_NEAR(got[i], rs[i], 1e-9);
  }
}

}  // namespace

TEST(KvGePolynomialRoots, ASmallConstantTermKeepsTheDigitsOfTheSmallRoot) {
  // x^3 + x + 1e-8: the one real root is -1e-8 (1 - 1e-16 ...); the closed form alone loses the
  // digits that the two Newton steps bring back.
  double roots[4] = {};
  ASSERT_EQ(kvgeSolveCubic(0.0, 1.0, 1e-8, false, roots), 1);
  EXPECT_NEAR(roots[0], -1e-8, 1e-22);
}

}  // namespace kvgepolynomialrootstest
