// The database's partial undo records besides its variables, and their replay.
#include "KvDbDatabaseUndo.h"

#include <memory>
#include <utility>
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarSet.h"
#include "KvDbDxfValueKind.h"
#include "KvDbEntity.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayoutServices.h"
#include "KvDbLoadSteps.h"
#include "KvDbObjectImpl.h"
#include "KvDbSubentPath.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTileMode.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxEvent.h"
#include "KvString.h"
#include "KvSysVarDrawingHeld.h"

namespace {

using namespace KvDbDatabaseUndoCode;

// The tables whose record names an external reference's state covers, in record order.
std::vector<KvDbObjectId> xrefStateTables(KvDbDatabase* database) {
  return {database->blockTableId(), database->dimStyleTableId(), database->linetypeTableId()};
}

// Layout blocks stay out of the state: they are the xref database's own spaces.
bool leftOutOfXrefState(const KvDbSymbolTableRecord* record) {
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(record);
  return block && block->isLayout();
}

template <class Fn>
void forEachLiveRecord(KvDbObjectId tableId, KvDb::OpenMode mode, Fn&& fn) {
  if (tableId.isNull()) return;
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDbSymbolTableRecord> record = it->openRecord(mode);
    if (record && !leftOutOfXrefState(record.get())) fn(record.get());
  }
}

// A record of an external drawing that depends on it is merged into the host: the host's table
// owns it. One that does not is the drawing's own again. The state holds no owner, so the flag
// decides; owning every record by the host whatever the flag would leave a redo of a separation
// with the records still in the host's tables.
void replayXrefState(KvDbDatabase& database, KvDbUndoFiler& filer) {
  KvDbDatabase* xref = filer.readDatabase();
  if (!xref) return;
  database.recordXrefStateUndo(xref);
  const std::vector<KvDbObjectId> own = xrefStateTables(xref);
  const std::vector<KvDbObjectId> host = xrefStateTables(&database);
  for (size_t t = 0; t < own.size(); ++t) {
    forEachLiveRecord(own[t], KvDb::openForWriting, [&](KvDbSymbolTableRecord* record) {
      const bool dependent = filer.readBool();
      const KvString name = filer.readString();
      KvDbSymbolTableRecordImpl* impl = KvDbSymbolTableRecordImpl::of(record);
      const uint8_t flags = impl->flagBits();
      const uint8_t wanted = dependent ? uint8_t(flags | KvDbRecordFlags::kXrefDependent)
                                       : uint8_t(flags & ~KvDbRecordFlags::kXrefDependent);
      if (wanted != flags) {
        record->requireOpenForWrite(true, true);
        impl->putFlagBits(wanted);
      }
      const KvDbObjectId owner = dependent && !host[t].isNull() ? host[t] : own[t];
      if (record->ownerObjectId() != owner) {
        record->requireOpenForWrite(true, true);
        record->assignOwnerId(owner);
      }
      if (record->fetchName().compareCodeUnits(name) != 0) record->putName(name);
    });
  }
}

// Dimension variables hold texts, flags, integers, reals and references; nothing else.
bool isDimVarKind(KvDb::DxfValueKind kind) {
  switch (kind) {
    case KvDb::kBool:
    case KvDb::kInt8:
    case KvDb::kInt16:
    case KvDb::kInt32:
    case KvDb::kInt64:
    case KvDb::kReal:
    case KvDb::kAngle:
      return true;
    default:
      return kvdbIsTextKind(kind) || kvdbIsReferenceKind(kind);
  }
}

void writeDimVarValue(KvDbUndoFiler& filer, const KvResBuf& value, KvDbDatabase* database) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(value.groupCode());
  switch (kind) {
    case KvDb::kBool:
      filer.writeBool(value.boolValue());
      return;
    case KvDb::kInt8:
      filer.writeInt8(int8_t(value.int8Value()));
      return;
    case KvDb::kInt16:
      filer.writeInt16(value.int16Value());
      return;
    case KvDb::kInt32:
      filer.writeInt32(value.intValue());
      return;
    case KvDb::kInt64:
      filer.writeInt64(value.int64Value());
      return;
    case KvDb::kReal:
    case KvDb::kAngle:
      filer.writeDouble(value.doubleValue());
      return;
    default:
      if (kvdbIsTextKind(kind))
        filer.writeString(value.stringValue());
      else
        filer.writeObjectId(value.objectIdValue(database));
      return;
  }
}

