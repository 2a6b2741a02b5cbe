// Undo and redo of the partial records of the object base and of the database: each replay goes
// through the operation that made the change, so that it is recorded again for redo.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabaseUndo.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderSetterFixture.h"
#include "KvDbObjectUndo.h"
#include "KvDbTestObjects.h"
#include "KvDbUndoXlateFiler.h"
#include "KvTestSupport.h"

namespace kvdbundoreplaytest {

namespace {

using Records = std::vector<std::vector<KvDbUndoFiler::Value>>;

class AdditionLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit AdditionLog(Log& log) : log_(log) {}
  void objectErasedByUndo(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("removed by undo");
  }
  void objectRestoredByUndo(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("restored by redo");
  }

 private:
  Log& log_;
};

}  // namespace

class UndoReplay : public HeaderSetters {
 protected:
  KvDbUndoFiler* activeFiler() const { return db()->undoFiler_.get(); }
  // The operands (after the class tag) of the records of one tag in the filer.
  static Records recordsOf(const KvDbUndoFiler* filer, const KvRxClass* tag) {
    Records found;
    for (size_t i = 0; filer && i < filer->recordCount(); ++i) {
      const KvDbUndoFiler::Record r = filer->record(i);
      if (r.data.empty() || std::get_if<const KvRxClass*>(&r.data[0]) == nullptr) continue;
      if (std::get<const KvRxClass*>(r.data[0]) != tag) continue;
      found.emplace_back(r.data.begin() + 1, r.data.end());
    }
    return found;
  }
  size_t recordCount() const { return activeFiler() ? activeFiler()->recordCount() : 0; }
  // The records of one tag written since the filer held first records.
  Records recordsSince(size_t first, const KvRxClass* tag) const {
    Records found;
    const KvDbUndoFiler* filer = activeFiler();
    for (size_t i = first; filer && i < filer->recordCount(); ++i) {
      const KvDbUndoFiler::Record r = filer->record(i);
      if (r.data.empty() || std::get_if<const KvRxClass*>(&r.data[0]) == nullptr) continue;
      if (std::get<const KvRxClass*>(r.data[0]) != tag) continue;
      found.emplace_back(r.data.begin() + 1, r.data.end());
    }
    return found;
  }
  // The one record of the code among the records; fails the test when there is none or more.
  static std::vector<KvDbUndoFiler::Value> onlyRecordOf(const Records& records, int64_t code) {
    std::vector<KvDbUndoFiler::Value> found;
    int n = 0;
    for (const auto& r : records)
      if (integer(r[0]) == code) found = r, ++n;
    EXPECT_EQ(n, 1) << "records of code " << code;
    return found;
  }
  Records redoRecords(const KvRxClass* tag) const {
    return recordsOf(activeFiler()->redoFiler().get(), tag);
  }
  static std::vector<int64_t> codesOf(const Records& records) {
    std::vector<int64_t> codes;
    for (const auto& r : records)
      codes.push_back(integer(r[0]));
    return codes;
  }
};

TEST_F(UndoReplay, UndoingAnAdditionErasesAndRedoBringsTheObjectBack) {
  Log additions;
  AdditionLog log{additions};
  database->addReactor(&log);
  database->startUndoStep();
  const KvDbObjectId added = addRecord(KvDbObjectId());
  const Records written = recordsOf(activeFiler(), KvDbObject::staticClass());
  ASSERT_EQ(codesOf(written), std::vector<int64_t>{2});

  database->undo();
  EXPECT_TRUE(added.objectErased());
  EXPECT_EQ(additions, Log{"removed by undo"});
  // The erase of the undo is recorded as the redo of the addition.
  EXPECT_EQ(codesOf(redoRecords(KvDbObject::staticClass())), std::vector<int64_t>{3});

  additions.clear();
  database->redo();
  EXPECT_FALSE(added.objectErased());
  EXPECT_EQ(additions, Log{"restored by redo"});
  database->removeReactor(&log);
}

