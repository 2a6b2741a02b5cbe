#include "KvDbHandleReclaim.h"

#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvHandleTree.h"
#include "KvIdFiler.h"

namespace {

// The stubs the handle tree holds from a first handle up: asked of every reference a scan meets,
// so answered from the tree itself rather than from a copy of hundreds of thousands of stubs.
// A stub renewed under a handle of the range is not the tree's stub and so not one of them.
class StubSet {
 public:
  StubSet(const KvHandleTree& tree, KvDbHandle first) : tree_(tree), first_(first) {}
  size_t count(const KvDbStub* stub) const {
    return stub && !(stub->handle() < first_) && tree_.findStub(stub->handle()) == stub ? 1 : 0;
  }

 private:
  const KvHandleTree& tree_;
  KvDbHandle first_;
};

// A stub that may be handed out again: nothing but an erased object (or none) that only the
// stub holds, no redirection and no attached value.
bool reclaimable(const KvDbStub* stub) {
  using namespace KvDbStubFlags;
  constexpr uint32_t kKept = kRedirected | kRedirectTarget | kDatabaseOwnStub | kPinned |
                             kSingleAttachedValue | kAttachedValueBits | kUnread | kPlaceholder;
  if (stub->hasFlag(kKept)) return false;
  const KvRxObject* field = stub->objectField();
  if (!field) return true;
  return stub->hasFlag(kErased | kGone) && field->referenceCount() <= 1;
}

// A stub whose object the file still holds, to be read on demand.
bool stillInFile(const KvDbStub* stub) {
  return !stub->objectField() && stub->hasFlag(KvDbStubFlags::kLoadable);
}

// Files objects for their references alone and notes whether any reference or handle written
// names one of the handles being reclaimed.
class ReclaimScanFiler : public KvIdFiler {
 public:
  ReclaimScanFiler(KvDbDatabase* database, const StubSet& stubs, KvDbHandle first,
                   KvDbHandle end)
      : database_(database), stubs_(stubs), first_(first), end_(end) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 0;
    return KvDb::kDwgAC1032;
  }

  void writeSoftOwnerRef(const KvDbObjectId& id) override { note(id); }
  void writeHardOwnerRef(const KvDbObjectId& id) override { note(id); }
  void writeSoftPointerRef(const KvDbObjectId& id) override { note(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { note(id); }
  // Extended data names objects by handle.
  void writeHandle(KvDbHandle handle) override {
    if (!(handle < first_) && handle < end_) named_ = true;
  }

  bool named() const { return named_; }
  void note(const KvDbObjectId& id) {
    if (id.stub() && stubs_.count(id.stub())) named_ = true;
  }

 private:
  KvDbDatabase* database_;
  const StubSet& stubs_;
  KvDbHandle first_;
  KvDbHandle end_;
  bool named_ = false;
};

// Whether anything outside the stubs still names one of them. An object that cannot be opened
// to be asked counts as naming one. An object that got its extension dictionary from the save
// keeps naming it once the step erased it (the dictionary is made with the object's own undo
// recording suspended), yet files it nowhere: such objects are collected in dictionaryOwners,
// since a later making of the object's dictionary would bring the erased one back under a
// handle given to another object.
// After a load, objects may still wait in the file to be read: they are read to be asked.
bool stillNamed(KvDbDatabase* database, KvDbDatabaseImpl* db, const StubSet& stubs,
                KvDbHandle first, KvDbHandle end, bool readUnread,
                std::vector<KvDbStub*>& dictionaryOwners) {
  KvStaticRxObject<ReclaimScanFiler> filer(database, stubs, first, end);
  for (const KvDbObjectId id :
       {db->acadRegAppId_, db->defaultTextStyleId_, db->defaultDimStyleId_,
        db->overlaySubstituteBlockId_, db->pendingLongTransactionId_})
    filer.note(id);
  for (const KvDbObjectId id : db->recomposeIds_)
    filer.note(id);
  if (db->pendingLongTransaction_)
    for (const KvDbCloneIdPair& pair : kvdbLivePairs(*db->pendingLongTransaction_)) {
      filer.note(pair.key);
      filer.note(pair.value);
    }
  if (filer.named()) return true;
  try {
    database->writeDwgHeader(filer);
    for (KvHandleTreeIterator it(*db->handleTree_); !it.done() && !filer.named(); it.next()) {
      // The walk goes up the handles, and from the first handle of the range on every stub the
      // tree holds is one of the stubs asked about: the rest of the walk would pass them all by
      // (after a save, hundreds of thousands of them, each looked up in the tree again).
      if (!(KvDbHandle(it.currentHandle()) < first)) break;
      KvDbStub* stub = it.current();
      // An object never read from its file cannot name what the save made.
      if (!stub || stub->hasFlag(KvDbStubFlags::kGone)) continue;
      if (!stub->object() && !(readUnread && KvDbObjectId(stub).canLoad())) continue;
      if (stub == KvDbObjectImpl::of(database)->id_.stub()) continue;
      KvSmartPtr<KvDbObject> object;
      if (KvDbObjectId(stub).openCore(object, KvDb::openForReading, true) != eOk) return true;
      const KvDbStub* dictionary = KvDbObjectImpl::of(object.get())->extensionDictionary().stub();
      if (dictionary && stubs.count(dictionary)) dictionaryOwners.push_back(stub);
      object->writeToDwgFiler(filer);
    }
  } catch (const KvError&) {
    return true;
  }
  return filer.named();
}

}  // namespace

KvDbHandle kvdbNextNewHandle(KvDbDatabase* database) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (!db) kvThrowError(eNoDatabase);
  return db->nextHandle();
}

