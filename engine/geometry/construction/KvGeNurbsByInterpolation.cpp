#include "KvGeNurbsByInterpolation.h"

#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeInterpSourceToNurbs.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

namespace {

// What a conversion falls back to on a side nothing bounds.
constexpr double kOpenBound = 1e10;

// The request, completed from the source's own range, then by the fallback; both sides set.
KvGeParamInterval completedRange(const KvGeParamInterval& requested, const KvGeParamInterval& own) {
  KvGeParamInterval range = requested;
  if (!range.boundedBelow) range.lowerBound = own.boundedBelow ? own.lowerBound : -kOpenBound;
  if (!range.boundedAbove) range.upperBound = own.boundedAbove ? own.upperBound : kOpenBound;
  range.boundedBelow = range.boundedAbove = true;
  return range;
}

// The point tolerance, refused when no distance could be measured against it.
double checkedTolerance(const KvGeTolerance& tol) {
  const double t = tol.equalPoint;
  if (!std::isfinite(t) || !(t > 0.0) || t >= 1e300)
    kvgeRaiseWithText(eInvalidInput, "Invalid interpolation tolerance");
  return t;
}

KvGeLightNurbCurve runCurveDriver(KvGeHermiteCurveInterpolation::SourceCurve<3>& source) {
  KvGeLightNurbCurve result;
  KvGeHermiteCurveInterpolation::Interpolator<3> driver;
  driver.setSource(&source);
  if (driver.run() != KvGeHermiteCurveInterpolation::kHermiteOk) return result;
  driver.getResult(result, 0, 1, 2);
  return result;
}

// The two ends of the domain decide the knots' tolerance, so that it grows with their size.
KvGeNurbCurve3d* releaseCurve(KvGeLightNurbCurve& light) {
  if (light.numControlPoints == 0) {
    light.clear();
    return nullptr;
  }
  const int32_t m = light.numKnots, n = light.numControlPoints;
  const double a = light.knots[n], b = light.knots[m - n - 1];
  const double tolerance = (std::fmax(std::fabs(a), std::fabs(b)) + 1.0) * 1e-14;
  return light.releaseToNurbCurve3d(tolerance);
}

}  // namespace

KvGeLightNurbCurve kvgeInterpolateCurve(const KvGeTolerance& tol, const KvGeParamInterval& interval,
                                        const KvGeCurve3d* curve) {
  if (!curve) return KvGeLightNurbCurve();
  const double tolerance = checkedTolerance(tol);
  KvGeParamInterval own;
  curve->getInterval(own);
  KvGeInterpSourceCurve_ToNurbs source(*curve, completedRange(interval, own), tolerance);
  return runCurveDriver(source);
}

KvGeLightNurbCurve kvgeInterpolateCurveOnSurface(const KvGeTolerance& tol,
                                                 const KvGeSurface* surface,
                                                 const KvGeParamInterval& interval,
                                                 const KvGeCurve2d* curve) {
  if (!surface || !curve) return KvGeLightNurbCurve();
  const double tolerance = checkedTolerance(tol);
  KvGeParamInterval own;
  curve->getInterval(own);
  KvGeInterpSourceCurveOnSurface_ToNurbs source(*surface, *curve, completedRange(interval, own),
                                                tolerance);
  return runCurveDriver(source);
}

KvGeLightNurbSurface kvgeInterpolateSurface(const KvGeTolerance& tol, const KvGeUvBox& box,
                                            const KvGeSurface* surface) {
  KvGeLightNurbSurface result;
  if (!surface) return result;
  const double tolerance = checkedTolerance(tol);
  KvGeUvBox own;
  surface->getEnvelope(own);
  own.u.tolerance = own.v.tolerance = 1e-12;
  const KvGeUvBox completed{completedRange(box.u, own.u), completedRange(box.v, own.v)};
  KvGeInterpSourceSurface_ToNurbs source(*surface, completed, tolerance);
  KvGeHermiteSurfaceInterpolation::Interpolator driver;
  driver.setSource(&source);
  if (driver.run() != KvGeHermiteCurveInterpolation::kHermiteOk) return result;
  driver.getResult(result);
  return result;
}

KvGeNurbCurve3d* kvgeCurveToNurbsByInterpolation(const KvGeCurve3d* curve,
                                                 const KvGeParamInterval& interval,
                                                 const KvGeTolerance& tol) {
  if (!curve) return nullptr;
  KvGeLightNurbCurve light = kvgeInterpolateCurve(tol, interval, curve);
  return releaseCurve(light);
}

KvGeNurbCurve3d* kvgeCurveOnSurfaceToNurbsByInterpolation(const KvGeSurface* surface,
                                                          const KvGeCurve2d* curve,
                                                          const KvGeParamInterval& interval,
                                                          const KvGeTolerance& tol) {
  if (!surface || !curve) return nullptr;
  KvGeLightNurbCurve light = kvgeInterpolateCurveOnSurface(tol, surface, interval, curve);
  return releaseCurve(light);
}

KvGeNurbCurve2d* kvgeCurve2dToNurbsByInterpolation(const KvGeCurve2d* curve,
                                                   const KvGeParamInterval& interval,
                                                   const KvGeTolerance& tol) {
  if (!curve) return nullptr;
  const std::unique_ptr<KvGeCurve3d> embedded(curve->makeEmbedded3dCurve());
  if (!embedded) return nullptr;
  KvGeLightNurbCurve light = kvgeInterpolateCurve(tol, interval, embedded.get());
  // A driver that gave up leaves no curve, and no curve is what the caller gets, not an empty
  // one it would have to recognise.
  if (light.numControlPoints == 0) return nullptr;
  return light.releaseToNurbCurve2d(1e-9);
}

KvGeNurbSurface* kvgeSurfaceToNurbsByInterpolation(const KvGeSurface* surface, const KvGeUvBox& box,
                                                   const KvGeTolerance& tol) {
  if (!surface) return nullptr;
  KvGeLightNurbSurface light = kvgeInterpolateSurface(tol, box, surface);
  if (light.numControlPointsU == 0 || light.numControlPointsV == 0) {
    light.clear();
    return nullptr;
  }
  // The release gives the knots 1e-9; the surface classifies its own form.
  return light.releaseToNurbSurface();
}
