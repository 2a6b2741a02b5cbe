#include "KvDbObject.h"

#include <optional>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectOverrule.h"
#include "KvDbObjectReactor.h"
#include "KvDbObjectUndo.h"
#include "KvDbUndoFiler.h"
#include "KvDbWorkerReadScope.h"
#include "KvError.h"
#include "KvObjectContainer.h"
#include "KvThreadRegistry.h"

using namespace KvDbObjectState;

// --- runtime class ------------------------------------------------------------------------------

namespace {
KvRxClass* gObjectClass = nullptr;
}  // namespace

KvRxClass* KvDbObject::staticClass() { return gObjectClass; }

void KvDbObject::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbObject");
  d.parent = KvGiDrawable::staticClass();
  d.dwgVersion = 19;
  kvrxRegisterClassInto(gObjectClass, d);
}

void KvDbObject::unregisterClass() { kvrxUnregisterClassFrom(gObjectClass); }

KvRxClass* KvDbObject::dynamicClass() const { return gObjectClass; }

KvRxObject* KvDbObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gObjectClass)) return own;
  return KvGiDrawable::extensionFor(requested);
}

KV_RX_DEFINE_MEMBERS(KvDbObjectReactor, KvRxObject, nullptr)

void KvDbObjectReactor::onReserved(const KvDbObject*) {}
void KvDbObjectReactor::onCopied(const KvDbObject*, const KvDbObject*) {}
void KvDbObjectReactor::onEraseChanged(const KvDbObject*, bool) {}
void KvDbObjectReactor::onDeleted(const KvDbObject*) {}
void KvDbObjectReactor::onFirstChange(const KvDbObject*) {}
void KvDbObjectReactor::onChanged(const KvDbObject*) {}
void KvDbObjectReactor::onGraphicsChanged(const KvDbObject*) {}
void KvDbObjectReactor::onSubObjectModified(const KvDbObject*, const KvDbObject*) {}
void KvDbObjectReactor::onChangeUndone(const KvDbObject*) {}
void KvDbObjectReactor::onXDataChanged(const KvDbObject*) {}
void KvDbObjectReactor::onRemovedByUndo(const KvDbObject*) {}
void KvDbObjectReactor::onRestoredByRedo(const KvDbObject*) {}
void KvDbObjectReactor::onClosed(KvDbObjectId) {}

// --- implementation -----------------------------------------------------------------------------

KvDbObjectImpl::~KvDbObjectImpl() = default;

KvDbObjectRareFields::KvDbObjectRareFields() = default;

KvDbObjectRareFields::~KvDbObjectRareFields() = default;

KvDbObjectRareFields& KvDbObjectImpl::rareFields() {
  if (!rare_) rare_ = std::make_unique<KvDbObjectRareFields>();
  return *rare_;
}

const KvArray<KvDbObjectId>& KvDbObjectImpl::persistentReactors() const {
  static const KvArray<KvDbObjectId> kNone;
  return rare_ ? rare_->persistentReactors : kNone;
}

const KvArray<KvSmartPtr<KvDbObjectReactor>>& KvDbObjectImpl::transientReactors() const {
  static const KvArray<KvSmartPtr<KvDbObjectReactor>> kNone;
  return rare_ ? rare_->transientReactors : kNone;
}

KvSmartPtr<KvRxObject> KvDbObjectImpl::takePendingFields() {
  return rare_ ? std::exchange(rare_->pendingFields, KvSmartPtr<KvRxObject>())
               : KvSmartPtr<KvRxObject>();
}

void KvDbObjectImpl::handReactorsTo(KvDbObjectImpl& taker) {
  if (!rare_) {
    if (taker.rare_) {
      taker.rare_->persistentReactors = KvArray<KvDbObjectId>();
      taker.rare_->transientReactors = KvArray<KvSmartPtr<KvDbObjectReactor>>();
    }
    return;
  }
  taker.persistentReactorsToChange() =
      std::exchange(rare_->persistentReactors, KvArray<KvDbObjectId>());
  taker.transientReactorsToChange() =
      std::exchange(rare_->transientReactors, KvArray<KvSmartPtr<KvDbObjectReactor>>());
}

void KvDbObjectImpl::setModified(bool modified) {
  if (modified)
    setState(kModified);
  else
    clearState(kModified | kXDataModified);
}

void KvDbObjectImpl::ownedObjectModified(KvDbObject*) {}

KvObjectContainer* KvDbObjectImpl::ownedEntities() { return dynamic_cast<KvObjectContainer*>(this); }

bool KvDbObjectImpl::isUndoOff() const { return hasState(kUndoOff) || undoSuspension_.read() != 0; }

void KvDbObjectImpl::setBeingUndone(bool undoing) {
  if (undoing)
    setState(kBeingUndone);
  else
    clearState(kBeingUndone);
}

KvDbObjectId KvDbObjectImpl::ownerId() const {
  return id_.isNull() ? KvDbObjectId() : id_.stub()->owner();
}

