#include "KvGePointOnCurve2d.h"

#include "KvGeCurve2d.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnImpl.h"

bool KvGePointOnCurve2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                       const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGePointOnCurve2dImpl&>(other);
  const double d = param_ - that.param_;
  if (d > tol.equalPoint || d < -tol.equalPoint) return false;
  // A point attached to no curve stands for no point: it equals nothing, not even itself.
  if (!curve_ || !that.curve_) return false;
  return curve_ == that.curve_ || curve_->isEqualTo(*that.curve_, tol);
}

KvGePoint2d KvGePointOnCurve2dImpl::point() const {
  if (!curve_) {
    kvgeErrorHandler(eNotInitializedYet);
    return KvGePoint2d::kOrigin;
  }
  return curve_->evalPoint(param_);
}

KvGeVector2d KvGePointOnCurve2dImpl::deriv(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve2dImpl::deriv", kind());
  return KvGeVector2d(0.0, 0.0);
}

bool KvGePointOnCurve2dImpl::isSingular(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve2dImpl::isSingular", kind());
  return false;
}

bool KvGePointOnCurve2dImpl::curvature(double&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve2dImpl::curvature", kind());
  return false;
}

KvGePointOnCurve2d::KvGePointOnCurve2d() : KvGeEntity2d(new KvGePointOnCurve2dImpl) {}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGeCurve2d& curve, double param)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl) {
  pointImpl().setCurve(&curve).setParameter(param);
}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGePointOnCurve2d& other)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl(other.pointImpl())) {}

KvGePointOnCurve2dImpl& KvGePointOnCurve2d::pointImpl() const {
  return *static_cast<KvGePointOnCurve2dImpl*>(implOfFamily(*this, kPointOnCurve2d));
}

const KvGeCurve2d* KvGePointOnCurve2d::curve() const { return pointImpl().curve(); }

double KvGePointOnCurve2d::parameter() const { return pointImpl().parameter(); }

KvGePointOnCurve2d& KvGePointOnCurve2d::setCurve(const KvGeCurve2d& curve) {
  pointImpl().setCurve(&curve);
  return *this;
}

KvGePointOnCurve2d& KvGePointOnCurve2d::setParameter(double param) {
  pointImpl().setParameter(param);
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