KvResBufPtr readDimVarValue(KvDbUndoFiler& filer, int32_t code) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
  switch (kind) {
    case KvDb::kBool:
      return KvResBuf::createWithBool(code, filer.readBool());
    case KvDb::kInt8:
      return KvResBuf::createWithInt8(code, filer.readInt8());
    case KvDb::kInt16:
      return KvResBuf::createWithInt16(code, filer.readInt16());
    case KvDb::kInt32: {
      KvResBufPtr value = KvResBuf::create(code);
      value->storeInt32(filer.readInt32());
      return value;
    }
    case KvDb::kInt64:
      return KvResBuf::createWithInt64(code, filer.readInt64());
    case KvDb::kReal:
    case KvDb::kAngle:
      return KvResBuf::createWithReal(code, filer.readDouble());
    default:
      if (kvdbIsTextKind(kind)) return KvResBuf::createWithString(code, filer.readString());
      if (kvdbIsReferenceKind(kind))
        return KvResBuf::createWithObjectId(code, filer.readObjectId());
      // Only this program writes the record, and never with such a code.
      kvThrowError(eInvalidInput);
  }
}

// --- entity moves between block records ------------------------------------------------------

struct MovedEntity {
  KvDbObjectId owner;
  KvDbObjectId entity;
  int32_t position;
};

constexpr uint8_t kMoveFlagBit = 0x02;

KvSmartPtr<KvDbBlockTableRecord> openBlock(KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting, true);
  KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  return block;
}

KvSmartPtr<KvDbEntity> openEntity(KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting, true);
  KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  return entity;
}

void setMoveFlag(KvDbBlockTableRecord* block, bool flag) {
  KvDbSymbolTableRecordImpl* impl = KvDbSymbolTableRecordImpl::of(block);
  const uint8_t bits = impl->flagBits();
  impl->putFlagBits(flag ? uint8_t(bits | kMoveFlagBit) : uint8_t(bits & ~kMoveFlagBit));
}

// The graphics cache learns of a move from the node of the block that takes the entity, else of
// the block it leaves, else of the entity itself.
void announceEntityMove(KvDbObject* to, KvDbObject* from, KvDbEntity* entity) {
  KvGsCache* node = KvDbObjectImpl::of(to)->graphicsNode();
  if (!node && from) node = KvDbObjectImpl::of(from)->graphicsNode();
  if (!node) node = KvDbObjectImpl::of(entity)->graphicsNode();
  if (auto* target = dynamic_cast<KvDbGsEntityMoveTarget*>(node))
    target->entityMoved(entity->id(), from ? from->id() : KvDbObjectId(), to->id());
}

void writeMoves(KvDbUndoFiler& filer, KvDbObjectId block, bool flag,
                const std::vector<MovedEntity>& moves) {
  filer.writeHardPointerRef(block);
  filer.writeBool(flag);
  filer.writeInt32(int32_t(moves.size()));
  for (const MovedEntity& m : moves) {
    filer.writeObjectId(m.owner);
    filer.writeObjectId(m.entity);
    filer.writeInt32(m.position);
  }
}

// The count comes from the record; the moves grow as they are read, so a count beyond the
// record fails on the record's end.
std::vector<MovedEntity> readMoves(KvDbUndoFiler& filer, KvDbObjectId& block, bool& flag) {
  filer.readHardPointerRef(block);
  flag = filer.readBool();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eInvalidInput);
  std::vector<MovedEntity> moves;
  for (int32_t i = 0; i < count; ++i) {
    MovedEntity m;
    m.owner = filer.readObjectId();
    m.entity = filer.readObjectId();
    m.position = filer.readInt32();
    moves.push_back(m);
  }
  return moves;
}

