#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbCloneFilers.h"
#include "KvDbCopyProbe.h"
#include "KvDbDictionary.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbobjectcopytest {

namespace {

class CopiedReactor : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onCopied(const KvDbObject* object, const KvDbObject* copy) override {
    pairs.push_back({object, copy});
  }
  std::vector<std::pair<const KvDbObject*, const KvDbObject*>> pairs;
};

class Copies : public KvDbCopyProbeTest {
 protected:
  void SetUp() override {
    KvDbCopyProbeTest::SetUp();
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    other = nullptr;
    KvDbCopyProbeTest::TearDown();
  }
  static KvDbObjectId storeProbe(KvDbObjectId dictionary, const KvString& key, int32_t value) {
    return openDictionary(dictionary, KvDb::openForWriting)
        ->store(key, KvDbCopyProbe::create(value).get());
  }
  static KvDbObjectId ownIdOf(KvDbDatabase* d) { return KvDbObjectImpl::of(d)->id_; }
  static uint32_t stateOf(KvDbObjectId id) {
    return KvDbObjectImpl::of(id.openOrThrow(KvDb::openForReading, true).get())->state_;
  }

  KvSmartPtr<KvDbDatabase> other;
};

TEST_F(Copies, AssignFromCopiesTheDataButKeepsTheTargetsIdentityAndReactors) {
  const KvDbObjectId source = addFamily(5), target = addProbe(0);
  const KvDbObjectId sourceWatcher = addProbe(90), targetWatcher = addProbe(91);
  const KvSmartPtr<CopiedReactor> reactor(new CopiedReactor(), kvAdopt);
  KvSmartPtr<KvDbCopyProbe> from = openProbe(source, KvDb::openForWriting);
  from->attachPersistentReactor(sourceWatcher);
  from->addTransientReactor(reactor.get());
  KvSmartPtr<KvDbCopyProbe> to = openProbe(target, KvDb::openForWriting);
  to->attachPersistentReactor(targetWatcher);
  to->ensureExtensionDictionary();
  const KvDbObjectId targetDictionary = to->extensionDictionaryId();

  to->assignFrom(from.get());

  EXPECT_EQ(to->value(), 5);
  EXPECT_EQ(to->child(), from->child());
  EXPECT_EQ(to->ref(), from->ref());
  EXPECT_EQ(to->id(), target);
  EXPECT_EQ(to->persistentReactorIds(), (KvArray<KvDbObjectId>{targetWatcher}));
  EXPECT_EQ(to->extensionDictionaryId(), targetDictionary);
  ASSERT_EQ(reactor->pairs.size(), 1u);
  EXPECT_EQ(reactor->pairs[0].first, from.get());
  EXPECT_EQ(reactor->pairs[0].second, to.get());
}

