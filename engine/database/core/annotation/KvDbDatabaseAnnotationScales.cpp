// The database's side of annotation scaling: its object context manager with the two annotation
// scale collections, the scale list and the current annotation scale. The collections and the
// default scales are made by the entities module, which the core reaches by name.
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModule.h"
#include "KvDbObjectContext.h"
#include "KvError.h"
#include "KvRxDictionary.h"

namespace {

KvDbObjectContextCollectionPtr collectionOfClass(KvDbDatabase* database, const KvChar* className) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return {};
  const KvRxObjectPtr found = classes->lookup(KvString(className));
  if (!found) return {};
  const KvDbObjectContextCollectionPtr collection =
      KvDbObjectContextCollection::query(static_cast<KvRxClass*>(found.get())->newInstance().get());
  if (collection) collection->attachDatabase(database);
  return collection;
}

}  // namespace

void kvdbMakeContextManager(KvDbDatabase* database) {
  KvDbDatabaseImpl* db = database->databaseImpl();
  // Made directly, not through its registered class: the entities module registers that class,
  // and a database may be made before the module is loaded.
  db->contextManager_ = KvDbObjectContextManager::createDirect();
  if (const KvDbObjectContextCollectionPtr scales =
          collectionOfClass(database, u"KvDbAnnotationScaleCollection"))
    db->contextManager_->registerContextCollection(KvString(kvdbAnnotationScalesCollection),
                                                   scales.get());
  if (const KvDbObjectContextCollectionPtr views =
          collectionOfClass(database, u"KvDbAnnotationScaleViewCollection"))
    db->contextManager_->registerContextCollection(KvString(kvdbAnnotationScaleViewCollection),
                                                   views.get());
}

KvSmartPtr<KvDbObjectContextManager> KvDbDatabase::contextManager() const {
  return dbImpl_->contextManager_;
}

KvDbObjectId KvDbDatabase::scaleListDictionaryId(bool create) {
  KvDbObjectId& cached = dbImpl_->header_.ids.scaleListDictionary;
  if ((cached.isNull() || cached.objectErased()) && !namedObjectsDictionaryId().isNull()) {
    const KvDbDictionaryPtr named =
        KvDbDictionary::cast(namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
    cached = named->idFor(KvString(KvDbWellKnownDictionaries::kScaleList.key));
  }
  if (!create) return cached;
  bool empty = cached.isNull() || cached.objectErased();
  if (!empty) {
    const KvDbDictionaryPtr list =
        KvDbDictionary::cast(cached.openOrThrow(KvDb::openForReading).get());
    empty = list->entryCount() == 0;
  }
  if (empty) {
    kvdbLoadEntitiesModule()->createDefaultScaleList(this);
    const KvDbDictionaryPtr named =
        KvDbDictionary::cast(namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
    cached = named->idFor(KvString(KvDbWellKnownDictionaries::kScaleList.key));
  }
  return cached;
}

KvSmartPtr<KvDbObjectContext> KvDbDatabase::storedAnnotationScale() {
  if (dbImpl_->currentAnnotationScale_) return dbImpl_->currentAnnotationScale_;
  KvDbObjectContextCollection* scales =
      dbImpl_->contextManager_->contextCollection(KvString(kvdbAnnotationScalesCollection));
  if (!scales) return {};
  kvdbLoadEntitiesModule()->syncAnnotationScales(this);
  // A held scale may have been set while the collections were filled.
  if (dbImpl_->currentAnnotationScale_) return dbImpl_->currentAnnotationScale_;
  // A drawing keeps its current scale by name in its variable dictionary.
  KvDbObjectContextPtr found;
  const KvString kept = kvdbVariableDictionaryScaleName(this);
  if (!kept.isEmpty()) found = scales->fetchContext(kept);
  if (!found) found = scales->fetchContext(KvString(u"1:1"));
  if (!found) {
    const KvSmartPtr<KvDbObjectContextCollectionIterator> it = scales->newIterator();
    if (!it->done()) found = it->fetchContext();
  }
  if (found) dbImpl_->setCurrentAnnotationScale(found.get());
  return found;
}

KvSmartPtr<KvDbObjectContext> kvdbHeldAnnotationScale(const KvDbDatabase* database) {
  return database->databaseImpl()->currentAnnotationScale_;
}

void kvdbHoldAnnotationScale(KvDbDatabase* database, KvDbObjectContext* context) {
  database->databaseImpl()->setCurrentAnnotationScale(context);
}

void kvdbForgetAnnotationScale(KvDbDatabase* database) {
  database->databaseImpl()->currentAnnotationScale_ = nullptr;
}

void KvDbDatabaseImpl::setCurrentAnnotationScale(KvDbObjectContext* context) {
  currentAnnotationScale_ = KvSmartPtr<KvDbObjectContext>(context);
  if (!contextManager_) return;
  if (KvDbObjectContextCollection* scales =
          contextManager_->contextCollection(KvString(kvdbAnnotationScalesCollection)))
    scales->putCurrentContext(context);
}

void KvDbEntitiesModule::createDefaultScaleList(KvDbDatabase*) {}
void KvDbEntitiesModule::ensureCurrentTableStyle(KvDbDatabase*) {}
void KvDbEntitiesModule::syncAnnotationScales(KvDbDatabase*) {}
void KvDbEntitiesModule::prepareScaleListAfterRead(KvDbDatabase*, KvDbAuditInfo*) {}
void KvDbEntitiesModule::fireAnnotationScaleChanged(KvDbDatabase*, KvDbObjectContext*, bool) {}
void KvDbEntitiesModule::fireObjectAnnotationScaleChanged(KvDbDatabase*, KvDbObject*,
                                                          const KvDbObjectContext*, bool) {}
bool KvDbEntitiesModule::readScaleObject(const KvDbObject*, KvString&, bool&) { return false; }
