#ifndef KV_GE_NURB_EXTRUSION_H
#define KV_GE_NURB_EXTRUSION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeNurbCurve3d;
class KvGeNurbSurface;

// The surface swept by the curve moved along d: degree 1 in u over {0, 0, 1, 1} (row 0 the
// curve, row 1 the curve plus d), the curve's degree and knots in v. False for a null or unset
// curve and for a d not finite or reaching 1e300 in a coordinate.
bool kvgeExtrudeNurbCurve(const KvGeNurbCurve3d* curve, const KvGeVector3d& d, KvGeNurbSurface& out,
                          const KvGeTolerance& tol);

// The profile moved along the path: point (i, j) = C_j + (P_i - P_0), weight a_i b_j when either
// is rational; the path's degree and knots in u, the profile's in v. False for a null or unset
// curve.
bool kvgeTranslationalNurbSurface(const KvGeNurbCurve3d* profile, const KvGeNurbCurve3d* path,
                                  KvGeNurbSurface& out, const KvGeTolerance& tol);

// The curve of the definition over the requested interval: beyond an end of its knots by more
// than the knot tolerance (1e-10 at the end) it goes on as the Taylor polynomial of that end,
// a Bezier segment joined to it; closer bounds are taken to the knots, and a bound inside the
// knots cuts the curve there. Degrees above 9 keep their knot range. A new curve owned by the
// caller.
KvGeNurbCurve3d* kvgeExtendedNurbCurve(int32_t degree, const KvGeKnotSequence& knots,
                                       const KvArray<KvGePoint3d>& controlPoints,
                                       const KvArray<double>& weights,
                                       const KvGeParamInterval& requested);

// The Bezier form over the interval of the Taylor polynomial of degree p whose coefficients
// are the derivatives d[0] (the end point) .. d[p] at a curve end; atStart puts that end at the
// interval's upper bound, so the segment runs into the curve's start. d holds p + 1 vectors; p
// above 9, a shorter d, and bounds or derivatives not finite or reaching 1e300 give null.
KvGeNurbCurve3d* kvgeTaylorExtensionCurve(int32_t p, const KvGeParamInterval& interval,
                                          const KvGeVector3d* d, int32_t count, bool atStart);

#endif  // KV_GE_NURB_EXTRUSION_H
