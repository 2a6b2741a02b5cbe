#include "KvDbDatabase.h"

#include "KvDbHostAppServices.h"
#include "KvDbTestObjects.h"
#include "KvPwdCache.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

#include <string>
#include <utility>

namespace kvdbdatabasetest {

namespace {

using Database = KvDbObjectModel;

class CountingEvents : public KvRxObjectImpl<KvEditorReactor> {
 public:
  CountingEvents(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onDatabaseCreated(KvDbDatabase*) override { log_.push_back(name_ + " created"); }
  void onDatabaseGoing(KvDbDatabase* database) override {
    log_.push_back(name_ + " going");
    if (toRemove) kvrxEventService()->removeReactor(std::exchange(toRemove, nullptr));
    if (toAdd) kvrxEventService()->addReactor(std::exchange(toAdd, nullptr));
    (void)database;
  }
  KvRxEventReactor* toRemove = nullptr;
  KvRxEventReactor* toAdd = nullptr;

 private:
  Log& log_;
  std::string name_;
};

class SelfRemovingGoodbye : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit SelfRemovingGoodbye(Log& log) : log_(log) {}
  void databaseGoingAway(const KvDbDatabase* database) override {
    log_.push_back("goodbye");
    const_cast<KvDbDatabase*>(database)->removeReactor(this);
  }

