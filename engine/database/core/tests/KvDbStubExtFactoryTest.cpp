// The stub factory: stubs cut from blocks of its own, each block naming the database of its stubs
// and holding their attached values.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "KvDbHandle.h"
#include "KvDbObjectId.h"

namespace kvdbstubextfactorytest {

namespace {

// Stand-ins for databases: the factory only carries the pointers, it never follows them.
KvDbDatabase* fakeDatabase(uintptr_t n) { return reinterpret_cast<KvDbDatabase*>(n * 0x1000); }

int valueA = 0, valueB = 0, valueC = 0;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_STUB_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_STUB_TEST_ASAN)
#define KV_STUB_TEST_ASAN 1
#endif

}  // namespace

// Stubs of three databases made in turn, over several blocks' worth: each answers its own
// database and handle, starts empty, and sits apart from every other on a 32-byte boundary.
TEST(KvDbStubExtFactoryTest, EachStubAnswersTheDatabaseItWasMadeFor) {
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  KvDbDatabase* const databases[] = {fakeDatabase(1), fakeDatabase(2), nullptr};
  const size_t count = 3 * size_t(KvDbStubBlock::kCapacity) + 7;
  std::vector<KvDbStub*> stubs;
  for (size_t i = 0; i < count; ++i)
    stubs.push_back(factory->createStub(databases[i % 3], KvDbHandle(i + 1)));
  std::set<uintptr_t> places;
  for (size_t i = 0; i < count; ++i) {
    const KvDbStub* stub = stubs[i];
    ASSERT_EQ(stub->database(), databases[i % 3]) << i;
    ASSERT_EQ(stub->handle().value(), i + 1) << i;
    ASSERT_EQ(stub->flags(), 0u) << i;
    ASSERT_TRUE(stub->owner().isNull()) << i;
    ASSERT_EQ(stub->objectField(), nullptr) << i;
    const auto place = reinterpret_cast<uintptr_t>(stub);
    ASSERT_EQ(place % sizeof(KvDbStub), 0u) << i;
    places.insert(place / sizeof(KvDbStub));
  }
  EXPECT_EQ(places.size(), count);
  // An id of a stub reaches the same database as the stub.
  EXPECT_EQ(KvDbObjectId(stubs[4]).database(), databases[1]);
  for (KvDbStub* stub : stubs)
    factory->freeStub(stub);
}

// Stubs at the same place of two blocks, and neighbours in one block, keep their own values:
// one value alone, a list of three kinds, and none at all beside them.
TEST(KvDbStubExtFactoryTest, AttachedValuesStayWithTheirStub) {
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  std::vector<KvDbStub*> stubs;
  for (uint32_t i = 0; i <= KvDbStubBlock::kCapacity; ++i)
    stubs.push_back(factory->createStub(fakeDatabase(1), KvDbHandle(i + 1)));
  KvDbStub* const first = stubs.front();
  KvDbStub* const second = stubs[1];
  KvDbStub* const nextBlock = stubs.back();
  ASSERT_EQ(KvDbStubBlock::indexOf(first), KvDbStubBlock::indexOf(nextBlock));
  ASSERT_NE(KvDbStubBlock::of(first), KvDbStubBlock::of(nextBlock));

  first->setAttachedValue(0x20000, &valueA);
  nextBlock->setAttachedValue(0x10000, &valueB);
  nextBlock->setAttachedValue(0x20000, &valueC);
  nextBlock->setAttachedValue(0x40000, &valueA);
  EXPECT_EQ(first->attachedValue(0x20000), &valueA);
  EXPECT_EQ(first->attachedValue(0x10000), nullptr);
  EXPECT_EQ(second->attachedValue(0x20000), nullptr);
  EXPECT_EQ(nextBlock->attachedValue(0x10000), &valueB);
  EXPECT_EQ(nextBlock->attachedValue(0x20000), &valueC);
  EXPECT_EQ(nextBlock->attachedValue(0x40000), &valueA);

  second->setAttachedValue(0x40000, &valueB);
  first->removeAttachedValue(0x20000);
  EXPECT_EQ(first->attachedValue(0x20000), nullptr);
  EXPECT_EQ(second->attachedValue(0x40000), &valueB);
  EXPECT_EQ(nextBlock->attachedValue(0x20000), &valueC);
  // The list's nodes go with the stub (the leak check sees any left).
  for (KvDbStub* stub : stubs)
    factory->freeStub(stub);
}

