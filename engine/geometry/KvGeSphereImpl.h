#pragma once

#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeVector3d.h"

// A sphere, or a patch of one: u runs over latitude from the equator towards the north axis, v
// over longitude from the reference axis. The geometric operations belong to the surface
// classes and are not implemented yet; the data and their accessors are.
class KvGeSphereImpl : public KvGeSurfaceImpl, public KvGePooledObject<KvGeSphereImpl> {
 public:
  using KvGePooledObject<KvGeSphereImpl>::operator new;
  using KvGePooledObject<KvGeSphereImpl>::operator delete;

  // The unit sphere at the origin, north axis z, reference axis x, the whole surface.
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

  double radius() const { return radius_; }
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
  bool hasOuterNormal() const { return outerNormal_; }
  bool hasReversedV() const { return reversedV_; }

  void set(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
           const KvGeVector3d& refAxis, double startU, double endU, double startV, double endV);
  void setRadiusCenter(double radius, const KvGePoint3d& center) {
    radius_ = radius;
    center_ = center;
  }

 private:
  double radius_;
  KvGePoint3d center_;
  KvGeVector3d northAxis_;
  KvGeVector3d refAxis_;
  double startU_;
  double endU_;
  double startV_;
  double endV_;
  bool outerNormal_ = true;
  bool reversedV_ = false;
};
