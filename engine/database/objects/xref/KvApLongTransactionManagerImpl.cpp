#include "KvApLongTransactionManagerImpl.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLongTransaction.h"
#include "KvDbSortentsTable.h"
#include "KvDbXrefResolve.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxServices.h"

namespace {

// The draw-order table of a block, or null.
KvSmartPtr<KvDbSortentsTable> sortents(KvDbObjectId blockId, bool create) {
  KvDbObjectPtr object;
  if (blockId.openCore(object, KvDb::openForWriting) != eOk) return nullptr;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(object.get());
  return block ? block->sortentsTable(create, KvDb::openForWriting) : nullptr;
}

// Moves the destination's draw order aside while the edit runs ("ACAD_SORTENTS" to
// "ACAD_REFEDIT"), and back.
KvSmartPtr<KvDbDictionary> extensionsOf(KvDbObjectId blockId) {
  const KvDbObjectPtr block = blockId.openOrThrow();
  const KvDbObjectId extensions = block->extensionDictionaryId();
  if (extensions.isNull()) return nullptr;
  return KvDbDictionary::cast(extensions.openOrThrow(KvDb::openForWriting).get());
}

void parkDrawOrder(KvDbObjectId blockId) {
  if (const auto dictionary = extensionsOf(blockId))
    dictionary->renameKey(KvString(u"ACAD_SORTENTS"), KvString(u"ACAD_REFEDIT"));
}

// The clones take the draw order their sources had.
void copyDrawOrder(const KvArray<KvDbObjectId>& copies, KvDbIdMapping& map,
                   KvDbObjectId destination) {
  if (copies.isEmpty()) throw KvError(eInvalidIndex);
  const KvDbObjectId sourceBlock = copies[0].openOrThrow()->ownerObjectId();
  const KvSmartPtr<KvDbSortentsTable> order = sortents(sourceBlock, false);
  if (!order) return;
  KvArray<KvDbObjectId> sorted = copies;
  order->sortIntoDrawOrder(sorted);
  KvArray<KvDbObjectId> clones;
  for (const KvDbObjectId& id : sorted) {
    const KvDbObjectId clone = kvdbCloneIdOf(map, id);
    if (!clone.isNull()) clones.pushBack(clone);
  }
  if (const KvSmartPtr<KvDbSortentsTable> target = sortents(destination, true))
    target->applyRelativeOrder(clones);
}

// A checked-out copy of a reference to an overlay: the overlay's block is marked so that it
// is not resolved further while the edit runs.
void holdOverlayResolution(KvDbObjectId clone) {
  const KvDbObjectId inserted = KvDbLongTransactionImpl::insertedBlockId(clone.openOrThrow().get());
  if (inserted.isNull()) return;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(inserted.openOrThrow().get());
  if (!block || !block->isOverlaidReference()) return;
  block->upgradeToWrite();
  KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(block.get());
  impl->statusWord_ = uint16_t(impl->statusWord_ | KvDbBlockStatus::kNoFurtherResolution);
}

int32_t bindType(KvDbDatabase* database) {
  try {
    const KvSmartPtr<KvResBuf> value = database->readSysVar(KvString(u"BINDTYPE"));
    return value ? value->int16Value() : 0;
  } catch (const KvError&) {
    return 0;
  }
}

}  // namespace

KvDbLongTransactionPtr KvApLongTransactionManagerImpl::openTransaction(KvDbObjectId id,
                                                                       KvDb::OpenMode mode) {
  const KvDbObjectPtr object = id.openOrThrow(mode);
  const KvDbLongTransactionPtr transaction = KvDbLongTransaction::query(object.get());
  if (!transaction)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbLongTransaction::staticClass());
  return transaction;
}

void KvApLongTransactionManagerImpl::warnUnexpected(KvDbDatabase* database, const char* what) {
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (host)
    host->reportWarningText(KvString(u"Long transaction: ") + KvString(what, kvCodePageUtf8));
}

// --- reactors ----------------------------------------------------------------------------------

void KvApLongTransactionReactor::beginCheckOut(KvDbLongTransaction&, KvArray<KvDbObjectId>&) {}
void KvApLongTransactionReactor::endCheckOut(KvDbLongTransaction&) {}
void KvApLongTransactionReactor::beginCheckIn(KvDbLongTransaction&) {}
void KvApLongTransactionReactor::endCheckIn(KvDbLongTransaction&) {}
void KvApLongTransactionReactor::abortLongTransaction(KvDbLongTransaction&) {}

