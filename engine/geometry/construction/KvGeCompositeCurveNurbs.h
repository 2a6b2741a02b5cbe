#ifndef KV_GE_COMPOSITE_CURVE_NURBS_H
#define KV_GE_COMPOSITE_CURVE_NURBS_H

#include <cstdint>

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCompositeCurve2d;
class KvGeCompositeCurve3d;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// NURBS of composite curves and of chains of curves: the pieces are converted one by one and
// joined with the NURBS curve's join. Results are new curves owned by the caller; a piece that
// gives no NURBS form makes the whole conversion give none (the pieces made so far are deleted).

// The composite over clipped (which must equal requested, bounded at both ends, within its
// tolerance, else KvError eNotImplementedYet): each component over its part of the range, with
// sameParametrization interpolated along the composite's own parameter. Null for an empty
// composite or an empty range.
KvGeNurbCurve3d* kvgeCompositeCurveToNurbs(const KvGeCompositeCurve3d& composite,
                                           const KvGeParamInterval& requested,
                                           const KvGeParamInterval& clipped,
                                           const KvGeTolerance& tol, bool sameParametrization);
// The planar composite over clipped; with sameParametrization kvgeCurve2dToNurbsByLength.
KvGeNurbCurve2d* kvgeCompositeCurve2dToNurbs(const KvGeCompositeCurve2d& composite,
                                             const KvGeParamInterval& clipped,
                                             const KvGeTolerance& tol, bool sameParametrization);
// The planar curve parametrised from 0 by length along each piece: degree-1 NURBS and segments
// exactly, composites piece by piece, any other curve interpolated. Null for null or an empty
// composite.
KvGeNurbCurve2d* kvgeCurve2dToNurbsByLength(const KvGeCurve2d* curve, const KvGeTolerance& tol);
// The curves joined in order, each over its own interval, into out (null for no curves). False,
// out null, when a piece is closed (closedMet then set) or gives no NURBS form.
bool kvgeCurveChainToNurbs(const KvGeCurve3d* const* curves, int32_t count, KvGeNurbCurve3d*& out,
                           const KvGeTolerance& tol, bool* closedMet = nullptr);

#endif  // KV_GE_COMPOSITE_CURVE_NURBS_H
