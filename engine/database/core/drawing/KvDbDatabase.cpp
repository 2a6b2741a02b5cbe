#include "KvDbDatabase.h"

#include <algorithm>
#include <utility>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHandleReclaim.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDimVarSetters.h"
#include "KvDbFilerController.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectUndo.h"
#include "KvDbUndoFiler.h"
#include "KvDbUndoReplay.h"
#include "KvDbWorkerReadScope.h"
#include "KvDbXrefThreadMode.h"
#include "KvThreadRegistry.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxSystemServices.h"

using namespace KvDbObjectState;
using namespace KvDbUndoFlags;

// --- runtime classes ----------------------------------------------------------------------------

namespace {
KvRxClass* gDatabaseClass = nullptr;
}  // namespace

KvRxClass* KvDbDatabase::staticClass() { return gDatabaseClass; }

void KvDbDatabase::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"KvDbDatabase");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbDatabase::newInstance;
  kvrxRegisterClassInto(gDatabaseClass, d);
}

void KvDbDatabase::unregisterClass() { kvrxUnregisterClassFrom(gDatabaseClass); }

KvRxClass* KvDbDatabase::dynamicClass() const { return gDatabaseClass; }

KvRxObject* KvDbDatabase::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gDatabaseClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbDatabase::newInstance() {
  return KvRxObjectPtr(new KvDbDatabaseHelper(), kvAdopt);
}

KV_RX_DEFINE_MEMBERS(KvDbDatabaseReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbTransactionReactor, KvRxObject, nullptr)

void KvDbTransactionReactor::onTransactionWillStart(KvDbDatabase*) {}
void KvDbTransactionReactor::onTransactionStarted(KvDbDatabase*) {}
void KvDbTransactionReactor::onTransactionWillEnd(KvDbDatabase*) {}
void KvDbTransactionReactor::onTransactionEnded(KvDbDatabase*) {}
void KvDbTransactionReactor::onTransactionWillAbort(KvDbDatabase*) {}
void KvDbTransactionReactor::onTransactionAborted(KvDbDatabase*) {}
void KvDbTransactionReactor::onOutermostTransactionWillEnd(KvDbDatabase*) {}
void KvDbTransactionReactor::onIdentitiesSwapped(KvDbObject*, KvDbObject*, KvDbDatabase*) {}

// Collects the objects reported as first changed while a transaction runs, so that a flush closes
// only what changed since the last one. Holds no references: the transaction list keeps them.
class TransChangesFlusher : public KvDbDatabaseReactor {
 public:
  explicit TransChangesFlusher(KvDbDatabase* database) : database_(database) {
    setWatchedObjectNotifications(kObjectAboutToChange);
  }
  ~TransChangesFlusher() override { database_->removeReactor(this); }
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  void objectAboutToChange(const KvDbDatabase*, const KvDbObject* object) override {
    queue_.push_front(const_cast<KvDbObject*>(object));
  }
  // The database owns the flusher and deletes it while it goes away.
  std::deque<KvDbObject*> queue_;

 private:
  KvDbDatabase* database_;
};

// --- implementation -----------------------------------------------------------------------------

KvDbDatabaseImpl::KvDbDatabaseImpl() {
  KvRxSystemServices* services = kvrxSystemServices();
  header_.vars.FINGERPRINTGUID = (services ? services->newGuid() : kvrxNewGuid()).toString(2);
  handleTree_ = std::make_unique<KvHandleTree>(kvdbNewStubExtFactory());
  // A new database takes its code page from the system when its default contents are made.
  header_.vars.DWGCODEPAGE = 0;
}

KvDbDatabaseImpl::~KvDbDatabaseImpl() = default;

KvDbUndoFiler* KvDbDatabaseImpl::undoFiler(KvDbDatabase* database, bool create) {
  KvDbDatabaseImpl* db = of(database);
  if (!db) return nullptr;
  const bool undoOn = !db->isUndoOff();
  if (!db->undoFiler_ && undoOn && create) db->undoFiler_ = KvDbUndoFiler::create(database);
  return undoOn ? db->undoFiler_.get() : nullptr;
}

