#include "KvDbCloneObjects.h"

#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"

namespace {

// A symbol-table record that a copy referred to with a hard pointer was copied without owner.
// It joins the destination table that stands for its source table; when that table has a record
// of its name already, the copy goes and the existing record stands for the source record.
void placeDraggedRecords(KvDbIdMapping& map) {
  const std::vector<KvDbIdPair> pairs = map.pairs();
  for (KvDbIdPair pair : pairs) {
    if (!pair.cloned || pair.ownerTranslated || pair.value.isNull() || pair.key.isNull()) continue;
    const KvDbObjectId destinationOwner = map.valueOf(pair.key.stub()->owner());
    if (destinationOwner.isNull()) continue;
    KvDbObjectPtr ownerObject;
    if (destinationOwner.openCore(ownerObject, KvDb::openForReading) != eOk) continue;
    const KvDbSymbolTablePtr table = KvDbSymbolTable::query(ownerObject.get());
    if (!table) continue;
    KvDbObjectPtr copy;
    if (pair.value.openCore(copy, KvDb::openForWriting, true) != eOk) continue;
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(copy.get());
    if (!record) continue;
    const KvDbObjectId existing = table->fetchRecordId(record->fetchName());
    if (!existing.isNull()) {
      copy->setErased(true);
      KvDbIdPair standing{pair.key, existing};
      standing.ownerTranslated = true;
      map.assign(standing);
      continue;
    }
    table->upgradeToWrite();
    table->addRecord(record.get());
    pair.ownerTranslated = true;
    map.assign(pair);
  }
}

// The copies asked for join the entity list of a block they are put under: setting the owner
// alone would leave them outside the block's contents.
void appendPrimaryEntities(const KvDbIdMapping& map, KvDbObjectId ownerId) {
  if (ownerId.isNull()) return;
  KvDbObjectPtr ownerObject;
  if (ownerId.openCore(ownerObject, KvDb::openForWriting) != eOk) return;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(ownerObject.get());
  if (!block) return;
  for (const KvDbIdPair& pair : map.pairs()) {
    if (!pair.cloned || !pair.primary || pair.value.isNull()) continue;
    KvDbObjectPtr copy;
    if (pair.value.openCore(copy, KvDb::openForWriting) != eOk) continue;
    if (const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(copy.get()))
      block->addEntity(entity.get());
  }
}

KvDbDatabase* requireSource(const KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  if (!source) throw KvError(eNoDatabase);
  return source;
}

}  // namespace

void kvdbWblockCloneObjects(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                            KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  source->mapStandardObjects(map);
  source->wblockCloneIdArray(ids, ownerId, map);
  appendPrimaryEntities(map, ownerId);
  placeDraggedRecords(map);
  kvdbTranslateClonedIds(map);
}

void kvdbDeepCloneObjects(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                          KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  source->deepCloneIds(ids.begin(), ids.end(), ownerId, map);
  appendPrimaryEntities(map, ownerId);
  kvdbTranslateClonedIds(map);
}
