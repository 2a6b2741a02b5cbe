// Check-in of a long transaction: the edited objects are copied back into the edited block in
// one copy, so references among them translate together; each copy then takes the identity of
// the object it stands for, so that references from outside the edit still reach it; the
// references inside the copies and inside the superseded objects are translated to match, and
// the edited block takes the draw order the copies had.
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "KvApLongTransactionManagerImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLongTransaction.h"
#include "KvDbObjectUndo.h"
#include "KvDbSortentsTable.h"
#include "KvDbXrefResolve.h"
#include "KvError.h"

namespace {

using Flags = KvDbLongTransaction;
using WorkSet = std::map<KvDbObjectId, uint8_t>;

uint8_t flagsIn(const WorkSet& workSet, KvDbObjectId id, bool* held = nullptr) {
  const auto found = workSet.find(id);
  if (held) *held = found != workSet.end();
  return found == workSet.end() ? 0 : found->second;
}

class CombinedIdMappingIterator;

}  // namespace

// A map of the check-in's own: one database as source and destination, pairs kept in source-id
// order, a pair recorded again for a source replacing the earlier one. It lives on the stack of
// the check-in, so references to it count nothing.
class KvApLongTransactionManagerImpl::CombinedIdMapping : public KvStaticRxObject<KvDbIdMapping> {
 public:
  CombinedIdMapping(KvDbDatabase* database, int32_t context, int32_t policy)
      : database_(database), context_(context), policy_(policy) {}

  void record(const KvDbCloneIdPair& pair) override {
    if (pair.key.isNull()) throw KvError(eNullObjectId);
    pairs_[pair.key] = pair;
  }
  bool lookup(KvDbCloneIdPair& pair) const override {
    const auto found = pairs_.find(pair.key);
    if (pair.key.isNull() || found == pairs_.end()) return false;
    pair = found->second;
    return true;
  }
  bool forget(KvDbObjectId sourceId) override { return pairs_.erase(sourceId) != 0; }
  KvSmartPtr<KvDbIdMappingIter> createIterator() const override;
  KvDbDatabase* destinationDatabase() const override { return database_; }
  void setDestinationDatabase(KvDbDatabase* database) override { database_ = database; }
  KvDbDatabase* sourceDatabase() const override { return database_; }
  KvDbObjectId contextBlockId() const override { return KvDbObjectId(); }
  int32_t cloneContext() const override { return context_; }
  int32_t duplicatePolicy() const override { return policy_; }
  void setSourceDatabase(KvDbDatabase* database) override { database_ = database; }
  void setContextBlockId(KvDbObjectId) override {}
  void setCloneContext(int32_t context) override { context_ = context; }
  void setDuplicatePolicy(int32_t policy) override { policy_ = policy; }

  void clear() { pairs_.clear(); }
  const std::map<KvDbObjectId, KvDbCloneIdPair>& pairs() const { return pairs_; }

 private:
  std::map<KvDbObjectId, KvDbCloneIdPair> pairs_;
  KvDbDatabase* database_;
  int32_t context_;
  int32_t policy_;
};

namespace {

// Walks a combined map in source-id order. The map must outlive it.
class CombinedIdMappingIterator : public KvDbIdMappingIter {
 public:
  using Pairs = std::map<KvDbObjectId, KvDbCloneIdPair>;
  explicit CombinedIdMappingIterator(const Pairs& pairs) : pairs_(&pairs), at_(pairs.begin()) {}
  void rewind() override { at_ = pairs_->begin(); }
  bool current(KvDbCloneIdPair& pair) const override {
    if (at_ == pairs_->end()) return false;
    pair = at_->second;
    return true;
  }
  void advance() override {
    if (at_ == pairs_->end()) throw KvError(eOutOfRange);
    ++at_;
  }
  bool atEnd() const override { return at_ == pairs_->end(); }

 private:
  const Pairs* pairs_;
  Pairs::const_iterator at_;
};

}  // namespace

KvSmartPtr<KvDbIdMappingIter> KvApLongTransactionManagerImpl::CombinedIdMapping::createIterator()
    const {
  return KvRxObjectImpl<CombinedIdMappingIterator>::createObject(pairs_);
}

