#ifndef KV_GE_BOUND_BLOCK3D_H
#define KV_GE_BOUND_BLOCK3D_H

#include "KvGeEntity3d.h"
#include "KvGeVector3d.h"

class KvGeBoundBlock3dImpl;

// A bounding block in space: an axis-aligned box or a parallelepiped.
class KvGeBoundBlock3d : public KvGeEntity3d {
 public:
  // The empty box: the first included point replaces it.
  KvGeBoundBlock3d();
  KvGeBoundBlock3d(const KvGeBoundBlock3d& other);
  // The box spanned by the two points.
  KvGeBoundBlock3d(const KvGePoint3d& point1, const KvGePoint3d& point2);
  // The parallelepiped of a corner and three sides; throws as setParallelepiped does.
  KvGeBoundBlock3d(const KvGePoint3d& base, const KvGeVector3d& side1, const KvGeVector3d& side2,
                   const KvGeVector3d& side3);
  // Between two blocks the data are copied into the implementation object already held.
  KvGeBoundBlock3d& operator=(const KvGeBoundBlock3d& other);

  // The axis-aligned hull's corners.
  void minMaxCorners(KvGePoint3d& min, KvGePoint3d& max) const;
  KvGePoint3d lowerCorner() const;
  KvGePoint3d upperCorner() const;
  KvGePoint3d center() const;
  void getBaseAndSides(KvGePoint3d& base, KvGeVector3d& side1, KvGeVector3d& side2,
                       KvGeVector3d& side3) const;

  // Parallel or coplanar sides with length throw KvError eInvalidInput and leave the block as it
  // was; three zero sides give the box of the base point.
  KvGeBoundBlock3d& setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& side1,
                                      const KvGeVector3d& side2, const KvGeVector3d& side3);
  KvGeBoundBlock3d& set(const KvGePoint3d& point1, const KvGePoint3d& point2);
  KvGeBoundBlock3d& includePoint(const KvGePoint3d& point);
  // Every face out by the distance.
  KvGeBoundBlock3d& grow(double distance);
  bool containsPoint(const KvGePoint3d& point,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isApartFrom(const KvGeBoundBlock3d& other,
                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isBox() const;
  KvGeBoundBlock3d& setBoxMode(bool box);

  // The same operations under the names the public block classes share.
  KvGePoint3d centerPoint() const { return center(); }
  KvGeBoundBlock3d& enlargeBy(double distance) { return grow(distance); }

 private:
  KvGeBoundBlock3dImpl& block() const;
};

#endif  // KV_GE_BOUND_BLOCK3D_H