// Transient reactors first, then persistent ones opened for notifying. Both lists are walked as
// they stood when the notification began; an entry removed meanwhile is skipped.
template <class Transient, class Persistent>
void KvDbObjectImpl::broadcast(KvDbObject* self, Transient&& transient, Persistent&& persistent) {
  // Nearly every object of a drawing has no reactor: every open, change and close would
  // otherwise pay for two list snapshots, and a call that finds none. Each notification asks
  // first, before it makes the calls it would hand over, so the test is inlined where the
  // objects are closed and nothing is built for a call that is not made.
  (void)self;
  broadcastToReactors(std::forward<Transient>(transient), std::forward<Persistent>(persistent));
}

template <class Transient, class Persistent>
[[gnu::noinline]] void KvDbObjectImpl::broadcastToReactors(Transient&& transient,
                                                           Persistent&& persistent) {
  setState(kNotifying);
  try {
    const KvArray<KvSmartPtr<KvDbObjectReactor>> reactors = transientReactors();
    for (const KvSmartPtr<KvDbObjectReactor>& r : reactors)
      if (transientReactors().contains(r)) transient(r.get());
    const KvArray<KvDbObjectId> ids = persistentReactors();
    for (const KvDbObjectId& id : ids) {
      if (id == id_) continue;
      KvSmartPtr<KvDbObject> reactor;
      if (id.openCore(reactor, KvDb::openForNotifying, true) != eOk) continue;
      persistent(reactor.get());
      KvDbObjectImpl::of(reactor.get())->clearState(kOpenForNotify);
      reactor = nullptr;
    }
  } catch (...) {
    clearState(kNotifying);
    throw;
  }
  clearState(kNotifying);
}

void KvDbObjectImpl::notifyEraseChanged(KvDbObject* self, bool erased) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onEraseChanged(self, erased); },
      [&](KvDbObject* o) { o->reactToEraseChanged(self, erased); });
}
void KvDbObjectImpl::notifyFirstChange(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onFirstChange(self); },
      [&](KvDbObject* o) { o->reactToFirstChange(self); });
}
void KvDbObjectImpl::notifyChanged(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onChanged(self); },
      [&](KvDbObject* o) { o->reactToChanged(self); });
}
void KvDbObjectImpl::notifyGraphicsChanged(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onGraphicsChanged(self); },
      [&](KvDbObject* o) { o->reactToGraphicsChanged(self); });
}
void KvDbObjectImpl::notifyChangeUndone(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onChangeUndone(self); },
      [&](KvDbObject* o) { o->reactToChangeUndone(self); });
}
void KvDbObjectImpl::notifyXDataChanged(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onXDataChanged(self); },
      [&](KvDbObject* o) { o->reactToXDataChanged(self); });
}
void KvDbObjectImpl::notifySubObjectModified(KvDbObject* self, const KvDbObject* subObject) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onSubObjectModified(self, subObject); },
      [&](KvDbObject* o) { o->reactToSubObjectChanged(self, subObject); });
}
void KvDbObjectImpl::notifyRemovedByUndo(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onRemovedByUndo(self); },
      [&](KvDbObject* o) { o->reactToRemovedByUndo(self); });
}
void KvDbObjectImpl::notifyRestoredByRedo(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onRestoredByRedo(self); },
      [&](KvDbObject* o) { o->reactToRestoredByRedo(self); });
}
void KvDbObjectImpl::notifyClosed(KvDbObject* self) {
  if (!hasReactors()) [[likely]]
    return;
  const KvDbObjectId id = id_;
  broadcast(
      self, [&](KvDbObjectReactor* r) { r->onClosed(id); },
      [&](KvDbObject* o) { o->reactToClosed(id); });
}
void KvDbObjectImpl::notifyDeleted(KvDbObject* self) {
  if (transientReactors().isEmpty()) return;
  setState(kNotifying);
  try {
    const KvArray<KvSmartPtr<KvDbObjectReactor>> reactors = transientReactors();
    for (const KvSmartPtr<KvDbObjectReactor>& r : reactors)
      if (transientReactors().contains(r)) r->onDeleted(self);
  } catch (...) {
    clearState(kNotifying);
    throw;
  }
  clearState(kNotifying);
}

namespace {
// What KvDbDatabaseImpl::undoFiler(database, false) answers, inlined: every change and every
// close asks it.
KvDbUndoFiler* undoFilerIfOn(KvDbDatabaseImpl* db) {
  return db && db->undoFiler_ && !db->isUndoOff() ? db->undoFiler_.get() : nullptr;
}
}  // namespace

// --- object -------------------------------------------------------------------------------------

KvDbObject::KvDbObject(KvDbObjectImpl* impl) : impl_(impl) {}

KvDbObject::~KvDbObject() { delete impl_; }

void KvDbObject::addReference() const { impl_->refs_.increment(); }

int32_t KvDbObject::referenceCount() const { return impl_->refs_.read(); }

