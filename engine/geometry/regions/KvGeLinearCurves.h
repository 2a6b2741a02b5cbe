#ifndef KV_GE_LINEAR_CURVES_H
#define KV_GE_LINEAR_CURVES_H

// Straight curves over an interval of origin + t * direction, of the class that matches the
// interval's bounds: a segment (bounded), a ray (bounded on one side), a line (unbounded).
// Segments and lines keep the parametrisation origin + t * direction; a ray starts at its bounded
// end, in the ray class's own parametrisation. Every result is a new object the caller owns.

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeLine3d;
class KvGeLineSeg2d;
class KvGeLineSeg3d;
class KvGeSurface;

KvGeCurve3d* kvgeMakeLinearCurve3d(const KvGePoint3d& origin, const KvGeVector3d& direction,
                                   const KvGeParamInterval& interval);
KvGeCurve2d* kvgeMakeLinearCurve2d(const KvGePoint2d& origin, const KvGeVector2d& direction,
                                   const KvGeParamInterval& interval);
// The segment over [t0, t1] whose point at t0 is p0 and at t1 is p1; t0 == t1 is the caller's
// to avoid.
KvGeLineSeg3d* kvgeMakeLinearCurveThroughPoints3d(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                                  double t0, double t1);
KvGeLineSeg2d* kvgeMakeLinearCurveThroughPoints2d(const KvGePoint2d& p0, const KvGePoint2d& p1,
                                                  double t0, double t1);
// For a surface straight along one parameter: alongV (flag 1) runs along v at u = value, else
// along u at v = value; the line is the surface's point and partial derivative at (value, 0) or
// (0, value). The segment form takes interval as its own.
KvGeLineSeg3d* kvgeMakeSurfaceIsoLineSegment(const KvGeSurface& surface, bool alongV, double value,
                                             const KvGeParamInterval& interval);
KvGeLine3d* kvgeMakeSurfaceIsoLine(const KvGeSurface& surface, bool alongV, double value);

#endif  // KV_GE_LINEAR_CURVES_H
