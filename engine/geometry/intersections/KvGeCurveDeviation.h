#ifndef KV_GE_CURVE_DEVIATION_H
#define KV_GE_CURVE_DEVIATION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeCurveIntersectors.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// Measures and intersections of curves for the modeller and the solid-model reader. None of
// these raises errors of its own; errors of the curves and surfaces pass on, and every temporary
// object is released on every path.

using KvGeSelfIntersection = KvGeSelfIntersectionFinder::Result;

// The largest distance from the curve's sample points to their projections on the surface; the
// outputs receive the pair (the first sample's pair when nothing lies farther). 0, outputs
// untouched, when the curve gives no samples.
double kvgeCurveSurfaceDeviation(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                 KvGePoint3d& curvePoint, KvGePoint3d& surfacePoint,
                                 const KvGeTolerance& tol = kvgeDefaultTolerance);

// The largest distance between 20 points of the surface along the parameter curve and their
// projections on the 3D curve. interval (of the parameter curve) may be null, or unbounded:
// the parameter curve's own even sampling is used then.
double kvgeParamCurveDeviation(const KvGeCurve3d& curve, const KvGeCurve2d& paramCurve,
                               const KvGeSurface& surface, KvGePoint3d& curvePoint,
                               KvGePoint3d& surfacePoint, const KvGeTolerance& tol,
                               const KvGeParamInterval* interval);

// The intersection points of two bounded curves (an overlap gives its middle), each once. When
// the exact computation fails and the boxes are within reach, the curves' sample polylines are
// intersected instead. skipSharedEnds leaves out points at an end of the first curve that is
// also an end of the second. True when a point was found.
bool kvgeIntersectCurvesRobust(const KvGeCurve3d& first, const KvGeParamInterval& firstRange,
                               const KvGeCurve3d& second, const KvGeParamInterval& secondRange,
                               const KvGeTolerance& tol, KvArray<KvGePoint3d>& points,
                               bool skipSharedEnds, bool firstOnly);

// The self-intersections of the curve, or of the chain of count curves joined into one
// (interval null: the curve's own). unusedFlag is not read. True when results is not empty.
bool kvgeCurveSelfIntersections(const KvGeCurve3d* const* curves, int32_t count,
                                const KvGeParamInterval* interval, const KvGeTolerance& tol,
                                KvArray<KvGeSelfIntersection>& results, bool unusedFlag,
                                bool firstOnly);
bool kvgeCurveSelfIntersectionsOf(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                  const KvGeTolerance& tol, KvArray<KvGeSelfIntersection>& results,
                                  bool unusedFlag, bool firstOnly);
bool kvgeCurveChainSelfIntersections(const KvArray<const KvGeCurve3d*>& curves,
                                     KvArray<KvGeSelfIntersection>& results,
                                     const KvGeTolerance& tol);
// Stops at the first self-intersection.
bool kvgeCurveChainSelfIntersects(const KvArray<const KvGeCurve3d*>& curves,
                                  const KvGeTolerance& tol);

// Joins a chain of curves end to end into one new NURBS curve owned by the caller. False with
// joined null when a piece has no NURBS form or is closed (flag then set); pieces that do not
// meet within tol report as the NURBS join does.
bool kvgeJoinCurveChain(const KvGeCurve3d* const* curves, int32_t count, KvGeCurve3d*& joined,
                        const KvGeTolerance& tol, bool& flag, int32_t reserved);

#endif  // KV_GE_CURVE_DEVIATION_H
