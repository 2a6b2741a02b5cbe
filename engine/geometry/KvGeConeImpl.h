#pragma once

#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeVector3d.h"

// A right circular cone, or a patch of one: the half angle (as cosine and sine), the base
// circle (centre, radius, axis of symmetry, reference axis), the height range along the axis
// and the angle range around it. The geometric operations belong to the surface classes and are
// not implemented yet; the data and their accessors are.
class KvGeConeImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeConeImpl> {
 public:
  using KvGePooledObject<KvGeConeImpl>::operator new;
  using KvGePooledObject<KvGeConeImpl>::operator delete;

  // Half angle pi/4, unit base circle at the origin around z, reference axis x, heights 0 to 1,
  // the full turn.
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

  double baseRadius() const { return baseRadius_; }
  const KvGePoint3d& baseCenter() const { return baseCenter_; }
  void getAngles(double& start, double& end) const {
    start = startAngle_;
    end = endAngle_;
  }
  const KvGeParamInterval& heightRange() const { return height_; }
  const KvGeVector3d& axisOfSymmetry() const { return axis_; }
  const KvGeVector3d& refAxis() const { return refAxis_; }
  void getHalfAngle(double& cosAngle, double& sinAngle) const {
    cosAngle = cosAngle_;
    sinAngle = sinAngle_;
  }
  double uScale() const { return uScale_; }
  void setUScale(double scale) { uScale_ = scale; }
  // Not implemented: the apex's parameter follows the surface's parametrisation.
  double apexParam() const;

  void set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter, double baseRadius,
           const KvGeVector3d& axis, const KvGeVector3d& refAxis, const KvGeParamInterval& height,
           double startAngle, double endAngle);
  void setHeightRange(const KvGeParamInterval& height) { height_ = height; }

 private:
  double cosAngle_;
  double sinAngle_;
  KvGePoint3d baseCenter_;
  double baseRadius_;
  KvGeVector3d axis_;
  KvGeVector3d refAxis_;
  KvGeParamInterval height_;
  double startAngle_;
  double endAngle_;
  double uScale_ = 1.0;
};
