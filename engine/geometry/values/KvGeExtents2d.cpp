#include "KvGeExtents2d.h"

#include <algorithm>

KvGeExtents2d& KvGeExtents2d::include(const KvGePoint2d& p) {
  if (!isValidExtents()) {
    minPoint = maxPoint = p;
    return *this;
  }
  minPoint = {std::min(minPoint.x, p.x), std::min(minPoint.y, p.y)};
  maxPoint = {std::max(maxPoint.x, p.x), std::max(maxPoint.y, p.y)};
  return *this;
}

KvGeExtents2d& KvGeExtents2d::addPoints(std::span<const KvGePoint2d> points) {
  if (points.empty()) return *this;
  if (!isValidExtents()) minPoint = maxPoint = points.front();
  for (const KvGePoint2d& p : points)
    include(p);
  return *this;
}

KvGeExtents2d& KvGeExtents2d::expandBy(const KvGeVector2d& v) {
  if (!isValidExtents()) return *this;
  const KvGePoint2d a = minPoint + v, b = maxPoint + v;
  return include(a).include(b);
}

KvGeExtents2d& KvGeExtents2d::applyMatrix(const KvGeMatrix2d& m) {
  if (!isValidExtents()) return *this;
  const KvGeVector2d u{maxPoint.x - minPoint.x, 0.0}, w{0.0, maxPoint.y - minPoint.y};
  minPoint.applyMatrix(m);
  maxPoint = minPoint;
  expandBy(KvGeMatrix2d::transformVector(m, u));
  return expandBy(KvGeMatrix2d::transformVector(m, w));
}

bool KvGeExtents2d::containsWithin(const KvGeExtents2d& other, const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  return minPoint.x <= other.minPoint.x + t && minPoint.y <= other.minPoint.y + t &&
         maxPoint.x >= other.maxPoint.x - t && maxPoint.y >= other.maxPoint.y - t;
}

KvGeExtents2d::Relation KvGeExtents2d::intersectBox(const KvGeExtents2d& other,
                                                    KvGeExtents2d* result) const {
  if (result) {
    result->minPoint = {std::max(minPoint.x, other.minPoint.x),
                        std::max(minPoint.y, other.minPoint.y)};
    result->maxPoint = {std::min(maxPoint.x, other.maxPoint.x),
                        std::min(maxPoint.y, other.maxPoint.y)};
    return result->isValidExtents() ? kOverlap : kNone;
  }
  const double t = kvgeDefaultTolerance.equalPoint;
  if (other.minPoint.x - t > maxPoint.x || other.minPoint.y - t > maxPoint.y ||
      other.maxPoint.x + t < minPoint.x || other.maxPoint.y + t < minPoint.y) {
    return kApart;
  }
  if (containsWithin(other)) return kContainsOther;
  if (other.containsWithin(*this)) return kInsideOther;
  return kOverlap;
}