// An object made inside a transaction joins its list with no record of its marks (those of an
// object never added): the abort of an inner transaction takes its addition back and gives it
// those marks again, so that the enclosing transaction records the object's next change anew.
TEST_F(UndoReplay, AnObjectMadeInATransactionIsRecordedByItsAdditionAlone) {
  database->startUndoStep();
  database->startTransaction();
  database->startTransaction();
  KvSmartPtr<KvDbTestObject> made = KvDbTestObject::create();
  const KvDbObjectId id = database->addObject(made.get(), KvDbObjectId());
  EXPECT_EQ(codesOf(recordsOf(activeFiler(), KvDbObject::staticClass())),
            std::vector<int64_t>{KvDbObjectUndoCode::kAdditionErase});
  database->abortTransaction();
  EXPECT_TRUE(id.objectErased());
  EXPECT_EQ(KvDbObjectImpl::of(made.get())->transactionMark_, 0);
  EXPECT_EQ(KvDbObjectImpl::of(made.get())->undoMark_, 0);
  made = nullptr;
  database->abortTransaction();
  EXPECT_EQ(database->transactionDepth(), 0);
  EXPECT_TRUE(id.objectErased());
}

// A transaction that changes an object records its marks, then its state. Closing sets an
// object's marks back to none, so taking the transaction back (as a save's rollback does) opens
// an object that nobody holds for its state alone.
TEST_F(UndoReplay, AClosedObjectIsNotOpenedForItsMarks) {
  const KvDbObjectId id = addRecord(KvDbObjectId());
  database->startUndoStep();
  database->startTransaction();
  KvSmartPtr<KvDbObject> changed = id.openOrThrow(KvDb::openForWriting);
  auto* object = static_cast<KvDbTestObject*>(changed.get());
  object->setValue(7);
  ASSERT_EQ(codesOf(recordsOf(activeFiler(), KvDbObject::staticClass())),
            std::vector<int64_t>{KvDbObjectUndoCode::kMarks});
  changed = nullptr;
  database->endTransaction();
  object->writeOpens = 0;
  database->suspendUndoRecording(true);
  activeFiler()->undoToMark(0);
  database->suspendUndoRecording(false);
  EXPECT_EQ(object->writeOpens, 1);
  EXPECT_FALSE(activeFiler()->hasData());
}

TEST_F(UndoReplay, ReactorAttachAndDetachReplayAsEachOthersInverse) {
  const KvDbObjectId object = addRecord(KvDbObjectId());
  const KvDbObjectId reactor = addRecord(KvDbObjectId());
  const struct {
    bool attachFirst;
    int64_t written, redone;
  } cases[] = {{true, 13, 14}, {false, 14, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attachFirst ? "attach" : "detach");
    openTest(object, KvDb::openForWriting)->attachPersistentReactor(reactor);
    if (c.attachFirst) openTest(object, KvDb::openForWriting)->detachPersistentReactor(reactor);
    database->startUndoStep();
    const size_t first = recordCount();
    if (c.attachFirst)
      openTest(object, KvDb::openForWriting)->attachPersistentReactor(reactor);
    else
      openTest(object, KvDb::openForWriting)->detachPersistentReactor(reactor);
    EXPECT_EQ(codesOf(recordsSince(first, KvDbObject::staticClass())),
              std::vector<int64_t>{c.written});
    database->undo();
    EXPECT_EQ(openTest(object, KvDb::openForReading)->hasPersistentReactor(reactor),
              !c.attachFirst);
    const Records redo = redoRecords(KvDbObject::staticClass());
    ASSERT_EQ(codesOf(redo), std::vector<int64_t>{c.redone});
    EXPECT_EQ(std::get<KvDbObjectId>(redo[0][1]), reactor);
    database->redo();
    EXPECT_EQ(openTest(object, KvDb::openForReading)->hasPersistentReactor(reactor), c.attachFirst);
    openTest(object, KvDb::openForWriting)->detachPersistentReactor(reactor);
  }
}

