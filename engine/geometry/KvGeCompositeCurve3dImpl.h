#pragma once

#include <memory>
#include <vector>

#include "KvGeCompositeParams.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"

class KvGeCurve3d;

// Component curves shared by reference: a list handed out or taken in is the same list of
// objects, while a copy of the composite copies each component.
using KvGeCurve3dList = std::vector<std::shared_ptr<KvGeCurve3d>>;

// A chain of 3D curves walked one after the other over [0, total span] (KvGeCompositeParams).
class KvGeCompositeCurve3dImpl : public KvGeCurve3dImpl,
                                 public KvGePooledObject<KvGeCompositeCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeCompositeCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeCompositeCurve3dImpl>::operator delete;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::setInterval;

  KvGeCompositeCurve3dImpl() = default;
  explicit KvGeCompositeCurve3dImpl(const KvGeCurve3dList& curves) { setCurveList(curves); }
  // Each component copied.
  KvGeCompositeCurve3dImpl(const KvGeCompositeCurve3dImpl& other);
  KvGeCompositeCurve3dImpl& operator=(const KvGeCompositeCurve3dImpl& other);

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCompositeCurve3dImpl(*this); }
  // [0, total span].
  void getInterval(KvGeParamInterval& interval) const override;
  // The component holding the parameter answers; nothing to evaluate without components
  // (eInvalidInput).
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;

  const KvGeCurve3dList& curveList() const { return curves_; }
  // Replaces the components and rebuilds the parameterisation.
  void setCurveList(const KvGeCurve3dList& curves);
  double localParamOf(double global, int32_t& index) const {
    return params_.localOf(global, index);
  }
  // An index outside the components reports eInvalidInput and gives 0.
  double globalParamOf(double local, int32_t index) const;

 private:
  KvGeCurve3dList curves_;
  KvGeCompositeParams params_;
};
