#pragma once

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// Conversion of curves to NURBS form. Each returns a new curve owned by the caller, or null when
// the conversion gives none, and is recorded for replay ("Converttonurbs") when the recorder asks
// for it. sameParametrization asks for the curve's own parameters to be kept.
//
// Converted so far: NURBS curves (copied, cut to the range) and straight curves (degree 1 over
// the range). Other kinds report eNotImplementedYet.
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
