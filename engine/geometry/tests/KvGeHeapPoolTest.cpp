#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "KvGeEntityImpl.h"
#include "KvGeErrorRecorder.h"
#include "KvGeHeapPool.h"
#include "KvGeImplHolder.h"
#include "KvGeNotImplemented.h"
#include "KvGePoint2d.h"
#include "KvGeReplayHooks.h"
#include "KvTestSupport.h"

namespace kvgeheappooltest {

namespace {

// Stands in for a pooled arc implementation that supports none of the common operations.
class TestArcImpl : public KvGeEntity2dImpl, public KvGePooledObject<TestArcImpl> {
 public:
  using KvGePooledObject<TestArcImpl>::operator new;
  using KvGePooledObject<TestArcImpl>::operator delete;
  explicit TestArcImpl(bool fail = false) {
    if (fail) throw KvError(eInvalidInput);
  }
  bool isOfKind(int32_t k) const override {
    return k == kCircArc2d || KvGeEntity2dImpl::isOfKind(k);
  }
  int32_t kind() const override { return kCircArc2d; }
  double radius = 1.0;
};

TEST(KvGeHeapPool, DisableVariableValues) {
  struct Case {
    const KvChar* value;
    bool disables;
  };
  const Case cases[] = {
      {u"TRUE", true}, {u"True", true}, {u"true", true}, {u"1", true},   {u"yes", false},
      {u"0", false},   {u"", false},    {u"1 ", false},  {u"on", false}, {u"truee", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvgeHeapDisableRequested(KvString(c.value)), c.disables)
        << KvString(c.value).charCount();
  }
  // This process never reads the variable through host services (none are started), which is
  // the unset case: pooling stays on.
  KvGeHeapPool pool(8);
  EXPECT_TRUE(kvgeHeapPoolingOn());
}

TEST(KvGeHeapPool, ReleasedNodeIsReused) {
  KvGeHeapPool pool(48);
  void* a = kvgePoolAllocate(&pool, 48);
  pool.release(a);
  EXPECT_EQ(pool.usedCount(), 0);
  EXPECT_EQ(pool.freeCount(), 1);
  void* b = kvgePoolAllocate(&pool, 48);
  EXPECT_EQ(b, a);
  EXPECT_EQ(pool.usedCount(), 1);
  EXPECT_EQ(pool.freeCount(), 0);
  pool.release(nullptr);
  EXPECT_EQ(pool.usedCount(), 1);
  EXPECT_EQ(pool.freeCount(), 0);
  pool.release(b);
}

TEST(KvGeHeapPool, ListsStayLinkedWhenReleasedOutOfOrder) {
  KvGeHeapPool pool(16);
  void* p[4];
  for (void*& q : p)
    q = pool.allocate(16);
  pool.release(p[1]);  // middle of the used list
  pool.release(p[3]);  // its head
  pool.release(p[0]);  // its tail
  EXPECT_EQ(pool.usedCount(), 1);
  EXPECT_EQ(pool.freeCount(), 3);
  // The free list hands nodes back most recently released first.
  EXPECT_EQ(pool.allocate(16), p[0]);
  EXPECT_EQ(pool.allocate(16), p[3]);
  EXPECT_EQ(pool.allocate(16), p[1]);
  EXPECT_EQ(pool.freeCount(), 0);
  for (void* q : p)
    pool.release(q);
  EXPECT_EQ(pool.usedCount(), 0);
  EXPECT_EQ(pool.freeCount(), 4);
  EXPECT_EQ(errorRaisedBy([&] { pool.allocate(17); }), eInvalidInput);
  KvGeHeapPool::purgeAll();
  EXPECT_EQ(pool.freeCount(), 0);
  EXPECT_EQ(pool.usedCount(), 0);
}

// Objects made on some threads and dropped on another: the threads that make objects next take
// the dropped nodes back, whichever of the pool's lists the dropping thread freed them to.
TEST(KvGeHeapPool, NodesFreedOnAnotherThreadAreReusedByEveryThread) {
  KvGeHeapPool pool(32);
  constexpr int32_t kPerThread = 25;
  constexpr int32_t kThreads = int32_t(KvGeHeapPool::kShareCount);
  std::vector<void*> made;
  std::thread maker([&] {
    for (int32_t i = 0; i < kPerThread * kThreads; ++i)
      made.push_back(pool.allocate(32));
  });
  maker.join();
  std::thread dropper([&] {
    for (void* p : made)
      pool.release(p);
  });
  dropper.join();
  EXPECT_EQ(pool.usedCount(), 0);
  EXPECT_EQ(pool.freeCount(), kPerThread * kThreads);
  // As many fresh threads as the pool has lists: at most one of them shares the dropper's list.
  const std::set<void*> dropped(made.begin(), made.end());
  std::vector<std::vector<void*>> taken(kThreads);
  for (int32_t t = 0; t < kThreads; ++t) {
    std::thread user([&pool, &taken, t] {
      for (int32_t i = 0; i < kPerThread; ++i)
        taken[size_t(t)].push_back(pool.allocate(32));
    });
    user.join();
  }
  std::set<void*> reused;
  for (const auto& own : taken)
    for (void* p : own) {
      EXPECT_EQ(dropped.count(p), 1u) << "a fresh node while freed ones were waiting";
      reused.insert(p);
    }
  EXPECT_EQ(reused.size(), dropped.size());
  EXPECT_EQ(pool.freeCount(), 0);
  EXPECT_EQ(pool.usedCount(), kPerThread * kThreads);
  for (void* p : made)
    pool.release(p);
  EXPECT_EQ(pool.usedCount(), 0);
}

// Threads making and dropping objects at once, some dropping what another made: every node the
// pool ever made is either out or free, never both, and the counts agree with the distinct nodes
// the threads saw.
TEST(KvGeHeapPool, ThreadsAtOnceKeepTheCountsOfTheNodesTheyShare) {
  KvGeHeapPool pool(24);
  constexpr int32_t kWorkers = 4, kRounds = 200, kBatch = 16;
  std::mutex seenLock;
  std::set<void*> seen;
  std::vector<void*> handedOver;
  std::vector<std::thread> workers;
  for (int32_t w = 0; w < kWorkers; ++w)
    workers.emplace_back([&] {
      std::vector<void*> mine;
      for (int32_t r = 0; r < kRounds; ++r) {
        for (int32_t i = 0; i < kBatch; ++i)
          mine.push_back(pool.allocate(24));
        {
          const std::lock_guard<std::mutex> hold(seenLock);
          seen.insert(mine.begin(), mine.end());
          // Half of every batch is dropped by whichever thread comes next.
          std::vector<void*> others;
          others.swap(handedOver);
          handedOver.assign(mine.begin(), mine.begin() + kBatch / 2);
          mine.erase(mine.begin(), mine.begin() + kBatch / 2);
          mine.insert(mine.end(), others.begin(), others.end());
        }
        for (void* p : mine)
          pool.release(p);
        mine.clear();
      }
    });
  for (std::thread& t : workers)
    t.join();
  EXPECT_EQ(pool.usedCount(), int32_t(handedOver.size()));
  for (void* p : handedOver)
    pool.release(p);
  EXPECT_EQ(pool.usedCount(), 0);
  EXPECT_EQ(pool.freeCount(), int32_t(seen.size()));
  // Every free node comes out once: no node sits on two lists.
  std::set<void*> again;
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(again.insert(pool.allocate(24)).second);
  EXPECT_EQ(again, seen);
  for (void* p : again)
    pool.release(p);
}

TEST(KvGeHeapPool, RegistryRejectsPoolsBeyondCapacity) {
  const int32_t before = kvgeRegisteredPoolCount();
  {
    std::vector<std::unique_ptr<KvGeHeapPool>> pools;
    for (int32_t i = before; i < kvgeHeapPoolCapacity + 2; ++i) {
      pools.push_back(std::make_unique<KvGeHeapPool>(8));
    }
    EXPECT_EQ(kvgeRegisteredPoolCount(), kvgeHeapPoolCapacity);
    EXPECT_TRUE(pools[pools.size() - 3]->isRegistered());
    KvGeHeapPool& extra = *pools.back();
    EXPECT_FALSE(extra.isRegistered());
    // An unregistered pool still serves its class.
    void* a = extra.allocate(8);
    extra.release(a);
    EXPECT_EQ(extra.allocate(8), a);
    extra.release(a);
  }
  EXPECT_EQ(kvgeRegisteredPoolCount(), before);
}

TEST(KvGePooled, ImplementationObjectsComeFromTheirClassPool) {
  KvGeHeapPool* pool = KvGePooled<TestArcImpl>::pool();
  EXPECT_EQ(KvGePooled<TestArcImpl>::pool(), pool);
  const int32_t used = pool->usedCount();
  void* first;
  {
    KvGeImplHolder<KvGeEntity2dImpl> holder(new TestArcImpl);
    first = holder.get();
    EXPECT_EQ(pool->usedCount(), used + 1);
  }
  EXPECT_EQ(pool->usedCount(), used);
  KvGeImplHolder<KvGeEntity2dImpl> again(new TestArcImpl);
  EXPECT_EQ(static_cast<void*>(again.get()), first);
  again.reset(again.get());  // the same object is kept, not deleted
  EXPECT_EQ(pool->usedCount(), used + 1);
  again.reset(nullptr);
  EXPECT_EQ(pool->usedCount(), used);
}

TEST(KvGePooled, ThrowingConstructorReturnsMemoryToPool) {
  KvGeHeapPool* pool = KvGePooled<TestArcImpl>::pool();
  const int32_t used = pool->usedCount(), freeNodes = pool->freeCount();
  EXPECT_EQ(errorRaisedBy([] { delete new TestArcImpl(true); }), eInvalidInput);
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_EQ(pool->freeCount(), std::max(freeNodes, 1));
}

TEST(KvGeStaticImpl, DeletingLeavesPoolsAlone) {
  KvGeHeapPool* pool = KvGePooled<TestArcImpl>::pool();
  const int32_t used = pool->usedCount(), freeNodes = pool->freeCount();
  alignas(KvGeStaticImpl<TestArcImpl>) unsigned char storage[sizeof(KvGeStaticImpl<TestArcImpl>)];
  auto* fixed = new (storage) KvGeStaticImpl<TestArcImpl>(TestArcImpl());
  {
    KvGeImplHolder<KvGeEntity2dImpl> holder(fixed);
    EXPECT_EQ(holder->kind(), kCircArc2d);
  }
  EXPECT_EQ(pool->usedCount(), used);
  EXPECT_EQ(pool->freeCount(), freeNodes);
}

TEST(KvGeNotImplemented, MissingOperationNamesMethodAndKind) {
  TestArcImpl arc;
  try {
    (void)arc.copy();
    FAIL() << "copy of an arc without it must throw";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
    EXPECT_EQ(
        e.description(),
        KvString(u"Not implemented yet method KvGeEntity2dImpl::copy for Ge type kCircArc2d"));
  }
  EXPECT_EQ(errorRaisedBy([&] { arc.moveBy(KvGeVector2d(1, 0)); }), eNotImplementedYet);
  {
    KvGeErrorRecorder recorder;  // a returning handler: the neutral result, no exception
    EXPECT_EQ(arc.copy(), nullptr);
    // Comparing is not missing in 2D: the base answers "not equal" without a report.
    EXPECT_FALSE(arc.isEqualTo(arc, kvgeDefaultTolerance));
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotImplementedYet);
  }
  // Another code from the handler passes through unchanged.
  const KvGeErrorHandlerFunc previous =
      kvgeSetErrorHandler([](KvResult) { throw KvError(eInvalidInput); });
  EXPECT_EQ(errorRaisedBy([&] { (void)arc.copy(); }), eInvalidInput);
  kvgeSetErrorHandler(previous);
}

TEST(KvGeEntityKind, Names) {
  struct Case {
    int32_t kind;
    const KvChar* name;
  };
  const Case cases[] = {
      {0, u"kEntity2d"},      {10, u"kCircArc2d"}, {25, u"kPlane"},
      {45, u"kTrimmedCrv2d"}, {67, u"kObject"},    {81, u"kSpunSurface"},
      {82, u"???"},           {90, u"???"},        {-1, u"???"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgeEntityKindName(c.kind), KvString(c.name)) << c.kind;
  EXPECT_TRUE(TestArcImpl().isOfKind(kEntity2d));
  EXPECT_FALSE(TestArcImpl().isOfKind(kCircArc3d));
  EXPECT_FALSE(kvReplayShouldRecord("closestpoint", nullptr));
}

}  // namespace

}  // namespace kvgeheappooltest
