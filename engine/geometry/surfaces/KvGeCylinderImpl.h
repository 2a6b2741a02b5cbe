#ifndef KV_GE_CYLINDER_IMPL_H
#define KV_GE_CYLINDER_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

// A right circular cylinder bounded in angle and optionally in height:
//   S(u, v) = O + (u k) A + r (cos v R + sin v (A x R)),
// r the magnitude of the signed radius, whose sign is the outer-normal flag (not negative:
// outer). height holds the heights of the u bounds, reversed for a negative k; it may be
// unbounded.
class KvGeCylinderImpl : public KvGeAnalyticSurfaceImpl, public KvGePooledObject<KvGeCylinderImpl> {
 public:
  using KvGePooledObject<KvGeCylinderImpl>::operator new;
  using KvGePooledObject<KvGeCylinderImpl>::operator delete;

  // Radius 2 about the Y axis through the origin, angle 0 on the X axis, unbounded height.
  KvGeCylinderImpl();
  KvGeCylinderImpl(double radius, const KvGePoint3d& origin, const KvGeVector3d& axis,
                   const KvGeVector3d& refAxis, const KvGeParamInterval& height, double startAngle,
                   double endAngle);
  KvGeCylinderImpl(const KvGeCylinderImpl&) = default;
  KvGeCylinderImpl& operator=(const KvGeCylinderImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kCylinder || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCylinder; }
  KvGeEntity3dImpl* copy() const override { return new KvGeCylinderImpl(*this); }
  // The axes and origins are compared with the default tolerance whatever tol says.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Only uniform orthogonal matrices without perspective apply; others change nothing.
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
  bool isClosedInV(const KvGeTolerance& tol) const override { return isClosed(tol); }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  // The empty box when the clipped box is not bounded in both directions.
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // False outside the height range and for a point on the axis; the angle range is not applied.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  // Nothing collapses on a cylinder: false, nothing appended.
  bool getDegenerateBoundaries(KvArray<double>*, KvArray<double>*, KvArray<KvGePoint3d>*,
                               KvArray<KvGePoint3d>*, const KvGeTolerance&) const override {
    return false;
  }

  double radius() const;
  const KvGePoint3d& origin() const { return origin_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  const KvGeParamInterval& getHeight() const { return height_; }
  double heightAt(double u) const { return uScale_ * u; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& refAxis() const { return refAxis_; }
  bool hasOuterNormal() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The magnitude of the argument; the stored sign (the orientation) is kept.
  KvGeCylinderImpl& setRadius(double radius);
  KvGeCylinderImpl& setAngles(double start, double end);
  KvGeCylinderImpl& setHeight(const KvGeParamInterval& height);
  KvGeCylinderImpl& set(double radius, const KvGePoint3d& origin, const KvGeVector3d& axis,
                        const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                        double startAngle, double endAngle);
  KvGeCylinderImpl& set(double radius, const KvGePoint3d& origin, const KvGeVector3d& axis);
  double uScale() const { return uScale_; }
  KvGeCylinderImpl& setUScale(double scale);
  KvGeCylinderImpl& setOuterNormal(bool outer);
  void getIsoCircle(double u, KvGePoint3d& centre, double& radius) const;
  // The iso-curve of this cylinder's frame on the given surface with circles of radius rho.
  KvGeCurve3d* makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                              const KvGeParamInterval& range, double rho) const;

 private:
  KvGeVector3d perpAxis() const { return axis_.cross(refAxis_); }

  double radius_ = 0.0;
  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
  double uScale_ = 0.0;
  KvGeParamInterval height_;
  KvGeVector3d axis_;
  KvGeVector3d refAxis_;
  KvGePoint3d origin_;
};

#endif  // KV_GE_CYLINDER_IMPL_H
