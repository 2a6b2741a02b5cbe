#ifndef KV_GE_SPHERE_IMPL_H
#define KV_GE_SPHERE_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

class KvGeCircArc3d;

// A sphere, or a patch of one bounded in latitude (u) and longitude (v):
//   S(u, v) = C + r (cos u (cos v X + sin v Y) + sin u N),  Y = N x X (negated when reverseV),
// r the magnitude of the signed radius, whose sign is the outer-normal sense.
class KvGeSphereImpl : public KvGeAnalyticSurfaceImpl, public KvGePooledObject<KvGeSphereImpl> {
 public:
  using KvGePooledObject<KvGeSphereImpl>::operator new;
  using KvGePooledObject<KvGeSphereImpl>::operator delete;

  // Radius 1 at the origin, north axis Y, reference axis X, the whole sphere.
  KvGeSphereImpl();
  KvGeSphereImpl(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                 const KvGeVector3d& refAxis, double startU, double endU, double startV,
                 double endV);
  KvGeSphereImpl(const KvGeSphereImpl&) = default;
  KvGeSphereImpl& operator=(const KvGeSphereImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kSphere || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSphere; }
  KvGeEntity3dImpl* copy() const override { return new KvGeSphereImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Only uniform orthogonal matrices without perspective apply; a mirror toggles reverseV.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;

  bool isLeftHanded() const override;
  using KvGeSurfaceImpl::closestPointTo;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance& tol) const override;
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  // Appends both poles and the latitudes -pi/2 and pi/2, whatever the latitude range; true.
  bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                               KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>* vPoints,
                               const KvGeTolerance& tol) const override;

  double radius() const;
  double signedRadius() const { return radius_; }
  const KvGePoint3d& center() const { return center_; }
  void getAnglesInU(double& start, double& end) const {
    start = startU_;
    end = endU_;
  }
  void getAnglesInV(double& start, double& end) const {
    start = startV_;
    end = endV_;
  }
  const KvGeVector3d& northAxis() const { return northAxis_; }
  const KvGeVector3d& refAxis() const { return refAxis_; }
  KvGePoint3d northPole() const;
  KvGePoint3d southPole() const;
  bool hasOuterNormal() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const { return isClosedInV(tol); }
  bool hasReversedV() const { return reverseV_; }
  void setReverseV(bool reverse) { reverseV_ = reverse; }
  // Stored as given, sign included.
  KvGeSphereImpl& setRadius(double radius);
  KvGeSphereImpl& setCenter(const KvGePoint3d& center);
  // Ordered; a span above half a turn becomes [-pi/2, pi/2].
  KvGeSphereImpl& setAnglesInU(double a, double b);
  // Ordered; a span above a full turn becomes [-pi, pi].
  KvGeSphereImpl& setAnglesInV(double a, double b);
  KvGeSphereImpl& set(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                      const KvGeVector3d& refAxis, double startU, double endU, double startV,
                      double endV);
  KvGeSphereImpl& set(double radius, const KvGePoint3d& center);
  // The circle of an iso-line of a sphere of radius rho with this sphere's frame.
  void isoCircle(bool isU, double p, KvGePoint3d& centre, KvGeVector3d& ref, KvGeVector3d& normal,
                 double& radius, double rho) const;

 private:
  KvGeVector3d yAxis() const;

  double radius_ = 0.0;
  double startU_ = 0.0;
  double endU_ = 0.0;
  double startV_ = 0.0;
  double endV_ = 0.0;
  KvGePoint3d center_;
  KvGeVector3d northAxis_;
  KvGeVector3d refAxis_;
  bool reverseV_ = false;
};

// The iso-line of the sphere's frame with radius rho as a new circular arc owned by the caller;
// null when the range is not bounded on both sides.
KvGeCircArc3d* kvgeMakeSphereIsoArc(const KvGeSphereImpl& sphere, bool isU, double p,
                                    const KvGeParamInterval& range, double rho);

#endif  // KV_GE_SPHERE_IMPL_H
