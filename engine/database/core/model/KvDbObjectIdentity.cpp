// Identity exchange between database objects: one object giving its id to another that takes
// its place, and two objects of one database swapping ids. The id (the stub) is what other
// objects refer to, so everything the stub stands for (handle, owner, erase state as others see
// it through the owner's lists) moves with it; the objects keep their own data.
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbSubentPath.h"
#include "KvDbUndoFiler.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"
#include "KvObjectContainer.h"

using namespace KvDbObjectState;

namespace {

constexpr int16_t kHandOverCode = 4;
constexpr int16_t kSwapCode = 5;
constexpr int16_t kSwapXDataBit = 1;
constexpr int16_t kSwapDictionaryBit = 2;

// Bits the taker of an identity inherits from the giver: still new, being undone, erased when
// opened (so that the close notifications compare against the state the id had).
constexpr uint32_t kInheritedBits = kNew | kBeingUndone | kErasedAtOpen;

// Makes every object that the object's filing names as owned point at owner (null: no owner).
void pointOwnedObjectsAt(const KvDbObject* object, KvDbObjectId owner, KvDbDatabase* database) {
  KvStaticRxObject<OwnerIdUpdateFiler> filer(owner, database);
  object->writeDwgFields(filer);
}

// Binds the object to the stub while keeping the stub's erase bit as given: binding clears it.
void bindKeepingErased(KvDbStub* stub, KvDbObject* object, bool erased) {
  stub->setObject(object);
  if (erased) stub->setFlags(KvDbStubFlags::kErased);
}

// The model of a graphics node, null for a node that follows no replacements.
const void* modelOf(KvGsCache* node) {
  const auto* target = dynamic_cast<KvDbGsReplacementTarget*>(node);
  return target ? target->graphicsModel() : nullptr;
}

void tellReplaced(KvGsCache* node, const KvDbObject* oldObject, const KvDbObject* newObject) {
  if (auto* target = dynamic_cast<KvDbGsReplacementTarget*>(node))
    target->objectReplaced(oldObject, newObject);
}

}  // namespace

void KvDbObject::beforeIdentityPassed(KvDbObject*) {}
void KvDbObject::handOverHook(KvDbObject*) {}
void KvDbObject::beforeHandOver(KvDbObject*) {}
void KvDbObject::swapIdentityHook(KvDbObject*) {}

void KvDbObjectImpl::handOverIdentity(KvDbObject* self, KvDbObject* newObject, bool takeXData,
                                      bool takeExtensionDictionary, bool updateOwners) {
  if (!newObject) throw KvError(eNullObjectPointer);
  KvDbObjectImpl* taker = KvDbObjectImpl::of(newObject);
  if (!hasState(kOpen) || id_.isNull() || !taker->hasState(kOpen) || !taker->id_.isNull() ||
      newObject == self)
    throw KvError(eIllegalReplacement);
  // Both objects stay alive whatever the stub lets go of below.
  const KvSmartPtr<KvDbObject> keepSelf(self);
  const KvSmartPtr<KvDbObject> keepNew(newObject);
  // The hand-over is a record of its own even when the object's state was recorded earlier in
  // the step: that record restores whatever object holds the id when it is replayed, so the
  // hand-over must be taken back before it, and its bytes must not trail another record.
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database_))
    db->flags_ |= KvDbUndoFlags::kRecordNextChange;
  self->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = self->undoRecorder()) {
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(kHandOverCode);
    recorder->writeClassTag(self->dynamicClass());
    if (const KvDbProxyData* proxy = kvdbProxyDataOf(self))
      recorder->writeClassTag(proxy->originalClass());
    self->writeToDwgFiler(*recorder);
    recorder->writeInt64(int64_t(filePosition_));
    recorder->writeInt64(int64_t(fileRecordSize_));
    // An object's undo form leaves out the list of what it owns, because undo restores into the
    // object that keeps the list; the replay of a hand-over makes a new object, which would come
    // back without its attributes or vertices.
    auto* owned = dynamic_cast<KvObjectContainer*>(this);
    recorder->writeBool(owned != nullptr);
    if (owned) owned->writeIdsForUndo(*recorder);
  }
  self->handOverHook(newObject);
  if (takeXData) taker->xData_ = std::move(xData_);
  const KvDbObjectId dictionary = extensionDictionary();
  setExtensionDictionary(KvDbObjectId());
  handReactorsTo(*taker);

  const KvDbObjectId id = id_;
  KvDbDatabase* database = database_;
  KvDbStub* stub = id.stub();
  if (updateOwners) pointOwnedObjectsAt(self, KvDbObjectId(), database);
  const bool erased = stub->hasFlag(KvDbStubFlags::kErased);
  id_ = KvDbObjectId();
  bindKeepingErased(stub, newObject, erased);
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database)) db->recordClassOf(newObject);

  taker->state_ = (taker->state_ & ~kInheritedBits) | (state_ & kInheritedBits);
  newObject->requireOpenForWrite(false, true);
  taker->transactionMark_ = transactionMark_;
  taker->undoMark_ = undoMark_;
  clearState(kOnTransactionList);
  setState(kNew);
  transactionMark_ = 0;
  undoMark_ = 0;

  // The taker's own extension dictionary, if it had one, is dropped in favour of the giver's.
  // Its annotation contexts are not brought up to date here: a taker with none in memory yet
  // would remove the context data the taken dictionary holds.
  if (takeExtensionDictionary) taker->setExtensionDictionary(dictionary);
  // The taker's owned list holds ids and needs no refresh: pointing its entries at their new
  // owner is all that changes for them.
  if (updateOwners) pointOwnedObjectsAt(newObject, id, database);
  // Fields the new object collected before it had an id go into its extension dictionary, the
  // taken one too: released, as when the dictionary alone were kept, they would be lost.
  if (taker->hasPendingFields()) taker->moveFieldsToDatabase(newObject);
}

