#include "KvDbObject.h"

#include <algorithm>

#include "KvDbTestObjects.h"

namespace kvdbobjecttest {

namespace {

// Stands in the stub of an object not read yet; reading puts the object in the stub and finds
// its record erased.
class ErasedOnReadPlaceholder : public KvRxObjectImpl<KvRxObject> {
 public:
  ErasedOnReadPlaceholder(KvDbObject* object, KvDbStub* stub) : object_(object), stub_(stub) {}
  KvRxObject* extensionFor(const KvRxClass* c) const override {
    if (c != KvDbObject::staticClass()) return nullptr;
    stub_->setObject(object_.get());
    stub_->setFlags(KvDbStubFlags::kErased);
    object_->addReference();
    return object_.get();
  }

 private:
  KvSmartPtr<KvDbObject> object_;
  KvDbStub* stub_;
};

// Tries to open the object it watches for write while that object sends notifications.
class ReopeningReactor : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onChanged(const KvDbObject* object) override {
    KvSmartPtr<KvDbObject> again;
    result = object->impl()->id_.openCore(again, KvDb::openForWriting);
  }
  KvResult result = eOk;
};

class ListChangingReactor : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  ListChangingReactor(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onChanged(const KvDbObject* object) override {
    log_.push_back(name_);
    KvDbObject* o = const_cast<KvDbObject*>(object);
    if (toRemove) o->removeTransientReactor(std::exchange(toRemove, nullptr));
    if (toAdd) o->addTransientReactor(std::exchange(toAdd, nullptr));
  }
  KvDbObjectReactor* toRemove = nullptr;
  KvDbObjectReactor* toAdd = nullptr;

 private:
  Log& log_;
  std::string name_;
};

// A persistent reactor that notes the first change of what it watches.
class FirstChangeWatcher : public KvDbTestObject {
 public:
  void reactToFirstChange(const KvDbObject*) override {
    if (log) log->push_back("persistent first change");
  }
};

using ObjectModel = KvDbObjectModel;

}  // namespace

TEST_F(ObjectModel, OpenRefusalsGiveTheirCodesAndNoObject) {
  // Erasing with an undo filer in place keeps the object: it can still be opened when asked.
  database->startUndoStep();
  const KvDbObjectId erased = addClosed();
  openTest(erased, KvDb::openForWriting)->setErased(true);

  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(KvDbObjectId().openCore(out, KvDb::openForReading), eNullObjectId);
  EXPECT_EQ(erased.openCore(out, KvDb::openForReading), eWasErased);
  EXPECT_FALSE(out);
  EXPECT_EQ(erased.openCore(out, KvDb::openForReading, true), eOk);
  EXPECT_TRUE(out);
  out = nullptr;

  // A stub whose object is gone.
  const KvDbObjectId gone = database->getObjectIdByHandle(KvDbHandle(0x500), true);
  EXPECT_EQ(gone.openCore(out, KvDb::openForReading, true), ePermanentlyErased);
  EXPECT_FALSE(out);
  EXPECT_TRUE(gone.stub()->hasFlag(KvDbStubFlags::kGone));

  // Open for write while being undone, unless it is on the transaction list.
  const KvDbObjectId undone = addClosed();
  KvSmartPtr<KvDbTestObject> held = openTest(undone, KvDb::openForReading);
  held->impl()->setBeingUndone(true);
  EXPECT_EQ(undone.openCore(out, KvDb::openForWriting), eWasOpenForUndo);
  EXPECT_FALSE(out);
  EXPECT_EQ(undone.openCore(out, KvDb::openForReading), eOk);
  out = nullptr;
  held->impl()->setState(KvDbObjectState::kOnTransactionList);
  EXPECT_EQ(undone.openCore(out, KvDb::openForWriting), eOk);
  out = nullptr;
  held->impl()->clearState(KvDbObjectState::kOnTransactionList | KvDbObjectState::kBeingUndone);
  held = nullptr;

  // Open for write while it sends notifications.
  KvSmartPtr<KvDbTestObject> notifying = openTest(undone, KvDb::openForWriting);
  KvSmartPtr<ReopeningReactor> reopen(new ReopeningReactor(), kvAdopt);
  notifying->addTransientReactor(reopen.get());
  notifying->setValue(3);
  notifying = nullptr;
  EXPECT_EQ(reopen->result, eWasNotifying);
}

