#ifndef KV_GE_NURBS_BY_INTERPOLATION_H
#define KV_GE_NURBS_BY_INTERPOLATION_H

// Conversion to NURBS by adaptive Hermite interpolation: any curve or surface sampled through its
// own evaluator and approximated within tol.equalPoint by a non-rational cubic (bicubic) NURBS
// whose knots are parameters of the source, so a parameter gives the same point on both.
//
// The range: a side the request leaves open takes the source's own bound (the curve's interval,
// the surface's envelope), a side still open -1e10 or +1e10. A tolerance that is not a finite
// positive number below 1e300, and a range whose ends are not finite or lie beyond 1e100, raise
// KvError eInvalidInput before any sample is taken; errors of the source's own evaluation pass
// through. A driver that gives up (too many samples, a step too small, a source failure) gives
// null or an empty record.

#include "KvGeHermiteSurfaceInterpolation.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSurface;

// New curves and surfaces owned by the caller, or null (also for a null input). The knots of a
// 3D result carry (max(|start|, |end|) + 1) x 1e-14, those of a 2D result and of a surface 1e-9.
KvGeNurbCurve3d* kvgeCurveToNurbsByInterpolation(const KvGeCurve3d* curve,
                                                 const KvGeParamInterval& interval,
                                                 const KvGeTolerance& tol);
KvGeNurbCurve2d* kvgeCurve2dToNurbsByInterpolation(const KvGeCurve2d* curve,
                                                   const KvGeParamInterval& interval,
                                                   const KvGeTolerance& tol);
// The image on the surface of the parameter-space curve.
KvGeNurbCurve3d* kvgeCurveOnSurfaceToNurbsByInterpolation(const KvGeSurface* surface,
                                                          const KvGeCurve2d* curve,
                                                          const KvGeParamInterval& interval,
                                                          const KvGeTolerance& tol);
KvGeNurbSurface* kvgeSurfaceToNurbsByInterpolation(const KvGeSurface* surface, const KvGeUvBox& box,
                                                   const KvGeTolerance& tol);

// The light forms: a cubic light curve through kvgeTheArrayBufferAllocator, empty on failure.
KvGeLightNurbCurve kvgeInterpolateCurve(const KvGeTolerance& tol, const KvGeParamInterval& interval,
                                        const KvGeCurve3d* curve);
KvGeLightNurbCurve kvgeInterpolateCurveOnSurface(const KvGeTolerance& tol,
                                                 const KvGeSurface* surface,
                                                 const KvGeParamInterval& interval,
                                                 const KvGeCurve2d* curve);
// The bicubic interpolation of the surface over box (its open sides completed from the
// surface's envelope), owning its arrays; empty when the surface is null or the driver fails.
KvGeLightNurbSurface kvgeInterpolateSurface(const KvGeTolerance& tol, const KvGeUvBox& box,
                                            const KvGeSurface* surface);

#endif  // KV_GE_NURBS_BY_INTERPOLATION_H
