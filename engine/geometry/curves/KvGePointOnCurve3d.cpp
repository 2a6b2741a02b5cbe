#include "KvGePointOnCurve3d.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnImpl.h"

namespace {

KvGePointOnCurve3dImpl& curvePoint(KvGeEntity3dImpl* impl) {
  if (!impl || impl->kind() != kPointOnCurve3d) throw KvError(eNotThatKindOfClass);
  return *static_cast<KvGePointOnCurve3dImpl*>(impl);
}

}  // namespace

bool KvGePointOnCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                       const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGePointOnCurve3dImpl&>(other);
  const double d = param_ - that.param_;
  if (d > tol.equalPoint || d < -tol.equalPoint) return false;
  // A point attached to no curve stands for no point: it equals nothing, not even itself.
  if (!curve_ || !that.curve_) return false;
  return curve_ == that.curve_ || curve_->isEqualTo(*that.curve_, tol);
}

KvGePoint3d KvGePointOnCurve3dImpl::point() const {
  if (!curve_) {
    kvgeErrorHandler(eNotInitializedYet);
    return KvGePoint3d::kOrigin;
  }
  return curve_->evalPoint(param_);
}

KvGeVector3d KvGePointOnCurve3dImpl::deriv(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve3dImpl::deriv", kind());
  return KvGeVector3d(0.0, 0.0, 0.0);
}

bool KvGePointOnCurve3dImpl::isSingular(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve3dImpl::isSingular", kind());
  return false;
}

bool KvGePointOnCurve3dImpl::curvature(double&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnCurve3dImpl::curvature", kind());
  return false;
}

KvGePointOnCurve3d::KvGePointOnCurve3d() : KvGeEntity3d(new KvGePointOnCurve3dImpl) {}

KvGePointOnCurve3d::KvGePointOnCurve3d(const KvGePointOnCurve3d& other)
    : KvGeEntity3d(new KvGePointOnCurve3dImpl(curvePoint(implOf(other)))) {}

KvGePointOnCurve3d& KvGePointOnCurve3d::operator=(const KvGePointOnCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

double KvGePointOnCurve3d::curveParameter() const { return curvePoint(impl()).parameter(); }

KvGePoint3d KvGePointOnCurve3d::position() const { return curvePoint(impl()).point(); }

KvGePointOnCurve3d& KvGePointOnCurve3d::attachCurve(const KvGeCurve3d& curve) {
  curvePoint(impl()).setCurve(&curve);
  return *this;
}

KvGePointOnCurve3d& KvGePointOnCurve3d::setCurveParameter(double param) {
  curvePoint(impl()).setParameter(param);
  return *this;
}

const KvGeCurve3d* KvGePointOnCurve3d::curve() const { return curvePoint(impl()).curve(); }
