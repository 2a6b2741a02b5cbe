#ifndef KV_GE_RULED_IMPL_H
#define KV_GE_RULED_IMPL_H

#include <memory>

#include "KvGeHeapPool.h"
#include "KvGeSurfaceImpl.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeNurbSurface;

// The surface swept by the segments joining corresponding points of two sides, each a curve or
// a point (at least one a curve): with P1(u), P2(u) the side points, u running over [0, 1] along
// each curve's interval,
//   S(u, v) = (1 - v) P1(u) + v P2(u).
// Points and derivatives come from the sides; the searches (parameter, closest point, iso-curves
// of constant v) run on a NURBS representation built on demand and kept until a query needs a
// larger box or a finer tolerance. Kind 84, which has no name.
class KvGeRuledImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeRuledImpl> {
 public:
  using KvGePooledObject<KvGeRuledImpl>::operator new;
  using KvGePooledObject<KvGeRuledImpl>::operator delete;
  static constexpr int32_t kKind = 84;

  KvGeRuledImpl();
  KvGeRuledImpl(const KvGeRuledImpl& other);
  KvGeRuledImpl& operator=(const KvGeRuledImpl& other);
  ~KvGeRuledImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kKind || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kKind; }
  KvGeEntity3dImpl* copy() const override { return new KvGeRuledImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  bool isLeftHanded() const override { return isNormalFlipped(); }
  using KvGeSurfaceImpl::closestPointTo;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  // Orders above 1 are not implemented ("KvGeRuledImpl::evalPoint"); order 0 also lists Su, Sv.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d* normal) const override;
  bool evaluatesThroughMatrix() const override { return false; }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  KvGeRuledImpl& set(const KvGeCurve3d& first, const KvGeCurve3d& second);
  KvGeRuledImpl& set(const KvGeCurve3d& first, const KvGePoint3d& second);
  KvGeRuledImpl& set(const KvGePoint3d& first, const KvGeCurve3d& second);
  // eInvalidIndex for a side other than 0 and 1 (nothing written).
  KvResult getCurve(int32_t side, const KvGeCurve3d*& curve) const;
  KvResult getPoint(int32_t side, KvGePoint3d& point) const;
  // The cached NURBS representation covering the box (the envelope when null) at the tolerance,
  // built when the cache does not.
  const KvGeNurbSurface& ensureNurbs(double tolerance, const KvGeUvBox* box) const;
  // A new NURBS surface over the box: KvError eNotInitializedYet without a side curve,
  // eGeneralModelingFailure "Failed to build NURBS representation for Ruled" when the sides
  // cannot be made compatible. A side that cannot be restricted to the box (the box reaches past
  // the curve's interval, or the curve has no NURBS form there) makes the surface itself be
  // fitted over the box at 0.3 x the tolerance; eCreateFailed when that gives nothing.
  std::unique_ptr<KvGeNurbSurface> buildNurbs(double tolerance, const KvGeUvBox& box) const;

 private:
  // The side's point and its first count derivatives with respect to u (d holds count + 1).
  void sideDerivatives(int32_t side, double u, int32_t count, KvGeVector3d* d) const;
  void resetRanges();

  std::unique_ptr<KvGeCurve3d> curves_[2];
  KvGePoint3d points_[2];
  mutable std::unique_ptr<KvGeNurbSurface> cache_;
  mutable double cacheTolerance_ = 1e-9;
  mutable KvGeUvBox cacheBox_;
  KvGeParamInterval uRange_;
  KvGeParamInterval vRange_;
};

#endif  // KV_GE_RULED_IMPL_H
