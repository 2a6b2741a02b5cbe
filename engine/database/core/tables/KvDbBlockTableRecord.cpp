#include "KvDbBlockTableRecord.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbEntity.h"
#include "KvDbFilerController.h"
#include "KvDbObjectIterator.h"
#include "KvDbResidentObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"

using namespace KvDbBlockFlags;
using namespace KvDbBlockStatus;

namespace {

// Undo opcodes of the class.
constexpr int16_t kUndoFullName = 0;
constexpr int16_t kUndoAppend = 1;
constexpr int16_t kUndoReappend = 2;
constexpr int16_t kUndoEntityList = 3;
constexpr int16_t kUndoReferenceAdded = 4;
constexpr int16_t kUndoReferenceReadded = 5;
constexpr int16_t kUndoReferenceRemoved = 6;
constexpr int16_t kUndoReferenceReremoved = 7;

bool startsWithAsterisk(const KvString& name) { return !name.isEmpty() && name[0] == u'*'; }

bool isApplyingUndo(const KvDbDatabase* database) {
  return database && (database->databaseImpl()->flags_ & KvDbUndoFlags::kApplyingUndo);
}

// The block table that owns the record, else the database's; open for write.
KvDbBlockTablePtr openOwningTable(const KvDbBlockTableRecordImpl* r) {
  KvDbObjectPtr owner;
  if (r->ownerId().openCore(owner, KvDb::openForWriting, true) == eOk)
    if (KvDbBlockTablePtr table = KvDbBlockTable::query(owner.get())) return table;
  if (!r->database_) throw KvError(eNoDatabase);
  const KvDbObjectPtr table = r->database_->blockTableId().openOrThrow(KvDb::openForWriting);
  KvDbBlockTablePtr blockTable = KvDbBlockTable::query(table.get());
  if (!blockTable)
    throw KvError_NotThatKindOfClass(table->dynamicClass(), KvDbBlockTable::staticClass());
  return blockTable;
}

KvSmartPtr<KvDbEntity> openMarker(KvDbBlockTableRecord* record, KvDbObjectId& slot,
                                  uint16_t markerType, KvDb::OpenMode mode) {
  // A marker made by a save is taken back with the save's other objects, while the slot, set
  // outside undo recording, still names it: an erased marker is made again.
  if (!slot.isNull() && slot.objectErased()) slot = KvDbObjectId();
  if (!slot.isNull()) {
    KvDbObjectPtr object;
    if (slot.openCore(object, mode) != eOk) return nullptr;
    if (!kvdbDerivesFromBuiltin(object->dynamicClass(), markerType))
      throw KvError_NotThatKindOfClass(object->dynamicClass(), kvdbBuiltinClass(markerType));
    return KvSmartPtr<KvDbEntity>(static_cast<KvDbEntity*>(object.get()));
  }
  KvDbBlockTableRecordImpl* r = record->blockImpl();
  if (!r->database_ || r->id_.isNull()) return nullptr;
  if (!record->isOpenForWrite()) record->upgradeToWrite();
  record->suspendUndoRecording(true);
  try {
    record->requireOpenForWrite();
  } catch (...) {
    record->suspendUndoRecording(false);
    throw;
  }
  record->suspendUndoRecording(false);
  {
    // The new marker is closed before it is opened as asked: left open for write, it could not
    // be written or opened by anyone else.
    const KvRxObjectPtr created = kvdbCreateBuiltinInstance(markerType);
    slot = r->database_->addObject(static_cast<KvDbObject*>(created.get()), r->id_);
  }
  KvDbObjectPtr object;
  if (slot.openCore(object, mode) != eOk) return nullptr;
  return KvSmartPtr<KvDbEntity>(static_cast<KvDbEntity*>(object.get()));
}

}  // namespace

// --- names --------------------------------------------------------------------------------------

bool kvdbNormaliseBlockName(KvString& name, KvString& fullName, KvDb::DwgVersion version) {
  fullName = name;
  if (!startsWithAsterisk(name)) return true;
  const bool old = version <= KvDb::kDwgAC1009;
  KvString upper = name;
  upper.toUpper();
  const KvChar* special[2] = {old ? u"$PAPER_SPACE" : u"*PAPER_SPACE",
                              old ? u"$MODEL_SPACE" : u"*MODEL_SPACE"};
  for (const KvChar* s : special) {
    if (upper.indexOf(s) == 0) {
      name = name.firstChars(KvString(s).length());
      return true;
    }
  }
  if (fullName.length() == 1) {
    name += u'U';
    fullName += u'U';
  }
  int32_t digit = -1;
  for (int32_t i = 0; i < name.length(); ++i) {
    if (name[i] >= u'0' && name[i] <= u'9') {
      digit = i;
      break;
    }
  }
  if (digit == 2) {
    name = name.firstChars(2);
    return true;
  }
  return old;
}

