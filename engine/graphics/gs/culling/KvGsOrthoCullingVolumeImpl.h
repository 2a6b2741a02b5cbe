#ifndef KV_GS_ORTHO_CULLING_VOLUME_IMPL_H
#define KV_GS_ORTHO_CULLING_VOLUME_IMPL_H

#include <cstdint>

#include "KvGeBoundBlock3d.h"
#include "KvGeExtents2d.h"
#include "KvGsCullingVolume.h"

// The orthographic volume. In rectangle mode it is the infinite prism over the rectangle along
// the z axis; in block mode the points whose offsets from the block's base along its first two
// edges lie within those edges (the third edge, the view direction, does not bound it). Made
// through KvGsOrthoCullingVolume's class, whose runtime class it answers.
class KvGsOrthoCullingVolumeImpl : public KvGsOrthoCullingVolume {
 public:
  enum Mode : int32_t { kRectangle = 0, kBlock = 1 };

  int32_t volumeType() const override { return kOrtho; }
  bool intersects(const KvGsCullingPrimitive& primitive) const override;
  int32_t classify(const KvGsCullingPrimitive& primitive) const override;
  void transformBy(const KvGeMatrix3d& m) override;
  void setViewRectangle(const KvGePoint3d& target, const KvGeVector3d& viewDirection,
                        const KvGeVector3d& upVector, double fieldWidth,
                        double fieldHeight) override;
  // Takes over another orthographic volume; any other object raises eNotApplicable.
  void assignFrom(const KvRxObject* source) override;

  int32_t mode() const { return mode_; }
  const KvGeExtents2d& rectangle() const { return rectangle_; }
  double depth() const { return depth_; }
  const KvGeBoundBlock3d& block() const { return block_; }

 private:
  // 0, 1 or 2; an unknown kind is outside. Without wantClassify a box need only be found apart.
  int32_t test(const KvGsCullingPrimitive& primitive, bool wantClassify) const;

  int32_t mode_ = kRectangle;
  KvGeExtents2d rectangle_;
  double depth_ = 0.0;
  KvGeBoundBlock3d block_;
};

#endif  // KV_GS_ORTHO_CULLING_VOLUME_IMPL_H