namespace {

// The stub holds the other reference and the last user lets go: the object closes.
void closeAtLastUse(KvDbObject* self, KvDbObjectImpl* impl) {
  if (impl->hasState(kOpen)) {
    try {
      self->downgradeToRead();
    } catch (const KvError&) {
      // A reactor's failure cannot reach a caller that only drops a pointer; the object
      // still closes so that it can be opened again.
    }
  }
  impl->clearState(kNew);
  // Nothing more to tell the database: it keeps no set of open objects, and no undo controller
  // hears of closes.
  if (impl->refs_.read() == 2) impl->applyOpenMode(KvDb::kNotOpen);
  impl->refs_.decrement();
}

// The last reference is gone: reactors hear of it, then the object is destroyed.
void destroyAtLastRelease(KvDbObject* self, KvDbObjectImpl* impl) {
  if (impl->id_.isNull() || !impl->id_.stub()->hasFlag(KvDbStubFlags::kPlaceholder)) {
    impl->applyOpenMode(KvDb::openForReading);
    // Asked here, not only inside: a drawing's teardown deletes every object, nearly none with
    // a reactor to tell.
    if (impl->hasReactors()) {
      try {
        impl->notifyDeleted(self);
      } catch (const KvError&) {
        // Deletion goes on: nothing may keep an object whose last reference is gone.
      }
    }
  }
  impl->applyOpenMode(KvDb::kNotOpen);
  delete self;
}

// A release while the database is read or shared on several threads: under the stub's pool lock
// in the shared mode, and with on-demand loading any reference but the last is simply dropped.
// Kept out of line: inlined, its lock would cost every single-threaded release its setup.
[[gnu::noinline]] void releaseThreaded(KvDbObject* self, KvDbObjectImpl* impl, KvDbDatabaseImpl* db) {
  std::optional<KvMutexPoolLock> lock;
  if (db->multiThreadMode_ == 2 && db->mutexPool_ && !impl->id_.isNull()) {
    // A pinned object keeps the pin's reference beside the stub's until shared reading ends, so
    // a holder letting go never closes it: the drawing threads that share it need no lock for
    // that, only one that may close it does.
    if (impl->id_.stub()->hasFlag(KvDbStubFlags::kPinned) && impl->refs_.read() > 2) {
      impl->refs_.decrement();
      return;
    }
    if (kvrxActiveThreads().activeCount.load() > 1)
      lock.emplace(impl->id_.stub(), db->mutexPool_.get());
  }
  const int32_t count = impl->refs_.read();
  if (db->multiThreadMode_ == 1 && db->loadsOnDemand_ && count > 1) {
    impl->refs_.decrement();
    return;
  }
  if (count == 2 && !impl->id_.isNull() && !KvDbWorkerReadScope::current()) {
    closeAtLastUse(self, impl);
    return;
  }
  if (count == 1) {
    lock.reset();
    destroyAtLastRelease(self, impl);
    return;
  }
  impl->refs_.decrement();
}

}  // namespace

void KvDbObject::release() const {
  KvDbObject* self = const_cast<KvDbObject*>(this);
  KvDbObjectImpl* impl = impl_;
  // Every open of every object ends here, nearly all on one thread: the threaded modes take a
  // path of their own, so this one keeps no lock.
  if (const KvDbDatabase* database = impl->database_)
    if (KvDbDatabaseImpl* db = database->databaseImpl(); db && db->multiThreadMode_ != 0)
      return releaseThreaded(self, impl, db);
  const int32_t count = impl->refs_.read();
  if (count == 2 && !impl->id_.isNull() && !KvDbWorkerReadScope::current())
    return closeAtLastUse(self, impl);
  if (count == 1) return destroyAtLastRelease(self, impl);
  impl->refs_.decrement();
}

KvDbObjectImpl* KvDbObject::requireOpenForRead() const {
  if (!impl_->hasState(kOpen)) throw KvError(eNotOpenForRead);
  return impl_;
}

void KvDbObject::requireOpenForNotify() const {
  if (!impl_->hasState(kOpenForNotify)) throw KvError(eInvalidOpenState);
}

KvDbObjectId KvDbObject::id() const { return requireOpenForRead()->id_; }
bool KvDbObject::hasId() const { return !id().isNull(); }
KvDbDatabase* KvDbObject::owningDatabase() const { return requireOpenForRead()->database_; }
KvDbHandle KvDbObject::objectHandle() const { return id().handle(); }
KvDbObjectId KvDbObject::ownerObjectId() const { return requireOpenForRead()->ownerId(); }

void KvDbObject::assignOwnerId(KvDbObjectId owner) {
  requireOpenForRead();
  const uint32_t graphics = impl_->state_ & kGraphicsModified;
  requireOpenForWrite(false, true);
  if (impl_->id_.isNull()) throw KvError(eNotInDatabase);
  impl_->id_.stub()->setOwner(owner);
  impl_->state_ = (impl_->state_ & ~kGraphicsModified) | graphics;
}

