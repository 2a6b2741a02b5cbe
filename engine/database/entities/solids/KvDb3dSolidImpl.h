// The implementation of the 3D solid: the shared modeller-entity part with the link to the
// solid's history and the operations only a solid has. Callers that need the sculpt reach it
// here; the public class forwards the rest after its access check.
#ifndef KV_DB3D_SOLID_IMPL_H
#define KV_DB3D_SOLID_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectId.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDb3dSolid;
class KvResBuf;

class KvDb3dSolidImpl : public KvDbModelerGeometryImpl {
 public:
  static KvDb3dSolidImpl* of(const KvDb3dSolid* solid);

  KvDbObjectId historyId_;
  // The history object opened by the history queries and setters, kept to the next close.
  mutable KvDbObjectPtr cachedHistory_;
  // Set once recording was chosen for this solid; SOLIDHIST no longer decides it then.
  bool historyRecordingSet_ = false;

  void invalidateCachedData() override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The history object, opened for write and kept; null without one.
  KvDbObject* history() const;
  // One of the history's flags; false without a service or a history.
  bool historyFlag(bool shownFlag) const;
  // eNotInitializedYet without a service; the history is made when there is none.
  KvResult setHistoryFlag(KvDb3dSolid* self, bool shownFlag, bool value);

  // Whether other shares volume with this solid. A solid against itself interferes and its
  // common part is a copy of it; a solid without data interferes with nothing.
  KvResult checkInterference(const KvDb3dSolid* other, bool createSolid, bool& interferes,
                             KvDbEntityPtr& common);
  // Without data: volume 0, every vector zero, the principal axes those of the world and empty
  // extents at the origin, eOk.
  KvResult massProperties(double& volume, KvGePoint3d& centroid, double momentsOfInertia[3],
                          double productsOfInertia[3], double principalMoments[3],
                          KvGeVector3d principalAxes[3], double radiiOfGyration[3],
                          KvGeExtents3d& extents) const;
  KvResult solidQueryA(int32_t value, KvRxObjectPtr& entity) const;
  // The solid the entities enclose. Entities without data drop out of the array; none left
  // empties this solid (eOk). A null entry gives eInvalidInput, an entity that is no surface,
  // solid, region or body eNotApplicable.
  KvResult sculptFromEntities(KvDb3dSolid* self, KvArray<KvDbEntity*>& entities, const void* value);
  KvResult solidSplitA(KvDb3dSolid* self, int32_t value, bool keepOther,
                       KvSmartPtr<KvDb3dSolid>& other);
  KvResult solidSplitB(KvDb3dSolid* self, int32_t value, bool keepOther,
                       KvSmartPtr<KvDb3dSolid>& other);
  KvResult solidEditB();
  KvResult solidEditD(int32_t value);
  KvResult makePyramid(double height, int32_t sides, double radius, double topRadius);

 private:
  KvResult split(KvDb3dSolid* self, bool second, int32_t value, bool keepOther,
                 KvSmartPtr<KvDb3dSolid>& other);
  // The history id of a well-formed chain (its last 90 value in linkOwner_); null for any other.
  KvDbObjectId linkOf(const KvSmartPtr<KvResBuf>& chain);

  uint32_t linkOwner_ = 0;
};

#endif  // KV_DB3D_SOLID_IMPL_H
