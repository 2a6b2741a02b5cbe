#include "KvGePointOnCurve2d.h"

#include "KvGeCurve2d.h"
#include "KvGeHeapPool.h"
#include "KvGePointEntImpl.h"

// The bound curve and the parameter; a copy refers to the same curve. Nothing is cached: every
// answer evaluates the curve at the parameter as it is then.
class KvGePointOnCurve2dImpl : public KvGePointEnt2dImpl,
                               public KvGePooledObject<KvGePointOnCurve2dImpl> {
 public:
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator new;
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator delete;

  KvGePointOnCurve2dImpl() = default;
  KvGePointOnCurve2dImpl(const KvGePointOnCurve2dImpl&) = default;
  KvGePointOnCurve2dImpl& operator=(const KvGePointOnCurve2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointOnCurve2d || KvGePointEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointOnCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGePointOnCurve2dImpl(*this); }
  // Parameters within tol.equalPoint (inclusive) on equal curves; false when either point is
  // attached to no curve.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override {
    if (other.kind() != kind()) return false;
    const auto& that = static_cast<const KvGePointOnCurve2dImpl&>(other);
    const double d = param - that.param;
    if (d > tol.equalPoint || d < -tol.equalPoint) return false;
    if (!curve || !that.curve) return false;
    return curve == that.curve || curve->isEqualTo(*that.curve, tol);
  }
  // The evaluated point, as the 3D point on a curve answers its point3d.
  KvGePoint2d point2d() const override { return point(); }

  // With no curve, eNotInitializedYet to the error handler and the origin when it returns.
  KvGePoint2d point() const {
    if (!curve) {
      kvgeErrorHandler(eNotInitializedYet);
      return KvGePoint2d::kOrigin;
    }
    return curve->evalPoint(param);
  }

  const KvGeCurve2d* curve = nullptr;
  double param = 0.0;
};

KvGePointOnCurve2d::KvGePointOnCurve2d() : KvGeEntity2d(new KvGePointOnCurve2dImpl) {}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGeCurve2d& curve, double param)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl) {
  pointImpl().curve = &curve;
  pointImpl().param = param;
}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGePointOnCurve2d& other)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl(other.pointImpl())) {}

KvGePointOnCurve2dImpl& KvGePointOnCurve2d::pointImpl() const {
  return *static_cast<KvGePointOnCurve2dImpl*>(implOfFamily(*this, kPointOnCurve2d));
}

const KvGeCurve2d* KvGePointOnCurve2d::curve() const { return pointImpl().curve; }

double KvGePointOnCurve2d::parameter() const { return pointImpl().param; }

KvGePointOnCurve2d& KvGePointOnCurve2d::setCurve(const KvGeCurve2d& curve) {
  pointImpl().curve = &curve;
  return *this;
}

KvGePointOnCurve2d& KvGePointOnCurve2d::setParameter(double param) {
  pointImpl().param = param;
  return *this;
}

KvGePoint2d KvGePointOnCurve2d::point() const { return pointImpl().point(); }

KvGePointOnCurve2d& KvGePointOnCurve2d::operator=(const KvGePointOnCurve2d& other) {
  if (impl()->kind() == kPointOnCurve2d && implOf(other)->kind() == kPointOnCurve2d) {
    pointImpl() = other.pointImpl();
  } else {
    KvGeEntity2d::operator=(other);
  }
  return *this;
}