bool KvDbObject::isMarkedErased() const {
  const KvDbObjectId own = requireOpenForRead()->id_;
  return !own.isNull() && own.objectErased();
}

bool KvDbObject::eraseStateChangedSinceOpen() const {
  return isMarkedErased() != impl_->hasState(kErasedAtOpen);
}

bool KvDbObject::isChanged() const { return impl_->hasState(kGraphicsModified); }
bool KvDbObject::testState0x200() const { return impl_->hasState(kNew); }
bool KvDbObject::isBeingUndone() const { return impl_->hasState(kBeingUndone); }
bool KvDbObject::isOpenForWrite() const { return impl_->hasState(kOpenForWrite); }
bool KvDbObject::testState0x20000Or0x80() const {
  return impl_->hasState(kModified | kGraphicsModified);
}
bool KvDbObject::isUndoRecordingOff() const { return impl_->hasState(kUndoOff); }

void KvDbObject::upgradeToWrite() {
  requireOpenForRead();
  if (impl_->hasState(kOpenForWrite)) return;
  KvSmartPtr<KvDbObject> again;
  impl_->id_.openCore(again, KvDb::openForWriting, true);
}

namespace {
bool isDatabaseItself(const KvDbObjectImpl* impl) {
  if (!impl->database_) return false;
  const KvDbObjectId& own = impl->database_->databaseImpl()->id_;
  // Ids of one database are equal when their stubs are: every close asks, so the comparison
  // that follows redirections is left to ids of two databases.
  const KvDbStub* mine = impl->id_.stub();
  const KvDbStub* its = own.stub();
  if (!mine || !its || mine->database() == its->database()) return mine == its;
  return impl->id_ == own;
}
}  // namespace

void KvDbObject::downgradeToRead() {
  requireOpenForRead();
  if (impl_->id_.isNull() || isDatabaseItself(impl_)) return;
  if (KvDbObjectOverrule* overrule = kvdbObjectOverrule(this, impl_->id_))
    overrule->close(this);
  else
    beforeClose();
  if (!impl_->hasState(kOpenForWrite)) return;
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(impl_->database_);
  if (db->isDyingFlag_) return;
  const bool undoing = impl_->hasState(kBeingUndone);
  fireCloseNotifications();
  // Differential undo commits the snapshot of this write as the difference it made. The close
  // notifications end the being-undone state, yet a difference the replay of an undo makes
  // (into the redo records) is still part of that undo: were it taken for the object's own
  // newest record, the object's next change would record its whole state besides.
  if (KvDbUndoFiler* filer = undoFilerIfOn(KvDbDatabaseImpl::of(impl_->database_)))
    if (filer->isDifferential()) {
      if (undoing) impl_->setState(kBeingUndone);
      struct EndUndoing {
        KvDbObjectImpl* impl;
        bool undoing;
        ~EndUndoing() {
          if (undoing) impl->clearState(kBeingUndone);
        }
      } endUndoing{impl_, undoing};
      filer->flushObjectSnapshot(this);
    }
  impl_->clearState(kOpenForWrite);
}

void KvDbObject::suspendUndoRecording(bool suspend) {
  if (suspend) {
    impl_->undoSuspension_.increment();
  } else if (impl_->undoSuspension_.read() != 0 || impl_->hasState(kUndoOff)) {
    // The count stops at zero, also with bit 0x2 set: at -1 an unmatched resume would turn
    // recording off now and back on inside the next suspension.
    if (impl_->undoSuspension_.read() > 0) impl_->undoSuspension_.decrement();
  }
}

KvDbUndoFiler* KvDbObject::undoRecorder() {
  if (!impl_->hasState(kOpenForWrite)) throw KvError_WithId(eNotOpenForWrite, impl_->id_);
  if (!impl_->database_ || impl_->hasState(kUndoOff) || impl_->undoSuspension_.read() != 0)
    return nullptr;
  return impl_->database_->partialUndoFiler();
}

