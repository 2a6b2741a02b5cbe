#ifndef KV_GE_COMPOSITE_CURVE2D_IMPL_H
#define KV_GE_COMPOSITE_CURVE2D_IMPL_H

#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurveImpl.h"
#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeMatrix2d.h"

class KvGeCompositeCurve2dImpl;
using KvGeCompositeCurve2dBase =
    KvGeCompositeCurveImpl<KvGeCompositeCurve2dImpl, KvGeCurve2dImpl, KvGeCurve2d, KvGePoint2d,
                           KvGeVector2d, KvGeMatrix2d, KvGeEntity2dImpl>;

// A chain of 2D curves.
class KvGeCompositeCurve2dImpl : public KvGeCompositeCurve2dBase,
                                 public KvGePooledObject<KvGeCompositeCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeCompositeCurve2dImpl>::operator delete;
  using KvGeCompositeCurve2dBase::KvGeCompositeCurve2dBase;
  using KvGeCurve2dImpl::paramOf;

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeCompositeCurve2dImpl(*this); }
  using KvGeCompositeCurve2dBase::setInterval;
  // [0, total length], tolerance 0.
  bool setInterval() {
    resetIntervalToChain();
    return true;
  }

  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params) const override {
    points.clear();
    if (params) params->clear();
    appendChainSamples(
        from, to, approxEps, points, params,
        [](const KvGeCurve2dImpl& impl, double a, double b, double eps, KvArray<KvGePoint2d>& p,
           KvArray<double>& t) { impl.samplePointsBetween(a, b, eps, p, &t); });
  }

  // Without a range: the nearest of the components' projections, each kept within its
  // component.
  double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override {
    if (range) return KvGeCurve2dImpl::paramOf(owner, point, range, tol);
    return chainParamOf(point, [&](size_t i) { return curveList()[i]->paramOf(point, tol); });
  }
  KvGeExtents2d calcExtents(const KvGeParamInterval* range) const override {
    return chainExtents<KvGeExtents2d>(range, [&](size_t i, const KvGeParamInterval& local) {
      return implOf(i).calcExtents(&local);
    });
  }

  // The 3D composite of the members' embeddings, over this chain's interval.
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  // target takes the members' embeddings and this chain's interval; KvError eNotThatKindOfClass
  // when it is not a 3D composite.
  void convertTo3d(KvGeCurve3dImpl& target) const;

  // The unit segment along x.
  static std::shared_ptr<KvGeCurve2d> makeDefaultComponent();
  // Segments and arcs of no length are left out of a chain.
  static bool isDroppedWhenEmpty(int32_t kind) {
    return kind == kLineSeg2d || kind == kCircArc2d || kind == kEllipArc2d;
  }
};

#endif  // KV_GE_COMPOSITE_CURVE2D_IMPL_H