// Code 431: the entities go back to their owners at their positions.
void replayEntityMove(KvDbDatabase& database, KvDbUndoFiler& filer) {
  KvDbObjectId blockId;
  bool flag = false;
  const std::vector<MovedEntity> moves = readMoves(filer, blockId, flag);
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockId);
  block->requireOpenForWrite(false, true);
  const bool currentFlag =
      (KvDbSymbolTableRecordImpl::of(block.get())->flagBits() & kMoveFlagBit) != 0;
  if (KvDbUndoFiler* redo = kvdbOpenDatabaseUndoRecord(&database, kEntityMoveAgain)) {
    std::vector<MovedEntity> again;
    for (const MovedEntity& m : moves)
      again.push_back({openEntity(m.entity)->ownerObjectId(), m.entity, m.position});
    writeMoves(*redo, blockId, currentFlag, again);
  }
  KvDbBlockTableRecordImpl* into = KvDbBlockTableRecordImpl::of(block.get());
  for (const MovedEntity& m : moves) {
    setMoveFlag(block.get(), flag);
    const KvSmartPtr<KvDbEntity> entity = openEntity(m.entity);
    entity->requireOpenForWrite(false, true);
    if (m.owner == blockId) {
      if (into->indexAmongLive(m.entity) == m.position) continue;
      into->removeEntityId(m.entity);
      into->restoreAt(m.position, m.entity);
      continue;
    }
    const KvSmartPtr<KvDbBlockTableRecord> owner = openBlock(m.owner);
    owner->requireOpenForWrite(false, true);
    if (into->indexAmongLive(m.entity) >= 0) into->removeEntityId(m.entity);
    entity->assignOwnerId(m.owner);
    KvDbBlockTableRecordImpl::of(owner.get())->restoreAt(m.position, m.entity);
    announceEntityMove(owner.get(), block.get(), entity.get());
  }
}

// Code 432: the block record takes the entities over again.
void replayEntityMoveAgain(KvDbUndoFiler& filer) {
  KvDbObjectId blockId;
  bool flag = false;
  const std::vector<MovedEntity> moves = readMoves(filer, blockId, flag);
  std::vector<KvDbObjectId> entities;
  for (const MovedEntity& m : moves)
    entities.push_back(m.entity);
  kvdbTakeOverEntities(blockId, flag, entities);
}

// Code 2: the layout that was current becomes current again through the layouts' own switch,
// which records code 2 for redo. Left for model space, the paper-space block that was active
// then is made active again.
void replayLayoutSwitch(KvDbDatabase& database, KvDbObjectId layout, KvDbObjectId paperBlock) {
  bool switched = false;
  if (!layout.isNull()) {
    const KvSmartPtr<KvDbObject> object = layout.openOrThrow(KvDb::openForReading, true);
    switched = kvdbRunObjectStep(kvdbMakeLayoutCurrentStep, object.get(), 0);
  }
  if (!switched) {
    // Without the layouts' library only TILEMODE can switch; without a layout to compare, the
    // recorded switch can only have been the other way.
    const KvDbObjectId model = database.modelSpaceBlockId();
    const bool tileMode = layout.isNull() || model.isNull()
                              ? !database.fetchTILEMODE()
                              : layout == database.layoutOfBlock(model);
    database.assignTILEMODE(tileMode);
  }
  if (paperBlock.isNull() || !database.fetchTILEMODE() ||
      paperBlock == database.paperSpaceBlockId())
    return;
  const KvSmartPtr<KvDbBlockTable> table =
      KvDbBlockTable::query(database.blockTableId().openOrThrow(KvDb::openForReading).get());
  if (!table) kvThrowError(eNotThatKindOfClass);
  kvdbActivatePaperSpaceBlock(table.get(), paperBlock);
}

// --- external references and long transactions ----------------------------------------------

