#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbCopyProbe.h"
#include "KvDbDatabase.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvRxEvent.h"
#include "KvTestSupport.h"

namespace kvdbdatabasecopytest {

namespace {

// Writes every clone event it hears, tagged with its name, into one shared log.
class Listener : public KvRxEventReactor {
 public:
  Listener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void cloneStarting(KvDbDatabase*, KvDbIdMapping&) override {
    note("starting");
    if (removes) KvRxEventImpl::query(kvrxEventService().get())->removeReactor(removes);
  }
  void otherDatabaseCopyStarting(KvDbDatabase*, KvDbIdMapping&) override { note("other"); }
  void cloneTranslationStarting(KvDbIdMapping&) override {
    note("translation");
    if (throws) throw KvError(eInvalidInput);
  }
  void cloneFinished(KvDbIdMapping&) override { note("finished"); }
  void cloneAborted(KvDbIdMapping&) override { note("aborted"); }
  bool throws = false;
  // Taken off the event object while this one hears the start.
  KvRxEventReactor* removes = nullptr;

 private:
  void note(const char* what) { log_.push_back(name_ + " " + what); }
  std::string name_;
  std::vector<std::string>& log_;
};

// A map of a class of its own, which the copy operations cannot keep their phase in.
class ForeignMap : public KvDbIdMapping {
 public:
  void record(const KvDbCloneIdPair& pair) override { inner.record(pair); }
  bool lookup(KvDbCloneIdPair& pair) const override { return inner.lookup(pair); }
  bool forget(KvDbObjectId id) override { return inner.forget(id); }
  KvSmartPtr<KvDbIdMappingIter> createIterator() const override { return inner.createIterator(); }
  KvDbDatabase* destinationDatabase() const override { return inner.destinationDatabase(); }
  void setDestinationDatabase(KvDbDatabase* d) override { inner.setDestinationDatabase(d); }
  KvDbDatabase* sourceDatabase() const override { return inner.sourceDatabase(); }
  KvDbObjectId contextBlockId() const override { return inner.contextBlockId(); }
  int32_t cloneContext() const override { return inner.cloneContext(); }
  int32_t duplicatePolicy() const override { return inner.duplicatePolicy(); }
  void setSourceDatabase(KvDbDatabase* d) override { inner.setSourceDatabase(d); }
  void setContextBlockId(KvDbObjectId id) override { inner.setContextBlockId(id); }
  void setCloneContext(int32_t c) override { inner.setCloneContext(c); }
  void setDuplicatePolicy(int32_t p) override { inner.setDuplicatePolicy(p); }
  KvStaticRxObject<KvDbIdMappingImpl> inner;
};

class DatabaseCopy : public KvDbCopyProbeTest {
 protected:
  void SetUp() override {
    KvDbCopyProbeTest::SetUp();
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    events = KvRxEventImpl::query(kvrxEventService().get());
    ASSERT_TRUE(events);
  }
  void TearDown() override {
    for (const auto& l : listeners)
      events->removeReactor(l.get());
    listeners.clear();
    events = nullptr;
    other = nullptr;
    KvDbCopyProbeTest::TearDown();
  }
  Listener& listen(const std::string& name) {
    listeners.push_back(KvRxObjectImpl<Listener>::createObject(name, log));
    events->addReactor(listeners.back().get());
    return static_cast<Listener&>(*listeners.back());
  }
  // The owner of copies into the other database: a probe there.
  KvDbObjectId ownerThere() { return addProbe(99, KvDbObjectId(), other.get()); }

  KvSmartPtr<KvDbDatabase> other;
  KvSmartPtr<KvRxEventImpl> events;
  std::vector<KvSmartPtr<KvRxEventReactor>> listeners;
  std::vector<std::string> log;
};

TEST_F(DatabaseCopy, AForbiddenDuplicatePolicyFailsBeforeAnythingIsAnnounced) {
  listen("a");
  const KvArray<KvDbObjectId> ids{addProbe(1)};
  const KvDbObjectId owner = ownerThere();
  for (const int32_t policy : {0, 3, 6}) {
    KvStaticRxObject<KvDbIdMappingImpl> map;
    EXPECT_EQ(
        errorRaisedBy([&] { database->copyObjectsForOtherDatabase(ids, owner, map, policy); }),
        eInvalidInput)
        << policy;
    EXPECT_EQ(map.sourceDatabase(), nullptr);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(other->transactionDepth(), 0);
}

TEST_F(DatabaseCopy, ANullOwnerOrAForeignOneIsRefused) {
  const KvArray<KvDbObjectId> ids{addProbe(1)};
  KvStaticRxObject<KvDbIdMappingImpl> map;
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsDeep(ids, KvDbObjectId(), map); }),
            eOwnerNotSet);
  EXPECT_EQ(
      errorRaisedBy([&] { database->copyObjectsForOtherDatabase(ids, KvDbObjectId(), map, 1); }),
      eOwnerNotSet);
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsDeep(ids, ownerThere(), map); }),
            eWrongDatabase);
  // With no ids and no source there is nothing to copy.
  EXPECT_NO_THROW(database->copyObjectsForOtherDatabase({}, KvDbObjectId(), map, 3));
}