KvDbHandle KvDbDatabaseImpl::nextHandle() const {
  if (reclaiming() && !(reclaimNext_ < header_.handseed)) return reclaimNext_;
  const KvDbHandle next = std::max(handleTree_->nextFreeHandle(), header_.handseed);
  // The all-ones handle is never given, and the one below it only while no stub holds it. Stubs
  // of those two leave the tree's next free handle where it was, so only a seed read at the top
  // or issuing that climbed there leads on. At the top, new objects take the handles no object
  // holds, from the lowest up, so a drawing never runs out of handles.
  const bool atTop = !next.leavesRoomAbove() &&
                     (next.value() == ~uint64_t(0) || handleTree_->findStub(next) != nullptr);
  if (!atTop) return next;
  lowestFreeHandle_ = handleTree_->freeHandleFrom(lowestFreeHandle_);
  if (lowestFreeHandle_.isNull() || lowestFreeHandle_.value() == ~uint64_t(0))
    throw KvError(eOutOfMemory);
  return lowestFreeHandle_;
}

void KvDbDatabaseImpl::recordLoadBaseline(KvDbDatabase* database) {
  loadBaseline_ = KvDbLoadBaseline();
  const KvDbObjectId spaceId = database->modelSpaceBlockId();
  if (!spaceId.isNull()) {
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvDbBlockTableRecord::query(spaceId.openOrThrow(KvDb::openForReading).get());
    if (space) {
      const KvDbObjectIteratorPtr last = space->newEntityIterator(false, true);
      if (!last->done()) loadBaseline_.lastModelSpaceEntity = last->objectId();
    }
  }
  loadBaseline_.modelSpace = spaceId;
  lastEntityId_ = loadBaseline_.lastModelSpaceEntity;
  loadBaseline_.nextHandle = std::max(handleTree_->nextFreeHandle(), header_.handseed);
}

// --- lifecycle ----------------------------------------------------------------------------------

KvDbDatabase::KvDbDatabase() : KvDbDatabase(new KvDbDatabaseImpl()) {}

KvDbDatabase::KvDbDatabase(KvDbDatabaseImpl* impl) : KvDbObject(impl), dbImpl_(impl) {
  construct();
}

void KvDbDatabase::construct() {
  KvDbStub* own = dbImpl_->handleTree_->factory()->createStub(this, KvDbHandle());
  dbImpl_->id_ = KvDbObjectId(own);
  dbImpl_->undoMark_ = -1;
  dbImpl_->transactionMark_ = -1;
  dbImpl_->database_ = this;
  dbImpl_->fileDependencies_.setDatabase(this);
  own->setObject(this);
  own->setFlags(KvDbStubFlags::kDatabaseOwnStub);
  // The layer state manager's class belongs to the objects module; without that module loaded
  // the database has none.
  if (const KvRxDictionaryPtr classes = kvrxClassDictionary())
    if (const KvRxObjectPtr found = classes->lookup(KvString(u"KvDbLayerStateManager")))
      dbImpl_->layerStateManager_ = static_cast<KvRxClass*>(found.get())->newInstance();
  kvdbMakeContextManager(this);
}

KvDbDatabase::~KvDbDatabase() {
  KvDbDatabaseImpl* db = dbImpl_;
  db->isDyingFlag_ = true;
  // Reactors still listed hear nothing more and are not released; they only stop counting
  // this database among those that list them.
  for (KvDbDatabaseReactor* r : db->reactors_)
    r->unlistedBy(this);
  db->reactors_.clear();
  db->objectWatchers_ = 0;
  db->transactionFlusher_.reset();
  db->transactionList_.clear();
  db->undoFiler_ = nullptr;
  // The controller may outlive the database; it must not reach back into it.
  if (db->filerController_) {
    db->filerController_->forgetDatabase();
    db->filerController_ = nullptr;
  }
  KvSmartPtr<KvDbStubFactory> factory(db->handleTree_->factory());
  db->handleTree_.reset();
  if (KvDbStub* own = db->id_.stub()) {
    own->forgetObject();
    factory->freeStub(own);
  }
  db->id_ = KvDbObjectId();
  db->database_ = nullptr;
}

void KvDbDatabase::release() const {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->refs_.decrement() != 1) return;
  // Only the own stub's reference is left: the database goes.
  db->refs_.increment();
  KvDbDatabase* self = const_cast<KvDbDatabase*>(this);
  try {
    if (auto events = KvRxEventImpl::query(kvrxEventService().get()))
      events->notifyDatabaseGoing(self);
    db->fireDatabaseGoingAway();
  } catch (const KvError&) {
    // Nothing can refuse the end of a database whose last user let go.
  }
  db->refs_.decrement();
  delete self;
}

