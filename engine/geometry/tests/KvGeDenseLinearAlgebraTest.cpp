#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KvGeDenseLinearAlgebra.h"

namespace kvgedenselinearalgebratest {

namespace {

void expectVector(const KvGeVector3d& v, double x, double y, double z, double eps = 1e-14) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// Equal up to sign, for eigenvectors.
void expectAlong(const KvGeVector3d& v, const KvGeVector3d& w, double eps = 1e-9) {
  EXPECT_NEAR(std::fabs(v.dotProduct(w)), v.length() * w.length(), eps);
  EXPECT_NEAR(v.length(), 1.0, eps);
}

TEST(KvGeDenseLinearAlgebra, PseudoInverseRanks) {
  struct Case {
    KvGeVector3d a, b;
    int32_t rank;
    KvGeVector3d ra, rb;
  };
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), zero;
  const Case cases[] = {
      {x, y, 2, x, y},
      {x, x * 2.0, 1, x * 0.2, x * 0.4},
      {zero, zero, 0, zero, zero},
      {x * 1e-21, y * 1e-21, 0, zero, zero},
      {x, x * (1.0 + 1e-17) + y * 1e-17, 1, x * 0.5, x * 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    KvGeVector3d ra(9, 9, 9), rb(9, 9, 9);
    ASSERT_EQ(kvgePseudoInverse3x2(c.a, c.b, ra, rb), c.rank);
    expectVector(ra, c.ra.x, c.ra.y, c.ra.z);
    expectVector(rb, c.rb.x, c.rb.y, c.rb.z);
  }
  // Rank 2 of oblique columns: the rows are dual to the columns.
  const KvGeVector3d a(1, 2, 3), b(-2, 0.5, 1);
  KvGeVector3d ra, rb;
  ASSERT_EQ(kvgePseudoInverse3x2(a, b, ra, rb), 2);
  EXPECT_NEAR(ra.dotProduct(a), 1, 1e-14);
  EXPECT_NEAR(rb.dotProduct(b), 1, 1e-14);
  EXPECT_NEAR(ra.dotProduct(b), 0, 1e-14);
  EXPECT_NEAR(rb.dotProduct(a), 0, 1e-14);
  // A caller's larger floor makes short columns count as zero.
  EXPECT_EQ(kvgePseudoInverse3x2(x * 1e-3, y * 1e-3, ra, rb, 1e-2), 0);

  KvGeVector2d row;
  EXPECT_EQ(kvgePseudoInverse2x1(KvGeVector2d(3, 4), row), 1);
  EXPECT_NEAR(row.x, 3.0 / 25, 1e-16);
  EXPECT_NEAR(row.y, 4.0 / 25, 1e-16);
  EXPECT_EQ(kvgePseudoInverse2x1(KvGeVector2d(1e-21, 0), row), 0);
  EXPECT_EQ(row.x, 0.0);
}

TEST(KvGeDenseLinearAlgebra, SmallSolvesAgainstMultiplication) {
  std::mt19937_64 random(42160);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (int trial = 0; trial < 200; ++trial) {
    double m3[9], b3[3], x3[3], m4[16], b4[4], x4[4], m6[6][6], b6[6], x6[6];
    for (double& e : m3) e = value(random);
    for (double& e : m4) e = value(random);
    for (auto& row : m6)
      for (double& e : row) e = value(random);
    for (int i = 0; i < 6; ++i) b6[i] = value(random);
    for (int i = 0; i < 3; ++i) b3[i] = value(random);
    for (int i = 0; i < 4; ++i) b4[i] = value(random);
    kvgeSolve3x3(m3, b3, x3);
    kvgeSolve4x4(m4, b4, x4);
    ASSERT_EQ(kvgeSolve6x6(m6, b6, x6), 6);
    // The residual relative to the size of the solution: random matrices may be ill conditioned.
    const auto check = [](const double* m, const double* b, const double* x, int n) {
      double size = 1.0;
      for (int i = 0; i < n; ++i) size = std::max(size, std::fabs(x[i]));
      for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += m[i * n + j] * x[j];
        EXPECT_NEAR(s, b[i], 1e-11 * size);
      }
    };
    check(m3, b3, x3, 3);
    check(m4, b4, x4, 4);
    check(&m6[0][0], b6, x6, 6);
  }
  // Singular matrices give the zero solution.
  const double singular3[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  const double rhs[4] = {1, 1, 1, 1};
  double x[4] = {9, 9, 9, 9};
  kvgeSolve3x3(singular3, rhs, x);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], 0.0);
  const double singular4[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1};
  kvgeSolve4x4(singular4, rhs, x);
  for (double e : x) EXPECT_EQ(e, 0.0);
}

