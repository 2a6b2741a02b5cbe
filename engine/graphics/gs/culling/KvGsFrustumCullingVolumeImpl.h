#ifndef KV_GS_FRUSTUM_CULLING_VOLUME_IMPL_H
#define KV_GS_FRUSTUM_CULLING_VOLUME_IMPL_H

#include <cstdint>

#include "KvGePlane.h"
#include "KvGsCullingVolume.h"

// The perspective volume: up to six planes (four sides, near, far) whose normals point inwards.
// Only the enabled planes among the first planeCount take part. Made through
// KvGsFrustumCullingVolume's class, whose runtime class it answers.
class KvGsFrustumCullingVolumeImpl : public KvGsFrustumCullingVolume {
 public:
  static constexpr uint32_t kMaxPlanes = 6;

  int32_t volumeType() const override { return kFrustum; }
  bool intersects(const KvGsCullingPrimitive& primitive) const override;
  int32_t classify(const KvGsCullingPrimitive& primitive) const override;
  void transformBy(const KvGeMatrix3d& m) override;
  void setFrustum(const KvGePoint3d& eye, const KvGeVector3d& viewDirection,
                  const KvGeVector3d& upVector, double horizontalAngle, bool aspectGiven,
                  double secondValue, uint32_t planeCount, double nearDistance,
                  double farDistance) override;
  void setFrustumByVerticalAngle(const KvGePoint3d& eye, const KvGeVector3d& viewDirection,
                                 const KvGeVector3d& upVector, double verticalAngle,
                                 double aspectRatio, uint32_t planeCount, double nearDistance,
                                 double farDistance) override;
  // Takes over another frustum; any other object raises eNotApplicable.
  void assignFrom(const KvRxObject* source) override;

  uint32_t planeCount() const { return planeCount_; }
  const KvGePlane& plane(uint32_t i) const { return planes_[i]; }
  bool isPlaneEnabled(uint32_t i) const { return enabled_[i] != 0; }

 private:
  // Frames d (view), y (up) and s (side) are unit vectors, worked out before anything changes.
  void build(const KvGePoint3d& eye, const KvGeVector3d& d, const KvGeVector3d& y,
             const KvGeVector3d& s, double width, double height, uint32_t planeCount,
             double nearDistance, double farDistance);
  int32_t test(const KvGsCullingPrimitive& primitive) const;

  uint32_t planeCount_ = 0;
  KvGePlane planes_[kMaxPlanes];
  uint8_t enabled_[kMaxPlanes] = {0, 0, 0, 0, 0, 0};
};

#endif  // KV_GS_FRUSTUM_CULLING_VOLUME_IMPL_H
