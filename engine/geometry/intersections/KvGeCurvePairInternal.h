#ifndef KV_GE_CURVE_PAIR_INTERNAL_H
#define KV_GE_CURVE_PAIR_INTERNAL_H

// What the source files of the curve pair intersector share among themselves.

#include <cstdint>

#include "KvGeParamInterval.h"

// The interval of a {lower, upper} pair, a side beyond 1e99 in magnitude open.
KvGeParamInterval kvgeCurvePairInterval(const KvGeRange& range);
// Lines, segments and rays: the kinds the exact line cases take (not the plain linear entity).
bool kvgeCurvePairIsLinearKind(int32_t kind);

#endif  // KV_GE_CURVE_PAIR_INTERNAL_H
