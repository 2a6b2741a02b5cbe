#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvGeBasisFunctions.h"
#include "KvGeKnotSequence.h"
#include "KvTestDeadline.h"

namespace kvgebasisfunctionstest {

namespace {

KvGeKnotSequence sequenceOf(const std::vector<double>& values, double tolerance = 1e-9) {
  return KvGeKnotSequence(values.data(), int32_t(values.size()), tolerance);
}

// The recursion written out (2^p calls), 0/0 as 0, the last span closed at the last knot.
double recursive(const std::vector<double>& U, int i, int p, double x) {
  if (p == 0) {
    if (U[size_t(i)] <= x && x < U[size_t(i) + 1]) return 1.0;
    return x == U[size_t(i) + 1] && x == U.back() ? 1.0 : 0.0;
  }
  double v = 0.0;
  const double a = U[size_t(i + p)] - U[size_t(i)], b = U[size_t(i + p + 1)] - U[size_t(i + 1)];
  if (a != 0.0) v += (x - U[size_t(i)]) / a * recursive(U, i, p - 1, x);
  if (b != 0.0) v += (U[size_t(i + p + 1)] - x) / b * recursive(U, i + 1, p - 1, x);
  return v;
}

// The k-th derivative from p! / (p - k)! times the divided differences of lower degrees.
double recursiveDerivative(const std::vector<double>& U, int i, int p, int k, double x) {
  if (k == 0) return recursive(U, i, p, x);
  if (p == 0) return 0.0;
  double v = 0.0;
  const double a = U[size_t(i + p)] - U[size_t(i)], b = U[size_t(i + p + 1)] - U[size_t(i + 1)];
  if (a != 0.0) v += p / a * recursiveDerivative(U, i, p - 1, k - 1, x);
  if (b != 0.0) v -= p / b * recursiveDerivative(U, i + 1, p - 1, k - 1, x);
  return v;
}

}  // namespace

TEST(KvGeBasisFunctions, SpanSearchTable) {
  const std::vector<double> cubic = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  const std::vector<double> doubled = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  const std::vector<double> overfull = {0, 0, 0, 1, 2, 2, 2, 2};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const std::vector<double>* knots;
    int32_t p;
    double x;
    int32_t span;
  };
  const Case cases[] = {
      {&cubic, 3, 0.0, 3},          {&cubic, 3, 0.5, 3},          {&cubic, 3, 1.0, 4},
      {&cubic, 3, 2.999, 5},        {&cubic, 3, 3.0, 5},          {&cubic, 3, 3.0 + 5e-11, 5},
      {&cubic, 3, 3.0 - 5e-11, 5},  {&cubic, 3, -5e-11, 3},       {&cubic, 3, -2e-10, -1},
      {&cubic, 3, 3.0 + 2e-10, -1}, {&cubic, 3, nan, -1},         {&doubled, 2, 0.5, 4},
      {&doubled, 2, 0.4, 2},        {&doubled, 2, 1.0, 4},        {&cubic, 1, 1.5, 4},
      // End knots repeated beyond the degree: the last span with length, not an empty one.
      {&overfull, 2, 2.0, 3},       {&overfull, 2, 1.5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " degree " << c.p);
    EXPECT_EQ(kvgeFindKnotSpan(c.x, sequenceOf(*c.knots), c.p), c.span);
  }
}

TEST(KvGeBasisFunctions, KnotsThatCannotHoldTheDegreeAnswerMinusOne) {
  // Knots from a file: too few for the degree, descending, NaN, or a domain without length. The
  // search must answer at once; a binary search over such knots never closes its bracket.
  KvTestDeadline deadline("span search over knots that cannot hold the degree",
                          std::chrono::milliseconds(10000));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> knots;
    int32_t p;
    double x;
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 1}, 2, 0.5},              // K = 5 < 2p + 2
      {{0, 1}, 1, 0.5},                       // K = 2 < 4
      {{}, 0, 0.0},                           // empty
      {{0, 0, 0, 3, 2, 1, 4, 4, 4}, 2, 2.5},  // descending inside the domain
      {{0, 0, 0, 1, 2, 3, 4, 4, 3}, 2, 1.5},  // descending past the domain
      {{0, 0, 0, nan, 2, 2, 2}, 2, 1.0},      // NaN knot
      {{1, 1, 1, 1, 1, 1}, 2, 1.0},           // no length
      {{0, 0, 1, 1}, -1, 0.5},                // negative degree
      {{0, 0, 1, 1}, 2147483647, 0.5},        // a degree whose knot count overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.knots.size() << " knots, degree " << c.p);
    const KvGeKnotSequence knots = sequenceOf(c.knots);
    EXPECT_EQ(kvgeFindKnotSpan(c.x, knots, c.p), -1);
    double unset = 0.0;
    double* row = &unset;
    double** table = &row;
    EXPECT_EQ(kvgeBasisFunctionsAndDerivatives(knots, c.p, c.x, 1, table), -1);
    EXPECT_EQ(table, nullptr);
    // The single functions read no knot outside the sequence.
    EXPECT_EQ(kvgeBasisFunction(knots, int32_t(c.knots.size()), std::max(c.p, 0), c.x), 0.0);
  }
}