TEST(KvGeDenseLinearAlgebra, PivotedQrGivesRankAndZeroForUnpivotedVariables) {
  // Variables 2 and 4 appear nowhere; column 5 repeats column 0. Rank 3, and the solution of
  // the consistent system uses only pivoted variables.
  double rows[6][6] = {};
  const double c0[6] = {1, 0, 2, 0, 1, 0}, c1[6] = {0, 1, 0, 1, 0, 3}, c3[6] = {1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    rows[i][0] = c0[i];
    rows[i][1] = c1[i];
    rows[i][3] = c3[i];
    rows[i][5] = c0[i];
  }
  double rhs[6];
  for (int i = 0; i < 6; ++i) rhs[i] = 2 * c0[i] - c1[i] + 0.5 * c3[i];
  double x[6];
  ASSERT_EQ(kvgeSolve6x6(rows, rhs, x), 3);
  EXPECT_EQ(x[2], 0.0);
  EXPECT_EQ(x[4], 0.0);
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += rows[i][j] * x[j];
    EXPECT_NEAR(s, rhs[i], 1e-13);
  }
  const double zero[6][6] = {};
  EXPECT_EQ(kvgeSolve6x6(zero, rhs, x), 0);
  for (double e : x) EXPECT_EQ(e, 0.0);
}

// Every column passes its pivot test here: the highest-indexed one is taken each time, so the
// last column leads and the others follow in their order.
TEST(KvGeDenseLinearAlgebra, PivotedQrTakesTheHighestIndexedEligibleColumn) {
  double m[6][7] = {};
  for (int i = 0; i < 6; ++i) {
    m[i][i] = 1.0 + i;
    m[i][6] = 1.0;
  }
  double inverseNorms[6], r[6][7];
  int32_t permutation[6];
  ASSERT_EQ(kvgePivotedQr6(m, 0.5, 1e-20, inverseNorms, r, permutation), 6);
  const int32_t order[6] = {5, 0, 1, 2, 3, 4};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(permutation[k], order[k]) << k;
    EXPECT_NEAR(inverseNorms[k], 1.0 / (1.0 + order[k]), 1e-15) << k;
  }
  double values[6];
  kvgeBackSubstitute6(r, inverseNorms, 6, values);
  // x_j = 1 / (1 + j), in pivot order.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(values[k], 1.0 / (1.0 + order[k]), 1e-15) << k;
  // A rank below six leaves the values beyond it zero.
  kvgeBackSubstitute6(r, inverseNorms, 2, values);
  for (int k = 2; k < 6; ++k) EXPECT_EQ(values[k], 0.0);
}

TEST(KvGeDenseLinearAlgebra, DoubleNegativeEigenvaluesGiveCoordinateAxes) {
  const double m2[4] = {-5, 0, 0, -5};
  double l0 = 0, l1 = 0;
  kvgeEigenvalues2x2(m2, l0, l1);
  const KvGeVector2d v = kvgeEigenvector2x2(m2, l0, l1, 1);
  EXPECT_EQ(v.x, 0.0);
  EXPECT_EQ(v.y, 1.0);
  const double m3[9] = {-4, 0, 0, 0, -4, 0, 0, 0, -4};
  double values[3];
  kvgeEigenvaluesSym3x3(m3, values);
  for (int i = 0; i < 3; ++i)
    expectVector(kvgeEigenvectorSym3x3(m3, values, i), i == 0, i == 1, i == 2, 0.0);
}

