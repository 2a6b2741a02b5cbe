#include "KvDbSaveReplacement.h"

#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"

KvSmartPtr<KvDbBlockReference> kvdbInsertOfNewBlock(const KvDbEntity& source,
                                                    const std::vector<KvDbEntityPtr>& entities) {
  KvDbDatabase* database = source.owningDatabase();
  if (!database || entities.empty()) return nullptr;
  const KvDbBlockTablePtr table = KvDbBlockTablePtr::fromObject(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*U"));
  table->addRecord(block.get());
  for (const KvDbEntityPtr& entity : entities)
    block->addEntity(entity.get());
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
  reference->copyPropertiesFrom(&source);
  reference->putBlockRecordId(block->id());
  return reference;
}
