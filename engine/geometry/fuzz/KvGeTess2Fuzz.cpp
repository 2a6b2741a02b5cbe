// libFuzzer target for face lists as shells and faces deliver them: any counts (past the list,
// the most negative, zero), any indices, and points that may coincide, cross or not be finite.
// Both tessellator forms must end, agree, and hand back only indices of the points.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvGeTess.h"
#include "KvGeTess2.h"

namespace kvgetess2fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: the point count and whether points are small integers; second: list length.
  const bool small = (data[0] & 0x80) != 0;
  const size_t pointCount = size_t(data[0] & 0x3f);
  const size_t listLength = data[1];
  size_t at = 2;
  std::vector<KvGePoint2d> points;
  while (points.size() < pointCount) {
    if (small && at + 2 <= size) {
      // Small integers give touching corners, holes on the outer loop and collinear runs.
      points.emplace_back(data[at] % 9, data[at + 1] % 9);
      at += 2;
    } else if (!small && at + 16 <= size) {
      double x = 0, y = 0;
      std::memcpy(&x, data + at, 8);
      std::memcpy(&y, data + at + 8, 8);
      points.emplace_back(x, y);
      at += 16;
    } else {
      break;
    }
  }
  std::vector<int32_t> list;
  while (list.size() < listLength && at < size) {
    const uint8_t b = data[at++];
    if (b == 0xff && at + 4 <= size) {
      int32_t raw = 0;
      std::memcpy(&raw, data + at, 4);
      at += 4;
      list.push_back(raw);
    } else {
      // Counts and indices near the point count, negative ones for holes.
      list.push_back(int32_t(b % 32) - 8);
    }
  }
  const int32_t n = int32_t(points.size());
  KvArray<int32_t> heap, pooled;
  const bool heapOk = KvGeTess::triangulateFaces(points.data(), n, list.data(),
                                                 int32_t(list.size()), heap, 0);
  const bool pooledOk = KvGeTess2::triangulateFaces(points.data(), n, list.data(),
                                                    int32_t(list.size()), pooled, 0);
  if (heapOk != pooledOk || !(heap == pooled)) std::abort();
  if (heap.length() % 4 != 0) std::abort();
  for (int32_t i = 0; i < heap.length(); ++i) {
    if (i % 4 == 0 && heap[i] != 3) std::abort();
    if (i % 4 != 0 && (heap[i] < 0 || heap[i] >= n)) std::abort();
  }
  return 0;
}

}  // namespace kvgetess2fuzz