// --- objects and handles ------------------------------------------------------------------------

KvDbObjectId KvDbDatabase::addObject(KvDbObject* object, KvDbObjectId owner, KvDbHandle handle) {
  if (!object) return KvDbObjectId();
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (impl->database_ && impl->database_ != this) throw KvError(eWrongDatabase);
  if (!impl->id_.isNull() && impl->id_.database() == this) return KvDbObjectId();
  impl->database_ = this;
  // An object erased for good (detached from its stub) and added again stands in the drawing once
  // more: the mark left on it would make it give no copies.
  impl->clearState(KvDbObjectState::kErasedForever);
  if (handle.isNull()) handle = dbImpl_->nextHandle();
  KvDbStub* stub = kvdbStubForNewObject(this, handle);
  stub->setObject(object);
  stub->setOwner(owner);
  dbImpl_->recordClassOf(object);
  if (!(dbImpl_->isLoadingFlag_ && dbImpl_->loadingVersion_ <= KvDb::DwgVersion(16)))
    stub->setFlags(KvDbStubFlags::kConvertedAfterLoad);
  dbImpl_->flags_ |= kRecordNextChange;
  // The object joins the transaction list without a record of its marks: those of an object
  // never added, which the undo of its addition gives back.
  const int32_t depth = dbImpl_->transactionDepth_;
  if (depth > 0 && impl->transactionMark_ < depth) {
    impl->setState(KvDbObjectState::kOnTransactionList);
    dbImpl_->transactionList_.push_front(KvSmartPtr<KvDbObject>(object));
    impl->transactionMark_ = depth;
  }
  object->requireOpenForWrite(false, true);
  kvdbReportEraseUndo(object->undoRecorder(), true);
  impl->undoMark_ = depth;
  object->assignOwnerId(owner);
  // After the write-open that records the addition, not before it: moved first, storing the fields
  // would be the object's first change and record its whole state for undo ahead of its addition.
  if (impl->hasPendingFields()) impl->moveFieldsToDatabase(object);
  return KvDbObjectId(stub);
}

KvDbObjectId KvDbDatabase::getObjectIdByHandle(KvDbHandle handle, bool createIfMissing) {
  if (handle.isNull()) {
    if (createIfMissing) throw KvError(eInvalidInput);
    return KvDbObjectId();
  }
  if (createIfMissing) return KvDbObjectId(dbImpl_->handleTree_->findOrCreateStub(this, handle));
  return KvDbObjectId(dbImpl_->handleTree_->findStub(handle));
}

KvDbFilerController* KvDbDatabase::filerController() const {
  return dbImpl_->filerController_.get();
}

void KvDbDatabase::setFilerController(KvDbFilerController* controller) {
  dbImpl_->filerController_ = controller;
}

void KvDbDatabase::completeLoading() { kvdbCompleteLoading(this); }

void KvDbDatabase::detachFromFile() { kvdbCompleteLoading(this); }

bool KvDbDatabase::hasFilerController() const {
  return dbImpl_->filerController_ && dbImpl_->filerController_->isLoadingObjects();
}

int32_t KvDbDatabase::handleTreeCount() const { return dbImpl_->handleTree_->count(); }

KvRxObjectPtr kvdbCreateBuiltinObject(const KvRxClass* registered, const KvRxClass* expected,
                                      const char* className) {
  if (!registered) {
    const KvString message =
        KvString(u"KvDb") + KvString(className, kvCodePageUtf8) + u"is not loaded";
    throw KvError(
        KvSmartPtr<KvErrorContext>(new KvRxObjectImpl<KvUserErrorContext>(message), kvAdopt));
  }
  KvRxObjectPtr object = registered->newInstance();
  // A class that creates nothing gives nothing; only an object of the wrong class is an error.
  if (expected && object && !object->isKindOf(expected))
    throw KvError_NotThatKindOfClass(object->dynamicClass(), expected);
  return object;
}

// --- reactors -----------------------------------------------------------------------------------

void KvDbDatabase::addReactor(KvDbDatabaseReactor* reactor) {
  if (!reactor) return;
  KvMutexGuard guard(dbImpl_->multiThreadMode_ != 0 ? &dbImpl_->lock_.section() : nullptr);
  dbImpl_->reactors_.pushBack(reactor);
  dbImpl_->objectWatchers_ |= reactor->watchedObjectNotifications();
  reactor->listedBy(this);
}

