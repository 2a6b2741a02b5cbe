// The planar part that the implementations of planar entities carry next to the entity data: a
// normal (the extrusion direction that defines the object coordinate system) and a thickness.
#ifndef KV_DB2D_ENTITY_IMPL_H
#define KV_DB2D_ENTITY_IMPL_H

#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvDbEntity;

class KvDb2dEntityImpl {
 public:
  virtual ~KvDb2dEntityImpl() = default;

  // Derived implementations transform their own points first and then call this base, which
  // scales the thickness by the length of the transformed normal (so a mirror keeps its sign)
  // and keeps the old normal when the matrix collapses it.
  virtual KvResult transformPlanarPart(const KvGeMatrix3d& matrix);

  // eInvalidInput (raised) for a vector not longer than 1e-10; otherwise stores it made unit.
  void setNormalChecked(const KvGeVector3d& normal);

  // Normals read from files do not come through setNormalChecked but through the database's
  // normal validation, stored as it answers.
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  double thickness_ = 0.0;
};

// Whether the normal is the world Z axis within the default tolerance in every component: files
// hold coordinates in the object coordinate system only for other normals.
bool kvdbIsWorldNormal(const KvGeVector3d& normal);

// The shared entity transform of the planar entities: needs the entity open for write, runs the
// part's transform and, when that succeeds, transforms the extended data too.
KvResult kvdbTransformPlanarEntity(KvDbEntity& entity, KvDb2dEntityImpl& part,
                                   const KvGeMatrix3d& matrix);

// Exactly (0, 0, 1): files leave such a normal out.
inline bool kvdbIsDefaultNormal(const KvGeVector3d& normal) {
  return normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0;
}

#endif  // KV_DB2D_ENTITY_IMPL_H
