#include <gtest/gtest.h>

#include "KvDbCopyProbe.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvdbidmappingtest {

namespace {

class IdMapping : public KvDbCopyProbeTest {
 protected:
  static std::vector<KvDbObjectId> keysOf(const KvDbIdMapping& map) {
    std::vector<KvDbObjectId> keys;
    for (const KvDbCloneIdPair& p : kvdbLivePairs(map))
      keys.push_back(p.key);
    return keys;
  }
};

TEST_F(IdMapping, APairRecordedWithANullCloneIsFoundWithItsFlags) {
  const KvDbObjectId a = addProbe(1);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  map.record(KvDbCloneIdPair{a, KvDbObjectId(), false, true, true});
  KvDbCloneIdPair pair{a, addProbe(2), true, false, false};
  ASSERT_TRUE(map.lookup(pair));
  EXPECT_EQ(pair.key, a);
  EXPECT_TRUE(pair.value.isNull());
  EXPECT_FALSE(pair.cloned);
  EXPECT_TRUE(pair.ownerTranslated);
  EXPECT_TRUE(pair.primary);
}

TEST_F(IdMapping, UnmappedAndNullIdsLeaveThePairUntouched) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  KvDbCloneIdPair pair{a, b, true, true, true};
  EXPECT_FALSE(map.lookup(pair));
  EXPECT_EQ(pair.value, b);
  EXPECT_TRUE(pair.cloned);
  KvDbCloneIdPair none{KvDbObjectId(), b};
  EXPECT_FALSE(map.lookup(none));
  EXPECT_FALSE(map.forget(KvDbObjectId()));
  EXPECT_FALSE(map.forget(a));
  EXPECT_EQ(errorRaisedBy([&] { map.record(KvDbCloneIdPair{KvDbObjectId(), b}); }), eNullObjectId);
  EXPECT_TRUE(kvdbLivePairs(map).empty());
}

TEST_F(IdMapping, APairForgottenAndRecordedAgainIsVisitedOnceAtItsFirstPosition) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2), c = addProbe(3), x = addProbe(9);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  map.record(KvDbCloneIdPair{a, x});
  map.record(KvDbCloneIdPair{b, x});
  map.record(KvDbCloneIdPair{c, x});
  ASSERT_TRUE(map.forget(b));
  EXPECT_FALSE(map.forget(b));
  EXPECT_EQ(keysOf(map), (std::vector<KvDbObjectId>{a, c}));
  map.record(KvDbCloneIdPair{b, a, true});
  EXPECT_EQ(keysOf(map), (std::vector<KvDbObjectId>{a, b, c}));
  EXPECT_EQ(kvdbCloneIdOf(map, b), a);
  // Overwriting keeps the position too.
  map.record(KvDbCloneIdPair{a, c});
  EXPECT_EQ(keysOf(map), (std::vector<KvDbObjectId>{a, b, c}));
  EXPECT_EQ(kvdbCloneIdOf(map, a), c);
}

TEST_F(IdMapping, RecordingAgainReplacesEveryFlag) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  map.record(KvDbCloneIdPair{a, b, true, true, true});
  map.record(KvDbCloneIdPair{a, KvDbObjectId(), false, false, false});
  KvDbCloneIdPair pair{a};
  ASSERT_TRUE(map.lookup(pair));
  EXPECT_TRUE(pair.value.isNull());
  EXPECT_FALSE(pair.cloned);
  EXPECT_FALSE(pair.ownerTranslated);
  EXPECT_FALSE(pair.primary);
}

TEST_F(IdMapping, TheMapAndIteratorClassesAreRegisteredUnderTheirParents) {
  struct Case {
    KvRxClass* cls;
    const char16_t* name;
    KvRxClass* parent;
    bool constructs;
  };
  const Case cases[] = {
      {KvDbIdMapping::staticClass(), u"KvDbIdMapping", KvRxObject::staticClass(), true},
      {KvDbIdMappingImpl::staticClass(), u"KvDbIdMappingImpl", KvDbIdMapping::staticClass(), true},
      {KvDbIdMappingIter::staticClass(), u"KvDbIdMappingIter", KvRxObject::staticClass(), false},
      {KvDbIdMappingIterImpl::staticClass(), u"KvDbIdMappingIterImpl",
       KvDbIdMappingIter::staticClass(), true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.cls, nullptr);
    SCOPED_TRACE(KvString(c.name).toAnsi());
    EXPECT_EQ(c.cls->className(), KvString(c.name));
    EXPECT_EQ(c.cls->parentClass(), c.parent);
    if (c.constructs)
      EXPECT_TRUE(c.cls->newInstance());
    else
      EXPECT_EQ(errorRaisedBy([&] { c.cls->newInstance(); }), eNotApplicable);
  }
}