TEST(KvGeDenseLinearAlgebra, LeastSquaresStep) {
  // Six equations du + 2 dv = 3 (rows scaled): exactly consistent rank 1 gives the scaled
  // transpose; a full rank set gives the exact least-squares step.
  double pairs[12], residuals[6];
  for (int i = 0; i < 6; ++i) {
    pairs[2 * i] = 1.0 + i;
    pairs[2 * i + 1] = 2.0 * (1.0 + i);
    residuals[i] = 3.0 * (1.0 + i);
  }
  double du = 0, dv = 0;
  kvgeLeastSquaresStep2(pairs, residuals, du, dv);
  // The minimum-norm solution of du + 2 dv = 3.
  EXPECT_NEAR(du, 0.6, 1e-14);
  EXPECT_NEAR(dv, 1.2, 1e-14);
  const double exact[12] = {1, 0, 0, 1, 1, 1, 1, -1, 2, 0, 0, 2};
  const double r[6] = {1, 2, 3, -1, 2, 4};  // du = 1, dv = 2 satisfies every row
  kvgeLeastSquaresStep2(exact, r, du, dv);
  EXPECT_NEAR(du, 1.0, 1e-14);
  EXPECT_NEAR(dv, 2.0, 1e-14);
  const double none[12] = {};
  kvgeLeastSquaresStep2(none, r, du, dv);
  EXPECT_EQ(du, 0.0);
  EXPECT_EQ(dv, 0.0);
  // Columns of very different lengths are not parallel: a short tangent still gets its exact
  // step, as the 3 x 2 pseudo-inverse gives it.
  const double uneven[12] = {1, 0, 0, 1e-8, 0, 0, 0, 0, 0, 0, 0, 0};
  const double target[6] = {3, 2e-8, 0, 0, 0, 0};
  kvgeLeastSquaresStep2(uneven, target, du, dv);
  EXPECT_NEAR(du, 3.0, 1e-14);
  EXPECT_NEAR(dv, 2.0, 1e-12);
  KvGeVector3d ra, rb;
  ASSERT_EQ(kvgePseudoInverse3x2({1, 0, 0}, {0, 1e-8, 0}, ra, rb), 2);
  EXPECT_NEAR(rb.dotProduct({3, 2e-8, 0}), dv, 1e-12);
}

TEST(KvGeDenseLinearAlgebra, EigenvaluesAndVectors) {
  const double m[4] = {2, 1, 1, 2};
  double l0 = 0, l1 = 0;
  kvgeEigenvalues2x2(m, l0, l1);
  EXPECT_NEAR(l0, 3.0, 1e-15);
  EXPECT_NEAR(l1, 1.0, 1e-15);
  const KvGeVector2d v0 = kvgeEigenvector2x2(m, l0, l1, 0);
  EXPECT_NEAR(std::fabs(v0.x), std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(v0.x, v0.y, 1e-15);
  const KvGeVector2d v1 = kvgeEigenvector2x2(m, l0, l1, 1);
  EXPECT_NEAR(v1.x, -v1.y, 1e-15);
  const double equal[4] = {5, 0, 0, 5};
  kvgeEigenvalues2x2(equal, l0, l1);
  EXPECT_EQ(kvgeEigenvector2x2(equal, l0, l1, 1).y, 1.0);

  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double values[3];
  kvgeEigenvaluesSym3x3(identity, values);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i], 1.0);
    const KvGeVector3d axis = kvgeEigenvectorSym3x3(identity, values, i);
    expectVector(axis, i == 0, i == 1, i == 2, 0.0);
  }

  // Symmetric matrices R diag(l) R^T of a seeded random rotation, simple and double
  // eigenvalues: each eigenvalue and eigenvector is recovered.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> angle(-3.0, 3.0);
  const double spectra[][3] = {{5, 2, -1}, {4, 4, 1}, {7, 0.5, 0.5}, {3, 2, 1}};
  for (const auto& spectrum : spectra) {
    const KvGeVector3d axis = KvGeVector3d(angle(random), angle(random), angle(random)).unitCopy();
    KvGeVector3d e[3] = {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)};
    const double turn = angle(random);
    for (auto& v : e) v.turnBy(turn, axis);
    double s[9] = {};
    for (int k = 0; k < 3; ++k) {
      const double c[3] = {e[k].x, e[k].y, e[k].z};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[3 * i + j] += spectrum[k] * c[i] * c[j];
    }
    kvgeEigenvaluesSym3x3(s, values);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(values[i], spectrum[i], 1e-12);
    KvGeVector3d found[3];
    for (int i = 0; i < 3; ++i) {
      found[i] = kvgeEigenvectorSym3x3(s, values, i);
      // S v = l v.
      const KvGeVector3d sv(s[0] * found[i].x + s[1] * found[i].y + s[2] * found[i].z,
                            s[3] * found[i].x + s[4] * found[i].y + s[5] * found[i].z,
                            s[6] * found[i].x + s[7] * found[i].y + s[8] * found[i].z);
      EXPECT_NEAR((sv - found[i] * values[i]).length(), 0.0, 1e-11);
      EXPECT_NEAR(found[i].length(), 1.0, 1e-12);
    }
    // The two vectors of a double eigenvalue are perpendicular.
    if (spectrum[1] == spectrum[0] || spectrum[1] == spectrum[2]) {
      const int a = spectrum[1] == spectrum[0] ? 0 : 1;
      EXPECT_NEAR(found[a].dotProduct(found[a + 1]), 0.0, 1e-12);
    }
  }
}

