#ifndef KV_GE_GENERIC_CLOSEST_POINT_H
#define KV_GE_GENERIC_CLOSEST_POINT_H

// The closest point on any curve or surface, for kinds without a closed-form answer and as the
// default of the curve and surface classes: the best-first searches over the range (or box), the
// curve's periodicity or the surface's closure, and a stopping rule from the point tolerance.
// Both rules stop once a point within the tolerance is found. The plain rule drops only pieces
// that cannot improve by the tolerance, so its point is the nearest within it; the strict one
// also drops those that cannot bring the distance below 90 % of the best so far, so a far
// target's point may be up to a ninth farther than the nearest: enough to tell whether a point
// is near, which is what the strict rule serves. The parameter queries take the plain rule. A target or tolerance that is not finite (or beyond 1e299) raises
// KvError eInvalidInput before any search.

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

class KvGeCurve3d;
class KvGeSurface;

// What the bound functions read: the point tolerance, taken positive.
struct KvGeClosestPointBoundData {
  double tolerance = 0.0;
};

// min(d - t, 0.9 d) and d - t for the data's tolerance t; data is a KvGeClosestPointBoundData.
double kvgeClosestPointBound(const void* data, double bestDistance);
double kvgeClosestPointBoundPlain(const void* data, double bestDistance);

// The curve's point nearest to target over interval (the curve's own when null; an unbounded
// side is searched to +-1e100) and its parameter.
KvGePoint3d kvgeCurveClosestPoint(const KvGeCurve3d& curve, const KvGePoint3d& target,
                                  const KvGeParamInterval* interval, bool strict,
                                  const KvGeTolerance& tol, double& param);
// The nearest point's parameter (plain rule).
double kvgeCurveNearestParam(const KvGeCurve3d& curve, const KvGePoint3d& target,
                             const KvGeParamInterval* interval, const KvGeTolerance& tol);
// True when the nearest point is closer than the point tolerance (strictly; strict rule); param
// receives its parameter either way.
bool kvgeCurveIsNear(const KvGeCurve3d& curve, const KvGePoint3d& point, double& param,
                     const KvGeParamInterval* interval, const KvGeTolerance& tol);

KvGePoint3d kvgeSurfaceClosestPoint(const KvGeSurface& surface, const KvGePoint3d& target,
                                    const KvGeUvBox* box, bool strict, const KvGeTolerance& tol,
                                    KvGePoint2d& uv);
KvGePoint2d kvgeSurfaceNearestParam(const KvGeSurface& surface, const KvGePoint3d& target,
                                    const KvGeUvBox* box, const KvGeTolerance& tol);
bool kvgeSurfaceIsNear(const KvGeSurface& surface, const KvGePoint3d& point, KvGePoint2d& uv,
                       const KvGeUvBox* box, const KvGeTolerance& tol);

#endif  // KV_GE_GENERIC_CLOSEST_POINT_H
