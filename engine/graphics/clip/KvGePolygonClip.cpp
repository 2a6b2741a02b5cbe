#include "KvGePolygonClip.h"

#include "KvGiPolygonRoutines.h"

// Both are the polygon routines' own tests under the names the database's boundaries use.
bool kvgePolygonSelfIntersects2d(const KvGePoint2d* points, int32_t count, double tolerance) {
  return kvgiPolygonSelfIntersects2d(points, count, KvGeTolerance{tolerance, tolerance});
}

bool kvgeIsUsablePolygon2d(const KvArray<KvGePoint2d>& points) {
  int32_t n = points.length();
  if (n == 0) return false;
  if (points[0].isEqualTo(points[n - 1])) --n;
  if (n < 3) return false;
  return !kvgePolygonSelfIntersects2d(points.data(), n, 1e-10);
}

bool kvgePolygonIntersect2d(const KvArray<KvGePoint2d>& first, const KvArray<KvGePoint2d>& second,
                            KvArray<KvGePoint2d>& result) {
  return kvgiIntersectPolygons2d(first.data(), first.length(), second.data(), second.length(),
                                 result);
}