TEST(KvGeDenseLinearAlgebra, Eigenvectors2x2SatisfyTheirEquation) {
  // Each vector is checked by M v = l v and |v| = 1, whatever its sign. The matrices that are
  // not symmetric need the columns of M - mu I (its rows are left eigenvectors there); equal
  // negative eigenvalues are equal too.
  struct Case {
    const char* name;
    double m[4];
  };
  const Case cases[] = {
      {"symmetric", {2, 1, 1, 2}},
      {"upper triangular", {2, 1, 0, 1}},
      {"lower triangular", {3, 0, 4, -1}},
      {"general", {1, 2, 3, 4}},
      {"equal negative", {-5, 0, 0, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double l[2];
    kvgeEigenvalues2x2(c.m, l[0], l[1]);
    for (int32_t index = 0; index < 2; ++index) {
      const KvGeVector2d v = kvgeEigenvector2x2(c.m, l[0], l[1], index);
      EXPECT_NEAR(v.length(), 1.0, 1e-12);
      const KvGeVector2d mv(c.m[0] * v.x + c.m[1] * v.y, c.m[2] * v.x + c.m[3] * v.y);
      EXPECT_NEAR((mv - v * l[index]).length(), 0.0, 1e-12 * (1.0 + std::fabs(l[index])));
    }
  }
}

TEST(KvGeDenseLinearAlgebra, PrincipalAxesStayOrthonormalForNearlyEqualSpreads) {
  // Flat rings of points, wider along y than along x by a relative eps, turned at random: the
  // two spreads of the plane are nearly equal, which leaves each of their eigenvectors poorly
  // determined, but the axes are a frame all the same and the third is the ring's normal.
  std::mt19937_64 random(42160);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 600; ++trial) {
    const double eps = std::pow(10.0, -1 - trial % 12);
    const KvGeVector3d turnAxis = KvGeVector3d(unit(random), unit(random), unit(random)).unitCopy();
    const double turn = 3.0 * unit(random);
    KvGePoint3d ring[5] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1 + eps, 0),
                           KvGePoint3d(0, 1 + eps, 0), KvGePoint3d(0.5, 0.5 + 0.5 * eps, 0)};
    for (KvGePoint3d& p : ring) {
      KvGeVector3d v = p.asVector();
      v.turnBy(turn, turnAxis);
      p = KvGePoint3d(3, -2, 1) + v;
    }
    KvGeVector3d normal(0, 0, 1);
    normal.turnBy(turn, turnAxis);
    KvGeVector3d axes[3];
    ASSERT_TRUE(kvgePrincipalAxes3d(ring, 4 + trial % 2, axes));
    SCOPED_TRACE(trial);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(axes[i].length(), 1.0, 1e-12);
      for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(axes[i].dotProduct(axes[j]), 0.0, 1e-12);
    }
    EXPECT_NEAR(std::fabs(axes[2].dotProduct(normal)), 1.0, 1e-12);
    // The same ring in the plane.
    KvGePoint2d flat[5];
    const double c = std::cos(turn), s = std::sin(turn);
    for (int i = 0; i < 5; ++i) {
      const KvGePoint2d p(i == 1 || i == 2 ? 1.0 : i == 4 ? 0.5 : 0.0,
                          (i == 2 || i == 3 ? 1.0 : i == 4 ? 0.5 : 0.0) * (1 + eps));
      flat[i] = KvGePoint2d(c * p.x - s * p.y, s * p.x + c * p.y);
    }
    KvGeVector2d a1, a2;
    ASSERT_TRUE(kvgePrincipalAxes2d(flat, 4 + trial % 2, a1, a2));
    EXPECT_NEAR(a1.length(), 1.0, 1e-12);
    EXPECT_NEAR(a2.length(), 1.0, 1e-12);
    EXPECT_NEAR(a1.dotProduct(a2), 0.0, 1e-12);
  }
}

