#include <gtest/gtest.h>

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

}  // namespace kvthreadpooltest
