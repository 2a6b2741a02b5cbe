#include "KvGePointOnCurve3d.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGePointOnImpl.h"

namespace {

KvGePointOnCurve3dImpl& curvePoint(KvGeEntity3dImpl* impl) {
  if (!impl || impl->kind() != kPointOnCurve3d) throw KvError(eNotThatKindOfClass);
  return *static_cast<KvGePointOnCurve3dImpl*>(impl);
}

}  // namespace

bool KvGePointOnCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                       const KvGeTolerance& tol) const {
  if (other.kind() != kPointOnCurve3d) return false;
  const auto& that = static_cast<const KvGePointOnCurve3dImpl&>(other);
  // A point attached to no curve stands for no point: it equals nothing, not even itself.
  if (!curve_ || !that.curve_) return false;
  return curve_ == that.curve_ && std::fabs(param_ - that.param_) <= tol.equalPoint;
}

KvGePointOnCurve3d::KvGePointOnCurve3d() : KvGeEntity3d(new KvGePointOnCurve3dImpl) {}

KvGePointOnCurve3d::KvGePointOnCurve3d(const KvGePointOnCurve3d& other)
    : KvGeEntity3d(new KvGePointOnCurve3dImpl(curvePoint(implOf(other)))) {}

KvGePointOnCurve3d& KvGePointOnCurve3d::operator=(const KvGePointOnCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

double KvGePointOnCurve3d::curveParameter() const { return curvePoint(impl()).parameter(); }

KvGePoint3d KvGePointOnCurve3d::position() const {
  const KvGePointOnCurve3dImpl& mine = curvePoint(impl());
  if (!mine.curve()) throw KvError(eNullPtr);
  return mine.curve()->evalPoint(mine.parameter());
}

KvGePointOnCurve3d& KvGePointOnCurve3d::attachCurve(const KvGeCurve3d& curve) {
  curvePoint(impl()).attachCurve(&curve);
  return *this;
}

KvGePointOnCurve3d& KvGePointOnCurve3d::setCurveParameter(double param) {
  curvePoint(impl()).setParameter(param);
  return *this;
}

const KvGeCurve3d* KvGePointOnCurve3d::curve() const { return curvePoint(impl()).curve(); }
