#pragma once

#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeVector3d.h"

// An elliptical cylinder, or a patch of one: the cross-section ellipse (radii, origin, axis of
// symmetry, major axis), the height range along the axis, the angle range and the scale of u.
// The geometric operations belong to the surface classes and are not implemented yet; the data
// and their accessors are.
class KvGeEllipCylinderImpl : public KvGeSurfaceImpl,
                              public KvGePooledObject<KvGeEllipCylinderImpl> {
 public:
  using KvGePooledObject<KvGeEllipCylinderImpl>::operator new;
  using KvGePooledObject<KvGeEllipCylinderImpl>::operator delete;

  // The unit circular cylinder around z, heights 0 to 1, the full turn.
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

  double minorRadius() const { return minorRadius_; }
  double majorRadius() const { return majorRadius_; }
  const KvGePoint3d& origin() const { return origin_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  const KvGeParamInterval& height() const { return height_; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& majorAxis() const { return majorAxis_; }
  bool hasOuterNormal() const { return outerNormal_; }
  void setOuterNormal(bool outer) { outerNormal_ = outer; }
  double uScale() const { return uScale_; }
  void setUScale(double scale) { uScale_ = scale; }
  double uScaled(double u) const { return u * uScale_; }

  void set(double minorRadius, double majorRadius, const KvGePoint3d& origin,
           const KvGeVector3d& axis, const KvGeVector3d& majorAxis, const KvGeParamInterval& height,
           double startAngle, double endAngle);
  // A range bounded on both sides whose order disagrees with the sign of the u scale is stored
  // with its bounds swapped.
  void setHeightRange(const KvGeParamInterval& height);

 private:
  double minorRadius_;
  double majorRadius_;
  KvGePoint3d origin_;
  KvGeVector3d axis_;
  KvGeVector3d majorAxis_;
  KvGeParamInterval height_;
  double startAngle_;
  double endAngle_;
  double uScale_ = 1.0;
  bool outerNormal_ = true;
};
