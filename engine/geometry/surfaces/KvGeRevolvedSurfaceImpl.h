#ifndef KV_GE_REVOLVED_SURFACE_IMPL_H
#define KV_GE_REVOLVED_SURFACE_IMPL_H

#include <functional>
#include <memory>

#include "KvGeHeapPool.h"
#include "KvGeSurfaceImpl.h"

class KvGeCurve3d;

// A profile curve turned about an axis through an angle range. The profile lives in the
// surface's own frame: x is the distance along the reference direction R, z the height along the
// axis A from the base point B (y is not used). With H = R.A, R' = R - H A and Q = A x R',
//   S(u, v) = B + x(u) (cos v R' + sin v Q + H A) + z(u) A,
// u the profile's parameter and v the angle. Kind 83, which has no name.
class KvGeRevolvedSurfaceImpl : public KvGeSurfaceImpl,
                                public KvGePooledObject<KvGeRevolvedSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeRevolvedSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeRevolvedSurfaceImpl>::operator delete;
  static constexpr int32_t kKind = 83;

  // No profile: every operation that reads it reports eNotInitializedYet.
  KvGeRevolvedSurfaceImpl() = default;
  KvGeRevolvedSurfaceImpl(const KvGeRevolvedSurfaceImpl& other);
  KvGeRevolvedSurfaceImpl& operator=(const KvGeRevolvedSurfaceImpl& other);
  ~KvGeRevolvedSurfaceImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kKind || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kKind; }
  KvGeEntity3dImpl* copy() const override { return new KvGeRevolvedSurfaceImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Uniform orthogonal matrices only: B, A and R follow the matrix, the profile takes only the
  // scale (and the reflection of z for a mirror), since it stays in the surface frame.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  // True while the reversed-normal flag is clear.
  bool isLeftHanded() const override { return !isNormalFlipped(); }
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override {
    return paramOf(owner, point, nullptr, tol);
  }
  using KvGeSurfaceImpl::closestPointTo;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  // Orders above 3 report eNotImplementedYet (the profile gives three derivatives).
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;

  // The profile copied in; the axis made unit, R kept as given; angles 0 to 2 pi.
  KvGeRevolvedSurfaceImpl& set(const KvGeCurve3d& profile, const KvGePoint3d& base,
                               const KvGeVector3d& axis, const KvGeVector3d& ref);
  // Ordered; not clamped to a turn.
  KvGeRevolvedSurfaceImpl& setAngles(double a, double b);
  KvGeRevolvedSurfaceImpl& setRef(const KvGeVector3d& ref) {
    ref_ = ref;
    return *this;
  }
  void getAngles(double& start, double& end) const {
    start = start_;
    end = end_;
  }
  const KvGeCurve3d* profile() const { return profile_.get(); }
  const KvGePoint3d& base() const { return base_; }
  const KvGeVector3d& axis() const { return axis_; }
  const KvGeVector3d& ref() const { return ref_; }

 protected:
  const KvGeCurve3d& profileCurve() const;
  void setProfile(const KvGeCurve3d& profile);
  // Evaluates the profile's point and derivatives up to order into c[0..order].
  void profileDerivatives(double u, int32_t order, KvGeVector3d* c) const;
  // The sign of the radial coordinate near u: from the profile itself, else from five interior
  // samples towards the middle of its interval (0 when every one lies on the axis).
  double radialSignNear(double u, const std::function<double(double)>& radial) const;
  // The profile parameter, within uRange, of the meridian point nearest the point at distance
  // radial from the axis (negative: on the far side) and height along it, measured in world
  // distances: R's radial length and tilt skew the profile frame against the world.
  double meridianFootParam(double radial, double height, const KvGeParamInterval& uRange,
                           const KvGeTolerance& tol) const;

  std::unique_ptr<KvGeCurve3d> profile_;
  KvGePoint3d base_;
  KvGeVector3d axis_;
  KvGeVector3d ref_;
  double start_ = 0.0;
  double end_ = 2.0 * 3.141592653589793;
};

// The kind tests the parameter searches use to decide whether an exact answer exists.
bool kvgeIsAnalyticCurveKind(int32_t kind);
bool kvgeIsAnalyticCurve(const KvGeCurve3d& curve);
bool kvgeHasExactParamOf(int32_t kind, const KvGeSurfaceImpl* surface);
bool kvgeIsAnalyticSurface(int32_t kind, const KvGeSurfaceImpl* surface);

#endif  // KV_GE_REVOLVED_SURFACE_IMPL_H
