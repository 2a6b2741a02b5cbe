#include "KvDbViewportSun.h"

#include "KvDbAbstractViewTableRecord.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCameraModule.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbSceneModule.h"
#include "KvDbSun.h"
#include "KvDbUndoReplay.h"
#include "KvDbViewport.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbWriteUpgradeScope.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr const KvChar* kSunClassName = u"AcDbSun";

// The database's own mark is set only when undo replays a record of the database itself; the
// replay flag and the object's mark cover the rest of a replay.
bool isUndoing(const KvDbDatabase* database, const KvDbObject* object) {
  return database->isBeingUndone() || object->isBeingUndone() ||
         kvdbIsApplyingUndo(database);
}

KvDbLayoutPtr openSpaceLayout(KvDbObjectId blockId) {
  const KvSmartPtr<KvDbBlockTableRecord> block =
      KvSmartPtr<KvDbBlockTableRecord>::fromObject(blockId.openOrThrow(KvDb::openForReading).get());
  if (!block) return KvDbLayoutPtr();
  const KvDbObjectId layoutId = block->owningLayoutId();
  // A space block not yet tied to a layout (before the layouts are repaired) gives no source
  // sun, so the viewport gets a fresh one instead of failing its close.
  if (layoutId.isNull()) return KvDbLayoutPtr();
  return KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
}

// The sun a floating viewport copies: the one of the model's "*Active" record. The overall
// viewport of the current paper space shows the sheet and copies none.
KvDbObjectId sourceSunFor(KvDbDatabase* database, KvDbObjectId viewportId) {
  const KvDbLayoutPtr paper = openSpaceLayout(database->paperSpaceBlockId());
  if (paper && paper->paperViewportId() == viewportId) return KvDbObjectId();
  const KvDbLayoutPtr model = openSpaceLayout(database->modelSpaceBlockId());
  if (!model) return KvDbObjectId();
  const KvDbObjectId activeId = model->mainViewportId();
  if (activeId.isNull()) return KvDbObjectId();
  const KvSmartPtr<KvDbAbstractViewTableRecord> active =
      KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(
          activeId.openOrThrow(KvDb::openForReading).get());
  return active ? active->fetchSunId() : KvDbObjectId();
}

KvDbObjectPtr copyOfSun(KvDbObjectId sourceId) {
  if (sourceId.isNull()) return KvDbObjectPtr();
  KvDbObjectPtr source;
  // A source sun that is erased or does not open is not copied; the viewport gets a fresh one.
  if (sourceId.openCore(source, KvDb::openForReading) != eOk || !source) return KvDbObjectPtr();
  const KvDbSunPtr sun = KvDbSunPtr::fromObjectByName(source.get());
  if (!sun) return KvDbObjectPtr();
  return KvDbObjectPtr::queryFrom(sun->duplicate().get());
}

}  // namespace

KvDbSunPtr KvDbSunPtr::fromObjectByName(const KvRxObject* object) {
  KvDbSunPtr result;
  const KvRxObjectPtr named = kvrxCastToNamedClass(object, KvString(kSunClassName));
  if (named) static_cast<KvSmartPtr<KvDbSun>&>(result) = KvDbSun::cast(named.get());
  return result;
}

KvDbObjectPtr kvdbNewSunObject() {
  try {
    return KvDbObjectPtr::queryFrom(
        kvrxCreateObjectOfClass(KvString(kSunClassName), KvString(kvdbSceneModuleName)).get());
  } catch (const KvError&) {
    return KvDbObjectPtr();
  }
}

void kvdbEnsureViewportSun(KvDbObject* object) {
  if (!object) return;
  KvDbDatabase* database = object->owningDatabase();
  if (!database || isUndoing(database, object) || database->isConverting()) return;
  if (object->isKindOf(KvDbViewportTableRecord::staticClass())) {
    const KvSmartPtr<KvDbAbstractViewTableRecord> record =
        KvSmartPtr<KvDbAbstractViewTableRecord>::fromObject(object);
    if (!record || !record->fetchSunId().isNull()) return;
    const KvDbWriteUpgradeScope writable(record.get());
    record->attachSun(kvdbNewSunObject().get());
    return;
  }
  const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::cast(object);
  if (!viewport || !viewport->fetchSun().isNull()) return;
  const KvDbWriteUpgradeScope writable(viewport.get());
  KvDbObjectPtr sun = copyOfSun(sourceSunFor(database, viewport->id()));
  if (!sun) sun = kvdbNewSunObject();
  viewport->putSun(sun.get());
}

void kvdbUpdateViewCameras(KvDbDatabase* database) {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return;
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(kvdbCameraModuleName), true);
  if (!module) return;
  CameraModule::synchronizeAllCameras(database);
}

void KvDbLayout::ensureSunAndCameras() {
  KvDbObjectPtr main;
  if (mainViewportId().openCore(main, KvDb::openForReading) == eOk && main)
    kvdbEnsureViewportSun(main.get());
  kvdbUpdateViewCameras(owningDatabase());
}
