#include "KvGeGenericClosestPoint.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeClosestPointSearch.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"

namespace {

// A tolerance that is no finite number would make every bound NaN or infinite and the search
// end at once on a meaningless point: refused instead.
double pointTolerance(const KvGeTolerance& tol) {
  const double t = std::fabs(tol.equalPoint);
  if (!std::isfinite(t) || t > 1e299)
    throw KvError(eInvalidInput, "A closest-point tolerance is not a finite value");
  return t;
}

bool periodOf(const KvGeCurve3d& curve) {
  double period = 0.0;
  try {
    return curve.isPeriodic(period);
  } catch (const KvError& e) {
    // A kind that cannot tell is searched as an open curve.
    if (e.resultCode() != eNotImplementedYet) throw;
    return false;
  }
}

// A kind that cannot tell is searched as open in that direction.
bool isClosed(const KvGeSurface& surface, bool inU) {
  try {
    return inU ? surface.isClosedInU(kvgeDefaultTolerance)
               : surface.isClosedInV(kvgeDefaultTolerance);
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
    return false;
  }
}

double lowerOf(const KvGeParamInterval& r) { return r.boundedBelow ? r.lowerBound : -1e100; }
double upperOf(const KvGeParamInterval& r) { return r.boundedAbove ? r.upperBound : 1e100; }

}  // namespace

double kvgeClosestPointBound(const void* data, double bestDistance) {
  const double t = static_cast<const KvGeClosestPointBoundData*>(data)->tolerance;
  return std::min(bestDistance - t, 0.9 * bestDistance);
}

double kvgeClosestPointBoundPlain(const void* data, double bestDistance) {
  return bestDistance - static_cast<const KvGeClosestPointBoundData*>(data)->tolerance;
}

KvGePoint3d kvgeCurveClosestPoint(const KvGeCurve3d& curve, const KvGePoint3d& target,
                                  const KvGeParamInterval* interval, bool strict,
                                  const KvGeTolerance& tol, double& param) {
  const KvGeClosestPointBoundData data{pointTolerance(tol)};
  KvGeCurveClosestPointSearch search;
  const bool periodic = periodOf(curve);
  if (interval)
    search.setCurve(curve, lowerOf(*interval), upperOf(*interval), periodic);
  else
    search.setCurve(curve, periodic);
  search.setTarget(target, &data, strict ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
  search.solve();
  param = search.bestParam();
  return search.bestPoint();
}

double kvgeCurveNearestParam(const KvGeCurve3d& curve, const KvGePoint3d& target,
                             const KvGeParamInterval* interval, const KvGeTolerance& tol) {
  // The plain rule: the strict one may stop up to a tenth short of the nearest point of a far
  // target, which a parameter query must not.
  double param = 0.0;
  kvgeCurveClosestPoint(curve, target, interval, false, tol, param);
  return param;
}

bool kvgeCurveIsNear(const KvGeCurve3d& curve, const KvGePoint3d& point, double& param,
                     const KvGeParamInterval* interval, const KvGeTolerance& tol) {
  const KvGePoint3d nearest = kvgeCurveClosestPoint(curve, point, interval, true, tol, param);
  return (nearest - point).lengthSqrd() < tol.equalPoint * tol.equalPoint;
}

KvGePoint3d kvgeSurfaceClosestPoint(const KvGeSurface& surface, const KvGePoint3d& target,
                                    const KvGeUvBox* box, bool strict, const KvGeTolerance& tol,
                                    KvGePoint2d& uv) {
  const KvGeClosestPointBoundData data{pointTolerance(tol)};
  const bool closedU = isClosed(surface, true);
  const bool closedV = isClosed(surface, false);
  KvGeSurfaceClosestPointSearch search;
  if (box)
    search.setSurface(surface, lowerOf(box->u), upperOf(box->u), lowerOf(box->v),
                      upperOf(box->v), closedU, closedV);
  else
    search.setSurface(surface, closedU, closedV);
  search.setTarget(target, &data, strict ? kvgeClosestPointBound : kvgeClosestPointBoundPlain);
  search.solve();
  uv = search.bestParam();
  return search.bestPoint();
}

KvGePoint2d kvgeSurfaceNearestParam(const KvGeSurface& surface, const KvGePoint3d& target,
                                    const KvGeUvBox* box, const KvGeTolerance& tol) {
  KvGePoint2d uv;
  kvgeSurfaceClosestPoint(surface, target, box, false, tol, uv);
  return uv;
}

bool kvgeSurfaceIsNear(const KvGeSurface& surface, const KvGePoint3d& point, KvGePoint2d& uv,
                       const KvGeUvBox* box, const KvGeTolerance& tol) {
  const KvGePoint3d nearest = kvgeSurfaceClosestPoint(surface, point, box, true, tol, uv);
  return (nearest - point).lengthSqrd() < tol.equalPoint * tol.equalPoint;
}
