#ifndef KV_GE_DIRECTION_CONE_H
#define KV_GE_DIRECTION_CONE_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// A circular cone bounding a set of directions: a unit axis and the sine and cosine of the
// half-angle. Unbounded (cosine <= -1) holds every direction and answers every query true; the
// empty cone (all zeros) is the cone of no direction; a single direction has cosine 1. A
// half-angle beyond 90 degrees has a negative cosine.
struct KvGeDirectionCone {
  KvGeVector3d axis;
  double sine = 0.0;
  double cosine = 0.0;

  void setUnbounded();
  void clear();
  bool isUnbounded() const { return cosine <= -1.0; }
  bool isNarrow() const { return cosine > 0.0; }
  // The axis of cone with the given half-angle.
  void withAngle(const KvGeDirectionCone& cone, double sineIn, double cosineIn);
  void setFromVector(const KvGeVector3d& v, double tol);
  // The smallest cone holding this one and v; a zero vector makes it unbounded.
  void extendBy(const KvGeVector3d& v, double tol);
  // The cone of the n - 1 segment directions, legs no longer than tol passed over; empty for
  // fewer than two points or a first leg no longer than tol.
  void setFromPolyline(const KvGePoint3d* points, int32_t n, double tol);
  // Points stored row by row; direction 0 takes the differences along rows (row r minus row
  // r - 1), direction 1 along columns, row after row, under the rules of setFromPolyline.
  void setFromGridDirection(const KvGePoint3d* points, int32_t rows, int32_t columns,
                            int32_t direction, double tol);
  bool containsDirection(const KvGeVector3d& v, double tol) const;
  // Some direction of the cone is perpendicular to v.
  bool containsPerpendicularTo(const KvGeVector3d& v, double tol) const;
  bool mayBePerpendicularTo(const KvGeDirectionCone& other, double tol) const;
  bool overlaps(const KvGeDirectionCone& other, double tol) const;
  // The cones overlap, or would with this one's axis reversed.
  bool overlapsAsLines(const KvGeDirectionCone& other, double tol) const;
  // The cone of the normals of a patch whose tangent cones are this one and other.
  KvGeDirectionCone normalCone(const KvGeDirectionCone& other, double tol) const;
};

#endif  // KV_GE_DIRECTION_CONE_H
