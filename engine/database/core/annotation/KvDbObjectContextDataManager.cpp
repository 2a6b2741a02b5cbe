#include "KvDbObjectContextDataManager.h"

#include <set>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbFiler.h"
#include "KvDbUndoSuspended.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

KvDbDictionaryPtr openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

// The dictionary stored under the key, made when missing.
KvDbObjectId ensureEntryDictionary(KvDbDictionary* parent, const KvString& key) {
  const KvDbObjectId found = parent->idFor(key);
  if (!found.isNull() && !found.objectErased()) {
    openDictionary(found, KvDb::openForWriting);  // must be a dictionary
    return found;
  }
  return parent->store(key, KvDbDictionary::createInstance().get());
}

void eraseObject(KvDbObjectId id) {
  if (KvDbObjectPtr object = id.open(KvDb::openForWriting, true)) object->setErased(true);
}

KvDbObjectId identifierOf(const KvDbObjectContextData* data) {
  const KvDbObjectContext* context = data ? data->context() : nullptr;
  return context ? context->uniqueIdentifier() : KvDbObjectId();
}

bool sameContext(KvDbObjectId a, KvDbObjectId b) {
  a.resolveRedirection();
  b.resolveRedirection();
  return !a.isNull() && a == b;
}

}  // namespace

// --- sub-manager -------------------------------------------------------------------------------

KvDbContextDataSubManager::KvDbContextDataSubManager(const KvString& collectionName)
    : collectionKey_(collectionName) {}

KvResult KvDbContextDataSubManager::addContextData(KvDbObject* object) {
  if (!object) return eOk;
  const KvDbObjectContextDataPtr data = KvDbObjectContextData::cast(object);
  if (!object->hasId()) {
    entries_.push_back({KvDbObjectId(), data});
    return eOk;
  }
  KvDbObjectContext* context = data->context();
  if (!context) return eOk;
  const KvDbObjectContextDataPtr copy = KvDbObjectContextData::cast(data->duplicate().get());
  copy->setContext(context);
  entries_.push_back({object->id(), copy});
  return eOk;
}

int32_t KvDbContextDataSubManager::indexOfContext(KvDbObjectId contextId) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (sameContext(identifierOf(entries_[i].data.get()), contextId)) return int32_t(i);
  return -1;
}

bool KvDbContextDataSubManager::hasDataForContext(const KvDbObjectContext* context) const {
  return context && indexOfContext(context->uniqueIdentifier()) >= 0;
}

KvDbObjectContextDataPtr KvDbContextDataSubManager::dataForContext(
    const KvDbObjectContext* context) const {
  if (!context) return {};
  const int32_t i = indexOfContext(context->uniqueIdentifier());
  return i < 0 ? KvDbObjectContextDataPtr() : entries_[size_t(i)].data;
}

KvDbObjectContextDataPtr KvDbContextDataSubManager::defaultData() const {
  for (const KvDbContextDataEntry& e : entries_)
    if (e.data && e.data->contextDataImpl()->isDefault) return e.data;
  return {};
}

KvResult KvDbContextDataSubManager::setDefaultContext(const KvDbObjectContext* context) {
  if (!context) return eKeyNotFound;
  const KvDbObjectId wanted = context->uniqueIdentifier();
  if (indexOfContext(wanted) < 0) return eKeyNotFound;
  for (KvDbContextDataEntry& e : entries_)
    if (e.data) e.data->setDefaultRepresentation(sameContext(identifierOf(e.data.get()), wanted));
  return eOk;
}

KvResult KvDbContextDataSubManager::removeContextData(const KvDbObjectContext* context) {
  if (!context) return eKeyNotFound;
  const int32_t i = indexOfContext(context->uniqueIdentifier());
  if (i < 0) return eKeyNotFound;
  const KvDbContextDataEntry removed = entries_[size_t(i)];
  const bool wasDefault = removed.data && removed.data->contextDataImpl()->isDefault;
  if (!removed.dataId.objectErased()) eraseObject(removed.dataId);
  entries_.erase(entries_.begin() + i);
  if (wasDefault && !entries_.empty() && entries_.front().data)
    entries_.front().data->setDefaultRepresentation(true);
  return eOk;
}

void KvDbContextDataSubManager::removeAllContextData(bool all) {
  if (all) {
    for (const KvDbContextDataEntry& e : entries_)
      if (!e.dataId.isNull()) eraseObject(e.dataId);
    entries_.clear();
    return;
  }
  std::vector<KvDbContextDataEntry> kept;
  for (const KvDbContextDataEntry& e : entries_) {
    const bool isDefault = e.data && e.data->contextDataImpl()->isDefault;
    if (!isDefault) {
      if (!e.dataId.isNull()) eraseObject(e.dataId);
      continue;
    }
    kept.assign(1, e);
  }
  entries_ = std::move(kept);
}

// --- manager -----------------------------------------------------------------------------------

KvDbObjectContextDataManager::KvDbObjectContextDataManager() = default;

KvDbObjectContextDataManager::~KvDbObjectContextDataManager() = default;

