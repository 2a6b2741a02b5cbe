#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "KvGeCompositeParams.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

// What the 2D and 3D composite curves share: a chain of component curves walked one after the
// other over [0, total span] (KvGeCompositeParams). Components are shared by reference: a list
// handed out or taken in is the same list of objects, while a copy of the composite copies each
// component. Derived names the concrete class, so that assignment can copy through it.
template <class Derived, class CurveImpl, class Curve, class Vector>
class KvGeCompositeCurveImpl : public CurveImpl {
 public:
  using CurveList = std::vector<std::shared_ptr<Curve>>;
  using CurveImpl::evaluate;
  using CurveImpl::getInterval;

  KvGeCompositeCurveImpl() = default;
  explicit KvGeCompositeCurveImpl(const CurveList& curves) { setCurveList(curves); }
  // Each component copied.
  KvGeCompositeCurveImpl(const KvGeCompositeCurveImpl& other) : CurveImpl(other) {
    CurveList copies;
    copies.reserve(other.curves_.size());
    for (const auto& curve : other.curves_) {
      if (!curve) {
        copies.push_back(nullptr);
        continue;
      }
      std::unique_ptr<CurveImpl> copied(
          static_cast<CurveImpl*>(CurveImpl::implOfCurve(*curve).copy()));
      std::shared_ptr<Curve> wrapped(kvgeWrapImpl(copied.get()));
      copied.release();
      copies.push_back(std::move(wrapped));
    }
    setCurveList(copies);
  }
  // Copy first, then take the copy's state: a throwing component copy leaves this composite
  // untouched.
  KvGeCompositeCurveImpl& operator=(const KvGeCompositeCurveImpl& other) {
    if (this != &other) {
      Derived copied(static_cast<const Derived&>(other));
      CurveImpl::operator=(copied);
      curves_.swap(copied.curves_);
      std::swap(params_, copied.params_);
    }
    return *this;
  }

  // [0, total span].
  void getInterval(KvGeParamInterval& interval) const override {
    interval.lowerBound = 0.0;
    interval.upperBound = params_.total();
    interval.boundedBelow = interval.boundedAbove = true;
  }
  // The component holding the parameter answers; nothing to evaluate without components
  // (eInvalidInput).
  void evaluate(double param, int32_t count, Vector* results) const override {
    int32_t index = -1;
    const double local = params_.localOf(param, index);
    if (index < 0 || !curves_[size_t(index)]) {
      kvgeErrorHandler(eInvalidInput);
      return;
    }
    CurveImpl::implOfCurve(*curves_[size_t(index)]).evaluate(local, count, results);
  }

  const CurveList& curveList() const { return curves_; }
  // Replaces the components and rebuilds the parameterisation.
  void setCurveList(const CurveList& curves) {
    curves_ = curves;
    params_.clear();
    for (const auto& curve : curves_) {
      KvGeParamInterval interval;
      if (curve) curve->getInterval(interval);
      params_.append(curve && interval.boundedBelow && interval.boundedAbove, interval.lowerBound,
                     interval.upperBound);
    }
  }
  double localParamOf(double global, int32_t& index) const {
    return params_.localOf(global, index);
  }
  // An index outside the components reports eInvalidInput and gives 0.
  double globalParamOf(double local, int32_t index) const {
    double global = 0.0;
    if (!params_.globalOf(local, index, global)) kvgeErrorHandler(eInvalidInput);
    return global;
  }

 private:
  CurveList curves_;
  KvGeCompositeParams params_;
};
