#ifndef KV_GE_EXTENTS3D_H
#define KV_GE_EXTENTS3D_H

#include <cmath>
#include <cstdint>
#include <span>

#include "KvGeExtents2d.h"
#include "KvGePoint3d.h"

// Axis-aligned box; valid when min <= max on every axis. The default box is the empty one
// (min 1e20, max -1e20): invalid, so the first point included replaces it.
class KvGeExtents3d {
 public:
  KvGePoint3d minPoint{1e20, 1e20, 1e20};
  KvGePoint3d maxPoint{-1e20, -1e20, -1e20};

  constexpr KvGeExtents3d() = default;
  constexpr KvGeExtents3d(const KvGePoint3d& mn, const KvGePoint3d& mx)
      : minPoint(mn), maxPoint(mx) {}

  static const KvGeExtents3d kInvalid;

  // Every corner coordinate a number of magnitude at most limit (NaN fails).
  bool isWithin(double limit) const {
    for (int32_t i = 0; i < 3; ++i)
      if (!(std::fabs(minPoint[i]) <= limit && std::fabs(maxPoint[i]) <= limit)) return false;
    return true;
  }
  bool isValidExtents() const {
    return minPoint.x <= maxPoint.x && minPoint.y <= maxPoint.y && minPoint.z <= maxPoint.z;
  }
  // Inline: box loops over control points call it once a point in the modeller's hot paths.
  KvGeExtents3d& include(const KvGePoint3d& p) {
    if (!isValidExtents()) {
      minPoint = maxPoint = p;
    } else {
      // std::min and std::max as written, so a NaN coordinate is kept or dropped the same way.
      minPoint = {p.x < minPoint.x ? p.x : minPoint.x, p.y < minPoint.y ? p.y : minPoint.y,
                  p.z < minPoint.z ? p.z : minPoint.z};
      maxPoint = {maxPoint.x < p.x ? p.x : maxPoint.x, maxPoint.y < p.y ? p.y : maxPoint.y,
                  maxPoint.z < p.z ? p.z : maxPoint.z};
    }
    return *this;
  }
  KvGeExtents3d& includeExtents(const KvGeExtents3d& b);
  KvGeExtents3d& addPoints(std::span<const KvGePoint3d> points);
  bool containsWithin(const KvGeExtents3d& other,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGeExtents2d::Relation intersectBox(const KvGeExtents3d& other,
                                       KvGeExtents3d* result = nullptr) const;
  // True when on some axis one box lies beyond the other by more than tol.equalPoint. An empty
  // box is separated from every box with a coordinate below 1e20.
  bool isSeparatedFrom(const KvGeExtents3d& other,
                       const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isFartherThan(const KvGeExtents3d& other,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double distanceToPoint(const KvGePoint3d& p) const;
  // Axis indices i = code & 3 and j = (code >> 2) & 3 (0 x, 1 y, 2 z).
  KvGeExtents2d projectTo2d(int code) const;
  bool isEqualTo(const KvGeExtents3d& other, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
};

inline constexpr KvGeExtents3d KvGeExtents3d::kInvalid{};

#endif  // KV_GE_EXTENTS3D_H
