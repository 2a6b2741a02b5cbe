#ifndef KV_GE_INT_STATUS_H
#define KV_GE_INT_STATUS_H

#include <cstdint>

// What a result query of an intersection entity delivered. Points and curves (or overlaps) share
// one index space: the points first, then the curves.
enum KvGeIntStatus : int32_t {
  kIntStatusOk = 0,
  // Negative, or not below the number of points plus curves.
  kIntStatusBadIndex = 1,
  // A curve index where a point was asked for, or the reverse.
  kIntStatusOtherDimension = 2,
  // Nothing is computed (an input is missing or the computation failed), or the curve at the
  // index was handed over already.
  kIntStatusNone = 3,
};

#endif  // KV_GE_INT_STATUS_H
