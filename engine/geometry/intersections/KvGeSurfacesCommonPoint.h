#ifndef KV_GE_SURFACES_COMMON_POINT_H
#define KV_GE_SURFACES_COMMON_POINT_H

// A point that two surfaces share, searched from a parameter seed on each. The search is the
// surface intersection tracer's own corrector, so that a point checked here is found the way the
// traced curves found theirs.

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeSurface;

// True, point set to the common point, when the search settles within tol.equalPoint of both
// surfaces; false, point as it was given, when it does not (tangent surfaces, a seed too far
// away, a seed or tolerance that is not finite). Never throws.
bool kvgeSurfacesCommonPoint(const KvGeSurface& surface0, const KvGeSurface& surface1,
                             const KvGePoint2d& uv0, const KvGePoint2d& uv1, KvGePoint3d& point,
                             const KvGeTolerance& tol);

#endif  // KV_GE_SURFACES_COMMON_POINT_H
