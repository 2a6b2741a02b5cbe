#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDwgFiler.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLoadedCore.h"
#include "KvDbUndoController.h"
#include "KvDbUndoObjFiler.h"
#include "KvMemoryStream.h"
#include "KvTestHostAppServices.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbundofilertest {

namespace {

// A text of more units than a 16-bit count can hold.
KvString longText(int32_t units, char16_t first) {
  std::u16string s;
  s.reserve(size_t(units));
  for (int32_t i = 0; i < units; ++i)
    s.push_back(char16_t(first + i % 26));
  return KvString(s);
}

struct Fields {
  KvString text;
  double real = 0.0;
  KvGePoint3d point;
  KvDbObjectId ref;
  int16_t flags = 0;
  bool operator==(const Fields&) const = default;
};

// An object whose fields travel only through its DWG filing, so that only a whole-object record
// can put them back. Its partial records are read by a hook the test sets.
class FiledObject : public KvDbObject {
 public:
  FiledObject() : KvDbObject(new KvDbObjectImpl()) {}
  static KvSmartPtr<FiledObject> create() {
    return KvSmartPtr<FiledObject>(new FiledObject(), kvAdopt);
  }
  void set(const Fields& f) {
    requireOpenForWrite();
    fields_ = f;
  }
  Fields get() const {
    requireOpenForRead();
    return fields_;
  }
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeString(fields_.text);
    filer.writeDouble(fields_.real);
    filer.writePoint3d(fields_.point);
    filer.writeSoftPointerRef(fields_.ref);
    filer.writeInt16(fields_.flags);
  }
  void readDwgFields(KvDbDwgFiler& filer) override {
    KvDbObject::readDwgFields(filer);
    fields_.text = filer.readString();
    fields_.real = filer.readDouble();
    fields_.point = filer.readPoint3d();
    filer.readSoftPointerRef(fields_.ref);
    fields_.flags = filer.readInt16();
  }
  void applyUndoRecord(KvDbUndoFiler* filer) override {
    if (replay)
      replay(*filer);
    else
      KvDbObject::applyUndoRecord(filer);
  }

  std::function<void(KvDbUndoFiler&)> replay;

 private:
  Fields fields_;
};

KvResBufPtr chainOf(const KvString& text, double real, int16_t small) {
  KvResBufPtr head = KvResBuf::createWithString(1, text);
  head->linkNext(KvResBuf::createWithReal(40, real).get())
      ->linkNext(KvResBuf::createWithInt16(70, small).get());
  return head;
}

struct ChainValues {
  std::vector<int32_t> codes;
  KvString text;
  double real = 0.0;
  int16_t small = 0;
  bool operator==(const ChainValues&) const = default;
};

class UndoFiler : public KvDbLoadedCore {
 protected:
  KvDbObjectId addFiled(const Fields& f, KvDbObjectId owner = KvDbObjectId()) {
    KvSmartPtr<FiledObject> o = FiledObject::create();
    o->set(f);
    return database->addObject(o.get(), owner);
  }
  static KvSmartPtr<FiledObject> openFiled(KvDbObjectId id, KvDb::OpenMode mode) {
    KvSmartPtr<KvDbObject> o = id.openOrThrow(mode, true);
    return KvSmartPtr<FiledObject>(static_cast<FiledObject*>(o.get()));
  }
  static Fields fieldsOf(KvDbObjectId id) { return openFiled(id, KvDb::openForReading)->get(); }
  static void change(KvDbObjectId id, const Fields& f) {
    openFiled(id, KvDb::openForWriting)->set(f);
  }
  static ChainValues chainValuesOf(KvDbObjectId xrecord) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(xrecord.openOrThrow().get());
    ChainValues v;
    for (KvResBufPtr b = x->dataChain(nullptr); b; b = b->nextInChain()) {
      v.codes.push_back(b->groupCode());
      if (b->groupCode() == 1) v.text = b->stringValue();
      if (b->groupCode() == 40) v.real = b->doubleValue();
      if (b->groupCode() == 70) v.small = b->int16Value();
    }
    return v;
  }
  static std::vector<std::pair<KvString, KvDbObjectId>> entriesOf(KvDbObjectId dictionary) {
    std::vector<std::pair<KvString, KvDbObjectId>> entries;
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
    for (auto it = d->createIterator(); !it->atEnd(); it->advance())
      entries.emplace_back(it->key(), it->id());
    return entries;
  }
  const KvDbUndoFiler* activeFiler() const { return database->databaseImpl()->undoFiler_.get(); }

  const Fields original{longText(70001, u'A'), 1.25, KvGePoint3d(1, 2, 3), KvDbObjectId(), 5};
  const Fields changed{longText(80000, u'a'), -7.5, KvGePoint3d(-4, 5, -6), KvDbObjectId(), 9};
};

