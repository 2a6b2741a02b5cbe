// The culling volumes of the graphics system: what a view can show, moved into the coordinates of
// the geometry it tests and asked whether a bounding primitive is outside, across or inside.
#ifndef KV_GS_CULLING_VOLUME_H
#define KV_GS_CULLING_VOLUME_H

#include <cstdint>

#include "KvGeBoundBlock3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeSphere.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

// A bounding primitive the caller hands to a volume. A primitive answering one of the three kinds
// must derive from the matching class below; one that does not is treated as an unknown kind.
class KvGsCullingPrimitive {
 public:
  enum Kind : int32_t { kBox = 0, kSphere = 1, kOrientedBox = 2 };
  virtual ~KvGsCullingPrimitive() = default;
  virtual int32_t primitiveKind() const = 0;
};

// An axis-aligned box given by its minimum and maximum points.
class KvGsCullingBox : public KvGsCullingPrimitive {
 public:
  int32_t primitiveKind() const override { return kBox; }
  virtual KvGePoint3d minPoint() const = 0;
  virtual KvGePoint3d maxPoint() const = 0;
};

class KvGsCullingSphere : public KvGsCullingPrimitive {
 public:
  int32_t primitiveKind() const override { return kSphere; }
  virtual const KvGeSphere& sphere() const = 0;
};

// A base point and three edge vectors.
class KvGsCullingOrientedBox : public KvGsCullingPrimitive {
 public:
  int32_t primitiveKind() const override { return kOrientedBox; }
  virtual const KvGeBoundBlock3d& block() const = 0;
};

class KvGsCullingVolume : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGsCullingVolume)
 public:
  enum VolumeType : int32_t { kOrtho = 0, kFrustum = 1 };
  enum Classification : int32_t { kOutside = 0, kCrossing = 1, kInside = 2 };

  virtual int32_t volumeType() const = 0;
  // False exactly when the primitive lies wholly outside; false for an unknown kind.
  virtual bool intersects(const KvGsCullingPrimitive& primitive) const = 0;
  // kOutside, kCrossing or kInside; kOutside for an unknown kind.
  virtual int32_t classify(const KvGsCullingPrimitive& primitive) const = 0;
  virtual void transformBy(const KvGeMatrix3d& m) = 0;
};

class KvGsOrthoCullingVolume : public KvGsCullingVolume {
  KV_RX_DECLARE_MEMBERS(KvGsOrthoCullingVolume)
 public:
  // The rectangle of width by height centred on the target, seen along the direction with the up
  // vector upwards. Raises the kernel's zero-length error, leaving the volume as it was, when the
  // direction or up vector is zero or the two are parallel.
  virtual void setViewRectangle(const KvGePoint3d& target, const KvGeVector3d& viewDirection,
                                const KvGeVector3d& upVector, double fieldWidth,
                                double fieldHeight) = 0;
};

class KvGsFrustumCullingVolume : public KvGsCullingVolume {
  KV_RX_DECLARE_MEMBERS(KvGsFrustumCullingVolume)
 public:
  // Angles in radians. With aspectGiven the second value is the width divided by the height,
  // otherwise the vertical field angle. A plane count above 6 counts as 6; the first four planes
  // are the sides, then the near and the far plane.
  virtual void setFrustum(const KvGePoint3d& eye, const KvGeVector3d& viewDirection,
                          const KvGeVector3d& upVector, double horizontalAngle, bool aspectGiven,
                          double secondValue, uint32_t planeCount, double nearDistance,
                          double farDistance) = 0;
  virtual void setFrustumByVerticalAngle(const KvGePoint3d& eye, const KvGeVector3d& viewDirection,
                                         const KvGeVector3d& upVector, double verticalAngle,
                                         double aspectRatio, uint32_t planeCount,
                                         double nearDistance, double farDistance) = 0;
};

#endif  // KV_GS_CULLING_VOLUME_H
