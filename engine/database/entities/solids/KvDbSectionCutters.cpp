#include "KvDbSectionCutters.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLengthTolerance = 1e-10;

}  // namespace

KvArray<KvGePoint3d> kvdbCutterSheetPoints(const KvArray<KvGePoint3d>& line,
                                           const KvGeVector3d& vertical, double bottom,
                                           const KvGeExtents3d& bodyBox) {
  KvArray<KvGePoint3d> points;
  const int32_t n = line.length();
  if (n < 3) return points;
  const KvGeVector3d offset = vertical * bottom;
  double s = (bodyBox.maxPoint - bodyBox.minPoint).length();
  if (s == 0.0) s = 1.0;
  points.append(line[1] + (line[0] - line[1]) * s + offset);
  for (int32_t i = 1; i + 1 < n; ++i)
    points.append(line[i] + offset);
  points.append(line[n - 1] + (line[n - 1] - line[n - 2]) * s + offset);
  return points;
}

KvArray<KvDbCutterSegment> kvdbCutterPrismSegments(const KvArray<KvGePoint3d>& polygon,
                                                   const KvGeVector3d& vertical, double bottom) {
  KvArray<KvDbCutterSegment> segments;
  const int32_t n = polygon.length();
  const KvGeVector3d offset = vertical * bottom;
  for (int32_t i = 0; i < n; ++i)
    segments.append({polygon[i] + offset, polygon[(i + 1) % n] + offset});
  return segments;
}

void kvdbWidenRange(double& lo, double& hi) {
  double w = hi - lo;
  if (std::fabs(w) <= kLengthTolerance) w = 1.0;
  const double m = (lo + hi) / 2.0;
  lo = m - 5.0 * w;
  hi = m + 5.0 * w;
}

bool kvdbBoxHeightRange(const KvGePlane& plane, const KvGeExtents3d& box, double& minimum,
                        double& maximum) {
  if (!box.isValidExtents()) return false;
  minimum = HUGE_VAL;
  maximum = -HUGE_VAL;
  for (int corner = 0; corner < 8; ++corner) {
    const KvGePoint3d p((corner & 1) ? box.maxPoint.x : box.minPoint.x,
                        (corner & 2) ? box.maxPoint.y : box.minPoint.y,
                        (corner & 4) ? box.maxPoint.z : box.minPoint.z);
    const double d = plane.signedDistanceTo(p);
    minimum = std::min(minimum, d);
    maximum = std::max(maximum, d);
  }
  return true;
}

void kvdbCoverHeightRange(double minimum, double maximum, double& lo, double& hi, bool& changed) {
  if (minimum > lo + kLengthTolerance && maximum < hi - kLengthTolerance) {
    changed = false;
    return;
  }
  lo = std::min(lo, minimum);
  hi = std::max(hi, maximum);
  kvdbWidenRange(lo, hi);
  changed = true;
}
