#ifndef KV_GE_PLANE_FIT_SUPPORT_H
#define KV_GE_PLANE_FIT_SUPPORT_H

// The statistics behind least-squares planes and principal axes of point sets.

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// The centroid of the points and the sums of (p - centroid)(p - centroid)^T; false for none.
bool kvgeCentroidAndCovariance(const KvGePoint3d* points, int32_t count, KvGePoint3d& centroid,
                               double covariance[3][3]);
// The eigenvalues of a symmetric 3 x 3 matrix and their unit eigenvectors (orthonormal whatever
// the matrix), by cyclic Jacobi rotations, in the order the rotations leave them. The matrix is
// overwritten (diagonalised).
void kvgeSymmetricEigen3(double a[3][3], double values[3], KvGeVector3d vectors[3]);

#endif  // KV_GE_PLANE_FIT_SUPPORT_H