void KvDbDatabase::removeReactor(KvDbDatabaseReactor* reactor) {
  KvMutexGuard guard(dbImpl_->multiThreadMode_ != 0 ? &dbImpl_->lock_.section() : nullptr);
  if (!dbImpl_->reactors_.remove(reactor)) return;
  reactor->unlistedBy(this);
  // Gathered again from the list: another listing may want what this one wanted.
  uint32_t watched = 0;
  for (const KvDbDatabaseReactor* r : dbImpl_->reactors_)
    watched |= r->watchedObjectNotifications();
  dbImpl_->objectWatchers_ = watched;
}

// --- transactions -------------------------------------------------------------------------------

namespace {
template <class Call>
void notifyTransaction(KvDbDatabaseImpl* db, Call&& call) {
  kvdbCallListed(db->transactionReactors_, call);
}
}  // namespace

void KvDbDatabase::startTransaction() {
  notifyTransaction(dbImpl_, [&](KvDbTransactionReactor* r) { r->onTransactionWillStart(this); });
  ++dbImpl_->transactionDepth_;
  if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, true))
    filer->startUndoStep(dbImpl_->transactionDepth_);
  notifyTransaction(dbImpl_, [&](KvDbTransactionReactor* r) { r->onTransactionStarted(this); });
}

namespace {
// Empties the transaction list oldest first; objects still held open elsewhere send their close
// notifications now and stay open for write.
void emptyTransactionList(KvDbDatabaseImpl* db, bool resetMarks) {
  while (!db->transactionList_.empty()) {
    KvDbObject* o = db->transactionList_.back().get();
    KvDbObjectImpl* impl = KvDbObjectImpl::of(o);
    if (!impl->id_.isNull() && impl->hasState(kOnTransactionList)) {
      if (resetMarks) {
        if (impl->transactionMark_ > 0) impl->transactionMark_ = 0;
        if (impl->undoMark_ > 0) impl->undoMark_ = 0;
      }
      if (o->referenceCount() > 2 && impl->hasState(kOpenForWrite)) {
        o->downgradeToRead();
        impl->setState(kOpenForWrite);
      }
      impl->clearState(kOnTransactionList);
    }
    db->transactionList_.pop_back();
  }
}
}  // namespace

void KvDbDatabase::endTransaction() {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ == 0) return;
  notifyTransaction(db, [&](KvDbTransactionReactor* r) { r->onTransactionWillEnd(this); });
  // Differential undo commits the snapshots the ending transaction's changes left.
  if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, false))
    if (filer->isDifferential())
      for (const KvSmartPtr<KvDbObject>& o : db->transactionList_)
        if (!KvDbObjectImpl::of(o.get())->id_.isNull()) filer->flushObjectSnapshot(o.get());
  if (db->transactionDepth_ == 1) {
    notifyTransaction(db,
                      [&](KvDbTransactionReactor* r) { r->onOutermostTransactionWillEnd(this); });
    emptyTransactionList(db, true);
    db->transactionFlusher_.reset();
    db->transactionEndedFlag_ = true;
  } else {
    const int32_t enclosing = db->transactionDepth_ - 1;
    for (const KvSmartPtr<KvDbObject>& o : db->transactionList_) {
      KvDbObjectImpl* impl = KvDbObjectImpl::of(o.get());
      if (impl->id_.isNull()) continue;
      const bool nested = impl->transactionMark_ > enclosing;
      if (nested) impl->transactionMark_ = enclosing;
      if (impl->undoMark_ > enclosing) impl->undoMark_ = enclosing;
      if (!nested) break;
    }
  }
  --db->transactionDepth_;
  notifyTransaction(db, [&](KvDbTransactionReactor* r) { r->onTransactionEnded(this); });
}

void KvDbDatabase::abortTransaction() {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ == 0) return;
  notifyTransaction(db, [&](KvDbTransactionReactor* r) { r->onTransactionWillAbort(this); });
  if (!db->transactionList_.empty()) {
    if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, false)) {
      suspendUndoRecording(true);
      try {
        filer->undoToMark(db->transactionDepth_);
      } catch (...) {
        suspendUndoRecording(false);
        throw;
      }
      suspendUndoRecording(false);
    }
    if (db->transactionDepth_ == 1) {
      // The marks go back to 0 as at the end of a transaction: objects changed again after the
      // abort must be recorded again.
      emptyTransactionList(db, true);
      db->transactionFlusher_.reset();
    }
  }
  --db->transactionDepth_;
  notifyTransaction(db, [&](KvDbTransactionReactor* r) { r->onTransactionAborted(this); });
}