TEST_F(UndoReplay, AnIdTranslationIsTakenBackAndRecordedTheOtherWayRound) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId first = storeNew(dictionary, KvString(u"KEY"));
  const KvDbObjectId second = addRecord(KvDbObjectId());
  // A translation of the dictionary's references from the first object to the second, recorded
  // as the pair that takes it back.
  database->startUndoStep();
  {
    const KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->requireOpenForWrite(false, true);
    kvdbRecordIdTranslationUndo(d->undoRecorder(), {{second, first}});
    const KvSmartPtr<KvDbUndoXlateFiler> translate = KvDbUndoXlateFiler::create(database.get());
    translate->setTranslation(first, second);
    kvdbCopyObjectThroughFiler(*translate, *d);
  }
  EXPECT_EQ(openDictionary(dictionary, KvDb::openForReading)->idFor(KvString(u"KEY")), second);

  database->undo();
  EXPECT_EQ(openDictionary(dictionary, KvDb::openForReading)->idFor(KvString(u"KEY")), first);
  // The copy also moved the dictionary's reactor from one entry to the other; the translation
  // record is the one of code 10.
  const auto redo = onlyRecordOf(redoRecords(KvDbObject::staticClass()), 10);
  ASSERT_EQ(redo.size(), 4u);
  EXPECT_EQ(std::get<KvDbObjectId>(redo[1]), first);
  EXPECT_EQ(std::get<KvDbObjectId>(redo[2]), second);
  EXPECT_TRUE(std::get<KvDbObjectId>(redo[3]).isNull());

  database->redo();
  EXPECT_EQ(openDictionary(dictionary, KvDb::openForReading)->idFor(KvString(u"KEY")), second);
}

TEST_F(UndoReplay, AHeaderRecordIsReplayedUncheckedWithARedoRecord) {
  // 0.0 is refused by the LTSCALE setter outside an undo, so only a raw store can make it.
  vars().LTSCALE = 0.0;
  database->startUndoStep();
  database->assignLTSCALE(2.5);
  EXPECT_FALSE(refusal([&] { database->assignLTSCALE(0.0); }).empty());
  database->undo();
  EXPECT_EQ(database->fetchLTSCALE(), 0.0);
  const Records redo = redoRecords(KvDbDatabase::staticClass());
  ASSERT_EQ(redo.size(), 1u);
  EXPECT_EQ(integer(redo[0][0]), 28);
  EXPECT_EQ(std::get<double>(redo[0][1]), 2.5);
  database->redo();
  EXPECT_EQ(database->fetchLTSCALE(), 2.5);
}

TEST_F(UndoReplay, LineweightsComeBackWholeThroughUndoAndRedo) {
  const struct {
    const char* name;
    int32_t before, after;
    std::function<void(KvDbDatabase&, int32_t)> assign;
    std::function<int32_t(const KvDbDatabase&)> fetch;
    int64_t code;
  } cases[] = {
      {"CELWEIGHT", -3, 211, [](KvDbDatabase& d, int32_t v) { d.assignCELWEIGHT(v); },
       [](const KvDbDatabase& d) { return d.fetchCELWEIGHT(); }, 100},
      {"CELWEIGHT", 211, -3, [](KvDbDatabase& d, int32_t v) { d.assignCELWEIGHT(v); },
       [](const KvDbDatabase& d) { return d.fetchCELWEIGHT(); }, 100},
      {"DIMLWD", -2, 140, [](KvDbDatabase& d, int32_t v) { d.assignDIMLWD(v); },
       [](const KvDbDatabase& d) { return d.fetchDIMLWD(); }, 385},
      {"DIMLWD", 211, -2, [](KvDbDatabase& d, int32_t v) { d.assignDIMLWD(v); },
       [](const KvDbDatabase& d) { return d.fetchDIMLWD(); }, 385},
      {"DIMLWE", 140, -3, [](KvDbDatabase& d, int32_t v) { d.assignDIMLWE(v); },
       [](const KvDbDatabase& d) { return d.fetchDIMLWE(); }, 386},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.before << " to " << c.after);
    c.assign(*database, c.before);
    database->startUndoStep();
    const size_t first = recordCount();
    c.assign(*database, c.after);
    const Records written = recordsSince(first, KvDbDatabase::staticClass());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(integer(written[0][0]), c.code);
    EXPECT_EQ(integer(written[0][1]), c.before);
    database->undo();
    EXPECT_EQ(c.fetch(*database), c.before);
    database->redo();
    EXPECT_EQ(c.fetch(*database), c.after);
  }
}