TEST_F(Copies, ABuiltInClassCopiesWhatItFilesEachWay) {
  const KvDbObjectId source = database->addObject(KvDbXrecord::createInstance().get());
  {
    const KvSmartPtr<KvDbXrecord> x =
        KvDbXrecord::cast(source.openOrThrow(KvDb::openForWriting).get());
    const KvResBufPtr chain = KvResBuf::createWithString(1, u"first");
    chain->linkNext(KvResBuf::createWithReal(40, 2.5).get());
    ASSERT_EQ(x->storeResBufChain(chain.get()), eOk);
  }
  auto valuesOf = [&](KvDbObjectId id) {
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(id.openOrThrow().get());
    std::vector<std::string> values;
    for (KvResBufPtr item = x->dataChain(database.get()); item; item = item->nextInChain())
      values.push_back(item->groupCode() == 1 ? std::string(item->stringValue().toAnsi())
                                              : std::to_string(item->doubleValue()));
    return values;
  };
  const std::vector<std::string> expected{"first", std::to_string(2.5)};
  const KvDbObjectId target = database->addObject(KvDbXrecord::createInstance().get());
  target.openOrThrow(KvDb::openForWriting)->assignFrom(source.openOrThrow().get());
  EXPECT_EQ(valuesOf(target), expected);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  const KvDbObjectId deep = source.openOrThrow()->copyDeep(nullptr, map, true)->id();
  KvStaticRxObject<KvDbIdMappingImpl> elsewhere(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  const KvDbObjectId far =
      source.openOrThrow()->copyForOtherDatabase(nullptr, elsewhere, true)->id();
  kvdbTranslateClones(map);
  kvdbTranslateClones(elsewhere);
  EXPECT_EQ(valuesOf(deep), expected);
  EXPECT_EQ(valuesOf(far), expected);
}

TEST_F(Copies, AssignFromGivesALooseTargetTheDatabaseButNoId) {
  const KvDbObjectId source = addFamily(5);
  const KvSmartPtr<KvDbCopyProbe> loose = KvDbCopyProbe::create();
  loose->assignFrom(openProbe(source).get());
  EXPECT_EQ(loose->value(), 5);
  EXPECT_EQ(loose->owningDatabase(), database.get());
  EXPECT_FALSE(loose->hasId());
}

TEST_F(Copies, AssignFromRefusesWhatItCannotCopy) {
  const KvDbObjectId target = addProbe(1);
  const KvDbObjectId elsewhere = addProbe(2, KvDbObjectId(), other.get());
  KvSmartPtr<KvDbCopyProbe> to = openProbe(target, KvDb::openForWriting);
  const KvDbObjectPtr dictionary = addDictionary().openOrThrow();
  const KvResBufPtr notAnObject = KvResBuf::create(1);
  EXPECT_EQ(errorRaisedBy([&] { to->assignFrom(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { to->assignFrom(dictionary.get()); }), eWrongObjectType);
  EXPECT_EQ(errorRaisedBy([&] { to->assignFrom(openProbe(elsewhere).get()); }), eWrongDatabase);
  EXPECT_EQ(errorRaisedBy([&] { to->assignFrom(notAnObject.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(to->value(), 1);
}

TEST_F(Copies, ADeepCopyCopiesOwnedObjectsAndTranslatesTheirReferences) {
  const KvDbObjectId owner = addDictionary();
  const KvDbObjectId source = addFamily(1);
  const KvDbObjectId sourceChild = openProbe(source)->child();
  const KvDbObjectId referenced = openProbe(source)->ref();
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  const KvDbObjectPtr destination = owner.openOrThrow();
  const KvDbObjectPtr copy = openProbe(source)->copyDeep(destination.get(), map, true);
  ASSERT_TRUE(copy);
  const KvDbObjectId copyId = copy->id();
  EXPECT_TRUE(copy->isUndoRecordingOff());
  KvDbCloneIdPair pair{source, KvDbObjectId()};
  ASSERT_TRUE(map.lookup(pair));
  EXPECT_EQ(pair.value, copyId);
  EXPECT_TRUE(pair.cloned);
  EXPECT_TRUE(pair.primary);
  KvDbCloneIdPair childPair{sourceChild, KvDbObjectId()};
  ASSERT_TRUE(map.lookup(childPair));
  EXPECT_TRUE(childPair.cloned);
  EXPECT_FALSE(childPair.primary);
  EXPECT_TRUE(kvdbCloneIdOf(map, referenced).isNull());  // a reference is not copied within a drawing

  kvdbTranslateClones(map);
  const KvSmartPtr<KvDbCopyProbe> done = openProbe(copyId);
  EXPECT_FALSE(done->isUndoRecordingOff());
  EXPECT_EQ(done->value(), 1);
  EXPECT_EQ(done->ownerObjectId(), owner);
  EXPECT_EQ(done->child(), childPair.value);
  EXPECT_EQ(done->ref(), referenced);
  EXPECT_EQ(childPair.value.stub()->owner(), copyId);
  EXPECT_EQ(openProbe(childPair.value)->value(), 2);
  // The source is untouched.
  EXPECT_EQ(openProbe(source)->child(), sourceChild);
  EXPECT_EQ(sourceChild.stub()->owner(), source);
}

TEST_F(Copies, ADeepCopyOfAMappedObjectCopiesNothing) {
  const KvDbObjectId source = addProbe(1);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  map.record(KvDbCloneIdPair{source, KvDbObjectId(), true});
  const int32_t before = database->handleTreeCount();
  EXPECT_FALSE(openProbe(source)->copyDeep(nullptr, map, true));
  EXPECT_EQ(database->handleTreeCount(), before);
  KvStaticRxObject<KvDbIdMappingImpl> noDestination;
  EXPECT_EQ(errorRaisedBy([&] { openProbe(source)->copyDeep(nullptr, noDestination, true); }),
            eNoDatabase);
}

TEST_F(Copies, ACopyForAnotherDatabaseTakesOwnedAndReferencedObjectsAlong) {
  const KvDbObjectId source = addFamily(1);
  const KvDbObjectId sourceChild = openProbe(source)->child();
  const KvDbObjectId referenced = openProbe(source)->ref();
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  const KvDbObjectPtr copy = openProbe(source)->copyForOtherDatabase(nullptr, map, true);
  ASSERT_TRUE(copy);
  const KvDbObjectId copyId = copy->id();
  EXPECT_EQ(copyId.database(), other.get());
  kvdbTranslateClones(map);

  const KvSmartPtr<KvDbCopyProbe> done = openProbe(copyId);
  EXPECT_EQ(done->ownerObjectId(), ownIdOf(other.get()));
  const KvDbObjectId childCopy = kvdbCloneIdOf(map, sourceChild), refCopy = kvdbCloneIdOf(map, referenced);
  ASSERT_FALSE(childCopy.isNull());
  ASSERT_FALSE(refCopy.isNull());
  EXPECT_EQ(done->child(), childCopy);
  EXPECT_EQ(done->ref(), refCopy);
  for (KvDbObjectId id : {childCopy, refCopy})
    EXPECT_EQ(id.database(), other.get());
  EXPECT_EQ(childCopy.stub()->owner(), copyId);
  EXPECT_EQ(openProbe(refCopy)->value(), 3);
  // Nothing in the copies names the source drawing.
  EXPECT_NE(refCopy.stub()->owner().database(), database.get());
}

TEST_F(Copies, ACopyForAnotherDatabaseOfAnErasedObjectLeavesNothingBehind) {
  const KvDbObjectId source = addProbe(1);
  database->startUndoStep();  // kept by undo, the erased object stays in memory
  ASSERT_EQ(openProbe(source, KvDb::openForWriting)->setErased(true), eOk);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  EXPECT_FALSE(openProbe(source)->copyForOtherDatabase(nullptr, map, true));
  EXPECT_TRUE(kvdbCloneIdOf(map, source).isNull());
  KvDbCloneIdPair pair{source, KvDbObjectId()};
  EXPECT_FALSE(map.lookup(pair));
}

TEST_F(Copies, ACopyForAnotherDatabaseNeedsAnOwnerThere) {
  const KvDbObjectId source = addProbe(1);
  const KvDbObjectPtr ownerHere = addDictionary().openOrThrow();
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  EXPECT_EQ(
      errorRaisedBy([&] { openProbe(source)->copyForOtherDatabase(ownerHere.get(), map, true); }),
      eInvalidOwnerObject);
  EXPECT_TRUE(kvdbLivePairs(map).empty());
}

TEST_F(Copies, ASoftDictionaryTakesItsEntriesIntoAnotherDatabaseOnlyWhenEverythingGoes) {
  struct Case {
    int32_t context;
    int32_t entries;
  };
  const Case cases[] = {
      {KvDbCloneContext::kCopyToOtherDatabase, 0},
      {KvDbCloneContext::kWholeDatabase, 2},
      {KvDbCloneContext::kObjectMove, 2},
  };
  for (const Case& c : cases) {
    const KvDbObjectId source = addDictionary();
    const KvDbObjectId a = storeProbe(source, u"A", 1), b = storeProbe(source, u"B", 2);
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), c.context);
    const KvDbObjectPtr copy = source.openOrThrow()->copyForOtherDatabase(nullptr, map, true);
    ASSERT_TRUE(copy) << c.context;
    const KvDbObjectId copyId = copy->id();
    kvdbTranslateClones(map);
    const KvDbDictionaryPtr copied = openDictionary(copyId, KvDb::openForReading);
    EXPECT_EQ(copied->entryCount(), c.entries) << c.context;
    if (c.entries == 0) continue;
    EXPECT_EQ(copied->idFor(u"A"), kvdbCloneIdOf(map, a));
    EXPECT_EQ(copied->idFor(u"B"), kvdbCloneIdOf(map, b));
    EXPECT_EQ(kvdbCloneIdOf(map, a).database(), other.get());
    EXPECT_EQ(kvdbCloneIdOf(map, a).stub()->owner(), copyId);
  }
}

TEST_F(Copies, ADeepCopyOfADictionaryCopiesItsEntries) {
  const KvDbObjectId source = addDictionary();
  const KvDbObjectId a = storeProbe(source, u"A", 1);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  const KvDbObjectPtr copy = source.openOrThrow()->copyDeep(nullptr, map, true);
  const KvDbObjectId copyId = copy->id();
  kvdbTranslateClones(map);
  const KvDbObjectId entryCopy = kvdbCloneIdOf(map, a);
  ASSERT_FALSE(entryCopy.isNull());
  EXPECT_NE(entryCopy, a);
  EXPECT_EQ(openDictionary(copyId, KvDb::openForReading)->idFor(u"A"), entryCopy);
  EXPECT_EQ(entryCopy.stub()->owner(), copyId);
  EXPECT_EQ(openDictionary(source, KvDb::openForReading)->idFor(u"A"), a);
  EXPECT_EQ(copyId.stub()->owner(), ownIdOf(database.get()));
}

// Copies a probe stored under the key of a dictionary of this database into other, and places
// the copy in a dictionary there.
struct Placement {
  KvDbObjectId copy;
  KvDbObjectId destination;
};

class PlacingCopies : public Copies {
 protected:
  Placement copyStored(const KvString& key, KvDbIdMapping& map, KvDbObjectId destination = {}) {
    const KvDbObjectId sourceDictionary = addDictionary();
    const KvDbObjectId source = openDictionary(sourceDictionary, KvDb::openForWriting)
                                    ->store(key, KvDbCopyProbe::create(4).get());
    if (destination.isNull())
      destination = other->addObject(KvDbDictionary::createInstance().get());
    // As a copying driver does, the owners are mapped before their entries are copied.
    map.record(KvDbCloneIdPair{sourceDictionary, destination});
    KvDbCloneIdPair pair{source, KvDbObjectId()};
    const KvDbObjectPtr copy = openProbe(source)->copyForOtherDatabase(nullptr, map, false);
    EXPECT_TRUE(map.lookup(pair));
    const KvDbObjectPtr owner = destination.openOrThrow(KvDb::openForWriting);
    KvDbObjectPtr placed = pair.value.openOrThrow(KvDb::openForWriting);
    placed->placeCopyInOwner(pair, owner.get(), map);
    return {pair.value, destination};
  }
  KvString keyIn(KvDbObjectId dictionary, KvDbObjectId id) {
    return openDictionary(dictionary, KvDb::openForReading)->keyOfId(id);
  }
};

TEST_F(PlacingCopies, AnAnonymousKeyStartsAgainFromStarA) {
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  const Placement p = copyStored(u"*A5", map);
  const KvString key = keyIn(p.destination, p.copy);
  EXPECT_TRUE(key.view().starts_with(u"*A")) << key.toAnsi();
  EXPECT_EQ(p.copy.stub()->owner(), p.destination);
}

TEST_F(PlacingCopies, XrefCopiesArePrefixedByTheBlockRecordsName) {
  const KvSmartPtr<KvDbRegAppTableRecord> record = KvDbRegAppTableRecord::createInstance();
  record->putName(u"SITE");
  const KvDbObjectId block = database->addObject(record.get());
  struct Case {
    int32_t context;
    const char16_t* expected;
  };
  const Case cases[] = {
      {KvDbCloneContext::kXrefBind, u"SITE$0$Plan"},
      {KvDbCloneContext::kXrefAttach, u"SITE|Plan"},
      {KvDbCloneContext::kXrefInsert, u"Plan"},
  };
  for (const Case& c : cases) {
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), c.context);
    map.setContextBlockId(block);
    const Placement p = copyStored(u"Plan", map);
    EXPECT_EQ(keyIn(p.destination, p.copy), KvString(c.expected)) << c.context;
  }
  // Binding a second time into the same dictionary takes the next number.
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kXrefBind);
  map.setContextBlockId(block);
  const Placement first = copyStored(u"Plan", map);
  KvStaticRxObject<KvDbIdMappingImpl> again(database.get(), other.get(), KvDbCloneContext::kXrefBind);
  again.setContextBlockId(block);
  const Placement second = copyStored(u"Plan", again, first.destination);
  EXPECT_EQ(keyIn(first.destination, second.copy), KvString(u"SITE$1$Plan"));
}

TEST_F(PlacingCopies, ATakenKeyIsReplacedOrIgnoredByTheDuplicateHandling) {
  const KvDbObjectId destination = other->addObject(KvDbDictionary::createInstance().get());
  const KvDbObjectId existing = openDictionary(destination, KvDb::openForWriting)
                                    ->store(u"Plan", KvDbCopyProbe::create(99).get());
  {
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
    const Placement p = copyStored(u"Plan", map, destination);
    EXPECT_EQ(p.copy, existing);  // the source maps to the entry already there
    EXPECT_EQ(openProbe(existing)->value(), 99);
  }
  {
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
    map.setDuplicatePolicy(KvDbDuplicateRecord::kReplace);
    const Placement p = copyStored(u"Plan", map, destination);
    EXPECT_EQ(p.copy, existing);
    const KvSmartPtr<KvDbCopyProbe> replaced = openProbe(existing);
    EXPECT_EQ(replaced->value(), 4);  // the copy now sits under the entry's id
    EXPECT_TRUE(replaced->hasPersistentReactor(destination));
  }
  const KvDbObjectPtr notADictionary = addProbe(1, KvDbObjectId(), other.get()).openOrThrow();
  KvDbCloneIdPair pair;
  const KvDbObjectId loose = addProbe(2, KvDbObjectId(), other.get());
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  EXPECT_EQ(
      errorRaisedBy([&] {
        loose.openOrThrow(KvDb::openForWriting)->placeCopyInOwner(pair, notADictionary.get(), map);
      }),
      eInvalidOwnerObject);
}

TEST_F(Copies, IdMapPairsKeepTheirOrderAndCanBeReplacedAndRemoved) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2), c = addProbe(3);
  KvStaticRxObject<KvDbIdMappingImpl> map;
  EXPECT_EQ(map.destinationDatabase(), nullptr);
  map.setSourceDatabase(database.get());
  EXPECT_EQ(map.destinationDatabase(), database.get());
  map.record(KvDbCloneIdPair{a, b, true});
  map.record(KvDbCloneIdPair{b, c});
  map.record(KvDbCloneIdPair{a, c, false, true});
  EXPECT_EQ(errorRaisedBy([&] { map.record(KvDbCloneIdPair{}); }), eNullObjectId);
  const std::vector<KvDbCloneIdPair> pairs = kvdbLivePairs(map);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].key, a);
  EXPECT_EQ(pairs[0].value, c);
  EXPECT_FALSE(pairs[0].cloned);
  EXPECT_TRUE(pairs[0].ownerTranslated);
  EXPECT_EQ(pairs[1].key, b);
  EXPECT_TRUE(map.forget(a));
  EXPECT_FALSE(map.forget(a));
  EXPECT_EQ(kvdbLivePairs(map).size(), 1u);
  EXPECT_TRUE(kvdbCloneIdOf(map, a).isNull());
}