TEST_F(ObjectModel, FailingOpenHookLeavesTheOpenStateAsItWas) {
  const KvDbObjectId id = addClosed();
  KvSmartPtr<KvDbTestObject> reader = openTest(id, KvDb::openForReading);
  reader->writeHookResult = eInvalidInput;
  const uint32_t before = stateOf(reader.get());
  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(id.openCore(out, KvDb::openForWriting), eInvalidInput);
  EXPECT_FALSE(out);
  EXPECT_EQ(stateOf(reader.get()), before);
  EXPECT_EQ(reader->impl()->currentOpenMode(), 0);
}

TEST_F(ObjectModel, ObjectFoundErasedWhenReadIsRefusedAndLeftClosed) {
  KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
  const KvDbObjectId id = database->addObject(object.get());
  object = nullptr;
  KvDbStub* stub = id.stub();
  KvDbObject* resident = stub->object();
  KvSmartPtr<KvDbObject> keep(resident);
  KvSmartPtr<KvRxObject> placeholder(new ErasedOnReadPlaceholder(resident, stub), kvAdopt);
  stub->setPlaceholder(placeholder.get());
  stub->setFlags(KvDbStubFlags::kUnread);

  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(id.openCore(out, KvDb::openForReading), eWasErased);
  EXPECT_FALSE(out);
  EXPECT_EQ(resident->impl()->currentOpenMode(), -1);
  EXPECT_EQ(id.openCore(out, KvDb::openForReading, true), eOk);
  EXPECT_EQ(out.get(), resident);
}

TEST_F(ObjectModel, ErrorsAndTextsNameTheObjectByHandle) {
  database->startUndoStep();
  const KvDbObjectId id = addClosed(KvDbHandle(0x2F));
  openTest(id, KvDb::openForWriting)->setErased(true);
  try {
    id.openOrThrow(KvDb::openForReading);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eWasErased);
    EXPECT_EQ(e.description(), KvString(u"Object was erased: <object> (2F)"));
  }
  EXPECT_EQ(KvDbObjectId().handleText(), KvString(u"(0)"));
  const KvDbObjectId line = addClosed(KvDbHandle(0x2A));
  EXPECT_EQ(line.handleText(), KvString(u"(2A)"));
  EXPECT_EQ(kvdbObjectDescription(nullptr), KvString(u"Null"));
  EXPECT_EQ(kvdbObjectDescription(openTest(line, KvDb::openForReading).get()),
            KvString(u"AcDbObject(2A)"));
  EXPECT_EQ(kvdbAuditGeneratedNameForId(line, nullptr), KvString(u"$VZ_AUDIT_GENERATED_(2A)"));

  KvSmartPtr<KvDbTestObject> reader = openTest(line, KvDb::openForReading);
  try {
    reader->setValue(1);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotOpenForWrite);
    EXPECT_EQ(e.description(), KvString(u"Not opened for write: <AcDbObject> (2A)"));
  }
}

TEST_F(ObjectModel, StateWordThroughConstructionCloseAndPermanentErase) {
  using namespace KvDbObjectState;
  KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
  EXPECT_EQ(stateOf(object.get()), 0x25208u);
  EXPECT_TRUE(object->id().isNull());
  object->setValue(1);  // not resident: nothing to announce or record
  const KvDbObjectId id = database->addObject(object.get());
  object->impl()->setState(0x1 | 0x4 | 0x20 | 0x40);
  object = nullptr;
  // Closed: the close mask is gone, everything outside it stays.
  KvDbObject* resident = id.stub()->object();
  EXPECT_EQ(resident->referenceCount(), 1);
  EXPECT_EQ(stateOf(resident), (0x25208u | 0x65u) & ~kCloseMask);
  EXPECT_EQ(resident->impl()->undoMark_, -1);

  // No undo filer at all: erasing is for ever.
  KvSmartPtr<KvDbTestObject> eraser = openTest(id, KvDb::openForWriting);
  const uint32_t open = stateOf(eraser.get());
  ASSERT_EQ(eraser->setErased(true), eOk);
  EXPECT_EQ(stateOf(eraser.get()),
            ((open & ~kCloseMask) & ~kPermanentEraseMask) | kInitial | kErasedForever);
  EXPECT_TRUE(eraser->impl()->id_.isNull());
  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(id.openCore(out, KvDb::openForReading, true), ePermanentlyErased);
  EXPECT_EQ(id.openCore(out, KvDb::openForReading), eWasErased);
  EXPECT_EQ(eraser->referenceCount(), 1);  // it lives on outside the database
}

