#include "KvDbLongTransaction.h"

#include <set>
#include <utility>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbEntity.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvIdFiler.h"

namespace {

// Undo operations of the class (after its class tag).
enum UndoOp : int16_t { kRestoreMap = 0, kRestoredMap = 1, kDropMap = 2, kDroppedMap = 3 };

// The temporary layers an edit tries before giving up; the layer table cannot hold more.
constexpr int32_t kMaxRefEditLayers = 1 << 20;

KvStaticRxObject<KvDbBaseLongTransactionPEImpl> gLongTransactionPE;

KvSmartPtr<KvDbLongTransaction> transactionOf(const KvRxObject* object) {
  return kvdbRequireArgument<KvDbLongTransaction>(object);
}

KvDbLongTransactionImpl* implOf(const KvDbLongTransaction* object) {
  return KvDbLongTransactionImpl::of(object);
}

KvSmartPtr<KvDbEntity> openEntity(KvDbObjectId id, KvDb::OpenMode mode, bool openErased = false) {
  const KvDbObjectPtr object = id.openOrThrow(mode, openErased);
  const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  return entity;
}

// A filer that files nothing. The work set's own filers override the reference writes.
class WorkSetFiler : public KvIdFiler {
 public:
  explicit WorkSetFiler(KvDbDatabase* database) : database_(database) {}
  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgR2018;
  }

 private:
  KvDbDatabase* database_;
};

// The objects an added entity depends on (hard owner and hard pointer references) join the set.
class DependentObjectsFiler : public WorkSetFiler {
 public:
  DependentObjectsFiler(std::map<KvDbObjectId, uint8_t>& workSet, KvDbObjectId destination)
      : WorkSetFiler(destination.database()), workSet_(workSet), destination_(destination) {}
  void writeHardOwnerRef(const KvDbObjectId& id) override { depend(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { depend(id); }

 private:
  void depend(const KvDbObjectId& id) {
    KvDbObjectPtr object;
    if (id.isNull() || id.openCore(object, KvDb::openForReading, true) != eOk) return;
    if (object->ownerObjectId() == destination_) return;
    workSet_.emplace(id, uint8_t(0));
  }

  std::map<KvDbObjectId, uint8_t>& workSet_;
  KvDbObjectId destination_;
};

// The owned objects of an entry taken back lose their removed mark, down the whole owned tree.
class OwnedObjectsAddFiler : public WorkSetFiler {
 public:
  OwnedObjectsAddFiler(std::map<KvDbObjectId, uint8_t>& workSet, KvDbDatabase* database)
      : WorkSetFiler(database), workSet_(workSet) {}
  void writeSoftOwnerRef(const KvDbObjectId& id) override { takeBack(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { takeBack(id); }

 private:
  void takeBack(const KvDbObjectId& id) {
    const auto entry = workSet_.find(id);
    if (entry == workSet_.end()) return;
    entry->second &= uint8_t(~KvDbLongTransaction::kRemovedEntry);
    // Ownership is a tree; a damaged drawing may still loop, so each object is walked once.
    if (!visited_.insert(id.stub()).second) return;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) == eOk) object->writeDwgFields(*this);
  }

  std::map<KvDbObjectId, uint8_t>& workSet_;
  std::set<const KvDbStub*> visited_;
};

// The referenced database of the edit: the one attached to the block record of that name in the
// working database; none for an empty name.
KvDbDatabase* referencedDatabase(const KvDbLongTransaction* transaction, const KvString& name) {
  if (name.isEmpty()) return nullptr;
  KvDbDatabase* database = transaction->owningDatabase();
  if (!database) return nullptr;
  KvDbObjectPtr tableObject;
  if (database->blockTableId().openCore(tableObject, KvDb::openForReading) != eOk) return nullptr;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(tableObject.get());
  const KvDbObjectId blockId = table ? table->fetchRecordId(name) : KvDbObjectId();
  KvDbObjectPtr blockObject;
  if (blockId.openCore(blockObject, KvDb::openForReading) != eOk) return nullptr;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockObject.get());
  return block ? block->xrefDatabase() : nullptr;
}

// The name of the block through which the edited block's database is attached to the working
// database; empty when the edited block lies in it.
KvString attachmentName(const KvDbLongTransaction* transaction) {
  const KvDbLongTransactionImpl* t = implOf(transaction);
  KvDbDatabase* origin = t->editedBlock.database();
  if (!origin || origin == transaction->owningDatabase()) return KvString();
  const KvDbObjectId hostBlock = origin->pendingLongTransactionId();
  KvDbObjectPtr block;
  if (hostBlock.openCore(block, KvDb::openForReading, true) != eOk) return KvString();
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(block.get());
  return record ? record->fetchName() : KvString();
}

void writeMap(KvDbUndoFiler& filer, KvDbDatabase* database, const KvDbIdMapping* map) {
  filer.writeBool(map != nullptr);
  if (map) database->writeIdMappingUndo(filer, *map);
}

KvDbIdMappingPtr readMap(KvDbUndoFiler& filer, KvDbDatabase* database, KvDbDatabase* referenced) {
  if (!filer.readBool()) return nullptr;
  const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  database->readIdMappingUndo(filer, *map, database, referenced ? referenced : database);
  return map;
}

// Writes an undo record of the class; null when the database records nothing. The database is
// told to record before the write check: these records step the edit and its referenced drawing
// together, so each must be written even when the object was recorded in this step before, and
// while an undo is applied (the record that steps back the other way).
KvDbUndoFiler* openRecord(KvDbLongTransaction* transaction, int16_t op, const KvString& name) {
  if (KvDbDatabase* database = transaction->owningDatabase())
    database->databaseImpl()->flags_ |= KvDbUndoFlags::kRecordNextChange;
  transaction->requireOpenForWrite(false, true);
  KvDbUndoFiler* filer = transaction->undoRecorder();
  if (!filer) return nullptr;
  filer->writeClassTag(KvDbLongTransaction::staticClass());
  filer->writeInt16(op);
  filer->writeString(name);
  return filer;
}

void stepReferenced(KvDbDatabase* referenced, bool undo) {
  if (!referenced) return;
  try {
    if (undo)
      referenced->undo();
    else
      referenced->redo();
  } catch (const KvError& error) {
    // A referenced drawing with nothing to step leaves the edit's own state to go back alone.
    if (error.resultCode() != eUndoOperationNotAvailable) throw;
  }
}

}  // namespace

