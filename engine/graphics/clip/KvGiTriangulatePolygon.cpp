#include "KvGiTriangulatePolygon.h"

void kvgiTriangulatePolygon(const KvGePoint2d* points, int32_t count, KvArray<int32_t>& faces,
                            KvArray<KvGePoint3d>& vertices, const KvGeMatrix3d& matrix) {
  faces.clear();
  vertices.clear();
  if (count < 3) return;
  // The strip runs 0, 1, n-1, 2, n-2, ...: from both ends towards the middle.
  int32_t low = 0;
  int32_t high = count - 1;
  bool fromLow = true;
  vertices.reserve(count);
  vertices.pushBack(matrix * KvGePoint3d(points[low].x, points[low].y, 0.0));
  ++low;
  while (low <= high) {
    const int32_t at = fromLow ? low++ : high--;
    vertices.pushBack(matrix * KvGePoint3d(points[at].x, points[at].y, 0.0));
    fromLow = !fromLow;
  }
  faces.reserve(4 * (count - 2));
  for (int32_t i = 2; i < count; ++i) {
    faces.pushBack(3);
    // Every other triangle of a strip turns the other way: swap to keep them all alike.
    if (i % 2 == 0) {
      faces.pushBack(i - 2);
      faces.pushBack(i - 1);
    } else {
      faces.pushBack(i - 1);
      faces.pushBack(i - 2);
    }
    faces.pushBack(i);
  }
}
