#ifndef KV_GE_SURFACES_COMMON_POINT_H
#define KV_GE_SURFACES_COMMON_POINT_H

// A point that two surfaces share, searched from a parameter seed on each: Newton's method on
// S0(u0, v0) - S1(u1, v1) = 0, each step the shortest one that cancels the gap to first order,
// so that the search stays near its seeds where the surfaces cross along a curve.

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeSurface;

// point receives the middle of the two surface points where the search ended (also on
// failure); true when they lie within tol.equalPoint of each other. Parameters stay within the
// bounded sides of each surface's envelope. At most 60 steps; never throws for finite seeds.
bool kvgeSurfacesCommonPoint(const KvGeSurface& surface0, const KvGeSurface& surface1,
                             const KvGePoint2d& uv0, const KvGePoint2d& uv1, KvGePoint3d& point,
                             const KvGeTolerance& tol);

#endif  // KV_GE_SURFACES_COMMON_POINT_H