// Bits of an id pair's flags in the id-mapping form.
constexpr int32_t kPairCloned = 1 << 27;
constexpr int32_t kPairOwnerTranslated = 1 << 26;
constexpr int32_t kPairPrimary = 1 << 25;
// The block record's status bit that its state record leaves out.
constexpr uint16_t kXrefStateIgnoredStatus = 0x80;

// Code 5: the block record takes its recorded state back, after recording the present one.
void replayBlockXrefState(KvDbDatabase& database, KvDbUndoFiler& filer) {
  const KvDbObjectId blockId = filer.readObjectId();
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockId);
  kvdbRecordBlockXrefState(blockId);
  block->requireOpenForWrite(false, true);
  KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(block.get());
  const uint8_t flags = filer.readUInt8();
  const uint16_t status = uint16_t(uint16_t(filer.readInt16()) & ~kXrefStateIgnoredStatus);
  KvDbDatabase* xref = filer.readDatabase();
  // Attaching resolves the block and takes the drawing's base point and units: the replay puts
  // back the recorded state instead.
  const KvGePoint3d origin = impl->origin_;
  const int16_t units = impl->insertUnits_;
  block->setXrefDatabase(xref);
  impl->putFlagBits(flags);
  impl->statusWord_ = status;
  impl->origin_ = origin;
  impl->insertUnits_ = units;
  if (!xref) return;
  KvDbDatabaseImpl* x = xref->databaseImpl();
  x->pendingLongTransactionId_ = filer.readObjectId();
  if (!filer.readBool()) {
    x->pendingLongTransaction_.release();
    return;
  }
  auto mapping = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  database.readIdMappingUndo(filer, *mapping, &database, xref);
  x->pendingLongTransaction_ = std::move(mapping);
}

// Code 12: the transfer that ended is pending again; its end is recorded for redo.
void replayIdMapping(KvDbDatabase& database, KvDbUndoFiler& filer) {
  KvDbDatabaseImpl* impl = database.databaseImpl();
  auto mapping = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  database.readIdMappingUndo(filer, *mapping, impl->pendingLongTransactionId_.owningDatabase(),
                             &database);
  impl->pendingLongTransaction_ = std::move(mapping);
  kvdbRecordLongTransactionEnd(&database);
}

void replaySysVarEvent(KvDbDatabase& database, KvDbUndoFiler& filer, bool willChange) {
  const KvSmartPtr<KvRxEvent> service = kvrxEventService();
  if (!service) return;
  const KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(service.get());
  if (!events) return;
  const KvString name = filer.readString();
  if (willChange)
    events->notifyVariableChanging(&database, name);
  else
    events->notifyVariableChanged(&database, name);
}

}  // namespace

KvDbUndoFiler* kvdbOpenDatabaseUndoRecord(KvDbDatabase* database, int16_t code) {
  database->requireOpenForWrite(false, true);
  KvDbUndoFiler* filer = database->partialUndoFiler();
  if (!filer) return nullptr;
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(code);
  return filer;
}

void KvDbDatabase::setFileVersion(KvDb::DwgVersion version, int32_t maintenance) {
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(this, kFileVersion)) {
    filer->writeInt16(int16_t(dbImpl_->fileVersion_));
    filer->writeInt16(int16_t(dbImpl_->fileMaintenance_));
  }
  dbImpl_->fileVersion_ = version;
  dbImpl_->fileMaintenance_ = maintenance;
}

void KvDbDatabase::recordXrefStateUndo(KvDbDatabase* xrefDatabase) {
  if (!xrefDatabase || xrefDatabase == this) return;
  KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(this, kXrefState);
  if (!filer) return;
  filer->writeDatabase(xrefDatabase);
  for (const KvDbObjectId table : xrefStateTables(xrefDatabase))
    kvdbWriteRecordNames(table, *filer);
}

