#ifndef KV_GE_INTERSECTION_ENTITY_SUPPORT_H
#define KV_GE_INTERSECTION_ENTITY_SUPPORT_H

#include <memory>

#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeEntity3d;

// What the curve-surface and surface-surface intersection entities share.

// The pair an intersector takes: an open side is -1e100 or 1e100.
KvGeRange kvgeIntersectorRange(const KvGeParamInterval& interval);
// A result range as an interval (tolerance 1e-12): a bound beyond 1e99 in size is an open side.
KvGeParamInterval kvgeIntervalFromRange(const KvGeRange& range);
// Gives a result curve the interval of its record; a curve already over that interval is left
// alone (spline curves cannot be re-cut in place, and the intersector makes them over their
// record's range).
void kvgeNarrowResultCurve(KvGeCurve3d& curve, const KvGeRange& range);
void kvgeNarrowResultCurve(KvGeCurve2d& curve, const KvGeRange& range);
// A curve of its own with a copy of the implementation; null for null.
std::unique_ptr<KvGeCurve3d> kvgeCopyIntersectionCurve(const KvGeCurve3d* curve);
std::unique_ptr<KvGeCurve2d> kvgeCopyIntersectionCurve(const KvGeCurve2d* curve);
// Two inputs of two entities: the same object, or equal public entities at tol.
bool kvgeSameIntersectionInput(const KvGeEntity3d* a, const KvGeEntity3d* b,
                               const KvGeTolerance& tol);

#endif  // KV_GE_INTERSECTION_ENTITY_SUPPORT_H
