#ifndef KV_GE_CURVE_ON_SURFACE_H
#define KV_GE_CURVE_ON_SURFACE_H

// Curves of a surface's parameter space made from 3D curves.

#include <cstdint>
#include <memory>

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeNurbCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// The parameter-space curve of the 3D curve over the interval on the surface: curveOut receives
// a new curve whose points are the surface parameters of the curve's points (their orthogonal
// projection for points off the surface) and intervalOut its interval. Returns 0 when curveOut
// holds the curve, 1 when the interval is not bounded on both sides or the curve gives no NURBS
// form. Planes are served exactly (their parameters are affine in the point, so the curve's
// NURBS form maps control point by control point); other surfaces report eNotImplementedYet.
// flags is kept for the callers that pass the projection's options; no option changes a plane's
// answer.
int32_t kvgeProjectCurveOnSurface(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                  const KvGeSurface& surface,
                                  std::unique_ptr<KvGeNurbCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                  int32_t flags);

// The parameter-space curve of the curve over its whole interval, owned by the caller; null when
// the projection gives none. A null curve or surface raises KvError eInvalidInput.
KvGeNurbCurve2d* kvgeCurveToParamCurve(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                       const KvGeTolerance& tol = kvgeDefaultTolerance);

#endif  // KV_GE_CURVE_ON_SURFACE_H
