#include "KvMeshRoutines.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"

namespace {
constexpr int kAxisCycle[] = {0, 1, 2, 0, 1, 2};
}  // namespace

double kvMeshLengthSquared(const KvGeVector3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

double kvMeshTriangleAreaSquared(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  return kvMeshLengthSquared((a - p).cross(b - p)) / 4;
}

double kvMeshAxisValue(const KvGePoint3d& point, int axis) {
  switch (axis) {
    case 0:
      return point.x;
    case 1:
      return point.y;
    case 2:
      return point.z;
    default:
      return 0.0;
  }
}

void kvMeshSetAxisValue(KvGePoint3d& point, int axis, double value) {
  if (axis == 0) point.x = value;
  if (axis == 1) point.y = value;
  if (axis == 2) point.z = value;
}

void kvMeshCombine(KvGeVector3d& out, const KvGeVector3d& c0, const KvGeVector3d& c1,
                   const KvGeVector3d& c2, const KvGeVector3d& v) {
  out = c0 * v.x + c1 * v.y + c2 * v.z;
}

void kvMeshLerp(KvGePoint3d& out, const KvGePoint3d& a, const KvGePoint3d& b, double t) {
  out = KvGePoint3d((1 - t) * b.x + t * a.x, (1 - t) * b.y + t * a.y, (1 - t) * b.z + t * a.z);
}

void kvMeshBarycentricPoint(KvGePoint3d& out, const KvGePoint3d& a, const KvGePoint3d& b,
                            const KvGePoint3d& c, double wa, double wb) {
  const double wc = 1 - wa - wb;
  out = KvGePoint3d(wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y,
                    wa * a.z + wb * b.z + wc * c.z);
}

double kvMeshFaceCosine(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                        const KvGePoint3d& c) {
  const KvGeVector3d n1 = (a - p).cross(b - p);
  const KvGeVector3d n2 = (c - p).cross(a - p);
  const double l1 = kvMeshLengthSquared(n1), l2 = kvMeshLengthSquared(n2);
  if (l1 < 1e-10 || l2 < 1e-10) return -2;
  return std::clamp(n1.dotProduct(n2) / std::sqrt(l1 * l2), -1.0, 1.0);
}

int kvMeshNextAxis(int axis) { return kAxisCycle[std::clamp(axis, 0, 3) + 1]; }
int kvMeshPreviousAxis(int axis) { return kAxisCycle[std::clamp(axis, 0, 3) + 2]; }

double kvMeshSegmentDistanceSquared(const KvGePoint3d& p, const KvGePoint3d& a,
                                    const KvGePoint3d& b, double* hOut) {
  const KvGeVector3d ab = b - a;
  const double length2 = kvMeshLengthSquared(ab);
  const double h = length2 > 0 ? std::clamp(1 - ab.dotProduct(p - a) / length2, 0.0, 1.0) : 0.5;
  if (hOut) *hOut = h;
  KvGePoint3d nearest;
  kvMeshLerp(nearest, a, b, h);
  return kvMeshLengthSquared(p - nearest);
}

double kvMeshVectorAngle(const KvGeVector3d& u, const KvGeVector3d& v) {
  const double dot = u.dotProduct(v);
  const double sine = std::min(1.0, u.cross(v).length());
  if (dot > 0.95) return std::asin(sine);
  if (dot < -0.95) return M_PI - std::asin(sine);
  return std::acos(std::clamp(dot, -1.0, 1.0));
}

double kvMeshClosestOnTriangle(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGePoint3d& c, double bary[3], KvGePoint3d& closest) {
  return KvMeshTriangleProjection(a, b, c).closestPoint(p, bary, closest);
}

KvMeshTriangleProjection::KvMeshTriangleProjection(const KvGePoint3d& a, const KvGePoint3d& b,
                                                   const KvGePoint3d& c)
    : corner_{a, b, c}, e1_(c - a), e2_(b - a) {
  d_ = e1_.dotProduct(e2_);
  lb_ = kvMeshLengthSquared(e1_);
  lf_ = kvMeshLengthSquared(e2_);
  if (lb_ == 0) lb_ = 1;
  if (lf_ == 0) lf_ = 1;
  g_ = lb_ - d_ * d_ / lf_;
  for (int s = 0; s < 3; ++s) {
    along_[s] = corner_[s == 2 ? 0 : s + 1] - corner_[s];
    length2_[s] = kvMeshLengthSquared(along_[s]);
  }
}

int32_t kvMeshIntervalSearch(const KvArray<double>& data, int32_t lo, int32_t hi, double x) {
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (data.checkedAt(mid) <= x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

double kvMeshMinimum(const KvArray<double>& data, int32_t& index) {
  double best = data.checkedAt(0);
  index = 0;
  for (int32_t i = 1; i < data.length(); ++i)
    if (data[i] < best) {
      best = data[i];
      index = i;
    }
  return best;
}

void kvMeshLerpColor(KvCmEntityColor& out, const KvCmEntityColor& a, const KvCmEntityColor& b,
                     double t) {
  if (a == b) {
    out = a;
    return;
  }
  if (a.colorMethod() == KvCmEntityColor::kNone || b.colorMethod() == KvCmEntityColor::kNone) {
    out = KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24);
    return;
  }
  const float c = float(t);
  const auto channel = [c](uint8_t x, uint8_t y) {
    const double v = double(c) * x + (1 - double(c)) * y;
    return uint8_t(std::clamp(int(v), 0, 255));
  };
  out.assignRgb(channel(a.red(), b.red()), channel(a.green(), b.green()),
                channel(a.blue(), b.blue()));
}

KvGeVector3d kvMeshPolygonNormal(const KvMeshPolygon& polygon) {
  KvGeVector3d n(0, 0, 0);
  if (polygon.size() < 3) return n;
  const KvGePoint3d& p0 = polygon[0];
  for (size_t i = 1; i + 1 < polygon.size(); ++i)
    n += (polygon[i] - p0).cross(polygon[i + 1] - p0);
  return n;
}

double kvMeshPolygonArea(const KvMeshPolygon& polygon) {
  double area = 0;
  if (polygon.size() < 2) return 0;
  const KvGePoint3d& p0 = polygon[0];
  for (size_t i = 1; i + 1 < polygon.size(); ++i)
    area += (polygon[i] - p0).cross(polygon[i + 1] - p0).length() / 2;
  return area;
}

double kvMeshPolygonPlaneOffset(const KvMeshPolygon& polygon, const KvGeVector3d& normal) {
  if (polygon.empty()) return 0;
  double sum = 0;
  for (const KvGePoint3d& p : polygon)
    sum += normal.dotProduct(p.asVector());
  return sum / double(polygon.size());
}

bool kvMeshPolygonContains(const KvMeshPolygon& polygon, const KvGeVector3d& normal,
                           const KvGePoint3d& point) {
  int c = 0;
  const double m[3] = {std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
  if (m[1] > m[c]) c = 1;
  if (m[2] > m[c]) c = 2;
  const int u = kvMeshNextAxis(c), v = kvMeshPreviousAxis(c);
  bool inside = false;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint3d& from = polygon[(i + n - 1) % n];
    const KvGePoint3d& to = polygon[i];
    const double u0 = kvMeshAxisValue(from, u) - kvMeshAxisValue(point, u);
    const double v0 = kvMeshAxisValue(from, v) - kvMeshAxisValue(point, v);
    const double u1 = kvMeshAxisValue(to, u) - kvMeshAxisValue(point, u);
    const double v1 = kvMeshAxisValue(to, v) - kvMeshAxisValue(point, v);
    if ((v0 >= 0) == (v1 >= 0)) continue;
    if (u0 < 0 && u1 < 0) continue;
    if ((u0 >= 0 && u1 >= 0) || u0 - v0 * (u1 - u0) / (v1 - v0) >= 0) inside = !inside;
  }
  return inside;
}

bool kvMeshPolygonHit(const KvMeshPolygon& polygon, const KvGePoint3d& p, const KvGeVector3d& d,
                      KvGePoint3d& hit) {
  const KvGeVector3d n = kvMeshPolygonNormal(polygon);
  if (n.x == 0 && n.y == 0 && n.z == 0) return false;
  const double k = kvMeshPolygonPlaneOffset(polygon, n);
  const double denominator = n.dotProduct(d);
  if (std::fabs(denominator) < 1e-10) return false;
  const double t = (k - n.dotProduct(p.asVector())) / denominator;
  hit = p + d * t;
  return kvMeshPolygonContains(polygon, n, hit);
}
