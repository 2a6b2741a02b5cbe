#ifndef KV_DB_PROXY_TEST_DATA_H
#define KV_DB_PROXY_TEST_DATA_H

// Proxy data made up by the tests.

#include <cstdint>
#include <initializer_list>

#include "KvBitData.h"

// The bytes as a proxy's bit data whose last byte is used up to the bit count.
inline KvBitData kvTestBitsOf(std::initializer_list<uint8_t> bytes, uint64_t bits) {
  KvBitData data;
  for (const uint8_t b : bytes)
    data.bytes.append(b);
  data.bitCount = bits;
  return data;
}

#endif  // KV_DB_PROXY_TEST_DATA_H
