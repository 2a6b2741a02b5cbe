#ifndef KV_GE_COMPOSITE_CURVE3D_IMPL_H
#define KV_GE_COMPOSITE_CURVE3D_IMPL_H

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
  using KvGeCompositeCurve3dBase::closestPointTo;
  using KvGeCompositeCurve3dBase::KvGeCompositeCurve3dBase;
  using KvGeCurve3dImpl::getClosestPointTo;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::setInterval;

  bool isOfKind(int32_t kind) const override {
    return kind == kCompositeCrv3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCompositeCrv3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCompositeCurve3dImpl(*this); }
  // [0, total length], tolerance 0.
  bool setInterval() override {
    resetIntervalToChain();
    return true;
  }

  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override {
    appendChainSamples(
        from, to, approxEps, points, params,
        [](const KvGeCurve3dImpl& impl, double a, double b, double eps, KvArray<KvGePoint3d>& p,
           KvArray<double>& t) { impl.appendSamplePoints(a, b, eps, p, &t); });
  }

  // The nearest of the components' projections, each kept within its component.
  double paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override {
    return chainParamOf(point, [&](size_t i) { return curveList()[i]->parameterOf(point, tol); });
  }
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override {
    return chainExtents<KvGeExtents3d>(range, [&](size_t i, const KvGeParamInterval& local) {
      return implOf(i).calcExtents(&local, matrix);
    });
  }
  // The nearest of the components' own nearest points, each asked through its public curve so
  // that a recorded session sees every component's query; the earlier component wins a tie and
  // a chain without components answers the origin.
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  // The nearest of the components' pairs against the other curve; the earlier component wins a
  // tie. Nothing is set without components.
  void getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                         KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                         const KvGeTolerance& tol) const override;
  // The composite of the components' projections (a point when every one projects to a point);
  // when a component has none, the projection of the whole chain's NURBS form. A projection that
  // is neither curve nor point reports eGeneralModelingFailure and gives null.
  KvGeEntity3d* projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                               const KvGeVector3d& direction,
                               const KvGeTolerance& tol) const override;
  // The 2D composite of the components' own conversions, over this chain's interval; a component
  // that has none reports eInvalidInput and is left out.
  KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                               const KvGeTolerance& tol) const override;

  // The unit segment along x.
  static std::shared_ptr<KvGeCurve3d> makeDefaultComponent();
  // Segments and arcs of no length are left out of a chain.
  static bool isDroppedWhenEmpty(int32_t kind) {
    return kind == kLineSeg3d || kind == kCircArc3d || kind == kEllipArc3d;
  }
};

#endif  // KV_GE_COMPOSITE_CURVE3D_IMPL_H
