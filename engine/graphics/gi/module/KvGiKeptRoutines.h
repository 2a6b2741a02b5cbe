// Routines whose callers live in neighbouring parts of the engine: the order of the keys of
// shared block definitions in the graphics cache.
#ifndef KV_GI_KEPT_ROUTINES_H
#define KV_GI_KEPT_ROUTINES_H

#include <cstdint>
#include <vector>


// The key that ends a shared block definition of the graphics cache.
struct KvGsSharedRefKey {
  std::vector<uint32_t> values;
  uint32_t number = 0;

  // Values compared in order as unsigned numbers; a proper prefix is smaller; equal values are
  // ordered by the number.
  bool operator<(const KvGsSharedRefKey& other) const;
};

#endif  // KV_GI_KEPT_ROUTINES_H