KvDbObjectId KvDbLongTransactionImpl::insertedBlockId(const KvDbObject* object) {
  if (!object) return KvDbObjectId();
  const KvRxObjectPtr found =
      object->dynamicClass()->getExtension(KvDbBaseBlockRefPE::staticClass());
  const auto* pe = static_cast<const KvDbBaseBlockRefPE*>(found.get());
  return pe ? pe->blockRecordId(object) : KvDbObjectId();
}

KvRxClass* KvDbLongTransaction::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbLongTransaction::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbLongTransaction::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

void KvDbLongTransaction::registerClass() {
  kvdbRegisterBuiltinClass(kBuiltinNumber, &KvDbLongTransaction::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbLongTransaction::unregisterClass() { kvdbUnregisterBuiltinClass(kBuiltinNumber); }

KvRxObjectPtr KvDbLongTransaction::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbLongTransaction(), kvAdopt);
}

KvSmartPtr<KvDbLongTransaction> KvDbLongTransaction::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbLongTransaction>(kBuiltinNumber);
}

KvDbLongTransaction::KvDbLongTransaction() : KvDbObject(new KvDbLongTransactionImpl()) {}

KvDbLongTransaction::~KvDbLongTransaction() = default;

KvDbLongTransactionImpl* KvDbLongTransaction::transactionImpl() const { return implOf(this); }

int32_t KvDbLongTransaction::kind() const {
  requireOpenForRead();
  return implOf(this)->kind;
}

void KvDbLongTransaction::setKind(int32_t kind) {
  requireOpenForWrite();
  implOf(this)->kind = kind;
}