TEST_F(ObjectModel, DetachingAnObjectOthersStillHoldCountsItsFileRecordAsFreed) {
  struct Case {
    const char* name;
    uint64_t recordSize;
    bool heldElsewhere;
    uint64_t freedAfter;  // the total starts at 1000
  };
  const Case cases[] = {
      {"held elsewhere", 120, true, 1120},
      {"held elsewhere, read from no file", 0, true, 1000},
      {"held by the stub alone", 120, false, 1000},
      // The record size is kept in 32 bits: one beyond counts as the largest it can hold, not
      // as what is left of it modulo 2^32.
      {"held elsewhere, a record past 32 bits", (uint64_t(1) << 32) + 5, true,
       1000 + uint64_t(0xFFFFFFFFu)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addClosed();
    KvDbObject* resident = id.stub()->object();
    KvDbObjectImpl::of(resident)->setFileRecord(uint64_t(1) << 40, c.recordSize);
    EXPECT_EQ(KvDbObjectImpl::of(resident)->filePosition_, uint64_t(1) << 40);
    KvDbDatabaseImpl::of(database.get())->freedSpaceTotal_ = 1000;
    KvSmartPtr<KvDbObject> keeper(c.heldElsewhere ? resident : nullptr);
    id.stub()->detachObject();
    EXPECT_EQ(KvDbDatabaseImpl::of(database.get())->freedSpaceTotal_, c.freedAfter);
    EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kGone));
    EXPECT_EQ(id.stub()->objectField(), nullptr);
  }
  // Erasing for ever detaches the object while the eraser holds it.
  const KvDbObjectId id = addClosed();
  KvSmartPtr<KvDbTestObject> eraser = openTest(id, KvDb::openForWriting);
  KvDbObjectImpl::of(eraser.get())->setFileRecord(0, 64);
  KvDbDatabaseImpl::of(database.get())->freedSpaceTotal_ = 0;
  ASSERT_EQ(eraser->setErased(true), eOk);
  EXPECT_EQ(KvDbDatabaseImpl::of(database.get())->freedSpaceTotal_, 64u);
}

// The extension dictionary and the differential-undo step live in the block of rare fields:
// giving their empty values makes no block, a real value makes one, and every read answers what
// was last given.
TEST_F(ObjectModel, AnExtensionDictionaryOrUndoStepAloneMakesTheRareBlock) {
  const KvDbObjectId dictionary = addClosed();
  struct Case {
    const char* name;
    bool giveDictionary;
    int32_t step;
    bool blockAfter;
  };
  const Case cases[] = {
      {"nothing given", false, -1, false},
      {"a step", false, 3, true},
      {"a dictionary", true, -1, true},
      {"both", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
    impl->setExtensionDictionary(c.giveDictionary ? dictionary : KvDbObjectId());
    impl->setLastRecordedStep(c.step);
    EXPECT_EQ(impl->objectRareFieldsIfAny() != nullptr, c.blockAfter);
    EXPECT_EQ(impl->extensionDictionary(), c.giveDictionary ? dictionary : KvDbObjectId());
    EXPECT_EQ(impl->lastRecordedStep(), c.step);
    // Clearing keeps the block but answers the empty values again.
    impl->setExtensionDictionary(KvDbObjectId());
    impl->setLastRecordedStep(-1);
    EXPECT_TRUE(impl->extensionDictionary().isNull());
    EXPECT_EQ(impl->lastRecordedStep(), -1);
    EXPECT_EQ(impl->objectRareFieldsIfAny() != nullptr, c.blockAfter);
  }
}

TEST_F(ObjectModel, ClosingANewModifiedObjectSendsTheNotificationsInOrder) {
  RecordingDatabaseReactor dbReactor(log);
  database->addReactor(&dbReactor);
  KvSmartPtr<KvDbTestObject> owner = KvDbTestObject::create();
  owner->log = &log;
  const KvDbObjectId ownerId = database->addObject(owner.get());
  owner = nullptr;
  log.clear();

  KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
  KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(log, ""), kvAdopt);
  object->addTransientReactor(reactor.get());
  database->addObject(object.get(), ownerId);
  EXPECT_TRUE(log.empty());
  object = nullptr;
  EXPECT_EQ(log, (Log{"first change", "db first change", "db added", "changed", "db changed",
                      "owner notice", "closed"}));
  database->removeReactor(&dbReactor);
}

