#include "KvGeSampling.h"

#include "KvGeCoincidence.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"

namespace {

// The requested interval with each missing side taken from the own one, else at -1000 / 1000.
void filledBounds(const KvGeParamInterval& own, const KvGeParamInterval& requested,
                  double& lower, double& upper) {
  lower = requested.boundedBelow ? requested.lowerBound
                                 : (own.boundedBelow ? own.lowerBound : -1000.0);
  upper = requested.boundedAbove ? requested.upperBound
                                 : (own.boundedAbove ? own.upperBound : 1000.0);
}

double sampleValue(double lower, double upper, int32_t i, int32_t count) {
  if (count == 1) return (lower + upper) / 2.0;
  return lower + (upper - lower) * i / (count - 1);
}

const KvGeParamInterval kWhole;

}  // namespace

KvArray<double> kvgeSampleParams(const KvGeParamInterval& own,
                                 const KvGeParamInterval& requested, int32_t count) {
  KvArray<double> params;
  if (count <= 0) return params;
  double lower = 0.0;
  double upper = 0.0;
  filledBounds(own, requested, lower, upper);
  params.reserve(count);
  for (int32_t i = 0; i < count; ++i) params.append(sampleValue(lower, upper, i, count));
  return params;
}

KvArray<KvGePoint2d> kvgeSampleUvGrid(const KvGeUvBox& own, const KvGeUvBox& requested,
                                      int32_t nu, int32_t nv) {
  KvArray<KvGePoint2d> uvs;
  if (nu <= 0 || nv <= 0) return uvs;
  double u[2];
  double v[2];
  filledBounds(own.u, requested.u, u[0], u[1]);
  filledBounds(own.v, requested.v, v[0], v[1]);
  uvs.reserve(nu * nv);
  for (int32_t i = 0; i < nu; ++i) {
    const double uValue = sampleValue(u[0], u[1], i, nu);
    for (int32_t j = 0; j < nv; ++j) uvs.append(KvGePoint2d(uValue, sampleValue(v[0], v[1], j, nv)));
  }
  return uvs;
}

KvArray<double> kvgeSampleCurveParams(const KvGeCurve2d* curve,
                                      const KvGeParamInterval* requested, int32_t count) {
  if (!curve) return KvArray<double>();
  KvGeParamInterval own;
  curve->getInterval(own);
  return kvgeSampleParams(own, requested ? *requested : kWhole, count);
}

KvArray<double> kvgeSampleCurveParams(const KvGeCurve3d* curve,
                                      const KvGeParamInterval* requested, int32_t count) {
  if (!curve) return KvArray<double>();
  KvGeParamInterval own;
  curve->getInterval(own);
  return kvgeSampleParams(own, requested ? *requested : kWhole, count);
}

KvArray<KvGePoint2d> kvgeSampleSurfaceUvGrid(const KvGeSurface* surface,
                                             const KvGeUvBox* requested, int32_t nu,
                                             int32_t nv) {
  if (!surface) return KvArray<KvGePoint2d>();
  KvGeUvBox own;
  surface->getEnvelope(own);
  return kvgeSampleUvGrid(own, requested ? *requested : KvGeUvBox(), nu, nv);
}

KvArray<KvGePoint2d> kvgeEvalCurve2dPoints(const KvGeCurve2d* curve,
                                           const KvArray<double>& params) {
  KvArray<KvGePoint2d> points;
  if (!curve) return points;
  points.reserve(params.length());
  for (const double t : params) points.append(curve->evalPoint(t));
  return points;
}

KvArray<KvGePoint3d> kvgeEvalCurve3dPoints(const KvGeCurve3d* curve,
                                           const KvArray<double>& params) {
  KvArray<KvGePoint3d> points;
  if (!curve) return points;
  points.reserve(params.length());
  for (const double t : params) points.append(curve->evalPoint(t));
  return points;
}

KvArray<KvGePoint3d> kvgeEvalSurfacePoints(const KvGeSurface* surface,
                                           const KvArray<KvGePoint2d>& uvs) {
  KvArray<KvGePoint3d> points;
  if (!surface) return points;
  points.reserve(uvs.length());
  for (const KvGePoint2d& uv : uvs) points.append(surface->evalPoint(uv));
  return points;
}

KvArray<KvGePoint2d> kvgeSampleCurve2dPoints(const KvGeCurve2d* curve,
                                             const KvGeParamInterval* requested, int32_t count) {
  return kvgeEvalCurve2dPoints(curve, kvgeSampleCurveParams(curve, requested, count));
}

KvArray<KvGePoint3d> kvgeSampleCurve3dPoints(const KvGeCurve3d* curve,
                                             const KvGeParamInterval* requested, int32_t count) {
  return kvgeEvalCurve3dPoints(curve, kvgeSampleCurveParams(curve, requested, count));
}

