#pragma once

#include "KvGeEntity3d.h"
#include "KvGeVector3d.h"

// A bounding block in space: an axis-aligned box or a parallelepiped.
class KvGeBoundBlock3d : public KvGeEntity3d {
 public:
  // The empty box: the first included point replaces it.
  KvGeBoundBlock3d();
  KvGeBoundBlock3d(const KvGeBoundBlock3d& other);
  // The box spanned by the two points.
  KvGeBoundBlock3d(const KvGePoint3d& point1, const KvGePoint3d& point2);
  KvGeBoundBlock3d(const KvGePoint3d& base, const KvGeVector3d& edge1, const KvGeVector3d& edge2,
                   const KvGeVector3d& edge3);
  // Between two blocks the data are copied into the implementation object already held.
  KvGeBoundBlock3d& operator=(const KvGeBoundBlock3d& other);

  KvGePoint3d lowerCorner() const;
  KvGePoint3d upperCorner() const;
  KvGePoint3d centerPoint() const;
  void getBaseAndEdges(KvGePoint3d& base, KvGeVector3d& edge1, KvGeVector3d& edge2,
                       KvGeVector3d& edge3) const;

  KvGeBoundBlock3d& setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& edge1,
                                      const KvGeVector3d& edge2, const KvGeVector3d& edge3);
  KvGeBoundBlock3d& set(const KvGePoint3d& point1, const KvGePoint3d& point2);
  KvGeBoundBlock3d& includePoint(const KvGePoint3d& point);
  KvGeBoundBlock3d& enlargeBy(double distance);
  bool isApartFrom(const KvGeBoundBlock3d& other,
                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isBox() const;
  KvGeBoundBlock3d& setBoxMode(bool box);
};