void KvDbObjectContextDataManager::clear() { subManagers_.clear(); }

KvDbContextDataSubManager* KvDbObjectContextDataManager::subManager(
    const KvString& collectionName) const {
  const auto found = subManagers_.find(collectionName);
  return found == subManagers_.end() ? nullptr : found->second.get();
}

KvResult KvDbObjectContextDataManager::addSubManager(
    std::unique_ptr<KvDbContextDataSubManager>& subManager) {
  if (!subManager) return eInvalidInput;
  const KvString name = subManager->collectionName();
  if (subManagers_.count(name)) return eDuplicateKey;
  subManagers_[name] = std::move(subManager);
  return eOk;
}

void KvDbObjectContextDataManager::prepareSave(KvDbObject* owner) {
  // A damaged file's id may name an object of another class: a new extension dictionary takes
  // its place, with a warning, so that the representations are kept and the save goes on.
  const KvDbDictionaryPtr extension =
      kvdbOpenExtensionDictionary(owner, KvDb::openForWriting, true);
  dictionaryId_ = ensureEntryDictionary(extension.get(), KvString(kvdbContextDataManagerKey));
  const KvDbDictionaryPtr managerDictionary = openDictionary(dictionaryId_, KvDb::openForWriting);
  for (auto& [name, sub] : subManagers_) {
    const KvDbObjectId subId = ensureEntryDictionary(managerDictionary.get(), name);
    sub->setDictionaryId(subId);
    for (KvDbContextDataEntry& e : sub->entries()) {
      if (e.dataId.isNull()) continue;
      const KvDbObjectPtr persistent = e.dataId.open(KvDb::openForWriting, true);
      if (!persistent || persistent->isMarkedErased() || persistent->ownerObjectId() != subId)
        e.dataId = KvDbObjectId();
    }
  }
}

KvResult KvDbObjectContextDataManager::saveToExtensionDictionary(KvDbObject* owner) {
  if (!owner || !owner->hasId() || !owner->owningDatabase()) return eNotInDatabase;
  const KvDbUndoSuspended suspended(owner->owningDatabase());
  if (subManagers_.empty()) {
    const KvDbObjectId extensionId = owner->extensionDictionaryId();
    // A damaged file's id may name an object of another class: it holds no contexts to remove,
    // and the audit reports it.
    if (!extensionId.isNull() && extensionId.canLoad()) {
      const KvDbObjectPtr named = extensionId.openOrThrow(KvDb::openForWriting);
      if (const KvDbDictionaryPtr extension = KvDbDictionary::castByBuiltinClass(named.get()))
        extension->removeKey(KvString(kvdbContextDataManagerKey));
    }
    dictionaryId_ = KvDbObjectId();
    return eOk;
  }
  prepareSave(owner);
  for (auto& [name, sub] : subManagers_) {
    const KvDbDictionaryPtr subDictionary =
        openDictionary(sub->dictionaryId(), KvDb::openForWriting);
    std::set<KvDbObjectId> unused;
    for (KvSmartPtr<KvDbDictionaryIterator> it = subDictionary->createIterator(); !it->atEnd();
         it->advance())
      unused.insert(it->id());
    for (KvDbContextDataEntry& e : sub->entries()) {
      if (!e.data) continue;
      KvDbObjectPtr persistent;
      if (!e.dataId.isNull()) persistent = e.dataId.open(KvDb::openForWriting);
      if (!persistent || persistent->dynamicClass() != e.data->dynamicClass()) {
        const KvDbObjectContextDataPtr copy =
            KvDbObjectContextData::cast(e.data->duplicate().get());
        e.dataId = subDictionary->store(KvString(u"*"), copy.get());
        continue;
      }
      persistent->assignFrom(e.data.get());
      unused.erase(e.dataId);
    }
    for (const KvDbObjectId id : unused) {
      subDictionary->removeId(id);
      eraseObject(id);
    }
  }
  return eOk;
}

