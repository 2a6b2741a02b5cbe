#include "KvDbTestObjects.h"

namespace kvdbtransactiontest {

namespace {

using Transactions = KvDbObjectModel;

struct RecordKinds {
  int automatic = 0;
  int marks = 0;    // object-base code 9
  int partial = 0;  // the test object's own partial records
};

RecordKinds recordsOf(const KvDbUndoFiler* filer, KvDbObjectId id) {
  RecordKinds k;
  for (size_t i = 0; filer && i < filer->recordCount(); ++i) {
    const KvDbUndoFiler::Record& r = filer->record(i);
    if (r.id != id) continue;
    if (r.automatic) {
      ++k.automatic;
    } else if (r.data.size() >= 2 && std::get<int64_t>(r.data[1]) == 9) {
      ++k.marks;
    } else if (r.data.size() >= 2 && std::get<int64_t>(r.data[1]) == 40) {
      ++k.partial;
    }
  }
  return k;
}

class TransactionLog : public KvStaticRxObject<KvDbTransactionReactor> {
 public:
  TransactionLog(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onTransactionWillStart(KvDbDatabase* database) override {
    log_.push_back(name_ + " will start");
    if (victim) database->removeTransactionReactor(victim);
  }
  KvDbTransactionReactor* victim = nullptr;

 private:
  Log& log_;
  std::string name_;
};

}  // namespace

TEST_F(Transactions, SettersRecordUndoOnlyInsideTransactions) {
  const struct {
    const char* name;
    bool automatic;
    bool insideTransaction;
    RecordKinds expected;
  } cases[] = {
      // No undo step was started yet: outside transactions there is no filer to record into.
      {"two automatic setters outside", true, false, {0, 0, 0}},
      {"two partial setters outside", false, false, {0, 0, 0}},
      {"two automatic setters inside", true, true, {1, 1, 0}},
      {"two partial setters inside", false, true, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addClosed();
    if (c.insideTransaction) database->startTransaction();
    {
      KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
      for (int v : {1, 2}) {
        if (c.automatic)
          object->setValue(v);
        else
          object->setValuePartially(v);
      }
    }
    if (c.insideTransaction) database->endTransaction();
    const RecordKinds k = recordsOf(database->databaseImpl()->undoFiler_.get(), id);
    EXPECT_EQ(k.automatic, c.expected.automatic) << c.name;
    EXPECT_EQ(k.marks, c.expected.marks) << c.name;
    EXPECT_EQ(k.partial, c.expected.partial) << c.name;
  }
}

TEST_F(Transactions, PartialSetterAfterAnAutomaticRecordAtTheSameDepthWritesNothing) {
  const KvDbObjectId id = addClosed();
  database->startTransaction();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  object->setValue(1);
  object->setValuePartially(2);
  const RecordKinds k = recordsOf(database->databaseImpl()->undoFiler_.get(), id);
  EXPECT_EQ(k.automatic, 1);
  EXPECT_EQ(k.partial, 0);
  object = nullptr;
  database->endTransaction();
}

TEST_F(Transactions, EndingANestedTransactionHandsItsObjectsToTheEnclosingOne) {
  const KvDbObjectId id = addClosed();
  database->startTransaction();
  database->startTransaction();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  object->setValue(1);
  EXPECT_EQ(object->impl()->transactionMark_, 2);
  database->endTransaction();
  EXPECT_EQ(object->impl()->transactionMark_, 1);
  EXPECT_EQ(object->impl()->undoMark_, 1);
  object->setValue(2);
  EXPECT_EQ(recordsOf(database->databaseImpl()->undoFiler_.get(), id).automatic, 1);
  object = nullptr;
  database->endTransaction();
  EXPECT_EQ(database->transactionDepth(), 0);
  EXPECT_TRUE(database->databaseImpl()->transactionList_.empty());
}

TEST_F(Transactions, AbortingTheOutermostTransactionLetsTheNextOneListTheObjectAgain) {
  const KvDbObjectId id = addClosed();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  // Without undo nothing restores the marks when the transaction aborts.
  database->suspendUndoRecording(true);
  database->startTransaction();
  object->setValue(1);
  EXPECT_EQ(object->impl()->transactionMark_, 1);
  database->abortTransaction();
  EXPECT_LE(object->impl()->transactionMark_, 0);
  EXPECT_LE(object->impl()->undoMark_, 0);
  EXPECT_TRUE(database->databaseImpl()->transactionList_.empty());
  database->suspendUndoRecording(false);

  database->startTransaction();
  object->setValue(2);
  EXPECT_TRUE(object->impl()->hasState(KvDbObjectState::kOnTransactionList));
  EXPECT_EQ(database->databaseImpl()->transactionList_.size(), 1u);
  EXPECT_EQ(recordsOf(database->databaseImpl()->undoFiler_.get(), id).automatic, 1);
  object = nullptr;
  database->endTransaction();
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST_F(Transactions, UndoNeedsUndoDataOutsideTransactions) {
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eUndoOperationNotAvailable);
  database->startTransaction();
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eOk);
  database->endTransaction();
  database->startUndoStep();
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eOk);
  EXPECT_FALSE(database->flushTransactionChanges());
  EXPECT_FALSE(database->databaseImpl()->transactionFlusher_);
}

TEST_F(Transactions, UndoIsNotAvailableWhileTheDatabasesUndoIsSwitchedOff) {
  database->startUndoStep();
  database->assignUSERI1(5);
  ASSERT_TRUE(database->hasUndoData());
  database->suspendUndoRecording(true);
  EXPECT_FALSE(database->hasUndoData());
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eUndoOperationNotAvailable);
  EXPECT_EQ(database->fetchUSERI1(), 5);
  database->suspendUndoRecording(false);
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eOk);
  EXPECT_EQ(database->fetchUSERI1(), 0);
}

