#include "KvGeDenseLinearAlgebra.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvGePolynomialRoots.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kSquaredLengthFloor = 1e-40;
constexpr double kDeterminantFloor = 1e-100;

// Against |a| + 1, not a + 1: below -1 that bound goes negative, no two eigenvalues would count as
// equal, and the eigenvector of a double negative one would come out as a zero vector.
bool sameEigenvalue(double a, double b) {
  return std::fabs(a - b) <= (std::fabs(a) + 1.0) * kvgeDefaultTolerance.equalPoint;
}

}  // namespace

int32_t kvgePseudoInverse3x2(const KvGeVector3d& a, const KvGeVector3d& b, KvGeVector3d& ra,
                             KvGeVector3d& rb, double lengthFloor, double rankTolerance) {
  const double f = std::max(lengthFloor, kvgeLengthFloor);
  const double e = std::max(rankTolerance, kvgeRankTolerance);
  const double s = a.lengthSqrd() + b.lengthSqrd();
  if (!(s > f * f)) {
    ra = rb = KvGeVector3d();
    return 0;
  }
  const KvGeVector3d n = a.cross(b);
  const double nn = n.lengthSqrd();
  if (nn <= (s * e) * (s * e)) {
    ra = a * (1.0 / s);
    rb = b * (1.0 / s);
    return 1;
  }
  ra = b.cross(n) * (1.0 / nn);
  rb = n.cross(a) * (1.0 / nn);
  return 2;
}

int32_t kvgePseudoInverse2x1(const KvGeVector2d& c, KvGeVector2d& row, double lengthFloor) {
  const double f = std::max(lengthFloor, kvgeLengthFloor);
  const double cc = c.lengthSqrd();
  if (!(cc > f * f)) {
    row = KvGeVector2d(0.0, 0.0);
    return 0;
  }
  row = c * (1.0 / cc);
  return 1;
}

void kvgeSolve3x3(const double m[9], const double rhs[3], double x[3]) {
  const double c00 = m[4] * m[8] - m[5] * m[7];
  const double c01 = m[5] * m[6] - m[3] * m[8];
  const double c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!(std::fabs(det) > kDeterminantFloor)) {
    x[0] = x[1] = x[2] = 0.0;
    return;
  }
  // The inverse is the transposed cofactor matrix over the determinant.
  const double inverse[9] = {c00,
                             m[2] * m[7] - m[1] * m[8],
                             m[1] * m[5] - m[2] * m[4],
                             c01,
                             m[0] * m[8] - m[2] * m[6],
                             m[2] * m[3] - m[0] * m[5],
                             c02,
                             m[1] * m[6] - m[0] * m[7],
                             m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 3; ++i)
    x[i] = (inverse[3 * i] * rhs[0] + inverse[3 * i + 1] * rhs[1] + inverse[3 * i + 2] * rhs[2]) /
           det;
}

