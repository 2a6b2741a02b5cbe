#pragma once

#include <cstdint>

#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeNurbCurve3dImpl.h"

// The data behind KvGeNurbCurve2d: a planar spline kept as a 3D one in the plane z = 0, so that
// evaluation, knot insertion and trimming exist once for both.
class KvGeNurbCurve2dImpl : public KvGeCurve2dImpl, public KvGePooledObject<KvGeNurbCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeNurbCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeNurbCurve2dImpl>::operator delete;

  KvGeNurbCurve2dImpl() = default;
  KvGeNurbCurve2dImpl(const KvGeNurbCurve2dImpl&) = default;
  KvGeNurbCurve2dImpl& operator=(const KvGeNurbCurve2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kNurbCurve2d || kind == kSplineEnt2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kNurbCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeNurbCurve2dImpl(*this); }
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;

  void getInterval(KvGeParamInterval& interval) const override { core.getInterval(interval); }
  void reverseParam() override { core.reverseParam(); }
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  bool isPeriodic(double& period) const override { return core.isPeriodic(period); }
  bool isClosedLoop(const KvGeTolerance& tol) const override { return core.isClosed(tol); }
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override { return new KvGeNurbCurve3dImpl(core); }

  KvGeNurbCurve3dImpl core;
};