TEST_F(DatabaseCopy, ACopyIntoAnotherDatabaseRunsItsPhasesOnce) {
  listen("a");
  const KvDbObjectId source = addFamily(5);
  const KvDbObjectId owner = ownerThere();
  KvStaticRxObject<KvDbIdMappingImpl> map;
  database->copyObjectsForOtherDatabase({source}, owner, map, 1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a starting", "a other", "a translation", "a finished"}));
  EXPECT_EQ(map.cloneContext(), KvDbCloneContext::kCopyObjectsToOtherDatabase);
  EXPECT_EQ(map.sourceDatabase(), database.get());
  EXPECT_EQ(map.destinationDatabase(), other.get());
  EXPECT_EQ(other->transactionDepth(), 0);
  const KvDbObjectId copy = kvdbCloneIdOf(map, source);
  ASSERT_FALSE(copy.isNull());
  EXPECT_EQ(copy.stub()->owner(), owner);
  const KvSmartPtr<KvDbCopyProbe> made = openProbe(copy);
  EXPECT_EQ(made->value(), 5);
  EXPECT_EQ(made->child().database(), other.get());
  EXPECT_EQ(openProbe(made->ref())->value(), 7);
}

// Items of copied data name objects of the drawing the data comes from. A hard-pointer item
// brings its object along and ends naming the copy of it; a soft-pointer item brings nothing and
// ends naming nothing. The destination holds an object under the very handle of the source's,
// which the copy must not take for it.
TEST_F(DatabaseCopy, ReferencesInCopiedDataAreTakenFromTheSourceDrawing) {
  const struct {
    int32_t code;
    bool comesAlong;
  } cases[] = {{340, true}, {330, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const KvDbObjectId owner = ownerThere();
    const KvDbObjectId namesake = addProbe(40, KvDbObjectId(), other.get());
    KvDbObjectId target;
    for (int32_t i = 0; i < 100000 && !(target.handleValue() == namesake.handleValue()); ++i)
      target = addProbe(31);
    ASSERT_EQ(target.handleValue(), namesake.handleValue());
    const KvSmartPtr<KvDbXrecord> data = KvDbXrecord::createInstance();
    const KvResBufPtr chain = KvResBuf::newWithInt32(90, 3);
    chain->linkNext(KvResBuf::createWithObjectId(c.code, target).get());
    ASSERT_EQ(data->storeResBufChain(chain.get()), eOk);
    const KvDbObjectId source = database->addObject(data.get());

    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsForOtherDatabase({source}, owner, map, 1);
    const KvDbObjectId copy = kvdbCloneIdOf(map, source);
    ASSERT_FALSE(copy.isNull());
    const KvDbObjectId targetCopy = kvdbCloneIdOf(map, target);
    EXPECT_EQ(!targetCopy.isNull(), c.comesAlong);
    EXPECT_EQ(openProbe(namesake)->value(), 40);
    EXPECT_TRUE(kvdbCloneIdOf(map, namesake).isNull()) << "the destination's object stays out";
    const KvResBufPtr items = KvDbXrecord::cast(copy.openOrThrow().get())->dataChain(other.get());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->intValue(), 3);
    const KvResBufPtr reference = items->nextInChain();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->groupCode(), c.code);
    EXPECT_EQ(reference->handleValue(), c.comesAlong ? targetCopy.handleValue() : KvDbHandle());
  }
}

