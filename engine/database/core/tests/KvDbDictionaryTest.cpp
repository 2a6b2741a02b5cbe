#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionary.h"

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbDictionaryImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbKeyOrder.h"
#include "KvDbLoadedCore.h"

namespace kvdbdictionarytest {

namespace {

using Dictionary = KvDbLoadedCore;

std::string text(const KvString& s) { return s.toAnsi(); }

std::vector<std::string> keysOf(const KvDbDictionary* d, int32_t kind) {
  std::vector<std::string> keys;
  for (KvSmartPtr<KvDbDictionaryIterator> it = d->createIterator(kind); !it->atEnd(); it->advance())
    keys.push_back(text(it->key()));
  return keys;
}

bool erased(KvDbObjectId id) { return id.objectErased(); }

}  // namespace

TEST(DictionaryKeyOrder, ComparesWithoutCaseSymbolsBeforeDigitsBeforeLetters) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {
      {u"door", u"DOOR", 0},
      {u"Door", u"dOoR", 0},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},  // letters beyond ASCII fold too
      {u"a", u"B", -1},
      {u"b", u"A", 1},
      {u"ACAD_GROUP", u"ACADX", -1},  // punctuation before letters
      {u"A_", u"A0", -1},             // punctuation before digits
      {u"A9", u"AA", -1},             // digits before letters
      {u"z", u"\u00E9", -1},          // ASCII letters before the rest
      {u"AB", u"ABC", -1},
      {u"", u"A", -1},
      // A shared prefix, then the first unlike unit decides, whatever its case.
      {u"ACAD_XREC_0001a", u"ACAD_XREC_0001B", -1},
      {u"ACAD_XREC_0001b", u"acad_xrec_0001A", 1},
      {u"ACAD_XREC_0001_", u"ACAD_XREC_0001A", -1},
      {u"PREFIX_\u00E9x", u"prefix_\u00C9X", 0},
      {u"PREFIX", u"prefix_", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvdbCompareKeys(KvString(c.a), KvString(c.b)), c.expected)
        << text(KvString(c.a)) << " / " << text(KvString(c.b));
    EXPECT_EQ(kvdbCompareKeys(KvString(c.b), KvString(c.a)), -c.expected);
    // The folded bytes order the keys alike.
    const int bytes =
        kvdbFoldedKeyBytes(KvString(c.a)).compare(kvdbFoldedKeyBytes(KvString(c.b)));
    EXPECT_EQ((bytes > 0) - (bytes < 0), c.expected)
        << text(KvString(c.a)) << " / " << text(KvString(c.b));
  }
}

// Entries appended as a file lists them are sorted at once when first looked up: the index
// comes out as a permutation in the order of the key comparison, keys with long shared
// prefixes, case variants and units beyond ASCII among them.
TEST_F(Dictionary, AnIndexInKeyOrderStaysAsItIsAndAnyFallIsSorted) {
  // Keys appended in the order given, and the entry numbers the index holds after the sort.
  struct Case {
    const char* name;
    std::vector<const char16_t*> keys;
    std::vector<int32_t> index;
  };
  const Case cases[] = {
      {"rising", {u"A", u"b", u"C", u"d0", u"D1"}, {0, 1, 2, 3, 4}},
      {"rising with shared stems", {u"X_1", u"X_10", u"X_2", u"x_3"}, {0, 1, 2, 3}},
      {"last pair falls", {u"a", u"b", u"c", u"B0"}, {0, 1, 3, 2}},
      {"first pair falls", {u"b", u"a", u"c", u"d"}, {1, 0, 2, 3}},
      {"falling", {u"d", u"C", u"b", u"A"}, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(d.get());
    for (const char16_t* key : c.keys)
      impl->appendEntry(KvString(key), KvDbObjectId());
    impl->sortIndex();
    EXPECT_EQ(impl->index_, c.index);
    int32_t position = -1;
    EXPECT_TRUE(impl->findKey(KvString(c.keys.back()), position));
    EXPECT_EQ(impl->index_[size_t(position)], int32_t(c.keys.size() - 1));
  }
}

TEST_F(Dictionary, AnAppendedIndexSortsInTheOrderOfTheKeyComparison) {
  const KvDbDictionaryPtr d = KvDbDictionary::createInstance();
  KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(d.get());
  const char16_t* const stems[] = {u"ACAD_XREC_", u"acad_xrec_", u"Layer\u00C9", u"layer\u00e9",
                                   u"A_", u"A0", u"", u"Z"};
  std::vector<KvString> keys;
  for (int i = 0; i < 97; ++i) {
    KvString key(stems[(i * 5) % 8]);
    key += std::to_string((i * 37) % 23).c_str();
    if (i % 3 == 0) key += u"x";
    keys.push_back(key);
  }
  for (const KvString& key : keys)
    impl->appendEntry(key, KvDbObjectId());
  impl->sortIndex();
  ASSERT_EQ(impl->index_.size(), keys.size());
  std::vector<int32_t> seen = impl->index_;
  std::sort(seen.begin(), seen.end());
  for (size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], int32_t(i));
  for (size_t i = 1; i < impl->index_.size(); ++i)
    EXPECT_LE(kvdbCompareKeys(keys[size_t(impl->index_[i - 1])], keys[size_t(impl->index_[i])]), 0)
        << text(keys[size_t(impl->index_[i - 1])]) << " / " << text(keys[size_t(impl->index_[i])]);
}