TEST_F(ObjectModel, RepeatedWritesAnnounceTheFirstChangeOnceWhateverRecordsThem) {
  // The writes that find nothing to record take a short way: the listeners hear the same.
  enum class Recording { kNothing, kUndoStep, kTransaction };
  const struct {
    const char* name;
    Recording recording;
    int32_t transactionMark;
  } cases[] = {
      {"no undo, no transaction", Recording::kNothing, -1},
      {"undo step", Recording::kUndoStep, -1},
      {"transaction", Recording::kTransaction, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const KvDbObjectId id = addClosed();
    if (c.recording == Recording::kUndoStep) database->startUndoStep();
    if (c.recording == Recording::kTransaction) database->startTransaction();
    RecordingDatabaseReactor dbReactor(log);
    database->addReactor(&dbReactor);
    KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
    KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(log, ""), kvAdopt);
    object->addTransientReactor(reactor.get());
    object->setValue(1);
    object->setValuePartially(2);
    object->setValue(3);
    EXPECT_EQ(log, (Log{"first change", "db first change"}));
    EXPECT_EQ(object->impl()->transactionMark_, c.transactionMark);
    EXPECT_EQ(object->impl()->hasState(KvDbObjectState::kOnTransactionList),
              c.recording == Recording::kTransaction);
    object = nullptr;
    // The transaction holds its objects open until it ends.
    if (c.recording == Recording::kTransaction) database->endTransaction();
    EXPECT_EQ(log, (Log{"first change", "db first change", "changed", "db changed", "closed"}));
    EXPECT_EQ(openTest(id, KvDb::openForReading)->value(), 3);
    database->removeReactor(&dbReactor);
  }
}

TEST_F(ObjectModel, EachListenerAloneHearsTheFirstChangeOfAnOpening) {
  // A first change nobody hears of takes a short way: each kind of listener must still be told.
  enum class Listener { kTransient, kPersistent, kDatabase };
  const struct {
    const char* name;
    Listener listener;
    const char* heard;
  } cases[] = {
      {"transient reactor", Listener::kTransient, "first change"},
      {"persistent reactor", Listener::kPersistent, "persistent first change"},
      {"database reactor", Listener::kDatabase, "db first change"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<FirstChangeWatcher> watcher(new FirstChangeWatcher(), kvAdopt);
    watcher->log = &log;
    const KvDbObjectId watcherId = database->addObject(watcher.get());
    watcher = nullptr;
    const KvDbObjectId id = addClosed();
    RecordingDatabaseReactor dbReactor(log);
    KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(log, ""), kvAdopt);
    {
      KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
      if (c.listener == Listener::kTransient) object->addTransientReactor(reactor.get());
      if (c.listener == Listener::kPersistent) object->attachPersistentReactor(watcherId);
    }
    if (c.listener == Listener::kDatabase) database->addReactor(&dbReactor);
    log.clear();
    KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
    object->setValue(1);
    object->setValuePartially(2);
    EXPECT_EQ(log, (Log{c.heard}));
    object = nullptr;
    database->removeReactor(&dbReactor);
  }
}