TEST_F(UndoFiler, UndoPutsEveryObjectChangedInTheStepBackFieldByField) {
  const KvDbObjectId filed = addFiled(original);
  const KvDbObjectId dictionary = addDictionary();
  KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  ASSERT_EQ(x->storeResBufChain(chainOf(u"first", 1.5, 7).get()), eOk);
  const KvDbObjectId xrecord =
      openDictionary(dictionary, KvDb::openForWriting)->store(u"X", x.get());
  x = nullptr;
  const KvDbObjectId kept = storeNew(dictionary, u"KEEP");
  database->assignPROJECTNAME(KvString(u"Site"));
  const double ltscale = database->fetchLTSCALE();
  const auto entriesBefore = entriesOf(dictionary);
  const ChainValues chainBefore = chainValuesOf(xrecord);

  database->startUndoStep();
  Fields f = changed;
  f.ref = xrecord;
  change(filed, f);
  change(filed, changed);  // a second change in the step is not recorded again
  {
    KvSmartPtr<KvDbXrecord> w = KvDbXrecord::cast(xrecord.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(w->storeResBufChain(chainOf(u"second", -2.5, 9).get()), eOk);
  }
  KvDbObjectId added;
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->removeKey(u"KEEP");
    ASSERT_TRUE(d->renameKey(u"X", u"Y"));
    added = d->store(u"NEW", FiledObject::create().get());
  }
  const KvDbObjectId transient = addFiled(changed);
  ASSERT_EQ(openFiled(transient, KvDb::openForWriting)->setErased(true), eOk);
  database->assignPROJECTNAME(longText(75000, u'K'));
  database->assignLTSCALE(ltscale + 2.0);
  ASSERT_EQ(fieldsOf(filed), changed);

  database->undo();

  EXPECT_EQ(fieldsOf(filed), original);
  EXPECT_EQ(chainValuesOf(xrecord), chainBefore);
  EXPECT_EQ(entriesOf(dictionary), entriesBefore);
  EXPECT_FALSE(kept.objectErased());
  EXPECT_TRUE(added.objectErased());
  EXPECT_TRUE(transient.objectErased());
  EXPECT_EQ(database->fetchPROJECTNAME(), KvString(u"Site"));
  EXPECT_EQ(database->fetchLTSCALE(), ltscale);
}

TEST_F(UndoFiler, RedoReplaysWhatTheUndoChangedAndUndoFollowsAgain) {
  const KvDbObjectId filed = addFiled(original);
  database->startUndoStep();
  change(filed, changed);
  database->assignPROJECTNAME(longText(70500, u'P'));

  database->undo();
  ASSERT_EQ(fieldsOf(filed), original);
  ASSERT_TRUE(activeFiler()->redoFiler());
  database->redo();
  EXPECT_EQ(fieldsOf(filed), changed);
  EXPECT_EQ(database->fetchPROJECTNAME(), longText(70500, u'P'));

  database->undo();
  EXPECT_EQ(fieldsOf(filed), original);
  EXPECT_EQ(database->fetchPROJECTNAME(), KvString());
}

TEST_F(UndoFiler, ANewTopLevelStepEndsTheRedoHistory) {
  const KvDbObjectId filed = addFiled(original);
  database->startUndoStep();
  change(filed, changed);
  database->undo();
  ASSERT_TRUE(activeFiler()->redoFiler());
  database->startUndoStep();
  EXPECT_FALSE(activeFiler()->redoFiler());
  database->redo();
  EXPECT_EQ(fieldsOf(filed), original);
}

// With no controller from the host the older top-level steps stay in memory: undo reaches
// back one step at a time, as it does with a controller.
TEST_F(UndoFiler, WithoutAControllerOlderTopLevelStepsStayUndoable) {
  const KvDbObjectId filed = addFiled(original);
  database->startUndoStep();
  change(filed, changed);
  Fields later = changed;
  later.flags = int16_t(later.flags + 7);
  database->startUndoStep();
  change(filed, later);
  ASSERT_EQ(activeFiler()->undoController(), nullptr);
  database->undo();
  EXPECT_EQ(fieldsOf(filed), changed);
  database->undo();
  EXPECT_EQ(fieldsOf(filed), original);
  EXPECT_FALSE(activeFiler()->hasUndoData());
}