void kvgeSolve4x4(const double m[16], const double rhs[4], double x[4]) {
  // The 2 x 2 minors of the upper two rows (s) and of the lower two rows (c) give every
  // cofactor with two products each.
  const double s0 = m[0] * m[5] - m[4] * m[1];
  const double s1 = m[0] * m[6] - m[4] * m[2];
  const double s2 = m[0] * m[7] - m[4] * m[3];
  const double s3 = m[1] * m[6] - m[5] * m[2];
  const double s4 = m[1] * m[7] - m[5] * m[3];
  const double s5 = m[2] * m[7] - m[6] * m[3];
  const double c5 = m[10] * m[15] - m[14] * m[11];
  const double c4 = m[9] * m[15] - m[13] * m[11];
  const double c3 = m[9] * m[14] - m[13] * m[10];
  const double c2 = m[8] * m[15] - m[12] * m[11];
  const double c1 = m[8] * m[14] - m[12] * m[10];
  const double c0 = m[8] * m[13] - m[12] * m[9];
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (!(std::fabs(det) > kDeterminantFloor)) {
    x[0] = x[1] = x[2] = x[3] = 0.0;
    return;
  }
  const double inverse[16] = {
      m[5] * c5 - m[6] * c4 + m[7] * c3,    -m[1] * c5 + m[2] * c4 - m[3] * c3,
      m[13] * s5 - m[14] * s4 + m[15] * s3, -m[9] * s5 + m[10] * s4 - m[11] * s3,
      -m[4] * c5 + m[6] * c2 - m[7] * c1,   m[0] * c5 - m[2] * c2 + m[3] * c1,
      -m[12] * s5 + m[14] * s2 - m[15] * s1, m[8] * s5 - m[10] * s2 + m[11] * s1,
      m[4] * c4 - m[5] * c2 + m[7] * c0,    -m[0] * c4 + m[1] * c2 - m[3] * c0,
      m[12] * s4 - m[13] * s2 + m[15] * s0, -m[8] * s4 + m[9] * s2 - m[11] * s0,
      -m[4] * c3 + m[5] * c1 - m[6] * c0,   m[0] * c3 - m[1] * c1 + m[2] * c0,
      -m[12] * s3 + m[13] * s1 - m[14] * s0, m[8] * s3 - m[9] * s1 + m[10] * s0};
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 4; ++j) sum += inverse[4 * i + j] * rhs[j];
    x[i] = sum / det;
  }
}

void kvgeSolveSymmetric2x2(double a, double b, double d, double gu, double gv, double& du,
                           double& dv) {
  const double norm = a * a + 2.0 * b * b + d * d;
  du = dv = 0.0;
  if (!(norm > kSquaredLengthFloor)) return;
  const double det = a * d - b * b;
  if (std::fabs(det) <= kvgeRankTolerance * norm) {
    // Singular: the step along the matrix's range, scaled by its size.
    du = (a * gu + b * gv) / norm;
    dv = (b * gu + d * gv) / norm;
    return;
  }
  du = (d * gu - b * gv) / det;
  dv = (a * gv - b * gu) / det;
}

void kvgeLeastSquaresStep2(const double pairs[12], const double residuals[6], double& du,
                           double& dv) {
  double a = 0.0, b = 0.0, d = 0.0, gu = 0.0, gv = 0.0;
  for (int i = 0; i < 6; ++i) {
    const double pu = pairs[2 * i], pv = pairs[2 * i + 1];
    a += pu * pu;
    b += pu * pv;
    d += pv * pv;
    gu += pu * residuals[i];
    gv += pv * residuals[i];
  }
  // The rank decisions of kvgePseudoInverse3x2 in any number of rows: the Gram determinant
  // a d - b^2 is the squared area the two columns span. Not the symmetric 2 x 2 solve's test of
  // the determinant against a^2 + 2b^2 + d^2: that one calls a short but independent column
  // (a tangent of 1e-8 beside one of 1) dependent and gives it a wrong step.
  const double s = a + d;
  du = dv = 0.0;
  if (!(s > kSquaredLengthFloor)) return;
  const double gram = a * d - b * b;
  if (!(gram > (s * kvgeRankTolerance) * (s * kvgeRankTolerance))) {
    du = gu / s;
    dv = gv / s;
    return;
  }
  du = (d * gu - b * gv) / gram;
  dv = (a * gv - b * gu) / gram;
}

