#include "KvGeNurbSurfaceImpl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeSurface.h"

namespace {

// An error with the surface's own text under a given code.
class KvGeSurfaceErrorContext : public KvErrorContext {
 public:
  KvGeSurfaceErrorContext(KvResult code, const char* text) : code_(code), text_(text) {}
  KvString messageText() const override {
    KvString text;
    text = text_;
    return text;
  }
  KvResult resultCode() const override { return code_; }

 private:
  KvResult code_;
  const char* text_;
};

[[noreturn]] void raiseWithText(KvResult code, const char* text) {
  throw KvError(KvRxObjectImpl<KvGeSurfaceErrorContext>::createObject(code, text));
}

bool validDirection(int32_t degree, int32_t count, const KvGeKnotSequence& knots) {
  if (degree < 1 || count < degree + 1 || knots.length() != count + degree + 1) return false;
  for (int32_t i = 1; i < knots.length(); ++i)
    if (knots[i] < knots[i - 1]) return false;
  return knots[degree] < knots[count];
}

// The non-zero basis functions (and first derivatives when count is 1) of one direction at t.
struct Basis {
  int32_t span = 0;
  std::vector<double> values;  // (count + 1) rows of degree + 1
};

Basis basisAt(const KvGeKnotSequence& knots, int32_t n, int32_t p, double t, int32_t count) {
  const double* u = knots.asArray().data();
  t = std::clamp(t, u[p], u[n]);
  Basis b;
  b.span = kvgeFindKnotSpan(u, n, p, t);
  b.values.assign(size_t(count + 1) * size_t(p + 1), 0.0);
  kvgeBasisDerivatives(u, b.span, t, p, count, b.values.data());
  return b;
}

}  // namespace

void KvGeNurbSurfaceImpl::set(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV,
                              int32_t numU, int32_t numV, const KvArray<KvGePoint3d>& points,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV) {
  if (!validDirection(degreeU, numU, knotsU) || !validDirection(degreeV, numV, knotsV) ||
      int64_t(numU) * numV != points.length() ||
      (!weights.isEmpty() && weights.length() != points.length()))
    return kvgeErrorHandler(eInvalidInput);
  for (double w : weights)
    if (!(w > 0.0)) return kvgeErrorHandler(eInvalidInput);
  degreeU_ = degreeU;
  degreeV_ = degreeV;
  propsU_ = propsU;
  propsV_ = propsV;
  numU_ = numU;
  numV_ = numV;
  controlPoints_ = points;
  weights_ = weights;
  knotsU_ = knotsU;
  knotsV_ = knotsV;
}

bool KvGeNurbSurfaceImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeNurbSurfaceImpl&>(other);
  if (degreeU_ != o.degreeU_ || degreeV_ != o.degreeV_ || numU_ != o.numU_ || numV_ != o.numV_ ||
      propsU_ != o.propsU_ || propsV_ != o.propsV_ ||
      controlPoints_.length() != o.controlPoints_.length() ||
      weights_.length() != o.weights_.length() || knotsU_.length() != o.knotsU_.length() ||
      knotsV_.length() != o.knotsV_.length())
    return false;
  for (int32_t i = 0; i < controlPoints_.length(); ++i)
    if (!controlPoints_[i].isEqualTo(o.controlPoints_[i], tol)) return false;
  for (int32_t i = 0; i < weights_.length(); ++i)
    if (weights_[i] != o.weights_[i]) return false;
  for (int32_t i = 0; i < knotsU_.length(); ++i)
    if (std::fabs(knotsU_[i] - o.knotsU_[i]) > tol.equalPoint) return false;
  for (int32_t i = 0; i < knotsV_.length(); ++i)
    if (std::fabs(knotsV_[i] - o.knotsV_[i]) > tol.equalPoint) return false;
  return true;
}

void KvGeNurbSurfaceImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange = KvGeParamInterval();
  vRange = KvGeParamInterval();
  if (!isSet()) return;
  uRange.set(knotsU_[degreeU_], knotsU_[numU_]);
  vRange.set(knotsV_[degreeV_], knotsV_[numV_]);
}

void KvGeNurbSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                                   KvGeVector3d* normal) const {
  if (order < 0 || !matrix) return;
  const int32_t evalOrder = normal ? std::max(order, 1) : order;
  const size_t side = size_t(evalOrder) + 1;
  for (size_t i = 0; i < size_t(order + 1) * size_t(order + 1); ++i)
    matrix[i] = KvGeVector3d();
  if (normal) *normal = KvGeVector3d();
  if (!isSet()) return;
  const int32_t du = std::min(evalOrder, degreeU_);
  const int32_t dv = std::min(evalOrder, degreeV_);
  const Basis bu = basisAt(knotsU_, numU_, degreeU_, uv.x, du);
  const Basis bv = basisAt(knotsV_, numV_, degreeV_, uv.y, dv);
  const bool rational = !weights_.isEmpty();
  // Homogeneous partial derivatives A(k, l) = d^(k+l) (w S) / du^k dv^l and W(k, l) of the
  // weight, for k + l <= order.
  std::vector<KvGeVector3d> a(side * side);
  std::vector<double> w(side * side, 0.0);
  const size_t pu = size_t(degreeU_) + 1;
  const size_t pv = size_t(degreeV_) + 1;
  for (int32_t i = 0; i <= degreeU_; ++i) {
    for (int32_t j = 0; j <= degreeV_; ++j) {
      const int32_t index = (bu.span - degreeU_ + i) * numV_ + (bv.span - degreeV_ + j);
      const double weight = rational ? weights_[index] : 1.0;
      const KvGeVector3d p = controlPoints_[index].asVector() * weight;
      for (int32_t k = 0; k <= du; ++k) {
        for (int32_t l = 0; l <= std::min(dv, evalOrder - k); ++l) {
          const double n =
              bu.values[size_t(k) * pu + size_t(i)] * bv.values[size_t(l) * pv + size_t(j)];
          a[size_t(k) * side + size_t(l)] += p * n;
          w[size_t(k) * side + size_t(l)] += weight * n;
        }
      }
    }
  }
  auto binomial = [](int32_t n, int32_t k) {
    double r = 1.0;
    for (int32_t i = 1; i <= k; ++i)
      r = r * (n - k + i) / i;
    return r;
  };
  // The derivatives of S = A / W by the Leibniz rule, lower orders first.
  const double w0 = w[0] != 0.0 ? w[0] : 1.0;
  std::vector<KvGeVector3d> s(side * side);
  auto S = [&](int32_t k, int32_t l) -> KvGeVector3d& { return s[size_t(k) * side + size_t(l)]; };
  auto W = [&](int32_t k, int32_t l) { return w[size_t(k) * side + size_t(l)]; };
  for (int32_t k = 0; k <= evalOrder; ++k) {
    for (int32_t l = 0; k + l <= evalOrder; ++l) {
      KvGeVector3d v = a[size_t(k) * side + size_t(l)];
      for (int32_t j = 1; j <= l; ++j)
        v -= S(k, l - j) * (binomial(l, j) * W(0, j));
      for (int32_t i = 1; i <= k; ++i) {
        v -= S(k - i, l) * (binomial(k, i) * W(i, 0));
        KvGeVector3d mixed;
        for (int32_t j = 1; j <= l; ++j)
          mixed += S(k - i, l - j) * (binomial(l, j) * W(i, j));
        v -= mixed * binomial(k, i);
      }
      S(k, l) = v * (1.0 / w0);
    }
  }
  for (int32_t k = 0; k <= order; ++k)
    for (int32_t l = 0; k + l <= order; ++l)
      matrix[size_t(k) * size_t(order + 1) + size_t(l)] = S(k, l);
  if (normal) {
    KvGeVector3d n = S(1, 0).cross(S(0, 1));
    const double length = n.length();
    if (length > 0.0) n = n * (1.0 / length);
    *normal = isNormalFlipped() ? -n : n;
  }
}

KvGePoint2d KvGeNurbSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                         const KvGeUvBox* box, const KvGeTolerance& tol) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  KvGePoint2d uv(0.0, 0.0);
  KvGePoint3d found;
  kvgeSurfacePointSearch(found, *this, point, uv, box, tol);
  return uv;
}

KvGePoint3d KvGeNurbSurfaceImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                                KvGePoint2d* uv, const KvGeUvBox* box,
                                                const KvGeTolerance& tol) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  KvGePoint2d found(0.0, 0.0);
  KvGePoint3d result;
  kvgeSurfacePointSearch(result, *this, point, found, box, tol);
  if (uv) *uv = found;
  return result;
}

void KvGeNurbSurfaceImpl::isoLine(bool isU, double value, KvGeNurbCurve3d& curve) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  // The fixed direction's basis blends each row of control points (in homogeneous form) into
  // one control point of the curve along the other direction.
  const KvGeKnotSequence& fixedKnots = isU ? knotsU_ : knotsV_;
  const int32_t fixedCount = isU ? numU_ : numV_;
  const int32_t fixedDegree = isU ? degreeU_ : degreeV_;
  const int32_t freeCount = isU ? numV_ : numU_;
  const Basis basis = basisAt(fixedKnots, fixedCount, fixedDegree, value, 0);
  const bool rational = !weights_.isEmpty();
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  for (int32_t j = 0; j < freeCount; ++j) {
    KvGeVector3d sum;
    double weightSum = 0.0;
    for (int32_t a = 0; a <= fixedDegree; ++a) {
      const int32_t i = basis.span - fixedDegree + a;
      const int32_t index = isU ? i * numV_ + j : j * numV_ + i;
      const double weight = rational ? weights_[index] : 1.0;
      sum += controlPoints_[index].asVector() * (weight * basis.values[size_t(a)]);
      weightSum += weight * basis.values[size_t(a)];
    }
    points.append(KvGePoint3d::kOrigin + sum * (1.0 / weightSum));
    if (rational) weights.append(weightSum);
  }
  curve.set(isU ? degreeV_ : degreeU_, points, isU ? knotsV_ : knotsU_, weights);
  if (!curve.isOfKind(kNurbCurve3d))
    raiseWithText(eGeneralModelingFailure, "Nurbs surface isoline is not nurbs curve");
}