TEST_F(UndoFiler, AbortingNestedTransactionsRollsBackOneLevelAtATime) {
  const KvDbObjectId a = addFiled(original);
  const KvDbObjectId b = addFiled(original);
  Fields first = original;
  first.real = 100.0;
  database->startTransaction();
  change(a, first);
  database->startTransaction();
  change(a, changed);
  change(b, changed);
  database->abortTransaction();
  EXPECT_EQ(fieldsOf(a), first);
  EXPECT_EQ(fieldsOf(b), original);
  database->abortTransaction();
  EXPECT_EQ(fieldsOf(a), original);
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST_F(UndoFiler, UndoToMarkRemovesTheStepsFromTheNewestAtOrBelowTheMark) {
  const KvDbObjectId id = addFiled(original);
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  std::vector<Fields> states;
  // Step numbers 0, 1, 2, 2: each step records the state before it and then changes it.
  for (int32_t number : {0, 1, 2, 2}) {
    filer->startUndoStep(number);
    KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
    states.push_back(o->get());
    filer->writeObjectRecord(o.get(), true);
    Fields next = o->get();
    next.flags = int16_t(next.flags + 1);
    next.text = longText(70000 + number, u'a');
    o->set(next);
  }
  ASSERT_EQ(filer->stepCount(), 4u);
  EXPECT_TRUE(filer->record(0).automatic);

  struct Case {
    int32_t mark;
    size_t stepsLeft;
    size_t stateIndex;
  };
  for (const Case& c : {Case{5, 3, 3}, Case{2, 2, 2}, Case{1, 1, 1}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.mark);
    filer->undoToMark(c.mark);
    EXPECT_EQ(filer->stepCount(), c.stepsLeft);
    EXPECT_EQ(fieldsOf(id), states[c.stateIndex]);
  }
  EXPECT_FALSE(filer->hasData());
  EXPECT_EQ(filer->streamSize(), 0u);
  filer->undoToMark(0);  // nothing left: no object is touched
  EXPECT_EQ(fieldsOf(id), original);
}

TEST_F(UndoFiler, PartialRecordsGiveBackExactlyWhatWasWritten) {
  const KvDbObjectId id = addFiled(original);
  const KvDbObjectId other = addFiled(original);
  const KvString text = longText(70001, u'M');
  struct Case {
    const char* name;
    std::function<void(KvDbUndoFiler&)> write;
    std::function<void(KvDbUndoFiler&)> read;
    KvResult expected;
  };
  const Case cases[] = {
      {"long text", [&](KvDbUndoFiler& f) { f.writeString(text); },
       [&](KvDbUndoFiler& f) { EXPECT_EQ(f.readString(), text); }, eOk},
      {"id", [&](KvDbUndoFiler& f) { f.writeObjectId(other); },
       [&](KvDbUndoFiler& f) { EXPECT_EQ(f.readObjectId(), other); }, eOk},
      {"values in order",
       [&](KvDbUndoFiler& f) {
         f.writeClassTag(KvDbDictionary::staticClass());
         f.writeInt16(-3);
         f.writeInt32(70000);
         f.writeDouble(0.5);
         f.writePoint3d(KvGePoint3d(1, 2, 3));
         f.writeHandle(KvDbHandle(0x1234));
       },
       [&](KvDbUndoFiler& f) {
         EXPECT_EQ(f.peekClassTag(), KvDbDictionary::staticClass());
         EXPECT_EQ(f.readClassTag(), KvDbDictionary::staticClass());
         EXPECT_EQ(f.readInt16(), -3);
         EXPECT_EQ(f.readInt32(), 70000);
         EXPECT_EQ(f.readDouble(), 0.5);
         EXPECT_EQ(f.readPoint3d(), KvGePoint3d(1, 2, 3));
         EXPECT_EQ(f.readHandle(), KvDbHandle(0x1234));
       },
       eOk},
      // An address written as a number is never taken back as an object id.
      {"integer read as id",
       [&](KvDbUndoFiler& f) { f.writeInt64(int64_t(reinterpret_cast<uintptr_t>(other.stub()))); },
       [&](KvDbUndoFiler& f) { f.readObjectId(); }, eInvalidInput},
      {"integer read as real", [&](KvDbUndoFiler& f) { f.writeInt16(4); },
       [&](KvDbUndoFiler& f) { f.readDouble(); }, eInvalidInput},
      {"value too wide", [&](KvDbUndoFiler& f) { f.writeInt32(70000); },
       [&](KvDbUndoFiler& f) { f.readInt16(); }, eInvalidInput},
      {"past the record", [&](KvDbUndoFiler& f) { f.writeInt16(4); },
       [&](KvDbUndoFiler& f) {
         f.readInt16();
         f.readInt16();
       },
       eEndOfFile},
      {"text past the record", [&](KvDbUndoFiler& f) { f.writeBool(true); },
       [&](KvDbUndoFiler& f) {
         f.readBool();
         f.readString();
       },
       eEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
    filer->startUndoStep(0);
    {
      KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
      filer->writeObjectRecord(o.get(), false);
      c.write(*filer);
      bool replayed = false;
      o->replay = [&](KvDbUndoFiler& f) {
        replayed = true;
        c.read(f);
      };
      o = nullptr;
      EXPECT_EQ(errorRaisedBy([&] { filer->undoToMark(0); }), c.expected);
      EXPECT_TRUE(replayed);
    }
    openFiled(id, KvDb::openForWriting)->replay = nullptr;
    EXPECT_FALSE(filer->hasData());
  }
}

namespace {

// A memory stream that counts the calls that write to it or read from it.
class CountingStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  void writeByte(uint8_t value) override {
    ++writes;
    KvMemoryStreamImpl::writeByte(value);
  }
  void writeBytes(const void* buffer, uint32_t count) override {
    ++writes;
    KvMemoryStreamImpl::writeBytes(buffer, count);
  }
  uint8_t readByte() override {
    ++reads;
    return KvMemoryStreamImpl::readByte();
  }
  void readBytes(void* buffer, uint32_t count) override {
    ++reads;
    KvMemoryStreamImpl::readBytes(buffer, count);
  }
  int writes = 0;
  int reads = 0;
};

class CountingStreamHost : public KvTestHostAppServices {
 public:
  KvSmartPtr<KvStreamBuf> newUndoStream() override {
    stream = KvRxObjectImpl<CountingStream>::createObject();
    return KvSmartPtr<KvStreamBuf>(stream.get());
  }
  KvSmartPtr<CountingStream> stream;
};

}  // namespace

// A value of a fixed width travels with its kind in one call of the host's stream each way, as
// a rollback writes and reads a few values for every object its save made; the reads of integers
// take the kind first, as its width follows from it.
TEST_F(UndoFiler, AFixedValueGoesToTheStreamAndComesBackInOneCall) {
  CountingStreamHost host;
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId id = addFiled(original);
  const KvDbObjectId other = addFiled(original);
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  ASSERT_TRUE(host.stream);
  filer->startUndoStep(0);
  int readsBefore = 0;
  {
    KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
    filer->writeObjectRecord(o.get(), false);
    const int before = host.stream->writes;
    filer->writeClassTag(KvDbDictionary::staticClass());
    filer->writeObjectId(other);
    filer->writeDouble(0.5);
    filer->writePoint3d(KvGePoint3d(1, 2, 3));
    filer->writeHandle(KvDbHandle(0x1234));
    filer->writeInt16(-3);
    EXPECT_EQ(host.stream->writes - before, 6);
    o->replay = [&](KvDbUndoFiler& f) {
      readsBefore = host.stream->reads;
      EXPECT_EQ(f.readClassTag(), KvDbDictionary::staticClass());
      EXPECT_EQ(f.readObjectId(), other);
      EXPECT_EQ(f.readDouble(), 0.5);
      EXPECT_EQ(f.readPoint3d(), KvGePoint3d(1, 2, 3));
      EXPECT_EQ(f.readHandle(), KvDbHandle(0x1234));
      EXPECT_EQ(host.stream->reads - readsBefore, 5);
      EXPECT_EQ(f.readInt16(), -3);
      EXPECT_EQ(host.stream->reads - readsBefore, 7);
    };
    o = nullptr;
  }
  filer->undoToMark(0);
  EXPECT_GT(host.stream->reads, 0);
  openFiled(id, KvDb::openForWriting)->replay = nullptr;
  filer = nullptr;
  database->databaseImpl()->hostServices_ = nullptr;
}

// Newest first: a partial record without operands is passed over without asking its object, a
// record whose object does not open any more (gone for good) is left unapplied, and the older
// records are still replayed.
TEST_F(UndoFiler, RecordsThatCannotBeAppliedArePassedOverAndOlderOnesStillAre) {
  const KvDbObjectId first = addFiled(original);
  const KvDbObjectId gone = addFiled(original);
  const KvDbObjectId bare = addFiled(original);
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  filer->startUndoStep(0);
  for (const KvDbObjectId& id : {first, gone}) {
    KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
    filer->writeObjectRecord(o.get(), true);
    o->set(changed);
  }
  bool asked = false;
  {
    KvSmartPtr<FiledObject> o = openFiled(bare, KvDb::openForWriting);
    filer->writeObjectRecord(o.get(), false);
    o->replay = [&](KvDbUndoFiler&) { asked = true; };
  }
  ASSERT_EQ(filer->recordCount(), 3u);
  gone.stub()->detachObject();
  KvSmartPtr<KvDbObject> none;
  ASSERT_NE(gone.openCore(none, KvDb::openForWriting, true), eOk);

  filer->undoToMark(0);

  EXPECT_FALSE(asked);
  EXPECT_EQ(fieldsOf(first), original);
  EXPECT_NE(gone.openCore(none, KvDb::openForWriting, true), eOk);
  EXPECT_FALSE(filer->hasData());
}

// A record that fails half way through an undo leaves the database as it was before the undo:
// what the replay already put back is taken back through the redo filer, and the error goes on.
TEST_F(UndoFiler, AnUndoThatFailsHalfWayTakesBackWhatItChanged) {
  const KvDbObjectId restored = addFiled(original);
  const KvDbObjectId failing = addFiled(original);
  Fields later = changed;
  later.flags = int16_t(changed.flags + 11);
  database->startUndoStep();
  {
    KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
    ASSERT_TRUE(filer);
    KvSmartPtr<FiledObject> o = openFiled(failing, KvDb::openForWriting);
    filer->writeObjectRecord(o.get(), false);
    filer->writeInt16(7);
    o->replay = [](KvDbUndoFiler&) { throw KvError(eInvalidInput); };
  }
  // Newer than the failing record: replayed first.
  change(restored, changed);

  try {
    database->undo();
    ADD_FAILURE() << "the failing record did not stop the undo";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(fieldsOf(restored), changed);
  EXPECT_EQ(database->transactionDepth(), 0);
  // Nothing is left marked: the next step records and undoes as usual.
  database->startUndoStep();
  change(restored, later);
  database->undo();
  EXPECT_EQ(fieldsOf(restored), changed);
}

// A record that fails names the object whose record it is: the undo a save runs after its
// write would otherwise fail the save with an error that says nothing of where it is.
TEST_F(UndoFiler, ARecordThatFailsToReplayNamesItsObject) {
  const KvDbObjectId failing = addFiled(original);
  database->startUndoStep();
  {
    KvDbUndoFiler* filer = database->databaseImpl()->undoFiler_.get();
    ASSERT_TRUE(filer);
    KvSmartPtr<FiledObject> o = openFiled(failing, KvDb::openForWriting);
    filer->writeObjectRecord(o.get(), false);
    filer->writeInt16(7);
    o->replay = [](KvDbUndoFiler&) { throw KvError(eInvalidInput); };
  }
  const std::string handle = "(" + std::string(failing.handle().toHexText().toAnsi()) + ")";
  try {
    database->undo();
    ADD_FAILURE() << "the failing record did not stop the undo";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eInvalidInput);
    const std::string text = error.fullText().toAnsi();
    EXPECT_NE(text.find(handle), std::string::npos) << text;
  }
}

TEST_F(UndoFiler, OperandsNeedAnOpenRecordAndRecordsAnOpenStep) {
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  EXPECT_EQ(errorRaisedBy([&] { filer->writeInt16(1); }), eInvalidInput);
  filer->startUndoStep(3);
  EXPECT_EQ(errorRaisedBy([&] { filer->writeString(u"x"); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { filer->readInt16(); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { (void)filer->status(); }), eNotApplicable);
  EXPECT_EQ(filer->filerKind(), KvDb::kUndoFiler);
  EXPECT_EQ(filer->recordCount(), 0u);
}

// What the filer reports of itself: the undo kind, its database, the newest format with
// maintenance release 55; status and a controller do not apply to it.
TEST_F(UndoFiler, TheFilerReportsItsKindAndVersionAndRefusesStatusAndControllers) {
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  EXPECT_EQ(filer->filerKind(), KvDb::kUndoFiler);
  EXPECT_EQ(filer->database(), database.get());
  int32_t maintenance = -1;
  EXPECT_EQ(filer->dwgVersion(&maintenance), KvDb::kDwgAC1032);
  EXPECT_EQ(maintenance, 55);
  struct Case {
    const char* operation;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"status", [&] { (void)filer->status(); }},
      {"clearStatus", [&] { filer->clearStatus(); }},
      {"setController", [&] { filer->setController(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(errorRaisedBy(c.call), eNotApplicable);
  }
}

TEST_F(UndoFiler, TheTranslationFilerTakesBackOnlyIdsItWrote) {
  const KvDbObjectId id = addFiled(original);
  KvSmartPtr<KvDbUndoXlateFiler> filer = KvDbUndoXlateFiler::create(database.get());
  filer->writeSoftPointerRef(id);
  filer->writeHardOwnerRef(KvDbObjectId());
  filer->writeInt64(int64_t(reinterpret_cast<uintptr_t>(addFiled(original).stub())));
  filer->seek(0, KvDb::kSeekFromStart);
  KvDbObjectId back;
  filer->readHardPointerRef(back);
  EXPECT_EQ(back, id);
  filer->readSoftOwnerRef(back);
  EXPECT_TRUE(back.isNull());
  EXPECT_EQ(errorRaisedBy([&] { filer->readSoftPointerRef(back); }), eDwgObjectImproperlyRead);
}

}  // namespace

namespace {

// Every call a meter receives, in order.
class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    calls.push_back(std::string("start ") + text.toAnsi());
  }
  void stop() override { calls.push_back("stop"); }
  void meterProgress() override { ++steps; }
  void setLimit(int32_t max) override { calls.push_back("limit " + std::to_string(max)); }
  std::vector<std::string> calls;
  int32_t steps = 0;
};

}  // namespace

TEST_F(UndoFiler, TheMeterStepsOncePerRecordOfALongUndo) {
  struct Case {
    const char* name;
    int32_t objects;  // changed in the step, one full record each
    bool failReplay;  // the newest record's replay raises
  };
  for (const Case& c : {Case{"empty filer", -1, false}, Case{"step start only", 0, false},
                        Case{"one object", 1, false}, Case{"long undo", 600, false},
                        Case{"failing replay", 3, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<KvDbObjectId> ids;
    for (int32_t i = 0; i < c.objects; ++i)
      ids.push_back(addFiled(original));
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
    RecordingMeter meter;
    filer->setProgressMeter(&meter);
    if (c.objects >= 0) filer->startUndoStep(0);
    for (const KvDbObjectId& id : ids) {
      KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
      filer->writeObjectRecord(o.get(), true);
      o->set(changed);
    }
    if (c.failReplay) {
      KvSmartPtr<FiledObject> o = openFiled(ids.front(), KvDb::openForWriting);
      filer->writeObjectRecord(o.get(), false);
      filer->writeInt16(1);
      o->replay = [](KvDbUndoFiler&) { kvThrowError(eInvalidInput); };
    }
    const int32_t records = int32_t(filer->recordCount());
    const int32_t handles = database->handleTreeCount();

    const KvResult result = errorRaisedBy([&] { filer->undoToMark(0); });

    EXPECT_EQ(result, c.failReplay ? eInvalidInput : eOk);
    const std::vector<std::string> expected = {"limit " + std::to_string(handles),
                                               "start Undoing conversion", "stop"};
    EXPECT_EQ(meter.calls, expected);
    // A failing replay stops the walk at the record that raised.
    EXPECT_EQ(meter.steps, c.failReplay ? 1 : records);
    if (!c.failReplay) {
      for (const KvDbObjectId& id : ids)
        EXPECT_EQ(fieldsOf(id), original);
    }
    if (c.failReplay) openFiled(ids.front(), KvDb::openForWriting)->replay = nullptr;

    // Without a meter the same undo reports to nobody.
    filer->setProgressMeter(nullptr);
    meter.calls.clear();
    filer->startUndoStep(0);
    filer->undoToMark(0);
    EXPECT_TRUE(meter.calls.empty());
  }
}

// Every step begins with a record of the database: its class tag, operation 0 and the step
// number; the replay hands the number back to the filer.
TEST_F(UndoFiler, EveryStepBeginsWithAStepStartRecordOfTheDatabase) {
  const KvDbObjectId id = addFiled(original);
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  filer->startUndoStep(0);
  change(id, changed);
  filer->startUndoStep(7);
  ASSERT_EQ(filer->stepCount(), 2u);
  for (const auto& [step, number] : {std::pair<size_t, int64_t>{0, 0}, {1, 7}}) {
    SCOPED_TRACE(step);
    const KvDbUndoFiler::Record r = filer->stepRecord(step);
    EXPECT_EQ(r.id, KvDbObjectImpl::of(database.get())->id_);
    EXPECT_FALSE(r.automatic);
    ASSERT_EQ(r.data.size(), 3u);
    EXPECT_EQ(std::get<const KvRxClass*>(r.data[0]), KvDbDatabase::staticClass());
    EXPECT_EQ(std::get<int64_t>(r.data[1]), 0);
    EXPECT_EQ(std::get<int64_t>(r.data[2]), number);
  }
  // The step-start records are not the steps' object records.
  EXPECT_EQ(filer->recordCount(), 0u);
  EXPECT_EQ(filer->stepNumber(), 7u);
}

// Steps 0 to 3, each recording the object's state before its change. Undoing to a mark removes
// the newest step numbered at most the mark and every step after it, and the step-start record
// reached gives the filer its step number.
TEST_F(UndoFiler, UndoingToAStepOrDepthStopsAtThatStepsStartRecord) {
  struct Case {
    int32_t mark;
    uint32_t reached;   // step number after the undo
    size_t stepsLeft;   // also the records left: one per step
    size_t stateIndex;  // the object's state: the one recorded by that step
  };
  const Case cases[] = {
      {3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}, {0, 0, 0, 0}, {9, 3, 3, 3}, {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    const KvDbObjectId id = addFiled(original);
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
    std::vector<Fields> states;
    for (int32_t number : {0, 1, 2, 3}) {
      filer->startUndoStep(number);
      KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
      states.push_back(o->get());
      filer->writeObjectRecord(o.get(), true);
      Fields next = o->get();
      next.flags = int16_t(number + 10);
      next.real = number;
      o->set(next);
    }
    filer->undoToMark(c.mark);
    EXPECT_EQ(filer->stepNumber(), c.reached);
    EXPECT_EQ(filer->stepCount(), c.stepsLeft);
    EXPECT_EQ(filer->recordCount(), c.stepsLeft);
    EXPECT_EQ(fieldsOf(id), states[c.stateIndex]);
    // What is left replays as before.
    filer->undoToMark(0);
    EXPECT_EQ(fieldsOf(id), original);
    EXPECT_EQ(filer->streamSize(), 0u);
  }
}

// A rollback at depth 2 takes back what was recorded since the depth-2 step, that step's start
// included, and leaves the depth-1 records; the outer rollback takes those.
TEST_F(UndoFiler, RollingBackDepthTwoLeavesTheDepthOneRecords) {
  const KvDbObjectId first = addFiled(original);
  const KvDbObjectId second = addFiled(original);
  database->startTransaction();
  change(first, changed);
  const KvDbUndoFiler* filer = activeFiler();
  ASSERT_TRUE(filer);
  const size_t outerRecords = filer->recordCount();
  const size_t outerSteps = filer->stepCount();
  database->startTransaction();
  change(second, changed);
  change(first, original);
  EXPECT_GT(filer->recordCount(), outerRecords);
  database->abortTransaction();
  EXPECT_EQ(filer->recordCount(), outerRecords);
  EXPECT_EQ(filer->stepCount(), outerSteps);
  EXPECT_EQ(filer->stepNumber(), 2u);
  EXPECT_EQ(fieldsOf(first), changed);
  EXPECT_EQ(fieldsOf(second), original);
  database->abortTransaction();
  EXPECT_EQ(fieldsOf(first), original);
  EXPECT_EQ(filer->stepNumber(), 1u);
}

namespace {

// A controller that keeps the pages it is given in memory, newest last.
class PageStore : public KvDbUndoController {
 public:
  void storePage(KvStreamBuf* stream, uint64_t length, int32_t tag) override {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length) stream->readBytes(bytes.data(), uint32_t(length));
    pages.push_back({std::move(bytes), tag});
  }
  bool hasPages() const override { return !pages.empty(); }
  int32_t restoreNewestPage(KvStreamBuf* stream) override {
    const auto [bytes, tag] = pages.back();
    pages.pop_back();
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    return tag;
  }
  int32_t pageCount() const override { return int32_t(pages.size()); }
  int32_t pageTag(int32_t index) const override { return pages[size_t(index)].second; }

  std::vector<std::pair<std::vector<uint8_t>, int32_t>> pages;
};

class PagingHost : public KvTestHostAppServices {
 public:
  KvSmartPtr<KvStreamBuf> newUndoStream() override {
    ++streamsGiven;
    return KvMemoryStream::createNew(256);
  }
  KvSmartPtr<KvDbUndoController> newUndoController() override {
    ++controllersGiven;
    return KvSmartPtr<KvDbUndoController>(giveController ? &store : nullptr);
  }
  KvStaticRxObject<PageStore> store;
  bool giveController = true;
  int streamsGiven = 0;
  int controllersGiven = 0;
};

}  // namespace

// With a controller from the host each older top-level step goes to it as a page; undo takes
// the pages back newest first, and the marks of the stored pages still count.
TEST_F(UndoFiler, OlderStepsGoToTheHostsControllerAndComeBackNewestFirst) {
  PagingHost host;
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId id = addFiled(original);
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  EXPECT_EQ(host.streamsGiven, 1);
  EXPECT_FALSE(filer->hasUndoData());
  std::vector<Fields> states;
  for (int32_t step = 0; step < 3; ++step) {
    filer->startUndoStep(0);
    if (step == 1) filer->setStepKind(KvDbUndoFiler::kUndoMark);
    KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
    states.push_back(o->get());
    filer->writeObjectRecord(o.get(), true);
    Fields next = o->get();
    next.real = step + 100;
    next.text = longText(70000 + step, u'k');
    o->set(next);
  }
  // The controller is asked for once, when the first page leaves.
  EXPECT_EQ(host.controllersGiven, 1);
  ASSERT_EQ(host.store.pages.size(), 2u);
  EXPECT_EQ(host.store.pages[1].second, KvDbUndoFiler::kUndoMark);
  EXPECT_EQ(filer->stepCount(), 1u);
  EXPECT_EQ(filer->undoMarkCount(), 1);

  for (int32_t step = 2; step >= 0; --step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(filer->hasUndoData());
    filer->undoToMark(0);
    EXPECT_EQ(fieldsOf(id), states[size_t(step)]);
    EXPECT_EQ(host.store.pages.size(), size_t(step));
  }
  EXPECT_FALSE(filer->hasUndoData());
  EXPECT_EQ(filer->undoMarkCount(), 0);
  filer->undoToMark(0);
  EXPECT_EQ(fieldsOf(id), original);
  database->databaseImpl()->hostServices_ = nullptr;
}

// A page that comes back damaged fails the undo with eInvalidInput and leaves the filer empty.
TEST_F(UndoFiler, ADamagedPageFromTheControllerIsRefused) {
  PagingHost host;
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId id = addFiled(original);
  for (const char* damage : {"empty", "trailer beyond the page", "cut short"}) {
    SCOPED_TRACE(damage);
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
    filer->startUndoStep(0);
    filer->writeObjectRecord(openFiled(id, KvDb::openForWriting).get(), true);
    filer->startUndoStep(0);
    ASSERT_EQ(host.store.pages.size(), 1u);
    filer->undoToMark(0);  // the newest step, in memory
    std::vector<uint8_t>& page = host.store.pages[0].first;
    if (std::string(damage) == "empty") page.clear();
    if (std::string(damage) == "trailer beyond the page") page.back() = 0x7F;
    if (std::string(damage) == "cut short") page.erase(page.begin() + 4, page.end() - 8);
    EXPECT_EQ(errorRaisedBy([&] { filer->undoToMark(0); }), eInvalidInput);
    EXPECT_FALSE(filer->hasUndoData());
    EXPECT_EQ(fieldsOf(id), original);
  }
  database->databaseImpl()->hostServices_ = nullptr;
}

// The redo filer is made on request only while the database records undo and there is
// something to undo.
TEST_F(UndoFiler, TheRedoFilerIsMadeOnlyWhenItCanRecordSomething) {
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  EXPECT_FALSE(filer->redoFiler(true)) << "nothing to undo";
  filer->startUndoStep(0);
  database->suspendUndoRecording(true);
  EXPECT_FALSE(filer->redoFiler(true)) << "recording suspended";
  database->suspendUndoRecording(false);
  EXPECT_FALSE(filer->redoFiler(false));
  const KvSmartPtr<KvDbUndoFiler> made = filer->redoFiler(true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->database(), database.get());
  EXPECT_EQ(filer->redoFiler(true).get(), made.get()) << "made once";
  // A new top-level step ends the redo history.
  filer->startUndoStep(0);
  EXPECT_FALSE(filer->redoFiler(false));
}

// --- differential recording ---------------------------------------------------------------------

namespace {

// Differential recording on for one test, off again after it whatever happens; the database's
// filer, made on first need, takes the switch then.
class DiffUndo : public UndoFiler {
 protected:
  void SetUp() override {
    kvdbSetDiffUndoEnabled(true);
    UndoFiler::SetUp();
  }
  void TearDown() override {
    UndoFiler::TearDown();
    kvdbSetDiffUndoEnabled(false);
  }
  const Fields small{original.text, 99.5, original.point, KvDbObjectId(), 77};
};

}  // namespace

// An object's first change in a step keeps its state out of the page: the state waits in memory
// as a snapshot while the object is open and goes into the page as the difference the change
// made when it closes. Without the switch the page holds the whole state. Either way undo,
// redo and undo again give each state back whole.
TEST_F(UndoFiler, AChangeGoesIntoThePageAsItsDifferenceOnlyWithTheSwitchOn) {
  const Fields small{original.text, 99.5, original.point, KvDbObjectId(), 77};
  for (const bool differential : {false, true}) {
    SCOPED_TRACE(differential ? "switch on" : "switch off");
    kvdbSetDiffUndoEnabled(differential);
    struct SwitchOff {
      ~SwitchOff() { kvdbSetDiffUndoEnabled(false); }
    } switchOff;
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    const KvDbObjectId id = addFiled(original);
    database->startUndoStep();
    ASSERT_EQ(activeFiler()->isDifferential(), differential);
    {
      const KvSmartPtr<FiledObject> o = openFiled(id, KvDb::openForWriting);
      o->set(small);
      o->set(small);
      EXPECT_EQ(activeFiler()->snapshotCount(id), differential ? 1u : 0u);
    }
    EXPECT_EQ(activeFiler()->snapshotCount(id), 0u);
    // The text alone is 70001 units (140002 bytes).
    if (differential)
      EXPECT_LT(activeFiler()->streamSize(), 2048u);
    else
      EXPECT_GT(activeFiler()->streamSize(), 140002u);
    database->undo();
    EXPECT_EQ(fieldsOf(id), original);
    database->redo();
    EXPECT_EQ(fieldsOf(id), small);
    database->undo();
    EXPECT_EQ(fieldsOf(id), original);
  }
}

// The differences an undo writes into the redo records are the undo's own: they do not count as
// the object's newest record, so that the object's next change, after an undo or a redo, goes
// into the page as its difference again rather than as its whole state besides.
TEST_F(DiffUndo, AChangeAfterAnUndoOrARedoStillGoesInAsItsDifference) {
  const KvDbObjectId id = addFiled(original);
  Fields next = small;
  for (const char* after : {"first change", "after an undo", "after a redo"}) {
    SCOPED_TRACE(after);
    next.flags = int16_t(next.flags + 1);
    database->startUndoStep();
    change(id, next);
    // The text alone is 70001 units (140002 bytes).
    EXPECT_LT(activeFiler()->streamSize(), 2048u);
    database->undo();
    EXPECT_EQ(fieldsOf(id), original);
    if (std::string(after) == "after an undo") {
      database->redo();
      EXPECT_EQ(fieldsOf(id), next);
      database->undo();
      EXPECT_EQ(fieldsOf(id), original);
    }
  }
}

// Top-level steps and transactions roll back one at a time with differential records: the
// depth-2 abort leaves the depth-1 change, each undo takes back one step.
TEST_F(DiffUndo, StepsAndTransactionsRollBackInTurn) {
  const KvDbObjectId id = addFiled(original);
  Fields first = original;
  first.real = 1.0;
  Fields third = small;
  third.flags = 3;
  database->startUndoStep();
  change(id, first);
  database->startUndoStep();
  change(id, small);
  database->startTransaction();
  change(id, third);
  database->startTransaction();
  change(id, changed);
  database->abortTransaction();
  EXPECT_EQ(fieldsOf(id), third);
  database->endTransaction();
  EXPECT_EQ(fieldsOf(id), third);
  database->undo();
  EXPECT_EQ(fieldsOf(id), first);
  database->undo();
  EXPECT_EQ(fieldsOf(id), original);
}

// A snapshot follows its object when two objects exchange identities while it is held, so that
// rolling back the exchange and the change finds it under the identity the object has again.
TEST_F(DiffUndo, ASnapshotFollowsItsObjectThroughAnIdentitySwap) {
  const KvDbObjectId a = addFiled(original);
  const KvDbObjectId b = addFiled(changed);
  database->startTransaction();
  {
    const KvSmartPtr<FiledObject> o = openFiled(a, KvDb::openForWriting);
    o->set(small);
    ASSERT_EQ(activeFiler()->snapshotCount(a), 1u);
    o->swapIdentityWith(b, false, false);
    EXPECT_EQ(activeFiler()->snapshotCount(a), 0u);
    EXPECT_EQ(activeFiler()->snapshotCount(b), 1u) << "the changed object now answers to b";
  }
  EXPECT_EQ(fieldsOf(b), small);
  EXPECT_EQ(fieldsOf(a), changed);
  database->abortTransaction();
  EXPECT_EQ(fieldsOf(a), original);
  EXPECT_EQ(fieldsOf(b), changed);
}

}  // namespace kvdbundofilertest
