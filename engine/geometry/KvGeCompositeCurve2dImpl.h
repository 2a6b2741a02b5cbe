#pragma once

#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurveImpl.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"

class KvGeCompositeCurve2dImpl;
using KvGeCompositeCurve2dBase =
    KvGeCompositeCurveImpl<KvGeCompositeCurve2dImpl, KvGeCurve2dImpl, KvGeCurve2d, KvGeVector2d>;

// A chain of 2D curves.
class KvGeCompositeCurve2dImpl : public KvGeCompositeCurve2dBase,
                                 public KvGePooledObject<KvGeCompositeCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator delete;
  using KvGeCompositeCurve2dBase::KvGeCompositeCurve2dBase;

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeCompositeCurve2dImpl(*this); }
};