KvResult KvDbObject::setErased(bool erasing) {
  if (impl_->id_.isNull()) return eNoDatabase;
  requireOpenForRead();
  KvDbStub* stub = impl_->id_.stub();
  if (impl_->id_.objectErased() == erasing) return eOk;
  KvDbObjectOverrule* overrule = kvdbObjectOverrule(this, impl_->id_);
  const KvResult hook = overrule ? overrule->erase(this, erasing) : eraseHook(erasing);
  if (hook != eOk) return hook;
  KvDbDatabase* database = impl_->database_;
  // Changes made while an undo or redo is applied are always recorded, so that they can be
  // replayed in turn.
  if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database))
    if (db->flags_ & KvDbUndoFlags::kApplyingUndo) db->flags_ |= KvDbUndoFlags::kRecordNextChange;
  requireOpenForWrite(false, true);
  KvDbUndoFiler* recorder = undoRecorder();
  if (erasing) {
    stub->setFlags(KvDbStubFlags::kErased);
  } else {
    stub->clearFlags(KvDbStubFlags::kErased);
    if (KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database)) db->lastEntityId_ = KvDbObjectId();
  }
  // Owners are filed again when an object below them changes its erase state. The chain comes
  // from the drawing, so the walk is bounded by the number of stubs.
  KvDbObjectId owner = stub->owner();
  const int32_t bound = database ? database->handleTreeCount() + 1 : 1;
  for (int32_t i = 0; i < bound && !owner.isNull(); ++i) {
    if (!owner.objectErased()) owner.stub()->clearFlags(KvDbStubFlags::kVisitedByFiler);
    owner = owner.stub()->owner();
  }
  if (recorder) {
    if (impl_->hasState(kAdditionUndo))
      kvdbReportEraseUndo(recorder, !erasing);
    else
      kvdbReportEraseUndoPositioned(recorder, erasing);
    return eOk;
  }
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database);
  if (erasing && !db->undoFiler_ && !impl_->hasState(kOnTransactionList) &&
      impl_->mayEraseForever()) {
    downgradeToRead();
    impl_->undoMark_ = 0;
    impl_->transactionMark_ = 0;
    impl_->undoSuspension_.set(0);
    impl_->state_ = (impl_->state_ & ~kPermanentEraseMask) | kInitial | kErasedForever;
    impl_->setExtensionDictionary(KvDbObjectId());
    impl_->id_ = KvDbObjectId();
    KvSmartPtr<KvDbObject> keep(this);  // the stub's reference goes with the detach
    stub->detachObject();
    stub->clearFlags(KvDbStubFlags::kVisitedByFiler);
  }
  return eOk;
}

void KvDbObject::clearOwnedEntities() {
  requireOpenForWrite(true, true);
  if (KvObjectContainer* owned = impl_->ownedEntities()) owned->clearEntries();
}

KvResult KvDbObject::openHook(KvDb::OpenMode) { return eOk; }
int32_t KvDbObject::duplicateRecordCloning() const { return 1; }
void KvDbObject::beforeClose() {
  // Representations for annotation scales live in memory while the object is open; a change is
  // made persistent when the object closes. A drawing being read or torn down is left alone:
  // the loader rebuilds the representations from what the file holds. So is one whose save is
  // being taken back: the replay restores the stored representations themselves.
  KvDbObjectContextDataManager* contexts = impl_->contextDataManager();
  if (!contexts || !impl_->hasState(kOpenForWrite) || !impl_->database_) return;
  const KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(impl_->database_);
  if (db->isLoadingFlag_ || db->isDyingFlag_ || db->revertingAfterSave_) return;
  // Any change counts, not a graphics change alone: storing representations that did not change
  // costs a walk, skipping changed ones would lose them. An object open for read had them stored
  // when its write access ended.
  if (!impl_->hasState(kModified | kGraphicsModified | kNew)) return;
  contexts->saveToExtensionDictionary(this);
}
KvResult KvDbObject::eraseHook(bool) { return eOk; }

namespace {

// The object goes back to the owned-entity container that held it, at the live position it had
// there, and the container's owner becomes its owner again. An owner that does not open, or has
// no such container, is passed over: the erase state is restored all the same.
void restoreContainerPosition(KvDbObject* object, KvDbObjectId ownerId, int32_t position) {
  if (ownerId.isNull() || position < 0) return;
  KvDbObjectPtr owner;
  if (ownerId.openCore(owner, KvDb::openForWriting, true) != eOk) return;
  auto* container = dynamic_cast<KvObjectContainer*>(KvDbObjectImpl::of(owner.get()));
  if (!container || !container->holdsIds()) return;
  owner->requireOpenForWrite(false, true);
  container->putBackAt(position, object->id());
  if (object->ownerObjectId() != ownerId) object->assignOwnerId(ownerId);
}

}  // namespace

