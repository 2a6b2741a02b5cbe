#ifndef KV_GE_DENSE_LINEAR_ALGEBRA_H
#define KV_GE_DENSE_LINEAR_ALGEBRA_H

// Small dense linear algebra for the Newton iterations, tracers and projections, on plain arrays
// of doubles in row-major order. None of these raises or divides by zero: degeneracy gives a
// lower rank, a zero solution, a coordinate axis, or false for an empty point set.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

// Below it a column counts as zero (callers may pass larger).
inline constexpr double kvgeLengthFloor = 1e-20;
// Five units of 2^-52: two columns count as dependent (callers may pass larger).
inline constexpr double kvgeRankTolerance = 1.1102230246251565e-15;

// The rows ra, rb that map a displacement d to the parameter steps (ra.d, rb.d) moving a point
// with tangent columns a, b as near as possible to d. Rank 2: ra.a = rb.b = 1, ra.b = rb.a = 0;
// rank 1 (nearly parallel columns): the minimum-norm steps a/s, b/s with s = |a|^2 + |b|^2;
// rank 0: zero rows. A floor or tolerance below the defaults is raised to them.
int32_t kvgePseudoInverse3x2(const KvGeVector3d& a, const KvGeVector3d& b, KvGeVector3d& ra,
                             KvGeVector3d& rb, double lengthFloor = kvgeLengthFloor,
                             double rankTolerance = kvgeRankTolerance);
// The row c / |c|^2 and 1, or a zero row and 0 for a column not longer than the floor.
int32_t kvgePseudoInverse2x1(const KvGeVector2d& c, KvGeVector2d& row,
                             double lengthFloor = kvgeLengthFloor);

// m x = rhs by cofactors; a determinant within 1e-100 of zero gives x = 0.
void kvgeSolve3x3(const double m[9], const double rhs[3], double x[3]);
void kvgeSolve4x4(const double m[16], const double rhs[4], double x[4]);

// [[a, b], [b, d]] (du, dv) = (gu, gv), rank-safe: zero when a^2 + 2b^2 + d^2 is at most
// 1e-40; the scaled product H g / (a^2 + 2b^2 + d^2) when the determinant is within five units of
// 2^-52 of that norm; the exact solution otherwise.
void kvgeSolveSymmetric2x2(double a, double b, double d, double gu, double gv, double& du,
                           double& dv);
// The least-squares (du, dv) of six equations du pairs[2i] + dv pairs[2i + 1] = residuals[i]
// (unused rows zero), with the rank decisions of kvgePseudoInverse3x2: zero when the squared
// norm s of the coefficients is at most 1e-40, the gradient step J^T r / s when the two columns
// are parallel within kvgeRankTolerance relative, the normal equations' solution otherwise.
void kvgeLeastSquaresStep2(const double pairs[12], const double residuals[6], double& du,
                           double& dv);

// Column-pivoting modified Gram-Schmidt QR of the 6 x 6 matrix whose seventh column is the
// right-hand side, in place. A column is a pivot while its squared norm exceeds
// max(floor^2, tolerance * its first squared norm). Out: the inverse pivot norms, the entries
// r[k][l] (l > k; r[k][6] the transformed right-hand side) and the column order; returns the rank.
int32_t kvgePivotedQr6(double m[6][7], double tolerance, double floor, double inverseNorms[6],
                       double r[6][7], int32_t permutation[6]);
// The values of the pivoted variables (position order); those at and beyond the rank are 0.
void kvgeBackSubstitute6(const double r[6][7], const double inverseNorms[6], int32_t rank,
                         double values[6]);
// rows x = rhs; variables whose columns were never pivoted come out 0. Returns the rank.
int32_t kvgeSolve6x6(const double rows[6][6], const double rhs[6], double x[6]);

// The eigenvalues of [[m0, m1], [m2, m3]], l0 >= l1 (a negative discriminant counts as 0).
void kvgeEigenvalues2x2(const double m[4], double& l0, double& l1);
// The unit eigenvector of l0 (index 0) or l1 (index 1); the coordinate axis of that index when
// the two coincide within (|l| + 1) times the default equal-point value.
KvGeVector2d kvgeEigenvector2x2(const double m[4], double l0, double l1, int32_t index);
// The eigenvalues of a symmetric 3 x 3 matrix, largest first.
void kvgeEigenvaluesSym3x3(const double m[9], double values[3]);
// The unit eigenvector of values[index]; for a triple eigenvalue the coordinate axis, for a
// double one an orthonormal pair of the eigenplane by the two indices that share it.
KvGeVector3d kvgeEigenvectorSym3x3(const double m[9], const double values[3], int32_t index);

// The centroid and the scatter matrix sum (p - c)(p - c)^T; false without points.
bool kvgeCovariance2d(const KvGePoint2d* points, int32_t count, KvGePoint2d& centroid,
                      double covariance[4]);
bool kvgeCovariance3d(const KvGePoint3d* points, int32_t count, KvGePoint3d& centroid,
                      double covariance[9]);
// Unit axes along the principal directions of the points, the largest spread first, always a
// frame of perpendicular axes; the coordinate axes where spreads coincide. False without points.
bool kvgePrincipalAxes2d(const KvGePoint2d* points, int32_t count, KvGeVector2d& axis1,
                         KvGeVector2d& axis2);
bool kvgePrincipalAxes3d(const KvGePoint3d* points, int32_t count, KvGeVector3d axes[3]);

#endif  // KV_GE_DENSE_LINEAR_ALGEBRA_H
