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

// A start for a search that begins at a pole: uv moved off the pole line of the fixed coordinate
// poleDirection (0 u, 1 v) onto the meridian the curve leaves along, that is the free coordinate
// set where the derivative across the line best matches direction, and the fixed one moved by
// start times its factor, towards the lower end from the upper side of the range (upperSide) and
// towards the upper end otherwise, kept within the surface's envelope. With direction the
// derivative of a curve through the pole, the surface point at out is close to the curve's point
// start further on. False, out = uv, when the direction points away from the surface on that
// side (no derivative across the line matches it). Errors as kvgeMatchDerivativeAlongIso, and
// eInvalidInput for a start that is not finite.
bool kvgeMoveOffPole(KvGePoint2d& out, const KvGeSurface& surface, const KvGePoint2d& uv,
                     const KvGeVector3d& direction, int32_t poleDirection, bool upperSide,
                     double start);

#endif  // KV_GE_POLE_LEAVING_DIRECTION_H