TEST_F(Dictionary, KeysIgnoreCaseKeepTheFirstSpellingAndReplacingErasesTheOldObject) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId first = storeNew(dictionary, u"door");
  const KvDbObjectId second = storeNew(dictionary, u"DOOR");
  ASSERT_NE(first, second);

  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  KvResult status = eInvalidInput;
  EXPECT_EQ(d->idFor(u"Door", &status), second);
  EXPECT_EQ(status, eOk);
  EXPECT_EQ(d->entryCount(), 1);
  EXPECT_EQ(text(d->keyOfId(second)), "door");
  EXPECT_TRUE(d->hasKey(u"DOOR"));
  EXPECT_TRUE(d->hasId(second));
  EXPECT_FALSE(d->hasId(first));
  EXPECT_TRUE(erased(first));
  EXPECT_FALSE(erased(second));
  EXPECT_TRUE(d->idFor(u"window", &status).isNull());
  EXPECT_EQ(status, eKeyNotFound);
  EXPECT_FALSE(d->openFor(u"window"));
  EXPECT_EQ(d->openFor(u"DOOR")->id(), second);

  // The stored object is owned by the dictionary, which also hears about its changes.
  KvDbObjectPtr entry = second.openOrThrow();
  EXPECT_EQ(entry->ownerObjectId(), dictionary);
  EXPECT_TRUE(entry->hasPersistentReactor(dictionary));
}

TEST_F(Dictionary, EmptyAndStarKeysBecomeGeneratedKeysInOrder) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId a = storeNew(dictionary, u"");
  const KvDbObjectId b = storeNew(dictionary, u"*U");
  const KvDbObjectId c = storeNew(dictionary, u"plain");
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  EXPECT_EQ(text(d->keyOfId(a)), "*A1");
  EXPECT_EQ(text(d->keyOfId(b)), "*A2");
  EXPECT_EQ(text(d->keyOfId(c)), "plain");
}