TEST_F(UndoReplay, TheFileVersionIsSetBackAndRecordedForRedo) {
  database->setFileVersion(KvDb::DwgVersion(27), 55);
  database->startUndoStep();
  database->setFileVersion(KvDb::DwgVersion(33), 105);
  database->undo();
  int32_t maintenance = 0;
  EXPECT_EQ(int32_t(database->fileVersion(&maintenance)), 27);
  EXPECT_EQ(maintenance, 55);
  const Records redo = redoRecords(KvDbDatabase::staticClass());
  ASSERT_EQ(redo.size(), 1u);
  EXPECT_EQ(integer(redo[0][0]), 1);
  EXPECT_EQ(integer(redo[0][1]), 33);
  EXPECT_EQ(integer(redo[0][2]), 105);
  database->redo();
  EXPECT_EQ(int32_t(database->fileVersion(&maintenance)), 33);
  EXPECT_EQ(maintenance, 105);
}

TEST_F(UndoReplay, VariableEventsAnnounceTheChangeInOrderWhenUndone) {
  database->startUndoStep();
  kvdbRecordSysVarEvent(database.get(), KvString(u"APPVAR"), true);
  kvdbRecordSysVarEvent(database.get(), KvString(u"APPVAR"), false);
  EXPECT_EQ(codesOf(databaseRecords()), (std::vector<int64_t>{430, 429}));
  notes.clear();
  database->undo();
  EXPECT_EQ(notes, (Log{"event changing APPVAR", "event changed APPVAR"}));
}

TEST_F(UndoReplay, LayoutPairsReplayAsTheirInverse) {
  const KvDbObjectId p = addRecord(KvDbObjectId());
  const KvDbObjectId q = addRecord(KvDbObjectId());
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    database->startUndoStep();
    kvdbRecordLayoutPair(database.get(), flag, p, q);
    database->undo();
    const Records redo = redoRecords(KvDbDatabase::staticClass());
    ASSERT_EQ(redo.size(), 1u);
    EXPECT_EQ(integer(redo[0][0]), flag ? 4 : 3);
    EXPECT_EQ(std::get<KvDbObjectId>(redo[0][1]), q);
    EXPECT_EQ(std::get<KvDbObjectId>(redo[0][2]), p);
  }
}

TEST_F(UndoReplay, AGroupReplayedWholeLeavesNoGroupMarksBehind) {
  // A group of one step: its begin and end records around a change.
  const auto mark = [&](int16_t code) {
    database->requireOpenForWrite(false, true);
    KvDbUndoFiler* filer = database->partialUndoFiler();
    ASSERT_NE(filer, nullptr);
    filer->writeClassTag(KvDbDatabase::staticClass());
    filer->writeInt16(code);
  };
  database->startUndoStep();
  const size_t first = recordCount();
  mark(-2);
  database->assignUSERI1(7);
  mark(-1);
  EXPECT_EQ(codesOf(recordsSince(first, KvDbDatabase::staticClass())),
            (std::vector<int64_t>{-2, 67, -1}));
  database->undo();
  EXPECT_EQ(database->fetchUSERI1(), 0);
  EXPECT_EQ(db()->flags_ & KvDbUndoFlags::kGroupEndReplayed, 0u);
  EXPECT_EQ(codesOf(redoRecords(KvDbDatabase::staticClass())), std::vector<int64_t>{67});
}

