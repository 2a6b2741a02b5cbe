#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbFilerController.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbVariableDictionary.h"
#include "KvDbVariableDictionaryRows.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"
#include "KvSysvarErrors.h"

namespace {

// "Ignored": what happens to a stored value the reader cannot take over.
constexpr int32_t kIgnoredMessage = 695;

KvSmartPtr<KvDbDictionary> openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
}

void openForWrite(KvDbObject* object) {
  if (!object->isOpenForWrite()) object->upgradeToWrite();
}

}  // namespace

KvSmartPtr<KvDbDictionaryVar> kvdbOpenVariableEntry(KvDbDatabase* database,
                                                    KvSmartPtr<KvDbDictionary>& cache,
                                                    const KvString& name, KvDb::OpenMode mode) {
  if (!cache) {
    if (mode != KvDb::openForWriting) return KvSmartPtr<KvDbDictionaryVar>();
    const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database, KvDb::openForReading);
    const KvString key(kvdbVariableDictionaryKey);
    cache = KvDbDictionary::cast(named->openFor(key, KvDb::openForWriting).get());
    if (!cache) {
      named->upgradeToWrite();
      KvSmartPtr<KvDbDictionary> created = KvDbDictionary::createInstance();
      named->store(key, created.get());
      cache = created;
    }
  }
  // A damaged drawing may hold an object of another kind (a proxy object) under the name: a read
  // takes it as absent, and a write puts the variable in its place and names what it replaced.
  const KvDbObjectPtr entry = cache->openFor(name, mode);
  KvSmartPtr<KvDbDictionaryVar> found = KvSmartPtr<KvDbDictionaryVar>::queryFrom(entry.get());
  if (found || mode != KvDb::openForWriting) return found;
  openForWrite(cache.get());
  if (entry) {
    if (KvDbHostAppServices* host = database->hostServices())
      host->reportWarningText(KvString(u"Variable ") + name + KvString(u": ") +
                              kvdbObjectDescription(entry.get()) +
                              KvString(u" is no variable and gives way to one"));
    cache->removeKey(name);
    entry->setErased(true);
  }
  found = KvDbDictionaryVar::createInstance();
  if (found) cache->store(name, found.get());
  return found;
}

KvSmartPtr<KvDbDictionaryVar> kvdbDictionaryVarFor(KvDbDatabase* database,
                                                   KvSmartPtr<KvDbDictionary>& dictionary,
                                                   const KvString& key, bool create) {
  return kvdbOpenVariableEntry(database, dictionary, key,
                               create ? KvDb::openForWriting : KvDb::openForReading);
}

KvAuditInfo* kvdbRoundTripAuditInfo(const KvDbDatabase* database) {
  const KvDbFilerController* controller = database->filerController();
  if (KvAuditInfo* audit = controller ? controller->auditInfo() : nullptr) return audit;
  return kvdbRecoverAuditInfo(database);
}

void kvdbReportInvalidVariable(KvDbDatabase* database, const KvString& key, KvDbObject* stored) {
  namespace M = KvDbAuditMsg;
  if (KvAuditInfo* audit = kvdbRoundTripAuditInfo(database)) {
    audit->printErrorText(kvdbDatabaseMessageText(database, M::kDatabaseHeader),
                          kvdbDatabaseMessageText(database, M::kSystemVariable, key.c_str()),
                          kvdbDatabaseMessageText(database, M::kInvalid),
                          kvdbDatabaseMessageText(database, kIgnoredMessage));
    audit->addErrorsFound(1);
    if (audit->isFixing()) {
      if (stored) stored->setErased(true);
      audit->addErrorsFixed(1);
    }
    return;
  }
  if (KvDbHostAppServices* host = database->hostServices())
    host->reportWarningText(kvdbInvalidSysvarValueError(key).fullText());
  if (stored) stored->setErased(true);
}

void kvdbRemoveVariableDictionaryEntries(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database, KvDb::openForWriting);
  const KvSmartPtr<KvDbDictionary> variables = KvDbDictionary::cast(
      named->openFor(KvString(kvdbVariableDictionaryKey), KvDb::openForWriting).get());
  if (!variables) return;
  const bool mleaderStyles = kvdbMLeaderStyleClassRegistered();
  for (const KvDbVariableRow& row : kvdbVariableRows()) {
    if (!(row.lists & KvDbVariableRow::kLater)) continue;
    if ((row.lists & KvDbVariableRow::kNeedsMLeaderStyles) && !mleaderStyles) continue;
    variables->removeKey(KvString(row.key));
  }
}
