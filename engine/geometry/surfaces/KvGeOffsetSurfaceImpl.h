#ifndef KV_GE_OFFSET_SURFACE_IMPL_H
#define KV_GE_OFFSET_SURFACE_IMPL_H

#include "KvGeHeapPool.h"
#include "KvGeSurfaceImpl.h"

class KvGeSurface;

// The surface at distance d from a base surface along the base's normal:
//   O(u, v) = S(u, v) + d n(u, v),
// sharing the base's parameters and envelope. Derivatives up to order 3 come in closed form from
// the base's derivatives one order higher. The base is owned (copied in) or shared; an offset
// surface without a base answers its queries with eNullObjectPointer. The reversed-normal flag
// turns only the reported normal; the offset follows the base's own normal.
class KvGeOffsetSurfaceImpl : public KvGeSurfaceImpl,
                              public KvGePooledObject<KvGeOffsetSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeOffsetSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeOffsetSurfaceImpl>::operator delete;

  KvGeOffsetSurfaceImpl() = default;
  // With copy set the object owns a copy of base; otherwise it shares base.
  KvGeOffsetSurfaceImpl(const KvGeSurface* base, double distance, bool copy);
  // An owned base is copied, a shared one shared again.
  KvGeOffsetSurfaceImpl(const KvGeOffsetSurfaceImpl& other);
  KvGeOffsetSurfaceImpl& operator=(const KvGeOffsetSurfaceImpl&) = delete;
  ~KvGeOffsetSurfaceImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kOffsetSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kOffsetSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeOffsetSurfaceImpl(*this); }
  // Equal bases (default tolerance) and distances within tol.equalPoint; false when either side
  // has no base.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Uniform orthogonal matrices, or any matrix on a planar base, move the base and scale d;
  // others change nothing.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;

  using KvGeSurfaceImpl::paramOf;
  // The base's parameters of its point nearest to point.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  // The base's envelope; for a torus base the tube angles are cut to where the offset tube stays
  // off the axis.
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  // Orders above 3 report eNotImplementedYet. At a singular point of the base (Su x Sv = 0) only
  // the point is written.
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  // The base's extents grown by |d| on every side.
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  // Exact for the analytic bases (sphere, torus, cone, cylinder, plane) and the straight lines
  // of the elliptical ones; otherwise the base's curve in parameter space on a copy
  // of this offset surface (none for an unbounded range).
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  // What analytic surface an offset surface amounts to is not worked out: each of these reports
  // itself not implemented and answers false when the error handler returns.
  virtual bool isPlane() const;
  virtual bool isBoundedPlane() const;
  virtual bool isSphere() const;
  virtual bool isCylinder() const;
  virtual bool isCone() const;
  virtual bool isEllipCylinder() const;
  virtual bool isEllipCone() const;
  virtual bool isTorus() const;

  // A new copy of the base owned by the caller; false without a base.
  bool getSurface(KvGeSurface*& surface) const;
  const KvGeSurface* getConstSurface() const { return base_; }
  double offsetDist() const { return distance_; }
  KvGeOffsetSurfaceImpl& set(const KvGeSurface* base, double distance, bool copy);

 private:
  const KvGeSurface& base() const;
  const KvGeSurfaceImpl& baseImpl() const;
  // +1 when the base's normal points away from its solid, -1 otherwise.
  double outwardSign() const;
  void setBase(KvGeSurface* base, bool owns);

  KvGeSurface* base_ = nullptr;
  bool ownsBase_ = false;
  double distance_ = 0.0;
};

#endif  // KV_GE_OFFSET_SURFACE_IMPL_H
