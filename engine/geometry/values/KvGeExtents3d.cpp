#include "KvGeExtents3d.h"

#include <algorithm>

#include "KvGeSameBits.h"

namespace {
KvGePoint3d minOf(const KvGePoint3d& a, const KvGePoint3d& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
KvGePoint3d maxOf(const KvGePoint3d& a, const KvGePoint3d& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
// The gap between [lo1, hi1] and [lo2, hi2]; 0 where they overlap.
double gap(double lo1, double hi1, double lo2, double hi2) {
  return std::max({lo2 - hi1, lo1 - hi2, 0.0});
}
}  // namespace

KvGeExtents3d& KvGeExtents3d::includeExtents(const KvGeExtents3d& b) {
  if (!isValidExtents()) return *this = b;
  return include(b.minPoint).include(b.maxPoint);
}

namespace {

// The box that including the points one by one into an empty box gives, bit for bit. One box
// waits on each comparison before the next (four cycles a point on a long spline's control
// polygon), so four boxes take every fourth point each and are merged at the end. Merging
// reorders only ties, which differ in their bits only for zeros of either sign, and a NaN is
// dropped or kept by where it falls: boxes that meet on a side with zeros of both signs, and
// points whose sum is no number (a NaN, or infinities of both signs), are gathered one by one
// instead.
KvGeExtents3d boxOfPoints(std::span<const KvGePoint3d> points) {
  KvGeExtents3d box;
  constexpr size_t kLanes = 4;
  const size_t n = points.size();
  if (n >= 4 * kLanes) {
    double lo[kLanes][3], hi[kLanes][3], sum[kLanes] = {0.0, 0.0, 0.0, 0.0};
    for (size_t lane = 0; lane < kLanes; ++lane)
      for (int32_t k = 0; k < 3; ++k)
        lo[lane][k] = hi[lane][k] = points[lane][k];
    size_t i = kLanes;
    for (; i + kLanes <= n; i += kLanes)
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const KvGePoint3d& p = points[i + lane];
        for (int32_t k = 0; k < 3; ++k) {
          lo[lane][k] = p[k] < lo[lane][k] ? p[k] : lo[lane][k];
          hi[lane][k] = hi[lane][k] < p[k] ? p[k] : hi[lane][k];
        }
        sum[lane] += (p.x + p.y) + p.z;
      }
    for (; i < n; ++i) {
      const KvGePoint3d& p = points[i];
      for (int32_t k = 0; k < 3; ++k) {
        lo[0][k] = p[k] < lo[0][k] ? p[k] : lo[0][k];
        hi[0][k] = hi[0][k] < p[k] ? p[k] : hi[0][k];
      }
      sum[0] += (p.x + p.y) + p.z;
    }
    double total = 0.0, mn[3], mx[3];
    for (size_t lane = 0; lane < kLanes; ++lane) {
      total += sum[lane] + ((points[lane].x + points[lane].y) + points[lane].z);
      for (int32_t k = 0; k < 3; ++k) {
        mn[k] = lane == 0 || lo[lane][k] < mn[k] ? lo[lane][k] : mn[k];
        mx[k] = lane == 0 || mx[k] < hi[lane][k] ? hi[lane][k] : mx[k];
      }
    }
    // Boxes whose side lies on the same value with other bits leave the first of them unknown.
    bool tie = false;
    for (size_t lane = 0; lane < kLanes; ++lane)
      for (int32_t k = 0; k < 3; ++k)
        tie = tie || (lo[lane][k] == mn[k] && !kvgeSameBits(lo[lane][k], mn[k])) ||
              (hi[lane][k] == mx[k] && !kvgeSameBits(hi[lane][k], mx[k]));
    if (total == total && !tie) return {{mn[0], mn[1], mn[2]}, {mx[0], mx[1], mx[2]}};
  }
  for (const KvGePoint3d& p : points)
    box.include(p);
  return box;
}

}  // namespace

KvGeExtents3d& KvGeExtents3d::addPoints(std::span<const KvGePoint3d> points) {
  if (points.empty()) return *this;
  return includeExtents(boxOfPoints(points));
}

bool KvGeExtents3d::containsWithin(const KvGeExtents3d& other, const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  for (int i = 0; i < 3; ++i) {
    if (minPoint[i] > other.minPoint[i] + t || maxPoint[i] < other.maxPoint[i] - t) return false;
  }
  return true;
}

KvGeExtents2d::Relation KvGeExtents3d::intersectBox(const KvGeExtents3d& other,
                                                    KvGeExtents3d* result) const {
  if (result) {
    result->minPoint = maxOf(minPoint, other.minPoint);
    result->maxPoint = minOf(maxPoint, other.maxPoint);
    return result->isValidExtents() ? KvGeExtents2d::kOverlap : KvGeExtents2d::kNone;
  }
  const double t = kvgeDefaultTolerance.equalPoint;
  for (int i = 0; i < 3; ++i) {
    if (other.minPoint[i] - t > maxPoint[i] || other.maxPoint[i] + t < minPoint[i]) {
      return KvGeExtents2d::kApart;
    }
  }
  if (containsWithin(other)) return KvGeExtents2d::kContainsOther;
  if (other.containsWithin(*this)) return KvGeExtents2d::kInsideOther;
  return KvGeExtents2d::kOverlap;
}

bool KvGeExtents3d::isSeparatedFrom(const KvGeExtents3d& other, const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  for (int i = 0; i < 3; ++i)
    if (other.minPoint[i] - t > maxPoint[i] || other.maxPoint[i] + t < minPoint[i]) return true;
  return false;
}

bool KvGeExtents3d::isFartherThan(const KvGeExtents3d& other, const KvGeTolerance& tol) const {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double g = gap(minPoint[i], maxPoint[i], other.minPoint[i], other.maxPoint[i]);
    sum += g * g;
  }
  return tol.equalPoint * tol.equalPoint < sum;
}

double KvGeExtents3d::distanceToPoint(const KvGePoint3d& p) const {
  double d[3];
  for (int i = 0; i < 3; ++i)
    d[i] = std::max({minPoint[i] - p[i], p[i] - maxPoint[i], 0.0});
  return KvGeVector3d(d[0], d[1], d[2]).length();
}

KvGeExtents2d KvGeExtents3d::projectTo2d(int code) const {
  const int i = code & 3, j = (code >> 2) & 3;
  return {{minPoint[i], minPoint[j]}, {maxPoint[i], maxPoint[j]}};
}

bool KvGeExtents3d::isEqualTo(const KvGeExtents3d& other, const KvGeTolerance& tol) const {
  const bool valid = isValidExtents();
  if (valid != other.isValidExtents()) return false;
  if (!valid) return true;
  return minPoint.isEqualTo(other.minPoint, tol) && maxPoint.isEqualTo(other.maxPoint, tol);
}
