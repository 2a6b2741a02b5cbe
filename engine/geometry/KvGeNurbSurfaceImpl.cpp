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

void KvGeNurbSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order,
                                   KvGeVector3d* results) const {
  if (order < 0) return;
  const int32_t count = (order + 1) * (order + 2) / 2;
  for (int32_t i = 0; i < count; ++i)
    results[i] = KvGeVector3d();
  if (!isSet()) return;
  const int32_t du = std::min(order, degreeU_);
  const int32_t dv = std::min(order, degreeV_);
  const Basis bu = basisAt(knotsU_, numU_, degreeU_, uv.x, du);
  const Basis bv = basisAt(knotsV_, numV_, degreeV_, uv.y, dv);
  const bool rational = !weights_.isEmpty();
  const size_t side = size_t(order) + 1;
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
        for (int32_t l = 0; l <= std::min(dv, order - k); ++l) {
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
  for (int32_t k = 0; k <= order; ++k) {
    for (int32_t l = 0; k + l <= order; ++l) {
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
  int32_t position = 0;
  for (int32_t o = 0; o <= order; ++o)
    for (int32_t l = 0; l <= o; ++l)
      results[position++] = S(o - l, l);
}

KvGePoint2d KvGeNurbSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                         const KvGePoint2d* hint, const KvGeTolerance& tol) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  const double u0 = knotsU_[degreeU_], u1 = knotsU_[numU_];
  const double v0 = knotsV_[degreeV_], v1 = knotsV_[numV_];
  auto distanceAt = [&](const KvGePoint2d& uv) {
    KvGeVector3d value;
    evaluate(uv, 0, &value);
    return (KvGePoint3d::kOrigin + value).distanceTo(point);
  };
  // Samples: a few per span, bounded so that a surface of many spans stays cheap.
  const int32_t nu = std::clamp((numU_ - degreeU_) * 4, 8, 64);
  const int32_t nv = std::clamp((numV_ - degreeV_) * 4, 8, 64);
  KvGePoint2d best(u0, v0);
  double bestDistance = distanceAt(best);
  if (hint && hint->x >= u0 && hint->x <= u1 && hint->y >= v0 && hint->y <= v1) {
    best = *hint;
    bestDistance = distanceAt(best);
  } else {
    for (int32_t i = 0; i <= nu; ++i) {
      for (int32_t j = 0; j <= nv; ++j) {
        const KvGePoint2d uv(u0 + (u1 - u0) * i / nu, v0 + (v1 - v0) * j / nv);
        const double d = distanceAt(uv);
        if (d < bestDistance) {
          best = uv;
          bestDistance = d;
        }
      }
    }
  }
  // Newton steps on the gradient of the squared distance; a step that does not bring the
  // surface nearer ends the search.
  KvGePoint2d uv = best;
  for (int32_t iteration = 0; iteration < 50; ++iteration) {
    KvGeVector3d d[6];
    evaluate(uv, 2, d);
    const KvGeVector3d r = d[0] - point.asVector();
    const double f = r.dotProduct(d[1]);
    const double g = r.dotProduct(d[2]);
    const double j11 = d[1].dotProduct(d[1]) + r.dotProduct(d[3]);
    const double j12 = d[1].dotProduct(d[2]) + r.dotProduct(d[4]);
    const double j22 = d[2].dotProduct(d[2]) + r.dotProduct(d[5]);
    const double det = j11 * j22 - j12 * j12;
    if (!(std::fabs(det) > 1e-300)) break;
    const double stepU = -(f * j22 - g * j12) / det;
    const double stepV = -(j11 * g - j12 * f) / det;
    const KvGePoint2d next(std::clamp(uv.x + stepU, u0, u1), std::clamp(uv.y + stepV, v0, v1));
    const double nextDistance = distanceAt(next);
    if (nextDistance > bestDistance + tol.equalPoint) break;
    const double moved = (d[1] * (next.x - uv.x) + d[2] * (next.y - uv.y)).length();
    uv = next;
    if (nextDistance < bestDistance) {
      best = next;
      bestDistance = nextDistance;
    }
    if (moved <= tol.equalPoint * 1e-3) break;
  }
  return best;
}

KvGePoint3d KvGeNurbSurfaceImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                                const KvGePoint2d* hint, KvGePoint2d* uv,
                                                const KvGeTolerance& tol) const {
  const KvGePoint2d found = paramOf(owner, point, hint, tol);
  if (uv) *uv = found;
  KvGeVector3d value;
  evaluate(found, 0, &value);
  return KvGePoint3d::kOrigin + value;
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