void KvDbObject::applyUndoRecord(KvDbUndoFiler* filer) {
  // A record of a class that did not replay it itself cannot be the base's: its operands would
  // be read as ours.
  if (filer->readClassTag() != KvDbObject::staticClass()) throw KvError(eNotThatKindOfClass);
  const int16_t code = filer->readInt16();
  switch (code) {
    case 0:
    case 1: {
      const int32_t position = filer->readInt32();
      const KvDbObjectId owner = position != -1 ? filer->readObjectId() : KvDbObjectId();
      if (position != -1) restoreContainerPosition(this, owner, position);
      setErased(code == 1);
      break;
    }
    case 2:
    case 3: {
      // The undoing or redoing of an addition: the close notifications report it as such.
      impl_->setState(kAdditionUndo);
      setErased(code == 2);
      // An object joins the transaction list as it is added with no record of its marks: a
      // rollback of the addition gives it back those of an object never added.
      KvDbDatabaseImpl* db = impl_->database_ ? KvDbDatabaseImpl::of(impl_->database_) : nullptr;
      if (code == 2 && db && !(db->flags_ & KvDbUndoFlags::kApplyingUndo)) {
        impl_->transactionMark_ = 0;
        impl_->undoMark_ = 0;
      }
      break;
    }
    case 4:
      kvdbReplayHandOverUndo(this, filer);
      break;
    case 5:
    case 6:
    case 7:
    case 8:
      kvdbReplaySwapUndo(this, filer, code);
      break;
    case KvDbObjectUndoCode::kMarks: {
      const int32_t transactionMark = filer->readInt32();
      const int32_t undoMark = filer->readInt32();
      KvDbDatabaseImpl* db = impl_->database_ ? KvDbDatabaseImpl::of(impl_->database_) : nullptr;
      // The being-undone mark is not cleared here: the replay that set it takes it back from
      // every object it marked when it ends (KvDbUndoFiler::undoToMark).
      if (db && !(db->flags_ & KvDbUndoFlags::kApplyingUndo)) {
        impl_->transactionMark_ = transactionMark;
        impl_->undoMark_ = undoMark;
      }
      break;
    }
    case 11:
      requireOpenForWrite(false, true);
      kvdbRecordTouchUndo(this);
      break;
    case 12:
      impl_->replayXDataUndo(this, filer);
      break;
    case 13:
      detachPersistentReactor(filer->readObjectId());
      break;
    case 14:
      attachPersistentReactor(filer->readObjectId());
      break;
    case KvDbObjectUndoCode::kIdTranslation:
      kvdbReplayIdTranslationUndo(this, filer);
      break;
    case KvDbObjectUndoCode::kContextData:
      kvdbReplayContextDataUndo(this);
      break;
    default:
      break;
  }
}

void kvdbRecordTouchUndo(KvDbObject* object) {
  if (KvDbUndoFiler* recorder = object->undoRecorder()) {
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(11);
  }
}

void KvDbObject::ownedObjectModified(KvDbObject* owned) { impl_->ownedObjectModified(owned); }

namespace {
// Whether a reactor listed with the database wants the object notification: every close of a
// changed object has several to send, and nearly every conversion lists no reactor at all.
bool watched(const KvDbDatabaseImpl* db, uint32_t kind) {
  return db && (db->objectWatchers_ & kind) != 0;
}
}  // namespace

void KvDbObject::fireCloseNotifications() {
  requireOpenForRead();
  if (impl_->id_.isNull() || !impl_->hasState(kModified | kGraphicsModified)) return;
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(impl_->database_);
  const bool erased = impl_->id_.objectErased();
  const int32_t mode = impl_->currentOpenMode();
  impl_->applyOpenMode(KvDb::openForReading);
  if (impl_->hasState(kNew)) {
    impl_->notifyFirstChange(this);
    if (watched(db, KvDbDatabaseReactor::kObjectAboutToChange)) db->fireObjectAboutToChange(this);
    if (watched(db, KvDbDatabaseReactor::kObjectAdded)) db->fireObjectAdded(this);
  }
  if (impl_->hasState(kGraphicsModified)) impl_->notifyGraphicsChanged(this);
  if (impl_->hasState(kBeingUndone)) {
    impl_->notifyChangeUndone(this);
    if (impl_->hasState(kAdditionUndo)) {
      if (erased) {
        impl_->notifyRemovedByUndo(this);
        if (db) db->fireObjectErasedByUndo(this);
      } else {
        impl_->notifyRestoredByRedo(this);
        if (db) db->fireObjectRestoredByUndo(this);
      }
      impl_->clearState(kAdditionUndo);
    }
  }
  const bool eraseChanged = erased != impl_->hasState(kErasedAtOpen);
  if (eraseChanged) {
    if (erased)
      impl_->setState(kErasedAtOpen);
    else
      impl_->clearState(kErasedAtOpen);
    impl_->notifyEraseChanged(this, erased);
  }
  if (impl_->hasState(kXDataModified)) impl_->notifyXDataChanged(this);
  // Every object read or made closes here: marks there already are not set again, and a
  // database on one thread takes plain stores.
  const bool alone = kvdbStubsOnOneThread(impl_->database_);
  if (impl_->hasState(kModified)) {
    impl_->notifyChanged(this);
    KvDbStub* stub = impl_->id_.stub();
    if (!stub->hasFlag(KvDbStubFlags::kModifiedAnnounced))
      stub->setFlags(KvDbStubFlags::kModifiedAnnounced, alone);
  }
  if (eraseChanged) {
    if (watched(db, KvDbDatabaseReactor::kObjectEraseChanged))
      db->fireObjectEraseChanged(this, erased);
  } else if (impl_->hasState(kModified | kGraphicsModified) &&
             watched(db, KvDbDatabaseReactor::kObjectChanged)) {
    db->fireObjectChanged(this);
  }
  if (!impl_->hasState(kBeingUndone)) {
    KvSmartPtr<KvDbObject> owner;
    if (impl_->ownerId().openCore(owner, KvDb::openForWriting) == eOk)
      owner->ownedObjectModified(this);
  }
  impl_->notifyClosed(this);
  impl_->applyOpenMode(mode);
  impl_->clearState(kNew);
  impl_->setModified(false);
  impl_->clearState(kBeingUndone);
  if (KvDbStub* stub = impl_->id_.stub(); stub->hasFlag(KvDbStubFlags::kVisitedByFiler))
    stub->clearFlags(KvDbStubFlags::kVisitedByFiler, alone);
}

