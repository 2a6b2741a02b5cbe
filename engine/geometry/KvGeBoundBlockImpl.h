#pragma once

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

// A bounding block: an axis-aligned box (min and max corners) or a parallelepiped (a base point
// and three edge vectors). The default block is the empty box (min 1e20, max -1e20), which the
// first included point replaces.
class KvGeBoundBlock3dImpl : public KvGeEntity3dImpl,
                             public KvGePooledObject<KvGeBoundBlock3dImpl> {
 public:
  using KvGePooledObject<KvGeBoundBlock3dImpl>::operator new;
  using KvGePooledObject<KvGeBoundBlock3dImpl>::operator delete;

  KvGeBoundBlock3dImpl() = default;
  KvGeBoundBlock3dImpl(const KvGeBoundBlock3dImpl&) = default;
  KvGeBoundBlock3dImpl& operator=(const KvGeBoundBlock3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kBoundBlock3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kBoundBlock3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeBoundBlock3dImpl(*this); }
  // Same mode and corners (and edges) within tol.equalPoint.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // A box that a transformation turns is no longer axis-aligned: it becomes a parallelepiped.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;
  // Inside the block widened by tol.equalPoint.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  KvGePoint3d lowerCorner() const;
  KvGePoint3d upperCorner() const;
  KvGePoint3d centerPoint() const;
  void getBaseAndEdges(KvGePoint3d& base, KvGeVector3d& edge1, KvGeVector3d& edge2,
                       KvGeVector3d& edge3) const;
  // The box spanned by the two points (in any order).
  void set(const KvGePoint3d& p1, const KvGePoint3d& p2);
  void setParallelepiped(const KvGePoint3d& base, const KvGeVector3d& edge1,
                         const KvGeVector3d& edge2, const KvGeVector3d& edge3);
  // Grows the block along its own edges until it holds the point.
  void includePoint(const KvGePoint3d& point);
  // Moves every face outwards by the distance (measured along the edges of a parallelepiped).
  void enlargeBy(double distance);
  // True when a plane separates the two blocks by more than tol.equalPoint: for two boxes the
  // test of their extents; otherwise that of the boxes that enclose them (never true for blocks
  // that overlap).
  bool isApartFrom(const KvGeBoundBlock3dImpl& other, const KvGeTolerance& tol) const;
  bool isBox() const { return isBox_; }
  // Into box mode the block becomes the box enclosing it; out of it, a parallelepiped along the
  // axes with the same corners.
  void setBoxMode(bool box);

 private:
  KvGePoint3d corner(int index) const;

  bool isBox_ = true;
  // Box mode: the corners. Otherwise base_ and the edges.
  KvGePoint3d min_{1e20, 1e20, 1e20};
  KvGePoint3d max_{-1e20, -1e20, -1e20};
  KvGePoint3d base_;
  KvGeVector3d edges_[3];
};

// The 2D block: an axis-aligned box or a parallelogram (base and two edges).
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
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;
  bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
            const KvGeTolerance& tol) const override;

  // The lower corner and the one opposite it.
  void cornerPoints(KvGePoint2d& lower, KvGePoint2d& upper) const;
  void getBaseAndEdges(KvGePoint2d& base, KvGeVector2d& edge1, KvGeVector2d& edge2) const;
  void setCorners(const KvGePoint2d& p1, const KvGePoint2d& p2);
  void setParallelogram(const KvGePoint2d& base, const KvGeVector2d& edge1,
                        const KvGeVector2d& edge2);
  void includePoint(const KvGePoint2d& point);
  void enlargeBy(double distance);
  bool isAxisAligned() const { return isBox_; }
  void setAxisAligned(bool box);

 private:
  KvGePoint2d corner(int index) const;

  bool isBox_ = true;
  KvGePoint2d min_{1e20, 1e20};
  KvGePoint2d max_{-1e20, -1e20};
  KvGePoint2d base_;
  KvGeVector2d edges_[2];
};