int32_t kvgePivotedQr6(double m[6][7], double tolerance, double floor, double inverseNorms[6],
                       double r[6][7], int32_t permutation[6]) {
  double norms[7], limits[6];
  for (int k = 0; k < 7; ++k) {
    norms[k] = 0.0;
    for (int row = 0; row < 6; ++row) norms[k] += m[row][k] * m[row][k];
    if (k < 6) {
      limits[k] = std::max(floor * floor, tolerance * norms[k]);
      permutation[k] = k;
      inverseNorms[k] = 0.0;
    }
  }
  for (int k = 0; k < 6; ++k)
    for (int l = 0; l < 7; ++l) r[k][l] = 0.0;
  int32_t rank = 0;
  for (int k = 0; k < 6; ++k) {
    int pivot = -1;
    for (int l = k; l < 6; ++l)
      if (limits[l] > 0.0 ? norms[l] * (1.0 / limits[l]) > 1.0 : norms[l] > 0.0) pivot = l;
    if (pivot < 0) break;
    if (pivot != k) {
      for (int row = 0; row < 6; ++row) std::swap(m[row][k], m[row][pivot]);
      std::swap(norms[k], norms[pivot]);
      std::swap(limits[k], limits[pivot]);
      std::swap(permutation[k], permutation[pivot]);
      // The entries of the earlier rows follow their columns.
      for (int i = 0; i < k; ++i) std::swap(r[i][k], r[i][pivot]);
    }
    // The running norm drifts from the true one by cancellation: the pivot's is recomputed.
    double nk = 0.0;
    for (int row = 0; row < 6; ++row) nk += m[row][k] * m[row][k];
    if (nk <= 1e-100) break;
    const double inverse = 1.0 / std::sqrt(nk);
    inverseNorms[k] = inverse;
    for (int row = 0; row < 6; ++row) m[row][k] *= inverse;
    for (int l = k + 1; l < 7; ++l) {
      double c = 0.0;
      for (int row = 0; row < 6; ++row) c += m[row][k] * m[row][l];
      for (int row = 0; row < 6; ++row) m[row][l] -= c * m[row][k];
      r[k][l] = c;
      norms[l] -= c * c;
    }
    ++rank;
  }
  return rank;
}

void kvgeBackSubstitute6(const double r[6][7], const double inverseNorms[6], int32_t rank,
                         double values[6]) {
  for (int k = 0; k < 6; ++k) values[k] = 0.0;
  for (int k = int(rank) - 1; k >= 0; --k) {
    double sum = r[k][6];
    for (int l = k + 1; l < rank; ++l) sum -= r[k][l] * values[l];
    values[k] = sum * inverseNorms[k];
  }
}

int32_t kvgeSolve6x6(const double rows[6][6], const double rhs[6], double x[6]) {
  double m[6][7], r[6][7], inverseNorms[6], values[6];
  int32_t permutation[6];
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) m[i][j] = rows[i][j];
    m[i][6] = rhs[i];
  }
  const int32_t rank = kvgePivotedQr6(m, 1.1102230246251565e-14, 1e-20, inverseNorms, r,
                                      permutation);
  kvgeBackSubstitute6(r, inverseNorms, rank, values);
  for (int k = 0; k < 6; ++k) x[permutation[k]] = values[k];
  return rank;
}

void kvgeEigenvalues2x2(const double m[4], double& l0, double& l1) {
  const double mid = 0.5 * (m[0] + m[3]);
  const double q = (m[0] - m[3]) * (m[0] - m[3]) + 4.0 * m[1] * m[2];
  const double s = q < 0.0 ? 0.0 : std::sqrt(q);
  l0 = mid + 0.5 * s;
  l1 = mid - 0.5 * s;
}

KvGeVector2d kvgeEigenvector2x2(const double m[4], double l0, double l1, int32_t index) {
  const double l = index == 0 ? l0 : l1;
  if (sameEigenvalue(l, index == 0 ? l1 : l0))
    return index == 0 ? KvGeVector2d(1.0, 0.0) : KvGeVector2d(0.0, 1.0);
  // (M - l0 I)(M - l1 I) = 0: every column of M shifted by the other eigenvalue lies along the
  // eigenvector of this one; the longer is the better conditioned. For the symmetric matrices
  // of the callers columns and rows are the same.
  const double mu = index == 0 ? l1 : l0;
  const KvGeVector2d c0(m[0] - mu, m[2]), c1(m[1], m[3] - mu);
  KvGeVector2d v = c0.lengthSqrd() >= c1.lengthSqrd() ? c0 : c1;
  const double length = v.length();
  if (length > 0.0) v = v * (1.0 / length);
  return v;
}

