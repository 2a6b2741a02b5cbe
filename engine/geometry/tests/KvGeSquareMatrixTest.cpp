#include <gtest/gtest.h>

#include <cmath>

#include "KvError.h"
#include "KvGeMatrix.h"

namespace kvgesquarematrixtest {

namespace {

using P = KvGePoint3d;

KvGeMatrix filled(int32_t n, std::initializer_list<double> rowMajor) {
  KvGeMatrix m(n);
  int32_t i = 0;
  for (double v : rowMajor) {
    m.entry(i % n, i / n) = v;
    ++i;
  }
  return m;
}

TEST(KvGeMatrix, IdentityInvertsToItselfAndDoubleInverseRestores) {
  KvGeMatrix identity(4);
  identity.setToIdentity();
  ASSERT_TRUE(identity.invert());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(identity.entry(c, r), r == c ? 1.0 : 0.0);

  // A matrix whose largest entries sit off the diagonal, so the pivots exchange rows and columns.
  const KvGeMatrix start = filled(4, {0, 2, 9, 1,  //
                                      7, 0, 1, 3,  //
                                      1, 8, 0, 2,  //
                                      3, 1, 2, 6});
  KvGeMatrix inverse = start;
  ASSERT_TRUE(inverse.invert());
  // start * inverse is the identity, by plain multiplication.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += start.entry(k, r) * inverse.entry(c, k);
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-13) << r << "," << c;
    }
  KvGeMatrix twice = inverse;
  ASSERT_TRUE(twice.invert());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(twice.entry(c, r), start.entry(c, r), 1e-12);
  // The copy-on-write data of the original was not touched.
  EXPECT_EQ(start.entry(2, 0), 9.0);
}

TEST(KvGeMatrix, SingularMatrixAnswersFalse) {
  KvGeMatrix zeroRow = filled(3, {1, 2, 3, 0, 0, 0, 4, 5, 7});
  EXPECT_FALSE(zeroRow.invert());
  KvGeMatrix dependent = filled(3, {1, 2, 3, 2, 4, 6, 1, 0, 1});
  EXPECT_FALSE(dependent.invert());
  bool marked = false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      marked = marked || dependent.entry(c, r) == 1e300;
  EXPECT_TRUE(marked);
}

TEST(KvGeMatrix, MultiplyPointsChecksCountsAndMultiplies) {
  const KvGeMatrix m = filled(2, {1, 2, 3, 4});
  const KvArray<P> in{P(1, 0, 2), P(0, 1, -1)};
  KvArray<P> out{P(), P()};
  ASSERT_TRUE(m.multiplyPoints(in, out));
  EXPECT_EQ(out[0], P(1, 2, 0));
  EXPECT_EQ(out[1], P(3, 4, 2));
  KvArray<P> tooShort{P()};
  EXPECT_FALSE(m.multiplyPoints(in, tooShort));
  EXPECT_FALSE(m.multiplyPoints(tooShort, out));
  EXPECT_THROW(KvGeMatrix(2).entry(2, 0), KvError);
  EXPECT_THROW(KvGeMatrix(2).entry(0, -1), KvError);
}

TEST(KvGeMatrix, TridiagonalSolverMatchesTheEquations) {
  // 5 rows: b, c, then a, b, c per inner row, then a, b; right-hand sides chosen freely.
  const double a[5] = {0, 1, -2, 0.5, 3};
  const double b[5] = {4, 5, 6, 4, 7};
  const double c[5] = {1, 2, 1, -1, 0};
  KvGeMatrix band(5);
  int32_t i = 0;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) band.writableAt(i++) = a[k];
    band.writableAt(i++) = b[k];
    if (k < 4) band.writableAt(i++) = c[k];
  }
  const KvArray<P> rhs{P(1, 2, 3), P(-1, 0, 4), P(2, 2, 2), P(0, 5, -3), P(7, 1, 1)};
  KvArray<P> x;
  x.resize(5);
  ASSERT_TRUE(kvgeSolveTridiagonal(band, rhs, x));
  for (int k = 0; k < 5; ++k) {
    KvGeVector3d lhs = (x[k] - P::kOrigin) * b[k];
    if (k > 0) lhs += (x[k - 1] - P::kOrigin) * a[k];
    if (k < 4) lhs += (x[k + 1] - P::kOrigin) * c[k];
    EXPECT_NEAR(lhs.x, rhs[k].x, 1e-13) << k;
    EXPECT_NEAR(lhs.y, rhs[k].y, 1e-13) << k;
    EXPECT_NEAR(lhs.z, rhs[k].z, 1e-13) << k;
  }

  // The 2 x 2 system: 2 x0 + 1 x1 = r0, 1 x0 + 3 x1 = r1.
  KvGeMatrix two(2);
  two.writableAt(0) = 2;
  two.writableAt(1) = 1;
  two.writableAt(2) = 1;
  two.writableAt(3) = 3;
  const KvArray<P> r2{P(5, 0, 1), P(10, 5, 3)};
  KvArray<P> x2;
  x2.resize(2);
  ASSERT_TRUE(kvgeSolveTridiagonal(two, r2, x2));
  EXPECT_NEAR(x2[0].x, 1, 1e-15);
  EXPECT_NEAR(x2[1].x, 3, 1e-15);
  EXPECT_NEAR(x2[0].y, -1, 1e-15);
  EXPECT_NEAR(x2[1].y, 2, 1e-15);
}

TEST(KvGeMatrix, TridiagonalSolverRefusesZeroPivotsAndOrderOne) {
  KvGeMatrix identity(3);
  for (int32_t i : {0, 3, 6})
    identity.writableAt(i) = 1.0;
  const KvArray<P> rhs{P(1, 2, 3), P(4, 5, 6), P(7, 8, 9)};
  KvArray<P> x;
  x.resize(3);
  ASSERT_TRUE(kvgeSolveTridiagonal(identity, rhs, x));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(x[k], rhs[k]);

  KvGeMatrix zeroFirst = identity;
  zeroFirst.writableAt(0) = 0.0;
  KvArray<P> untouched;
  untouched.resize(3, P(-9, -9, -9));
  EXPECT_FALSE(kvgeSolveTridiagonal(zeroFirst, rhs, untouched));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(untouched[k], P(-9, -9, -9));

  // Row 1 (a1, b1) = (1, 1) cancels against the first row's c0 / b0: the eliminated pivot is 0.
  KvGeMatrix zeroRow = filled(3, {1, 1, 1, 1, 0, 0, 0, 0, 0});
  zeroRow.writableAt(6) = 1.0;
  EXPECT_FALSE(kvgeSolveTridiagonal(zeroRow, rhs, x));

  KvGeMatrix one(1);
  one.writableAt(0) = 2.0;
  KvArray<P> single{P(1, 1, 1)};
  EXPECT_THROW(kvgeSolveTridiagonal(one, single, single), KvError_InvalidIndex);
}

}  // namespace

}  // namespace kvgesquarematrixtest