// The translation filer of the identity exchange: a reference that the current map pairs gives
// its clone, and an owner reference so met is noted (and, with the swap flag, exchanges the
// identities of the two objects at once); every reference that changed is remembered for the
// undo record.
class KvApLongTransactionManagerImpl::SwappingFiler : public KvDbXlateFilerImpl {
 public:
  explicit SwappingFiler(CombinedIdMapping& map) : KvDbXlateFilerImpl(map, false), map_(&map) {}

  void use(CombinedIdMapping& map, bool swap) {
    map_ = &map;
    swap_ = swap;
    setMap(map);
  }

  void readSoftOwnerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readSoftOwnerRef(id);
    id = translate(id, true);
  }
  void readHardOwnerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readHardOwnerRef(id);
    id = translate(id, true);
  }
  void readSoftPointerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readSoftPointerRef(id);
    id = translate(id, false);
  }
  void readHardPointerRef(KvDbObjectId& id) override {
    KvDbUndoXlateFiler::readHardPointerRef(id);
    id = translate(id, false);
  }

  std::map<KvDbObjectId, KvDbObjectId> swappedPairs;
  std::vector<KvDbObjectId> ownedIds;

 private:
  KvDbObjectId translate(KvDbObjectId id, bool owner) {
    KvDbCloneIdPair pair{id};
    if (!id.isNull() && map_->lookup(pair)) {
      if (pair.value != id) swappedPairs[id] = pair.value;
      if (owner) {
        if (swap_ && !pair.value.isNull())
          id.openOrThrow(KvDb::openForWriting, true)->swapIdentityWith(pair.value, true, true);
        ownedIds.push_back(id);
      }
      return pair.value;
    }
    return id.database() == map_->destinationDatabase() ? id : KvDbObjectId();
  }

  CombinedIdMapping* map_;
  bool swap_ = false;
};

// --- the steps ----------------------------------------------------------------------------------

void KvApLongTransactionManagerImpl::restoreDrawOrder(KvDbObjectId blockId) {
  KvDbObjectPtr block;
  if (blockId.openCore(block, KvDb::openForReading) != eOk) return;
  const KvDbObjectId extensions = block->extensionDictionaryId();
  if (extensions.isNull()) return;
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::cast(extensions.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) return;
  if (dictionary->hasKey(KvString(u"ACAD_SORTENTS")))
    dictionary->removeKey(KvString(u"ACAD_SORTENTS"));
  dictionary->renameKey(KvString(u"ACAD_REFEDIT"), KvString(u"ACAD_SORTENTS"));
}

std::vector<KvDbCloneIdPair> KvApLongTransactionManagerImpl::collectMapPairs(
    const KvDbLongTransaction& transaction) {
  const KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(&transaction);
  return t->map ? kvdbLivePairs(*t->map) : std::vector<KvDbCloneIdPair>();
}

bool KvApLongTransactionManagerImpl::workSetIsEmpty(const KvDbLongTransaction& transaction) {
  for (const auto& [id, flags] : KvDbLongTransactionImpl::of(&transaction)->workSet)
    if ((flags & Flags::kPrimaryEntry) && !(flags & Flags::kRemovedEntry) && !id.objectErased())
      return false;
  return true;
}

void KvApLongTransactionManagerImpl::copyWorkSetBack(KvDbLongTransaction& transaction,
                                                     const KvArray<KvDbObjectId>& live) {
  KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(&transaction);
  KvDbDatabase* destination = transaction.owningDatabase();
  KvDbDatabase* origin = t->editedBlock.database();
  const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  transaction.setIdMap(map);
  if (t->kind == KvDbLongTransaction::kSameDatabase) {
    origin->copyObjectsDeep(live, t->editedBlock, *map);
  } else {
    destination->copyObjectsForOtherDatabase(live, t->editedBlock, *map, 5);
  }
  // The edited block is filed again and its watchers hear of its new contents.
  const KvDbObjectPtr edited = t->editedBlock.openOrThrow(KvDb::openForWriting);
  edited->downgradeToRead();
  edited->upgradeToWrite();
}

