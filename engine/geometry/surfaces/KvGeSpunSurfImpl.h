#ifndef KV_GE_SPUN_SURF_IMPL_H
#define KV_GE_SPUN_SURF_IMPL_H

#include "KvGeRevolvedSurfaceImpl.h"

// A profile in world coordinates spun about the axis through B along A: with F(u) the foot of
// the profile point C(u) on the axis and W(u) = C(u) - F(u),
//   S(u, v) = F(u) + cos v W(u) + sin v (A x W(u)),
// so S(u, 0) is the profile itself. ref is the unit radial direction the profile keeps, or all
// -infinity when the profile leaves one half-plane of the axis (then paramOf searches the
// crossings of the profile with the plane through the point).
class KvGeSpunSurfImpl : public KvGeRevolvedSurfaceImpl {
 public:
  // No pool of its own: the class adds no data, so its objects fit the nodes of its base's pool
  // (the pool refuses a larger object), and one pool serves both kinds.
  using KvGeRevolvedSurfaceImpl::operator new;
  using KvGeRevolvedSurfaceImpl::operator delete;

  KvGeSpunSurfImpl() = default;
  KvGeSpunSurfImpl(const KvGeSpunSurfImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kSpunSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSpunSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSpunSurfImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  // With a box the generic search; without, the point turned back into the profile's half-plane.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  // The generic search.
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // Not implemented: projection goes through the closest-point queries.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  KvGeSpunSurfImpl& set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                        const KvGeVector3d& axis);
  bool hasValidRef() const;

 private:
  KvGePoint2d paramOfAcrossTheAxis(const KvGePoint3d& point) const;
};

#endif  // KV_GE_SPUN_SURF_IMPL_H