// New objects of the destination block join the work set while the edit runs.
class KvApLongTransactionManagerImpl::DatabaseReactor
    : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void objectAdded(const KvDbDatabase* database, const KvDbObject* object) override {
    if (!database || !object) return;
    const KvRxObject* current = database->longTransaction();
    const auto* transaction = dynamic_cast<const KvDbLongTransaction*>(current);
    if (!transaction || object->id().isNull()) return;
    const KvDbLongTransactionPtr open = openTransaction(transaction->id(), KvDb::openForWriting);
    if (object->ownerObjectId() == open->workSetBlockId()) open->addToWorkSet(object->id());
  }
};

void KvApLongTransactionManagerImpl::detachDatabaseReactor(KvDbDatabase* database) {
  if (database) database->removeReactor(databaseReactor_.get());
}

// A check-in that failed leaves the edit running: objects added to the destination block must
// still join its work set, or the next check-in would leave them behind.
void KvApLongTransactionManagerImpl::keepWatching(KvDbDatabase* destination,
                                                  KvDbObjectId transactionId) {
  if (transactionId.isNull() || transactionId.objectErased()) return;
  KvDbObjectPtr object;
  if (transactionId.openCore(object, KvDb::openForReading) != eOk ||
      !KvDbLongTransaction::query(object.get()))
    return;
  destination->removeReactor(databaseReactor_.get());
  destination->addReactor(databaseReactor_.get());
}

KvApLongTransactionManagerImpl::KvApLongTransactionManagerImpl()
    : databaseReactor_(std::make_unique<DatabaseReactor>()) {}

std::vector<KvRxClass*> KvApLongTransactionManagerImpl::filteredClasses() const {
  // Proxies are never checked out. Their classes are registered by the I/O module, which may load
  // after this manager.
  std::vector<KvRxClass*> classes = classFilter_;
  for (uint16_t number : {KvDbBuiltinType::kProxyObject, KvDbBuiltinType::kProxyEntity})
    if (KvRxClass* c = kvdbBuiltinClass(number)) classes.push_back(c);
  return classes;
}

KvApLongTransactionManagerImpl::~KvApLongTransactionManagerImpl() = default;

void KvApLongTransactionManagerImpl::addReactor(KvApLongTransactionReactor* reactor) {
  if (reactor && std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end())
    reactors_.push_back(reactor);
}

void KvApLongTransactionManagerImpl::removeReactor(KvApLongTransactionReactor* reactor) {
  reactors_.erase(std::remove(reactors_.begin(), reactors_.end(), reactor), reactors_.end());
}

KvResult KvApLongTransactionManagerImpl::addClassFilter(KvRxClass* c) {
  if (!c) return eNullObjectPointer;
  if (c == KvDbObject::staticClass() || c == KvDbEntity::staticClass()) return eWrongObjectType;
  if (std::find(classFilter_.begin(), classFilter_.end(), c) == classFilter_.end())
    classFilter_.push_back(c);
  return eOk;
}

bool KvApLongTransactionManagerImpl::isFiltered(const KvRxClass* c) const {
  const std::vector<KvRxClass*> classes = filteredClasses();
  return c && std::find(classes.begin(), classes.end(), c) != classes.end();
}

KvResult KvApLongTransactionManagerImpl::checkOutObject(KvDbObjectId id, KvDbObjectId& editedBlock,
                                                        KvDbIdMapping& excluded) {
  if (id.isNull()) return eNullObjectId;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk ||
      !object->isKindOf(KvDbEntity::staticClass()))
    return eNotAnEntity;
  const KvDbObjectId owner = object->ownerObjectId();
  if (editedBlock.isNull()) {
    if (owner.isNull()) return eInvalidOwnerObject;
    editedBlock = owner;
  }
  if (owner != editedBlock) return eInvalidOwnerObject;
  for (const KvRxClass* filtered : filteredClasses()) {
    if (object->isKindOf(filtered)) {
      KvDbCloneIdPair pair;
      pair.key = id;
      excluded.record(pair);
      return eLongTransReferenceError;
    }
  }
  return eOk;
}

