#ifndef KV_GE_BOUND_BLOCK_IMPL_H
#define KV_GE_BOUND_BLOCK_IMPL_H

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

// A bounding block in space: an axis-aligned box (minimum and maximum corner, the directions the
// world axes) or a parallelepiped {centre + sum t_i dir_i : |t_i| <= h_i}. A direction of a side
// with length is a unit vector; that of a side of zero length is completed by cross products and
// need not be. The default block is the empty box (minimum 1e20, maximum -1e20).
class KvGeBoundBlock3dImpl : public KvGeEntity3dImpl,
                             public KvGePooledObject<KvGeBoundBlock3dImpl> {
 public:
  using KvGePooledObject<KvGeBoundBlock3dImpl>::operator new;
  using KvGePooledObject<KvGeBoundBlock3dImpl>::operator delete;

  KvGeBoundBlock3dImpl() = default;
  KvGeBoundBlock3dImpl(const KvGeBoundBlock3dImpl&) = default;
  KvGeBoundBlock3dImpl& operator=(const KvGeBoundBlock3dImpl&) = default;
  KvGeBoundBlock3dImpl(const KvGePoint3d& point1, const KvGePoint3d& point2) { set(point1, point2); }
  // Throws as setParallelepiped does.
  KvGeBoundBlock3dImpl(const KvGePoint3d& base, const KvGeVector3d& side1,
                       const KvGeVector3d& side2, const KvGeVector3d& side3) {
    setParallelepiped(base, side1, side2, side3);
  }

  bool isOfKind(int32_t kind) const override {
    return kind == kBoundBlock3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kBoundBlock3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeBoundBlock3dImpl(*this); }
  // Same form, stored points within tol.equalPoint, directions component-wise within
  // tol.equalVector.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // A box becomes a parallelepiped first and returns to box form when every mapped direction
  // runs along a world axis. A direction the matrix collapses leaves a side of zero length.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  // Rotation and reflection map the parallelepiped as it stands: the block stays one, even after
  // a quarter turn.
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  // A negative factor mirrors through the point: the box keeps ordered corners and the
  // half-lengths stay positive.
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;
  // containsPoint.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  void minMaxCorners(KvGePoint3d& min, KvGePoint3d& max) const;
  KvGePoint3d lowerCorner() const;
  KvGePoint3d upperCorner() const;
  KvGePoint3d center() const;
  void getBaseAndSides(KvGePoint3d& base, KvGeVector3d& side1, KvGeVector3d& side2,
                       KvGeVector3d& side3) const;
  // The box spanned by the two points in any order.
  void set(const KvGePoint3d& point1, const KvGePoint3d& point2);
  // All sides zero gives the box of the base point. Parallel or coplanar sides with length throw
  // KvError eInvalidInput and leave the block as it was.
  void setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& side1,
                         const KvGeVector3d& side2, const KvGeVector3d& side3);
  // A parallelepiped moves the face nearer the point out to it and keeps the far face.
  void includePoint(const KvGePoint3d& point);
  // Every face out by the distance (in by a negative one).
  void grow(double distance);
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // True when a separating axis (the sides of both and their cross products) parts the blocks by
  // more than tol.equalPoint.
  bool isApartFrom(const KvGeBoundBlock3dImpl& other, const KvGeTolerance& tol) const;
  bool isBox() const { return isBox_; }
  // Into box form the block becomes its exact axis-aligned hull; out of it, the parallelepiped
  // along the world axes with the same corners.
  void setBoxMode(bool toBox);
  // The block as a parallelepiped mapped by m: the centre as a point, the directions by the 3x3
  // part, neither renormalised nor turned back into a box (rotations and mirrors).
  void applyMatrixAsParallelepiped(const KvGeMatrix3d& m);

 private:
  // The parallelepiped form of the block: a box is read through its corners.
  void asParallelepiped(KvGePoint3d& centre, double half[3], KvGeVector3d dirs[3]) const;
  // The coordinates of a parallelepiped's point along its directions, measured from the centre.
  void coordinatesOf(const KvGeVector3d& offset, double coords[3]) const;

  bool isBox_ = true;
  // Box form: the minimum corner; parallelepiped form: the centre.
  KvGePoint3d minOrCenter_{1e20, 1e20, 1e20};
  // Box form: the maximum corner; parallelepiped form: the half-lengths.
  double maxOrHalf_[3] = {-1e20, -1e20, -1e20};
  KvGeVector3d dir_[3] = {KvGeVector3d::kXAxis, KvGeVector3d::kYAxis, KvGeVector3d::kZAxis};
};

// The two vectors that complete a to a perpendicular frame: b = a x (the world axis of a's
// smallest component), c = a x b; neither is normalised.
void kvgeCompletePerpendicularFrame(const KvGeVector3d& a, KvGeVector3d& b, KvGeVector3d& c);

// Whether v runs along the world X, Y or Z axis (either sense, default tolerance).
bool kvgeIsAlongWorldAxis(const KvGeVector3d& v);

// Whether axis (not normalised) separates two parallelepipeds given by their directions and
// half-lengths, between being the second centre minus the first: the projections onto it leave
// a gap of more than t.
bool kvgeIsSeparatingAxis(const KvGeVector3d& axis, const KvGeVector3d dirsA[3],
                          const double halfA[3], const KvGeVector3d dirsB[3], const double halfB[3],
                          const KvGeVector3d& between, double t);

// A block in the plane: an axis-aligned box or the parallelogram
// {base + s side1 + t side2 : 0 <= s, t <= 1}, sides at full length, possibly zero. The default
// block is the box of the origin alone.
class KvGeBoundBlock2dImpl : public KvGeEntity2dImpl,
                             public KvGePooledObject<KvGeBoundBlock2dImpl> {
 public:
  using KvGePooledObject<KvGeBoundBlock2dImpl>::operator new;
  using KvGePooledObject<KvGeBoundBlock2dImpl>::operator delete;

  KvGeBoundBlock2dImpl() = default;
  KvGeBoundBlock2dImpl(const KvGeBoundBlock2dImpl&) = default;
  KvGeBoundBlock2dImpl& operator=(const KvGeBoundBlock2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kBoundBlock2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kBoundBlock2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeBoundBlock2dImpl(*this); }
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // A box becomes a parallelogram first and returns to box form when the mapped sides run along
  // the axes (the first side with length decides).
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;
  // Inside the block widened by tol.equalPoint.
  bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
            const KvGeTolerance& tol) const override;

  void minMaxCorners(KvGePoint2d& min, KvGePoint2d& max) const;
  void getBaseAndSides(KvGePoint2d& base, KvGeVector2d& side1, KvGeVector2d& side2) const;
  // The box spanned by the two points in any order.
  void set(const KvGePoint2d& point1, const KvGePoint2d& point2);
  void setParallelogram(const KvGePoint2d& base, const KvGeVector2d& side1,
                        const KvGeVector2d& side2);
  void includePoint(const KvGePoint2d& point);
  // Every side with length grows by twice the distance about the centre; a zero side stays.
  void grow(double distance);
  bool isBox() const { return isBox_; }
  void setBoxMode(bool toBox);

 private:
  KvGePoint2d minOrBase_;
  KvGePoint2d maxOrBase_;
  KvGeVector2d side1_;
  KvGeVector2d side2_;
  bool isBox_ = true;
};

#endif  // KV_GE_BOUND_BLOCK_IMPL_H