KvDbBlockTableRecordImpl* KvDbBlockTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(record));
}

int32_t KvDbBlockTableRecordImpl::findInvalidNameChar(const KvString& name, bool) const {
  return KvDbSymbolTableRecordImpl::findInvalidNameChar(name, true);
}

void KvDbBlockTableRecordImpl::putName(KvDbSymbolTableRecord*, const KvString& name) {
  if (name.compareCodeUnits(name_) == 0) return;
  if (name.isEmpty()) throw KvError(eEmptyRecordName);
  const bool undoing = isApplyingUndo(database_);
  const uint8_t oldFlags = flags_;
  if (startsWithAsterisk(name) && !kvdbIsModelSpaceName(name) && !kvdbIsPaperSpaceName(name)) {
    if (name.length() > 2 && !(undoing && !ownerId().isNull())) throw KvError(eInvalidBlockName);
    flags_ |= kAnonymous;
  } else {
    flags_ &= uint8_t(~kAnonymous);
  }
  if (id_.isNull() || undoing) {
    fullName_ = name;
    name_ = name;
    return;
  }
  try {
    const KvDbBlockTablePtr table = openOwningTable(this);
    KvDbBlockTableImpl* t = table->blockTableImpl();
    if (id_ == t->modelSpaceId_ || id_ == t->paperSpaceId_) {
      fullName_ = name;
      name_ = name;
      return;
    }
    KvString candidate = name;
    if (startsWithAsterisk(name) && table->containsId(id_))
      numberAnonymousName(name, candidate, t, -1);
    switch (const KvResult result = t->renameItem(fullName_, candidate, id_)) {
      case eOk:
        fullName_ = candidate;
        break;
      case eKeyNotFound:
        fullName_ = name;
        break;
      case eDuplicateRecordName:
        throw KvError_DuplicateRecordName(table->fetchRecordId(candidate));
      default:
        throw KvError(result);
    }
  } catch (...) {
    flags_ = oldFlags;
    throw;
  }
  name_ = name;
}

void KvDbBlockTableRecordImpl::putNameFromFile(const KvString& name, KvDb::DwgVersion version,
                                               bool recovering) {
  KvString stored = name;
  if (stored.isEmpty()) {
    if (!recovering) throw KvError(eEmptyRecordName);
    stored = KvString(u",");
  }
  KvString full;
  if (kvdbNormaliseBlockName(stored, full, version))
    statusWord_ &= uint16_t(~kNameNotNormal);
  else
    statusWord_ |= kNameNotNormal;
  if (stored != name_ || full != fullName_) markOwnerUnsorted();
  name_ = stored;
  fullName_ = full;
}

void KvDbBlockTableRecordImpl::numberAnonymousName(const KvString& prefix, KvString& fullName,
                                                   const KvDbBlockTableImpl* table,
                                                   int32_t number) const {
  fullName = prefix;
  KvDbObjectPtr owner;
  if (!table) {
    if (ownerId().openCore(owner, KvDb::openForReading, true) != eOk) return;
    if (!KvDbBlockTable::query(owner.get())) return;
    table = KvDbBlockTableImpl::of(owner.get());
  }
  if (!id_.isNull() && (id_ == table->modelSpaceId_ || id_ == table->paperSpaceId_)) return;
  if (number == -1) number = table->indexOfId(id_);
  if (number == -1) return;
  fullName.setFormatted(u"%ls%d", prefix.c_str(), int(number));
}

// --- entity list --------------------------------------------------------------------------------

bool KvDbBlockTableRecordImpl::isAllowedEntityClass(const KvRxClass* c) const {
  // Every entity appended passes here, twice (the append's own check and the container's). The
  // refused classes are entities themselves (the class table fixes their parents), so a class
  // below the entity class with none of them among its ancestors is allowed. The tests follow
  // the class's own parents, not what a proxy class answers for the class it stands for.
  const KvDbDwgClassMap* map = kvdbDwgClassMap();
  if (!c || !c->descendsFrom(KvDbEntity::staticClass())) return false;
  if (!map) return true;
  for (const uint16_t number :
       {KvDbBuiltinType::kBlockBegin, KvDbBuiltinType::kBlockEnd, KvDbBuiltinType::kSequenceEnd,
        KvDbBuiltinType::kVertex, KvDbBuiltinType::kFaceRecord, KvDbBuiltinType::kAttribute})
    if (c->descendsFrom(map->builtinClass(number))) return false;
  return true;
}

KvDbObjectId KvDbBlockTableRecordImpl::prepareEntityId(KvDbEntity* entity, bool& held) {
  const KvDbObjectId id = KvEntityContainer::prepareEntityId(entity, held);
  if (!layoutId_.isNull() && database_ && !database_->isLoading())
    database_->databaseImpl()->lastEntityId_ = id;
  statusWord_ |= kEntitiesChanged;
  return id;
}

