// How much room to give an array that a reader fills from outside input, which announced how
// many elements follow.
#ifndef KV_READ_AHEAD_H
#define KV_READ_AHEAD_H

#include <algorithm>
#include <cstdint>

// The capacity for an array holding `held` elements, read so far of `announced`, when it is full:
// half as much again as it holds (at least `batch` more), never beyond the announced count.
//
// Why both bounds: reserving the announced count up front lets a file that overstates it make
// the reader allocate what the file never holds, so the room may run only a bounded way ahead of
// the data actually read; growing by a fixed batch instead moves the whole array once per batch,
// which costs time quadratic in the count (a polyline of half a million vertices moved its points
// a hundred times over).
constexpr int64_t kvrxReadAheadCapacity(int64_t held, int64_t announced, int64_t batch = 4096) {
  const int64_t grown = std::max(held + batch, held + held / 2);
  return std::min(announced, grown);
}

// Gives the array (KvArray or std::vector) more room when it is full, as above: the call to make
// before appending element `held` of `announced`.
template <class Array>
void kvrxReserveReadAhead(Array& array, int64_t held, int64_t announced, int64_t batch = 4096) {
  if constexpr (requires { array.physicalLength(); }) {
    if (held < array.physicalLength()) return;
    const int64_t wanted = kvrxReadAheadCapacity(held, announced, batch);
    if (wanted > held) array.reserve(int32_t(wanted));
  } else {
    if (held < int64_t(array.capacity())) return;
    const int64_t wanted = kvrxReadAheadCapacity(held, announced, batch);
    if (wanted > held) array.reserve(size_t(wanted));
  }
}

#endif  // KV_READ_AHEAD_H
