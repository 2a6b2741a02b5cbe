#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"
#include "KvThreadRegistry.h"

namespace kvthreadpooltest {

// Counts its runs by argument and notes the threads it ran on.
class CountingAtom : public KvApcAtom {
 public:
  void run(intptr_t argument) override {
    runs[size_t(argument)].fetch_add(1);
    const std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
  }
  std::atomic<int> runs[64] = {};
  std::mutex lock;
  std::set<std::thread::id> threads;
};

class ThrowingAtom : public KvApcAtom {
 public:
  void run(intptr_t) override { throw 1; }
};

TEST(KvThreadPool, EveryQueuedAtomRunsOnceOnThePoolsThreads) {
  kvrxSetThreadPoolSize(3);
  KvRxModule* module = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
  auto* pool = dynamic_cast<KvRxThreadPoolService*>(module);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->threadCount(), 3);
  KvStaticRxObject<CountingAtom> atom;
  {
    const KvSmartPtr<KvApcQueue> queue = pool->newQueue(4);
    EXPECT_EQ(kvrxActiveThreads().activeCount.load(), 2) << "workers switch the locks on";
    for (intptr_t i = 0; i < 64; ++i)
      queue->queueRun(&atom, i);
    queue->wait();
    for (int i = 0; i < 64; ++i)
      EXPECT_EQ(atom.runs[i].load(), 1) << i;
    EXPECT_EQ(atom.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(atom.threads.size(), 4u);
  }
  EXPECT_EQ(kvrxActiveThreads().activeCount.load(), 1);
  module->destroyModule();
  kvrxSetThreadPoolSize(0);
}

TEST(KvThreadPool, AnAtomThatThrowsDoesNotStopTheQueue) {
  KvRxModule* module = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
  auto* pool = dynamic_cast<KvRxThreadPoolService*>(module);
  ASSERT_NE(pool, nullptr);
  EXPECT_GE(pool->threadCount(), 1);
  KvStaticRxObject<ThrowingAtom> bad;
  KvStaticRxObject<CountingAtom> good;
  const KvSmartPtr<KvApcQueue> queue = pool->newQueue(2);
  queue->queueRun(&bad, 0);
  queue->queueRun(&good, 1);
  queue->wait();
  EXPECT_EQ(good.runs[1].load(), 1);
  module->destroyModule();
}

// The processors offered are the calling thread's affinity: a thread confined to one of them
// is offered one, and a thread as the test started it as many as its mask holds.
TEST(KvThreadPool, TheProcessorsOfferedAreThoseTheThreadMayRunOn) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(kvrxOfferedProcessors(), CPU_COUNT(&mask));
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &mask))
    ++first;
  ASSERT_LT(first, CPU_SETSIZE);
  int32_t confined = 0;
  std::thread one([&] {
    cpu_set_t single;
    CPU_ZERO(&single);
    CPU_SET(first, &single);
    if (sched_setaffinity(0, sizeof single, &single) == 0) confined = kvrxOfferedProcessors();
  });
  one.join();
  EXPECT_EQ(confined, 1);
}

// A size set while the module is made does not become its default: cleared, the size goes back
// to the processors offered.
TEST(KvThreadPool, ClearingTheSizeRestoresTheProcessorsOffered) {
  const int32_t offered = std::min(kvrxOfferedProcessors(), 64);
  struct Case {
    int32_t set;
    int32_t offers;
  } cases[] = {{1, 1}, {3, 3}, {64, 64}, {65, 64}, {0, offered}, {-2, offered}};
  kvrxSetThreadPoolSize(offered == 1 ? 2 : 1);
  KvRxModule* module = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
  auto* pool = dynamic_cast<KvRxThreadPoolService*>(module);
  ASSERT_NE(pool, nullptr);
  for (const Case& c : cases) {
    kvrxSetThreadPoolSize(c.set);
    EXPECT_EQ(pool->threadCount(), c.offers) << "size set " << c.set;
  }
  module->destroyModule();
  kvrxSetThreadPoolSize(0);
}

// A pool module made and destroyed with the test, its threads joined with it.
class PoolScope {
 public:
  PoolScope() : module_(kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName))) {}
  ~PoolScope() { module_->destroyModule(); }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
  KvRxThreadPoolService* pool() const { return dynamic_cast<KvRxThreadPoolService*>(module_); }
  KvRxModule* module() const { return module_; }

 private:
  KvRxModule* module_;
};