void KvApLongTransactionManagerImpl::notifyAbort(KvDbLongTransaction& transaction) {
  for (KvApLongTransactionReactor* r : std::vector(reactors_))
    r->abortLongTransaction(transaction);
}

KvResult KvApLongTransactionManagerImpl::endLongTransaction(KvResult code,
                                                            KvDbLongTransaction* transaction) {
  KvDbDatabase* database = transaction->owningDatabase();
  if (database) database->removeReactor(databaseReactor_.get());
  notifyAbort(*transaction);
  if (database && database->longTransaction() == transaction) database->setLongTransaction(nullptr);
  transaction->upgradeToWrite();
  transaction->setErased(true);
  return code;
}

KvResult KvApLongTransactionManagerImpl::checkOut(KvDbObjectId& transactionId,
                                                  KvArray<KvDbObjectId>& ids,
                                                  KvDbObjectId destinationBlock,
                                                  KvDbIdMapping& excluded,
                                                  KvDbObjectId blockReference) {
  transactionId = KvDbObjectId();
  if (ids.isEmpty() || !destinationBlock.canLoad()) return eInvalidInput;
  KvDbDatabase* destination = destinationBlock.database();
  if (!destination->pendingLongTransactionId().isNull()) return eWrongDatabase;

  KvDbObjectId editedBlock;
  bool anyExcluded = false;
  for (const KvDbObjectId& id : ids) {
    if (id.isNull()) continue;
    const KvResult r = checkOutObject(id, editedBlock, excluded);
    if (r == eLongTransReferenceError)
      anyExcluded = true;
    else if (r != eOk)
      return r;
  }
  if (anyExcluded) return eLongTransReferenceError;

  KvDbDatabase* origin = editedBlock.database();
  const KvDbLongTransactionPtr transaction = KvDbLongTransaction::createInstance();
  int32_t kind = KvDbLongTransaction::kOtherDatabase;
  if (origin == destination)
    kind = KvDbLongTransaction::kSameDatabase;
  else if (origin && origin->pendingLongTransactionId().database() == destination)
    kind = KvDbLongTransaction::kXrefDatabase;
  transaction->setKind(kind);
  transaction->setEditedBlockId(editedBlock);
  transaction->putWorkSetBlockId(destinationBlock);
  const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  transaction->setIdMap(map);

  destination->startTransaction();
  transactionId = destination->addObject(transaction.get());
  try {
    for (KvApLongTransactionReactor* r : std::vector(reactors_))
      r->beginCheckOut(*transaction, ids);
    bool vetoed = false;
    for (KvApLongTransactionReactor* r : reactors_) {
      vetoed = vetoed || r->veto;
      r->veto = false;
    }
    if (vetoed) {
      destination->endTransaction();
      endLongTransaction(eVetoed, transaction.get());
      transactionId = KvDbObjectId();
      return eVetoed;
    }

    KvArray<KvDbObjectId> copies;
    KvArray<KvDbObjectId> secondary;
    bool afterNull = false;
    bool excludedNow = false;
    KvDbObjectId block;
    for (const KvDbObjectId& id : ids) {
      if (id.isNull()) {
        afterNull = true;
        continue;
      }
      const KvResult r = checkOutObject(id, block, excluded);
      if (r == eLongTransReferenceError) excludedNow = true;
      if (r != eOk) {
        if (r == eLongTransReferenceError || r == eNullObjectId) continue;
        destination->endTransaction();
        return endLongTransaction(r, transaction.get());
      }
      if (excludedNow) continue;
      (afterNull ? secondary : copies).pushBack(id);
    }
    if (excludedNow) {
      destination->endTransaction();
      return endLongTransaction(eLongTransReferenceError, transaction.get());
    }

    KvDbLongTransactionImpl::recordMapDropStep(transaction.get());
    destination->setLongTransaction(transaction.get());
    parkDrawOrder(destinationBlock);

    if (kind == KvDbLongTransaction::kSameDatabase) {
      if (!copies.isEmpty()) destination->copyObjectsDeep(copies, destinationBlock, *map);
    } else {
      origin->startUndoStep();
      origin->startTransaction();
      try {
        if (kind == KvDbLongTransaction::kXrefDatabase) kvdbXrefSeparateDatabase(origin);
        if (!copies.isEmpty())
          destination->copyObjectsForOtherDatabase(copies, destinationBlock, *map,
                                                   bindType(destination) != 0 ? 1 : 4);
        origin->endTransaction();
      } catch (...) {
        origin->abortTransaction();
        throw;
      }
    }
    copyDrawOrder(copies, *map, destinationBlock);

    for (const KvDbObjectId& id : secondary)
      transaction->putWorkSetEntry(
          id, KvDbLongTransaction::kPrimaryEntry | KvDbLongTransaction::kOwnedByEditedBlock);
    for (const KvDbObjectId& id : copies) {
      const KvDbObjectId clone = kvdbCloneIdOf(*map, id);
      if (clone.isNull()) continue;
      const KvDbObjectPtr source = id.openOrThrow();
      const bool invisible = KvDbEntity::cast(source.get())->fetchVisibility() == 1;
      transaction->putWorkSetEntry(clone, invisible ? 0x21 : 0x01);
      if (!KvDbLongTransactionImpl::insertedBlockId(source.get()).isNull())
        holdOverlayResolution(clone);
    }
    for (const KvDbCloneIdPair& pair : kvdbLivePairs(*map))
      if (pair.cloned && !pair.value.isNull() && !transaction->workSetHas(pair.value, true))
        transaction->putWorkSetEntry(pair.value, 0);
    for (KvApLongTransactionReactor* r : std::vector(reactors_))
      r->endCheckOut(*transaction);
    if (kind == KvDbLongTransaction::kXrefDatabase)
      transaction->setSavedCurrentLayerId(destination->fetchCLAYER());
    KvDbLongTransactionImpl::setEditedReference(transaction.get(), blockReference);
    destination->endTransaction();
    destination->addReactor(databaseReactor_.get());
    return eOk;
  } catch (const KvError& error) {
    notifyAbort(*transaction);
    destination->abortTransaction();
    transactionId = KvDbObjectId();
    return error.resultCode();
  } catch (const std::exception& error) {
    notifyAbort(*transaction);
    destination->abortTransaction();
    transactionId = KvDbObjectId();
    warnUnexpected(destination, error.what());
    return eInvalidInput;
  } catch (...) {
    notifyAbort(*transaction);
    destination->abortTransaction();
    transactionId = KvDbObjectId();
    warnUnexpected(destination, "an exception of an unknown kind");
    return eInvalidInput;
  }
}

