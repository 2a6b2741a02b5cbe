#ifndef KV_GE_ELLIP_CONE_IMPL_H
#define KV_GE_ELLIP_CONE_IMPL_H

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeVector3d.h"

// The cone of KvGeConeImpl with an elliptical section of major radius a (along M) and minor
// radius b (along N = A x M), both scaling together along the generator:
//   S(u, v) = C0 + (u k c') A + (a + u k s') (cos v M + (b / a) sin v N).
// The half angle and the height follow the circular cone's conventions; the half angle is
// reported signed.
class KvGeEllipConeImpl : public KvGeAnalyticSurfaceImpl, public KvGePooledObject<KvGeEllipConeImpl> {
 public:
  using KvGePooledObject<KvGeEllipConeImpl>::operator new;
  using KvGePooledObject<KvGeEllipConeImpl>::operator delete;

  // Radii 1 and 1 about the Y axis, apex (0, 1, 0), height [0, 1], u range [0, sqrt 2].
  KvGeEllipConeImpl();
  KvGeEllipConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& center,
                    double minorRadius, double majorRadius, const KvGeVector3d& axis,
                    const KvGeVector3d& majorAxis, const KvGeParamInterval& height,
                    double startAngle, double endAngle);
  KvGeEllipConeImpl(const KvGeEllipConeImpl&) = default;
  KvGeEllipConeImpl& operator=(const KvGeEllipConeImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kEllipCone || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kEllipCone; }
  KvGeEntity3dImpl* copy() const override { return new KvGeEllipConeImpl(*this); }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;

  bool isLeftHanded() const override;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point, const KvGeUvBox* box,
                      const KvGeTolerance& tol) const override;
  // The point scaled to the circular cone of radius a, then the cone's foot-point rule; v is the
  // ellipse's angle parameter of the scaled point.
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance& tol) const override { return isClosed(tol); }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  KvGeExtents3d calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const override;
  // The foot on the generator through the point's direction; false for a point on the axis other
  // than the apex.
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;
  bool setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) override;
  KvGeCurve3d* makeIsoCurve(bool isU, double value, const KvGeParamInterval& range) const override;
  bool getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                               KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>* vPoints,
                               const KvGeTolerance& tol) const override;

  double radiusRatio() const { return majorRadius_ != 0.0 ? minorRadius_ / majorRadius_ : 0.0; }
  double minorRadius() const { return minorRadius_; }
  double majorRadius() const { return majorRadius_; }
  const KvGePoint3d& center() const { return center_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  double halfAngle() const;
  void getHalfAngle(double& cosAngle, double& sinAngle) const {
    cosAngle = cos_;
    sinAngle = sin_;
  }
  const KvGeParamInterval& getHeight() const { return height_; }
  double heightAt(double u) const;
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& majorAxis() const { return majorAxis_; }
  KvGeVector3d minorAxis() const { return axis_.cross(majorAxis_); }
  KvGePoint3d apex() const;
  double apexParam() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool hasOuterNormal() const;
  double uScale() const { return uScale_; }
  KvGeEllipConeImpl& setUScale(double scale);
  KvGeEllipConeImpl& setMinorRadius(double radius);
  KvGeEllipConeImpl& setMajorRadius(double radius);
  KvGeEllipConeImpl& setAngles(double start, double end);
  KvGeEllipConeImpl& setHeight(const KvGeParamInterval& height);
  KvGeEllipConeImpl& set(double cosAngle, double sinAngle, const KvGePoint3d& center,
                         double minorRadius, double majorRadius, const KvGeVector3d& axis,
                         const KvGeVector3d& majorAxis, const KvGeParamInterval& height,
                         double startAngle, double endAngle);
  KvGeEllipConeImpl& set(double cosAngle, double sinAngle, const KvGePoint3d& center,
                         double minorRadius, double majorRadius, const KvGeVector3d& axis);
  void getIsoEllipse(double u, KvGePoint3d& centre, double& major, double& minor) const {
    isoEllipseFrom(u, centre, major, minor, center_, majorRadius_, minorRadius_);
  }
  void isoEllipseFrom(double u, KvGePoint3d& centre, double& major, double& minor,
                      const KvGePoint3d& base, double a, double b) const;
  KvGeCurve3d* makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                              const KvGeParamInterval& range, const KvGePoint3d& base, double a,
                              double b) const;

 private:
  double sigma() const { return cos_ < 0.0 ? -1.0 : 1.0; }
  double tau() const { return cos_ > 0.0 ? 1.0 : -1.0; }

  double sin_ = 0.0;
  double cos_ = 0.0;
  double minorRadius_ = 0.0;
  double majorRadius_ = 0.0;
  double startAngle_ = 0.0;
  double endAngle_ = 0.0;
  double uScale_ = 0.0;
  KvGeParamInterval height_;
  KvGeVector3d axis_;
  KvGeVector3d majorAxis_;
  KvGePoint3d center_;
};

#endif  // KV_GE_ELLIP_CONE_IMPL_H
