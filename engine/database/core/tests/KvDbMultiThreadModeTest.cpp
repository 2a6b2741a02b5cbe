#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFilerController.h"
#include "KvDbLoadedCore.h"
#include "KvTestSupport.h"

namespace kvdbmultithreadmodetest {

namespace {

using MultiThreadMode = KvDbLoadedCore;

int32_t nestingOf(const KvDbDatabase* database) {
  return database->databaseImpl()->multiThreadNesting_.read();
}

// Keeps objects on file until asked to load them.
class OnDemandController : public KvDbFilerController {
 public:
  static KvSmartPtr<OnDemandController> create() {
    return KvSmartPtr<OnDemandController>(new KvRxObjectImpl<OnDemandController>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
  void loadObjects() override {
    ++loads;
    if (failLoading) throw KvError(eDwgObjectImproperlyRead);
  }
  int loads = 0;
  bool failLoading = false;
};

}  // namespace

TEST_F(MultiThreadMode, SharedReadingNestsAndOnlyTheLastLeaveEndsIt) {
  const struct {
    int32_t asked;
    KvResult result;
    int32_t mode;
    int32_t nesting;
  } steps[] = {
      {2, eOk, 2, 1},
      {2, eOk, 2, 2},
      {0, eOk, 2, 1},  // an inner leave
      {0, eOk, 0, 0},  // the last leave
      {0, eOk, 0, 0},
      {1, eOk, 1, 0},
      {1, eOk, 1, 0},  // loading mode does not nest
      {2, eOk, 2, 1},
      {2, eOk, 2, 2},
      {1, eOk, 2, 1},  // an inner leave for loading is an inner leave too
      {1, eOk, 1, 0},  // the last leave, for loading, ends shared reading as well
      {2, eOk, 2, 1},
      {0, eOk, 0, 0},
      {3, eInvalidInput, 0, 0},
      {-1, eInvalidInput, 0, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(errorRaisedBy([&] { database->setMultiThreadMode(s.asked); }), s.result) << s.asked;
    EXPECT_EQ(database->currentMultiThreadMode(), s.mode) << s.asked;
    EXPECT_EQ(nestingOf(database.get()), s.nesting) << s.asked;
  }
}

// Stub marks change by plain stores only while the database is on one thread: in mode 0 and with
// no workers running. A load's pass on several threads keeps mode 0; the queue of its workers
// raises the runtime's count of active threads for as long as it runs.
TEST_F(MultiThreadMode, MarksTakePlainStoresOnlyInModeZeroWithNoWorkersRunning) {
  struct Workers {
    Workers() { kvrxActiveThreads().activeCount.fetch_add(1); }
    ~Workers() { kvrxActiveThreads().activeCount.fetch_sub(1); }
  };
  ASSERT_EQ(kvrxActiveThreads().activeCount.load(), 1);
  EXPECT_TRUE(kvdbStubsOnOneThread(database.get()));
  EXPECT_FALSE(kvdbStubsOnOneThread(nullptr));
  for (const int32_t mode : {1, 2}) {
    database->setMultiThreadMode(mode);
    EXPECT_FALSE(kvdbStubsOnOneThread(database.get())) << mode;
    database->setMultiThreadMode(0);
  }
  {
    const Workers running;
    EXPECT_FALSE(kvdbStubsOnOneThread(database.get()));
  }
  EXPECT_TRUE(kvdbStubsOnOneThread(database.get()));
}

TEST_F(MultiThreadMode, SharedReadingHasALockPoolAndLeavingItUnpinsWhatWasRead) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObject* object = id.stub()->object();
  const int32_t references = object->referenceCount();

  for (const int32_t leaveFor : {0, 1}) {
    database->setMultiThreadMode(2);
    EXPECT_NE(database->databaseImpl()->mutexPool_, nullptr);
    // Read in shared mode, the object stays pinned by its stub after it is closed.
    EXPECT_EQ(openTest(id, KvDb::openForReading)->value(), 0);
    EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kPinned));
    EXPECT_EQ(object->referenceCount(), references + 1);

