#ifndef KV_GI_VIEWPORT_H
#define KV_GI_VIEWPORT_H

#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiContextualColors;

// The view a viewport drawing is made for: what a drawable asks when its look depends on the
// view, such as a point symbol sized relative to the viewport's height.
class KvGiViewport : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiViewport)
 public:
  virtual KvGeVector3d viewDirection() const = 0;
  // The four transforms between model, world and eye space. A viewport that answers the first
  // and the last answers the other two as their inverses unless it keeps them itself.
  virtual KvGeMatrix3d modelToEyeTransform() const = 0;
  virtual KvGeMatrix3d eyeToModelTransform() const { return modelToEyeTransform().inverted(); }
  virtual KvGeMatrix3d worldToEyeTransform() const { return eyeToWorldTransform().inverted(); }
  virtual KvGeMatrix3d eyeToWorldTransform() const = 0;
  // The world direction that points up in the view. Default: the y axis of the eye-to-world
  // transform.
  virtual KvGeVector3d upVector() const { return eyeToWorldTransform().axisY(); }
  // The viewport's corners in device coordinates.
  virtual void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const = 0;
  // Device pixels per drawing unit along x and y at the point; with perspective the density
  // of the point's depth, else the density at the target.
  virtual void pixelsPerUnit(const KvGePoint3d& point, KvGePoint2d& pixels,
                             bool withPerspective) const = 0;
  // Whether the view is a perspective one; a viewport that does not say is a parallel view.
  virtual bool isPerspective() const { return false; }
  // Where the eye of the view stands in world space. Default: the origin of eye space carried
  // to the world, which is the eye for the transforms a viewport gives.
  virtual KvGePoint3d cameraLocation() const {
    return eyeToWorldTransform() * KvGePoint3d::kOrigin;
  }
  // The point of the view at which sizes on screen are measured (pixelsPerUnit there gives the
  // scale of drawings near it). Default: the camera location, right for parallel views.
  virtual KvGePoint3d referencePoint() const { return cameraLocation(); }
  // The colours of the viewport's own marks (camera and light glyphs), or null.
  virtual KvGiContextualColors* contextualColors() const { return nullptr; }
};

#endif  // KV_GI_VIEWPORT_H