KvDbObjectId KvDbLongTransaction::editedBlockId() const {
  requireOpenForRead();
  return implOf(this)->editedBlock;
}

void KvDbLongTransaction::setEditedBlockId(KvDbObjectId block) {
  requireOpenForWrite();
  implOf(this)->editedBlock = block;
}

KvDbObjectId KvDbLongTransaction::workSetBlockId() const {
  requireOpenForRead();
  return implOf(this)->destination;
}

void KvDbLongTransaction::putWorkSetBlockId(KvDbObjectId block) {
  requireOpenForWrite();
  implOf(this)->destination = block;
}

KvDbObjectId KvDbLongTransaction::editedReferenceId() const {
  requireOpenForRead();
  return implOf(this)->editedReference;
}

KvDbObjectId KvDbLongTransaction::previousLayerId() const {
  requireOpenForRead();
  return implOf(this)->previousLayer;
}

KvDbIdMappingPtr KvDbLongTransaction::idMap() const {
  requireOpenForRead();
  return implOf(this)->map;
}

void KvDbLongTransaction::setIdMap(KvDbIdMappingPtr map) {
  requireOpenForWrite();
  implOf(this)->map = std::move(map);
}

KvDbObjectId KvDbLongTransaction::savedCurrentLayerId() const {
  requireOpenForRead();
  return implOf(this)->savedCurrentLayer;
}

void KvDbLongTransaction::setSavedCurrentLayerId(KvDbObjectId layer) {
  requireOpenForWrite();
  implOf(this)->savedCurrentLayer = layer;
}

KvResult KvDbLongTransaction::addToWorkSet(KvDbObjectId id) {
  requireOpenForWrite();
  KvDbLongTransactionImpl* t = implOf(this);
  if (id.isNull()) return eNullObjectId;
  if (t->workSet.empty()) return eNoActiveTransactions;
  if (id.database() != owningDatabase()) return eWrongDatabase;
  if (id.objectErased()) return eWasErased;
  // An id that cannot be loaded reads as erased already, so ePermanentlyErased is left for an
  // object lost between these checks and the open below.
  if (!id.canLoad()) return ePermanentlyErased;
  if (id == t->editedReference) return eSelfReference;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return ePermanentlyErased;
  if (!KvSmartPtr<KvDbEntity>::queryFrom(object.get())) return eNotAnEntity;
  const KvDbObjectId owner = object->ownerObjectId();
  if (owner != t->destination && owner != t->editedBlock) return eInvalidOwnerObject;
  if (!t->editedBlock.isNull() &&
      KvDbLongTransactionImpl::insertedBlockId(object.get()) == t->editedBlock)
    return eSelfReference;

  const auto entry = t->workSet.find(id);
  if (entry == t->workSet.end()) {
    uint8_t flags = kPrimaryEntry | kAddedByCaller;
    if (KvDbObjectImpl::of(object.get())->hasState(KvDbObjectState::kNew)) flags |= kWasNew;
    if (owner == t->editedBlock) flags |= kOwnedByEditedBlock;
    t->workSet.emplace(id, flags);
    if (owner != t->editedBlock) {
      KvStaticRxObject<DependentObjectsFiler> filer(t->workSet, t->destination);
      object->writeDwgFields(filer);
    }
  } else {
    entry->second &= uint8_t(~kRemovedEntry);
    KvStaticRxObject<OwnedObjectsAddFiler> filer(t->workSet, owningDatabase());
    object->writeDwgFields(filer);
  }
  return eOk;
}

void KvDbLongTransaction::putWorkSetEntry(KvDbObjectId id, uint8_t flags) {
  if (id.isNull()) throw KvError(eNullObjectId);
  requireOpenForWrite();
  implOf(this)->workSet[id] = flags;
}

void KvDbLongTransaction::removeFromWorkSet(KvDbObjectId id) {
  requireOpenForWrite();
  auto& workSet = implOf(this)->workSet;
  const auto entry = workSet.find(id);
  if (entry == workSet.end()) throw KvError(eKeyNotFound);
  entry->second |= kRemovedEntry;
}

