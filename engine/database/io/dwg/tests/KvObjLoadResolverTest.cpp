#include "KvObjLoadResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KvDbObjectId.h"
#include "KvSizeClassPool.h"

namespace kvobjloadresolvertest {

namespace {

// The block capacity a test asks for, the runtime's own again afterwards.
struct BlockCapacity {
  explicit BlockCapacity(size_t capacity) {
    KvObjLoadResolverMaker::setBlockCapacityForTesting(capacity);
  }
  ~BlockCapacity() { KvObjLoadResolverMaker::setBlockCapacityForTesting(0); }
};

// Stubs come from a factory and go back to it.
struct FreeToFactory {
  KvDbStubFactory* factory;
  void operator()(KvDbStub* stub) const { factory->freeStub(stub); }
};

struct Unread {
  std::shared_ptr<KvDwgLoaderLink> link = std::make_shared<KvDwgLoaderLink>();
  KvSmartPtr<KvDbStubFactory> factory = kvdbNewStubExtFactory();
  std::vector<std::unique_ptr<KvDbStub, FreeToFactory>> stubs;
  KvDbStub& addStub(KvDbHandle handle) {
    stubs.emplace_back(factory->createStub(nullptr, handle), FreeToFactory{factory.get()});
    return *stubs.back();
  }
  // The blocks alive, each holding the link once.
  long blocks() const { return link.use_count() - 1; }
};

// Stubs made unread as a map read makes them, `expected` the count the maker is told of.
void makeUnread(Unread& unread, size_t count, size_t expected,
                KvSizeClassPool* pool = kvrxClassPool()) {
  KvObjLoadResolverMaker maker(unread.link, expected, pool);
  for (size_t i = 0; i < count; ++i) {
    unread.addStub(KvDbHandle(i + 1));
    unread.stubs.back()->adoptPlaceholderUnshared(maker.makeHeld(0x100 + 8 * i),
                                                  KvDbStubFlags::kUnread);
  }
}

}  // namespace

// Resolvers share blocks: each gives its own address and count, and a block goes with the last
// of its resolvers, whatever the order they are let go in and whoever holds one longer.
TEST(KvObjLoadResolverTest, ABlockGoesWithTheLastOfItsResolvers) {
  // The last case announces fewer than it makes: the rest come one block each.
  const struct {
    size_t capacity;
    size_t count;
    size_t expected;
    long blocks;
  } cases[] = {
      {1, 5, 5, 5},    {2, 7, 7, 4},        {4, 10, 10, 3},
      {64, 64, 64, 1}, {4096, 300, 300, 1}, {4, 10, 5, 7},
  };
  std::mt19937 random(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.count << " " << c.expected);
    const BlockCapacity capacity(c.capacity);
    Unread unread;
    makeUnread(unread, c.count, c.expected);
    ASSERT_EQ(unread.blocks(), c.blocks);
    for (size_t i = 0; i < c.count; ++i) {
      const KvObjLoadResolver* resolver = KvObjLoadResolver::of(unread.stubs[i].get());
      ASSERT_NE(resolver, nullptr);
      EXPECT_EQ(resolver->address(), 0x100 + 8 * i);
      EXPECT_EQ(resolver->referenceCount(), 1);
    }
    // The last resolver made outlives its stub's hold; the others go in a random order.
    KvRxObjectPtr held(unread.stubs.back()->objectField());
    EXPECT_EQ(held->referenceCount(), 2);
    std::vector<size_t> order(c.count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order)
      unread.stubs[i]->releaseObject();
    EXPECT_EQ(unread.blocks(), 1);
    EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(KvObjLoadResolver::of(unread.stubs.back().get()), nullptr);
    held = nullptr;
    EXPECT_EQ(unread.blocks(), 0);
  }
}

