#ifndef KV_GE_BSPLINE_KERNELS_H
#define KV_GE_BSPLINE_KERNELS_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// The numeric kernels under NURBS evaluation and subdivision. They work on plain memory and
// trust their caller: knots ascending with count >= 2 p + 2 (the domain [U[p], U[count - p - 1]])
// and spans from kvgeFindSpan. Whatever reads NURBS data from a file validates it first.

// The span s in [p, count - p - 2] with U[s] <= x < U[s + 1]: p plus the number of interior knots
// U[p + 1 .. count - p - 2] not greater than x. At a knot the span to its right is taken, at the
// domain's end (and beyond) the last span, before the start the first. With periodic set, x is
// first brought into the domain by whole periods; then bias is added. A NaN x gives the last
// span; no input makes the search run longer than log2(count) steps.
int32_t kvgeFindSpan(double x, int32_t p, const double* knots, int32_t count, double bias,
                     bool periodic);

// Row r, column j of the matrix (row stride columns) becomes the r-th derivative of basis
// function N(s - p + j, p) at x, for r = 0 .. min(k, rows - 1) (a negative k asks for the values
// only); rows above p are 0. Nothing is written when the matrix has fewer than p + 1 columns.
void kvgeBasisFunctionsAndDerivatives(double x, int32_t p, int32_t k, int32_t s,
                                      const double* knots, double* matrix, int32_t rows,
                                      int32_t columns);

// One row of basis values (N(s - p .. s, p) or one of their derivatives) applied to the points:
// point = sum N_j w_j P_j and weight = sum N_j w_j; without weights sum N_j P_j and weight 0.
void kvgeCurveHomogeneousPoint(int32_t s, int32_t p, const KvGePoint3d* points,
                               const double* weights, const double* basis, KvGeVector3d& point,
                               double& weight);
// The same over a net (point (i, j) at i * numV + j, weight (i, j) at i * weightStride + j) with
// a row of u basis values and a row of v basis values.
void kvgeSurfaceHomogeneousPoint(int32_t su, int32_t sv, int32_t pu, int32_t pv,
                                 const KvGePoint3d* points, int32_t numV, const double* weights,
                                 int32_t weightStride, const double* basisU, const double* basisV,
                                 KvGeVector3d& point, double& weight);

// A(0 .. K - 1), the derivatives of the homogeneous point, become those of the rational curve,
// given the weight's derivatives W(0 .. K - 1). W(0) = 0 raises KvError eGeneralModelingFailure
// "Zero weight".
void kvgeRationalCurveDerivatives(KvGeVector3d* derivatives, int32_t count,
                                  const double* weightDerivatives);
// The table S(k, l) at k * stride + l, k + l < order, of homogeneous mixed derivatives becomes
// the rational surface's, given W(k, l) at k * weightStride + l. W(0, 0) = 0 raises as above.
void kvgeRationalSurfaceDerivatives(KvGeVector3d* table, int32_t stride, int32_t order,
                                    const double* weightTable, int32_t weightStride);

// De Boor subdivision of one span at x: the r + 1 points that an r-fold insertion of x changes
// (r = p - multiplicity of x), with the knots and the base a such that U[i] and U[a - l + i]
// bound point i at level l. points (and weights, when not null) become the left polygon, ending
// at the point at x; right (and rightWeights) receive the right polygon, starting there.
void kvgeSplitSpanAtParameter(int32_t a, int32_t r, double x, const double* knots,
                              KvGePoint3d* points, double* weights, KvGePoint3d* right,
                              double* rightWeights);
// The same for every line of a net: line i's point j at source + i * lineStride + j * pointStride
// (weights alike, all null for a non-rational net); the left and right polygons are written with
// their own strides. The blend factors are computed once for all lines.
void kvgeSplitSpansAtParameter(int32_t a, int32_t r, double x, const double* knots, int32_t lines,
                               const KvGePoint3d* source, const double* sourceWeights,
                               int32_t sourcePointStride, int32_t sourceLineStride,
                               KvGePoint3d* left, double* leftWeights, int32_t leftPointStride,
                               int32_t leftLineStride, KvGePoint3d* right, double* rightWeights,
                               int32_t rightPointStride, int32_t rightLineStride);

#endif  // KV_GE_BSPLINE_KERNELS_H