uint8_t KvDbLongTransaction::workSetFlags(KvDbObjectId id) const {
  requireOpenForRead();
  const auto& workSet = implOf(this)->workSet;
  const auto entry = workSet.find(id);
  return entry == workSet.end() ? 0 : entry->second;
}

bool KvDbLongTransaction::workSetHas(KvDbObjectId id, bool includeRemovedAndErased) const {
  requireOpenForRead();
  const auto& workSet = implOf(this)->workSet;
  const auto entry = workSet.find(id);
  if (entry == workSet.end()) return false;
  if (includeRemovedAndErased) return true;
  return !(entry->second & kRemovedEntry) && !id.objectErased();
}

size_t KvDbLongTransaction::workSetSize() const {
  requireOpenForRead();
  return implOf(this)->workSet.size();
}

KvSmartPtr<KvDbLongTransWorkSetIterator> KvDbLongTransaction::newWorkSetIterator(
    bool includeRemoved, bool includeNotPrimary) const {
  requireOpenForRead();
  const auto& workSet = implOf(this)->workSet;
  KvSmartPtr<KvDbLongTransWorkSetIterator> it =
      KvRxObjectImpl<KvDbLongTransWorkSetIteratorImpl>::createObject(
          std::vector<std::pair<KvDbObjectId, uint8_t>>(workSet.begin(), workSet.end()));
  it->start(includeRemoved, includeNotPrimary);
  return it;
}

KvResult KvDbLongTransaction::eraseHook(bool erasing) {
  if (erasing) implOf(this)->map = nullptr;
  return KvDbObject::eraseHook(erasing);
}

void KvDbLongTransaction::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  if (filer.filerKind() != KvDb::kUndoFiler) return;
  const KvDbLongTransactionImpl* t = implOf(this);
  filer.writeInt32(int32_t(t->workSet.size()));
  for (const auto& entry : t->workSet)
    filer.writeSoftPointerRef(entry.first);
  for (const auto& entry : t->workSet)
    filer.writeUInt8(entry.second);
  filer.writeSoftPointerRef(t->editedBlock);
  filer.writeSoftPointerRef(t->destination);
  filer.writeSoftPointerRef(t->editedReference);
  filer.writeSoftPointerRef(t->previousLayer);
  filer.writeInt32(t->kind);
}

void KvDbLongTransaction::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  if (filer.filerKind() != KvDb::kUndoFiler) return;
  KvDbLongTransactionImpl* t = implOf(this);
  t->workSet.clear();
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eInvalidInput);
  std::vector<KvDbObjectId> ids;
  ids.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readHardPointerRef(id);
    ids.push_back(id);
  }
  for (const KvDbObjectId& id : ids)
    t->workSet[id] = filer.readUInt8();
  filer.readSoftPointerRef(t->editedBlock);
  filer.readSoftPointerRef(t->destination);
  filer.readSoftPointerRef(t->editedReference);
  filer.readSoftPointerRef(t->previousLayer);
  t->kind = filer.readInt32();
}

void KvDbLongTransaction::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != staticClass()) {
    KvDbObject::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  const int16_t op = filer->readInt16();
  const KvString name = filer->readString();
  KvDbDatabase* database = owningDatabase();
  KvDbDatabase* referenced = referencedDatabase(this, name);
  KvDbLongTransactionImpl* t = implOf(this);
  switch (op) {
    case kRestoreMap: {
      stepReferenced(referenced, true);
      t->map = readMap(*filer, database, referenced);
      openRecord(this, kRestoredMap, name);
      break;
    }
    case kRestoredMap:
    case kDropMap: {
      if (KvDbUndoFiler* redo =
              openRecord(this, op == kRestoredMap ? kRestoreMap : kDroppedMap, name))
        writeMap(*redo, database, t->map.get());
      t->map = nullptr;
      stepReferenced(referenced, op == kDropMap);
      break;
    }
    case kDroppedMap: {
      stepReferenced(referenced, false);
      t->map = readMap(*filer, database, referenced);
      openRecord(this, kDropMap, name);
      break;
    }
    default:
      throw KvError(eInvalidInput);
  }
}