int32_t KvDbDatabase::transactionDepth() const { return dbImpl_->transactionDepth_; }

void KvDbDatabase::addTransactionReactor(KvDbTransactionReactor* reactor) {
  dbImpl_->transactionReactors_.pushBack(reactor);
}

void KvDbDatabase::removeTransactionReactor(KvDbTransactionReactor* reactor) {
  dbImpl_->transactionReactors_.remove(reactor);
}

bool KvDbDatabase::flushTransactionChanges() {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ == 0) return false;
  if (!db->transactionFlusher_) {
    db->transactionFlusher_ = std::make_unique<TransChangesFlusher>(this);
    addReactor(db->transactionFlusher_.get());
    for (const KvSmartPtr<KvDbObject>& o : db->transactionList_)
      db->transactionFlusher_->queue_.push_back(o.get());
  }
  std::deque<KvDbObject*>& queue = db->transactionFlusher_->queue_;
  while (!queue.empty()) {
    KvDbObject* o = queue.back();
    KvDbObjectImpl* impl = o->requireOpenForRead();
    if (impl->hasState(kModified | kGraphicsModified)) {
      o->downgradeToRead();
      impl->setState(kOpenForWrite);
    }
    queue.pop_back();
  }
  return true;
}

// --- undo ---------------------------------------------------------------------------------------

KvDbUndoFiler* KvDbDatabase::partialUndoFiler() {
  if (dbImpl_->isUndoOff()) return nullptr;
  return (dbImpl_->flags_ & kPartialRecordOpen) ? dbImpl_->undoFiler_.get() : nullptr;
}

void KvDbDatabase::startUndoStep() {
  if (dbImpl_->transactionDepth_ > 0) return;
  if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, true)) filer->startUndoStep(0);
}

bool KvDbDatabase::hasUndoData() const {
  return !dbImpl_->isUndoOff() && dbImpl_->undoFiler_ && dbImpl_->undoFiler_->hasUndoData();
}

int32_t KvDbDatabase::undoMarkCount() const {
  if (dbImpl_->isUndoOff() || !dbImpl_->undoFiler_) return 0;
  return dbImpl_->undoFiler_->undoMarkCount();
}

void KvDbDatabase::undo() {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ > 0) return;
  // With the database's undo switched off there is no undo data, as hasUndoData says.
  KvSmartPtr<KvDbUndoFiler> filer(KvDbDatabaseImpl::undoFiler(this, false));
  if (!filer || !filer->hasUndoData()) throw KvError(eUndoOperationNotAvailable);
  KvSmartPtr<KvDbUndoFiler> redo = filer->redoFiler(true);
  if (redo)
    db->undoFiler_ = redo;
  else
    suspendUndoRecording(true);
  // Whatever happens, the filer taken here becomes the active one again.
  struct Restore {
    KvDbDatabaseImpl* db;
    KvDbDatabase* database;
    KvSmartPtr<KvDbUndoFiler> filer;
    KvSmartPtr<KvDbUndoFiler> redo;
    ~Restore() {
      db->flags_ &= ~kApplyingUndo;
      if (redo)
        filer->setRedoFiler(redo);
      else
        database->suspendUndoRecording(false);
      db->undoFiler_ = filer;
    }
  } restore{db, this, filer, redo};
  db->flags_ |= kApplyingUndo;
  if (KvDbUndoFiler* active = KvDbDatabaseImpl::undoFiler(this, true)) active->startUndoStep(0);
  filer->undoToMark(0);
}

void KvDbDatabase::redo() {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ > 0 || db->isUndoOff() || !db->undoFiler_) return;
  KvSmartPtr<KvDbUndoFiler> redo = db->undoFiler_->redoFiler();
  if (!redo || !redo->hasUndoData()) return;
  db->flags_ |= kApplyingUndo;
  KvDbUndoFiler* active = KvDbDatabaseImpl::undoFiler(this, true);
  active->startUndoStep(0);
  try {
    startTransaction();
    redo->undoToMark(0);
    endTransaction();
  } catch (...) {
    abortTransaction();
    db->flags_ &= ~kApplyingUndo;
    db->undoFiler_->setRedoFiler(redo);
    throw;
  }
  db->flags_ &= ~kApplyingUndo;
  db->undoFiler_->setRedoFiler(redo);
}

