// Knot vectors of splines read from files: knots that repeat more often than a spline of the
// degree allows are moved apart, so that clamped ends keep exactly degree + 1 equal knots and
// interior knots repeat at most degree times.
#ifndef KV_DB_SPLINE_KNOT_REPAIR_H
#define KV_DB_SPLINE_KNOT_REPAIR_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint3d.h"
#include "KvResult.h"

// Changes knot values in place, only for clamped vectors of n + degree + 1 knots whose weights
// are absent or one per control point; always eOk.
KvResult kvdbRepairSplineKnots(int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
                               KvGeKnotSequence& knots, const KvArray<double>& weights);

#endif  // KV_DB_SPLINE_KNOT_REPAIR_H
