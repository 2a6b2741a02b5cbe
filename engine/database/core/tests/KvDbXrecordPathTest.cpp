#include <gtest/gtest.h>

#include "KvDbLoadedCore.h"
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

}  // namespace kvdbxrecordpathtest
