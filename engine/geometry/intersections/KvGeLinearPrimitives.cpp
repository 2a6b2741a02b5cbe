#include "KvGeLinearPrimitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Squares of coordinates up to this size stay finite; beyond it the products of the closed forms
// overflow into infinities and NaN.
constexpr double kTameLimit = 1e150;

bool clipBySlabs(int axes, const double* p, const double* d, const double* lo, const double* hi,
                 double tol, KvGeRange* range) {
  const int N = axes;
  bool set = false;
  double lower = 0.0, upper = 0.0;
  for (int i = 0; i < N; ++i) {
    if (!std::isfinite(p[i]) || !std::isfinite(d[i]) || !std::isfinite(lo[i]) ||
        !std::isfinite(hi[i]))
      return false;
    if (std::fabs(d[i]) < tol) continue;
    double a = (lo[i] - p[i]) / d[i], b = (hi[i] - p[i]) / d[i];
    if (b < a) std::swap(a, b);
    if (!set) {
      lower = a;
      upper = b;
      set = true;
    } else {
      lower = std::max(lower, a);
      upper = std::min(upper, b);
      if (upper < lower) return false;
    }
  }
  if (!set || upper < lower || !std::isfinite(lower) || !std::isfinite(upper)) return false;
  if (range) *range = {lower, upper};
  return true;
}

}  // namespace

bool kvgeIsTame(double value) { return std::fabs(value) < kTameLimit; }
bool kvgeIsTame(const KvGePoint3d& p) {
  return kvgeIsTame(p.x) && kvgeIsTame(p.y) && kvgeIsTame(p.z);
}
bool kvgeIsTame(const KvGeVector3d& v) {
  return kvgeIsTame(v.x) && kvgeIsTame(v.y) && kvgeIsTame(v.z);
}

bool kvgeClipLineByBox3d(const KvGePoint3d& point, const KvGeVector3d& direction,
                         const KvGePoint3d& boxMin, const KvGePoint3d& boxMax, double tol,
                         KvGeRange* range) {
  const double p[3] = {point.x, point.y, point.z}, d[3] = {direction.x, direction.y, direction.z};
  const double lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  return clipBySlabs(3, p, d, lo, hi, tol, range);
}

bool kvgeClipLineByBox2d(const KvGePoint2d& point, const KvGeVector2d& direction,
                         const KvGePoint2d& boxMin, const KvGePoint2d& boxMax, double tol,
                         KvGeRange* range) {
  const double p[2] = {point.x, point.y}, d[2] = {direction.x, direction.y};
  const double lo[2] = {boxMin.x, boxMin.y}, hi[2] = {boxMax.x, boxMax.y};
  return clipBySlabs(2, p, d, lo, hi, tol, range);
}

bool kvgeIntersectLines(const KvGePoint3d& p1, const KvGeVector3d& d1, const KvGePoint3d& p2,
                        const KvGeVector3d& d2, const KvGeTolerance& tol, bool& parallel,
                        KvGePoint3d& point) {
  parallel = false;
  if (!kvgeIsTame(p1) || !kvgeIsTame(d1) || !kvgeIsTame(p2) || !kvgeIsTame(d2)) return false;
  const KvGeVector3d n = d1.cross(d2), delta = p2 - p1;
  const double nn = n.lengthSqrd();
  if (nn <= tol.equalVector * tol.equalVector) {
    const double w = delta.dotProduct(d1);
    if ((delta - d1 * w).length() > tol.equalPoint) return false;
    parallel = true;
    return true;
  }
  const double apart = n.dotProduct(delta);
  if (apart * apart / nn > tol.equalPoint * tol.equalPoint) return false;
  const double s1 = delta.cross(d2).dotProduct(n) / nn;
  const double s2 = delta.cross(d1).dotProduct(n) / nn;
  const KvGePoint3d a = p1 + d1 * s1, b = p2 + d2 * s2;
  point = a + (b - a) * 0.5;
  return true;
}

void kvgeClosestPointsOfLines(const KvGePoint3d& p1, const KvGeVector3d& d1,
                              const KvGePoint3d& p2, const KvGeVector3d& d2, double tol,
                              KvGePoint3d& onFirst, KvGePoint3d& onSecond) {
  const double c = d1.lengthSqrd() + d2.lengthSqrd();
  onFirst = p1;
  onSecond = p2;
  if (c == 0.0) return;
  const KvGeVector3d n = d1.cross(d2), delta = p2 - p1;
  const double nn = n.lengthSqrd();
  double s1, s2;
  if ((c * tol) * (c * tol) < nn) {
    s1 = delta.cross(d2).dotProduct(n) / nn;
    s2 = delta.cross(d1).dotProduct(n) / nn;
  } else {
    s1 = d1.dotProduct(delta) / c;
    s2 = -d2.dotProduct(delta) / c;
  }
  onFirst = p1 + d1 * s1;
  onSecond = p2 + d2 * s2;
}