bool kvdbIsApplyingUndo(const KvDbDatabase* database) {
  return (database->databaseImpl()->flags_ & kApplyingUndo) != 0;
}

void KvDbDatabase::recordUndoGroupMark(bool begin) {
  KvDbDatabaseImpl* db = dbImpl_;
  if (db->transactionDepth_ > 0 && !(db->flags_ & kApplyingUndo)) return;
  if (begin && (db->flags_ & kGroupOpen)) recordUndoGroupMark(false);
  if (db->transactionDepth_ == 0) {
    if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, true)) filer->startUndoStep(0);
  }
  requireOpenForWrite(false, true);
  if (KvDbUndoFiler* partial = partialUndoFiler()) {
    partial->writeClassTag(KvDbDatabase::staticClass());
    partial->writeInt16(begin ? -2 : -1);
    partial->setStepKind(begin ? KvDbUndoFiler::kGroupBegin : KvDbUndoFiler::kGroupEnd);
  }
  if (begin)
    db->flags_ |= kGroupOpen;
  else
    db->flags_ &= ~kGroupOpen;
}

void KvDbDatabase::recordUndoMark() {
  if (dbImpl_->transactionDepth_ == 0) {
    if (KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(this, true)) filer->startUndoStep(0);
  }
  requireOpenForWrite(false, true);
  if (KvDbUndoFiler* partial = partialUndoFiler()) {
    partial->writeClassTag(KvDbDatabase::staticClass());
    partial->writeInt16(-3);
    partial->setStepKind(KvDbUndoFiler::kUndoMark);
  }
}

// --- state --------------------------------------------------------------------------------------

bool KvDbDatabase::isLoading() const { return dbImpl_->isLoadingFlag_; }

uint32_t KvDbDatabase::thumbnailFlags() const {
  const uint32_t flags = dbImpl_->flags_;
  return ((flags >> 12) << 8) | ((flags & 0x10u) >> 4);
}

void KvDbDatabase::fireHeaderVarChanged(const KvString& name) {
  dbImpl_->fireVariableChanged(name);
}

void KvDbDatabase::fireGoodbye() { dbImpl_->fireDatabaseGoingAway(); }
void kvdbPoolLockWhileThreaded(const KvDbObjectImpl* impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl->id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl->id_.stub(), db->mutexPool_.get());
}

int32_t KvDbDatabase::currentMultiThreadMode() const { return dbImpl_->multiThreadMode_; }

void KvDbDatabase::setMultiThreadMode(int32_t mode) {
  KvDbDatabaseImpl* db = dbImpl_;
  if (mode < 0 || mode > 2) throw KvError(eInvalidInput);
  if (mode == db->multiThreadMode_) {
    if (mode == 2) db->multiThreadNesting_.increment();
    return;
  }
  // Shared reading ends with its outermost leave, whichever mode follows it: a leave for
  // loading that kept the count would make a later shared read outlast its own last leave.
  if (db->multiThreadMode_ == 2 && db->multiThreadNesting_.read() > 1) {
    db->multiThreadNesting_.decrement();
    return;
  }
  // Shared reading cannot read objects on demand: whatever is still on file is loaded first, and
  // a load that fails leaves the mode as it was.
  if (mode == 2) completeLoading();
  const int32_t before = db->multiThreadMode_;
  db->multiThreadMode_ = mode;
  if (mode == 2) {
    db->mutexPool_ = std::make_unique<KvMutexPool>(97);
    db->multiThreadNesting_.increment();
  } else if (before == 2) {
    db->multiThreadNesting_.decrement();
    db->mutexPool_.reset();
    for (KvHandleTreeIterator it(*db->handleTree_); !it.done(); it.next()) {
      KvDbStub* s = it.current();
      // A mark for opening without a lock holds only while several threads draw: an id marked
      // but never opened since must take its lock again the next time.
      s->clearFlags(KvDbStubFlags::kUnlocked);
      if (!s->hasFlag(KvDbStubFlags::kPinned)) continue;
      s->clearFlags(KvDbStubFlags::kPinned);
      if (KvDbObject* o = s->object()) o->release();
    }
  }
  db->loadsOnDemand_ = false;
  // The drawings loaded for external references are read together with this one.
  if (mode != 1) kvdbPassMultiThreadModeToXrefs(this, mode);
}

