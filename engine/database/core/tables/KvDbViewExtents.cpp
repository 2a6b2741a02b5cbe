#include "KvDbViewExtents.h"

#include "KvAbstractViewPE.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntity.h"
#include "KvError.h"

KvGeExtents3d kvdbTransformedBox(const KvGeExtents3d& box, const KvGeMatrix3d& matrix) {
  KvGeExtents3d result;
  for (int i = 0; i < 8; ++i) {
    const KvGePoint3d corner(i & 1 ? box.maxPoint.x : box.minPoint.x,
                             i & 2 ? box.maxPoint.y : box.minPoint.y,
                             i & 4 ? box.maxPoint.z : box.minPoint.z);
    result.include(matrix * corner);
  }
  return result;
}

bool kvdbViewBlockExtents(const KvRxObject* view, KvGeExtents3d& extents, KvGeMatrix3d& worldToEye,
                          KvDbObjectId blockId) {
  const KvDbObjectPtr object = KvDbObject::cast(view);
  if (!object->owningDatabase()) throw KvError(eNoDatabase);
  worldToEye = KvAbstractViewPE::cast(view)->fetchWorldToEye(view);
  const KvDbObjectPtr blockObject = blockId.openOrThrow();
  const auto block = KvDbBlockTableRecord::query(blockObject.get());
  if (!block) throw KvError_NotThatKindOfClass(blockObject->dynamicClass(),
                                               KvDbBlockTableRecord::staticClass());
  KvGeExtents3d found;
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id)) {
    KvDbObjectPtr entityObject;
    if (id.openCore(entityObject, KvDb::openForReading) != eOk) continue;
    const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(entityObject.get());
    // Invisible entities are not drawn, so they do not count.
    if (!entity || entity->fetchVisibility() != 0) continue;
    KvGeExtents3d box;
    if (entity->geometricExtents(box) != eOk || !box.isValidExtents()) continue;
    found.includeExtents(kvdbTransformedBox(box, worldToEye));
  }
  if (!found.isValidExtents()) return false;
  extents = found;
  return true;
}
