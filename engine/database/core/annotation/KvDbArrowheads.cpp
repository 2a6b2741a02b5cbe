#include "KvDbArrowheads.h"

#include <optional>

#include "KvDbBlockTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbKeyOrder.h"
#include "KvDbObject.h"
#include "KvDbSymbolTableImpl.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvRxObject.h"

namespace {

bool isDefaultArrowName(const KvString& name) { return name.isEmpty() || name == u"."; }

KvDbObjectId lookUp(const KvDbBlockTable& table, const KvString& name) {
  const KvDbObjectId plain = table.fetchRecordId(name);
  if (!plain.isNull() || name[0] == u'_') return plain;
  return table.fetchRecordId(u"_" + name);
}

KvDbBlockTablePtr openBlockTable(KvDbDatabase& database) {
  const KvDbObjectId tableId = database.blockTableId();
  if (tableId.isNull()) return KvDbBlockTablePtr();
  return KvDbBlockTablePtr::fromObject(tableId.openOrThrow().get());
}

}  // namespace

bool kvdbArrowKeepsLineLength(const KvString& name) {
  KvString bare = name;
  const int32_t bar = bare.findLast(u'|');
  if (bar >= 0) bare = bare.substring(bar + 1);
  const int32_t dollar = bare.findLast(u'$');
  if (dollar >= 0) bare = bare.substring(dollar + 1);
  if (!bare.isEmpty() && bare[0] == u'_') bare = bare.substring(1);
  for (const KvChar* full : {u"None", u"Oblique", u"ArchTick", u"DotSmall", u"Integral", u"Small"})
    if (kvdbCompareKeys(bare, KvString(full)) == 0) return true;
  return false;
}

KvDbObjectId kvdbFindArrowBlockId(const KvString& name, KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  if (isDefaultArrowName(name)) return KvDbObjectId();
  const KvDbBlockTablePtr table = openBlockTable(*database);
  return table ? lookUp(*table, name) : KvDbObjectId();
}

KvString kvdbArrowNameOfBlock(KvDbObjectId blockId) {
  KvString name = kvdbRecordNameOf(blockId);
  if (!name.isEmpty() && name[0] == u'_') name = name.substring(1);
  return name;
}

KvDbObjectId kvdbArrowBlockId(const KvString& name, KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  // The default arrowhead has no block: the builder is not asked to make one for it.
  if (isDefaultArrowName(name)) return KvDbObjectId();
  const KvDbObjectId tableId = database->blockTableId();
  KvDbBlockTablePtr table = openBlockTable(*database);
  if (!table) return KvDbObjectId();

  // The lock is keyed on the table's stub, not on the open object: the builder opens the table
  // for write while the lock is held, so the reading open must end first.
  KvDbDatabaseImpl* db = database->databaseImpl();
  std::optional<KvMutexPoolLock> lock;
  if (db->multiThreadMode_ == 2 && db->mutexPool_)
    lock.emplace(tableId.stub(), db->mutexPool_.get());
  const KvDbObjectId found = lookUp(*table, name);
  table = nullptr;
  if (!found.isNull()) return found;
  const KvSmartPtr<KvDbEntitiesModule> entities = kvdbLoadEntitiesModule();
  return entities->buildArrowheadBlock(database, name);
}

KvDbObjectId KvDbEntitiesModule::buildArrowheadBlock(KvDbDatabase*, const KvString&) {
  return KvDbObjectId();
}
