#include "KvDbCloneFilers.h"

#include "KvDbDatabase.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

using namespace KvDbObjectState;

namespace {

// The maintenance release of the current format that the copying filers answer.
constexpr int32_t kCopyMaintenanceRelease = 55;

KvDb::DwgVersion copyVersion(int32_t* maintenanceRelease) {
  if (maintenanceRelease) *maintenanceRelease = kCopyMaintenanceRelease;
  return KvDb::kDwgAC1032;
}

KvDbObjectId ownIdOf(KvDbDatabase* database) {
  return database ? KvDbObjectImpl::of(database)->id_ : KvDbObjectId();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDeepCloneFiler, KvDbDwgFiler, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbWblockCloneFiler, KvDbDeepCloneFiler, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbXlateFilerImpl, KvDbDwgFiler, nullptr)

// --- deep copy ----------------------------------------------------------------------------------

KvDbDeepCloneFiler::KvDbDeepCloneFiler(KvDbIdMapping& map)
    : KvDbUndoXlateFiler(map.destinationDatabase()),
      map_(&map),
      current_(map.sourceDatabase() ? map.sourceDatabase() : map.destinationDatabase()) {}

KvDb::DwgVersion KvDbDeepCloneFiler::dwgVersion(int32_t* maintenanceRelease) const {
  return copyVersion(maintenanceRelease);
}

void KvDbDeepCloneFiler::startReadBack() {
  seek(0, KvDb::kSeekFromStart);
  current_ = map_->destinationDatabase();
}

KvSmartPtr<KvDbDeepCloneFiler> KvDbDeepCloneFiler::createFor(KvDbIdMapping& map) {
  return KvRxObjectImpl<KvDbDeepCloneFiler>::createObject(map);
}

void KvDbDeepCloneFiler::noteReference(const KvDbObjectId& id, bool owner, bool queue) {
  if (id.isNull() || id.objectErased()) return;
  // An object without owner names its database, which is never copied: the databases stand
  // for each other.
  if (id == ownIdOf(map_->sourceDatabase())) return;
  KvDbCloneIdPair pair{id};
  map_->lookup(pair);
  if (!pair.value.isNull()) {
    if (!owner || pair.ownerTranslated) return;
  } else if (queue) {
    pending_.push_back(id);
  }
  if (owner) pair.ownerTranslated = true;
  pair.primary = false;
  map_->record(pair);
}

void KvDbDeepCloneFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeSoftOwnerRef(id);
  noteReference(id, true, true);
}

void KvDbDeepCloneFiler::writeHardOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeHardOwnerRef(id);
  noteReference(id, true, true);
}

void KvDbDeepCloneFiler::addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  KvDbUndoXlateFiler::addReference(id, kind);
  if (kind == KvDb::kSoftOwnershipRef || kind == KvDb::kHardOwnershipRef)
    noteReference(id, false, true);
}

void KvDbDeepCloneFiler::rewindPending() { next_ = 0; }

bool KvDbDeepCloneFiler::nextPending(KvDbObjectId& id) {
  if (next_ >= pending_.size()) return false;
  id = pending_[next_++];
  return true;
}

void KvDbDeepCloneFiler::copyPending() {
  // Each queued object is copied through a filer of its own; this list does not grow meanwhile.
  rewindPending();
  for (KvDbObjectId id; nextPending(id);) {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading) != eOk) continue;
    if (KvDbDatabase::query(object.get())) continue;
    const KvDbObjectId ownerClone = kvdbCloneIdOf(*map_, object->ownerObjectId());
    KvDbObjectPtr owner;
    if (!ownerClone.isNull()) ownerClone.openCore(owner, KvDb::openForReading);
    // A database as owner means none: the copy goes without owner into the destination.
    if (KvDbDatabase::query(owner.get())) owner = nullptr;
    copyQueued(*object, owner.get());
    // The copy sits under its owner's clone already: the owner translation leaves it there.
    KvDbCloneIdPair pair{id};
    if (owner && map_->lookup(pair) && pair.cloned && !pair.value.isNull() && pair.ownerTranslated)
      pair.value.stub()->setOwner(ownerClone);
  }
}

void KvDbDeepCloneFiler::copyQueued(KvDbObject& object, KvDbObject* ownerClone) {
  object.copyDeep(ownerClone, *map_, false);
}

// --- copy into another database -----------------------------------------------------------------

KvSmartPtr<KvDbWblockCloneFiler> KvDbWblockCloneFiler::createFor(KvDbIdMapping& map) {
  return KvRxObjectImpl<KvDbWblockCloneFiler>::createObject(map);
}

void KvDbWblockCloneFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeSoftOwnerRef(id);
  // Soft-owned objects stay behind; references to them are dropped by the translation.
  if (id.isNull() || id.objectErased() || id == ownIdOf(map_->sourceDatabase())) return;
  KvDbCloneIdPair pair{id};
  map_->lookup(pair);
  if (pair.ownerTranslated) return;
  pair.ownerTranslated = true;
  map_->record(pair);
}

void KvDbWblockCloneFiler::writeHardOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeHardOwnerRef(id);
  noteReference(id, true, true);
}

void KvDbWblockCloneFiler::writeHardPointerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeHardPointerRef(id);
  noteReference(id, false, true);
}

void KvDbWblockCloneFiler::addReference(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  KvDbUndoXlateFiler::addReference(id, kind);
  if (kind == KvDb::kHardPointerReference || kind == KvDb::kHardOwnershipRef)
    noteReference(id, false, true);
}

void KvDbWblockCloneFiler::copyQueued(KvDbObject& object, KvDbObject* ownerClone) {
  object.copyForOtherDatabase(ownerClone, *map_, false);
}

// --- translation --------------------------------------------------------------------------------

KvDbXlateFilerImpl::KvDbXlateFilerImpl(KvDbIdMapping& map, bool markedObjectsOnly)
    : KvDbUndoXlateFiler(map.destinationDatabase()),
      map_(&map),
      markedOnly_(markedObjectsOnly),
      current_(map.destinationDatabase()) {}

KvDb::DwgVersion KvDbXlateFilerImpl::dwgVersion(int32_t* maintenanceRelease) const {
  return copyVersion(maintenanceRelease);
}

KvDbObjectId KvDbXlateFilerImpl::translateReference(const KvDbObjectId& written) const {
  if (written.isNull()) return written;
  KvDbCloneIdPair pair{written};
  if (map_->lookup(pair)) return pair.value;
  KvDbDatabase* destination = map_->destinationDatabase();
  if (written == ownIdOf(map_->sourceDatabase())) return ownIdOf(destination);
  return written.database() == current_ ? written : KvDbObjectId();
}

void KvDbXlateFilerImpl::readSoftOwnerRef(KvDbObjectId& id) {
  KvDbUndoXlateFiler::readSoftOwnerRef(id);
  id = translateReference(id);
}

void KvDbXlateFilerImpl::readHardOwnerRef(KvDbObjectId& id) {
  KvDbUndoXlateFiler::readHardOwnerRef(id);
  id = translateReference(id);
}

void KvDbXlateFilerImpl::readSoftPointerRef(KvDbObjectId& id) {
  KvDbUndoXlateFiler::readSoftPointerRef(id);
  id = translateReference(id);
}

void KvDbXlateFilerImpl::readHardPointerRef(KvDbObjectId& id) {
  KvDbUndoXlateFiler::readHardPointerRef(id);
  id = translateReference(id);
}

bool KvDbXlateFilerImpl::translateObject(KvDbObject& object) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(&object);
  if (markedOnly_ && !impl->hasState(kUndoOff)) return false;
  const uint32_t graphics = impl->state_ & kGraphicsModified;
  seek(0, KvDb::kSeekFromStart);
  current_ = map_->sourceDatabase();
  object.writeToDwgFiler(*this);
  seek(0, KvDb::kSeekFromStart);
  current_ = map_->destinationDatabase();
  object.readFromDwgFiler(*this);
  impl->translateXDataIds(*map_);
  impl->clearState(kUndoOff);
  impl->state_ = (impl->state_ & ~kGraphicsModified) | graphics;
  return true;
}

void KvDbXlateFilerImpl::translateAll(KvDbIdMapping& map) {
  map_ = &map;
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  current_ = destination;
  // A snapshot: reactors told of a copy may record pairs of their own.
  for (KvDbCloneIdPair pair : kvdbLivePairs(map)) {
    if (!pair.cloned || pair.value.isNull()) continue;
    const KvDbObjectPtr copy = pair.value.openOrThrow(KvDb::openForWriting, true);
    KvDbStub* stub = pair.value.stub();
    // An owner set by the owner translation (or by the copy of a queued object) is final; the
    // owner the copy carries in its fields is still the source's.
    const KvDbObjectId owner = stub->owner();
    if (!translateObject(*copy)) continue;
    if (pair.ownerTranslated) stub->setOwner(owner);
    KvStaticRxObject<OwnerIdUpdateFiler> owned(pair.value, destination);
    copy->writeDwgFields(owned);
    KvDbObjectPtr source;
    if (pair.key.openCore(source, KvDb::openForReading, true) == eOk)
      kvdbNotifyCopied(*source, *copy);
    pair.ownerTranslated = true;
    map.record(pair);
  }
}

int32_t kvdbCloneContextOf(const KvDbDwgFiler& filer) {
  if (const auto* copying = dynamic_cast<const KvDbDeepCloneFiler*>(&filer))
    return copying->idMapping().cloneContext();
  return 0;
}
