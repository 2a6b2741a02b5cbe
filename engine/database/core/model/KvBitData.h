// A run of bits: a byte array and the number of its bits that are valid.
#ifndef KV_BIT_DATA_H
#define KV_BIT_DATA_H

#include <cstdint>

#include "KvArray.h"

// Bits are taken from each byte most significant first; the valid bits are the first bitCount
// of the array, and the bits after them in the last byte are zero.
struct KvBitData {
  KvArray<uint8_t> bytes;
  uint64_t bitCount = 0;
};

#endif  // KV_BIT_DATA_H