void kvgeEigenvaluesSym3x3(const double m[9], double values[3]) {
  const double q = (m[0] + m[4] + m[8]) / 3.0;
  const double b = 2.0 * (m[1] * m[1] + m[2] * m[2] + m[5] * m[5]) + (m[0] - q) * (m[0] - q) +
                   (m[4] - q) * (m[4] - q) + (m[8] - q) * (m[8] - q);
  values[0] = m[0];
  values[1] = m[4];
  values[2] = m[8];
  if (std::fabs(b) > 1e-20) {
    const double p = std::sqrt(b / 6.0);
    const double n[9] = {(m[0] - q) / p, m[1] / p, m[2] / p,       m[3] / p, (m[4] - q) / p,
                         m[5] / p,       m[6] / p, m[7] / p, (m[8] - q) / p};
    const double det = n[0] * (n[4] * n[8] - n[5] * n[7]) - n[1] * (n[3] * n[8] - n[5] * n[6]) +
                       n[2] * (n[3] * n[7] - n[4] * n[6]);
    // A double eigenvalue is a double root of the characteristic cubic: asked with repeat so
    // that it is counted twice, instead of falling back to the diagonal of a rotated matrix.
    double x[4];
    if (kvgeSolveCubic(0.0, -3.0, -det, true, x) == 3)
      for (int i = 0; i < 3; ++i) values[i] = q + p * x[i];
  }
  std::sort(values, values + 3, [](double a, double c) { return a > c; });
}

KvGeVector3d kvgeEigenvectorSym3x3(const double m[9], const double values[3], int32_t index) {
  const double l = values[index];
  int32_t same = 0;
  for (int i = 0; i < 3; ++i)
    if (sameEigenvalue(l, values[i])) ++same;
  const KvGeVector3d axes[3] = {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                KvGeVector3d(0, 0, 1)};
  if (same == 3) return axes[index];
  const KvGeVector3d rows[3] = {KvGeVector3d(m[0] - l, m[1], m[2]),
                                KvGeVector3d(m[3], m[4] - l, m[5]),
                                KvGeVector3d(m[6], m[7], m[8] - l)};
  const auto longest = [](const KvGeVector3d* v) {
    int best = 0;
    for (int i = 1; i < 3; ++i)
      if (v[i].lengthSqrd() > v[best].lengthSqrd()) best = i;
    return v[best];
  };
  KvGeVector3d result;
  if (same == 1) {
    // The eigenvector is perpendicular to every row of M - l I, which span a plane.
    const KvGeVector3d crosses[3] = {rows[0].cross(rows[1]), rows[1].cross(rows[2]),
                                     rows[2].cross(rows[0])};
    result = longest(crosses);
  } else {
    // M - l I has rank 1: its rows lie along the distinct eigenvector w, and the eigenplane of
    // l is perpendicular to it. The lower index sharing l gets the first vector of the plane.
    const KvGeVector3d w = longest(rows);
    const double ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
    const KvGeVector3d& least = ax <= ay && ax <= az ? axes[0] : ay <= az ? axes[1] : axes[2];
    KvGeVector3d first = w.cross(least);
    first.normalizeGetLength(0.0);
    int32_t lower = -1;
    for (int i = 0; i < 3 && lower < 0; ++i)
      if (sameEigenvalue(l, values[i])) lower = i;
    result = index == lower ? first : w.cross(first);
  }
  result.normalizeGetLength(kvgeDefaultTolerance.equalVector);
  return result;
}