void KvDbDatabase::recordDimVarsUndo(const KvResBuf* chain) {
  // Refused before anything is written, so that no record is left half made.
  for (const KvResBuf* b = chain; b; b = b->nextInChain().get())
    if (b->groupCode() == 0 || !isDimVarKind(kvdbGroupCodeKind(b->groupCode())))
      throw KvError_InvalidResBuf();
  KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(this, kDimVars);
  if (!filer) return;
  for (const KvResBuf* b = chain; b; b = b->nextInChain().get()) {
    filer->writeInt16(int16_t(b->groupCode()));
    writeDimVarValue(*filer, *b, this);
  }
  filer->writeInt16(0);
}

void KvDbDatabase::applyDimVarsUndo(KvDbUndoFiler* filer) {
  KvDbDimVarSet& vars = dbImpl_->header_.dim;
  KvResBufPtr head;
  KvResBuf* tail = nullptr;
  for (int16_t code = filer->readInt16(); code != 0; code = filer->readInt16()) {
    KvResBufPtr current = vars.valueByGroupCode(code);
    const KvResBufPtr value = readDimVarValue(*filer, code);
    vars.setByGroupCode(code, value.get(), this);
    // The current value goes into the redo record in the form the record holds.
    if (!current) continue;
    KvResBufPtr old = KvResBuf::create(code);
    const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
    if (kvdbIsTextKind(kind))
      old->storeString(current->stringValue());
    else if (kvdbIsReferenceKind(kind))
      old->storeObjectId(current->objectIdValue(this));
    else if (kind == KvDb::kReal || kind == KvDb::kAngle)
      old->storeDouble(current->doubleValue());
    else if (kind == KvDb::kBool)
      old->storeBool(current->int16Value() != 0);
    else if (kind == KvDb::kInt8)
      old->storeInt8(int8_t(current->int16Value()));
    else
      old->storeInt16(current->int16Value());
    if (tail)
      tail = tail->linkNext(old.get()).get();
    else
      head = old, tail = old.get();
  }
  if (head) recordDimVarsUndo(head.get());
}

void KvDbDatabase::setLongTransaction(KvRxObject* transaction) {
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(this, kLongTransaction))
    filer->writeHeldObject(dbImpl_->longTransaction_.get());
  dbImpl_->longTransaction_ = KvRxObjectPtr(transaction);
}

KvRxObject* KvDbDatabase::longTransaction() const { return dbImpl_->longTransaction_.get(); }

void KvDbDatabase::setPendingLongTransaction(KvDbIdMappingPtr mapping) {
  dbImpl_->pendingLongTransactionId_ = mapping ? mapping->contextBlockId() : KvDbObjectId();
  dbImpl_->pendingLongTransaction_ = std::move(mapping);
}

KvDbIdMappingPtr KvDbDatabase::pendingLongTransaction() const {
  return dbImpl_->pendingLongTransaction_;
}

KvDbObjectId KvDbDatabase::pendingLongTransactionId() const {
  return dbImpl_->pendingLongTransactionId_;
}

void KvDbDatabase::recordIdMappingUndo(const KvDbIdMapping& mapping) {
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(this, kIdMapping))
    writeIdMappingUndo(*filer, mapping);
}

// Pairs travel as ids, which the undo filer keeps valid within the process; the host holds the
// external database, so both outlive the records that name their objects.
void KvDbDatabase::writeIdMappingUndo(KvDbUndoFiler& filer, const KvDbIdMapping& mapping) {
  filer.writeInt32(mapping.cloneContext());
  filer.writeInt32(mapping.duplicatePolicy());
  filer.writeObjectId(mapping.contextBlockId());
  for (const KvDbCloneIdPair& pair : kvdbLivePairs(mapping)) {
    // A null key ends the list.
    if (pair.key.isNull()) continue;
    filer.writeObjectId(pair.key);
    filer.writeObjectId(pair.value);
    filer.writeInt32((pair.cloned ? kPairCloned : 0) |
                     (pair.ownerTranslated ? kPairOwnerTranslated : 0) |
                     (pair.primary ? kPairPrimary : 0) |
                     int32_t(pair.key.stub()->flags() & KvDbStubFlags::kRedirected));
  }
  filer.writeObjectId(KvDbObjectId());
}

