#pragma once

#include "KvGeEntity2d.h"
#include "KvGeVector2d.h"

// A bounding block in the plane: an axis-aligned box or a parallelogram.
class KvGeBoundBlock2d : public KvGeEntity2d {
 public:
  // The empty box: the first included point replaces it.
  KvGeBoundBlock2d();
  KvGeBoundBlock2d(const KvGePoint2d& point1, const KvGePoint2d& point2);
  KvGeBoundBlock2d(const KvGePoint2d& base, const KvGeVector2d& edge1, const KvGeVector2d& edge2);
  KvGeBoundBlock2d(const KvGeBoundBlock2d& other);
  KvGeBoundBlock2d& operator=(const KvGeBoundBlock2d& other);

  void cornerPoints(KvGePoint2d& lower, KvGePoint2d& upper) const;
  void getBaseAndEdges(KvGePoint2d& base, KvGeVector2d& edge1, KvGeVector2d& edge2) const;
  KvGeBoundBlock2d& setCorners(const KvGePoint2d& point1, const KvGePoint2d& point2);
  KvGeBoundBlock2d& includePoint(const KvGePoint2d& point);
  KvGeBoundBlock2d& enlargeBy(double distance);
  bool isAxisAligned() const;
  KvGeBoundBlock2d& setAxisAligned(bool box);
};