 private:
  Log& log_;
};

class Host : public KvDbHostAppServices2 {
 public:
  void addReference() const override {}
  void release() const override {}
  KvString findFile(const KvString&, const KvDbBaseDatabase*, int32_t) override { return {}; }
  KvDbHostAppProgressMeter* progressMeter() override { return nullptr; }
  KvString substituteFontName(const KvString&, int32_t) override { return {}; }
  KvSmartPtr<KvPwdCache> passwordCache() override { return nullptr; }
};

}  // namespace

TEST_F(Database, NewDatabaseValuesAndItsGoingAwayEventOnce) {
  KvSmartPtr<KvRxEventImpl> events =
      KvRxEventImpl::cast(KvEditorImpl::staticClass()->newInstance().get());
  kvrxRootDictionary()->store(KvString(u"KvRxEvent"), events.get());
  kvrxRootDictionary()->store(KvString(u"KvEditor"), events.get());
  KvSmartPtr<CountingEvents> a(new CountingEvents(log, "a"), kvAdopt);
  KvSmartPtr<CountingEvents> b(new CountingEvents(log, "b"), kvAdopt);
  KvSmartPtr<CountingEvents> c(new CountingEvents(log, "c"), kvAdopt);
  events->addReactor(a.get());
  events->addReactor(a.get());  // listed once
  events->addReactor(b.get());

  Host host;
  KvSmartPtr<KvDbDatabase> db = host.newDatabase(false);
  EXPECT_EQ(db->fetchVERSIONGUID(), KvString(u"{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"));
  EXPECT_EQ(db->fetchLATITUDE(), 37.795);
  EXPECT_EQ(db->fetchLONGITUDE(), -122.394);
  EXPECT_EQ(db->fetchTIMEZONE(), -8000);
  int32_t maintenance = 0;
  EXPECT_EQ(db->fileVersion(&maintenance), KvDb::DwgVersion(33));
  EXPECT_EQ(maintenance, 55);
  EXPECT_EQ(db->fetchDWGCODEPAGE(), int32_t(services.systemCodePage()));
  EXPECT_EQ(db->fetchFINGERPRINTGUID().length(), 38);
  EXPECT_NE(db->fetchFINGERPRINTGUID(), database->fetchFINGERPRINTGUID());
  EXPECT_TRUE(db->fileName().isEmpty());
  EXPECT_EQ(db->hostServices(), &host);
  EXPECT_TRUE(db->blockTableId().isNull());
  EXPECT_EQ(db->referenceCount(), 2);  // the caller and the own stub
  EXPECT_EQ(db->owningDatabase(), db.get());
  EXPECT_TRUE(db->objectHandle().isNull());
  EXPECT_EQ(log, (Log{"a created", "b created"}));
  // The defaults need the entities module (the dimension style classes), not in this program's
  // module table: the failure to load it passes out.
  EXPECT_EQ(errorRaisedBy([&] { host.newDatabase(true); }), eFileNotFound);
  log.clear();

  SelfRemovingGoodbye goodbye(log);
  db->addReactor(&goodbye);
  a->toRemove = b.get();
  a->toAdd = c.get();
  KvSmartPtr<KvDbDatabase> extra = db;
  extra = nullptr;
  EXPECT_TRUE(log.empty());
  db = nullptr;
  EXPECT_EQ(log, (Log{"a going", "goodbye"}));
  kvrxRootDictionary()->removeByKey(KvString(u"KvRxEvent"));
  kvrxRootDictionary()->removeByKey(KvString(u"KvEditor"));
  EXPECT_FALSE(kvrxEventService());
}

TEST_F(Database, AddObjectGivesHandlesStubsAndOwners) {
  // HANDSEED above the tree's next free handle gives the handle.
  database->assignHANDSEED(KvDbHandle(0x40));
  const KvDbObjectId owner = addClosed();
  EXPECT_EQ(owner.handle(), KvDbHandle(0x40));
  const KvDbObjectId next = addClosed(KvDbHandle(), owner);
  EXPECT_EQ(next.handle(), KvDbHandle(0x41));
  EXPECT_EQ(next.stub()->owner(), owner);
  EXPECT_TRUE(next.stub()->hasFlag(KvDbStubFlags::kConvertedAfterLoad));
  EXPECT_EQ(database->getObjectIdByHandle(KvDbHandle(0x41)), next);
  EXPECT_TRUE(database->getObjectIdByHandle(KvDbHandle(0x99)).isNull());
  EXPECT_EQ(errorRaisedBy([&] { database->getObjectIdByHandle(KvDbHandle(), true); }),
            eInvalidInput);
  EXPECT_EQ(database->handleTreeCount(), 2);

  // Already resident here: nothing changes.
  KvSmartPtr<KvDbObject> resident = next.openOrThrow(KvDb::openForWriting);
  EXPECT_TRUE(database->addObject(resident.get(), KvDbObjectId(), KvDbHandle(0x77)).isNull());
  EXPECT_EQ(resident->objectHandle(), KvDbHandle(0x41));
  resident = nullptr;
  EXPECT_TRUE(database->addObject(nullptr).isNull());

  // A handle in use: the object keeps no id but knows the database.
  KvSmartPtr<KvDbTestObject> duplicate = KvDbTestObject::create();
  EXPECT_EQ(errorRaisedBy([&] { database->addObject(duplicate.get(), owner, KvDbHandle(0x40)); }),
            eDuplicateHandle);
  EXPECT_TRUE(duplicate->id().isNull());
  EXPECT_EQ(duplicate->owningDatabase(), database.get());
  EXPECT_EQ(database->handleTreeCount(), 2);

  // Another database's object.
  KvSmartPtr<KvDbDatabase> other(new KvDbDatabase(), kvAdopt);
  KvSmartPtr<KvDbTestObject> foreign = KvDbTestObject::create();
  other->addObject(foreign.get());
  EXPECT_EQ(errorRaisedBy([&] { database->addObject(foreign.get()); }), eWrongDatabase);
  EXPECT_EQ(foreign->owningDatabase(), other.get());

  // Releasing the last user reference closes the object and keeps it in memory.
  EXPECT_EQ(foreign->referenceCount(), 2);
  KvDbObject* kept = foreign.get();
  foreign = nullptr;
  EXPECT_EQ(kept->referenceCount(), 1);
  EXPECT_EQ(kept->impl()->currentOpenMode(), -1);
}

TEST_F(Database, HandlesNeverWrap) {
  EXPECT_EQ(errorRaisedBy([&] { database->assignHANDSEED(KvDbHandle(~0ull)); }), eDwgNeedsRecovery);
  EXPECT_TRUE(database->fetchHANDSEED().isNull());
  database->assignHANDSEED(KvDbHandle(~0ull - 1));
  EXPECT_EQ(addClosed().handle(), KvDbHandle(~0ull - 1));
  // Nothing is left above: new objects take the handles no object holds, lowest first.
  KvSmartPtr<KvDbTestObject> placed = KvDbTestObject::create();
  database->addObject(placed.get(), KvDbObjectId(), KvDbHandle(2));
  placed = nullptr;
  for (const uint64_t expected : {1ull, 3ull, 4ull})
    EXPECT_EQ(addClosed().handle(), KvDbHandle(expected));
  EXPECT_EQ(database->handleTreeCount(), 5);
}

// A reference to the all-ones handle makes its stub; handles are still issued after it.
TEST_F(Database, AStubAtTheTopLeavesHandlesToIssue) {
  const KvDbObjectId first = addClosed();
  EXPECT_FALSE(database->getObjectIdByHandle(KvDbHandle(~0ull), true).isNull());
  const KvDbObjectId second = addClosed();
  EXPECT_FALSE(second.isNull());
  EXPECT_NE(second.handle(), first.handle());
  EXPECT_NE(second.handle(), KvDbHandle(~0ull));
  EXPECT_NE(addClosed().handle(), second.handle());
}

// Neither of the two handles at the top is ever given, so their stubs move nothing: stubs made
// after them, below them, still raise the next handle, and new objects come above those.
TEST_F(Database, StubsAtTheTopLeaveTheNextHandleToTheOthers) {
  for (const uint64_t top : {~0ull, ~0ull - 1}) {
    SCOPED_TRACE(top);
    KvSmartPtr<KvDbDatabase> db(new KvDbDatabase(), kvAdopt);
    auto add = [&] {
      KvSmartPtr<KvDbTestObject> object = KvDbTestObject::create();
      return db->addObject(object.get()).handle();
    };
    EXPECT_EQ(add(), KvDbHandle(1));
    db->getObjectIdByHandle(KvDbHandle(0x253D), true);
    db->getObjectIdByHandle(KvDbHandle(top), true);
    db->getObjectIdByHandle(KvDbHandle(0x253C), true);
    EXPECT_EQ(add(), KvDbHandle(0x253E));
    EXPECT_EQ(db->nextHandleSeed(), KvDbHandle(0x253F));
  }
}

TEST_F(Database, MissingBuiltinClassNamesItself) {
  try {
    kvdbCreateBuiltinObject(nullptr, nullptr, "KvDbLayerTable");
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.description(), KvString(u"KvDbKvDbLayerTableis not loaded"));
  }
  EXPECT_EQ(errorRaisedBy([] {
              kvdbCreateBuiltinObject(KvDbDatabase::staticClass(), KvDbObjectReactor::staticClass(),
                                      "KvDbLayerTable");
            }),
            eNotThatKindOfClass);
}