// An object taken along into another database comes with its owner (copies into another
// database name owners by hard pointer). One whose owner cannot come (it is erased) has no place
// there: its copy is dropped and erased, its pair names no clone, and the reference to it
// becomes null.
TEST_F(DatabaseCopy, ACopyWhoseOwnerCannotComeIsDroppedAndNoLongerNamed) {
  for (const bool ownerErased : {false, true}) {
    SCOPED_TRACE(ownerErased ? "owner erased" : "owner comes along");
    const KvDbObjectId holder = addProbe(20);
    const KvDbObjectId held = addProbe(7, holder);
    openProbe(holder, KvDb::openForWriting)->setChild(held);
    const KvDbObjectId grandchild = addProbe(8, held);
    openProbe(held, KvDb::openForWriting)->setChild(grandchild);
    const KvDbObjectId source = addProbe(5);
    openProbe(source, KvDb::openForWriting)->setRef(held);
    if (ownerErased) openProbe(holder, KvDb::openForWriting)->setErased(true);
    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsForOtherDatabase({source}, ownerThere(), map, 1);
    const KvDbObjectId copy = kvdbCloneIdOf(map, source);
    ASSERT_FALSE(copy.isNull());
    KvDbCloneIdPair pair;
    pair.key = held;
    ASSERT_TRUE(map.lookup(pair));
    EXPECT_TRUE(pair.ownerTranslated);
    const KvDbObjectId grandchildCopy = kvdbCloneIdOf(map, grandchild);
    ASSERT_FALSE(grandchildCopy.isNull());
    if (ownerErased) {
      EXPECT_TRUE(openProbe(copy)->ref().isNull());
      EXPECT_TRUE(pair.value.isNull());
      EXPECT_FALSE(pair.cloned);
      // What the dropped copy owned is left without an owner.
      EXPECT_TRUE(grandchildCopy.stub()->owner().isNull());
    } else {
      ASSERT_FALSE(pair.value.isNull());
      EXPECT_EQ(openProbe(copy)->ref(), pair.value);
      const KvDbObjectId ownerCopy = kvdbCloneIdOf(map, holder);
      ASSERT_FALSE(ownerCopy.isNull());
      EXPECT_EQ(pair.value.stub()->owner(), ownerCopy);
      EXPECT_EQ(openProbe(ownerCopy)->child(), pair.value);
      EXPECT_EQ(grandchildCopy.stub()->owner(), pair.value);
    }
    EXPECT_EQ(other->transactionDepth(), 0);
  }
}

TEST_F(DatabaseCopy, DeferringTranslationLeavesTheCopyOpenUntilTheLastCall) {
  listen("a");
  const KvDbObjectId first = addFamily(1), second = addProbe(2), owner = addProbe(50);
  KvStaticRxObject<KvDbIdMappingImpl> map;
  database->copyObjectsDeep({first}, owner, map, true);
  EXPECT_EQ(log, (std::vector<std::string>{"a starting"}));
  EXPECT_EQ(database->transactionDepth(), 1);
  // Not translated yet: the copy still points at the source's child.
  const KvDbObjectId copy = kvdbCloneIdOf(map, first);
  ASSERT_FALSE(copy.isNull());
  database->copyObjectsDeep({second}, owner, map);
  EXPECT_EQ(log, (std::vector<std::string>{"a starting", "a translation", "a finished"}));
  EXPECT_EQ(database->transactionDepth(), 0);
  const KvDbObjectId child = openProbe(copy)->child();
  EXPECT_NE(child, openProbe(first)->child());
  EXPECT_EQ(child, kvdbCloneIdOf(map, openProbe(first)->child()));
  EXPECT_FALSE(kvdbCloneIdOf(map, second).isNull());
}

TEST_F(DatabaseCopy, AReactorFailingAtTranslationAbortsEveryoneToldAndRollsBack) {
  listen("a");
  listen("b").throws = true;
  listen("c");
  const KvDbObjectId source = addProbe(1), owner = addProbe(50);
  KvStaticRxObject<KvDbIdMappingImpl> map;
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsDeep({source}, owner, map); }), eInvalidInput);
  // The translation's abort reaches a and b; the copy's own abort then reaches all three.
  EXPECT_EQ(log, (std::vector<std::string>{"a starting", "b starting", "c starting",
                                           "a translation", "b translation", "a aborted",
                                           "b aborted", "a aborted", "b aborted", "c aborted"}));
  EXPECT_EQ(database->transactionDepth(), 0);
  // The rollback took the copy away again.
  const KvDbObjectId copy = kvdbCloneIdOf(map, source);
  EXPECT_TRUE(copy.isNull() || copy.objectErased());
}

