#ifndef KV_GE_RAY_CASTING_H
#define KV_GE_RAY_CASTING_H

// The box tests and the direction source of ray casting against sets of faces.

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvRandomSource;

// Slab test of the infinite line point + t * direction against the box [minimum, maximum]. An
// axis whose direction component is shorter in magnitude than the tolerance's equal-vector value
// takes no part; false when no axis takes part or the parameter intervals of the axes that do
// share nothing. range, when given, receives that shared interval [lower, upper].
bool kvgeLineMeetsBox(const KvGePoint3d& point, const KvGeVector3d& direction,
                      const KvGePoint3d& minimum, const KvGePoint3d& maximum,
                      double* range = nullptr, const KvGeTolerance& tol = kvgeDefaultTolerance);

// Whether the point lies in the box grown by the tolerance's equal-point value on every side; an
// empty box holds nothing.
bool kvgeBoxContainsPoint(const KvGeExtents3d& box, const KvGePoint3d& point,
                          const KvGeTolerance& tol = kvgeDefaultTolerance);

// Three coordinates uniform in [0, 1), drawn again until the vector's length lies in [0.1, 1],
// scaled to the given length: every direction points into the positive octant. A source that
// keeps missing that shell gives up after kvgeRandomVectorDrawLimit draws and answers the
// diagonal (1, 1, 1) at that length.
inline constexpr int kvgeRandomVectorDrawLimit = 1000;
KvGeVector3d kvgeRandomVector(KvRandomSource& source, double length);

#endif  // KV_GE_RAY_CASTING_H
