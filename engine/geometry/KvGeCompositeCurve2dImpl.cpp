#include "KvGeCompositeCurve2dImpl.h"

#include <utility>

#include "KvGeCurve2d.h"

KvGeCompositeCurve2dImpl::KvGeCompositeCurve2dImpl(const KvGeCompositeCurve2dImpl& other)
    : KvGeCurve2dImpl(other) {
  KvGeCurve2dList copies;
  copies.reserve(other.curves_.size());
  for (const auto& curve : other.curves_) {
    if (!curve) {
      copies.push_back(nullptr);
      continue;
    }
    std::unique_ptr<KvGeCurve2dImpl> copied(
        static_cast<KvGeCurve2dImpl*>(implOfCurve(*curve).copy()));
    std::shared_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(copied.get()));
    copied.release();
    copies.push_back(std::move(wrapped));
  }
  setCurveList(copies);
}

KvGeCompositeCurve2dImpl& KvGeCompositeCurve2dImpl::operator=(
    const KvGeCompositeCurve2dImpl& other) {
  // Copy first, then take the copy's state: assigning a temporary would come straight back
  // here (there is no move assignment) and recurse, and a throwing component copy leaves this
  // composite untouched.
  if (this != &other) {
    KvGeCompositeCurve2dImpl copied(other);
    KvGeCurve2dImpl::operator=(copied);
    curves_.swap(copied.curves_);
    std::swap(params_, copied.params_);
  }
  return *this;
}

void KvGeCompositeCurve2dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = 0.0;
  interval.upperBound = params_.total();
  interval.boundedBelow = interval.boundedAbove = true;
}

void KvGeCompositeCurve2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  int32_t index = -1;
  const double local = params_.localOf(param, index);
  if (index < 0 || !curves_[size_t(index)]) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  implOfCurve(*curves_[size_t(index)]).evaluate(local, count, results);
}

void KvGeCompositeCurve2dImpl::setCurveList(const KvGeCurve2dList& curves) {
  curves_ = curves;
  params_.clear();
  for (const auto& curve : curves_) {
    KvGeParamInterval interval;
    if (curve) curve->getInterval(interval);
    params_.append(curve && interval.boundedBelow && interval.boundedAbove, interval.lowerBound,
                   interval.upperBound);
  }
}

double KvGeCompositeCurve2dImpl::globalParamOf(double local, int32_t index) const {
  double global = 0.0;
  if (!params_.globalOf(local, index, global)) kvgeErrorHandler(eInvalidInput);
  return global;
}