void KvDbDatabase::readIdMappingUndo(KvDbUndoFiler& filer, KvDbIdMapping& mapping,
                                     KvDbDatabase* host, KvDbDatabase* external) {
  mapping.setSourceDatabase(external);
  mapping.setDestinationDatabase(host);
  mapping.setCloneContext(filer.readInt32());
  mapping.setDuplicatePolicy(filer.readInt32());
  mapping.setContextBlockId(filer.readObjectId());
  // Every pair comes from the record, so the record's end bounds the loop.
  for (KvDbObjectId key = filer.readObjectId(); !key.isNull(); key = filer.readObjectId()) {
    KvDbCloneIdPair pair{key, filer.readObjectId()};
    const int32_t flags = filer.readInt32();
    pair.cloned = (flags & kPairCloned) != 0;
    pair.ownerTranslated = (flags & kPairOwnerTranslated) != 0;
    pair.primary = (flags & kPairPrimary) != 0;
    // The key stood in for its copy when the mapping was recorded: it does so again, as long
    // as it still knows that copy.
    if ((flags & KvDbStubFlags::kRedirected) &&
        key.stub()->attachedValue(KvDbStubFlags::kRedirectTarget))
      key.stub()->setFlags(KvDbStubFlags::kRedirected);
    else
      key.stub()->clearFlags(KvDbStubFlags::kRedirected);
    mapping.record(pair);
  }
}

void kvdbRecordBlockXrefState(KvDbObjectId blockRecord) {
  KvDbDatabase* database = blockRecord.owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  const KvSmartPtr<KvDbObject> object = blockRecord.openOrThrow(KvDb::openForReading, true);
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  if (!block)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbBlockTableRecord::staticClass());
  KvDbDatabase* xref = block->xrefDatabase();
  if (xref) {
    std::vector<KvSmartPtr<KvDbDatabase>>& kept = database->databaseImpl()->keptXrefDatabases_;
    bool listed = false;
    for (const KvSmartPtr<KvDbDatabase>& d : kept)
      listed = listed || d.get() == xref;
    if (!listed) kept.emplace_back(xref);
  }
  KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(database, kBlockXrefState);
  if (!filer) return;
  const KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(block.get());
  filer->writeObjectId(blockRecord);
  filer->writeUInt8(impl->flagBits());
  filer->writeInt16(int16_t(impl->statusWord_ & ~kXrefStateIgnoredStatus));
  filer->writeDatabase(xref);
  if (!xref) return;
  const KvDbDatabaseImpl* x = xref->databaseImpl();
  filer->writeObjectId(x->pendingLongTransactionId_);
  filer->writeBool(x->pendingLongTransaction_ != nullptr);
  if (x->pendingLongTransaction_) database->writeIdMappingUndo(*filer, *x->pendingLongTransaction_);
}

void kvdbRecordLongTransactionEnd(KvDbDatabase* database) {
  kvdbOpenDatabaseUndoRecord(database, kLongTransactionEnd);
}

void kvdbFinishPendingLongTransaction(KvDbDatabase* database) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  const KvDbIdMappingPtr mapping = impl->pendingLongTransaction_;
  if (!mapping) return;
  database->recordIdMappingUndo(*mapping);
  // The objects the transfer brought over no longer stand in for their copies, and the host's
  // tables no longer list this drawing's records.
  for (const KvDbCloneIdPair& pair : kvdbLivePairs(*mapping))
    if (!pair.key.isNull() && !pair.key.objectErased())
      pair.key.stub()->clearFlags(KvDbStubFlags::kRedirected);
  KvDbDatabase* host = mapping->destinationDatabase();
  if (host && host != database) {
    for (const KvDbObjectId table :
         {host->blockTableId(), host->linetypeTableId(), host->dimStyleTableId()})
      if (!table.isNull()) KvDbSymbolTable::detachDatabaseRecords(table, database);
  }
  impl->pendingLongTransaction_.release();
}

