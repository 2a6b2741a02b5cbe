// Whether a 2D point lies inside a closed polygon, by the even-odd rule. Every caller that needs
// the answer uses this one crossing count, so that two of them never disagree about a point.
#ifndef KV_GE_POINT_IN_POLYGON_H
#define KV_GE_POINT_IN_POLYGON_H

#include <cstdint>

#include "KvGePoint2d.h"

// Whether the point lies inside the closed polygon whose i-th vertex is vertexAt(i), by the
// parity of the edges a ray from the point towards +x crosses. Each edge is half-open in y, so
// that a vertex on the ray counts once. A point on an edge may go either way: callers that must
// tell the boundary apart test for it first. onCrossing(x) hears the x of every crossing counted.
template <class VertexAt, class OnCrossing>
bool kvgePointInPolygonParity2d(const KvGePoint2d& point, int32_t count, VertexAt&& vertexAt,
                                OnCrossing&& onCrossing) {
  bool inside = false;
  for (int32_t i = 0, j = count - 1; i < count; j = i++) {
    const KvGePoint2d& a = vertexAt(i);
    const KvGePoint2d& b = vertexAt(j);
    if ((a.y > point.y) == (b.y > point.y)) continue;
    const double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (point.x < x) {
      inside = !inside;
      onCrossing(x);
    }
  }
  return inside;
}

template <class VertexAt>
bool kvgePointInPolygonParity2d(const KvGePoint2d& point, int32_t count, VertexAt&& vertexAt) {
  return kvgePointInPolygonParity2d(point, count, vertexAt, [](double) {});
}

// The same over an array of count points (the last joins the first).
inline bool kvgePointInPolygon2d(const KvGePoint2d& point, const KvGePoint2d* points,
                                 int32_t count) {
  return kvgePointInPolygonParity2d(
      point, count, [points](int32_t i) -> const KvGePoint2d& { return points[i]; });
}

#endif  // KV_GE_POINT_IN_POLYGON_H
