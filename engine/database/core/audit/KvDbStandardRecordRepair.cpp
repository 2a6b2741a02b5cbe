#include "KvDbStandardRecordRepair.h"

#include <cstdarg>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvResultMessages.h"
#include "KvRxClass.h"

namespace {

constexpr int32_t kMsgDatabase = 499;
constexpr int32_t kMsgLinetypeMissing = 507;
constexpr int32_t kMsgMissingTable = 509;
constexpr int32_t kMsgCreated = 564;

KvString messageText(KvDbHostAppServices* host, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  struct End {
    va_list& args;
    ~End() { va_end(args); }
  } end{args};
  return host ? host->formatMessageTextV(id, &args) : kvrxFormatMessageV(id, &args);
}

}  // namespace

KvSmartPtr<KvDbSymbolTable> kvdbVerifySymbolTable(KvDbDatabase* database, KvAuditInfo* info,
                                                  bool fix, KvDbHostAppServices* host,
                                                  KvDbObjectId& tableId,
                                                  const KvRxClass* expected) {
  KvSmartPtr<KvDbSymbolTable> table;
  KvDbObjectPtr object;
  if (!tableId.isNull() && tableId.openCore(object, KvDb::openForWriting) == eOk)
    table = KvDbSymbolTable::query(object.get());
  object = nullptr;
  if (!expected) return table;
  if (table && table->dynamicClass() && table->dynamicClass()->derivesFrom(expected)) return table;

  if (info) {
    info->addErrorsFound(1);
    info->printErrorText(messageText(host, kMsgDatabase),
                         messageText(host, kMsgMissingTable, expected->className().c_str()),
                         KvString(), messageText(host, kMsgCreated));
  }
  if (!fix) throw KvError(eMissingSymbolTable);
  const KvRxObjectPtr created = expected->newInstance();
  KvSmartPtr<KvDbSymbolTable> replacement = KvDbSymbolTable::query(created.get());
  if (!replacement)
    throw KvError_NotThatKindOfClass(created ? created->dynamicClass() : nullptr,
                                     KvDbSymbolTable::staticClass());
  table = replacement;
  tableId = database->addObject(table.get());
  if (info) info->addErrorsFixed(1);
  return table;
}

KvDbObjectId kvdbCreateMissingLinetype(KvAuditInfo* info, bool fix, KvDbHostAppServices* host,
                                       KvDbSymbolTable* linetypes, const KvString& name,
                                       const KvString& description) {
  if (info) {
    info->addErrorsFound(1);
    info->printError(linetypes, messageText(host, kMsgLinetypeMissing, name.c_str()), KvString(),
                     messageText(host, kMsgCreated));
  }
  if (!fix || !linetypes) return KvDbObjectId();
  const KvSmartPtr<KvDbLinetypeTableRecord> record = KvDbLinetypeTableRecord::createInstance();
  record->putName(name);
  record->putDescription(description);
  const KvDbObjectId id = linetypes->addRecord(record.get());
  // Counted once the record is in the table, so that a failed repair is not counted as fixed.
  if (info) info->addErrorsFixed(1);
  return id;
}

KvDbObjectId kvdbReferenceGraphBlockId(KvDbDatabase* database) {
  KvDbObjectId& held = database->databaseImpl()->overlaySubstituteBlockId_;
  if (!held.isNull() && !held.objectErased()) return held;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"*U"));
  const KvDbObjectPtr object = database->blockTableId().openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbBlockTable> table = KvDbBlockTable::query(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTable::staticClass());
  held = table->addRecord(block.get());
  return held;
}