TEST_F(Transactions, ReactorRemovedDuringANotificationIsNotCalled) {
  TransactionLog first(log, "first");
  TransactionLog second(log, "second");
  database->addTransactionReactor(&first);
  database->addTransactionReactor(&second);
  first.victim = &second;
  database->startTransaction();
  database->endTransaction();
  EXPECT_EQ(log, (Log{"first will start"}));
  database->removeTransactionReactor(&first);
}

TEST_F(Transactions, UndoGroupsAndMarksAreDatabaseRecords) {
  database->recordUndoGroupMark(true);
  database->recordUndoGroupMark(true);  // closes the open group first
  database->recordUndoMark();
  const KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
  ASSERT_TRUE(filer);
  std::vector<int64_t> codes;
  for (size_t i = 0; i < filer->recordCount(); ++i) {
    const KvDbUndoFiler::Record& r = filer->record(i);
    ASSERT_EQ(std::get<const KvRxClass*>(r.data.at(0)), KvDbDatabase::staticClass());
    codes.push_back(std::get<int64_t>(r.data.at(1)));
  }
  EXPECT_EQ(codes, (std::vector<int64_t>{-2, -1, -2, -3}));
  EXPECT_EQ(database->undoMarkCount(), 0);  // the mark lies inside the open group
  database->recordUndoGroupMark(false);
  database->recordUndoMark();
  EXPECT_EQ(database->undoMarkCount(), 1);
}

TEST_F(Transactions, FlushSendsTheChangesOfObjectsStillOpen) {
  Log changes;
  const KvDbObjectId id = addClosed();
  database->startTransaction();
  KvSmartPtr<KvDbTestObject> object = openTest(id, KvDb::openForWriting);
  KvSmartPtr<RecordingObjectReactor> reactor(new RecordingObjectReactor(changes, ""), kvAdopt);
  object->addTransientReactor(reactor.get());
  object->setValue(1);
  EXPECT_TRUE(database->flushTransactionChanges());
  EXPECT_EQ(changes, (Log{"first change", "changed", "closed"}));
  EXPECT_TRUE(object->isOpenForWrite());
  object->setValue(2);
  EXPECT_TRUE(database->flushTransactionChanges());
  EXPECT_EQ(changes.size(), 6u);
  object->removeTransientReactor(reactor.get());
  object = nullptr;
  database->endTransaction();
}

TEST_F(Transactions, OutsideTransactionsAnOpenUndoStepRecordsObjectsOpenedAgain) {
  // Closing leaves the undo mark at -1, below depth 0, so the first automatic setter after
  // reopening is recorded once; an object still open since it was added (mark 0) is not.
  const KvDbObjectId reopened = addClosed();
  KvSmartPtr<KvDbTestObject> added = KvDbTestObject::create();
  const KvDbObjectId fresh = database->addObject(added.get());
  database->startUndoStep();
  {
    KvSmartPtr<KvDbTestObject> object = openTest(reopened, KvDb::openForWriting);
    EXPECT_EQ(object->impl()->undoMark_, -1);
    object->setValue(1);
    object->setValue(2);
    object->setValuePartially(3);
    added->setValue(4);
  }
  const RecordKinds again = recordsOf(database->databaseImpl()->undoFiler_.get(), reopened);
  EXPECT_EQ(again.automatic, 1);
  EXPECT_EQ(again.partial, 0);
  EXPECT_EQ(again.marks, 0);
  const RecordKinds kept = recordsOf(database->databaseImpl()->undoFiler_.get(), fresh);
  EXPECT_EQ(kept.automatic, 0);
}

}  // namespace kvdbtransactiontest
