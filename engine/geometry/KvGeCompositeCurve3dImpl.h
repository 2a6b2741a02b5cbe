#pragma once

#include "KvGeCompositeCurve3d.h"
#include "KvGeCompositeCurveImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"

class KvGeCompositeCurve3dImpl;
using KvGeCompositeCurve3dBase =
    KvGeCompositeCurveImpl<KvGeCompositeCurve3dImpl, KvGeCurve3dImpl, KvGeCurve3d, KvGeVector3d>;

// A chain of 3D curves.
class KvGeCompositeCurve3dImpl : public KvGeCompositeCurve3dBase,
                                 public KvGePooledObject<KvGeCompositeCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeCompositeCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeCompositeCurve3dImpl>::operator delete;
  using KvGeCompositeCurve3dBase::KvGeCompositeCurve3dBase;
  using KvGeCurve3dImpl::setInterval;

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCompositeCurve3dImpl(*this); }
};