TEST_F(Dictionary, IteratorsWalkKeyOrderOrEntryOrderAndSkipErasedObjects) {
  const KvDbObjectId dictionary = addDictionary();
  database->startUndoStep();  // erasing then keeps the object in memory
  for (const char16_t* key : {u"pear", u"Apple", u"fig", u"banana"})
    storeNew(dictionary, key);
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  EXPECT_EQ(keysOf(d.get(), 0), (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  EXPECT_EQ(keysOf(d.get(), 1), (std::vector<std::string>{"pear", "Apple", "fig", "banana"}));

  // An entry whose object is erased without telling the dictionary stays counted but unseen.
  const KvDbObjectId fig = d->idFor(u"fig");
  {
    KvDbObjectPtr o = fig.openOrThrow(KvDb::openForWriting);
    o->detachPersistentReactor(dictionary);
    ASSERT_EQ(o->setErased(true), eOk);
  }
  EXPECT_EQ(d->entryCount(), 4);
  EXPECT_EQ(keysOf(d.get(), 0), (std::vector<std::string>{"Apple", "banana", "pear"}));
  EXPECT_TRUE(d->keyOfId(fig).isEmpty());

  KvSmartPtr<KvDbDictionaryIterator> it = d->createIterator(1);
  EXPECT_TRUE(it->moveTo(d->idFor(u"banana")));
  EXPECT_EQ(text(it->key()), "banana");
  EXPECT_EQ(it->object()->id(), d->idFor(u"banana"));
  EXPECT_FALSE(it->moveTo(dictionary));
  EXPECT_EQ(text(it->key()), "banana");
  it->advance();
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(errorRaisedBy([&] { it->key(); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { it->id(); }), eInvalidIndex);
}

TEST_F(Dictionary, RemovalLeavesAHoleAndTheObjectAsItWas) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId a = storeNew(dictionary, u"a");
  const KvDbObjectId b = storeNew(dictionary, u"b");
  storeNew(dictionary, u"c");
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
  EXPECT_EQ(d->removeKey(u"B"), b);
  EXPECT_TRUE(d->removeKey(u"b").isNull());
  EXPECT_FALSE(erased(b));
  EXPECT_EQ(b.openOrThrow()->ownerObjectId(), dictionary);
  d->removeId(a);
  d->removeId(a);  // absent: nothing
  EXPECT_EQ(d->entryCount(), 1);

  // Re-adding a removed key appends a new entry; the holes stay where they were.
  KvSmartPtr<KvDbTestObject> again = KvDbTestObject::create();
  d->store(u"B", again.get());
  const KvDbDictionaryImpl* impl = d->dictionaryImpl();
  ASSERT_EQ(impl->entries_.size(), 4u);
  EXPECT_TRUE(impl->entries_[0].isHole());
  EXPECT_TRUE(impl->entries_[1].isHole());
  EXPECT_EQ(keysOf(d.get(), 1), (std::vector<std::string>{"c", "B"}));
}

TEST_F(Dictionary, RenamingRefusesEmptyAbsentAndTakenKeys) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId a = storeNew(dictionary, u"a");
  storeNew(dictionary, u"b");
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
  EXPECT_FALSE(d->renameKey(u"a", u""));
  EXPECT_FALSE(d->renameKey(u"x", u"y"));
  EXPECT_FALSE(d->renameKey(u"a", u"B"));
  EXPECT_TRUE(d->renameKey(u"A", u"z"));
  EXPECT_EQ(d->idFor(u"Z"), a);
  EXPECT_FALSE(d->hasKey(u"a"));
  EXPECT_EQ(keysOf(d.get(), 0), (std::vector<std::string>{"b", "z"}));
}

// A renamed entry takes the place of its new key among the others, wherever that lies: the index
// stays in key order and every entry keeps its number.
TEST_F(Dictionary, ARenamedEntryMovesToItsNewKeysPlace) {
  struct Case {
    const char16_t* from;
    const char16_t* to;
    std::vector<int32_t> index;  // entries 0 to 4 hold "b", "d", "f", "h", "j" before
  };
  const Case cases[] = {
      {u"b", u"k", {1, 2, 3, 4, 0}},  // the first to the end
      {u"j", u"a", {4, 0, 1, 2, 3}},  // the last to the front
      {u"d", u"g", {0, 2, 1, 3, 4}},  // one place on
      {u"h", u"e", {0, 1, 3, 2, 4}},  // one place back
      {u"f", u"f0", {0, 1, 2, 3, 4}},  // its own place
      {u"f", u"c", {0, 2, 1, 3, 4}},
      {u"d", u"i", {0, 2, 3, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(KvString(c.from)) + " to " + text(KvString(c.to)));
    const KvDbDictionaryPtr d = KvDbDictionary::createInstance();
    KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(d.get());
    for (const char16_t* key : {u"b", u"d", u"f", u"h", u"j"})
      impl->appendEntry(KvString(key), KvDbObjectId());
    ASSERT_TRUE(impl->renameEntry(KvString(c.from), KvString(c.to)));
    EXPECT_EQ(impl->index_, c.index);
    int32_t position = -1;
    EXPECT_TRUE(impl->findKey(KvString(c.to), position));
    EXPECT_FALSE(impl->findKey(KvString(c.from), position));
  }
}

TEST_F(Dictionary, StoringNeedsAnObjectAndADatabase) {
  KvDbDictionaryPtr loose = KvDbDictionary::createInstance();
  KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
  EXPECT_EQ(errorRaisedBy([&] { loose->store(u"k", nullptr); }), eNullEntityPointer);
  EXPECT_EQ(errorRaisedBy([&] { loose->store(u"k", o.get()); }), eNotInDatabase);
  EXPECT_FALSE(o->hasId());
  KvDbDictionaryPtr closed = openDictionary(addDictionary(), KvDb::openForReading);
  EXPECT_EQ(errorRaisedBy([&] { closed->store(u"k", o.get()); }), eNotOpenForWrite);
}

// An object that is resident already is not added again: the dictionary becomes its owner.
// The notice of an erased entry is taken only by a dictionary opened for notifying.
TEST_F(Dictionary, AResidentObjectStoredChangesOwnerAndErasureNoticesNeedTheNotifyState) {
  const KvDbObjectId first = addDictionary();
  const KvDbObjectId second = addDictionary();
  const KvDbObjectId entry = storeNew(first, u"a");
  {
    KvDbDictionaryPtr d = openDictionary(second, KvDb::openForWriting);
    EXPECT_EQ(d->store(u"b", entry.openOrThrow(KvDb::openForWriting).get()), entry);
  }
  KvDbObjectPtr o = entry.openOrThrow();
  EXPECT_EQ(o->ownerObjectId(), second);
  EXPECT_TRUE(o->hasPersistentReactor(second));
  EXPECT_EQ(openDictionary(second, KvDb::openForReading)->idFor(u"B"), entry);
  KvDbDictionaryPtr reader = openDictionary(first, KvDb::openForReading);
  EXPECT_EQ(errorRaisedBy([&] { reader->reactToEraseChanged(o.get(), true); }), eInvalidOpenState);
  EXPECT_TRUE(reader->hasId(entry));
}

TEST_F(Dictionary, ErasingAnEntryRemovesItAndClosingDropsEntriesErasedUnnoticed) {
  const KvDbObjectId dictionary = addDictionary();
  database->startUndoStep();
  const KvDbObjectId a = storeNew(dictionary, u"a");
  const KvDbObjectId b = storeNew(dictionary, u"b");
  const KvDbObjectId c = storeNew(dictionary, u"c");

  // Told through its persistent reactor, the dictionary lets the erased entry go at once.
  { ASSERT_EQ(a.openOrThrow(KvDb::openForWriting)->setErased(true), eOk); }
  EXPECT_FALSE(openDictionary(dictionary, KvDb::openForReading)->hasId(a));

  // Not told, it keeps the entry until it closes after a change; closing also makes every
  // live entry report to it again.
  {
    KvDbObjectPtr o = b.openOrThrow(KvDb::openForWriting);
    o->detachPersistentReactor(dictionary);
    ASSERT_EQ(o->setErased(true), eOk);
  }
  { c.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(dictionary); }
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
  EXPECT_TRUE(d->hasId(b));
  d->setDuplicateRecordCloning(3);
  d->setHardOwnership(false);
  d = nullptr;
  d = openDictionary(dictionary, KvDb::openForReading);
  EXPECT_FALSE(d->hasId(b));
  EXPECT_EQ(d->entryCount(), 1);
  EXPECT_TRUE(c.openOrThrow()->hasPersistentReactor(dictionary));
  EXPECT_EQ(d->duplicateRecordCloning(), 3);
}

TEST_F(Dictionary, EntriesOwnedHardOrUnderAlwaysHardKeysUseGroup360) {
  const struct {
    bool hard;
    const char16_t* key;
    int16_t code;
  } cases[] = {
      {false, u"OTHER", 350},       {false, u"SPATIAL", 360}, {false, u"ACAD_SORTENTS", 360},
      {false, u"ACAD_FILTER", 360}, {false, u"spatial", 350}, {false, u"SPATIAL_X", 350},
      {true, u"OTHER", 360},        {true, u"SPATIAL", 360},
  };
  const KvDbObjectId dictionary = addDictionary();
  for (const auto& c : cases) {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->setHardOwnership(c.hard);
    EXPECT_EQ(d->hasHardOwnership(), c.hard);
    EXPECT_EQ(d->entryGroupCode(c.key), c.code) << text(KvString(c.key)) << " hard " << c.hard;
  }
}

TEST_F(Dictionary, UndoRecordsEachChangeAndReplayingRestoresIt) {
  enum Operation { kStoreNew, kReplace, kRemove, kRename, kRecase };
  const struct {
    const char* name;
    Operation operation;
    int64_t opcode;
    std::vector<std::string> keysAfter;
    std::vector<std::string> keysAfterUndo;
    int64_t redoOpcode;
  } cases[] = {
      {"new key", kStoreNew, 0, {"a", "b", "c"}, {"a", "b"}, 2},
      {"another id", kReplace, 1, {"a", "b"}, {"a", "b"}, 1},
      {"removal", kRemove, 2, {"b"}, {"a", "b"}, 0},
      {"rename", kRename, 3, {"b", "z"}, {"a", "b"}, 3},
      // Only the spelling changes; undo gives the entry its own spelling back.
      {"letter case", kRecase, 3, {"A", "b"}, {"a", "b"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    const KvDbObjectId dictionary = addDictionary();
    const KvDbObjectId a = storeNew(dictionary, u"a");
    storeNew(dictionary, u"b");

    database->startUndoStep();
    KvDbObjectId replacement;
    {
      KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
      KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
      switch (c.operation) {
        case kStoreNew:
          d->store(u"c", o.get());
          break;
        case kReplace:
          replacement = d->store(u"A", o.get());
          break;
        case kRemove:
          d->removeKey(u"a");
          break;
        case kRename:
          d->renameKey(u"a", u"z");
          break;
        case kRecase:
          EXPECT_TRUE(d->renameKey(u"a", u"A"));
          break;
      }
    }
    const auto records = recordsTagged(KvDbDictionary::staticClass());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(records[0][0]), c.opcode);
    if (c.operation == kReplace) {
      EXPECT_EQ(text(std::get<KvString>(records[0][1])), "a");
      EXPECT_EQ(std::get<KvDbObjectId>(records[0][2]), a);
    }
    if (c.operation == kRemove) {
      EXPECT_EQ(text(std::get<KvString>(records[0][1])), "a");
      EXPECT_EQ(std::get<KvDbObjectId>(records[0][2]), a);
      EXPECT_EQ(std::get<int64_t>(records[0][3]), 0);  // entry number
      EXPECT_EQ(std::get<int64_t>(records[0][4]), 0);  // index position
      EXPECT_EQ(std::get<int64_t>(records[0][5]), 2);  // entry count
    }
    EXPECT_EQ(keysOf(openDictionary(dictionary, KvDb::openForReading).get(), 0), c.keysAfter);

    database->undo();
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
    EXPECT_EQ(keysOf(d.get(), 0), c.keysAfterUndo);
    EXPECT_EQ(d->idFor(u"a"), a);
    if (c.operation == kReplace) {
      EXPECT_FALSE(erased(a));
      EXPECT_TRUE(erased(replacement));
    }
    if (c.operation == kRemove) {
      // Back at its own entry number and index position.
      EXPECT_EQ(d->dictionaryImpl()->entries_.size(), 2u);
      EXPECT_EQ(d->dictionaryImpl()->index_, (std::vector<int32_t>{0, 1}));
    }
    d = nullptr;

    // The replay was recorded for redo through the same operations.
    const KvDbUndoFiler* redo = database->databaseImpl()->undoFiler_->redoFiler().get();
    ASSERT_NE(redo, nullptr);
    bool recordedForRedo = false;
    for (size_t i = 0; i < redo->recordCount(); ++i) {
      const auto& data = redo->record(i).data;
      if (data.size() >= 2 && std::get<const KvRxClass*>(data[0]) == KvDbDictionary::staticClass())
        recordedForRedo = recordedForRedo || std::get<int64_t>(data[1]) == c.redoOpcode;
    }
    EXPECT_TRUE(recordedForRedo);
    database->redo();
    EXPECT_EQ(keysOf(openDictionary(dictionary, KvDb::openForReading).get(), 0), c.keysAfter);
  }
}

TEST_F(Dictionary, UndoingARemovalAfterAnUnrecordedChangeAppendsToTheIndex) {
  const KvDbObjectId dictionary = addDictionary();
  for (const char16_t* key : {u"a", u"b", u"c"})
    storeNew(dictionary, key);
  database->startUndoStep();
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->removeKey(u"a");
    d->suspendUndoRecording(true);
    d->removeKey(u"c");
    d->suspendUndoRecording(false);
  }
  database->undo();
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  const KvDbDictionaryImpl* impl = d->dictionaryImpl();
  EXPECT_EQ(impl->index_, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(impl->sorted_);
  EXPECT_TRUE(d->hasKey(u"a"));
  EXPECT_TRUE(impl->sorted_);
  EXPECT_EQ(impl->index_, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(d->hasKey(u"c"));
}

TEST_F(Dictionary, GeneratedKeysComeBackUnchangedByUndo) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId first = storeNew(dictionary, u"*");
  database->startUndoStep();
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->removeKey(u"*A1");
  }
  database->undo();
  EXPECT_EQ(openDictionary(dictionary, KvDb::openForReading)->idFor(u"*A1"), first);

  database->startUndoStep();
  { openDictionary(dictionary, KvDb::openForWriting)->renameKey(u"*A1", u"named"); }
  database->undo();
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  EXPECT_EQ(d->idFor(u"*A1"), first);
  EXPECT_EQ(keysOf(d.get(), 0), (std::vector<std::string>{"*A1"}));
}

TEST_F(Dictionary, ClassRegistrationValues) {
  struct Expected {
    KvRxClass* c;
    const char* name;
    const char* dxf;
    KvRxClass* parent;
    uint16_t version;
    uint16_t maintenance;
    int32_t proxy;
    uint32_t flags;
  };
  const Expected cases[] = {
      {KvDbDictionary::staticClass(), "AcDbDictionary", "DICTIONARY", KvDbObject::staticClass(), 19,
       0, 0, 387},
      {KvDbDictionaryWithDefault::staticClass(), "AcDbDictionaryWithDefault", "ACDBDICTIONARYWDFLT",
       KvDbDictionary::staticClass(), 22, 42, 0x8000, 384},
  };
  for (const Expected& e : cases) {
    ASSERT_NE(e.c, nullptr) << e.name;
    EXPECT_EQ(text(e.c->className()), e.name);
    EXPECT_EQ(text(e.c->dxfClassName()), e.dxf);
    EXPECT_EQ(text(e.c->applicationName()), "ObjectDBX Classes");
    EXPECT_EQ(e.c->parentClass(), e.parent);
    uint16_t maintenance = 99;
    EXPECT_EQ(e.c->classVersion(&maintenance), e.version);
    EXPECT_EQ(maintenance, e.maintenance);
    EXPECT_EQ(e.c->proxyBits(), e.proxy);
    EXPECT_EQ(e.c->customBits(), e.flags);
  }
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kDictionary), KvDbDictionary::staticClass());
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryWithDefault::registerClass(); }), eExtendedError);
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryIterator::registerClass(); }), eExtendedError);

  // A new dictionary with default is empty, files at its class's version and has no default.
  const KvRxObjectPtr made = KvDbDictionaryWithDefault::staticClass()->newInstance();
  KvSmartPtr<KvDbDictionaryWithDefault> d = KvDbDictionaryWithDefault::cast(made.get());
  EXPECT_TRUE(d->defaultId().isNull());
  EXPECT_TRUE(KvDbObjectImpl::of(d.get())->hasState(KvDbObjectState::kFileAtClassVersion));
  EXPECT_EQ(d->entryCount(), 0);
  EXPECT_TRUE(KvDbDictionary::castByBuiltinClass(made.get()));
  EXPECT_FALSE(KvDbDictionary::castByBuiltinClass(KvDbTestObject::create().get()));

  // Removing the default entry leaves the default id alone.
  const KvDbObjectId id = database->addObject(d.get());
  KvSmartPtr<KvDbTestObject> entry = KvDbTestObject::create();
  d->setDefaultId(d->store(u"Normal", entry.get()));
  d->removeKey(u"normal");
  EXPECT_EQ(d->defaultId(), KvDbObjectImpl::of(entry.get())->id_);
  EXPECT_FALSE(id.isNull());

  KvDbDictionaryWithDefault::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryWithDefault::unregisterClass(); }),
            eNotInitializedYet);
  KvDbDictionaryWithDefault::registerClass();
}

TEST_F(Dictionary, CreatingWithoutTheClassNamesTheMissingClass) {
  KvDbDictionary::unregisterClass();
  try {
    KvDbDictionary::createInstance();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(text(e.description()), "KvDbKvDbDictionaryis not loaded");
  }
  // Re-registered under its number so that unloading finds it.
  KvDbDictionary::registerClass();
  EXPECT_NE(KvDbDictionary::createInstance().get(), nullptr);
}

}  // namespace kvdbdictionarytest
