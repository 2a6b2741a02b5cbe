#ifndef KV_GE_BOUND_BLOCK2D_H
#define KV_GE_BOUND_BLOCK2D_H

#include "KvGeEntity2d.h"
#include "KvGeVector2d.h"

class KvGeBoundBlock2dImpl;

// A bounding block in the plane: an axis-aligned box or a parallelogram.
class KvGeBoundBlock2d : public KvGeEntity2d {
 public:
  // The box of the origin alone.
  KvGeBoundBlock2d();
  // The box spanned by the two points.
  KvGeBoundBlock2d(const KvGePoint2d& point1, const KvGePoint2d& point2);
  // The parallelogram of a corner and two full-length sides.
  KvGeBoundBlock2d(const KvGePoint2d& base, const KvGeVector2d& side1, const KvGeVector2d& side2);
  KvGeBoundBlock2d(const KvGeBoundBlock2d& other);
  KvGeBoundBlock2d& operator=(const KvGeBoundBlock2d& other);

  // The axis-aligned hull's corners.
  void minMaxCorners(KvGePoint2d& min, KvGePoint2d& max) const;
  void getBaseAndSides(KvGePoint2d& base, KvGeVector2d& side1, KvGeVector2d& side2) const;
  // The box spanned by the two points in any order.
  KvGeBoundBlock2d& set(const KvGePoint2d& point1, const KvGePoint2d& point2);
  KvGeBoundBlock2d& includePoint(const KvGePoint2d& point);
  KvGeBoundBlock2d& grow(double distance);
  bool isBox() const;
  KvGeBoundBlock2d& setBoxMode(bool box);

  // The same operations under the names the public block classes share.
  void cornerPoints(KvGePoint2d& min, KvGePoint2d& max) const { minMaxCorners(min, max); }
  void getBaseAndEdges(KvGePoint2d& base, KvGeVector2d& side1, KvGeVector2d& side2) const {
    getBaseAndSides(base, side1, side2);
  }
  KvGeBoundBlock2d& setCorners(const KvGePoint2d& point1, const KvGePoint2d& point2) {
    return set(point1, point2);
  }
  KvGeBoundBlock2d& enlargeBy(double distance) { return grow(distance); }
  bool isAxisAligned() const { return isBox(); }
  KvGeBoundBlock2d& setAxisAligned(bool box) { return setBoxMode(box); }

 private:
  KvGeBoundBlock2dImpl& block() const;
};

#endif  // KV_GE_BOUND_BLOCK2D_H