// Blocks on an event until the test lets it go, then notes the thread it ran on.
struct GatedCall {
  KvRxPoolEvent* gate = nullptr;
  std::atomic<uint32_t> ranOn{0};
  std::atomic<int> calls{0};
  static void run(void* data) {
    auto* call = static_cast<GatedCall*>(data);
    if (call->gate) call->gate->wait();
    call->ranOn.store(kvrxCurrentThreadId());
    call->calls.fetch_add(1);
  }
};

TEST(KvThreadPool, APoolThreadRunsOneCallAtATimeAndReportsItsId) {
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  const KvSmartPtr<KvRxPoolEvent> gate = pool->newEvent();
  const KvSmartPtr<KvRxPoolThread> thread = pool->newThread();
  ASSERT_TRUE(thread && gate);
  EXPECT_NE(thread->threadId(), 0u);
  EXPECT_NE(thread->threadId(), kvrxCurrentThreadId());
  GatedCall call;
  call.gate = gate.get();
  ASSERT_TRUE(thread->runAsync(&GatedCall::run, &call));
  EXPECT_FALSE(thread->runAsync(&GatedCall::run, &call)) << "a call is still running";
  EXPECT_FALSE(thread->runAsync(nullptr, &call));
  gate->set();
  thread->wait();
  EXPECT_EQ(call.calls.load(), 1);
  EXPECT_EQ(call.ranOn.load(), thread->threadId());
  ASSERT_TRUE(thread->runAsync(&GatedCall::run, &call)) << "the call ended: the thread takes another";
  thread->wait();
  EXPECT_EQ(call.calls.load(), 2);
  thread->wait();  // nothing runs: returns at once
}

// Threads are made when more are lent at once than before, lent again once given back, and
// joined when the module unloads.
TEST(KvThreadPool, ThreadsAreMadeOnceAndLentAgain) {
  if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "three threads at once are needed";
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(kvrxThreadPoolThreadsMade(scope.module()), 0);
  uint32_t first = 0;
  {
    const KvSmartPtr<KvRxPoolThread> a = pool->newThread();
    ASSERT_TRUE(a);
    first = a->threadId();
  }
  const KvSmartPtr<KvRxPoolThread> again = pool->newThread();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->threadId(), first);
  EXPECT_EQ(kvrxThreadPoolThreadsMade(scope.module()), 1);
  {
    const KvSmartPtr<KvRxPoolThread> second = pool->newThread();
    ASSERT_TRUE(second);
    EXPECT_NE(second->threadId(), first);
    EXPECT_EQ(kvrxThreadPoolThreadsMade(scope.module()), 2);
  }
  {
    // A queue's threads come from the same threads and go back to them.
    const KvSmartPtr<KvApcQueue> queue = pool->newQueue(2);
    queue->wait();
  }
  EXPECT_EQ(kvrxThreadPoolThreadsMade(scope.module()), 3) << "one lent, two in the queue";
  scope.module()->onUnload();
  EXPECT_EQ(kvrxThreadPoolThreadsMade(scope.module()), 1) << "the idle threads are joined";
  scope.module()->onLoad();
}

// The pool runs no more threads at once than the machine has, whatever size it was set to offer.
TEST(KvThreadPool, LendingStopsAtTheHardwareThreads) {
  kvrxSetThreadPoolSize(64);
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  kvrxSetThreadPoolSize(0);
  const int hardware = std::clamp(int(std::thread::hardware_concurrency()), 1, 64);
  std::vector<KvSmartPtr<KvRxPoolThread>> lent;
  std::set<uint32_t> ids;
  for (int i = 0; i < hardware; ++i) {
    lent.push_back(pool->newThread());
    ASSERT_TRUE(lent.back()) << i;
    ids.insert(lent.back()->threadId());
  }
  EXPECT_EQ(ids.size(), size_t(hardware));
  EXPECT_FALSE(pool->newThread());
  // A queue that gets no thread still runs what it is given, on the thread that waits.
  KvStaticRxObject<CountingAtom> atom;
  {
    const KvSmartPtr<KvApcQueue> queue = pool->newQueue(3);
    for (intptr_t i = 0; i < 5; ++i)
      queue->queueRun(&atom, i);
    queue->wait();
  }
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(atom.runs[i].load(), 1) << i;
  EXPECT_EQ(atom.threads.count(std::this_thread::get_id()), 1u);
  const KvSmartPtr<KvRxPoolThreadGroup> group = pool->newThreadGroup(2);
  EXPECT_FALSE(group->isUsable());
  EXPECT_FALSE(group->runRange(&atom, 0, 1));
  lent.pop_back();
  EXPECT_TRUE(pool->newThread()) << "a thread given back is lent again";
}

