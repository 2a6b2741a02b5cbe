#include "KvDbLayoutSaveDetach.h"

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbLayout.h"
#include "KvDbLoadSteps.h"
#include "KvError.h"

void kvdbDetachLayoutsForSave(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId dictionaryId = database->layoutDictionaryId(false);
  if (dictionaryId.isNull()) return;
  const KvSmartPtr<KvDbDictionary> layouts =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId modelSpace = database->modelSpaceBlockId();
  const KvDbObjectId paperSpace = database->paperSpaceBlockId();
  // The keys are taken first, those of erased layouts too (the dictionary's iterators skip
  // them): removing entries while walking would move the walk.
  std::vector<KvString> keys;
  for (const KvDbDictionaryImpl::Entry& entry : KvDbDictionaryImpl::of(layouts.get())->entries_)
    if (!entry.isHole()) keys.push_back(entry.key);
  for (const KvString& key : keys) {
    const KvDbObjectId id = layouts->idFor(key);
    const KvDbLayoutPtr layout =
        KvDbLayoutPtr::fromObject(id.openOrThrow(KvDb::openForReading, true).get());
    const KvDbObjectId block = layout->spaceBlockId();
    if (!block.isNull() && block != modelSpace && block != paperSpace) {
      KvDbObjectPtr record;
      if (block.openCore(record, KvDb::openForWriting) == eOk) {
        // The block's entities go with it: left live, they would still be named by the
        // reactors and references of the objects the file keeps, and name nothing there.
        if (const KvSmartPtr<KvDbBlockTableRecord> space =
                KvDbBlockTableRecord::query(record.get())) {
          std::vector<KvDbObjectId> entities;
          for (KvDbObjectId entity = space->nextEntityId(KvDbObjectId()); !entity.isNull();
               entity = space->nextEntityId(entity))
            entities.push_back(entity);
          for (const KvDbObjectId& entity : entities) {
            KvDbObjectPtr object;
            if (!entity.objectErased() &&
                entity.openCore(object, KvDb::openForWriting) == eOk)
              object->setErased(true);
          }
        }
        record->setErased(true);
      }
    }
    layouts->removeKey(key);
  }
}

void kvdbProvideLayoutSaveDetach() {
  kvdbProvideLoadStepFunction(
      kvdbDetachLayoutsForSaveStep,
      [](KvDbDatabase* database, int32_t, int32_t) { kvdbDetachLayoutsForSave(database); });
}

void kvdbWithdrawLayoutSaveDetach() { kvdbWithdrawLoadStep(kvdbDetachLayoutsForSaveStep); }