TEST_F(UndoReplay, AGroupBeginReplayedAloneRecordsItsInverse) {
  database->startUndoStep();
  database->recordUndoGroupMark(true);
  database->undo();
  EXPECT_EQ(codesOf(redoRecords(KvDbDatabase::staticClass())), std::vector<int64_t>{-5});
  EXPECT_EQ(db()->flags_ & KvDbUndoFlags::kGroupOpen, 0u);
  // Redoing -5 begins the group again.
  database->redo();
  EXPECT_NE(db()->flags_ & KvDbUndoFlags::kGroupOpen, 0u);
}

TEST_F(UndoReplay, ARecordOfACodeWithoutMeaningChangesNothing) {
  database->assignUSERI2(3);
  database->startUndoStep();
  database->requireOpenForWrite(false, true);
  KvDbUndoFiler* filer = database->partialUndoFiler();
  ASSERT_NE(filer, nullptr);
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(300);
  filer->writeInt32(12345);
  notes.clear();
  EXPECT_NO_THROW(database->undo());
  EXPECT_EQ(database->fetchUSERI2(), 3);
  EXPECT_TRUE(notes.empty());
}

// A record under the tag of a class that the object is not of reaches the object base, which
// refuses it rather than read its operands as its own codes.
TEST_F(UndoReplay, ARecordOfAnotherClassIsRefusedByTheObjectBase) {
  const KvDbObjectId id = addRecord(KvDbObjectId());
  database->startUndoStep();
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->requireOpenForWrite(false, true);
    KvDbUndoFiler* recorder = o->undoRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->writeClassTag(KvDbDictionary::staticClass());
    // Read as the base's own, this would be code 13 and detach the object from nothing.
    recorder->writeInt16(13);
    recorder->writeObjectId(id);
  }
  EXPECT_EQ(errorRaisedBy([&] { database->undo(); }), eNotThatKindOfClass);
}

// The marks an object had when it joined a transaction matter to a rollback only: an undo or
// redo of a step leaves the marks of an object that stays open as they are.
TEST_F(UndoReplay, MarksAreLeftAloneByAnUndo) {
  const KvDbObjectId id = addRecord(KvDbObjectId());
  database->startUndoStep();
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->requireOpenForWrite(false, true);
    KvDbUndoFiler* recorder = o->undoRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->writeClassTag(KvDbObject::staticClass());
    recorder->writeInt16(KvDbObjectUndoCode::kMarks);
    recorder->writeInt32(5);
    recorder->writeInt32(6);
  }
  KvDbObjectPtr held = id.openOrThrow(KvDb::openForReading);
  KvDbObjectImpl* impl = KvDbObjectImpl::of(held.get());
  impl->transactionMark_ = 77;
  impl->undoMark_ = 88;
  database->undo();
  EXPECT_EQ(impl->transactionMark_, 77);
  EXPECT_EQ(impl->undoMark_, 88);
}

// A touch record replays as a write access that records the touch again, for redo.
TEST_F(UndoReplay, ATouchIsReplayedAsAWriteAccessAndRecordedForRedo) {
  const KvDbObjectId id = addRecord(KvDbObjectId());
  database->startUndoStep();
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->requireOpenForWrite(false, true);
    kvdbRecordTouchUndo(o.get());
  }
  ASSERT_EQ(codesOf(recordsOf(activeFiler(), KvDbObject::staticClass())), std::vector<int64_t>{11});
  database->undo();
  EXPECT_EQ(codesOf(redoRecords(KvDbObject::staticClass())), std::vector<int64_t>{11});
}

}  // namespace kvdbundoreplaytest