TEST_F(IdMapping, AnEmptyIteratorIsAtItsEndAndRefusesToAdvance) {
  KvStaticRxObject<KvDbIdMappingImpl> map;
  const KvSmartPtr<KvDbIdMappingIter> it = map.createIterator();
  EXPECT_TRUE(it->atEnd());
  KvDbCloneIdPair pair;
  EXPECT_FALSE(it->current(pair));
  EXPECT_EQ(errorRaisedBy([&] { it->advance(); }), eOutOfRange);
}

TEST_F(IdMapping, TheIteratorSkipsForgottenPairsAndEndsBeforeRefusing) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2), c = addProbe(3);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  map.record(KvDbCloneIdPair{a, c});
  map.record(KvDbCloneIdPair{b, c});
  map.forget(a);
  const KvSmartPtr<KvDbIdMappingIter> it = map.createIterator();
  KvDbCloneIdPair pair;
  ASSERT_FALSE(it->atEnd());
  ASSERT_TRUE(it->current(pair));
  EXPECT_EQ(pair.key, b);
  EXPECT_EQ(pair.value, c);
  it->advance();
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(errorRaisedBy([&] { it->advance(); }), eOutOfRange);
  it->rewind();
  ASSERT_TRUE(it->current(pair));
  EXPECT_EQ(pair.key, b);
}

TEST_F(IdMapping, TwoMapsOverOneDatabaseKeepTheirPairsApart) {
  const KvDbObjectId a = addProbe(1), b = addProbe(2);
  KvStaticRxObject<KvDbIdMappingImpl> first(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  {
    KvStaticRxObject<KvDbIdMappingImpl> second(database.get(), nullptr,
                                               KvDbCloneContext::kDeepCopy);
    first.record(KvDbCloneIdPair{a, b});
    EXPECT_TRUE(kvdbCloneIdOf(second, a).isNull());
    second.record(KvDbCloneIdPair{a, a});
    EXPECT_EQ(kvdbCloneIdOf(first, a), b);
  }
  // A map gone leaves nothing behind for the next one.
  KvStaticRxObject<KvDbIdMappingImpl> third(database.get(), nullptr, KvDbCloneContext::kDeepCopy);
  EXPECT_TRUE(kvdbCloneIdOf(third, a).isNull());
  EXPECT_EQ(kvdbCloneIdOf(first, a), b);
}

TEST_F(IdMapping, TheRuntimeClassMakesAMapWithTheDefaults) {
  const KvRxObjectPtr made = KvDbIdMapping::staticClass()->newInstance();
  const KvSmartPtr<KvDbIdMapping> map = KvDbIdMapping::cast(made.get());
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->isKindOf(KvDbIdMappingImpl::staticClass()));
  EXPECT_EQ(map->cloneContext(), KvDbCloneContext::kCopyObjects);
  EXPECT_EQ(map->duplicatePolicy(), KvDbDuplicateRecord::kIgnore);
  EXPECT_EQ(map->sourceDatabase(), nullptr);
  EXPECT_EQ(map->destinationDatabase(), nullptr);
  EXPECT_TRUE(map->contextBlockId().isNull());
  map->setSourceDatabase(database.get());
  EXPECT_EQ(map->destinationDatabase(), database.get());
  // The iterator holds its map: the map lives while it is walked.
  const KvDbObjectId a = addProbe(1);
  map->record(KvDbCloneIdPair{a, a});
  KvSmartPtr<KvDbIdMappingIter> it = map->createIterator();
  const int32_t held = map->referenceCount();
  EXPECT_GT(held, 1);
  KvDbCloneIdPair pair;
  EXPECT_TRUE(it->current(pair));
  it = nullptr;
  EXPECT_EQ(map->referenceCount(), held - 1);
}

}  // namespace

}  // namespace kvdbidmappingtest