// --- the steps of the edit ---------------------------------------------------------------------

void KvDbLongTransactionImpl::setEditedReference(KvDbLongTransaction* transaction,
                                                 KvDbObjectId reference) {
  transaction->requireOpenForWrite();
  KvDbLongTransactionImpl* t = implOf(transaction);
  t->editedReference = reference;
  if (!reference.canLoad()) {
    t->previousLayer = KvDbObjectId();
    return;
  }
  const KvSmartPtr<KvDbEntity> entity = openEntity(reference, KvDb::openForWriting);
  t->previousLayer = entity->layerObjectId();
  KvDbDatabase* database = transaction->owningDatabase();
  const KvDbSymbolTablePtr layers =
      KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get());
  KvString layerName;
  {
    KvDbObjectPtr previous;
    if (t->previousLayer.openCore(previous, KvDb::openForReading, true) == eOk)
      if (const auto record = KvDbSymbolTableRecord::query(previous.get()))
        layerName = record->fetchName();
  }
  KvString name;
  for (int32_t n = 0;; ++n) {
    if (n >= kMaxRefEditLayers) throw KvError(eOutOfRange);
    name.setFormatted(u"%ls-RefEdit%d", layerName.wideText(), n);
    if (!layers->containsName(name)) break;
  }
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(name);
  layer->putLocked(true);
  const KvDbObjectId layerId = layers->addRecord(layer.get());
  entity->putLayerId(layerId, true, true);
  if (!t->map) return;
  for (const KvDbCloneIdPair& pair : kvdbLivePairs(*t->map)) {
    const auto entry = t->workSet.find(pair.value);
    if (entry == t->workSet.end() || !(entry->second & KvDbLongTransaction::kPrimaryEntry))
      continue;
    openEntity(pair.key, KvDb::openForWriting)->putVisibility(1, true);
  }
}

void KvDbLongTransactionImpl::restoreEditedReference(KvDbLongTransaction* transaction) {
  KvDbLongTransactionImpl* t = implOf(transaction);
  if (!t->editedReference.canLoad()) return;
  const KvSmartPtr<KvDbEntity> entity = openEntity(t->editedReference, KvDb::openForWriting);
  const KvDbObjectId temporary = entity->layerObjectId();
  entity->putLayerId(t->previousLayer, true, true);
  KvDbObjectPtr layer;
  if (temporary != t->previousLayer && temporary.openCore(layer, KvDb::openForWriting) == eOk)
    layer->setErased(true);
}

void KvDbLongTransactionImpl::showOriginals(KvDbLongTransaction* transaction) {
  KvDbLongTransactionImpl* t = implOf(transaction);
  if (!t->map) return;
  for (const KvDbCloneIdPair& pair : kvdbLivePairs(*t->map)) {
    const auto entry = t->workSet.find(pair.value);
    if (entry == t->workSet.end() || !(entry->second & KvDbLongTransaction::kPrimaryEntry) ||
        (entry->second & KvDbLongTransaction::kSourceShown))
      continue;
    openEntity(pair.key, KvDb::openForWriting, true)->putVisibility(0, true);
  }
}

void KvDbLongTransactionImpl::eraseWorkSet(KvDbLongTransaction* transaction, bool mode) {
  KvDbLongTransactionImpl* t = implOf(transaction);
  const std::vector<std::pair<KvDbObjectId, uint8_t>> entries(t->workSet.begin(), t->workSet.end());
  for (const auto& [id, flags] : entries) {
    const bool removed = flags & KvDbLongTransaction::kRemovedEntry;
    const bool added = flags & KvDbLongTransaction::kAddedByCaller;
    if (!mode && removed) continue;
    if (mode && removed && added) continue;
    if (mode && added && !(flags & KvDbLongTransaction::kWasNew)) continue;
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting, true) != eOk) continue;
    if (!object->isMarkedErased()) object->setErased(true);
  }
}

