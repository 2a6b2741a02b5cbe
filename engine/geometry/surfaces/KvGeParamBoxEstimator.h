#ifndef KV_GE_PARAM_BOX_ESTIMATOR_H
#define KV_GE_PARAM_BOX_ESTIMATOR_H

#include <cstdint>

#include "KvGeExtents3d.h"

class KvGeCurve3d;
class KvGeParamInterval;
class KvGePoint3d;
class KvGeSurface;

// Estimates the parameter ranges on a surface that a set of boundary geometry covers, for
// surfaces that are unbounded in some direction (planes, and cylinders and cones along their
// axis) and must be bounded to the region a boundary encloses. The geometry is collected as
// its 3D extents, and the ranges are those of the extents' corners on the surface, widened by
// the tolerance: a cover of the geometry, tight where the extents line up with the surface's
// parameter directions.
class KvGeParamBoxEstimator {
 public:
  // Takes the surface (not owned; it must outlive the estimator's use) and empties the
  // collected extents.
  void init(const KvGeSurface& surface);
  // The curve's extents over its interval; a curve whose extents cannot be had (an unbounded
  // one) makes every later estimate fail.
  void addCurve(const KvGeCurve3d& curve);
  void addPoints(const KvGePoint3d* points, int32_t count);
  void addPoint(const KvGePoint3d& point);

  // The u and v ranges, bounded on both sides, that cover what was collected on the surface
  // (the one given, or the one of init when null). False, ranges unchanged, when nothing was
  // collected or a curve failed.
  bool computeRanges(KvGeParamInterval& u, KvGeParamInterval& v, const KvGeSurface* surface,
                     double tolerance) const;
  // The same for the open (axial) u range of a cylinder, cone, elliptical cone or elliptical
  // cylinder; false for another kind of surface too.
  bool computeConeRange(KvGeParamInterval& range, const KvGeSurface* surface,
                        double tolerance) const;
  // Restricts a cylinder, cone, elliptical cone or elliptical cylinder to the axial range;
  // other kinds are left as they are.
  static void applyConeRange(KvGeSurface& surface, const KvGeParamInterval& range);

 private:
  bool corners(const KvGeSurface* surface, double tolerance, KvGeParamInterval& u,
               KvGeParamInterval& v) const;

  const KvGeSurface* surface_ = nullptr;
  KvGeExtents3d extents_;
  bool failed_ = false;
};

#endif  // KV_GE_PARAM_BOX_ESTIMATOR_H