// A large map's resolvers fill whole slabs of the runtime's pool, which go back to it as the
// last resolver of each goes, to be the next slabs the pool hands out; a small map's take blocks
// of the heap as before.
TEST(KvObjLoadResolverTest, ALargeMapsResolversFillSlabsThatGoBackToThePool) {
  KvSizeClassPool ownPool(size_t(64) << 20);
  ASSERT_TRUE(ownPool.isReserved());
  KvSizeClassPool* pool = &ownPool;
  Unread unread;
  const size_t count = 5000;
  const size_t perSlab = KvSizeClassPool::kSlabBytes / 40;
  makeUnread(unread, count, count, pool);
  std::set<uintptr_t> slabs;
  for (size_t i = 0; i < count; ++i) {
    const KvObjLoadResolver* resolver = KvObjLoadResolver::of(unread.stubs[i].get());
    ASSERT_NE(resolver, nullptr);
    ASSERT_EQ(resolver->address(), 0x100 + 8 * i);
    ASSERT_TRUE(pool->owns(resolver));
    slabs.insert(reinterpret_cast<uintptr_t>(resolver) / KvSizeClassPool::kSlabBytes);
  }
  // Each block is one slab, of 40-byte resolvers after a header smaller than one.
  const long slabsNeeded = long((count + perSlab - 1) / perSlab);
  EXPECT_EQ(unread.blocks(), slabsNeeded);
  EXPECT_EQ(slabs.size(), size_t(slabsNeeded));
  const KvDbStub* firstStub = unread.stubs.front().get();
  const uintptr_t firstResolver = reinterpret_cast<uintptr_t>(KvObjLoadResolver::of(firstStub));
  for (auto& stub : unread.stubs)
    stub->releaseObject();
  EXPECT_EQ(unread.blocks(), 0);
  // The slabs given back are the next ones the pool hands out.
  std::vector<void*> taken;
  bool firstTakenAgain = false;
  for (long i = 0; i < slabsNeeded; ++i) {
    void* slab = pool->takeSlab();
    ASSERT_NE(slab, nullptr);
    const uintptr_t at = reinterpret_cast<uintptr_t>(slab);
    firstTakenAgain |= at < firstResolver && firstResolver < at + KvSizeClassPool::kSlabBytes;
    taken.push_back(slab);
  }
  EXPECT_TRUE(firstTakenAgain);
  for (void* slab : taken)
    pool->giveSlab(slab);

  Unread small;
  makeUnread(small, 10, 10, pool);
  const size_t heapBlockHolds = KvObjLoadResolverMaker::blockCapacity();
  EXPECT_EQ(small.blocks(), long((10 + heapBlockHolds - 1) / heapBlockHolds));
  EXPECT_FALSE(pool->owns(KvObjLoadResolver::of(small.stubs[0].get())));
  EXPECT_EQ(KvObjLoadResolver::of(small.stubs[9].get())->address(), 0x100u + 8 * 9);
}