TEST_F(Database, ReactorsKeepDuplicatesAndMultiThreadModeNests) {
  RecordingDatabaseReactor reactor(log);
  database->addReactor(&reactor);
  database->addReactor(&reactor);
  database->databaseImpl()->fireDatabaseGoingAway();
  EXPECT_EQ(log.size(), 2u);
  database->removeReactor(&reactor);
  database->databaseImpl()->fireDatabaseGoingAway();
  EXPECT_EQ(log.size(), 3u);
  database->removeReactor(&reactor);

  database->setMultiThreadMode(2);
  database->setMultiThreadMode(2);
  database->setMultiThreadMode(0);
  EXPECT_EQ(database->currentMultiThreadMode(), 2);
  database->setMultiThreadMode(0);
  EXPECT_EQ(database->currentMultiThreadMode(), 0);
  EXPECT_EQ(errorRaisedBy([&] { database->setMultiThreadMode(3); }), eInvalidInput);
}

// Logs the header variables it hears of and, once, removes another reactor in the middle of
// the walk.
class VariableListener : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  VariableListener(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void variableChanged(const KvDbDatabase* database, const KvString& variable) override {
    std::string text = name_ + " ";
    for (int32_t i = 0; i < variable.length(); ++i) text += char(variable[i]);
    log_.push_back(text);
    if (toRemove)
      const_cast<KvDbDatabase*>(database)->removeReactor(std::exchange(toRemove, nullptr));
  }
  void databaseGoingAway(const KvDbDatabase* database) override {
    log_.push_back(name_ + " goodbye");
    if (toRemove)
      const_cast<KvDbDatabase*>(database)->removeReactor(std::exchange(toRemove, nullptr));
  }
  KvDbDatabaseReactor* toRemove = nullptr;

 private:
  Log& log_;
  std::string name_;
};

TEST_F(Database, HeaderVariableAndGoodbyeWalksSkipReactorsRemovedOnTheWay) {
  struct Case {
    const char* what;
    bool goodbye;
    Log expected;
  };
  const Case cases[] = {
      {"variable", false, {"a LTSCALE", "c LTSCALE"}},
      {"goodbye", true, {"a goodbye", "c goodbye"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    VariableListener a(log, "a"), b(log, "b"), cc(log, "c");
    database->addReactor(&a);
    database->addReactor(&b);
    database->addReactor(&cc);
    a.toRemove = &b;
    if (c.goodbye)
      database->fireGoodbye();
    else
      database->fireHeaderVarChanged(KvString(u"LTSCALE"));
    EXPECT_EQ(log, c.expected);
    // b is gone; a second walk reaches the two left, in order of addition.
    log.clear();
    database->fireHeaderVarChanged(KvString(u"ANGBASE"));
    EXPECT_EQ(log, (Log{"a ANGBASE", "c ANGBASE"}));
    database->removeReactor(&a);
    database->removeReactor(&cc);
  }
}

TEST_F(Database, ThumbnailFlagsMoveTheHighBitsAndBitFour) {
  uint32_t& flags = database->databaseImpl()->flags_;
  const uint32_t kept = flags;
  const uint32_t words[] = {0x0u, 0x10u, 0x2u | 0x4u | 0x8u, 0x1000u, 0x3010u,
                            0xFFFFFFFFu, 0x80000FEFu, 0x000FF000u};
  for (const uint32_t word : words) {
    SCOPED_TRACE(word);
    flags = word;
    // Expected bit by bit: bit 12+k lands at 8+k, bit 4 at 0, nothing else.
    uint32_t expected = (word & 0x10u) ? 1u : 0u;
    for (int k = 0; k + 12 < 32; ++k)
      if (word & (1u << (12 + k))) expected |= 1u << (8 + k);
    EXPECT_EQ(database->thumbnailFlags(), expected);
  }
  flags = kept;
}

}  // namespace kvdbdatabasetest