KvArray<KvDbObjectId> KvApLongTransactionManagerImpl::collectDrawOrder(
    const KvDbLongTransaction& transaction) {
  const KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(&transaction);
  KvArray<KvDbObjectId> order;
  for (const auto& [id, flags] : t->workSet)
    if ((flags & (Flags::kPrimaryEntry | Flags::kAddedByCaller)) &&
        !(flags & Flags::kOwnedByEditedBlock))
      order.pushBack(id);
  KvDbObjectPtr object;
  if (t->destination.openCore(object, KvDb::openForReading) == eOk) {
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(object.get());
    const KvSmartPtr<KvDbSortentsTable> table =
        block ? block->sortentsTable(false, KvDb::openForReading) : nullptr;
    // The destination's draw order went aside to "ACAD_REFEDIT" at check-out; without a table
    // of the edit the order stays empty.
    if (!table) return KvArray<KvDbObjectId>();
    table->sortIntoDrawOrder(order);
  }
  KvArray<KvDbObjectId> copies;
  for (const KvDbObjectId& clone : order) {
    const KvDbObjectId copy = t->map ? kvdbCloneIdOf(*t->map, clone) : KvDbObjectId();
    const KvDbObjectId id = copy.isNull() ? clone : copy;
    if (!id.objectErased()) copies.pushBack(id);
  }
  return copies;
}

void KvApLongTransactionManagerImpl::applyDrawOrder(KvDbObjectId editedBlock,
                                                    const KvArray<KvDbObjectId>& order,
                                                    const CombinedIdMapping& copyToSource) {
  KvArray<KvDbObjectId> ids;
  for (const KvDbObjectId& id : order) {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, true) != eOk) continue;
    if (object->ownerObjectId() != editedBlock) continue;
    KvDbCloneIdPair pair{id};
    ids.pushBack(copyToSource.lookup(pair) && !pair.value.isNull() ? pair.value : id);
  }
  if (ids.isEmpty()) return;
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecord::query(editedBlock.openOrThrow(KvDb::openForWriting).get());
  if (!block) return;
  if (const KvSmartPtr<KvDbSortentsTable> table = block->sortentsTable(true, KvDb::openForWriting))
    table->applyRelativeOrder(ids);
}

void KvApLongTransactionManagerImpl::swapIdentities(
    SwappingFiler& filer, CombinedIdMapping& sourceToCopy, CombinedIdMapping& copyToSource,
    KvDbObjectId copy, const std::vector<KvDbCloneIdPair>& checkOutPairs,
    const KvDbLongTransaction& transaction, std::set<KvDbObjectId>& handled) {
  const KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(&transaction);
  filer.ownedIds.clear();
  KvDbCloneIdPair found{copy};
  if (!copyToSource.lookup(found) || found.value.isNull() || found.value == copy) return;
  const KvDbObjectId source = found.value;
  const KvDbObjectPtr edited = copy.openOrThrow(KvDb::openForWriting, true);
  const KvDbObjectPtr superseded = source.openOrThrow(KvDb::openForWriting, true);
  handled.insert(copy);
  handled.insert(source);
  // From here the edited version carries the source's id and the superseded one the copy's.
  edited->swapIdentityWith(source, false, false);

  filer.use(sourceToCopy, false);
  filer.swappedPairs.clear();
  filer.translateObject(*superseded);
  KvDbDatabase* database = superseded->owningDatabase();
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database))
    db->flags_ |= KvDbUndoFlags::kRecordNextChange;
  superseded->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = superseded->undoRecorder()) {
    KvDbIdTranslation pairs(filer.swappedPairs.begin(), filer.swappedPairs.end());
    kvdbRecordIdTranslationUndo(recorder, pairs);
  }
  filer.use(copyToSource, false);
  filer.translateObject(*edited);

  // The owned objects the two translations met follow their owners.
  const std::vector<KvDbObjectId> owned = filer.ownedIds;
  for (const KvDbObjectId& o : owned) {
    KvDbObjectId clone;
    for (const KvDbCloneIdPair& pair : checkOutPairs)
      if (pair.key == o) clone = pair.value;
    if (clone.isNull()) continue;
    bool held = false;
    const uint8_t flags = flagsIn(t->workSet, clone, &held);
    const KvDbObjectId copy2 = t->map ? kvdbCloneIdOf(*t->map, clone) : KvDbObjectId();
    if (!held || copy2.isNull() || handled.count(copy2)) continue;
    if (!(flags & Flags::kAddedByCaller)) {
      swapIdentities(filer, sourceToCopy, copyToSource, copy2, checkOutPairs, transaction, handled);
    } else {
      KvDbCloneIdPair back{clone};
      for (const KvDbCloneIdPair& pair : checkOutPairs)
        if (pair.value == clone) back.key = pair.key;
      if (back.key.isNull() || back.key == clone) continue;
      back.key.openOrThrow(KvDb::openForWriting, true)->swapIdentityWith(copy2, false, false);
    }
  }
}

