#include "KvGeExtents3d.h"

#include <algorithm>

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

KvGeExtents3d& KvGeExtents3d::addPoints(std::span<const KvGePoint3d> points) {
  if (points.empty()) return *this;
  KvGeExtents3d box;
  for (const KvGePoint3d& p : points)
    box.include(p);
  return includeExtents(box);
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