KvDbObjectId KvDbBlockTableRecordImpl::nextEntityId(KvDbObjectId previous) {
  if (!previous.isNull() && previous == blockBeginId_) {
    // A resolved xref's own list is empty: what it shows is the model space of its drawing.
    auto* xref = static_cast<KvDbDatabase*>(xrefDatabase_.get());
    if (!(flags_ & kExternalReference) || !xref)
      return KvEntityContainer::nextEntityId(KvDbObjectId());
    KvDbObjectPtr space;
    if (xref->modelSpaceBlockId().openCore(space, KvDb::openForReading) != eOk ||
        !KvDbBlockTableRecord::query(space.get()))
      return KvDbObjectId();
    return KvDbBlockTableRecordImpl::of(space.get())->KvEntityContainer::nextEntityId(KvDbObjectId());
  }
  return KvEntityContainer::nextEntityId(previous);
}

void KvDbBlockTableRecordImpl::announcePendingEntityList(KvDbDwgFiler& filer) {
  if (unresolvedFirst_.isNull()) {
    forgetUnresolved();
    return;
  }
  filer.addReference(unresolvedFirst_, KvDb::kSoftOwnershipRef);
}

void KvDbBlockTableRecordImpl::setModified(bool modified) {
  KvDbSymbolTableRecordImpl::setModified(modified);
  if (!modified) statusWord_ &= uint16_t(~kReferencesChanged);
}

// --- record -------------------------------------------------------------------------------------

KvRxClass* KvDbBlockTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
}

void KvDbBlockTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kBlockTableRecord,
                           &KvDbBlockTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbBlockTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kBlockTableRecord);
}

KvRxClass* KvDbBlockTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbBlockTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbBlockTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBlockTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbBlockTableRecord> KvDbBlockTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbBlockTableRecord>(KvDbBuiltinType::kBlockTableRecord);
}

KvDbBlockTableRecord::KvDbBlockTableRecord()
    : KvDbSymbolTableRecord(new KvDbBlockTableRecordImpl()) {}

KvDbBlockTableRecordImpl* KvDbBlockTableRecord::blockImpl() const {
  return KvDbBlockTableRecordImpl::of(this);
}

KvGePoint3d KvDbBlockTableRecord::fetchOrigin() const {
  requireOpenForRead();
  return blockImpl()->origin_;
}

void KvDbBlockTableRecord::putOrigin(const KvGePoint3d& origin) {
  requireOpenForWrite();
  blockImpl()->origin_ = origin;
}

KvString KvDbBlockTableRecord::fetchDescription() const {
  requireOpenForRead();
  return blockImpl()->description_;
}

void KvDbBlockTableRecord::putDescription(const KvString& description) {
  requireOpenForWrite();
  blockImpl()->description_ = description;
}

bool KvDbBlockTableRecord::isAnonymous() const {
  requireOpenForRead();
  return (blockImpl()->flags_ & kAnonymous) != 0;
}

bool KvDbBlockTableRecord::excludesHiddenFromExtents() const {
  requireOpenForRead();
  return (blockImpl()->flags_ & KvDbRecordFlags::kReferenced) != 0;
}

bool KvDbBlockTableRecord::hasAttributeDefinitions() const {
  requireOpenForRead();
  return (blockImpl()->flags_ & kHasAttributeDefinitions) != 0;
}

bool KvDbBlockTableRecord::isExternalReference() const {
  requireOpenForRead();
  return (blockImpl()->flags_ & kExternalReference) != 0;
}

bool KvDbBlockTableRecord::isOverlaidReference() const {
  requireOpenForRead();
  return (blockImpl()->flags_ & kOverlaidReference) != 0;
}

KvDbObjectId KvDbBlockTableRecord::owningLayoutId() const {
  requireOpenForRead();
  return blockImpl()->layoutId_;
}

void KvDbBlockTableRecord::putLayoutId(KvDbObjectId layout) {
  requireOpenForWrite();
  blockImpl()->layoutId_ = layout;
}

bool KvDbBlockTableRecord::isLayout() const {
  requireOpenForRead();
  return !blockImpl()->layoutId_.isNull();
}

int16_t KvDbBlockTableRecord::fetchInsertUnits() const {
  requireOpenForRead();
  return blockImpl()->insertUnits_;
}

void KvDbBlockTableRecord::putInsertUnits(int16_t units) {
  requireOpenForWrite();
  blockImpl()->insertUnits_ = units;
}

uint8_t KvDbBlockTableRecord::fetchBlockScaling() const {
  requireOpenForRead();
  return blockImpl()->blockScaling_;
}

void KvDbBlockTableRecord::putBlockScaling(uint8_t scaling) {
  requireOpenForWrite();
  blockImpl()->blockScaling_ = scaling;
}

bool KvDbBlockTableRecord::isExplodable() const {
  requireOpenForRead();
  return blockImpl()->explodable_;
}