void KvApLongTransactionManagerImpl::mergeCheckIn(const std::vector<KvDbCloneIdPair>& checkOutPairs,
                                                  KvDbLongTransaction& transaction) {
  KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(&transaction);
  KvDbIdMapping& checkInMap = *t->map;
  KvDbDatabase* origin = checkInMap.destinationDatabase();
  origin->startTransaction();
  try {
    const KvArray<KvDbObjectId> order = collectDrawOrder(transaction);
    CombinedIdMapping sourceToCopy(origin, checkInMap.cloneContext(), checkInMap.duplicatePolicy());
    CombinedIdMapping copyToSource(origin, checkInMap.cloneContext(), checkInMap.duplicatePolicy());
    for (const KvDbCloneIdPair& out : checkOutPairs) {
      if (out.key == t->editedBlock || out.key.objectErased()) continue;
      KvDbCloneIdPair in{out.value};
      if (!out.value.isNull() && checkInMap.lookup(in) && !in.value.isNull()) {
        sourceToCopy.record({out.key, in.value, in.cloned, true, false});
        copyToSource.record({in.value, out.key, in.cloned, true, false});
        continue;
      }
      const uint8_t flags = flagsIn(t->workSet, out.value);
      if (!out.cloned || !(flags & Flags::kPrimaryEntry)) continue;
      if ((flags & Flags::kRemovedEntry) || out.value.objectErased()) {
        out.key.openOrThrow(KvDb::openForWriting)->setErased(true);
      } else if (!(flags & Flags::kSourceShown)) {
        const KvSmartPtr<KvDbEntity> source = KvDbEntity::cast(out.key.openOrThrow().get());
        if (source && source->fetchVisibility() == 1) {
          source->upgradeToWrite();
          source->putVisibility(0, true);
        }
      }
    }

    KvStaticRxObject<SwappingFiler> filer(copyToSource);
    std::set<KvDbObjectId> handled;
    const WorkSet entries = t->workSet;
    for (const auto& [clone, flags] : entries) {
      if (!(flags & Flags::kPrimaryEntry)) continue;
      const KvDbObjectId copy = kvdbCloneIdOf(checkInMap, clone);
      if (!copy.isNull() && !handled.count(copy))
        swapIdentities(filer, sourceToCopy, copyToSource, copy, checkOutPairs, transaction,
                       handled);
    }
    sourceToCopy.clear();
    filer.use(copyToSource, false);
    for (const auto& [clone, flags] : entries) {
      if (flags & Flags::kOwnedByEditedBlock) continue;
      const KvDbObjectId copy = kvdbCloneIdOf(checkInMap, clone);
      if (copy.isNull()) continue;
      if (flags & Flags::kAddedByCaller) {
        // An object the edit added has no source: only its references are translated.
        filer.translateObject(*copy.openOrThrow(KvDb::openForWriting, true));
      } else if (flags & Flags::kPrimaryEntry) {
        KvDbCloneIdPair pair{copy};
        if (copyToSource.lookup(pair) && pair.value != copy)
          copy.openOrThrow(KvDb::openForWriting, true)->setErased(true);
      }
    }
    for (const KvDbCloneIdPair& pair : kvdbLivePairs(checkInMap)) {
      if (pair.value.isNull() || pair.value.objectErased() || pair.value == t->editedBlock)
        continue;
      if (flagsIn(t->workSet, pair.key) & Flags::kPrimaryEntry) continue;
      if (handled.count(pair.value)) continue;
      filer.translateObject(*pair.value.openOrThrow(KvDb::openForWriting));
    }
    applyDrawOrder(t->editedBlock, order, copyToSource);
    origin->endTransaction();
  } catch (...) {
    origin->abortTransaction();
    throw;
  }
}

