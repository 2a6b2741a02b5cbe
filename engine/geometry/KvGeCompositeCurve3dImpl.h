#pragma once

#include "KvGeCompositeCurve3d.h"
#include "KvGeCompositeCurveImpl.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeMatrix3d.h"

class KvGeCompositeCurve3dImpl;
using KvGeCompositeCurve3dBase =
    KvGeCompositeCurveImpl<KvGeCompositeCurve3dImpl, KvGeCurve3dImpl, KvGeCurve3d, KvGePoint3d,
                           KvGeVector3d, KvGeMatrix3d, KvGeEntity3dImpl>;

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

  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override {
    appendChainSamples(
        from, to, approxEps, points, params,
        [](const KvGeCurve3dImpl& impl, double a, double b, double eps, KvArray<KvGePoint3d>& p,
           KvArray<double>& t) { impl.appendSamplePoints(a, b, eps, p, &t); });
  }

  // The unit segment along x.
  static std::shared_ptr<KvGeCurve3d> makeDefaultComponent();
  // Segments and arcs of no length are left out of a chain.
  static bool isDroppedWhenEmpty(int32_t kind) {
    return kind == kLineSeg3d || kind == kCircArc3d || kind == kEllipArc3d;
  }
};
