#ifndef KV_GE_BSPLINE_KERNELS_H
#define KV_GE_BSPLINE_KERNELS_H

#include <cstdint>

#include "KvGePoint3d.h"

// The numeric kernels under NURBS subdivision. They work on plain memory and trust their caller:
// knots ascending, points and knots where the arguments say.

// De Boor subdivision of one span at x: the r + 1 points that an r-fold insertion of x changes
// (r = p - multiplicity of x), with the knots and the base a such that U[i] and U[a - l + i]
// bound point i at level l. points (and weights, when not null) become the left polygon, ending
// at the point at x; right (and rightWeights) receive the right polygon, starting there.
void kvgeSplitSpanAtParameter(int32_t a, int32_t r, double x, const double* knots,
                              KvGePoint3d* points, double* weights, KvGePoint3d* right,
                              double* rightWeights);

#endif  // KV_GE_BSPLINE_KERNELS_H
