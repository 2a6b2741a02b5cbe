#include "KvGeCompositeCurve2d.h"

#include <memory>

#include "KvError.h"
#include "KvGeCompositeCurve2dImpl.h"
#include "KvGeCompositeCurve3dImpl.h"
#include "KvGeLineSeg2d.h"

std::shared_ptr<KvGeCurve2d> KvGeCompositeCurve2dImpl::makeDefaultComponent() {
  return std::make_shared<KvGeLineSeg2d>(KvGePoint2d::kOrigin, KvGePoint2d(1.0, 0.0));
}

KvGeCompositeCurve2d::KvGeCompositeCurve2d() : KvGeCurve2d(new KvGeCompositeCurve2dImpl) {}

KvGeCompositeCurve2d::KvGeCompositeCurve2d(const KvGeCurve2dList& curves)
    : KvGeCurve2d(new KvGeCompositeCurve2dImpl(curves)) {}

KvGeCompositeCurve2d::KvGeCompositeCurve2d(const KvGeCompositeCurve2d& other)
    : KvGeCurve2d(new KvGeCompositeCurve2dImpl(other.compositeImpl())) {}

KvGeCompositeCurve2dImpl& KvGeCompositeCurve2d::compositeImpl() const {
  return *static_cast<KvGeCompositeCurve2dImpl*>(implOfFamily(*this, kCompositeCrv2d));
}

const KvGeCurve2dList& KvGeCompositeCurve2d::curveList() const {
  return compositeImpl().curveList();
}

void KvGeCompositeCurve2d::getCurveList(KvGeCurve2dList& curves) const {
  curves = compositeImpl().curveList();
}

KvGeCompositeCurve2d& KvGeCompositeCurve2d::setCurveList(const KvGeCurve2dList& curves) {
  compositeImpl().setCurveList(curves);
  return *this;
}

KvGeCompositeCurve2d& KvGeCompositeCurve2d::setCurveList(const KvGeCurve2d* const* curves,
                                                         int32_t count) {
  compositeImpl().setCurveList(curves, count);
  return *this;
}

KvGeCompositeCurve2d& KvGeCompositeCurve2d::setInterval() {
  compositeImpl().setInterval();
  return *this;
}

double KvGeCompositeCurve2d::globalToLocalParam(double param, int32_t& index) const {
  return compositeImpl().globalToLocalParam(param, index);
}

double KvGeCompositeCurve2d::localToGlobalParam(double param, int32_t index) const {
  return compositeImpl().localToGlobalParam(param, index);
}

double KvGeCompositeCurve2d::localParamOf(double param, int32_t& index) const {
  return compositeImpl().localParamOf(param, index);
}

double KvGeCompositeCurve2d::globalParamOf(double param, int32_t index) const {
  return compositeImpl().globalParamOf(param, index);
}

KvGeCompositeCurve2d& KvGeCompositeCurve2d::operator=(const KvGeCompositeCurve2d& other) {
  assignSameKind<KvGeCompositeCurve2dImpl>(other, kCompositeCrv2d);
  return *this;
}

KvGeCurve3dImpl* KvGeCompositeCurve2dImpl::makeEmbedded3dCurve() const {
  std::unique_ptr<KvGeCompositeCurve3dImpl> result(new KvGeCompositeCurve3dImpl);
  convertTo3d(*result);
  return result.release();
}

void KvGeCompositeCurve2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kCompositeCrv3d) throw KvError(eNotThatKindOfClass);
  KvGeCurve3dList lifted;
  lifted.reserve(curveList().size());
  for (const auto& curve : curveList())
    lifted.push_back(std::shared_ptr<KvGeCurve3d>(curve->makeEmbedded3dCurve()));
  auto& composite = static_cast<KvGeCompositeCurve3dImpl&>(target);
  composite.setCurveList(lifted);
  KvGeParamInterval own;
  getInterval(own);
  composite.setInterval(own);
}