TEST(KvGeBasisFunctions, SingleFunctionsAgreeWithTheRecursion) {
  // Random knot vectors with repeated interior knots: value, first and second derivative of
  // every function at random points, knots and the domain's ends.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 120; ++trial) {
    const int p = 1 + trial % 5;
    std::vector<double> U(size_t(p) + 1, 0.0);
    double t = 0;
    for (int i = 0, n = int(rng() % 6); i < n; ++i) {
      t += 0.25 + unit(rng);
      for (int r = 0, m = 1 + int(rng() % unsigned(p)); r < m; ++r) U.push_back(t);
    }
    t += 0.25 + unit(rng);
    U.insert(U.end(), size_t(p) + 1, t);
    const KvGeKnotSequence knots = sequenceOf(U);
    const int functions = int(U.size()) - p - 1;
    std::vector<double> xs = {0.0, t};
    for (int i = 0; i < 6; ++i) xs.push_back(t * unit(rng));
    for (size_t i = size_t(p); i + size_t(p) < U.size(); ++i) xs.push_back(U[i]);
    for (const double x : xs) {
      double sum = 0.0;
      for (int i = 0; i < functions; ++i) {
        const double value = kvgeBasisFunction(knots, i, p, x);
        sum += value;
        ASSERT_NEAR(value, recursive(U, i, p, x), 1e-13) << i << " at " << x;
        ASSERT_NEAR(kvgeBasisDerivative(knots, i, p, x), recursiveDerivative(U, i, p, 1, x), 1e-10);
        if (p >= 2)
          ASSERT_NEAR(kvgeBasisSecondDerivative(knots, i, p, x), recursiveDerivative(U, i, p, 2, x),
                      1e-8);
      }
      EXPECT_NEAR(sum, 1.0, 1e-13) << x;
    }
  }
  // Degree 0 has no derivative, degree 1 no second derivative.
  const KvGeKnotSequence linear = sequenceOf({0, 0, 1, 2, 2});
  EXPECT_EQ(kvgeBasisDerivative(linear, 1, 0, 0.5), 0.0);
  EXPECT_EQ(kvgeBasisSecondDerivative(linear, 1, 1, 0.5), 0.0);
  EXPECT_EQ(kvgeBasisDerivative(linear, 1, 1, 0.5), 1.0);
}

TEST(KvGeBasisFunctions, TheLastSpanIsClosed) {
  const std::vector<double> U = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
  const KvGeKnotSequence knots = sequenceOf(U);
  EXPECT_EQ(kvgeBasisFunction(knots, 5, 3, 3.0), 1.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kvgeBasisFunction(knots, i, 3, 3.0), 0.0) << i;
  // Past the last knot nothing is left.
  EXPECT_EQ(kvgeBasisFunction(knots, 5, 3, 3.5), 0.0);
}

TEST(KvGeBasisFunctions, TableOfAllFunctionsAndDerivatives) {
  // Row k of the table against the recursion; rows sum to 1 and 0; a derivative order above
  // the degree is taken as the degree and a negative one as 0.
  const std::vector<double> U = {0, 0, 0, 0, 0.5, 1.5, 1.5, 2, 3, 3, 3, 3};
  const KvGeKnotSequence knots = sequenceOf(U);
  const int p = 3;
  struct Case {
    double x;
    int32_t n, rowsFilled, span;
  };
  const Case cases[] = {{0.25, 1, 1, 3}, {1.5, 3, 3, 6}, {1.0, 9, 3, 4}, {3.0, -4, 0, 7},
                        {2.5, 2, 2, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " n " << c.n);
    double** table = nullptr;
    const int32_t span = kvgeBasisFunctionsAndDerivatives(knots, p, c.x, c.n, table);
    ASSERT_EQ(span, c.span);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[p + 1], nullptr);
    for (int k = 0; k <= p; ++k) {
      double sum = 0.0;
      for (int j = 0; j <= p; ++j) {
        const double expected = k <= c.rowsFilled ? recursiveDerivative(U, span - p + j, p, k, c.x) : 0.0;
        EXPECT_NEAR(table[k][j], expected, 1e-10) << k << " " << j;
        sum += table[k][j];
      }
      EXPECT_NEAR(sum, k == 0 ? 1.0 : 0.0, 1e-10);
    }
    kvgeFreeDoubleTable(table);
    EXPECT_EQ(table, nullptr);
  }
}