KvDbObjectId KvDbBlockTableRecord::addEntity(KvDbEntity* entity) {
  requireOpenForWrite(false);
  KvDbBlockTableRecordImpl* r = blockImpl();
  // Checked before anything is recorded, so that a refused entity leaves no undo step.
  if (!entity) kvThrowError(eNullObjectPointer);
  if (!r->isAllowedEntityClass(entity->dynamicClass())) kvThrowError(eIllegalEntityType);
  if (!r->id_.isNull()) {
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoAppend);
      recorder->writeBool((r->flags_ & kHasAttributeDefinitions) != 0);
    }
  }
  const KvDbObjectId id = r->entities().appendAcceptedEntity(entity);
  // Definitions in the block of a layout show their tags; only a block definition hands them
  // to the references made of it.
  if (kvdbDerivesFromBuiltin(entity->dynamicClass(), KvDbBuiltinType::kAttributeDefinition) &&
      r->layoutId_.isNull())
    r->flags_ |= kHasAttributeDefinitions;
  return id;
}

KvResult KvDbBlockTableRecord::moveEntitiesIn(const KvArray<KvDbObjectId>& entities) {
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (r->id_.isNull()) return eMustFirstAddBlockToDb;
  KvDbDatabase* database = r->database_;
  bool attributes = (r->flags_ & kHasAttributeDefinitions) != 0;
  // Everything is checked, and held open, before the first entity moves: a refusal leaves every
  // block as it was.
  std::vector<KvDbObjectPtr> held;
  std::vector<KvDbBlockTableRecordPtr> owners;
  std::vector<KvDbObjectId> ids;
  held.reserve(size_t(entities.length()));
  ids.reserve(size_t(entities.length()));
  for (const KvDbObjectId& id : entities) {
    KvDbObjectPtr object;
    const KvResult opened =
        id.isNull() ? eNullObjectId : id.openCore(object, KvDb::openForWriting);
    if (opened != eOk) return id.isNull() || id.objectErased() ? eNotAnEntity : eNotOpenForWrite;
    const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
    if (!entity) return eNotAnEntity;
    if (!entity->isOpenForWrite()) return eNotOpenForWrite;
    KvDbDatabase* from = KvDbObjectImpl::of(entity.get())->database_;
    if (!from) return eNoDatabase;
    if (from != database) return eWrongDatabase;
    const KvRxClass* cls = entity->dynamicClass();
    if (kvdbDerivesFromBuiltin(cls, KvDbBuiltinType::kViewport) ||
        kvdbDerivesFromBuiltin(cls, KvDbBuiltinType::kBlockBegin) ||
        kvdbDerivesFromBuiltin(cls, KvDbBuiltinType::kBlockEnd))
      return eIllegalEntityType;
    if (!attributes && kvdbDerivesFromBuiltin(cls, KvDbBuiltinType::kAttributeDefinition))
      attributes = true;
    KvDbObjectPtr ownerObject;
    if (entity->ownerObjectId().openCore(ownerObject, KvDb::openForWriting, true) != eOk)
      return eNotInBlock;
    KvDbBlockTableRecordPtr owner = KvDbBlockTableRecord::query(ownerObject.get());
    if (!owner) return eNotInBlock;
    if (std::none_of(owners.begin(), owners.end(),
                     [&](const KvDbBlockTableRecordPtr& o) { return o.get() == owner.get(); }))
      owners.push_back(std::move(owner));
    held.push_back(object);
    ids.push_back(id);
  }
  // The relink is the one the database's undo step of the move repeats on redo.
  kvdbTakeOverEntities(r->id_, attributes, ids);
  KvArray<KvDbBlockTableRecord*> blocks;
  for (const KvDbBlockTableRecordPtr& o : owners)
    if (o.get() != this) blocks.pushBack(o.get());
  kvdbSyncSortentsOfBlocks(blocks, this);
  return eOk;
}

void KvDbBlockTableRecord::recordEntityListUndo() {
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (r->database_) r->database_->requireOpenForWrite(false, true);
  requireOpenForWrite(false);
  if (r->id_.isNull()) return;
  if (KvDbUndoFiler* recorder = undoRecorder()) {
    recorder->writeClassTag(staticClass());
    recorder->writeInt16(kUndoEntityList);
    r->entities().writeIdsForUndo(*recorder);
  }
}

KvDbObjectId KvDbBlockTableRecord::nextEntityId(KvDbObjectId previous) const {
  requireOpenForRead();
  return blockImpl()->nextEntityId(previous);
}

KvSmartPtr<KvDbEntity> KvDbBlockTableRecord::openBlockBegin(KvDb::OpenMode mode) {
  requireOpenForRead();
  return openMarker(this, blockImpl()->blockBeginId_, KvDbBuiltinType::kBlockBegin, mode);
}