void kvdbRecordEntityMove(KvDbObjectId blockRecord, bool flag,
                          const std::vector<KvDbObjectId>& entities,
                          const std::vector<int32_t>& values) {
  if (values.size() < entities.size()) throw KvError_InvalidIndex();
  KvDbDatabase* database = blockRecord.owningDatabase();
  if (!database) kvThrowError(eNoDatabase);
  std::vector<MovedEntity> moves;
  moves.reserve(entities.size());
  for (size_t i = 0; i < entities.size(); ++i)
    moves.push_back({openEntity(entities[i])->ownerObjectId(), entities[i], values[i]});
  openBlock(blockRecord)->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(database, kEntityMove))
    writeMoves(*filer, blockRecord, flag, moves);
}

void kvdbTakeOverEntities(KvDbObjectId blockRecord, bool flag,
                          const std::vector<KvDbObjectId>& entities) {
  const KvSmartPtr<KvDbBlockTableRecord> block = openBlock(blockRecord);
  KvDbBlockTableRecordImpl* into = KvDbBlockTableRecordImpl::of(block.get());
  std::vector<int32_t> positions;
  positions.reserve(entities.size());
  for (const KvDbObjectId id : entities) {
    const KvDbObjectId owner = openEntity(id)->ownerObjectId();
    int32_t position = -1;
    if (owner == blockRecord) {
      position = into->indexAmongLive(id);
    } else if (!owner.isNull()) {
      const KvSmartPtr<KvDbObject> from = owner.openOrThrow(KvDb::openForReading, true);
      if (KvDbBlockTableRecord::query(from.get()))
        position = KvDbBlockTableRecordImpl::of(from.get())->indexAmongLive(id);
    }
    positions.push_back(position);
  }
  const bool previousFlag =
      (KvDbSymbolTableRecordImpl::of(block.get())->flagBits() & kMoveFlagBit) != 0;
  kvdbRecordEntityMove(blockRecord, previousFlag, entities, positions);
  block->requireOpenForWrite(false, true);
  setMoveFlag(block.get(), flag);
  for (const KvDbObjectId id : entities) {
    const KvSmartPtr<KvDbEntity> entity = openEntity(id);
    const KvDbObjectId owner = entity->ownerObjectId();
    if (owner == blockRecord) continue;
    entity->requireOpenForWrite(false, true);
    KvSmartPtr<KvDbObject> from;
    if (!owner.isNull()) {
      from = owner.openOrThrow(KvDb::openForWriting, true);
      if (KvDbBlockTableRecord::query(from.get())) {
        from->requireOpenForWrite(false, true);
        KvDbBlockTableRecordImpl::of(from.get())->removeEntityId(id);
      }
    }
    entity->assignOwnerId(KvDbObjectId());
    into->appendEntity(entity.get());
    announceEntityMove(block.get(), from.get(), entity.get());
  }
}

void kvdbWriteRecordNames(KvDbObjectId table, KvDbUndoFiler& filer) {
  forEachLiveRecord(table, KvDb::openForReading, [&](KvDbSymbolTableRecord* record) {
    filer.writeBool(record->isDependent());
    filer.writeString(record->fetchName());
  });
}

void kvdbRecordLayoutSwitch(KvDbDatabase* database, KvDbObjectId previousLayout,
                            KvDbObjectId previousPaperBlock) {
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(database, kLayoutSwitch)) {
    filer->writeSoftPointerRef(previousLayout);
    filer->writeSoftPointerRef(previousPaperBlock);
  }
}

void kvdbRecordTileModeSwitch(KvDbDatabase* database) {
  if (!database->partialUndoFiler()) return;
  const KvDbObjectId model = database->modelSpaceBlockId();
  const KvDbObjectId paper = database->paperSpaceBlockId();
  const KvDbObjectId left = database->fetchTILEMODE() ? model : paper;
  // A drawing without its space blocks (one being built) has no layout to name.
  const KvDbObjectId layout = left.isNull() ? KvDbObjectId() : database->layoutOfBlock(left);
  kvdbRecordLayoutSwitch(database, layout, paper);
}

