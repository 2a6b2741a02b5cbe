#include "wrParamTests.h"

#include <cmath>

bool wrPointInPolygon(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& point,
                      double tolerance, bool* onBoundary) {
  if (onBoundary) *onBoundary = false;
  const int32_t n = polygon.length();
  if (n == 0) return false;
  const double t = tolerance;
  bool inside = false;
  for (int32_t c = 0; c < n; ++c) {
    const KvGePoint2d& a = polygon[c];
    const KvGePoint2d& b = polygon[c + 1 == n ? 0 : c + 1];
    // Lo is the end with the smaller v, the second one on a tie; both relative to the point.
    const KvGePoint2d& lower = a.y < b.y ? a : b;
    const KvGePoint2d& upper = a.y < b.y ? b : a;
    const double loU = lower.x - point.x, loV = lower.y - point.y;
    const double hiU = upper.x - point.x, hiV = upper.y - point.y;
    bool boundary = false;
    if (std::fabs(loV) < t) {
      if (std::fabs(hiV) > t && (std::hypot(loU, loV) <= t || loU > 0.0)) inside = !inside;
      // An edge along the ray's line holds the point when the point lies between its ends; at
      // one of its ends the crossings of the other edges decide, as at any vertex.
      boundary = std::fabs(hiV) < t && std::fmin(loU, hiU) < -t && std::fmax(loU, hiU) > t;
    } else if (loV <= -t && hiV >= t) {
      const double du = hiU - loU, dv = hiV - loV;
      const double distance = std::fabs(loU * dv - loV * du) / std::hypot(du, dv);
      boundary = distance <= t && loU * hiU + loV * hiV <= 0.0;
      const double s = -loV / dv;
      if (!boundary && s > 0.0 && s < 1.0 && loU + s * du > 0.0) inside = !inside;
    }
    if (boundary) {
      if (onBoundary) *onBoundary = true;
      return true;
    }
  }
  return inside;
}