TEST(KvGeDenseLinearAlgebra, ComplexEigenvaluesOf2x2GiveTheMiddleTwice) {
  struct Case {
    double m[4];
    double middle;
  } cases[] = {{{0, -1, 1, 0}, 0.0}, {{1, -2, 3, 1}, 1.0}, {{2, -1, 4, 4}, 3.0}};
  for (const Case& c : cases) {
    double l0 = 7, l1 = 7;
    kvgeEigenvalues2x2(c.m, l0, l1);
    EXPECT_EQ(l0, c.middle);
    EXPECT_EQ(l1, c.middle);
  }
}

TEST(KvGeDenseLinearAlgebra, Covariance3dIsTheSumOfOuterProductsAboutTheCentroid) {
  const KvGePoint3d points[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 2), KvGePoint3d(1, 3, 1)};
  KvGePoint3d centroid;
  double c[9];
  ASSERT_TRUE(kvgeCovariance3d(points, 3, centroid, c));
  EXPECT_NEAR(centroid.distanceTo(KvGePoint3d(1, 1, 1)), 0.0, 1e-15);
  // Offsets (-1, -1, -1), (1, -1, 1), (0, 2, 0).
  const double expected[9] = {2, 0, 2, 0, 6, 0, 2, 0, 2};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(c[i], expected[i], 1e-14) << i;
  EXPECT_FALSE(kvgeCovariance3d(points, 0, centroid, c));
}

TEST(KvGeDenseLinearAlgebra, PrincipalAxes) {
  const KvGeVector3d direction = KvGeVector3d(1, 2, 2) * (1.0 / 3.0);
  KvGePoint3d line[7];
  for (int i = 0; i < 7; ++i)
    line[i] = KvGePoint3d(1, -1, 4) + direction * (i * i - 5.0 * i);
  KvGeVector3d axes[3];
  ASSERT_TRUE(kvgePrincipalAxes3d(line, 7, axes));
  expectAlong(axes[0], direction);
  EXPECT_FALSE(kvgePrincipalAxes3d(line, 0, axes));

  KvGePoint2d flat[4] = {KvGePoint2d(0, 0), KvGePoint2d(2, 2), KvGePoint2d(4, 4.1),
                         KvGePoint2d(6, 6)};
  KvGeVector2d a1, a2;
  ASSERT_TRUE(kvgePrincipalAxes2d(flat, 4, a1, a2));
  EXPECT_NEAR(std::fabs(a1.x), std::sqrt(0.5), 1e-2);
  EXPECT_NEAR(a1.dotProduct(a2), 0.0, 1e-12);
  EXPECT_FALSE(kvgePrincipalAxes2d(flat, 0, a1, a2));
  KvGePoint2d centroid;
  double c[4];
  ASSERT_TRUE(kvgeCovariance2d(flat, 4, centroid, c));
  EXPECT_NEAR(centroid.x, 3.0, 1e-15);
  EXPECT_NEAR(c[0], 20.0, 1e-12);
}

}  // namespace

}  // namespace kvgedenselinearalgebratest