KvArray<KvGePoint3d> kvgeSampleSurfacePoints(const KvGeSurface* surface,
                                             const KvGeUvBox* requested, int32_t nu, int32_t nv) {
  return kvgeEvalSurfacePoints(surface, kvgeSampleSurfaceUvGrid(surface, requested, nu, nv));
}

KvArray<KvGePoint3d> kvgeLiftPoints2dTo3d(const KvArray<KvGePoint2d>& points) {
  KvArray<KvGePoint3d> lifted;
  lifted.reserve(points.length());
  for (const KvGePoint2d& p : points) lifted.append(KvGePoint3d(p.x, p.y, 0.0));
  return lifted;
}

KvArray<KvGePoint3d> kvgeSampleGeometryHolder(const KvGeReplayEntityRef& holder,
                                              const KvGeUvBox* requested) {
  const KvGeParamInterval* range = requested ? &requested->u : nullptr;
  switch (holder.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      return kvgeLiftPoints2dTo3d(kvgeSampleCurve2dPoints(
          static_cast<const KvGeCurve2d*>(holder.entity2d()), range, 100));
    case KvGeReplayEntityRef::kCurve3d:
      return kvgeSampleCurve3dPoints(static_cast<const KvGeCurve3d*>(holder.entity3d()), range,
                                     100);
    case KvGeReplayEntityRef::kSurface:
      return kvgeSampleSurfacePoints(static_cast<const KvGeSurface*>(holder.entity3d()),
                                     requested, 100, 100);
    default:
      return KvArray<KvGePoint3d>();
  }
}

bool kvgeGeometryHoldersCoincide(const KvGeReplayEntityRef& a, const KvGeReplayEntityRef& b,
                                 double tol, const KvGeUvBox* rangeA, const KvGeUvBox* rangeB) {
  if (a.kind() != b.kind()) return false;
  const KvGeParamInterval* uA = rangeA ? &rangeA->u : nullptr;
  const KvGeParamInterval* uB = rangeB ? &rangeB->u : nullptr;
  const KvGeTolerance pair{tol, tol};
  switch (a.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      if (!a.entity2d() || !b.entity2d()) return false;
      return kvgeCurves2dCoincide(static_cast<const KvGeCurve2d*>(a.entity2d()),
                                  static_cast<const KvGeCurve2d*>(b.entity2d()), nullptr, tol,
                                  pair, false, 100, uA, uB);
    case KvGeReplayEntityRef::kCurve3d:
      if (!a.entity3d() || !b.entity3d()) return false;
      return kvgeCurves3dCoincide(static_cast<const KvGeCurve3d*>(a.entity3d()),
                                  static_cast<const KvGeCurve3d*>(b.entity3d()), nullptr, tol,
                                  pair, false, 100, uA, uB);
    case KvGeReplayEntityRef::kSurface:
      if (!a.entity3d() || !b.entity3d()) return false;
      return kvgeSurfacesCoincide(static_cast<const KvGeSurface*>(a.entity3d()),
                                  static_cast<const KvGeSurface*>(b.entity3d()), nullptr, tol,
                                  pair, false, 10, 10, true, true, rangeA, rangeB);
    default:
      return false;
  }
}

bool kvgeOperandsCoincide(const KvGeReplayEntityRef& a, const KvGeReplayEntityRef& b,
                          double paramTolerance, const KvGeTolerance& tolerance,
                          bool sameParametrization) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      if (!a.entity2d() || !b.entity2d()) return false;
      return kvgeCurves2dCoincide(static_cast<const KvGeCurve2d*>(a.entity2d()),
                                  static_cast<const KvGeCurve2d*>(b.entity2d()), nullptr,
                                  paramTolerance, tolerance, sameParametrization, 100);
    case KvGeReplayEntityRef::kCurve3d:
      if (!a.entity3d() || !b.entity3d()) return false;
      return kvgeCurves3dCoincide(static_cast<const KvGeCurve3d*>(a.entity3d()),
                                  static_cast<const KvGeCurve3d*>(b.entity3d()), nullptr,
                                  paramTolerance, tolerance, sameParametrization, 100);
    case KvGeReplayEntityRef::kSurface:
      if (!a.entity3d() || !b.entity3d()) return false;
      return kvgeSurfacesCoincide(static_cast<const KvGeSurface*>(a.entity3d()),
                                  static_cast<const KvGeSurface*>(b.entity3d()), nullptr,
                                  paramTolerance, tolerance, sameParametrization, 10, 10, true,
                                  true);
    default:
      return false;
  }
}