constexpr int kEventRounds = 200;

// Two threads take turns through two events: were a wait to return before its event is set,
// a thread would see the counter of the other's turn.
TEST(KvThreadPool, EventsHoldAWaitingThreadUntilTheyAreSet) {
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  struct Turns {
    KvSmartPtr<KvRxPoolEvent> ping, pong;
    std::atomic<int> counter{0};
    std::atomic<int> outOfTurn{0};
    static void worker(void* data) {
      auto* t = static_cast<Turns*>(data);
      for (int i = 0; i < kEventRounds; ++i) {
        t->ping->wait();
        t->ping->reset();
        if (t->counter.load() != 2 * i + 1) t->outOfTurn.fetch_add(1);
        t->counter.fetch_add(1);
        t->pong->set();
      }
    }
  } turns;
  turns.ping = pool->newEvent();
  turns.pong = pool->newEvent();
  const KvSmartPtr<KvRxPoolThread> thread = pool->newThread();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread->runAsync(&Turns::worker, &turns));
  int mainOutOfTurn = 0;
  for (int i = 0; i < kEventRounds; ++i) {
    turns.counter.fetch_add(1);
    turns.ping->set();
    turns.pong->wait();
    turns.pong->reset();
    if (turns.counter.load() != 2 * i + 2) ++mainOutOfTurn;
  }
  thread->wait();
  EXPECT_EQ(turns.outOfTurn.load(), 0);
  EXPECT_EQ(mainOutOfTurn, 0);
  EXPECT_EQ(turns.counter.load(), 2 * kEventRounds);
  // An event set before the wait lets it through at once, and stays set for the next.
  turns.ping->set();
  turns.ping->wait();
  turns.ping->wait();
}

TEST(KvThreadPool, TheIdentityQueriesAgreeOnlyOnTheMainThread) {
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->mainThreadId(), pool->currentThreadId());
  struct Probe {
    KvRxThreadPoolService* pool;
    std::atomic<int> agreed{-1};
    static void run(void* data) {
      auto* p = static_cast<Probe*>(data);
      p->agreed.store(p->pool->mainThreadId() == p->pool->currentThreadId() ? 1 : 0);
    }
  } onPool{pool}, onOther{pool};
  const KvSmartPtr<KvRxPoolThread> thread = pool->newThread();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread->runAsync(&Probe::run, &onPool));
  thread->wait();
  std::thread other([&] { Probe::run(&onOther); });
  other.join();
  EXPECT_EQ(onPool.agreed.load(), 0);
  EXPECT_EQ(onOther.agreed.load(), 0);
}

TEST(KvThreadPool, AGroupRunsEachParameterOfItsRunOnce) {
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  struct Case {
    int32_t threads;
    intptr_t first;
    int32_t count;
    bool accepted;
  } cases[] = {{3, 5, 7, true}, {1, 0, 4, true}, {4, 20, 0, true}, {2, 3, -1, false}};
  for (const Case& c : cases) {
    KvStaticRxObject<CountingAtom> atom;
    const KvSmartPtr<KvRxPoolThreadGroup> group = pool->newThreadGroup(c.threads);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isUsable()) << c.threads;
    EXPECT_EQ(group->runRange(&atom, c.first, c.count), c.accepted) << c.first;
    group->wait();
    for (intptr_t p = 0; p < 64; ++p) {
      const bool inRun = p >= c.first && p < c.first + (c.accepted ? c.count : 0);
      EXPECT_EQ(atom.runs[p].load(), inRun ? 1 : 0) << "threads " << c.threads << " parameter " << p;
    }
    EXPECT_EQ(atom.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(atom.threads.size(), size_t(c.threads));
  }
}

TEST(KvThreadPool, TheSecondCountIsTheMachinesHardwareThreads) {
  PoolScope scope;
  KvRxThreadPoolService* pool = scope.pool();
  ASSERT_NE(pool, nullptr);
  const int32_t hardware = int32_t(std::thread::hardware_concurrency());
  EXPECT_EQ(pool->hardwareThreadCount(), std::clamp(hardware, 1, 64));
}

}  // namespace kvthreadpooltest