TEST_F(ObjectModel, ErasingAndClosingSendsTheEraseNotificationsOnce) {
  RecordingDatabaseReactor dbReactor(log);
  database->startUndoStep();
  const KvDbObjectId id = addClosed();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(log, ""), kvAdopt);
  object->addTransientReactor(reactor.get());
  database->addReactor(&dbReactor);
  ASSERT_EQ(object->setErased(true), eOk);
  EXPECT_EQ(object->setErased(true), eOk);  // already erased: nothing more
  object = nullptr;
  EXPECT_EQ(log, (Log{"first change", "db first change", "erase changed true", "changed",
                      "db erase changed true", "closed"}));
  database->removeReactor(&dbReactor);
}

TEST_F(ObjectModel, TheLastReleaseTellsTheTransientReactorsStillListedOfTheDeletion) {
  struct Case {
    const char* name;
    bool inDatabase;
    bool reactorRemoved;
    bool persistentReactor;
    Log heard;
  };
  const Case cases[] = {
      {"outside a database", false, false, false, {"deleted"}},
      {"outside a database, reactor taken off", false, true, false, {}},
      {"with the database's teardown", true, false, false, {"deleted"}},
      {"with the teardown, reactor taken off", true, true, false, {}},
      {"with the teardown, a persistent reactor beside", true, false, true, {"deleted"}},
      {"with the teardown, only a persistent reactor", true, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log heard;
    KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(heard, ""), kvAdopt);
    KvSmartPtr<KvDbDatabase> own =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
    object->addTransientReactor(reactor.get());
    if (c.inDatabase) {
      const KvDbObjectId watcher = own->addObject(KvDbTestObject::create().get());
      own->addObject(object.get());
      if (c.persistentReactor) object->attachPersistentReactor(watcher);
    }
    if (c.reactorRemoved) object->removeTransientReactor(reactor.get());
    object = nullptr;
    // Closing is no deletion: only the last reference, the stub's at the teardown, is.
    heard.erase(std::remove_if(heard.begin(), heard.end(),
                               [](const std::string& e) { return e != "deleted"; }),
                heard.end());
    if (c.inDatabase) {
      EXPECT_TRUE(heard.empty());
      own = nullptr;
    }
    EXPECT_EQ(heard, c.heard);
  }
}

TEST_F(ObjectModel, ReactorsChangedDuringABroadcastWaitForTheNextOne) {
  const KvDbObjectId id = addClosed();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  KvSmartPtr<ListChangingReactor> a(new ListChangingReactor(log, "a"), kvAdopt);
  KvSmartPtr<ListChangingReactor> b(new ListChangingReactor(log, "b"), kvAdopt);
  KvSmartPtr<ListChangingReactor> c(new ListChangingReactor(log, "c"), kvAdopt);
  object->addTransientReactor(a.get());
  object->addTransientReactor(a.get());  // listed once
  object->addTransientReactor(b.get());
  a->toRemove = b.get();
  a->toAdd = c.get();
  object->setValue(1);
  object->downgradeToRead();
  EXPECT_EQ(log, (Log{"a"}));
  object->upgradeToWrite();
  object->setValue(2);
  object->downgradeToRead();
  EXPECT_EQ(log, (Log{"a", "a", "c"}));
}

TEST_F(ObjectModel, PersistentReactorsAreOpenedForNotifyingButNeverTheObjectItself) {
  KvSmartPtr<KvDbTestObject> watcher = KvDbTestObject::create();
  watcher->log = &log;
  const KvDbObjectId watcherId = database->addObject(watcher.get());
  watcher = nullptr;
  const KvDbObjectId id = addClosed();
  {
    KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
    object->setValue(5);
    const uint32_t graphics = stateOf(object.get()) & KvDbObjectState::kGraphicsModified;
    object->attachPersistentReactor(watcherId);
    object->attachPersistentReactor(watcherId);
    object->attachPersistentReactor(id);
    EXPECT_EQ(object->persistentReactorIds().length(), 2);
    EXPECT_EQ(stateOf(object.get()) & KvDbObjectState::kGraphicsModified, graphics);
  }
  EXPECT_EQ(log, (Log{"persistent changed"}));
}

}  // namespace kvdbobjecttest
