// The projector nodes flatten what passes them: the XY projector onto the XY plane along z, the
// plane projector onto a plane along its normal. Both start switched off, their sources then
// delivering straight to the destination. The implementations come with the material library,
// which installs the pseudo-constructors on these class objects.
#ifndef KV_GI_PROJECTOR_H
#define KV_GI_PROJECTOR_H

#include "KvGeVector3d.h"
#include "KvGiConveyorGeometry.h"

class KvGePlane;

class KvGiXYProjector : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiXYProjector)
 public:
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual bool isEnabled() const = 0;
};

class KvGiPlaneProjector : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiPlaneProjector)
 public:
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual bool isEnabled() const = 0;
  // Projects along the plane's normal from now on.
  virtual void setProjectionPlane(const KvGePlane& plane) = 0;
  virtual const KvGePlane& projectionPlane() const = 0;
  virtual const KvGeVector3d& projectionDirection() const = 0;
};

#endif  // KV_GI_PROJECTOR_H
