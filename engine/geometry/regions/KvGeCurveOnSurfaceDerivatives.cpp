#include "KvGeCurveOnSurfaceDerivatives.h"

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"

KvGeDerivativeMatrix::KvGeDerivativeMatrix(int32_t rows, int32_t columns)
    : rows_(rows), columns_(columns), data_(inline_) {
  if (rows < 0 || columns < 0 || (columns != 0 && rows > INT32_MAX / columns))
    throw KvError_InvalidIndex();
  const int32_t count = rows * columns;
  if (count > 16) data_ = new KvGeVector3d[size_t(count)];
  for (int32_t k = 0; k < count; ++k)
    data_[k] = KvGeVector3d(0.0, 0.0, 0.0);
}

KvGeDerivativeMatrix::~KvGeDerivativeMatrix() {
  if (data_ != inline_) delete[] data_;
}

void kvgeSurfaceDerivativeMatrix(const KvGeSurface& surface, const KvGePoint2d& uv, int32_t order,
                                 KvGeDerivativeMatrix& matrix) {
  if (order < 0 || order > kKvGeMaxSurfaceCurveOrder || matrix.rows() <= order ||
      matrix.columns() <= order)
    throw KvError_InvalidIndex();
  // The implementation's square grid, not the public derivative list: that list stops at the
  // second order and some surfaces (ruled) give only the first through it.
  constexpr int32_t kSide = kKvGeMaxSurfaceCurveOrder + 1;
  KvGeVector3d grid[kSide * kSide];
  const int32_t width = order + 1;
  kvgeSurfaceImplOf(surface).evaluate(uv, order, grid, nullptr);
  for (int32_t i = 0; i <= order; ++i)
    for (int32_t j = 0; i + j <= order; ++j) matrix.at(i, j) = grid[i * width + j];
}

void kvgeComposeCurveOnSurfaceDerivatives(int32_t order, const KvGeDerivativeMatrix& s,
                                          const KvGeVector2d* uv, KvGeVector3d* out) {
  const int32_t needed = order < 3 ? order : 3;
  if (order < 0 || s.rows() <= needed || s.columns() <= needed) throw KvError_InvalidIndex();
  out[0] = s.at(0, 0);
  if (order >= 1) {
    const double u1 = uv[1].x, v1 = uv[1].y;
    out[1] = s.at(1, 0) * u1 + s.at(0, 1) * v1;
    if (order >= 2) {
      const double u2 = uv[2].x, v2 = uv[2].y;
      out[2] = s.at(1, 0) * u2 + s.at(0, 1) * v2 + s.at(2, 0) * (u1 * u1) +
               s.at(1, 1) * (2.0 * u1 * v1) + s.at(0, 2) * (v1 * v1);
      if (order >= 3) {
        const double u3 = uv[3].x, v3 = uv[3].y;
        out[3] =
            s.at(1, 0) * u3 + s.at(0, 1) * v3 +
            (s.at(2, 0) * (u1 * u2) + s.at(1, 1) * (u2 * v1 + u1 * v2) + s.at(0, 2) * (v1 * v2)) *
                3.0 +
            s.at(3, 0) * (u1 * u1 * u1) + s.at(2, 1) * (3.0 * u1 * u1 * v1) +
            s.at(1, 2) * (3.0 * u1 * v1 * v1) + s.at(0, 3) * (v1 * v1 * v1);
      }
    }
  }
  if (order >= 4) kvgeRaiseWithText(eNotImplementedYet, "Derivative order too high");
}