KvSmartPtr<KvDbEntity> KvDbBlockTableRecord::openBlockEnd(KvDb::OpenMode mode) {
  requireOpenForRead();
  return openMarker(this, blockImpl()->blockEndId_, KvDbBuiltinType::kBlockEnd, mode);
}

KvDbObjectId KvDbBlockTableRecord::blockBeginId() const {
  requireOpenForRead();
  return blockImpl()->blockBeginId_;
}

KvDbObjectId KvDbBlockTableRecord::blockEndId() const {
  requireOpenForRead();
  return blockImpl()->blockEndId_;
}

KvString KvDbBlockTableRecord::fetchPathName() const {
  requireOpenForRead();
  return blockImpl()->pathName_;
}

void KvDbBlockTableRecord::putPathName(const KvString& path) {
  requireOpenForWrite();
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (path.compareCodeUnits(r->pathName_) != 0) r->statusWord_ &= uint16_t(~kFileNotFound);
  r->pathName_ = path;
  r->xrefFileLink_.update(path, r->database_);
}

bool KvDbBlockTableRecord::isUnloaded() const {
  requireOpenForRead();
  return (blockImpl()->statusWord_ & kUnloaded) != 0;
}

void KvDbBlockTableRecord::putUnloaded(bool unloaded) {
  requireOpenForWrite();
  uint16_t& s = blockImpl()->statusWord_;
  s = unloaded ? uint16_t(s | kUnloaded) : uint16_t(s & ~kUnloaded);
}

KvArray<KvDbObjectId> KvDbBlockTableRecord::nestedXrefIds() const {
  requireOpenForRead();
  return blockImpl()->nestedXrefIds_;
}

void KvDbBlockTableRecord::addNestedXrefId(KvDbObjectId id) {
  requireOpenForWrite();
  blockImpl()->nestedXrefIds_.pushBack(id);
}

void KvDbBlockTableRecord::removeNestedXrefId(KvDbObjectId id) {
  requireOpenForWrite();
  KvArray<KvDbObjectId>& ids = blockImpl()->nestedXrefIds_;
  for (int32_t i = 0; i < ids.length(); ++i) {
    if (ids[i] == id) {
      ids.removeAt(i);
      return;
    }
  }
}

void KvDbBlockTableRecord::clearNestedXrefIds() {
  requireOpenForWrite();
  blockImpl()->nestedXrefIds_.clear();
}

KvDb::XrefStatus KvDbBlockTableRecord::xrefStatus() const {
  requireOpenForRead();
  const KvDbBlockTableRecordImpl* r = blockImpl();
  if (!(r->flags_ & kExternalReference)) return KvDb::kXrfNotAnXref;
  if (r->statusWord_ & kUnloaded) return KvDb::kXrfUnloaded;
  if (r->flags_ & KvDbRecordFlags::kXrefResolved) return KvDb::kXrfResolved;
  if (r->statusWord_ & kFileNotFound) return KvDb::kXrfFileNotFound;
  if (!(r->flags_ & KvDbRecordFlags::kReferenced)) {
    bool referenced = false;
    for (const KvDbObjectId& id : r->blockReferenceIds_)
      referenced = referenced || (!id.isNull() && !id.objectErased());
    if (!referenced) return KvDb::kXrfUnreferenced;
  }
  return KvDb::kXrfUnresolved;
}

KvDbDatabase* KvDbBlockTableRecord::xrefDatabase() const {
  requireOpenForRead();
  return static_cast<KvDbDatabase*>(blockImpl()->xrefDatabase_.get());
}

void KvDbBlockTableRecord::setXrefDatabase(KvDbDatabase* database) {
  requireOpenForWrite(false);
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (database != r->xrefDatabase_.get()) {
    r->releaseXrefDatabase();
    r->xrefDatabase_ = KvRxObjectPtr(database);
    if (database && database != r->database_) database->setOuterDatabase(r->database_);
  }
  // Attached or detached, a new attempt to resolve is allowed.
  r->statusWord_ &= uint16_t(~kNoFurtherResolution);
  if (!database) {
    r->flags_ &= uint8_t(~KvDbRecordFlags::kXrefResolved);
    return;
  }
  // The xref's drawing is read as its host is: shared reading reaches it too.
  if (r->database_ && r->database_->currentMultiThreadMode() == 2 &&
      database->currentMultiThreadMode() != 2)
    database->setMultiThreadMode(2);
  const auto& vars = database->databaseImpl()->header_.vars;
  r->origin_ = vars.INSBASE;
  r->insertUnits_ = int16_t(vars.INSUNITS);
  r->flags_ |= KvDbRecordFlags::kXrefResolved;
}

void KvDbBlockTableRecordImpl::releaseXrefDatabase() {
  auto* held = static_cast<KvDbDatabase*>(xrefDatabase_.get());
  if (held && held->outerDatabase() == database_) held->setOuterDatabase(nullptr);
  xrefDatabase_ = KvRxObjectPtr();
}