namespace kvdbundoreplaytest {

namespace {

// One dimension variable through a dimension-variable record: the value the record keeps, the
// value stored after it, and the getter that reads either back.
struct DimVarUndoCase {
  int32_t code;
  KvResBufPtr (*before)();
  KvResBufPtr (*after)();
  bool (*holds)(const KvDbDatabase&, bool after);
};

const DimVarUndoCase kDimVarUndoCases[] = {
    {40, [] { return KvResBuf::createWithReal(40, 1.0); },
     [] { return KvResBuf::createWithReal(40, 2.5); },
     [](const KvDbDatabase& d, bool after) { return d.fetchDIMSCALE() == (after ? 2.5 : 1.0); }},
    {77, [] { return KvResBuf::createWithInt16(77, 0); },
     [] { return KvResBuf::createWithInt16(77, 1); },
     [](const KvDbDatabase& d, bool after) { return d.fetchDIMTAD() == (after ? 1 : 0); }},
    {285, [] { return KvResBuf::createWithInt8(285, 0); },
     [] { return KvResBuf::createWithInt8(285, 3); },
     [](const KvDbDatabase& d, bool after) { return d.fetchDIMALTZ() == (after ? 3 : 0); }},
    {3, [] { return KvResBuf::createWithString(3, u""); },
     [] { return KvResBuf::createWithString(3, u"<> mm"); },
     [](const KvDbDatabase& d, bool after) {
       return d.fetchDIMPOST() == KvString(after ? u"<> mm" : u"");
     }},
};

}  // namespace

TEST_F(UndoReplay, DimensionVariablesComeBackThroughUndoAndRedo) {
  KvDbDimVarSet& dim = db()->header_.dim;
  KvResBufPtr head;
  KvResBuf* tail = nullptr;
  for (const DimVarUndoCase& c : kDimVarUndoCases) {
    dim.setByGroupCode(c.code, c.before().get(), database.get());
    const KvResBufPtr kept = c.before();
    if (tail)
      tail = tail->linkNext(kept.get()).get();
    else
      head = kept, tail = kept.get();
  }
  database->startUndoStep();
  database->recordDimVarsUndo(head.get());
  // The change the record stands for: stored raw, as the dimension-variable setters of the
  // system-variable layer do after recording.
  for (const DimVarUndoCase& c : kDimVarUndoCases) {
    dim.setByGroupCode(c.code, c.after().get(), database.get());
    ASSERT_TRUE(c.holds(*database, true)) << c.code;
  }

  database->undo();
  for (const DimVarUndoCase& c : kDimVarUndoCases)
    EXPECT_TRUE(c.holds(*database, false)) << "undone " << c.code;
  // The replay recorded the values it replaced, in the chain's order, ended by a code 0.
  const Records redo = redoRecords(KvDbDatabase::staticClass());
  ASSERT_EQ(redo.size(), 1u);
  EXPECT_EQ(integer(redo[0][0]), 6);
  std::vector<int64_t> codes;
  for (size_t i = 1; i < redo[0].size(); i += 2)
    codes.push_back(integer(redo[0][i]));
  EXPECT_EQ(codes, (std::vector<int64_t>{40, 77, 285, 3, 0}));

  database->redo();
  for (const DimVarUndoCase& c : kDimVarUndoCases)
    EXPECT_TRUE(c.holds(*database, true)) << "redone " << c.code;
}

TEST_F(UndoReplay, ADimensionVariableChainWithAnotherKindIsRefusedWhole) {
  database->startUndoStep();
  const size_t before = recordCount();
  const KvResBufPtr scale = KvResBuf::createWithReal(40, 2.0);
  scale->linkNext(KvResBuf::createWithPoint2d(10, KvGePoint2d(1, 2)).get());
  EXPECT_EQ(errorRaisedBy([&] { database->recordDimVarsUndo(scale.get()); }), eInvalidResBuf);
  EXPECT_EQ(recordCount(), before);
}

}  // namespace kvdbundoreplaytest
