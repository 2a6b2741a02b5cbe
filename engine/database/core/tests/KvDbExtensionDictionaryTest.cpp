#include <string>

#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectImpl.h"
#include "KvDbTestObjects.h"

namespace kvdbextensiondictionarytest {

namespace {

using ExtensionDictionary = KvDbLoadedCore;

// An object whose annotation contexts live in memory and are none: bringing them up to date on
// its close takes the stored contexts out of its extension dictionary.
class ContextObject : public KvDbObject {
  struct Impl : KvDbObjectImpl {
    KvDbObjectContextDataManager* contextDataManager() const override { return &contexts; }
    mutable KvDbObjectContextDataManager contexts;
  };

 public:
  ContextObject() : KvDbObject(new Impl()) {}
  void touch() { requireOpenForWrite(true, true); }
};

}  // namespace

TEST_F(ExtensionDictionary, CreatingAndDroppingNotifiesTheObjectAndTheDatabase) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  RecordingDatabaseReactor dbReactor(log);
  database->addReactor(&dbReactor);
  const KvSmartPtr<RecordingObjectReactor> reactor =
      KvRxObjectImpl<RecordingObjectReactor>::createObject(log, "");

  KvDbObjectId dictionary;
  {
    KvSmartPtr<KvDbTestObject> o = openTest(id, KvDb::openForWriting);
    o->log = &log;
    o->addTransientReactor(reactor.get());
    o->ensureExtensionDictionary();
    dictionary = o->extensionDictionaryId();
    o->ensureExtensionDictionary();  // present: nothing more
    EXPECT_EQ(o->extensionDictionaryId(), dictionary);
    EXPECT_FALSE(o->isChanged());
  }
  ASSERT_FALSE(dictionary.isNull());
  EXPECT_EQ(log, (Log{"first change", "db first change",            // the object changes
                      "db first change", "db added", "db changed",  // the dictionary closes
                      "owner notice",                               // and tells its owner
                      "changed", "db changed", "closed"}));         // the object closes
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
    EXPECT_EQ(d->ownerObjectId(), id);
    EXPECT_TRUE(d->hasHardOwnership());
    EXPECT_EQ(d->entryCount(), 0);
  }

  // Without undo the empty dictionary is erased for good.
  log.clear();
  KvSmartPtr<KvDbTestObject> o = openTest(id, KvDb::openForReading);
  EXPECT_TRUE(o->dropEmptyExtensionDictionary());
  EXPECT_EQ(log, (Log{"db first change", "db erase changed true", "owner notice"}));
  EXPECT_TRUE(o->extensionDictionaryId().isNull());
  EXPECT_TRUE(o->dropEmptyExtensionDictionary());  // none left: nothing to do
  o = nullptr;

  // A new one is made in its place, under a new id.
  o = openTest(id, KvDb::openForWriting);
  o->ensureExtensionDictionary();
  EXPECT_FALSE(o->extensionDictionaryId().isNull());
  EXPECT_NE(o->extensionDictionaryId(), dictionary);
  database->removeReactor(&dbReactor);
}

TEST_F(ExtensionDictionary, AnErasedDictionaryIsRevivedEmptyUnderItsOldId) {
  database->startUndoStep();  // erasing keeps the dictionary in memory
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObjectId dictionary;
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->ensureExtensionDictionary();
    dictionary = o->extensionDictionaryId();
  }
  storeNew(dictionary, u"data");
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
    EXPECT_FALSE(o->dropEmptyExtensionDictionary());
    EXPECT_EQ(o->extensionDictionaryId(), dictionary);
  }
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    d->setHardOwnership(false);
    ASSERT_EQ(d->setErased(true), eOk);
  }
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
  EXPECT_TRUE(o->extensionDictionaryId().isNull());
  // Reviving needs no write access to the object: it keeps the id it has.
  o->ensureExtensionDictionary();
  EXPECT_EQ(o->extensionDictionaryId(), dictionary);
  KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForReading);
  EXPECT_EQ(d->entryCount(), 0);
  EXPECT_TRUE(d->hasHardOwnership());
}

// A damaged file may give an id that names an object of another class: there is no dictionary
// to drop, and the object named stays as it was.
TEST_F(ExtensionDictionary, AnIdNamingAnotherClassIsNoDictionaryToDrop) {
  const KvDbObjectId foreign = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(o.get())->setExtensionDictionary(foreign);
  }
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForReading);
  EXPECT_EQ(errorRaisedBy([&] { EXPECT_FALSE(o->dropEmptyExtensionDictionary()); }), eOk);
  EXPECT_EQ(o->extensionDictionaryId(), foreign);
  EXPECT_FALSE(foreign.objectErased());
}

TEST_F(ExtensionDictionary, CreationNeedsAResidentObjectOpenForWrite) {
  KvSmartPtr<KvDbTestObject> loose = KvDbTestObject::create();
  EXPECT_EQ(errorRaisedBy([&] { loose->ensureExtensionDictionary(); }), eNoDatabase);
  EXPECT_TRUE(loose->dropEmptyExtensionDictionary());

  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbObjectPtr reading = id.openOrThrow(KvDb::openForReading);
  EXPECT_EQ(errorRaisedBy([&] { reading->ensureExtensionDictionary(); }), eNotOpenForWrite);
  EXPECT_TRUE(reading->extensionDictionaryId().isNull());
}

TEST_F(ExtensionDictionary, ObjectsClosedWhileASaveIsTakenBackLeaveTheirStoredContexts) {
  for (const bool reverting : {false, true}) {
    SCOPED_TRACE(reverting);
    const KvDbObjectId id =
        database->addObject(KvSmartPtr<ContextObject>(new ContextObject(), kvAdopt).get());
    KvDbObjectId xdict;
    {
      const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
      o->ensureExtensionDictionary();
      xdict = o->extensionDictionaryId();
    }
    openDictionary(xdict, KvDb::openForWriting)
        ->store(KvString(kvdbContextDataManagerKey), KvDbDictionary::createInstance().get());
    kvdbSetRevertingAfterSave(database.get(), reverting);
    {
      const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
      static_cast<ContextObject*>(o.get())->touch();
    }
    kvdbSetRevertingAfterSave(database.get(), false);
    EXPECT_EQ(openDictionary(xdict, KvDb::openForReading)
                  ->idFor(KvString(kvdbContextDataManagerKey))
                  .isNull(),
              !reverting);
  }
}

}  // namespace kvdbextensiondictionarytest