// A probe that notes the copies it is told of, with the value of the copied object.
class CopyWatcher : public KvDbCopyProbe {
 public:
  static inline std::vector<std::string>* heard = nullptr;
  explicit CopyWatcher(std::string name) : name_(std::move(name)) {}
  void reactToCopied(const KvDbObject* object, const KvDbObject*) override {
    const auto* probe = static_cast<const KvDbCopyProbe*>(object);
    if (heard) heard->push_back(name_ + " " + std::to_string(probe->value()));
  }

 private:
  std::string name_;
};

// Marks the source as notifying while it is told (what a transient reactor sees).
class NotifyingProbe : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  void onCopied(const KvDbObject* object, const KvDbObject*) override {
    sawNotifying = KvDbObjectImpl::of(object)->hasState(KvDbObjectState::kNotifying);
    if (raise) throw KvError(eInvalidInput);
  }
  bool sawNotifying = false;
  bool raise = false;
};

// Persistent reactors other than the source's owner are told; the owner is not. The source
// carries the notifying mark while its reactors are told, and loses it even when one raises.
TEST_F(Copies, TheCopiedNotificationSkipsTheOwnerAndMarksTheSourceWhileItRuns) {
  std::vector<std::string> heard;
  CopyWatcher::heard = &heard;
  auto addWatcher = [&](const std::string& name) {
    KvSmartPtr<CopyWatcher> w(new CopyWatcher(name), kvAdopt);
    return database->addObject(w.get());
  };
  const KvDbObjectId owner = addWatcher("owner");
  const KvDbObjectId first = addWatcher("first");
  const KvDbObjectId second = addWatcher("second");
  const KvDbObjectId source = addProbe(7, owner);
  const KvDbObjectId target = addProbe(0);
  const KvSmartPtr<NotifyingProbe> transient(new NotifyingProbe(), kvAdopt);
  {
    KvSmartPtr<KvDbCopyProbe> from = openProbe(source, KvDb::openForWriting);
    from->attachPersistentReactor(first);
    from->attachPersistentReactor(owner);
    from->attachPersistentReactor(second);
    from->addTransientReactor(transient.get());
  }
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "a reactor raises" : "plain");
    heard.clear();
    transient->raise = raise;
    const KvSmartPtr<KvDbCopyProbe> from = openProbe(source, KvDb::openForReading);
    const KvSmartPtr<KvDbCopyProbe> to = openProbe(target, KvDb::openForReading);
    bool raised = false;
    try {
      kvdbNotifyCopied(*from, *to);
    } catch (const KvError&) {
      raised = true;
    }
    EXPECT_EQ(raised, raise);
    EXPECT_TRUE(transient->sawNotifying);
    EXPECT_FALSE(KvDbObjectImpl::of(from.get())->hasState(KvDbObjectState::kNotifying));
    if (!raise) EXPECT_EQ(heard, (std::vector<std::string>{"first 7", "second 7"}));
  }
  CopyWatcher::heard = nullptr;
}

}  // namespace

}  // namespace kvdbobjectcopytest
