#ifndef KV_GE_CONE_IMPL_H
#define KV_GE_CONE_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

// A right circular cone (one nappe) bounded in height and angle:
//   S(u, v) = C0 + (u k c') A + (r0 + u k s') (cos v R + sin v (A x R))
// with s' = sigma s, c' = |c| and sigma the sign of the cosine (-1 below 0). u k is the distance
// along the generator from the base circle; the pairs (s, c) and (-s, -c) give one point set, the
// sign of the cosine choosing the outer normal. height holds the heights of the two u bounds (the
// upper bound belongs to the upper u bound, so a negative k stores them reversed).
class KvGeConeImpl : public KvGeAnalyticSurfaceImpl, public KvGePooledObject<KvGeConeImpl> {
 public:
  using KvGePooledObject<KvGeConeImpl>::operator new;
  using KvGePooledObject<KvGeConeImpl>::operator delete;

  // Apex (0, 2, 0), base radius 2 about the Y axis, u range [0, sqrt 2], angles [-pi, pi].
  KvGeConeImpl();
  KvGeConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter, double baseRadius,
               const KvGeVector3d& axis, const KvGeVector3d& refAxis,
               const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeConeImpl(const KvGeConeImpl&) = default;
  KvGeConeImpl& operator=(const KvGeConeImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kCone || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCone; }
  KvGeEntity3dImpl* copy() const override { return new KvGeConeImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Only uniform orthogonal matrices without perspective apply; others change nothing.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;

  bool isLeftHanded() const override;
  using KvGeSurfaceImpl::closestPointTo;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  // The foot of the perpendicular on the generator in the point's half-plane; not clamped.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeUvBox* box, const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance& tol) const override { return isClosed(tol); }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // The foot on the whole generator line (through the apex); false only for a point beyond the
  // apex whose foot is the apex itself.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  // Appends the apex and its u parameter (each array may be null); true.
  bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                               KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>* vPoints,
                               const KvGeTolerance& tol) const override;

  double baseRadius() const { return baseRadius_; }
  const KvGePoint3d& baseCenter() const { return baseCenter_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  double halfAngle() const;
  // The magnitudes of the cosine and sine.
  void getHalfAngle(double& cosAngle, double& sinAngle) const;
  // The stored values, signed.
  void getSignedHalfAngle(double& cosAngle, double& sinAngle) const {
    cosAngle = cos_;
    sinAngle = sin_;
  }
  const KvGeParamInterval& getHeight() const { return height_; }
  double heightAt(double u) const;
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& refAxis() const { return refAxis_; }
  KvGePoint3d apex() const;
  // The u parameter of the apex.
  double apexParam() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool hasOuterNormal() const;
  double uScale() const { return uScale_; }
  // A scale within 1e-10 of 0 becomes the base radius; a change of sign swaps the stored heights.
  KvGeConeImpl& setUScale(double scale);
  KvGeConeImpl& setBaseRadius(double radius);
  KvGeConeImpl& setAngles(double start, double end);
  KvGeConeImpl& setHeight(const KvGeParamInterval& height);
  KvGeConeImpl& set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                    double baseRadius, const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                    const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeConeImpl& set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                    double baseRadius, const KvGeVector3d& axis);

  void getIsoCircle(double u, KvGePoint3d& centre, double& radius) const {
    isoCircleFrom(u, centre, radius, baseCenter_, baseRadius_);
  }
  void isoCircleFrom(double u, KvGePoint3d& centre, double& radius, const KvGePoint3d& base,
                     double baseRadius) const;
  // The iso-curve of this cone's directions and scale on the given surface, with the circles
  // taken about base with radius baseRadius (an offset cone passes its own).
  KvGeCurve3d* makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                              const KvGeParamInterval& range, const KvGePoint3d& base,
                              double baseRadius) const;

 private:
  double sigma() const { return cos_ < 0.0 ? -1.0 : 1.0; }
  double tau() const { return cos_ > 0.0 ? 1.0 : -1.0; }
  KvGeVector3d perpAxis() const { return axis_.cross(refAxis_); }

  double sin_ = 0.0;
  double cos_ = 0.0;
  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
  double baseRadius_ = 0.0;
  double uScale_ = 0.0;
  KvGeParamInterval height_;
  KvGeVector3d axis_;
  KvGeVector3d refAxis_;
  KvGePoint3d baseCenter_;
};

// The shared paramOf with a parameter box of the axial surfaces (cone, cylinder, their elliptical
// twins) and of the sphere and torus: the surface's own paramOf, the angle moved by whole turns
// next to the middle of the box's range (u as well when periodicU), then both clamped to the box
// (the envelope without one).
KvGePoint2d kvgeParamOfInBox(const KvGeSurfaceImpl& surface, const KvGeSurface& owner,
                             const KvGePoint3d& point, const KvGeUvBox* box,
                             const KvGeTolerance& tol, bool periodicU);
// A turn of R about A through angle t, R perpendicular to A: cos t R + sin t (A x R).
inline KvGeVector3d kvgeTurnedRadial(const KvGeVector3d& axis, const KvGeVector3d& ref, double t) {
  return ref * std::cos(t) + axis.cross(ref) * std::sin(t);
}
// Whether end - start is a full turn within the point tolerance.
bool kvgeIsFullTurn(double start, double end, const KvGeTolerance& tol);
// The height rule of the circular and elliptical cones: a fresh unbounded interval runs from the
// base circle to the apex; a bounded one is ordered to follow the sign of the u scale and cut at
// the apex (an interval wholly beyond it becomes the heights of u = 0 and u = 1); an interval bounded
// on one side only leaves stored unchanged.
void kvgeApplyConeHeight(KvGeParamInterval& stored, const KvGeParamInterval& given, double radius,
                         double cosAngle, double sinAngle, double uScale);

#endif  // KV_GE_CONE_IMPL_H
