#ifndef KV_GE_NURB_CONVERSION_H
#define KV_GE_NURB_CONVERSION_H

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSurface;
struct KvGeUvBox;

// Conversion of curves and surfaces to NURBS form: each entry returns a new object owned by the
// caller, or null when nothing was built (null input, a range disjoint from the entity's own).
// The requested range is clipped with the entity's own; a side the request leaves open takes the
// entity's bound. sameParametrization asks that the result give the source's point at every
// parameter.
//
// Curves: NURBS curves are copied with the interval set (a planar one also hard-trimmed to it),
// segments and polylines take their exact degree-1 form, composites are converted piece by piece
// and joined (KvGeCompositeCurveNurbs.h), circular and elliptical arcs without
// sameParametrization their exact rational form over the angles (KvGeExactCurveNurbs.h); every
// other kind, and arcs with sameParametrization, are interpolated (KvGeNurbsByInterpolation.h).
KvGeNurbCurve3d* kvgeCurveToNurbs(const KvGeCurve3d* curve, const KvGeTolerance& tol,
                                  bool sameParametrization);
KvGeNurbCurve3d* kvgeCurveRangeToNurbs(const KvGeCurve3d* curve, const KvGeParamInterval& range,
                                       const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbCurve2d* kvgeCurve2dToNurbs(const KvGeCurve2d* curve, const KvGeTolerance& tol,
                                    bool sameParametrization);
KvGeNurbCurve2d* kvgeCurve2dRangeToNurbs(const KvGeCurve2d* curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization);
// Surfaces: planes, spheres, tori, revolved and spun surfaces take their exact forms
// (KvGeRevolutionNurbs.h; the curved ones not with sameParametrization), a ruled surface its own
// NURBS form, a NURBS surface a copy whose envelope is its envelope's overlap with the box (null
// when they are disjoint); every other kind, and a builder that gives nothing, is interpolated
// over the box.
KvGeNurbSurface* kvgeSurfaceToNurbs(const KvGeSurface* surface, const KvGeTolerance& tol,
                                    bool sameParametrization);
KvGeNurbSurface* kvgeSurfaceBoxToNurbs(const KvGeSurface* surface, const KvGeUvBox& box,
                                       const KvGeTolerance& tol, bool sameParametrization);

// The geometry kernel's public conversions: the entries above, recorded for replay
// ("Converttonurbs") when the recorder asks for it.
KvGeNurbCurve3d* kvgeConvertCurve3dToNurbs(const KvGeCurve3d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbCurve3d* kvgeConvertCurve3dRangeToNurbs(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbCurve2d* kvgeConvertCurve2dToNurbs(const KvGeCurve2d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbCurve2d* kvgeConvertCurve2dRangeToNurbs(const KvGeCurve2d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeConvertSurfaceToNurbs(const KvGeSurface& surface, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbSurface* kvgeConvertSurfaceBoxToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                              const KvGeTolerance& tol, bool sameParametrization);

#endif  // KV_GE_NURB_CONVERSION_H