void KvDbBlockTableRecord::putFullNameWithUndo(const KvString& name) {
  requireOpenForWrite(false);
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (!r->id_.isNull()) {
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoFullName);
      recorder->writeString(r->fullName_);
    }
  }
  if (name != r->fullName_) r->markOwnerUnsorted();
  r->fullName_ = name;
}

void KvDbBlockTableRecord::takeNameFromBlockBegin(KvDb::DwgVersion version) {
  requireOpenForWrite();
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (r->blockBeginId_.isNull()) return;
  KvDbObjectPtr object;
  if (r->blockBeginId_.openCore(object, KvDb::openForWriting, true) != eOk) return;
  const KvSmartPtr<KvDbBlockBegin> begin = KvDbBlockBegin::query(object.get());
  if (!begin) return;
  if (object->ownerObjectId() != r->id_) object->assignOwnerId(r->id_);
  const KvString name = begin->beginName();
  if (name.isEmpty() || name[0] != u'*') return;
  if (!startsWithAsterisk(r->name_)) {
    r->putNameFromFile(name, version, false);
    return;
  }
  if (name != r->fullName_) r->markOwnerUnsorted();
  r->fullName_ = name;
}

void KvDbBlockTableRecord::renumberAnonymousName(int32_t number) {
  requireOpenForWrite(false);
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (!startsWithAsterisk(r->name_)) return;
  if (r->statusWord_ & kNameNotNormal) {
    KvString stored = r->name_;
    KvString full;
    // The read has brought the drawing to the current version by now: the name is read again
    // as the file it came from wrote it.
    const KvDb::DwgVersion version =
        r->database_ ? kvdbLoadedFileVersion(r->database_) : KvDb::kDwgAC1032;
    if (!kvdbNormaliseBlockName(stored, full, version)) stored = stored.firstChars(2);
    r->name_ = stored;
  }
  KvString full;
  const KvDbBlockTableImpl* table = nullptr;
  KvDbObjectPtr owner;
  if (r->ownerId().openCore(owner, KvDb::openForReading, true) == eOk &&
      KvDbBlockTable::query(owner.get()))
    table = KvDbBlockTableImpl::of(owner.get());
  if (!table) return;
  r->numberAnonymousName(r->name_, full, table, number);
  r->fullName_ = full;
}

void KvDbBlockTableRecord::applyUndoRecord(KvDbUndoFiler* filer) {
  if (filer->peekClassTag() != staticClass()) {
    KvDbSymbolTableRecord::applyUndoRecord(filer);
    return;
  }
  filer->readClassTag();
  KvDbBlockTableRecordImpl* r = blockImpl();
  switch (filer->readInt16()) {
    case kUndoFullName:
      putFullNameWithUndo(filer->readString());
      break;
    case kUndoAppend: {
      const bool hadAttributes = filer->readBool();
      requireOpenForWrite(false);
      const std::vector<KvDbObjectId>& ids = r->entities().ownedIds();
      if (!ids.empty()) {
        const KvDbObjectId last = ids.back();
        r->entities().removeEntityId(last);
        if (r->database_ && r->database_->databaseImpl()->lastEntityId_ == last)
          r->database_->databaseImpl()->lastEntityId_ = KvDbObjectId();
        if (KvDbUndoFiler* recorder = undoRecorder()) {
          recorder->writeClassTag(staticClass());
          recorder->writeInt16(kUndoReappend);
          recorder->writeObjectId(last);
        }
      }
      r->statusWord_ |= kEntitiesChanged;
      r->flags_ = hadAttributes ? uint8_t(r->flags_ | kHasAttributeDefinitions)
                                : uint8_t(r->flags_ & ~kHasAttributeDefinitions);
      break;
    }
    case kUndoReappend: {
      const KvDbObjectId id = filer->readObjectId();
      KvDbObjectPtr object;
      if (id.openCore(object, KvDb::openForWriting, true) != eOk) break;
      if (KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get())) addEntity(entity.get());
      break;
    }
    case kUndoEntityList: {
      requireOpenForWrite(false);
      if (KvDbUndoFiler* recorder = undoRecorder()) {
        recorder->writeClassTag(staticClass());
        recorder->writeInt16(kUndoEntityList);
        r->entities().writeIdsForUndo(*recorder);
      }
      r->entities().readIdsForUndo(*filer);
      r->statusWord_ |= kEntitiesChanged;
      break;
    }
    case kUndoReferenceAdded: {
      filer->readObjectId();
      requireOpenForWrite(false);
      KvArray<KvDbObjectId>& list = r->blockReferenceIds_;
      if (list.isEmpty()) break;
      const KvDbObjectId last = list[list.length() - 1];
      list.removeLast();
      if (r->database_) r->database_->requireOpenForWrite(false, true);
      if (KvDbUndoFiler* recorder = undoRecorder()) {
        recorder->writeClassTag(staticClass());
        recorder->writeInt16(kUndoReferenceReadded);
        recorder->writeObjectId(last);
      }
      break;
    }
    case kUndoReferenceReadded:
      addBlockReferenceId(filer->readObjectId());
      break;
    case kUndoReferenceRemoved: {
      const KvDbObjectId id = filer->readObjectId();
      const int32_t position = filer->readInt32();
      requireOpenForWrite(false);
      KvArray<KvDbObjectId>& list = r->blockReferenceIds_;
      if (position >= 0 && position < list.length() && list[position].isNull()) {
        list.writableAt(position) = id;
        if (r->database_) r->database_->requireOpenForWrite(false, true);
        if (KvDbUndoFiler* recorder = undoRecorder()) {
          recorder->writeClassTag(staticClass());
          recorder->writeInt16(kUndoReferenceReremoved);
          recorder->writeObjectId(id);
        }
      } else {
        addBlockReferenceId(id);
      }
      break;
    }
    case kUndoReferenceReremoved:
      removeBlockReferenceId(filer->readObjectId());
      break;
    default:
      break;
  }
}

