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

// Conversion of curves to NURBS form. Each returns a new curve owned by the caller, or null when
// the conversion gives none, and is recorded for replay ("Converttonurbs") when the recorder asks
// for it. sameParametrization asks for the curve's own parameters to be kept; without it a
// circular or elliptical arc takes its exact rational form (kvgeArcToNurbsCurve), every other
// result keeps them anyway.
//
// NURBS curves are copied and cut to the range. Any other curve is interpolated at the Greville
// points of splines over the range, first straight (exact for straight curves, degree 1), then
// cubic with ever more spans until every span is within tol.equalPoint of the curve (or within
// 1e-13 of the size of its coordinates, which rounding allows no better); the
// pieces of a composite curve meet at knots of full multiplicity. A tolerance out of reach
// gives null. An unbounded or empty range gives null. A curve kind whose evaluation is not
// available reports it (eNotImplementedYet).
KvGeNurbCurve3d* kvgeConvertCurve3dToNurbs(const KvGeCurve3d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbCurve3d* kvgeConvertCurve3dRangeToNurbs(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol, bool sameParametrization);

// The conversion itself, without recording.
KvGeNurbCurve3d* kvgeCurve3dToNurbsCurve(const KvGeCurve3d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization);

// The same for planar curves ("Converttonurbs" with the 2D curve).
KvGeNurbCurve2d* kvgeConvertCurve2dToNurbs(const KvGeCurve2d& curve, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbCurve2d* kvgeConvertCurve2dRangeToNurbs(const KvGeCurve2d& curve,
                                                const KvGeParamInterval& range,
                                                const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbCurve2d* kvgeCurve2dToNurbsCurve(const KvGeCurve2d& curve, const KvGeParamInterval& range,
                                         const KvGeTolerance& tol, bool sameParametrization);

// Surfaces ("Converttonurbs" with the surface and its box): a NURBS surface whose envelope is the
// box is copied; any other surface (a NURBS surface over a smaller box too) is interpolated as
// the curves are, bilinear first, then bicubic. The box form uses the given box, the other the
// surface's envelope; an unbounded side gives null.
KvGeNurbSurface* kvgeConvertSurfaceToNurbs(const KvGeSurface& surface, const KvGeTolerance& tol,
                                           bool sameParametrization);
KvGeNurbSurface* kvgeConvertSurfaceBoxToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                              const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeSurfaceToNurbsSurface(const KvGeSurface& surface, const KvGeUvBox& box,
                                           const KvGeTolerance& tol, bool sameParametrization);

#endif  // KV_GE_NURB_CONVERSION_H