void KvDbObjectContextDataManager::loadFromExtensionDictionary(KvDbObject* owner) {
  if (!owner) return;
  const KvDbObjectId extensionId = owner->extensionDictionaryId();
  if (extensionId.isNull() || !extensionId.canLoad()) return;
  const KvDbDictionaryPtr extension =
      KvDbDictionaryPtr::queryFrom(extensionId.open(KvDb::openForReading).get());
  if (!extension) return;
  dictionaryId_ = extension->idFor(KvString(kvdbContextDataManagerKey));
  if (dictionaryId_.isNull() || !dictionaryId_.canLoad()) return;
  const KvDbDictionaryPtr managerDictionary =
      KvDbDictionaryPtr::queryFrom(dictionaryId_.open(KvDb::openForReading).get());
  if (!managerDictionary) return;
  if (KvDbDatabase* database = owner->owningDatabase())
    kvdbLoadEntitiesModule()->syncAnnotationScales(database);

  for (KvSmartPtr<KvDbDictionaryIterator> it = managerDictionary->createIterator(); !it->atEnd();
       it->advance()) {
    const KvString name = it->key();
    std::unique_ptr<KvDbContextDataSubManager>& slot = subManagers_[name];
    if (slot)
      slot->entries().clear();
    else
      slot = std::make_unique<KvDbContextDataSubManager>(name);
    slot->setDictionaryId(it->id());
    std::vector<KvDbObjectId> dropped;
    {
      const KvDbDictionaryPtr subDictionary = openDictionary(it->id(), KvDb::openForReading);
      for (KvSmartPtr<KvDbDictionaryIterator> entry = subDictionary->createIterator();
           !entry->atEnd(); entry->advance()) {
        const KvDbObjectPtr object = entry->id().open(KvDb::openForReading);
        const KvDbObjectContextDataPtr data = KvDbObjectContextData::query(object.get());
        if (data && data->context())
          slot->addContextData(data.get());
        else
          dropped.push_back(entry->id());
      }
    }
    if (!dropped.empty()) {
      const KvDbDictionaryPtr subDictionary = openDictionary(it->id(), KvDb::openForWriting);
      for (const KvDbObjectId id : dropped)
        subDictionary->removeId(id);
    }
  }
}

KvResult KvDbObjectContextDataManager::writeToFiler(KvDbDwgFiler& filer) const {
  // A sub-manager of a collection the database does not know would come back under another
  // name and replace a real one, so it stays out of the record.
  std::vector<const KvDbContextDataSubManager*> written;
  const KvDbDatabase* database = filer.database();
  const KvSmartPtr<KvDbObjectContextManager> contexts =
      database ? database->contextManager() : nullptr;
  for (const auto& [name, sub] : subManagers_)
    if (!database || (contexts && contexts->contextCollection(name))) written.push_back(sub.get());

  filer.writeHardPointerRef(dictionaryId_);
  filer.writeInt32(int32_t(written.size()));
  for (const KvDbContextDataSubManager* sub : written) {
    filer.writeString(sub->collectionName());
    filer.writeHardPointerRef(sub->dictionaryId());
    filer.writeInt32(int32_t(sub->entries().size()));
    for (const KvDbContextDataEntry& e : sub->entries()) {
      filer.writeHardPointerRef(e.dataId);
      filer.writeString(e.data ? e.data->dynamicClass()->className() : KvString());
      if (e.data) e.data->writeDwgData(filer);
    }
  }
  return eOk;
}

KvResult KvDbObjectContextDataManager::readFromFiler(KvDbDwgFiler& filer) {
  const bool dropReferences = filer.filerKind() == KvDb::kCopyFiler;
  auto readReference = [&](KvDbObjectId& id) {
    filer.readSoftPointerRef(id);
    if (dropReferences) id = KvDbObjectId();
  };
  clear();
  readReference(dictionaryId_);
  const int32_t count = filer.readInt32();
  if (count < 0) return eInvalidInput;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  // Entries are added one by one: a count that overstates the record ends in the filer's own
  // error when the data runs out, never in a huge allocation.
  for (int32_t i = 0; i < count; ++i) {
    const KvString name = filer.readString();
    auto sub = std::make_unique<KvDbContextDataSubManager>(name);
    KvDbObjectId subId;
    readReference(subId);
    sub->setDictionaryId(subId);
    const int32_t entries = filer.readInt32();
    if (entries < 0) return eInvalidInput;
    for (int32_t j = 0; j < entries; ++j) {
      KvDbContextDataEntry entry;
      readReference(entry.dataId);
      const KvString className = filer.readString();
      const KvRxObjectPtr found = classes ? classes->lookup(className) : KvRxObjectPtr();
      KvRxClass* c = dynamic_cast<KvRxClass*>(found.get());
      // The name comes from the record: nothing but a context data class is instantiated.
      if (!c || !c->derivesFrom(KvDbObjectContextData::staticClass()))
        kvrxThrowNotThatKindOfClass(c, KvDbObjectContextData::staticClass());
      entry.data = KvDbObjectContextData::cast(c->newInstance().get());
      if (!entry.data) kvrxThrowNotThatKindOfClass(c, KvDbObjectContextData::staticClass());
      const KvResult result = entry.data->readDwgData(filer);
      if (result != eOk) return result;
      sub->entries().push_back(entry);
    }
    subManagers_[name] = std::move(sub);
  }
  return eOk;
}

// --- iterator ------------------------------------------------------------------------------------

KvDbContextDataIterator::KvDbContextDataIterator(const KvDbContextDataSubManager* subManager)
    : entries_(subManager ? &subManager->entries() : nullptr) {}

bool KvDbContextDataIterator::isAtEnd() const { return !entries_ || position_ >= entries_->size(); }

bool KvDbContextDataIterator::advance() {
  if (isAtEnd()) return false;
  ++position_;
  return !isAtEnd();
}

KvDbObjectContextDataPtr KvDbContextDataIterator::currentData() const {
  return isAtEnd() ? KvDbObjectContextDataPtr() : (*entries_)[position_].data;
}