void KvDbBlockTableRecord::beforeClose() {
  KvDbSymbolTableRecord::beforeClose();
  KvDbBlockTableRecordImpl* r = blockImpl();
  // A path set before the record joined the database is listed when it is first closed there.
  if (r->database_ && !r->id_.isNull() && !isMarkedErased())
    r->xrefFileLink_.ensureRegistered(r->database_);
  const bool changed = r->hasState(KvDbObjectState::kModified | KvDbObjectState::kNew);
  if (r->hasState(KvDbObjectState::kOpenForWrite) && changed && !r->id_.isNull() && r->database_ &&
      !r->database_->isLoading() &&
      !r->hasState(KvDbObjectState::kBeingUndone | KvDbObjectState::kUndoOff) &&
      !isMarkedErased()) {
    if (r->blockBeginId_.isNull()) openBlockBegin();
    if (r->blockEndId_.isNull()) openBlockEnd();
  }
  // The mark of a changed entity list stays: the draw-order table catches up when it is next
  // read, once for any number of appends.
}

KvResult KvDbBlockTableRecord::eraseHook(bool erasing) {
  const KvResult result = KvDbSymbolTableRecord::eraseHook(erasing);
  if (result != eOk) return result;
  // The referenced drawing stays listed only while the block may still be drawn.
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (r->database_) r->xrefFileLink_.remove(erasing, r->database_);
  return eOk;
}

void KvDbBlockTableRecord::handOverHook(KvDbObject* newObject) {
  KvDbSymbolTableRecord::handOverHook(newObject);
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (r->database_) r->xrefFileLink_.remove(true, r->database_);
  // The references point at the id, which the new record takes: so does their list.
  if (newObject && KvDbBlockTableRecord::query(newObject))
    std::swap(r->blockReferenceIds_, KvDbBlockTableRecordImpl::of(newObject)->blockReferenceIds_);
}

// --- reference list -----------------------------------------------------------------------------

bool KvDbBlockTableRecord::addBlockReferenceId(KvDbObjectId reference) {
  if (reference.isNull()) return false;
  KvDbBlockTableRecordImpl* r = blockImpl();
  if (!r->id_.isNull()) {
    if (r->database_) r->database_->requireOpenForWrite(false, true);
    requireOpenForWrite(false);
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoReferenceAdded);
      recorder->writeObjectId(reference);
    }
  }
  r->blockReferenceIds_.pushBack(reference);
  r->statusWord_ |= kReferencesChanged;
  return true;
}

bool KvDbBlockTableRecord::removeBlockReferenceId(KvDbObjectId reference) {
  if (reference.isNull()) return false;
  KvDbBlockTableRecordImpl* r = blockImpl();
  KvArray<KvDbObjectId>& list = r->blockReferenceIds_;
  int32_t position = -1;
  for (int32_t i = 0; i < list.length() && position < 0; ++i)
    if (list[i] == reference) position = i;
  if (position < 0) return false;
  if (!r->id_.isNull()) {
    if (r->database_) r->database_->requireOpenForWrite(false, true);
    requireOpenForWrite(false);
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(staticClass());
      recorder->writeInt16(kUndoReferenceRemoved);
      recorder->writeObjectId(reference);
      recorder->writeInt32(position);
    }
  }
  list.writableAt(position) = KvDbObjectId();
  return true;
}