// --- reactors -----------------------------------------------------------------------------------

void KvDbObject::attachPersistentReactor(KvDbObjectId reactor) {
  requireOpenForRead();
  if (impl_->persistentReactors().contains(reactor)) return;
  const uint32_t graphics = impl_->state_ & kGraphicsModified;
  requireOpenForWrite(false, true);
  impl_->persistentReactorsToChange().pushBack(reactor);
  impl_->state_ = (impl_->state_ & ~kGraphicsModified) | graphics;
  if (KvDbUndoFiler* recorder = undoRecorder()) {
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(13);
    recorder->writeObjectId(reactor);
  }
}

void KvDbObject::detachPersistentReactor(KvDbObjectId reactor) {
  requireOpenForRead();
  if (!impl_->persistentReactors().contains(reactor)) return;
  const uint32_t graphics = impl_->state_ & kGraphicsModified;
  requireOpenForWrite(false, true);
  impl_->persistentReactorsToChange().remove(reactor);
  impl_->state_ = (impl_->state_ & ~kGraphicsModified) | graphics;
  if (KvDbUndoFiler* recorder = undoRecorder()) {
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(14);
    recorder->writeObjectId(reactor);
  }
}

bool KvDbObject::hasPersistentReactor(KvDbObjectId reactor) const {
  return requireOpenForRead()->persistentReactors().contains(reactor);
}

KvArray<KvDbObjectId> KvDbObject::persistentReactorIds() const {
  return requireOpenForRead()->persistentReactors();
}

void KvDbObject::addTransientReactor(KvDbObjectReactor* reactor) {
  KvDbObjectImpl* impl = requireOpenForRead();
  const KvSmartPtr<KvDbObjectReactor> r(reactor);
  if (!reactor || impl->transientReactors().contains(r)) return;
  impl->transientReactorsToChange().pushBack(r);
}

void KvDbObject::removeTransientReactor(KvDbObjectReactor* reactor) {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (impl->transientReactors().isEmpty()) return;
  impl->transientReactorsToChange().remove(KvSmartPtr<KvDbObjectReactor>(reactor));
}

KvArray<KvSmartPtr<KvDbObjectReactor>> KvDbObject::transientReactors() const {
  return requireOpenForRead()->transientReactors();
}

KvDbObjectReactor* KvDbObject::findTransientReactorOfClass(const KvRxClass* c) const {
  for (const KvSmartPtr<KvDbObjectReactor>& r : requireOpenForRead()->transientReactors())
    if (r->dynamicClass() == c) return r.get();
  return nullptr;
}

KvDbObjectId KvDbObject::extensionDictionaryId() const {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (impl->id_.isNull() || impl->extensionDictionary().isNull() ||
      impl->extensionDictionary().objectErased())
    return KvDbObjectId();
  return impl->extensionDictionary();
}

void KvDbObject::reactToCopied(const KvDbObject*, const KvDbObject*) {}
void KvDbObject::reactToEraseChanged(const KvDbObject*, bool) {}
void KvDbObject::reactToDeleted(const KvDbObject*) {}
void KvDbObject::reactToFirstChange(const KvDbObject*) {}
void KvDbObject::reactToChanged(const KvDbObject*) {}
void KvDbObject::reactToSubObjectChanged(const KvDbObject*, const KvDbObject*) {}
void KvDbObject::reactToChangeUndone(const KvDbObject*) {}
void KvDbObject::reactToXDataChanged(const KvDbObject*) {}
void KvDbObject::reactToRemovedByUndo(const KvDbObject*) {}
void KvDbObject::reactToRestoredByRedo(const KvDbObject*) {}
void KvDbObject::reactToClosed(KvDbObjectId) {}
void KvDbObject::reactToGraphicsChanged(const KvDbObject*) {}

// --- write access -------------------------------------------------------------------------------

