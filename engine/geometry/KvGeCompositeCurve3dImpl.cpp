#include "KvGeCompositeCurve3dImpl.h"

#include <utility>

#include "KvGeCurve3d.h"

KvGeCompositeCurve3dImpl::KvGeCompositeCurve3dImpl(const KvGeCompositeCurve3dImpl& other)
    : KvGeCurve3dImpl(other) {
  KvGeCurve3dList copies;
  copies.reserve(other.curves_.size());
  for (const auto& curve : other.curves_) {
    if (!curve) {
      copies.push_back(nullptr);
      continue;
    }
    std::unique_ptr<KvGeCurve3dImpl> copied(
        static_cast<KvGeCurve3dImpl*>(implOfCurve(*curve).copy()));
    std::shared_ptr<KvGeCurve3d> wrapped(kvgeWrapImpl(copied.get()));
    copied.release();
    copies.push_back(std::move(wrapped));
  }
  setCurveList(copies);
}

KvGeCompositeCurve3dImpl& KvGeCompositeCurve3dImpl::operator=(
    const KvGeCompositeCurve3dImpl& other) {
  // Copy first, then take the copy's state: assigning a temporary would come straight back
  // here (there is no move assignment) and recurse, and a throwing component copy leaves this
  // composite untouched.
  if (this != &other) {
    KvGeCompositeCurve3dImpl copied(other);
    KvGeCurve3dImpl::operator=(copied);
    curves_.swap(copied.curves_);
    std::swap(params_, copied.params_);
  }
  return *this;
}

void KvGeCompositeCurve3dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = 0.0;
  interval.upperBound = params_.total();
  interval.boundedBelow = interval.boundedAbove = true;
}

void KvGeCompositeCurve3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  int32_t index = -1;
  const double local = params_.localOf(param, index);
  if (index < 0 || !curves_[size_t(index)]) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  implOfCurve(*curves_[size_t(index)]).evaluate(local, count, results);
}

void KvGeCompositeCurve3dImpl::setCurveList(const KvGeCurve3dList& curves) {
  curves_ = curves;
  params_.clear();
  for (const auto& curve : curves_) {
    KvGeParamInterval interval;
    if (curve) curve->getInterval(interval);
    params_.append(curve && interval.boundedBelow && interval.boundedAbove, interval.lowerBound,
                   interval.upperBound);
  }
}

double KvGeCompositeCurve3dImpl::globalParamOf(double local, int32_t index) const {
  double global = 0.0;
  if (!params_.globalOf(local, index, global)) kvgeErrorHandler(eInvalidInput);
  return global;
}