bool kvgeCovariance2d(const KvGePoint2d* points, int32_t count, KvGePoint2d& centroid,
                      double covariance[4]) {
  if (count <= 0 || !points) return false;
  double cx = 0.0, cy = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    cx += points[i].x;
    cy += points[i].y;
  }
  cx /= count;
  cy /= count;
  double a = 0.0, b = 0.0, d = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double dx = points[i].x - cx, dy = points[i].y - cy;
    a += dx * dx;
    b += dx * dy;
    d += dy * dy;
  }
  centroid = KvGePoint2d(cx, cy);
  covariance[0] = a;
  covariance[1] = covariance[2] = b;
  covariance[3] = d;
  return true;
}

bool kvgeCovariance3d(const KvGePoint3d* points, int32_t count, KvGePoint3d& centroid,
                      double covariance[9]) {
  if (count <= 0 || !points) return false;
  KvGeVector3d sum;
  for (int32_t i = 0; i < count; ++i) sum = sum + points[i].asVector();
  const KvGeVector3d c = sum * (1.0 / count);
  for (int k = 0; k < 9; ++k) covariance[k] = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const KvGeVector3d d = points[i].asVector() - c;
    const double e[3] = {d.x, d.y, d.z};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) covariance[3 * j + k] += e[j] * e[k];
  }
  centroid = KvGePoint3d::kOrigin + c;
  return true;
}

bool kvgePrincipalAxes2d(const KvGePoint2d* points, int32_t count, KvGeVector2d& axis1,
                         KvGeVector2d& axis2) {
  KvGePoint2d centroid;
  double m[4];
  if (!kvgeCovariance2d(points, count, centroid, m)) return false;
  double l0 = 0.0, l1 = 0.0;
  kvgeEigenvalues2x2(m, l0, l1);
  axis1 = kvgeEigenvector2x2(m, l0, l1, 0);
  axis2 = kvgeEigenvector2x2(m, l0, l1, 1);
  // Nearly equal spreads leave each vector poorly determined on its own (see the 3D form): the
  // second is the first turned a quarter, in its own sense.
  const KvGeVector2d quarter(-axis1.y, axis1.x);
  axis2 = quarter.dotProduct(axis2) < 0.0 ? quarter * -1.0 : quarter;
  return true;
}

bool kvgePrincipalAxes3d(const KvGePoint3d* points, int32_t count, KvGeVector3d axes[3]) {
  KvGePoint3d centroid;
  double m[9];
  if (!kvgeCovariance3d(points, count, centroid, m)) return false;
  double values[3];
  kvgeEigenvaluesSym3x3(m, values);
  for (int32_t i = 0; i < 3; ++i) axes[i] = kvgeEigenvectorSym3x3(m, values, i);
  // Two nearly equal spreads leave their two eigenvectors poorly determined, each on its own,
  // though the plane they span is not: taken one by one they may be far from perpendicular, and
  // boxes measured along them would not enclose their points. The vector of the best separated
  // eigenvalue is kept; the next is made perpendicular to it and the last completes the frame,
  // each keeping its own sense.
  int32_t anchor = 0;
  double widestGap = -1.0;
  for (int32_t i = 0; i < 3; ++i) {
    const double gap = std::min(std::fabs(values[i] - values[(i + 1) % 3]),
                                std::fabs(values[i] - values[(i + 2) % 3]));
    if (gap > widestGap) {
      widestGap = gap;
      anchor = i;
    }
  }
  const int32_t next = (anchor + 1) % 3, last = (anchor + 2) % 3;
  KvGeVector3d second = axes[next] - axes[anchor] * axes[next].dotProduct(axes[anchor]);
  if (second.length() <= 0.5) second = axes[anchor].anyPerpendicular();
  second.normalizeGetLength(0.0);
  KvGeVector3d third = axes[anchor].cross(second);
  if (third.dotProduct(axes[last]) < 0.0) third = third * -1.0;
  axes[next] = second;
  axes[last] = third;
  return true;
}
