// The handles of objects a save makes and takes back are given out again, so that saves in a row
// leave the next free handle as they found it, and nothing a save's undo records name is handed
// to an object of another class.
#include <functional>
#include <string>
#include <vector>

#include "KvDbDatabaseFileState.h"
#include "KvDbHandleReclaim.h"
#include "KvDbLoadedCore.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbhandlereclaimtest {

namespace {

class HandleReclaim : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    notes = addDictionary();
    keeper = storeText(u"KEEP", u"kept");
  }

  KvDbObjectId storeText(const KvChar* key, const KvChar* text) {
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    EXPECT_EQ(x->storeResBufChain(KvResBuf::createWithString(1, KvString(text)).get()), eOk);
    return openDictionary(notes, KvDb::openForWriting)->store(KvString(key), x.get());
  }
  static KvString textOf(KvDbObjectId xrecord) {
    const KvSmartPtr<KvDbXrecord> x =
        KvDbXrecord::cast(xrecord.openOrThrow(KvDb::openForReading, true).get());
    const KvResBufPtr chain = x->dataChain(nullptr);
    return chain ? chain->stringValue() : KvString();
  }
  static const KvRxClass* classOf(KvDbObjectId id) {
    return id.openOrThrow(KvDb::openForReading, true)->dynamicClass();
  }
  std::vector<std::pair<KvString, KvDbObjectId>> entries() const {
    std::vector<std::pair<KvString, KvDbObjectId>> found;
    const KvDbDictionaryPtr d = openDictionary(notes, KvDb::openForReading);
    for (auto it = d->createIterator(); !it->atEnd(); it->advance())
      found.emplace_back(it->key(), it->id());
    return found;
  }

  // What a save does around its conversion: a step of its own, the conversion in a transaction,
  // the step taken back with recording suspended, then the handles given back.
  bool saveLike(const std::function<void()>& convert) {
    const KvDbHandle first = kvdbNextNewHandle(database.get());
    database->startUndoStep();
    database->startTransaction();
    convert();
    database->endTransaction();
    KvDbUndoFiler* filer = kvdbExistingUndoFiler(database.get());
    EXPECT_NE(filer, nullptr);
    if (!filer) return false;
    database->suspendUndoRecording(true);
    filer->undoToMark(0);
    database->suspendUndoRecording(false);
    return kvdbReclaimSaveHandles(database.get(), first);
  }

  KvDbObjectId notes;
  KvDbObjectId keeper;
};

}  // namespace

// Three saves in a row, the second making objects of another class than the first and first
// changing the first save's (erased) objects, so that its undo records name their stubs. After
// each save the drawing is as before, the seed too; the handles go round again; an id kept from
// an earlier save still reaches the object made for it, of its own class.
TEST_F(HandleReclaim, SavesInARowGiveTheirHandlesAgainAndReplayOnlyIntoTheirOwnObjects) {
  const uint64_t seed = database->nextHandleSeed().value();
  const auto entriesBefore = entries();
  std::vector<std::vector<KvDbObjectId>> made;
  const KvRxClass* const classes[] = {KvDbXrecord::staticClass(), KvDbDictionary::staticClass(),
                                      KvDbXrecord::staticClass()};
  for (size_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<KvDbObjectId> ids;
    const bool reclaimed = saveLike([&] {
      if (round > 0)
        for (const KvDbObjectId& old : made.back()) {
          const KvDbObjectPtr object = old.openOrThrow(KvDb::openForWriting, true);
          object->requireOpenForWrite();
          if (const auto x = KvSmartPtr<KvDbXrecord>::queryFrom(object.get()))
            x->storeResBufChain(KvResBuf::createWithString(1, KvString(u"touched")).get());
        }
      const KvSmartPtr<KvDbXrecord> k =
          KvDbXrecord::cast(keeper.openOrThrow(KvDb::openForWriting).get());
      k->storeResBufChain(KvResBuf::createWithString(1, KvString(u"for the file")).get());
      for (int i = 0; i < 3; ++i) {
        const std::u16string key = std::u16string(u"MADE") + char16_t(u'0' + i);
        if (classes[round] == KvDbXrecord::staticClass())
          ids.push_back(storeText(key.c_str(), u"made"));
        else
          ids.push_back(openDictionary(notes, KvDb::openForWriting)
                            ->store(KvString(key.c_str()), KvDbDictionary::createInstance().get()));
      }
      ASSERT_EQ(ids[2].openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    });
    EXPECT_TRUE(reclaimed);
    EXPECT_EQ(database->nextHandleSeed().value(), seed);
    EXPECT_EQ(textOf(keeper), KvString(u"kept"));
    EXPECT_EQ(entries(), entriesBefore);
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(ids[i].handleValue().value(), seed + i) << "the same handles every time";
      EXPECT_TRUE(ids[i].objectErased());
      EXPECT_EQ(classOf(ids[i]), classes[round]);
      EXPECT_EQ(database->getObjectIdByHandle(ids[i].handleValue()), ids[i]);
    }
    // The earlier save's ids keep their objects, untouched by this save's replay.
    for (size_t r = 0; r < made.size(); ++r)
      for (const KvDbObjectId& old : made[r]) {
        EXPECT_EQ(classOf(old), classes[r]);
        EXPECT_TRUE(old.objectErased());
        if (classes[r] == KvDbXrecord::staticClass()) {
          EXPECT_EQ(textOf(old), KvString(u"made"));
        }
      }
    made.push_back(ids);
  }
  // The next new object takes the first of the handles the saves gave back.
  const KvDbObjectId fresh = storeText(u"FRESH", u"new");
  EXPECT_EQ(fresh.handleValue().value(), seed);
  EXPECT_FALSE(fresh.objectErased());
  EXPECT_EQ(textOf(fresh), KvString(u"new"));
  EXPECT_EQ(database->nextHandleSeed().value(), seed + 1);
}

