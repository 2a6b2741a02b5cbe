// The explode object as a paper-space viewport's explode sees it. The entities module makes it;
// the viewport names itself, pushes its model-to-paper transform and its clip contours, and has
// the object explode a reference to the model space block into new entities.
#ifndef KV_DB_VIEWPORT_EXPLODE_OBJECT_H
#define KV_DB_VIEWPORT_EXPLODE_OBJECT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvResult.h"
#include "KvRxObject.h"

class KvDbEntity;
class KvGeMatrix3d;

class KvDbViewportExplodeObject : public KvRxObject {
 public:
  // Opens the id for read as a viewport (KvError_NotThatKindOfClass for another object) and keeps
  // the layers frozen in it: their entities are left out of every explode.
  virtual void setViewportId(KvDbObjectId viewportId) = 0;
  // The pushed matrix applies before those pushed earlier, as a drawable's own transform does.
  virtual void pushTransformMatrix(const KvGeMatrix3d& matrix) = 0;
  virtual void popTransform() = 0;
  // Closed contours (counts[i] points each, one after the other in points) in the x-y plane of
  // the exploded entities' coordinates, taken together by the even-odd rule: what lies outside
  // all of them is dropped. Pushing again replaces the contours until the matching pop.
  virtual void pushClipContours(const KvArray<int32_t>& counts,
                                const KvArray<KvGePoint2d>& points) = 0;
  virtual void popClipRegion() = 0;
  // A new reference to the block record, not database-resident, with no transform of its own.
  virtual KvSmartPtr<KvDbEntity> newBlockReference(KvDbObjectId blockRecordId) = 0;
  // Appends to entities a new, non-resident entity for each entity of the reference's block,
  // placed by the reference and the pushed transforms and given the reference's properties where
  // the block's entities ask for them (layer "0", by-block linetype, lineweight, material,
  // colour). The reference must be open for read.
  virtual KvResult explodeBlockReference(const KvDbEntity* reference,
                                         KvArray<KvSmartPtr<KvDbEntity>>& entities) = 0;
};

using KvDbViewportExplodeObjectPtr = KvSmartPtr<KvDbViewportExplodeObject>;

#endif  // KV_DB_VIEWPORT_EXPLODE_OBJECT_H