namespace {

// The part of a write-open that records: a transaction's list and marks, and undo. Out of line,
// as a conversion's every write-open has neither a transaction nor an undo filer to feed.
[[gnu::noinline]] void recordWriteOpen(KvDbObject* self, KvDbObjectImpl* impl, KvDbDatabaseImpl* db,
                                       int32_t depth, bool autoUndo, bool recordChange) {
  KvDbUndoFiler* filer = undoFilerIfOn(db);
  if (depth == 0 && filer && !filer->hasData()) filer = nullptr;
  if (recordChange && depth > 0 && impl->transactionMark_ < depth) {
    impl->setState(kOnTransactionList);
    db->transactionList_.push_front(KvSmartPtr<KvDbObject>(self));
    kvdbRecordMarksUndo(self);
    impl->transactionMark_ = depth;
  }
  using namespace KvDbUndoFlags;
  // The workers of a multithreaded load open objects of one database for writing at once, with
  // no undo recording: the pass clears the recording flags before they start, and leaving them
  // unwritten keeps the database's state read-only to those threads.
  if (!filer) {
    db->endUndoRecording();
    return;
  }
  if (!(db->flags_ & kRecordNextChange) && (impl->isUndoOff() || impl->undoMark_ >= depth)) {
    db->endUndoRecording();
    return;
  }
  if (!recordChange) {
    db->flags_ |= kPartialRecordOpen;
    return;
  }
  if (autoUndo) {
    // The first write of the step: differential undo commits what an earlier opening left.
    if (filer->isDifferential()) filer->onOpenForWrite(depth, self);
    db->flags_ &= ~kPartialRecordOpen;
    impl->undoMark_ = depth;
    impl->setLastRecordedStep(depth);
  } else {
    db->flags_ |= kPartialRecordOpen;
  }
  filer->writeObjectRecord(self, autoUndo);
  db->flags_ &= ~kRecordNextChange;
}

// With no transaction open and no undo filer there is nothing to record: a reading or a
// conversion opens every object for write several times, and ends here each time.
inline void recordIfAsked(KvDbObject* self, KvDbObjectImpl* impl, KvDbDatabaseImpl* db,
                          int32_t depth, bool autoUndo, bool recordChange) {
  if (depth == 0 && !db->undoFiler_) [[likely]] {
    db->endUndoRecording();
    return;
  }
  recordWriteOpen(self, impl, db, depth, autoUndo, recordChange);
}

// The first change of an opening: announced, then recorded like any other write. The depth is
// the one before the announcement, whose listeners may start a transaction of their own.
[[gnu::noinline]] void firstChange(KvDbObject* self, KvDbObjectImpl* impl, bool autoUndo) {
  KvDbDatabaseImpl* db = impl->database_->databaseImpl();
  const int32_t depth = db->transactionDepth_;
  impl->notifyFirstChange(self);
  if (db->objectWatchers_ & KvDbDatabaseReactor::kObjectAboutToChange)
    db->fireObjectAboutToChange(self);
  recordIfAsked(self, impl, db, depth, autoUndo, true);
}

[[gnu::noinline, noreturn]] void refuseWrite(const KvDbObject* self, const KvDbObjectImpl* impl) {
  const KvRxClass* c = self->dynamicClass();
  throw KvError_WithId(eNotOpenForWrite, impl->id_, c ? c->className() : KvString());
}

}  // namespace

void KvDbObject::requireOpenForWrite(bool autoUndo, bool recordChange) {
  KvDbObjectImpl* impl = impl_;
  if (!impl->hasState(kOpenForWrite)) [[unlikely]]
    refuseWrite(this, impl);
  if (impl->id_.isNull() || !impl->database_) return;
  if (recordChange) {
    const bool first = !impl->hasState(kModified);
    // The modified mark touches the object's own state alone: the database is read after it.
    impl->setModified(true);
    if (first) return firstChange(this, impl_, autoUndo);
  }
  KvDbDatabaseImpl* db = impl_->database_->databaseImpl();
  recordIfAsked(this, impl_, db, db->transactionDepth_, autoUndo, recordChange);
}

void kvdbRecordMarksUndo(KvDbObject* object) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(impl->database_, true);
  if (!filer) return;
  filer->writeObjectRecord(object, false);
  filer->writeClassTag(KvDbObject::staticClass());
  filer->writeInt16(KvDbObjectUndoCode::kMarks);
  filer->writeInt32(impl->transactionMark_);
  filer->writeInt32(impl->undoMark_);
}

// --- write pointer ------------------------------------------------------------------------------

void KvDbWritePtr::release() {
  if (!object_) return;
  object_->downgradeToRead();
  object_ = nullptr;
}

KvDbWritePtr::~KvDbWritePtr() {
  try {
    release();
  } catch (const KvError&) {
    object_ = nullptr;
  }
}

bool KvDbObject::isStored() const { return storedId() != nullptr; }

KvGiObjectId KvDbObject::storedId() const { return id().stub(); }

KvRxObject* KvDbObject::storedDatabase() const {
  const KvDbStub* stub = id().stub();
  return stub ? stub->database() : nullptr;
}

void KvDbObject::attachGsNode(KvGsCache* node) { requireOpenForRead()->putGraphicsNode(node); }

KvGsCache* KvDbObject::attachedGsNode() const { return requireOpenForRead()->graphicsNode(); }

uint32_t KvDbObject::supportFlags(uintptr_t) const { return 35; }

uint32_t KvDbObject::onApplyTraits(KvGiDrawableTraits*) const { return 0; }

bool KvDbObject::onDrawWorld(KvGiWorldDraw*) const { return true; }

void KvDbObject::onDrawViewport(KvGiViewportDraw*) const {}