// An object the undo leaves as it is (changed with recording suspended) that names what the save
// made keeps those handles spent: the reference keeps its object and later objects take new
// handles.
TEST_F(HandleReclaim, HandlesSomethingStillNamesStaySpent) {
  const uint64_t seed = database->nextHandleSeed().value();
  KvDbObjectId made;
  const bool reclaimed = saveLike([&] {
    made = storeText(u"MADE", u"made");
    database->suspendUndoRecording(true);
    const KvSmartPtr<KvDbXrecord> k =
        KvDbXrecord::cast(keeper.openOrThrow(KvDb::openForWriting).get());
    EXPECT_EQ(k->storeResBufChain(KvResBuf::createWithObjectId(340, made).get()), eOk);
    database->suspendUndoRecording(false);
  });
  EXPECT_FALSE(reclaimed);
  EXPECT_GT(database->nextHandleSeed().value(), made.handleValue().value());
  const KvDbObjectId fresh = storeText(u"FRESH", u"new");
  EXPECT_GT(fresh.handleValue().value(), made.handleValue().value());
  EXPECT_NE(fresh, made);
  EXPECT_EQ(KvDbXrecord::cast(keeper.openOrThrow().get())->dataChain(database.get())
                ->objectIdValue(database.get()),
            made);
  EXPECT_EQ(classOf(made), KvDbXrecord::staticClass());
  EXPECT_GE(made.handleValue().value(), seed);
}

// Extended data names objects by handle among texts and numbers. A handle item naming what the
// save made keeps the range spent; the same items naming only what stays let it go back.
TEST_F(HandleReclaim, ExtendedDataHandlesKeepWhatTheyName) {
  for (const bool namesMade : {true, false}) {
    SCOPED_TRACE(namesMade ? "names the made object" : "names the kept object");
    KvDbObjectId made;
    const bool reclaimed = saveLike([&] {
      made = storeText(namesMade ? u"MADE" : u"OTHER", u"made");
      database->suspendUndoRecording(true);
      KvResBufPtr chain = KvResBuf::createWithString(1001, u"NOTES");
      KvResBufPtr tail = chain;
      tail = tail->linkNext(KvResBuf::createWithString(1000, u"see").get());
      tail = tail->linkNext(KvResBuf::createWithReal(1040, 1.5).get());
      KvResBufPtr handle = KvResBuf::create(1005);
      handle->storeHandle(namesMade ? made.handle() : keeper.handle());
      tail = tail->linkNext(handle.get());
      tail = tail->linkNext(KvResBuf::createWithInt16(1070, 7).get());
      keeper.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
      database->suspendUndoRecording(false);
    });
    EXPECT_EQ(reclaimed, !namesMade);
    const KvDbObjectId fresh = storeText(namesMade ? u"FRESH" : u"AGAIN", u"new");
    if (namesMade)
      EXPECT_GT(fresh.handleValue().value(), made.handleValue().value());
    else
      EXPECT_EQ(fresh.handleValue(), made.handleValue());
    // The keeper's data are as they were set, whichever way the range went.
    const KvResBufPtr kept = keeper.openOrThrow()->xDataFor();
    ASSERT_TRUE(kept);
    int32_t items = 0;
    for (KvResBufPtr b = kept; b; b = b->nextInChain()) ++items;
    EXPECT_EQ(items, 5);
  }
}

// A save that gives an object an extension dictionary makes it with the object's own recording
// suspended, so the undo erases the dictionary but leaves the object naming it. Its handle is
// given again all the same: the object leaves without the dictionary, and when a later save
// makes one again it is a new dictionary under a handle of its own, never the erased one brought
// back under a handle another object took meanwhile.
TEST_F(HandleReclaim, AnExtensionDictionaryTheSaveMadeGoesWithItsHandle) {
  const uint64_t seed = database->nextHandleSeed().value();
  KvDbObjectId dictionary;
  const bool reclaimed = saveLike([&] {
    const KvDbObjectPtr k = keeper.openOrThrow(KvDb::openForWriting);
    k->ensureExtensionDictionary();
    dictionary = k->extensionDictionaryId();
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    openDictionary(dictionary, KvDb::openForWriting)->store(KvString(u"ROUNDTRIP"), x.get());
  });
  EXPECT_TRUE(reclaimed);
  ASSERT_EQ(dictionary.handleValue().value(), seed);
  EXPECT_TRUE(dictionary.objectErased());
  EXPECT_TRUE(keeper.openOrThrow()->extensionDictionaryId().isNull());
  EXPECT_EQ(database->nextHandleSeed().value(), seed);

  KvDbObjectId other, again;
  saveLike([&] {
    other = storeText(u"OTHER", u"other");
    const KvDbObjectPtr k = keeper.openOrThrow(KvDb::openForWriting);
    k->ensureExtensionDictionary();
    again = k->extensionDictionaryId();
    EXPECT_EQ(other.handleValue().value(), seed);
    EXPECT_NE(again, dictionary);
    EXPECT_FALSE(again.objectErased());
    EXPECT_NE(again.handleValue(), other.handleValue());
    EXPECT_EQ(database->getObjectIdByHandle(other.handleValue()), other);
    EXPECT_EQ(database->getObjectIdByHandle(again.handleValue()), again);
    EXPECT_TRUE(dictionary.objectErased()) << "the first save's dictionary stays erased";
  });
  EXPECT_TRUE(keeper.openOrThrow()->extensionDictionaryId().isNull());
  EXPECT_EQ(database->nextHandleSeed().value(), seed);
}

}  // namespace kvdbhandlereclaimtest
