#ifndef KV_GE_EXTENTS2D_H
#define KV_GE_EXTENTS2D_H

#include <span>

#include "KvGeMatrix2d.h"
#include "KvGePoint2d.h"

// Axis-aligned box; valid when min <= max on every axis. The default box is the empty one
// (min 1e20, max -1e20): invalid, so the first point included replaces it.
class KvGeExtents2d {
 public:
  KvGePoint2d minPoint{1e20, 1e20};
  KvGePoint2d maxPoint{-1e20, -1e20};

  constexpr KvGeExtents2d() = default;
  constexpr KvGeExtents2d(const KvGePoint2d& mn, const KvGePoint2d& mx)
      : minPoint(mn), maxPoint(mx) {}

  static const KvGeExtents2d kInvalid;

  bool isValidExtents() const { return minPoint.x <= maxPoint.x && minPoint.y <= maxPoint.y; }
  KvGeExtents2d& include(const KvGePoint2d& p);
  KvGeExtents2d& addPoints(std::span<const KvGePoint2d> points);
  KvGeExtents2d& expandBy(const KvGeVector2d& v);
  KvGeExtents2d& applyMatrix(const KvGeMatrix2d& m);
  bool containsWithin(const KvGeExtents2d& other,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  enum Relation : int32_t {
    kNone = 0,
    kApart = 1,
    kContainsOther = 2,
    kInsideOther = 3,
    kOverlap = 4
  };
  // With a result: the intersection box, kOverlap when it is valid, else kNone. Without: the
  // relation of the boxes at the default equalPoint.
  Relation intersectBox(const KvGeExtents2d& other, KvGeExtents2d* result = nullptr) const;
};

inline constexpr KvGeExtents2d KvGeExtents2d::kInvalid{};

#endif  // KV_GE_EXTENTS2D_H