// Ids of one database are equal when they are one stub; ids of two databases when they reach
// one stub through their redirections, as an id bound into another drawing reaches its original.
TEST(KvDbStubExtFactoryTest, IdsCompareByStubWithinADatabaseAndThroughRedirectionsAcrossTwo) {
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  KvDbStub* const a1 = factory->createStub(fakeDatabase(1), KvDbHandle(1));
  KvDbStub* const a2 = factory->createStub(fakeDatabase(1), KvDbHandle(2));
  KvDbStub* const toA1 = factory->createStub(fakeDatabase(2), KvDbHandle(1));
  KvDbStub* const toA1Too = factory->createStub(fakeDatabase(2), KvDbHandle(2));
  KvDbStub* const plain = factory->createStub(fakeDatabase(2), KvDbHandle(3));
  for (KvDbStub* redirected : {toA1, toA1Too}) {
    KvDbObjectId::setStubExtensionData(redirected, KvDbStubFlags::kRedirectTarget, a1);
    redirected->setFlags(KvDbStubFlags::kRedirected);
  }
  struct Case {
    KvDbStub* left;
    KvDbStub* right;
    bool equal;
  };
  const Case cases[] = {
      {a1, a1, true},
      {a1, a2, false},
      {nullptr, nullptr, true},
      {a1, nullptr, false},
      {nullptr, toA1, false},
      {toA1, a1, true},
      {a1, toA1, true},
      {toA1, a2, false},
      {plain, a1, false},
      {toA1, toA1, true},
      // Within one database the stubs decide: two redirected to one stub are still two ids.
      {toA1, toA1Too, false},
      {toA1, plain, false},
  };
  for (const Case& c : cases) {
    const KvDbObjectId left(c.left), right(c.right);
    EXPECT_EQ(left == right, c.equal) << c.left << " " << c.right;
    EXPECT_EQ(left != right, !c.equal) << c.left << " " << c.right;
  }
  for (KvDbStub* stub : {a1, a2, toA1, toA1Too, plain})
    factory->freeStub(stub);
}

// The mark that lets a space be opened without a per-object lock turns its own bit only, either
// way, and leaves a null stub alone.
TEST(KvDbStubExtFactoryTest, TheNoOpenLockMarkTurnsOnlyItsOwnBit) {
  using namespace KvDbStubFlags;
  struct Case {
    uint32_t before;
    bool on;
    uint32_t after;
  };
  const Case cases[] = {
      {0, true, kUnlocked},
      {kUnlocked, true, kUnlocked},
      {kErased | kPinned, true, kErased | kPinned | kUnlocked},
      {kUnlocked | kPinned | kRedirected, false, kPinned | kRedirected},
      {kErased, false, kErased},
  };
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << (c.on ? " on" : " off"));
    KvDbStub* stub = factory->createStub(fakeDatabase(1), KvDbHandle(0x2A));
    stub->setFlags(c.before);
    EXPECT_EQ(kvdbStubSetNoOpenLock(stub, c.on), stub);
    EXPECT_EQ(stub->flags(), c.after);
    factory->freeStub(stub);
  }
  EXPECT_EQ(kvdbStubSetNoOpenLock(nullptr, true), nullptr);
  EXPECT_EQ(kvdbStubSetNoOpenLock(nullptr, false), nullptr);
}

// A freed stub's place is made again for its own database only, and what the stub carried does
// not come back with it.
TEST(KvDbStubExtFactoryTest, AFreedPlaceIsMadeAgainEmptyForItsDatabase) {
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  KvDbStub* const keptA = factory->createStub(fakeDatabase(1), KvDbHandle(1));
  KvDbStub* const gone = factory->createStub(fakeDatabase(1), KvDbHandle(2));
  gone->setFlags(KvDbStubFlags::kErased | KvDbStubFlags::kPinned);
  gone->setOwner(KvDbObjectId(keptA));
  gone->setAttachedValue(0x20000, &valueA);
  KvDbStub* const formerPlace = gone;
  factory->freeStub(gone);

  KvDbStub* const ofB = factory->createStub(fakeDatabase(2), KvDbHandle(2));
  EXPECT_NE(ofB, formerPlace);
  EXPECT_EQ(ofB->database(), fakeDatabase(2));

  KvDbStub* const again = factory->createStub(fakeDatabase(1), KvDbHandle(3));
  EXPECT_EQ(again, formerPlace);
  EXPECT_EQ(again->database(), fakeDatabase(1));
  EXPECT_EQ(again->handle().value(), 3u);
  EXPECT_EQ(again->flags(), 0u);
  EXPECT_TRUE(again->owner().isNull());
  EXPECT_EQ(again->attachedValue(0x20000), nullptr);
  EXPECT_EQ(keptA->database(), fakeDatabase(1));
  EXPECT_EQ(keptA->handle().value(), 1u);
  for (KvDbStub* stub : {keptA, ofB, again})
    factory->freeStub(stub);
}

// Stubs live in the factory's blocks, not in heap chunks of their own: the address checker still
// reports a freed stub that is read, as it would a freed chunk.
TEST(KvDbStubExtFactoryDeathTest, AFreedStubReadIsReported) {
#ifndef KV_STUB_TEST_ASAN
  GTEST_SKIP() << "only the address checker sees a freed stub";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  KvDbStub* const kept = factory->createStub(fakeDatabase(1), KvDbHandle(1));
  KvDbStub* const gone = factory->createStub(fakeDatabase(1), KvDbHandle(2));
  factory->freeStub(gone);
  // The neighbour in the block stays readable.
  EXPECT_EQ(kept->flags(), 0u);
  EXPECT_DEATH(
      {
        volatile uint32_t flags = gone->flags();
        (void)flags;
      },
      "use-after-poison");
  factory->freeStub(kept);
#endif
}

}  // namespace kvdbstubextfactorytest
