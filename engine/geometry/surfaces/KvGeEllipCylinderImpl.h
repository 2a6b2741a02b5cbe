#ifndef KV_GE_ELLIP_CYLINDER_IMPL_H
#define KV_GE_ELLIP_CYLINDER_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

// The cylinder of KvGeCylinderImpl with an elliptical section:
//   S(u, v) = O + (u k) A + a cos v M + b sin v N,  N = A x M,
// a the magnitude of the signed major radius, whose sign is the outer-normal flag.
class KvGeEllipCylinderImpl : public KvGeAnalyticSurfaceImpl,
                              public KvGePooledObject<KvGeEllipCylinderImpl> {
 public:
  using KvGePooledObject<KvGeEllipCylinderImpl>::operator new;
  using KvGePooledObject<KvGeEllipCylinderImpl>::operator delete;

  // Radii 2 and 2 about the Y axis, major axis X, unbounded height, angles [-pi, pi].
  KvGeEllipCylinderImpl();
  KvGeEllipCylinderImpl(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                        const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                        const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeEllipCylinderImpl(const KvGeEllipCylinderImpl&) = default;
  KvGeEllipCylinderImpl& operator=(const KvGeEllipCylinderImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kEllipCylinder || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kEllipCylinder; }
  KvGeEntity3dImpl* copy() const override { return new KvGeEllipCylinderImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;

  bool isLeftHanded() const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  // v is the ellipse's angle parameter of the point's direction, u its height / k.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance& tol) const override { return isClosed(tol); }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // The point at paramOf; false when its u lies outside the u range.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  bool getDegenerateBoundaries(KvArray<double>*, KvArray<double>*, KvArray<KvGePoint3d>*,
                               KvArray<KvGePoint3d>*, const KvGeTolerance&) const override {
    return false;
  }

  double radiusRatio() const;
  double minorRadius() const { return minorRadius_; }
  // The magnitude.
  double majorRadius() const;
  const KvGePoint3d& origin() const { return origin_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  const KvGeParamInterval& getHeight() const { return height_; }
  double heightAt(double u) const { return uScale_ * u; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& majorAxis() const { return majorAxis_; }
  KvGeVector3d minorAxis() const { return axis_.cross(majorAxis_); }
  bool hasOuterNormal() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double uScale() const { return uScale_; }
  KvGeEllipCylinderImpl& setUScale(double scale);
  KvGeEllipCylinderImpl& setOuterNormal(bool outer);
  KvGeEllipCylinderImpl& setMajorRadius(double radius);
  KvGeEllipCylinderImpl& setMinorRadius(double radius);
  KvGeEllipCylinderImpl& setAngles(double start, double end);
  KvGeEllipCylinderImpl& setHeight(const KvGeParamInterval& height);
  KvGeEllipCylinderImpl& set(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                             const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                             const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeEllipCylinderImpl& set(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                             const KvGeVector3d& axis);
  void getIsoEllipse(double u, KvGePoint3d& centre, double& major, double& minor) const;
  KvGeCurve3d* makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                              const KvGeParamInterval& range, double a, double b) const;

 private:
  double minorRadius_ = 0.0;
  double majorRadius_ = 0.0;
  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
  double uScale_ = 0.0;
  KvGeParamInterval height_;
  KvGeVector3d axis_;
  KvGeVector3d majorAxis_;
  KvGePoint3d origin_;
};

#endif  // KV_GE_ELLIP_CYLINDER_IMPL_H