// Resolvers of the workers' kind share blocks too, each naming its stub and keeping its own
// fields; a maker asked for both kinds starts a new block where the kind changes, and only the
// workers' kind answers as one.
TEST(KvObjLoadResolverTest, TheWorkersResolversShareBlocksOfTheirOwnKind) {
  // Kinds in making order: w for the workers', p for the plain one.
  const struct {
    size_t capacity;
    const char* kinds;
    long blocks;
  } cases[] = {
      {1, "www", 3},       {4, "wwwwwwwww", 3}, {16, "wwwwwwww", 1},
      {16, "ppppwwww", 2}, {16, "pwpwpw", 6},   {16, "wwwwpppp", 2},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.kinds);
    const BlockCapacity capacity(c.capacity);
    Unread unread;
    const size_t count = std::string(c.kinds).size();
    {
      KvObjLoadResolverMaker maker(unread.link, count);
      for (size_t i = 0; i < count; ++i) {
        KvDbStub& stub = unread.addStub(KvDbHandle(i + 1));
        const uint64_t address = 0x200 + 16 * i;
        if (c.kinds[i] == 'w')
          stub.setPlaceholder(maker.makeForWorkers(&stub, address));
        else
          stub.setPlaceholder(maker.make(address));
        stub.setFlags(KvDbStubFlags::kUnread);
      }
    }
    ASSERT_EQ(unread.blocks(), c.blocks);
    // What a worker fills in stays each resolver's own: a slot too small would overlap the next.
    for (size_t i = 0; i < count; ++i) {
      KvObjMTLoadResolver* worker = KvObjMTLoadResolver::of(unread.stubs[i].get());
      ASSERT_EQ(worker != nullptr, c.kinds[i] == 'w') << i;
      if (!worker) continue;
      EXPECT_EQ(worker->stub(), unread.stubs[i].get());
      worker->filled = true;
      worker->dataPosition = 1000 + i;
      worker->handleBits = 2000 + i;
      worker->references.assign(i + 1, KvDbTypedId());
    }
    for (size_t i = 0; i < count; ++i) {
      const KvObjLoadResolver* resolver = KvObjLoadResolver::of(unread.stubs[i].get());
      ASSERT_NE(resolver, nullptr);
      EXPECT_EQ(resolver->address(), 0x200 + 16 * i);
      EXPECT_EQ(resolver->referenceCount(), 1);
      if (const KvObjMTLoadResolver* worker = KvObjMTLoadResolver::of(unread.stubs[i].get())) {
        EXPECT_EQ(worker->dataPosition, 1000 + i);
        EXPECT_EQ(worker->handleBits, 2000 + i);
        EXPECT_EQ(worker->references.size(), i + 1);
      }
    }
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order)
      unread.stubs[i]->releaseObject();
    EXPECT_EQ(unread.blocks(), 0);
  }
}

// A resolver replaced on its stub while its block fills (a map naming a handle twice) leaves the
// block to the one that replaced it, which the block outlives the maker for.
// Either way a stub takes its resolver: its own reference, or the one the resolver was made with.
TEST(KvObjLoadResolverTest, AReplacedResolverLeavesItsBlockToTheRest) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "made held" : "made bare");
    const BlockCapacity capacity(8);
    Unread unread;
    {
      KvObjLoadResolverMaker maker(unread.link, 8);
      KvDbStub& stub = unread.addStub(KvDbHandle(1));
      for (const uint64_t address : {0x10, 0x20}) {
        if (held) {
          stub.adoptPlaceholderUnshared(maker.makeHeld(address), KvDbStubFlags::kUnread);
        } else {
          stub.setPlaceholder(maker.make(address));
          stub.setFlags(KvDbStubFlags::kUnread);
        }
      }
      EXPECT_TRUE(stub.isUnread());
      EXPECT_EQ(KvObjLoadResolver::of(&stub)->address(), 0x20u);
      EXPECT_EQ(KvObjLoadResolver::of(&stub)->referenceCount(), 1);
    }
    EXPECT_EQ(unread.blocks(), 1);
    unread.stubs.back()->releaseObject();
    EXPECT_EQ(unread.blocks(), 0);
  }
}

// Opened after its loader has gone, a resolver gives no object: the id reads as erased for good
// and keeps its resolver until the stub lets go.
TEST(KvObjLoadResolverTest, AResolverWhoseLoaderIsGoneGivesNoObject) {
  for (size_t capacity : {size_t(1), size_t(3)}) {
    SCOPED_TRACE(capacity);
    const BlockCapacity blockCapacity(capacity);
    Unread unread;
    makeUnread(unread, 3, 3);
    const KvDbObjectId id(unread.stubs[1].get());
    KvSmartPtr<KvDbObject> object;
    EXPECT_EQ(id.openCore(object, KvDb::openForReading), ePermanentlyErased);
    EXPECT_FALSE(object);
    EXPECT_TRUE(unread.stubs[1]->hasFlag(KvDbStubFlags::kGone));
    EXPECT_NE(KvObjLoadResolver::of(unread.stubs[1].get()), nullptr);
    const long before = unread.blocks();
    for (auto& stub : unread.stubs)
      stub->releaseObject();
    EXPECT_GT(before, 0);
    EXPECT_EQ(unread.blocks(), 0);
  }
}

}  // namespace kvobjloadresolvertest
