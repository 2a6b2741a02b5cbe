#ifndef KV_GE_CURVE_ON_SURFACE_H
#define KV_GE_CURVE_ON_SURFACE_H

// Curves of a surface's parameter space made from 3D curves: the closed forms where a curve and
// surface pair has one, else the Hermite interpolation of the curve's image, split at the middle
// when both ends sit on poles of the surface.

#include <cstdint>
#include <memory>

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeLightNurbCurve;
class KvGeNurbCurve2d;
class KvGeSurface;
struct KvGeUvBox;

enum KvGeProjectionFlags : uint32_t {
  // The 2D curve follows the 3D curve's parametrisation (the interpolated image passes through
  // the surface parameters of the curve point at the same parameter).
  kParametrize = 1,
  // A closed-form result is kept only when it gives the curve's point at every parameter.
  kSameParametrization = 2,
  kNoAnalytic = 4,
  kNoGeneric = 8,
};

// The parameter-space curve of the 3D curve over the interval on the surface: curveOut receives a
// new curve (the caller owns it) whose points are the surface parameters of the curve's points
// (their nearest surface points for points off it), intervalOut its interval. False, with
// curveOut null, when no form applies. Recorded as the replay operation "ProjectCurveOnSurface"
// when recording is on. An interval bound or a tolerance that is NaN, infinite or not below 1e300
// in magnitude (a bound beyond 1e99 counts as unbounded), and a tolerance that is not positive,
// raise KvError eInvalidInput before any work.
bool kvgeProjectCurveOnSurface(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                               const KvGeSurface& surface, std::unique_ptr<KvGeCurve2d>& curveOut,
                               KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                               uint32_t flags);
// The parameter-space curve of a 3D curve lying on the surface, over the curve's own interval
// with no option flags: a new curve the caller owns, or null when no form applies. A null curve
// or surface raises KvError eInvalidInput.
KvGeCurve2d* kvgeParamCurveOfCurveOnSurface(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                            const KvGeTolerance& tol);
// The 3D curve the parameter-space curve traces on the surface (a new curve the caller owns,
// its point at t the surface's point at the 2D curve's point at t) and its interval: the range
// where it is bounded, the 2D curve's own interval elsewhere (range null: the own interval).
// False, with curveOut null, for an empty interval or one whose bounds are not finite.
bool kvgeSurfaceCurveTo3d(const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                          const KvGeParamInterval* range, std::unique_ptr<KvGeCurve3d>& curveOut,
                          KvGeParamInterval& rangeOut);
// The same without recording.
bool kvgeProjectCurveOnSurfaceCore(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                   const KvGeSurface& surface,
                                   std::unique_ptr<KvGeCurve2d>& curveOut,
                                   KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                   uint32_t flags);
// The closed forms only: a line, an arc or a NURBS curve on a plane, a composite of such on a
// plane, an arc around the axis of a cylinder, cone, sphere or torus, a meridian of a sphere or
// of a torus's tube, a ruling of a cylinder or cone, and a curve already on the surface.
bool kvgeProjectCurveOnSurfaceAnalytic(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                       const KvGeSurface& surface,
                                       std::unique_ptr<KvGeCurve2d>& curveOut,
                                       KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                       bool sameParametrization);
// A curve running along a parameter line of the surface: the 2D segment between the parameters of
// its ends (the constant parameter taken at the middle; ends on poles take it too), over the
// given interval, checked at sampleCount points; false when the curve is no such line. box bounds
// the periodic wraps and must be bounded.
bool kvgeProjectIsoCurveOnSurface(const KvGeSurface& surface, const KvGeCurve3d& curve,
                                  const KvGeUvBox& box, const KvGeParamInterval& interval,
                                  std::unique_ptr<KvGeCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                  int32_t sampleCount);
// The interpolated image, a 2D cubic NURBS curve.
bool kvgeProjectCurveOnSurfaceGeneric(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                      const KvGeSurface& surface,
                                      std::unique_ptr<KvGeCurve2d>& curveOut,
                                      KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                      bool parametrize);
// Builds the curve of interpolated data (the data is released into it), reversed when asked.
void kvgeSplineFromProjectionData(KvGeLightNurbCurve& data, std::unique_ptr<KvGeCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, bool reverse);
// Probes per interpolated segment (beside its quarter points) of the interpolated image: the
// image stays within the tolerance between the driver's check points too.
inline constexpr int32_t kvgeProjectionSegmentProbes = 8;
// Interpolates the image over the interval (bounded on both sides) into data: 0 on success, 5
// when the driver's parameter step collapsed, any other value for another failure.
int32_t kvgeRunProjectionInterpolation(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                       const KvGeSurface& surface, KvGeLightNurbCurve& data,
                                       const KvGeTolerance& tol, bool parametrize, bool reverse);

// The parameter-space curve of the curve over its whole interval as a NURBS curve, owned by the
// caller; null when the projection gives none. A null curve or surface raises KvError
// eInvalidInput.
KvGeNurbCurve2d* kvgeCurveToParamCurve(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                       const KvGeTolerance& tol = kvgeDefaultTolerance);

#endif  // KV_GE_CURVE_ON_SURFACE_H
