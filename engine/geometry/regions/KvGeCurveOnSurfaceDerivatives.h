#ifndef KV_GE_CURVE_ON_SURFACE_DERIVATIVES_H
#define KV_GE_CURVE_ON_SURFACE_DERIVATIVES_H

// The derivatives of C(t) = S(u(t), v(t)) from the surface's partial derivatives and those of the
// parameter-space curve.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeSurface;

// rows x columns vectors, entry (i, j) the derivative taken i times in u and j times in v, at
// i * columns + j ((0, 0) the point as a vector). Up to 16 entries live inside the matrix.
class KvGeDerivativeMatrix {
 public:
  KvGeDerivativeMatrix(int32_t rows, int32_t columns);
  ~KvGeDerivativeMatrix();
  KvGeDerivativeMatrix(const KvGeDerivativeMatrix&) = delete;
  KvGeDerivativeMatrix& operator=(const KvGeDerivativeMatrix&) = delete;

  int32_t rows() const { return rows_; }
  int32_t columns() const { return columns_; }
  bool isOnHeap() const { return data_ != inline_; }
  KvGeVector3d& at(int32_t i, int32_t j) { return data_[i * columns_ + j]; }
  const KvGeVector3d& at(int32_t i, int32_t j) const { return data_[i * columns_ + j]; }
  KvGeVector3d* data() { return data_; }

 private:
  int32_t rows_;
  int32_t columns_;
  KvGeVector3d inline_[16];
  KvGeVector3d* data_;
};

// The highest derivative order a curve on a surface is composed to.
constexpr int32_t kKvGeMaxSurfaceCurveOrder = 3;

// The surface's point and partial derivatives of total order at most order (0 to 3) into a matrix
// of at least order + 1 rows and columns; entries of higher total order are left as they are.
// KvError eInvalidIndex for an order outside 0..3 or a matrix too small.
void kvgeSurfaceDerivativeMatrix(const KvGeSurface& surface, const KvGePoint2d& uv, int32_t order,
                                 KvGeDerivativeMatrix& matrix);

// out[0 .. order] = C, C', C'', C''' for order 0 to 3 from the surface matrix (order + 1 rows and
// columns) and uv = (u, v), (u', v'), ... up to the order. An order above 3 writes up to the
// third derivative, then raises KvError eNotImplementedYet "Derivative order too high"; a
// negative order, or a matrix smaller than the order needs, raises eInvalidIndex.
void kvgeComposeCurveOnSurfaceDerivatives(int32_t order, const KvGeDerivativeMatrix& surface,
                                          const KvGeVector2d* uv, KvGeVector3d* out);

#endif  // KV_GE_CURVE_ON_SURFACE_DERIVATIVES_H
