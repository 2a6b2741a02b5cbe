#pragma once

#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeVector3d.h"

// An elliptical cone, or a patch of one: the half angle (as cosine and sine), the base ellipse
// (centre, radii, axis of symmetry, major axis), the height range, the angle range and the scale
// of u. The geometric operations belong to the surface classes and are not implemented yet; the
// data and their accessors are.
class KvGeEllipConeImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeEllipConeImpl> {
 public:
  using KvGePooledObject<KvGeEllipConeImpl>::operator new;
  using KvGePooledObject<KvGeEllipConeImpl>::operator delete;

  // Half angle pi/4, unit circular base at the origin around z, heights 0 to 1, the full turn.
  KvGeEllipConeImpl();
  KvGeEllipConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& center, double minorRadius,
                    double majorRadius, const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                    const KvGeParamInterval& height, double startAngle, double endAngle);
  KvGeEllipConeImpl(const KvGeEllipConeImpl&) = default;
  KvGeEllipConeImpl& operator=(const KvGeEllipConeImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kEllipCone || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kEllipCone; }
  KvGeEntity3dImpl* copy() const override { return new KvGeEllipConeImpl(*this); }

  double minorRadius() const { return minorRadius_; }
  double majorRadius() const { return majorRadius_; }
  const KvGePoint3d& center() const { return center_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  void getHalfAngle(double& cosAngle, double& sinAngle) const {
    cosAngle = cosAngle_;
    sinAngle = sinAngle_;
  }
  const KvGeParamInterval& height() const { return height_; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& majorAxis() const { return majorAxis_; }
  double uScale() const { return uScale_; }
  void setUScale(double scale) { uScale_ = scale; }
  // u times the u scale times the magnitude of the half angle's cosine.
  double uScaled(double u) const;
  KvGeVector3d crossAxis() const { return axis_.cross(majorAxis_); }
  // Not implemented: both follow the surface's parametrisation.
  KvGePoint3d apexPoint() const;
  double apexParam() const;

  void set(double cosAngle, double sinAngle, const KvGePoint3d& center, double minorRadius,
           double majorRadius, const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
           const KvGeParamInterval& height, double startAngle, double endAngle);
  void setHeightRange(const KvGeParamInterval& height) { height_ = height; }

 private:
  double cosAngle_;
  double sinAngle_;
  KvGePoint3d center_;
  double minorRadius_;
  double majorRadius_;
  KvGeVector3d axis_;
  KvGeVector3d majorAxis_;
  KvGeParamInterval height_;
  double startAngle_;
  double endAngle_;
  double uScale_ = 1.0;
};
