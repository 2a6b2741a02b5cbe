#ifndef KV_GE_SAME_BITS_H
#define KV_GE_SAME_BITS_H

#include <bit>
#include <cstdint>

#include "KvGePoint2d.h"

// Equal to the bit: a zero of either sign, or a NaN, is told apart, as caches keyed by the exact
// value of a parameter must tell them apart.
inline bool kvgeSameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}
inline bool kvgeSameBits(const KvGePoint2d& a, const KvGePoint2d& b) {
  return kvgeSameBits(a.x, b.x) && kvgeSameBits(a.y, b.y);
}

#endif  // KV_GE_SAME_BITS_H
