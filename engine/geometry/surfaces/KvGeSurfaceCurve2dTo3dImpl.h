#ifndef KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H
#define KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H

#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"

class KvGeEntity2d;

// A parameter-space curve and a surface, each owned or referred to. Copies own copies of the
// owned objects and share the referred ones. The interval is the parameter curve's and the point
// at t is S(c(t)); the other curve queries are the base's generic searches over that.
class KvGeSurfaceCurve2dTo3dImpl : public KvGeCurve3dImpl,
                                   public KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl> {
 public:
  using KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl>::operator new;
  using KvGePooledObject<KvGeSurfaceCurve2dTo3dImpl>::operator delete;

  // ownership as KvGeSurfaceCurve2dTo3d's; validated here, before anything is taken.
  KvGeSurfaceCurve2dTo3dImpl(KvGeEntity2d* curve, KvGeEntity3d* surface, int32_t ownership);
  KvGeSurfaceCurve2dTo3dImpl(const KvGeSurfaceCurve2dTo3dImpl& other);
  KvGeSurfaceCurve2dTo3dImpl& operator=(const KvGeSurfaceCurve2dTo3dImpl& other);
  ~KvGeSurfaceCurve2dTo3dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kSurfaceCurve2dTo3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSurfaceCurve2dTo3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSurfaceCurve2dTo3dImpl(*this); }

  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override;
  // The parameter curve's period: the surface maps each repeat of it onto the same points.
  bool isPeriodic(double& period) const override;
  // The chain rule over the parameter curve's and the surface's derivatives; up to two
  // derivatives (a higher count reports eNotImplementedYet through the error handler).
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;

  const KvGeEntity2d* curve() const { return curve_; }
  const KvGeEntity3d* surface() const { return surface_; }
  bool ownsCurve() const { return ownsCurve_; }
  bool ownsSurface() const { return ownsSurface_; }

 private:
  void release();
  void copyFrom(const KvGeSurfaceCurve2dTo3dImpl& other);

  KvGeEntity2d* curve_ = nullptr;
  KvGeEntity3d* surface_ = nullptr;
  bool ownsCurve_ = false;
  bool ownsSurface_ = false;
};

#endif  // KV_GE_SURFACE_CURVE2D_TO3D_IMPL_H
