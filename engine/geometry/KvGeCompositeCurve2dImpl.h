#pragma once

#include <memory>
#include <vector>

#include "KvGeCompositeParams.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"

class KvGeCurve2d;

// Component curves shared by reference: a list handed out or taken in is the same list of
// objects, while a copy of the composite copies each component.
using KvGeCurve2dList = std::vector<std::shared_ptr<KvGeCurve2d>>;

// A chain of 2D curves walked one after the other over [0, total span] (KvGeCompositeParams).
class KvGeCompositeCurve2dImpl : public KvGeCurve2dImpl,
                                 public KvGePooledObject<KvGeCompositeCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator delete;
  using KvGeCurve2dImpl::evaluate;
  using KvGeCurve2dImpl::getInterval;

  KvGeCompositeCurve2dImpl() = default;
  explicit KvGeCompositeCurve2dImpl(const KvGeCurve2dList& curves) { setCurveList(curves); }
  // Each component copied.
  KvGeCompositeCurve2dImpl(const KvGeCompositeCurve2dImpl& other);
  KvGeCompositeCurve2dImpl& operator=(const KvGeCompositeCurve2dImpl& other);

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeCompositeCurve2dImpl(*this); }
  // [0, total span].
  void getInterval(KvGeParamInterval& interval) const override;
  // The component holding the parameter answers; nothing to evaluate without components
  // (eInvalidInput).
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;

  const KvGeCurve2dList& curveList() const { return curves_; }
  // Replaces the components and rebuilds the parameterisation.
  void setCurveList(const KvGeCurve2dList& curves);
  double localParamOf(double global, int32_t& index) const {
    return params_.localOf(global, index);
  }
  // An index outside the components reports eInvalidInput and gives 0.
  double globalParamOf(double local, int32_t index) const;

 private:
  KvGeCurve2dList curves_;
  KvGeCompositeParams params_;
};
