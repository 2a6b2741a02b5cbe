#ifndef KV_GE_SURFACE_FOOT_POINT_H
#define KV_GE_SURFACE_FOOT_POINT_H

// The local foot-point iterations of a point on a surface: from a start parameter they refine
// the parameter of the surface point whose normal passes through the given point. Both keep hard
// limits (5 Newton steps, 100 frame steps), so they end on any surface.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeSurfaceImpl;

// A point of a surface with its derivatives up to order 2, evaluated on demand.
class KvGeSurfaceEvalCache {
 public:
  explicit KvGeSurfaceEvalCache(const KvGeSurfaceImpl& surface) : surface_(&surface) {}

  void setParam(const KvGePoint2d& uv);
  const KvGePoint2d& param() const { return uv_; }
  const KvGeSurfaceImpl& surface() const { return *surface_; }
  // Evaluates up to the order (at most 2) unless already held; returns the order held.
  int32_t evaluate(int32_t order);
  // The unit normal and its derivatives; false when Su x Sv vanishes.
  bool normalDerivatives(KvGeVector3d& n, KvGeVector3d& dnu, KvGeVector3d& dnv);
  // The unit tangent t = Su / |Su|, the binormal direction b = n x t and their derivatives;
  // false where the frame is not defined.
  bool frameDerivatives(KvGeVector3d& t, KvGeVector3d& dtu, KvGeVector3d& dtv, KvGeVector3d& b,
                        KvGeVector3d& dbu, KvGeVector3d& dbv);

  KvGePoint3d point;
  KvGeVector3d su, sv, suu, suv, svv, normal;

 private:
  const KvGeSurfaceImpl* surface_;
  KvGePoint2d uv_;
  int32_t order_ = -1;
};

// Newton steps on the squared distance, at most 5; true when the final point's normal passes
// through the point (within 1e-10).
bool kvgeFootPointNewton(KvGeSurfaceEvalCache& cache, const KvGePoint3d& point);
// Steps in the frame of the tangent and binormal, at most 100; true when the residual falls below
// 1e-12.
bool kvgeFootPointFrame(KvGeSurfaceEvalCache& cache, const KvGePoint3d& point);

#endif  // KV_GE_SURFACE_FOOT_POINT_H