void KvDbLongTransactionImpl::restoreCurrentLayer(KvDbLongTransaction* transaction) {
  KvDbLongTransactionImpl* t = implOf(transaction);
  if (t->kind != KvDbLongTransaction::kXrefDatabase || t->savedCurrentLayer.isNull() ||
      t->savedCurrentLayer.objectErased() || !t->map)
    return;
  KvDbDatabase* database = t->destination.database();
  if (!database) return;
  KvDbCloneIdPair pair;
  pair.key = database->fetchCLAYER();
  if (t->map->lookup(pair) && pair.cloned) database->assignCLAYER(t->savedCurrentLayer);
}

void KvDbLongTransactionImpl::recordMapRestoreStep(KvDbLongTransaction* transaction) {
  if (KvDbUndoFiler* filer = openRecord(transaction, kRestoreMap, attachmentName(transaction)))
    writeMap(*filer, transaction->owningDatabase(), implOf(transaction)->map.get());
}

void KvDbLongTransactionImpl::recordMapDropStep(KvDbLongTransaction* transaction) {
  openRecord(transaction, kDropMap, attachmentName(transaction));
}

// --- the iterator ------------------------------------------------------------------------------

void KvDbLongTransWorkSetIteratorImpl::start(bool includeRemoved, bool includeNotPrimary) {
  includeRemoved_ = includeRemoved;
  includeNotPrimary_ = includeNotPrimary;
  position_ = 0;
  skip();
}

void KvDbLongTransWorkSetIteratorImpl::step() {
  if (done()) return;
  ++position_;
  skip();
}

KvDbObjectId KvDbLongTransWorkSetIteratorImpl::objectId() const {
  return done() ? KvDbObjectId() : entries_[position_].first;
}

bool KvDbLongTransWorkSetIteratorImpl::currentIsErased() const {
  return !done() && entries_[position_].first.objectErased();
}

bool KvDbLongTransWorkSetIteratorImpl::currentIsRemoved() const {
  return currentFlags() & KvDbLongTransaction::kRemovedEntry;
}

bool KvDbLongTransWorkSetIteratorImpl::currentIsPrimary() const {
  return currentFlags() & KvDbLongTransaction::kPrimaryEntry;
}

bool KvDbLongTransWorkSetIteratorImpl::passes(uint8_t flags) const {
  return (includeNotPrimary_ || (flags & KvDbLongTransaction::kPrimaryEntry)) &&
         (includeRemoved_ || !(flags & KvDbLongTransaction::kRemovedEntry));
}

void KvDbLongTransWorkSetIteratorImpl::skip() {
  while (!done() && !passes(entries_[position_].second))
    ++position_;
}

// ---- the base protocol extension ---------------------------------------------------------------

KvDbObjectId KvDbBaseLongTransactionPEImpl::workSetBlockId(const KvRxObject* transaction) const {
  return transactionOf(transaction)->workSetBlockId();
}

KvRxObject* KvDbBaseLongTransactionPEImpl::databaseOf(const KvRxObject* transaction) const {
  const KvSmartPtr<KvDbLongTransaction> object = transactionOf(transaction);
  object->requireOpenForRead();
  return object->owningDatabase();
}

bool KvDbBaseLongTransactionPEImpl::workSetContains(const KvRxObject* transaction,
                                                    KvDbObjectId id) const {
  return transactionOf(transaction)->workSetContains(id);
}

KvSmartPtr<KvRxIterator> KvDbBaseLongTransactionPEImpl::newWorkSetIterator(
    const KvRxObject* transaction, bool includeRemoved, bool includeSecondary) const {
  return KvRxObjectImpl<LongTransWorkSetIteratorWrapper>::createObject(
      transactionOf(transaction)->newWorkSetIterator(includeRemoved, includeSecondary),
      includeRemoved, includeSecondary);
}

void kvdbAttachLongTransactionPE() {
  KvDbLongTransaction::staticClass()->addExtension(KvDbBaseLongTransactionPE::staticClass(),
                                                   &gLongTransactionPE);
}

void kvdbDetachLongTransactionPE() {
  if (KvRxClass* c = KvDbLongTransaction::staticClass())
    c->removeExtension(KvDbBaseLongTransactionPE::staticClass());
}
