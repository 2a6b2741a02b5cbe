#include "KvGeLightNurbSurface.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeNurbCurve3dImpl.h"

namespace {

// Scratch storage that stays on the stack while n fits and goes to the heap above.
template <class T, size_t N>
class SmallBuffer {
 public:
  explicit SmallBuffer(size_t n) : size_(n) {
    if (n > N)
      heap_.assign(n, T());
    else
      std::fill(inline_, inline_ + n, T());
  }
  T* data() { return size_ > N ? heap_.data() : inline_; }
  T& operator[](size_t i) { return data()[i]; }

 private:
  size_t size_;
  T inline_[N];
  std::vector<T> heap_;
};

// The non-zero basis functions of one direction and their derivatives up to count at t (clamped
// to the natural range): values[k * (p + 1) + j] is the k-th derivative of function span - p + j.
struct Basis {
  explicit Basis(size_t n) : values(n) {}
  int32_t span = 0;
  SmallBuffer<double, 64> values;
};

void basisAt(Basis& b, const double* knots, int32_t n, int32_t p, double t, int32_t count) {
  t = std::clamp(t, knots[p], knots[n]);
  b.span = kvgeFindKnotSpan(knots, n, p, t);
  kvgeBasisDerivatives(knots, b.span, t, p, count, b.values.data());
}

}  // namespace

void KvGeLightNurbSurface::init(const double* knotsU, int32_t numKnotsU, const double* knotsV,
                                int32_t numKnotsV, const KvGePoint3d* points, int32_t countU,
                                int32_t countV, const double* weights) {
  knotsU_ = knotsU;
  numKnotsU_ = numKnotsU;
  knotsV_ = knotsV;
  numKnotsV_ = numKnotsV;
  points_ = points;
  countU_ = countU;
  countV_ = countV;
  weights_ = weights;
}

void KvGeLightNurbSurface::release() { *this = KvGeLightNurbSurface(); }

bool KvGeLightNurbSurface::isValid() const {
  return knotsU_ && knotsV_ && points_ && degreeU() >= 1 && degreeV() >= 1 &&
         countU_ >= degreeU() + 1 && countV_ >= degreeV() + 1;
}

void KvGeLightNurbSurface::evaluateDerivatives(const KvGePoint2d& uv, KvGeVector3d* matrix,
                                               int32_t rows, int32_t columns) const {
  if (!matrix || rows < 1 || columns < 1) return;
  const int32_t order = std::min(rows, columns) - 1;
  for (int32_t k = 0; k <= order; ++k)
    for (int32_t l = 0; k + l <= order; ++l) matrix[size_t(k) * size_t(columns) + size_t(l)] = {};
  if (!isValid()) return;
  const int32_t p = degreeU(), q = degreeV();
  const int32_t du = std::min(order, p);
  const int32_t dv = std::min(order, q);
  const size_t pu = size_t(p) + 1;
  const size_t pv = size_t(q) + 1;
  const size_t side = size_t(order) + 1;
  Basis bu(size_t(du + 1) * pu), bv(size_t(dv + 1) * pv);
  basisAt(bu, knotsU_, countU_, p, uv.x, du);
  basisAt(bv, knotsV_, countV_, q, uv.y, dv);
  // Homogeneous partial derivatives A(k, l) = d^(k+l) (w S) / du^k dv^l and W(k, l) of the
  // weight, for k + l <= order.
  SmallBuffer<KvGeVector3d, 16> a(side * side);
  SmallBuffer<double, 16> w(side * side);
  for (int32_t i = 0; i <= p; ++i) {
    for (int32_t j = 0; j <= q; ++j) {
      const int32_t index = (bu.span - p + i) * countV_ + (bv.span - q + j);
      const double weight = weights_ ? weights_[index] : 1.0;
      const KvGeVector3d point = points_[index].asVector() * weight;
      for (int32_t k = 0; k <= du; ++k) {
        for (int32_t l = 0; l <= std::min(dv, order - k); ++l) {
          const double n =
              bu.values[size_t(k) * pu + size_t(i)] * bv.values[size_t(l) * pv + size_t(j)];
          a[size_t(k) * side + size_t(l)] += point * n;
          w[size_t(k) * side + size_t(l)] += weight * n;
        }
      }
    }
  }
  // The derivatives of S = A / W by the Leibniz rule, lower orders first.
  const double w0 = w[0] != 0.0 ? w[0] : 1.0;
  const auto W = [&](int32_t k, int32_t l) { return w[size_t(k) * side + size_t(l)]; };
  const auto S = [&](int32_t k, int32_t l) -> KvGeVector3d& {
    return matrix[size_t(k) * size_t(columns) + size_t(l)];
  };
  for (int32_t k = 0; k <= order; ++k) {
    for (int32_t l = 0; k + l <= order; ++l) {
      KvGeVector3d v = a[size_t(k) * side + size_t(l)];
      for (int32_t j = 1; j <= l; ++j) v -= S(k, l - j) * (kvgeBinomial(l, j) * W(0, j));
      for (int32_t i = 1; i <= k; ++i) {
        v -= S(k - i, l) * (kvgeBinomial(k, i) * W(i, 0));
        KvGeVector3d mixed;
        for (int32_t j = 1; j <= l; ++j) mixed += S(k - i, l - j) * (kvgeBinomial(l, j) * W(i, j));
        v -= mixed * kvgeBinomial(k, i);
      }
      S(k, l) = v * (1.0 / w0);
    }
  }
}