void KvDbBlockTableRecord::blockReferenceIds(KvArray<KvDbObjectId>& ids, bool directOnly,
                                             bool validate) {
  if (validate) {
    if (!blockImpl()->database_) throw KvError(eNoDatabase);
    requireOpenForWrite(false, false);
    kvdbBuildBlockReferenceLists(blockImpl()->database_);
  } else {
    requireOpenForRead();
  }
  ids.clear();
  const auto liveOf = [](const KvDbBlockTableRecordImpl* b, auto&& take) {
    for (const KvDbObjectId& id : b->blockReferenceIds_)
      if (!id.isNull() && !id.objectErased()) take(id);
  };
  if (directOnly) {
    liveOf(blockImpl(), [&](KvDbObjectId id) { ids.pushBack(id); });
    return;
  }
  // The walk grows while it runs: each block that holds a reference joins it once.
  std::vector<KvDbObjectId> blocks{blockImpl()->id_};
  for (size_t i = 0; i < blocks.size(); ++i) {
    const KvDbBlockTableRecordImpl* b = nullptr;
    KvDbObjectPtr object;
    if (blocks[i] == blockImpl()->id_) {
      b = blockImpl();
    } else if (blocks[i].openCore(object, KvDb::openForReading) == eOk &&
               KvDbBlockTableRecord::query(object.get())) {
      b = KvDbBlockTableRecordImpl::of(object.get());
    }
    if (!b) continue;
    liveOf(b, [&](KvDbObjectId id) {
      ids.pushBack(id);
      KvDbObjectPtr reference;
      if (id.openCore(reference, KvDb::openForReading) != eOk) return;
      const KvDbObjectId owner = reference->ownerObjectId();
      if (!owner.isNull() && std::find(blocks.begin(), blocks.end(), owner) == blocks.end())
        blocks.push_back(owner);
    });
  }
}

bool KvDbBlockTableRecord::hasBlockReferences() const {
  requireOpenForRead();
  KvDbDatabase* database = blockImpl()->database_;
  if (KvDbFilerController* loader = database ? database->filerController() : nullptr;
      loader && loader->referenceListsToBuild() && loader->version() <= KvDb::kDwgAC1014)
    kvdbBuildBlockReferenceLists(database);
  return !blockImpl()->blockReferenceIds_.isEmpty();
}

void kvdbBuildBlockReferenceLists(KvDbDatabase* database) {
  KvDbFilerController* loader = database ? database->filerController() : nullptr;
  if (!loader || !loader->referenceListsToBuild()) return;
  // Cleared first: the references opened below may load now, and their conversion may ask.
  loader->setReferenceListsToBuild(false);
  KvDbObjectPtr tableObject;
  if (database->blockTableId().openCore(tableObject, KvDb::openForReading) != eOk) return;
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(tableObject.get());
  if (!table) return;
  for (auto records = table->newIterator(); !records->done(); records->step()) {
    KvDbObjectPtr recordObject;
    if (records->recordId().openCore(recordObject, KvDb::openForReading) != eOk) continue;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(recordObject.get());
    if (!record) continue;
    for (auto entities = record->newEntityIterator(); !entities->done(); entities->step()) {
      const KvDbObjectId id = entities->objectId();
      KvDbObjectPtr entity;
      if (id.openCore(entity, KvDb::openForReading) != eOk) continue;
      if (const auto reference = KvDbBaseBlockRefPE::query(entity.get()))
        kvdbRegisterBlockReference(reference->blockRecordId(entity.get()), id);
    }
  }
}

bool kvdbRegisterBlockReference(KvDbObjectId block, KvDbObjectId reference) {
  if (block.isNull() || reference.isNull()) return false;
  if (block.objectErased()) {
    kvdbUnregisterBlockReference(block, reference);
    return false;
  }
  // The list is a cache that follows the references: no undo, read access suffices, and a record
  // in memory needs not even that (every reference of a block comes here in an audit).
  KvDbObjectPtr object;
  KvDbBlockTableRecordPtr record;
  const KvDbObject* resident = kvdbResidentObject(block);
  if (!resident || !resident->isKindOf(KvDbBlockTableRecord::staticClass())) {
    if (block.openCore(object, KvDb::openForReading) != eOk) return false;
    record = KvDbBlockTableRecord::query(object.get());
    if (!record) return false;
  }
  KvDbBlockTableRecordImpl* r =
      record ? record->blockImpl() : KvDbBlockTableRecordImpl::of(resident);
  const KvArray<KvDbObjectId>& list = r->blockReferenceIds_;
  const int32_t count = list.length();
  const int32_t start = r->referenceSearchStart_ < count ? r->referenceSearchStart_ : 0;
  for (int32_t step = 0; step < count; ++step) {
    const int32_t i = start + step < count ? start + step : start + step - count;
    if (list[i] == reference) {
      r->referenceSearchStart_ = i + 1;
      return true;
    }
  }
  r->blockReferenceIds_.pushBack(reference);
  r->statusWord_ |= kReferencesChanged;
  return true;
}

void kvdbUnregisterBlockReference(KvDbObjectId block, KvDbObjectId reference) {
  KvDbObjectPtr object;
  if (block.isNull() || block.openCore(object, KvDb::openForWriting, true) != eOk) return;
  if (const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get()))
    record->removeBlockReferenceId(reference);
}