bool kvgeLinesCoincide(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGeVector3d& d2,
                       const KvGeVector3d& d1, const KvGeTolerance& tol) {
  if (!kvgeIsTame(p1) || !kvgeIsTame(p2) || !kvgeIsTame(d1) || !kvgeIsTame(d2)) return false;
  KvGe::ErrorCondition status;
  if (!d2.parallelWithin(d1, tol, status)) return false;
  return p1.isEqualTo(p2, tol) || (p2 - p1).parallelWithin(d1, tol, status);
}

bool kvgeIntersectLinePlane(const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                            const KvGePoint3d& linePoint, const KvGeVector3d& direction,
                            const KvGeTolerance& tol, bool& inPlane, KvGePoint3d& point) {
  inPlane = false;
  if (!kvgeIsTame(planePoint) || !kvgeIsTame(normal) || !kvgeIsTame(linePoint) ||
      !kvgeIsTame(direction))
    return false;
  const double e = normal.dotProduct(direction);
  const double a = normal.dotProduct(planePoint - linePoint);
  if (std::fabs(e) < tol.equalVector) {
    if (std::fabs(a) > tol.equalPoint) return false;
    inPlane = true;
    return true;
  }
  const KvGePoint3d found = linePoint + direction * (a / e);
  if (!std::isfinite(found.x) || !std::isfinite(found.y) || !std::isfinite(found.z)) return false;
  point = found;
  return true;
}

bool kvgeIntersectPlanes(const KvGePoint3d& o1, const KvGeVector3d& n1, const KvGePoint3d& o2,
                         const KvGeVector3d& n2, const KvGeTolerance& tol, bool& coplanar,
                         KvGePoint3d& linePoint, KvGeVector3d& lineDirection) {
  coplanar = false;
  if (!kvgeIsTame(o1) || !kvgeIsTame(n1) || !kvgeIsTame(o2) || !kvgeIsTame(n2)) return false;
  const KvGeVector3d n = n1.cross(n2);
  const double g = n.lengthSqrd();
  const KvGeVector3d delta = o1 - o2;
  if (g <= tol.equalVector * tol.equalVector) {
    if (std::fabs(delta.dotProduct(n1)) > tol.equalPoint) return false;
    coplanar = true;
    return true;
  }
  const KvGePoint3d middle = o1 + (o2 - o1) * 0.5;
  linePoint = middle + (n2.cross(n) * n1.dotProduct(delta) + n1.cross(n) * n2.dotProduct(delta)) *
                           (1.0 / (2.0 * g));
  lineDirection = n * (1.0 / std::sqrt(g));
  return true;
}

KvGePoint3d kvgeProjectPointOnLine(const KvGePoint3d& point, const KvGePoint3d& linePoint,
                                   const KvGeVector3d& direction, double tol, KvGePoint3d* foot) {
  const KvGeVector3d u = direction.unitCopy({tol, tol});
  const KvGePoint3d found = linePoint + u * (point - linePoint).dotProduct(u);
  if (foot) *foot = found;
  return found;
}

// One test serves the intersection and the region code alike: inclusive and with the normal made
// unit, where the region code's own form is strict with the normal as given. The two part only
// for a point exactly at the tolerance or a normal not of unit length, which its callers never pass.
bool kvgeIsPointOnPlane(const KvGePoint3d& point, const KvGePoint3d& planePoint,
                        const KvGeVector3d& normal, double tol) {
  const KvGeVector3d unit = normal.unitCopy({tol, tol});
  return std::fabs((point - planePoint).dotProduct(unit)) <= tol;
}

bool kvgeIsPointOnLine(const KvGePoint3d& point, const KvGePoint3d& linePoint,
                       const KvGeVector3d& direction, double tol) {
  // A direction shorter than the tolerance has no line to speak of: the point alone stands.
  if (!(direction.length() >= tol)) return point.distanceTo(linePoint) <= tol;
  return point.distanceTo(kvgeProjectPointOnLine(point, linePoint, direction, tol)) <= tol;
}