    database->setMultiThreadMode(leaveFor);
    EXPECT_EQ(database->databaseImpl()->mutexPool_, nullptr) << leaveFor;
    EXPECT_FALSE(id.stub()->hasFlag(KvDbStubFlags::kPinned)) << leaveFor;
    EXPECT_EQ(object->referenceCount(), references) << leaveFor;
  }
  database->setMultiThreadMode(0);
}

TEST_F(MultiThreadMode, SharedReadingLoadsWhatIsStillOnFileFirst) {
  const struct {
    bool fail;
    KvResult result;
    int32_t mode;
    bool controllerStays;
  } cases[] = {
      {false, eOk, 2, false},
      // A load that fails leaves the database as it was.
      {true, eDwgObjectImproperlyRead, 0, true},
  };
  for (const auto& c : cases) {
    KvSmartPtr<OnDemandController> controller = OnDemandController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->failLoading = c.fail;
    database->databaseImpl()->loadsOnDemand_ = true;
    EXPECT_EQ(errorRaisedBy([&] { database->setMultiThreadMode(2); }), c.result);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(database->currentMultiThreadMode(), c.mode);
    EXPECT_EQ(database->filerController() == controller.get(), c.controllerStays);
    // Any change of mode ends reading on demand; a refused one changes nothing.
    EXPECT_EQ(database->databaseImpl()->loadsOnDemand_, c.fail);
    database->setMultiThreadMode(0);
    database->setFilerController(nullptr);
  }
}

TEST_F(MultiThreadMode, SharedReadingAndItsEndReachTheExternalReferencesDatabases) {
  const KvDbObjectId table = database->addObject(KvDbBlockTable::createInstance().get());
  database->databaseImpl()->header_.ids.blockTable = table;
  KvSmartPtr<KvDbDatabase> xref = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"XREF"));
    KvDbBlockTable::query(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record.get());
    record->setXrefDatabase(xref.get());
  }
  const struct {
    int32_t asked, hostMode, xrefMode;
  } steps[] = {
      {2, 2, 2},
      // Loading is the host's own matter.
      {1, 1, 2},
      {0, 0, 0},
      {2, 2, 2},
      {0, 0, 0},
  };
  for (const auto& s : steps) {
    database->setMultiThreadMode(s.asked);
    EXPECT_EQ(database->currentMultiThreadMode(), s.hostMode) << s.asked;
    EXPECT_EQ(xref->currentMultiThreadMode(), s.xrefMode) << s.asked;
  }
}

}  // namespace kvdbmultithreadmodetest

namespace kvdbmultithreadmodetest {

TEST_F(MultiThreadMode, PinningASymbolTableHoldsTheTableAndItsLiveRecordsOnce) {
  const KvDbObjectId table = database->addObject(KvDbBlockTable::createInstance().get());
  KvDbObjectId records[3];
  const KvChar* names[] = {u"A", u"B", u"C"};
  for (int i = 0; i < 3; ++i) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    r->putName(KvString(names[i]));
    records[i] = KvDbBlockTable::query(table.openOrThrow(KvDb::openForWriting).get())
                     ->addRecord(r.get());
  }
  ASSERT_EQ(records[2].openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const auto referencesOf = [](KvDbObjectId id) {
    return id.stub()->objectField() ? id.stub()->objectField()->referenceCount() : -1;
  };
  const KvDbObjectId all[] = {table, records[0], records[1], records[2]};
  int32_t before[4];
  for (int i = 0; i < 4; ++i) before[i] = referencesOf(all[i]);
  // pin, pin again, unpin: the erased record is left alone throughout.
  const struct {
    bool pin;
    bool pinnedAfter;
  } steps[] = {{true, true}, {true, true}, {false, false}, {false, false}};
  for (const auto& step : steps) {
    kvdbPinSymbolTable(table, step.pin);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const bool live = i < 3;
      EXPECT_EQ(all[i].stub()->hasFlag(KvDbStubFlags::kPinned), live && step.pinnedAfter);
      EXPECT_EQ(referencesOf(all[i]), before[i] + (live && step.pinnedAfter ? 1 : 0));
    }
  }
  // A record is no table.
  EXPECT_EQ(errorRaisedBy([&] { kvdbPinSymbolTable(records[0], true); }), eNotThatKindOfClass);
  EXPECT_FALSE(records[0].stub()->hasFlag(KvDbStubFlags::kPinned));
}

}  // namespace kvdbmultithreadmodetest
