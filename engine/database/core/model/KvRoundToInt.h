#ifndef KV_ROUND_TO_INT_H
#define KV_ROUND_TO_INT_H

#include <cstdint>

// The nearest int32 to a double, halves away from zero; values beyond the range give its ends
// (2147483647 and -2147483648), and NaN gives 0.
int32_t kvRoundToInt(double value);

#endif  // KV_ROUND_TO_INT_H