KvString KvDbDatabase::fileName() const { return dbImpl_->fileName_; }
KvString KvDbDatabase::loadedFileName() const { return dbImpl_->loadedFileName_; }
void KvDbDatabase::setFileName(const KvString& name) { dbImpl_->fileName_ = name; }

KvDb::DwgVersion KvDbDatabase::fileVersion(int32_t* maintenance) const {
  if (maintenance) *maintenance = dbImpl_->fileMaintenance_;
  return dbImpl_->fileVersion_;
}

bool KvDbDatabase::hostFlag() const { return dbImpl_->hostFlag_ != 0; }
int32_t KvDbDatabase::readFormat() const { return dbImpl_->readFormat_; }
KvDbHostAppServices* KvDbDatabase::hostServices() const {
  if (KvDbWorkerReadScope::current()) kvdbRequireSharedState();
  return dbImpl_->hostServices_;
}

KvDbDatabase* KvDbDatabase::outerDatabase() const { return dbImpl_->outerDatabase_; }
void KvDbDatabase::setOuterDatabase(KvDbDatabase* outer) { dbImpl_->outerDatabase_ = outer; }

const KvDbDatabase* KvDbDatabase::outermostDatabase() const {
  // Xrefs nest only a few levels deep; the bound keeps a cycle made by a faulty caller finite.
  const KvDbDatabase* database = this;
  for (int depth = 0; depth < 256 && database->dbImpl_->outerDatabase_ &&
                      database->dbImpl_->outerDatabase_ != this;
       ++depth)
    database = database->dbImpl_->outerDatabase_;
  return database;
}

KvDbHandle KvDbDatabase::fetchHANDSEED() const { return dbImpl_->header_.handseed; }

void KvDbDatabase::assignHANDSEED(KvDbHandle seed) {
  if (seed.value() == ~uint64_t(0)) throw KvError(eDwgNeedsRecovery);
  dbImpl_->header_.handseed = seed;
}

KvDbObjectId KvDbDatabase::blockTableId() const { return dbImpl_->header_.ids.blockTable; }
KvDbObjectId KvDbDatabase::dimStyleTableId() const { return dbImpl_->header_.ids.dimStyleTable; }
KvDbObjectId KvDbDatabase::layerTableId() const { return dbImpl_->header_.ids.layerTable; }
KvDbObjectId KvDbDatabase::linetypeTableId() const { return dbImpl_->header_.ids.linetypeTable; }
KvDbObjectId KvDbDatabase::textStyleTableId() const { return dbImpl_->header_.ids.textStyleTable; }
KvDbObjectId KvDbDatabase::ucsTableId() const { return dbImpl_->header_.ids.ucsTable; }
KvDbObjectId KvDbDatabase::viewTableId() const { return dbImpl_->header_.ids.viewTable; }
KvDbObjectId KvDbDatabase::viewportTableId() const { return dbImpl_->header_.ids.viewportTable; }
KvDbObjectId KvDbDatabase::regAppTableId() const { return dbImpl_->header_.ids.regAppTable; }
KvDbObjectId KvDbDatabase::namedObjectsDictionaryId() const {
  return dbImpl_->header_.ids.namedObjectsDictionary;
}

// --- creation through the host ------------------------------------------------------------------

KvSmartPtr<KvDbDatabase> KvDbHostAppServices::newDatabase(bool createDefaultObjects,
                                                          int32_t measurement) {
  KvRxClass* c = databaseClass();
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr created = c->newInstance();
  KvSmartPtr<KvDbDatabase> database = KvDbDatabase::query(created.get());
  if (!database) throw KvError_NotThatKindOfClass(created ? created->dynamicClass() : nullptr, c);
  KvDbDatabaseImpl* db = database->databaseImpl();
  db->hostServices_ = this;
  db->hostFlag_ = databaseFlag() ? 1 : 0;
  KvRxSystemServices* services = kvrxSystemServices();
  db->header_.vars.DWGCODEPAGE = int32_t(services ? services->systemCodePage() : kvCodePageSystem);
  if (createDefaultObjects) database->createDefaultObjects(measurement);
  if (auto events = KvRxEventImpl::query(kvrxEventService().get()))
    events->notifyDatabaseCreated(database.get());
  return database;
}