void KvApLongTransactionManagerImpl::abortLongTransaction(KvDbObjectId transactionId,
                                                          bool keepObjects) {
  const KvDbLongTransactionPtr transaction = openTransaction(transactionId, KvDb::openForWriting);
  KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(transaction.get());
  KvDbDatabase* origin = t->editedBlock.database();
  if (t->kind == KvDbLongTransaction::kXrefDatabase && origin) origin->startUndoStep();
  KvDbLongTransactionImpl::showOriginals(transaction.get());
  KvDbLongTransactionImpl::recordMapRestoreStep(transaction.get());
  if (!keepObjects) KvDbLongTransactionImpl::eraseWorkSet(transaction.get(), true);
  restoreDrawOrder(t->destination);
  KvDbLongTransactionImpl::restoreEditedReference(transaction.get());
  const int32_t kind = t->kind;
  endLongTransaction(eOk, transaction.get());
  if (kind == KvDbLongTransaction::kXrefDatabase && origin) kvdbXrefRemergeDatabase(origin);
}

KvApLongTransactionManagerImpl* kvApLongTransactionManager() {
  return dynamic_cast<KvApLongTransactionManagerImpl*>(kvapLongTransactionManager().get());
}

void kvdbProvideFullLongTransactionManager() {
  kvrxProvideService(kvApLongTransactionManagerService,
                     KvRxObjectImpl<KvApLongTransactionManagerImpl>::createObject().get());
}

void kvdbWithdrawFullLongTransactionManager() {
  if (!kvrxServiceDictionary()) return;
  // The core's plain manager answers again while the core stays loaded.
  kvrxProvideService(kvApLongTransactionManagerService,
                     KvRxObjectImpl<KvApLongTransactionManager>::createObject().get());
}
