#ifndef KV_GE_POLYLINE_DISTANCE_H
#define KV_GE_POLYLINE_DISTANCE_H

// The distance from a point to an open polyline, by clamped projection on every segment: an
// oracle for tests that check where drawn or computed points lie, independent of the kernel's
// own curve queries.

#include <algorithm>
#include <vector>

#include "KvGePoint3d.h"

inline double kvtestDistanceToPolyline(const KvGePoint3d& q,
                                       const std::vector<KvGePoint3d>& points) {
  double best = 1e300;
  for (size_t i = 1; i < points.size(); ++i) {
    const KvGeVector3d d = points[i] - points[i - 1];
    const double t = std::clamp((q - points[i - 1]).dotProduct(d) / d.dotProduct(d), 0.0, 1.0);
    best = std::min(best, q.distanceTo(points[i - 1] + d * t));
  }
  return best;
}

#endif  // KV_GE_POLYLINE_DISTANCE_H
