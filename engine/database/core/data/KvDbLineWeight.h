// Lineweights as the packed header flags and object records carry them: a five-bit index into a
// fixed list of the standard weights (hundredths of a millimetre) and the three special values.
#ifndef KV_DB_LINE_WEIGHT_H
#define KV_DB_LINE_WEIGHT_H

#include <cstdint>

// The index 0 to 31 of the first list entry equal to the lineweight; -1 when none is equal.
int32_t kvdbLineWeightIndex(int32_t lineWeight);
// The lineweight of an index; index 28 and indexes outside 0 to 31 give -1 (ByLayer).
int32_t kvdbLineWeightFromIndex(int32_t index);

#endif  // KV_DB_LINE_WEIGHT_H
