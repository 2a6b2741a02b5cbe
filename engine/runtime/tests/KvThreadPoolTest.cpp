#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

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

}  // namespace kvthreadpooltest
