// The viewport of a drawing made without one: a plan view at the identity. The camera stands at
// the origin and looks at (0, 0, 1); the view direction is the target less the camera, up is the
// y axis, and the device rectangle runs from (0, 0) to (100, 100) with one pixel per unit.
#ifndef KV_GI_DUMMY_VIEWPORT_H
#define KV_GI_DUMMY_VIEWPORT_H

#include "KvGiViewport.h"

class KvGiDummyViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  static const KvGePoint3d& cameraPosition();
  static const KvGePoint3d& cameraTarget();

  KvGeVector3d viewDirection() const override { return cameraTarget() - cameraPosition(); }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToModelTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d worldToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  KvGeVector3d upVector() const override { return KvGeVector3d(0.0, 1.0, 0.0); }
  KvGePoint3d cameraLocation() const override { return cameraPosition(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override;
  void pixelsPerUnit(const KvGePoint3d& point, KvGePoint2d& pixels,
                     bool withPerspective) const override;
};

// One process-wide instance; it never goes away, so a drawable may keep the reference it is given
// for as long as it likes.
KvGiDummyViewport& kvgiSharedDummyViewport();

#endif  // KV_GI_DUMMY_VIEWPORT_H