void kvdbRecordLayoutPair(KvDbDatabase* database, bool flag, KvDbObjectId first,
                          KvDbObjectId second) {
  if (KvDbUndoFiler* filer =
          kvdbOpenDatabaseUndoRecord(database, flag ? kLayoutPair : kLayoutPairInverse)) {
    filer->writeObjectId(first);
    filer->writeObjectId(second);
  }
}

void kvdbRecordSysVarEvent(KvDbDatabase* database, const KvString& name, bool beforeChange) {
  if (KvDbUndoFiler* filer =
          kvdbOpenDatabaseUndoRecord(database, beforeChange ? kSysVarWillChange : kSysVarChanged))
    filer->writeString(name);
}

bool kvdbReplayDatabaseUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer) {
  using namespace KvDbUndoFlags;
  uint32_t& flags = database.databaseImpl()->flags_;
  switch (code) {
    case kGroupBeginAgain:
      database.recordUndoGroupMark(true);
      return true;
    case kMarkAgain:
      database.recordUndoMark();
      return true;
    case kMark:
      kvdbOpenDatabaseUndoRecord(&database, kMarkAgain);
      if (!(flags & kGroupEndReplayed)) flags &= ~kStepPending;
      return true;
    case kGroupBegin:
      // A group replayed as a whole (its end met first) leaves no group marks behind.
      if (flags & kGroupEndReplayed) {
        flags &= ~kGroupEndReplayed;
        return true;
      }
      kvdbOpenDatabaseUndoRecord(&database, kGroupBeginAgain);
      flags &= ~(kGroupOpen | kStepPending);
      return true;
    case kGroupEnd:
      flags |= kGroupEndReplayed;
      return true;
    case kStepMark:
      // Inside a group replayed whole the mark is left unread. Otherwise the mark is the step
      // the replay has reached; the filer removes the replayed steps itself and only learns
      // the number.
      if (!(flags & kGroupEndReplayed)) filer.setStepNumber(uint32_t(filer.readInt32()));
      return true;
    case kFileVersion: {
      const int16_t version = filer.readInt16();
      const int16_t maintenance = filer.readInt16();
      database.setFileVersion(KvDb::DwgVersion(version), maintenance);
      return true;
    }
    case kLayoutSwitch: {
      const KvDbObjectId layout = filer.readObjectId();
      const KvDbObjectId paperBlock = filer.readObjectId();
      replayLayoutSwitch(database, layout, paperBlock);
      return true;
    }
    case kLayoutPair:
    case kLayoutPairInverse: {
      const KvDbObjectId first = filer.readObjectId();
      const KvDbObjectId second = filer.readObjectId();
      kvdbRecordLayoutPair(&database, code == kLayoutPairInverse, second, first);
      // The record written before an activation is replayed last: the layout named first is
      // current again by now.
      if (code == kLayoutPair) kvdbAnnounceLayoutActivated(&database, first);
      return true;
    }
    case kBlockXrefState:
      replayBlockXrefState(database, filer);
      return true;
    case kDimVars:
      database.applyDimVarsUndo(&filer);
      return true;
    case kLongTransaction:
      database.setLongTransaction(filer.readHeldObject());
      return true;
    case kIdMapping:
      replayIdMapping(database, filer);
      return true;
    case kLongTransactionEnd:
      kvdbFinishPendingLongTransaction(&database);
      return true;
    case kXrefState:
      replayXrefState(database, filer);
      return true;
    case kEntityMove:
      replayEntityMove(database, filer);
      return true;
    case kEntityMoveAgain:
      replayEntityMoveAgain(filer);
      return true;
    case kSysVarChanged:
    case kSysVarWillChange:
      replaySysVarEvent(database, filer, code == kSysVarChanged);
      return true;
    default:
      return kvdbReplayUserValueUndo(database, code, filer);
  }
}