void KvDbObject::passIdentityTo(KvDbObject* newObject, bool takeXData,
                                bool takeExtensionDictionary) {
  requireOpenForRead();
  if (!newObject) throw KvError(eNullObjectPointer);
  if (impl_->id_.isNull() || !newObject->impl()->id_.isNull()) throw KvError(eIllegalReplacement);
  beforeIdentityPassed(newObject);
  impl_->handOverIdentity(this, newObject, takeXData, takeExtensionDictionary, true);
  // The node draws the id: it goes with the id to the object that holds it now.
  if (KvGsCache* node = impl_->graphicsNode()) {
    impl_->putGraphicsNode(nullptr);
    KvDbObjectImpl::of(newObject)->putGraphicsNode(node);
    tellReplaced(node, this, newObject);
  }
}

void KvDbObject::handOverTo(KvDbObjectId other, bool takeXData, bool takeExtensionDictionary) {
  requireOpenForRead();
  if (!impl_->id_.isNull()) throw KvError(eIllegalReplacement);
  KvDbObjectPtr giver;
  const KvResult opened = other.openCore(giver, KvDb::openForWriting, true);
  if (opened != eOk) throw KvError(opened);
  beforeHandOver(giver.get());
  giver->passIdentityTo(this, takeXData, takeExtensionDictionary);
}