TEST(KvGeBasisFunctions, RepeatedKnotsDivideByNothing) {
  // Full multiplicity inside: the function before it ends and the one after starts; nothing
  // divides by a zero difference, so every value is a number.
  const std::vector<double> U = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const KvGeKnotSequence knots = sequenceOf(U);
  for (const double x : {0.0, 0.5, 1.0, 1.5, 2.0}) {
    for (int i = 0; i < 6; ++i) {
      const double v = kvgeBasisFunction(knots, i, 2, x);
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_TRUE(std::isfinite(kvgeBasisDerivative(knots, i, 2, x)));
      EXPECT_TRUE(std::isfinite(kvgeBasisSecondDerivative(knots, i, 2, x)));
      EXPECT_NEAR(v, recursive(U, i, 2, x), 1e-15);
    }
  }
  EXPECT_EQ(kvgeBasisFunction(knots, 2, 2, 1.0), 0.0);
  EXPECT_EQ(kvgeBasisFunction(knots, 3, 2, 1.0), 1.0);
  // A knot tolerance of 0 keeps only exact zeros out.
  const KvGeKnotSequence exact = sequenceOf({0, 0, 0, 1, 1 + 1e-13, 2, 2, 2}, 0.0);
  EXPECT_TRUE(std::isfinite(kvgeBasisFunction(exact, 2, 2, 1.0)));
}

TEST(KvGeBasisFunctions, AKnotDifferenceCountsAsZeroBelowTheSmallerOfTheTwoThresholds) {
  // N(1, 1) just inside the short span [1, 1 + gap]: its right term is (1 + gap - x) / gap = 0.5
  // when the gap counts as a difference, 0 when it counts as zero. The threshold is the smaller
  // of 1e-11 and the knot tolerance.
  struct Case {
    double gap, tolerance, value;
  };
  const Case cases[] = {{1e-10, 1e-9, 0.5}, {5e-12, 1e-9, 0.0}, {1e-13, 0.0, 0.5},
                        {1e-13, 1e-12, 0.0}, {5e-12, 1e-12, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " tolerance " << c.tolerance);
    const KvGeKnotSequence knots = sequenceOf({0, 0, 1, 1 + c.gap, 2, 2}, c.tolerance);
    EXPECT_NEAR(kvgeBasisFunction(knots, 1, 1, 1 + c.gap / 2), c.value, 1e-3);
  }
}

TEST(KvGeBasisFunctions, AVeryShortSpanKeepsItsPartitionOfUnity) {
  // A span of 5e-11 is found by the search; its functions still sum to 1 and every entry is a
  // number.
  const std::vector<double> U = {0, 0, 0, 1, 1 + 5e-11, 2, 2, 2};
  const KvGeKnotSequence knots = sequenceOf(U);
  double** table = nullptr;
  ASSERT_EQ(kvgeBasisFunctionsAndDerivatives(knots, 2, 1 + 2e-11, 1, table), 3);
  double sum = 0.0;
  for (int j = 0; j <= 2; ++j) {
    EXPECT_TRUE(std::isfinite(table[0][j]) && std::isfinite(table[1][j])) << j;
    sum += table[0][j];
  }
  EXPECT_NEAR(sum, 1.0, 1e-9);
  kvgeFreeDoubleTable(table);
}

TEST(KvGeBasisFunctions, TablesHoldTheirRows) {
  double** t = kvgeAllocDoubleTable(3, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[3], nullptr);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(t[r], t[0] + 4 * r);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[r][c], 0.0);
  }
  kvgeFreeDoubleTable(t);
  EXPECT_EQ(t, nullptr);
  kvgeFreeDoubleTable(t);
  double** empty = kvgeAllocDoubleTable(0, 5);
  EXPECT_EQ(empty[0], nullptr);
  kvgeFreeDoubleTable(empty);
}

}  // namespace kvgebasisfunctionstest
