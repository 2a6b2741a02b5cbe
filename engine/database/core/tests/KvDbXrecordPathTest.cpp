#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectImpl.h"
#include "KvDbRecordingHost.h"
#include "KvDbTestObjects.h"
#include "KvDbXrecord.h"
#include "KvTestSupport.h"

namespace kvdbxrecordpathtest {

namespace {

class XrecordPath : public KvDbLoadedCore {
 protected:
  KvArray<KvString> path(std::initializer_list<const char16_t*> keys) {
    KvArray<KvString> out;
    for (const char16_t* k : keys)
      out.pushBack(KvString(k));
    return out;
  }
  // Outlives the database, which TearDown lets go.
  KvDbRecordingHost host;
};

}  // namespace

TEST_F(XrecordPath, CreatesEveryStepAndFindsItAgain) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObjectId made;
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
    // Nothing exists yet: without the create flag every missing step gives null.
    EXPECT_TRUE(kvdbXrecordAtKeyPath(o.get(), path({u"A", u"B", u"X"}), false).isNull());
    KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKeyPath(o.get(), path({u"A", u"B", u"X"}), true, 3);
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->isOpenForWrite());
    EXPECT_EQ(x->cloningMode(), 3);
    x->storeResBufChain(KvResBuf::createWithInt16(70, 7).get());
    made = x->id();
  }
  ASSERT_FALSE(made.isNull());
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
  KvSmartPtr<KvDbXrecord> again = kvdbXrecordAtKeyPath(o.get(), path({u"A", u"B", u"X"}), false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id(), made);
  EXPECT_FALSE(again->isOpenForWrite());
  EXPECT_EQ(again->dataChain(database.get())->int16Value(), 7);
  again = nullptr;
  // The dictionaries on the way are owned by the path above them.
  KvDbDictionaryPtr top = openDictionary(o->extensionDictionaryId(), KvDb::openForReading);
  KvDbDictionaryPtr a = KvDbDictionary::cast(top->openFor(u"A").get());
  EXPECT_EQ(a->ownerObjectId(), top->id());
  KvDbDictionaryPtr b = KvDbDictionary::cast(a->openFor(u"B").get());
  EXPECT_EQ(b->idFor(u"X"), made);
  b = nullptr;
  a = nullptr;
  top = nullptr;
  // One key is a path of one; an existing xrecord keeps its cloning mode.
  EXPECT_TRUE(kvdbXrecordAtKey(o.get(), u"Y", false).isNull());
  KvSmartPtr<KvDbXrecord> y = kvdbXrecordAtKey(o.get(), u"Y", true, 2);
  ASSERT_TRUE(y);
  const KvDbObjectId yId = y->id();
  y = nullptr;
  y = kvdbXrecordAtKey(o.get(), u"Y", true, 4);
  EXPECT_EQ(y->id(), yId);
  EXPECT_EQ(y->cloningMode(), 2);
}

TEST_F(XrecordPath, RefusesEmptyPathsAndEntriesOfAnotherClass) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { kvdbXrecordAtKeyPath(o.get(), path({}), true); }), eInvalidIndex);
  o->ensureExtensionDictionary();
  storeNew(o->extensionDictionaryId(), u"THING");
  // As an intermediate step (not a dictionary) and as the last step (not an xrecord).
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbXrecordAtKeyPath(o.get(), path({u"THING", u"X"}), true);
            }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { kvdbXrecordAtKey(o.get(), u"THING", false); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { o->openExtensionXrecord(u"THING", 1); }), eNotThatKindOfClass);
}

TEST_F(XrecordPath, OpenExtensionXrecordSetsTheMergeStyleOfNewAndExistingRecords) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObjectId first;
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvSmartPtr<KvDbXrecord> x = o->openExtensionXrecord(u"ACAD_XREC_ROUNDTRIP", 4);
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->isOpenForWrite());
    EXPECT_EQ(x->cloningMode(), 4);
    first = x->id();
  }
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
  KvSmartPtr<KvDbXrecord> x = o->openExtensionXrecord(u"acad_xrec_roundtrip", 2);
  EXPECT_EQ(x->id(), first);
  EXPECT_EQ(x->cloningMode(), 2);
}

// A damaged file may give an object an extension dictionary id that names an object of another
// class: reading finds no record there, removing removes nothing, and making a record makes a
// new extension dictionary in the damaged id's place. The object named is left as it was.
TEST_F(XrecordPath, AnExtensionDictionaryOfAnotherClassIsTakenAsAbsent) {
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId foreign = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  auto damage = [&] {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->setExtensionDictionary(foreign);
  };
  damage();
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
    EXPECT_EQ(errorRaisedBy([&] {
                EXPECT_TRUE(kvdbXrecordAtKeyPath(o.get(), path({u"A", u"X"}), false).isNull());
                EXPECT_TRUE(kvdbXrecordAtKey(o.get(), u"X", false).isNull());
                EXPECT_TRUE(kvdbExtensionRecord(o.get(), u"X", false).isNull());
              }),
              eOk);
  }
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    EXPECT_EQ(errorRaisedBy([&] {
                EXPECT_FALSE(kvdbRemoveExtensionEntry(o.get(), u"X"));
                kvdbRemoveExtensionRecord(o.get(), u"X");
              }),
              eOk);
    EXPECT_EQ(o->extensionDictionaryId(), foreign);
  }
  EXPECT_TRUE(host.warnings.empty());
  // Each maker gives a record, in a new extension dictionary.
  const struct {
    const char* what;
    std::function<KvSmartPtr<KvDbXrecord>(KvDbObject*)> make;
  } makers[] = {
      {"path", [&](KvDbObject* o) { return kvdbXrecordAtKeyPath(o, path({u"A", u"X"}), true); }},
      {"key", [](KvDbObject* o) { return kvdbXrecordAtKey(o, u"X", true); }},
      {"extension record", [](KvDbObject* o) { return kvdbExtensionRecord(o, u"X", true); }},
      {"open", [](KvDbObject* o) { return o->openExtensionXrecord(u"X", 1); }},
  };
  for (const auto& m : makers) {
    SCOPED_TRACE(m.what);
    damage();
    host.warnings.clear();
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvSmartPtr<KvDbXrecord> made;
    EXPECT_EQ(errorRaisedBy([&] { made = m.make(o.get()); }), eOk);
    ASSERT_TRUE(made);
    const KvDbObjectId xdict = o->extensionDictionaryId();
    EXPECT_NE(xdict, foreign);
    EXPECT_TRUE(KvDbDictionary::castByBuiltinClass(xdict.openOrThrow().get()));
    EXPECT_EQ(made->ownerObjectId() == xdict, std::string(m.what) != "path");
    // The host hears whose id gave way, and what it named.
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0],
              std::string(kvdbObjectDescription(o.get()).toAnsi()) +
                  ": its extension dictionary id names " +
                  kvdbObjectDescription(foreign.openOrThrow().get()).toAnsi() +
                  ", not a dictionary: a new one is made");
  }
  EXPECT_FALSE(foreign.objectErased());
  EXPECT_TRUE(foreign.openOrThrow()->ownerObjectId().isNull());
}

}  // namespace kvdbxrecordpathtest
