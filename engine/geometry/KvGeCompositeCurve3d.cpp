#include "KvGeCompositeCurve3d.h"

#include "KvGeCompositeCurve3dImpl.h"
#include "KvGeLine3d.h"

std::shared_ptr<KvGeCurve3d> KvGeCompositeCurve3dImpl::makeDefaultComponent() {
  return std::make_shared<KvGeLineSeg3d>(KvGePoint3d::kOrigin, KvGePoint3d(1.0, 0.0, 0.0));
}

KvGeCompositeCurve3d::KvGeCompositeCurve3d() : KvGeCurve3d(new KvGeCompositeCurve3dImpl) {}

KvGeCompositeCurve3d::KvGeCompositeCurve3d(const KvGeCurve3dList& curves)
    : KvGeCurve3d(new KvGeCompositeCurve3dImpl(curves)) {}

KvGeCompositeCurve3d::KvGeCompositeCurve3d(const KvGeCompositeCurve3d& other)
    : KvGeCurve3d(new KvGeCompositeCurve3dImpl(other.compositeImpl())) {}

KvGeCompositeCurve3dImpl& KvGeCompositeCurve3d::compositeImpl() const {
  return *static_cast<KvGeCompositeCurve3dImpl*>(implOfFamily(*this, kCompositeCrv3d));
}

const KvGeCurve3dList& KvGeCompositeCurve3d::curveList() const {
  return compositeImpl().curveList();
}

void KvGeCompositeCurve3d::getCurveList(KvGeCurve3dList& curves) const {
  curves = compositeImpl().curveList();
}

KvGeCompositeCurve3d& KvGeCompositeCurve3d::setCurveList(const KvGeCurve3dList& curves) {
  compositeImpl().setCurveList(curves);
  return *this;
}

double KvGeCompositeCurve3d::localParamOf(double param, int32_t& index) const {
  return compositeImpl().localParamOf(param, index);
}

double KvGeCompositeCurve3d::globalParamOf(double param, int32_t index) const {
  return compositeImpl().globalParamOf(param, index);
}

KvGeCompositeCurve3d& KvGeCompositeCurve3d::operator=(const KvGeCompositeCurve3d& other) {
  assignSameKind<KvGeCompositeCurve3dImpl>(other, kCompositeCrv3d);
  return *this;
}
