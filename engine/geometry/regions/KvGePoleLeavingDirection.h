#ifndef KV_GE_POLE_LEAVING_DIRECTION_H
#define KV_GE_POLE_LEAVING_DIRECTION_H

// At a pole of a surface (a parameter line that collapses to one point, such as the top of a
// sphere) every value of the free coordinate gives the same point; a curve through the pole
// leaves it along a model-space direction, and the free coordinate to continue with is the one
// whose derivative across the line points that way.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeSurface;

// Along the pole line through uv, the value of coordinate 1 - k (into parameter) at which the
// surface's derivative in coordinate k (negated with negate), scaled by a non-negative factor c,
// best reproduces V: sampled at 17 places over the surface's envelope in that direction (open
// ends at 1e100), then refined on the two sample intervals beside the best one by a least-squares
// blend of their end derivatives. Returns the parameter step that leaves the pole: c (negated
// with negate) in component k, 0 in the other; 0 when V points against every derivative.
// KvError eInvalidInput for k other than 0 or 1 or a point or vector that is not finite.
KvGeVector2d kvgeMatchDerivativeAlongIso(const KvGeSurface& surface, const KvGePoint2d& uv,
                                         const KvGeVector3d& V, int32_t k, bool negate,
                                         double& parameter);

#endif  // KV_GE_POLE_LEAVING_DIRECTION_H