KvResult KvApLongTransactionManagerImpl::checkIn(KvDbObjectId transactionId, KvDbIdMapping*,
                                                 bool keepObjects) {
  if (transactionId.isNull()) return eInvalidInput;
  KvDbDatabase* destination = transactionId.database();
  if (!destination) return eInvalidInput;
  destination->startTransaction();
  try {
    const KvDbLongTransactionPtr transaction =
        openTransaction(transactionId, KvDb::openForWriting);
    KvDbLongTransactionImpl* t = KvDbLongTransactionImpl::of(transaction.get());
    detachDatabaseReactor(destination);
    for (KvApLongTransactionReactor* r : std::vector(reactors_))
      r->beginCheckIn(*transaction);
    KvArray<KvDbObjectId> live;
    for (const auto& [id, flags] : t->workSet)
      if ((flags & Flags::kPrimaryEntry) &&
          !(flags & (Flags::kRemovedEntry | Flags::kOwnedByEditedBlock)) && !id.objectErased())
        live.pushBack(id);
    KvDbDatabase* origin =
        t->map && t->map->sourceDatabase() ? t->map->sourceDatabase() : t->editedBlock.database();
    if (!origin) kvThrowError(eNoDatabase);
    const std::vector<KvDbCloneIdPair> pairs = collectMapPairs(*transaction);
    KvDbLongTransactionImpl::recordMapRestoreStep(transaction.get());
    if (t->kind != KvDbLongTransaction::kSameDatabase && origin->transactionDepth() == 0)
      origin->startUndoStep();
    origin->startTransaction();
    try {
      if (!workSetIsEmpty(*transaction)) {
        copyWorkSetBack(*transaction, live);
        mergeCheckIn(pairs, *transaction);
        KvDbLongTransactionImpl::restoreCurrentLayer(transaction.get());
      } else {
        // Every copy went during the edit: so do their sources.
        for (const KvDbCloneIdPair& pair : pairs)
          if (!pair.value.isNull() && (flagsIn(t->workSet, pair.value) & Flags::kPrimaryEntry))
            pair.key.openOrThrow(KvDb::openForWriting)->setErased(true);
      }
      origin->endTransaction();
    } catch (...) {
      origin->abortTransaction();
      throw;
    }
    if (!keepObjects) KvDbLongTransactionImpl::eraseWorkSet(transaction.get(), false);
    for (KvApLongTransactionReactor* r : std::vector(reactors_))
      r->endCheckIn(*transaction);
    if (t->kind == KvDbLongTransaction::kXrefDatabase) kvdbXrefRemergeDatabase(origin);
    restoreDrawOrder(t->destination);
    KvDbLongTransactionImpl::restoreEditedReference(transaction.get());
    destination->setLongTransaction(nullptr);
    transaction->setErased(true);
    destination->endTransaction();
    return eOk;
  } catch (const KvError& error) {
    destination->abortTransaction();
    keepWatching(destination, transactionId);
    return error.resultCode();
  } catch (const std::exception& error) {
    destination->abortTransaction();
    keepWatching(destination, transactionId);
    warnUnexpected(destination, error.what());
    return eInvalidInput;
  } catch (...) {
    destination->abortTransaction();
    keepWatching(destination, transactionId);
    warnUnexpected(destination, "an exception of an unknown kind");
    return eInvalidInput;
  }
}