KvDbStub* kvdbStubForNewObject(KvDbDatabase* database, KvDbHandle handle) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (db->reclaiming() && handle == db->reclaimNext_) {
    // A new stub, not the old one: undo records of the running step may still name the old
    // stub, and their replay must meet the object they were written for, not this one.
    KvDbStub* stub = db->handleTree_->renewStub(database, handle);
    db->reclaimNext_ = KvDbHandle(handle.value() + 1);
    // The file last saved may hold, under this handle, the record of the object the save made:
    // that record is not this object's, so an incremental save must write this one anew.
    if (stub) {
      stub->setFlags(KvDbStubFlags::kModifiedAnnounced);
      return stub;
    }
  }
  return db->handleTree_->createStub(database, handle);
}

namespace {

// Hands out [first, end) again when nothing names the stubs there; see kvdbReclaimSaveHandles.
bool reclaimRange(KvDbDatabase* database, KvDbDatabaseImpl* db, KvDbHandle first,
                  KvDbHandle end, bool afterLoad) {
  for (KvHandleTreeIterator it(*db->handleTree_, first); !it.done(); it.next()) {
    const KvDbStub* stub = it.current();
    if (!stub || !reclaimable(stub) || (afterLoad && stillInFile(stub))) return false;
  }
  const StubSet stubs(*db->handleTree_, first);
  std::vector<KvDbStub*> dictionaryOwners;
  if (stillNamed(database, db, stubs, first, end, afterLoad, dictionaryOwners)) return false;
  // Such an object came to the save without an extension dictionary (one it had before, even
  // erased, would have been brought back under its own handle): it leaves without one.
  std::vector<KvSmartPtr<KvDbObject>> owners(dictionaryOwners.size());
  for (size_t i = 0; i < owners.size(); ++i)
    if (KvDbObjectId(dictionaryOwners[i]).openCore(owners[i], KvDb::openForReading, true) != eOk)
      return false;
  for (const KvSmartPtr<KvDbObject>& owner : owners)
    KvDbObjectImpl::of(owner.get())->setExtensionDictionary(KvDbObjectId());
  db->reclaimNext_ = first;
  db->reclaimEnd_ = end;
  return true;
}

}  // namespace

bool kvdbReclaimSaveHandles(KvDbDatabase* database, KvDbHandle first) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (!db || !db->handleTree_ || first.isNull()) return false;
  const KvDbHandle end = db->handleTree_->nextFreeHandle();
  // Nothing was made, or the handles wrapped at the top.
  if (end.isNull() || !(first < end)) return false;
  // The save handed out nothing of a range reclaimed by an earlier save: it stands as it was.
  if (db->reclaiming() && db->reclaimNext_ == first && db->reclaimEnd_ == end) return true;
  return reclaimRange(database, db, first, end, false);
}

bool kvdbReclaimLoadHandles(KvDbDatabase* database) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (!db || !db->handleTree_ || db->reclaiming()) return false;
  const KvDbHandle end = db->handleTree_->nextFreeHandle();
  // A HANDSEED beyond every object is the file's own choice, and it stays.
  if (end.isNull() || end < db->header_.handseed) return false;
  // The handle after the last object that stays: from there up only erased objects, and
  // handles the file left free (objects a later read makes take those, so they belong to the run).
  KvDbHandle first(1);
  db->handleTree_->forEachStub([&first](const KvDbStub* stub) {
    if (stub && (!reclaimable(stub) || stillInFile(stub)))
      first = KvDbHandle(stub->handle().value() + 1);
  });
  if (!(first < end) || !reclaimRange(database, db, first, end, true)) return false;
  // New objects take the handles from the first given back, as they would have before the
  // save that wrote the file made those objects.
  if (first < db->header_.handseed) db->header_.handseed = first;
  return true;
}