void KvDbObject::swapIdentityWith(KvDbObjectId otherId, bool swapXData,
                                  bool swapExtensionDictionaries) {
  KvDbObjectPtr other;
  if (otherId.isNull() || otherId.openCore(other, KvDb::openForWriting, true) != eOk)
    throw KvError(eNoDatabase);
  requireOpenForRead();
  KvDbObjectImpl* mine = impl_;
  KvDbObjectImpl* theirs = KvDbObjectImpl::of(other.get());
  if (mine->id_.isNull()) throw KvError(eNoDatabase);
  if (mine->database_ != theirs->database_) throw KvError(eWrongDatabase);
  if (other.get() == this) return;
  requireOpenForWrite(false, false);
  swapIdentityHook(other.get());
  const KvDbObjectPtr keep(this);
  // The exchange is recorded even when the object's state was recorded earlier in the step:
  // that record restores whatever object holds the id when it is replayed, so the exchange
  // must be taken back before it.
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(mine->database_))
    db->flags_ |= KvDbUndoFlags::kRecordNextChange;
  requireOpenForWrite(false, true);
  const KvDbObjectId myId = mine->id_;
  if (KvDbUndoFiler* recorder = undoRecorder()) {
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(int16_t(kSwapCode + (swapXData ? kSwapXDataBit : 0) +
                                 (swapExtensionDictionaries ? kSwapDictionaryBit : 0)));
    recorder->writeObjectId(otherId);
  }
  other->requireOpenForWrite(false, false);
  theirs->setModified(true);

  if (swapXData) std::swap(mine->xData_, theirs->xData_);
  if (swapExtensionDictionaries) {
    const KvDbObjectId myDictionary = mine->extensionDictionary();
    mine->setExtensionDictionary(theirs->extensionDictionary());
    theirs->setExtensionDictionary(myDictionary);
  }
  // Each object keeps its own erase state; the stubs carry it, so it moves with the objects.
  KvDbStub* myStub = myId.stub();
  KvDbStub* theirStub = otherId.stub();
  const bool iWasErased = myStub->hasFlag(KvDbStubFlags::kErased);
  const bool theyWereErased = theirStub->hasFlag(KvDbStubFlags::kErased);
  bindKeepingErased(myStub, other.get(), theyWereErased);
  bindKeepingErased(theirStub, this, iWasErased);
  KvDbUndoFiler::swapSnapshotsOf(mine->database_, myId, otherId);

  KvDbDatabase* database = mine->database_;
  if (!(mine->hasState(kUndoOff) && theirs->hasState(kUndoOff))) {
    if (!mine->hasState(kUndoOff)) pointOwnedObjectsAt(this, mine->id_, database);
    if (!theirs->hasState(kUndoOff)) pointOwnedObjectsAt(other.get(), theirs->id_, database);
  }
  if (database && database->transactionDepth() > 0) {
    KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
    const KvArray<KvDbTransactionReactor*> reactors = db->transactionReactors_;
    for (KvDbTransactionReactor* r : reactors)
      if (db->transactionReactors_.contains(r)) r->onIdentitiesSwapped(this, other.get(), database);
  }
  // Nodes of one model follow their ids; a node of another model (or of none) cannot stand for
  // an object of the other's drawing, so each model hears of its replacement and the nodes go.
  KvGsCache* myNode = mine->graphicsNode();
  KvGsCache* theirNode = theirs->graphicsNode();
  if (!myNode && !theirNode) return;
  const void* myModel = modelOf(myNode);
  if (myNode && theirNode && myModel && myModel == modelOf(theirNode)) {
    mine->putGraphicsNode(theirNode);
    theirs->putGraphicsNode(myNode);
    return;
  }
  tellReplaced(myNode, this, other.get());
  tellReplaced(theirNode, other.get(), this);
  mine->putGraphicsNode(nullptr);
  theirs->putGraphicsNode(nullptr);
}

// --- undo replay --------------------------------------------------------------------------------

void kvdbReplayHandOverUndo(KvDbObject* object, KvDbUndoFiler* filer) {
  const KvRxClass* c = filer->readClassTag();
  const KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  const KvDbObjectPtr restored = KvDbObject::cast(made.get());
  if (!restored) throw KvError(eNotThatKindOfClass);
  if (KvDbProxyData* proxy = kvdbProxyDataOf(restored.get()))
    proxy->setOriginalClass(const_cast<KvRxClass*>(filer->readClassTag()));
  object->passIdentityTo(restored.get(), false, false);
  restored->suspendUndoRecording(true);
  restored->readFromDwgFiler(*filer);
  KvDbObjectImpl* impl = KvDbObjectImpl::of(restored.get());
  const uint64_t position = uint64_t(filer->readInt64());
  impl->setFileRecord(position, uint64_t(filer->readInt64()));
  if (filer->readBool()) {
    auto* owned = dynamic_cast<KvObjectContainer*>(impl);
    if (!owned) throw KvError(eNotThatKindOfClass);
    owned->readIdsForUndo(*filer);
  }
  pointOwnedObjectsAt(restored.get(), impl->id_, impl->database_);
  // The context data are not read again from the extension dictionary: the recorded state read
  // above holds them, and the dictionary's records may not be back yet in this replay, so
  // reading them now would drop what a save's rollback is about to restore.
}

void kvdbReplaySwapUndo(KvDbObject* object, KvDbUndoFiler* filer, int16_t code) {
  const int16_t choices = int16_t(code - kSwapCode);
  const KvDbObjectId other = filer->readObjectId();
  object->swapIdentityWith(other, (choices & kSwapXDataBit) != 0,
                           (choices & kSwapDictionaryBit) != 0);
}