TEST_F(DatabaseCopy, AMapOfAnotherClassIsRefusedBeforeAnythingIsAnnounced) {
  listen("a");
  const KvArray<KvDbObjectId> ids{addProbe(1)};
  const KvDbObjectId here = addProbe(50), there = ownerThere();
  KvStaticRxObject<ForeignMap> deep, intoOther;
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsDeep(ids, here, deep); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsForOtherDatabase(ids, there, intoOther, 1); }),
            eNotThatKindOfClass);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(database->transactionDepth(), 0);
  EXPECT_EQ(other->transactionDepth(), 0);
}

TEST_F(DatabaseCopy, IdsThatCannotBeOpenedAreSkipped) {
  for (const bool intoOther : {false, true}) {
    SCOPED_TRACE(intoOther ? "into another database" : "deep copy");
    const KvDbObjectId gone = addProbe(1), kept = addProbe(2);
    ASSERT_EQ(openProbe(gone, KvDb::openForWriting)->setErased(true), eOk);
    KvStaticRxObject<KvDbIdMappingImpl> map;
    if (intoOther)
      database->copyObjectsForOtherDatabase({gone, kept}, ownerThere(), map, 1);
    else
      database->copyObjectsDeep({gone, kept}, addProbe(50), map);
    EXPECT_TRUE(kvdbCloneIdOf(map, gone).isNull());
    const KvDbObjectId copy = kvdbCloneIdOf(map, kept);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(openProbe(copy)->value(), 2);
    EXPECT_EQ(map.sourceDatabase(), database.get());
    EXPECT_EQ(map.destinationDatabase(), intoOther ? other.get() : database.get());
  }
}

TEST_F(DatabaseCopy, ACopyIntoAnotherDatabaseNeedsTheOwnerInTheMapsDestination) {
  listen("a");
  KvStaticRxObject<KvDbIdMappingImpl> map(nullptr, database.get(), KvDbCloneContext::kCopyObjects);
  EXPECT_EQ(errorRaisedBy([&] {
              database->copyObjectsForOtherDatabase({addProbe(1)}, ownerThere(), map, 1);
            }),
            eWrongDatabase);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(other->transactionDepth(), 0);
}

TEST_F(DatabaseCopy, AStartedCopyIntoAnotherDatabaseKeepsItsPolicyAndIsAnnouncedOnce) {
  struct Case {
    int32_t context;
    int32_t policy;
    int32_t contextAfter;
  } cases[] = {
      {KvDbCloneContext::kCopyObjects, 2, KvDbCloneContext::kCopyObjectsToOtherDatabase},
      {KvDbCloneContext::kObjectMove, 5, KvDbCloneContext::kObjectMove},
  };
  listen("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    log.clear();
    const KvDbObjectId owner = ownerThere();
    KvStaticRxObject<KvDbIdMappingImpl> map(nullptr, nullptr, c.context, 1);
    database->copyObjectsForOtherDatabase({addProbe(1)}, owner, map, c.policy, true);
    EXPECT_EQ(map.duplicatePolicy(), c.policy);
    EXPECT_EQ(map.cloneContext(), c.contextAfter);
    // A later call on the started map neither starts nor announces the copy again.
    database->copyObjectsForOtherDatabase({addProbe(2)}, owner, map, 4);
    EXPECT_EQ(map.duplicatePolicy(), c.policy);
    EXPECT_EQ(log,
              (std::vector<std::string>{"a starting", "a other", "a translation", "a finished"}));
    EXPECT_EQ(other->transactionDepth(), 0);
  }
}

TEST_F(DatabaseCopy, AReactorRemovedDuringAnAnnouncementIsNotToldAnyMore) {
  Listener& a = listen("a");
  listen("b");
  a.removes = &listen("c");
  KvStaticRxObject<KvDbIdMappingImpl> map;
  database->copyObjectsDeep({addProbe(1)}, addProbe(50), map);
  EXPECT_EQ(log, (std::vector<std::string>{"a starting", "b starting", "a translation",
                                           "b translation", "a finished", "b finished"}));
}

TEST_F(DatabaseCopy, AMapOfAnotherSourceIsRefused) {
  const KvDbObjectId owner = addProbe(50);
  KvStaticRxObject<KvDbIdMappingImpl> map(other.get(), nullptr, KvDbCloneContext::kCopyObjects);
  EXPECT_EQ(errorRaisedBy([&] { database->copyObjectsDeep({addProbe(1)}, owner, map); }),
            eWrongDatabase);
}

}  // namespace

}  // namespace kvdbdatabasecopytest
