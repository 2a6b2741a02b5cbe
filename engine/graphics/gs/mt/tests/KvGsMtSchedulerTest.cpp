// The regeneration scheduler: how a container's chain is dealt to the threads, how many threads
// an update gets, offers to idle threads, whole threaded updates, aborts and the end text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "KvGsMtChainFixture.h"
#include "KvGsMtQueue.h"
#include "KvGsMtQueueItem.h"
#include "KvGsMtScheduler.h"
#include "KvGsUpdateState.h"
#include "KvRuntimeInterfaces.h"
#include "KvThreadPool.h"

namespace {

// Records every update: how often each node of the main chain (and of a nested chain) was
// updated and by which thread; optionally pushes a nested chain when one node is updated.
class SchedRecordingHost : public KvGsMtSchedulerHost {
 public:
  SchedRecordingHost(const KvGsMtChainFixture& chain, uint32_t vectorizers)
      : vectorizers_(vectorizers), hits_(chain.size()), by_(chain.size()) {
    for (size_t i = 0; i < chain.size(); ++i) {
      index_[chain[i]] = i;
      by_[i].store(-1);
    }
  }
  bool acquireVectorizer(uint32_t t) override {
    if (t >= vectorizers_) return false;
    ++acquired;
    return true;
  }
  void releaseVectorizer(uint32_t) override { ++released; }
  void updateNode(uint32_t t, KvGsUpdateState* state, KvGsNode* node) override {
    if (state && state->depth() > 0) {
      nestedHits.fetch_add(1);
      return;
    }
    const auto it = index_.find(node);
    if (it == index_.end()) {
      strays.fetch_add(1);
      return;
    }
    hits_[it->second].fetch_add(1);
    by_[it->second].store(int32_t(t));
    if (nested && it->second == pushAt && scheduler)
      scheduler->pushNodesForThread(t, KvGsUpdateState::createNested(state), nested->first(), -1);
  }
  bool isAborted(uint32_t) override { return abort; }

  int32_t hits(size_t i) const { return hits_[i].load(); }
  int32_t by(size_t i) const { return by_[i].load(); }

  std::atomic<int32_t> acquired{0};
  std::atomic<int32_t> released{0};
  std::atomic<int32_t> nestedHits{0};
  std::atomic<int32_t> strays{0};
  bool abort = false;
  const KvGsMtChainFixture* nested = nullptr;
  size_t pushAt = 0;
  KvGsMtScheduler* scheduler = nullptr;

 private:
  uint32_t vectorizers_;
  std::unordered_map<const KvGsNode*, size_t> index_;
  std::vector<std::atomic<int32_t>> hits_;
  std::vector<std::atomic<int32_t>> by_;
};

class GsMtScheduler : public ::testing::Test {
 protected:
  void TearDown() override {
    if (poolModule_) poolModule_->destroyModule();
    kvrxSetThreadPoolSize(0);
  }
  KvRxThreadPoolService* pool(int32_t threads) {
    kvrxSetThreadPoolSize(threads);
    if (!poolModule_) poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
    return dynamic_cast<KvRxThreadPoolService*>(poolModule_);
  }
  KvRxModule* poolModule_ = nullptr;
};

// The regular (not single-thread) nodes a thread's queue holds, item by item.
std::vector<uint32_t> schedRunSizes(const KvGsMtQueue& queue) {
  std::vector<uint32_t> sizes;
  for (const auto& item : queue.snapshot())
    if (item->isNodes() && !item->isSingleThread()) sizes.push_back(item->size());
  return sizes;
}

bool schedHasStItem(const KvGsMtQueue& queue) {
  for (const auto& item : queue.snapshot())
    if (item->isSingleThread()) return true;
  return false;
}

std::set<size_t> schedEvery(size_t step, size_t count, size_t total) {
  std::set<size_t> picked;
  for (size_t i = 0; i < total && picked.size() < count; i += step)
    picked.insert(i);
  return picked;
}

TEST_F(GsMtScheduler, DealsAValidChainToTheThreads) {
  struct Case {
    size_t entities;
    uint32_t threads;
    std::set<size_t> singleThread;
    // Per thread: the run sizes its queue holds.
    std::vector<std::vector<uint32_t>> runs;
    bool thread0St;
    uint32_t idle;
  };
  const Case cases[] = {
      {100, 4, {}, {{25}, {25}, {25}, {25}}, false, 0},
      // 20 >= (100 / 4) / 2: thread 0 keeps to its single-thread-only nodes.
      {100, 4, schedEvery(5, 20, 100), {{}, {34}, {33}, {33}}, true, 0},
      // 5 < 12: thread 0 takes its share besides them.
      {100, 4, schedEvery(20, 5, 100), {{25}, {25}, {25}, {25}}, true, 0},
      {10, 4, {}, {{3}, {3}, {2}, {2}}, false, 0},
      // Two runs of one node: thread 2 and 3 start waiting.
      {2, 4, {}, {{1}, {1}, {}, {}}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.entities << " nodes, " << c.singleThread.size() << " single-thread-only");
    KvGsMtChainFixture chain(c.entities, c.singleThread);
    SchedRecordingHost host(chain, 64);
    KvGsMtScheduler sched(pool(8), &host);
    ASSERT_TRUE(sched.init(int32_t(c.threads), false, KvGsUpdateState::createNew(0), chain.first(),
                           int32_t(c.entities), int32_t(c.singleThread.size()), true));
    ASSERT_EQ(sched.threadCount(), c.threads);
    EXPECT_EQ(sched.expected(), int32_t(c.entities));
    uint32_t total = 0;
    for (uint32_t t = 0; t < c.threads; ++t) {
      EXPECT_EQ(schedRunSizes(sched.queueOf(t)), c.runs[t]) << "thread " << t;
      for (uint32_t n : schedRunSizes(sched.queueOf(t)))
        total += n;
      EXPECT_EQ(schedHasStItem(sched.queueOf(t)), t == 0 && c.thread0St) << "thread " << t;
      EXPECT_EQ(sched.record(t).waitFirst != 0, t >= c.threads - c.idle) << "thread " << t;
    }
    EXPECT_EQ(total, c.entities);
    EXPECT_EQ(sched.idleThreads(), c.idle);
  }
}

TEST_F(GsMtScheduler, ThreadCountFollowsLimitPoolAndVectorizers) {
  struct Case {
    int32_t limit;
    int32_t poolThreads;
    uint32_t vectorizers;
    bool used;
    uint32_t threads;
  };
  const Case cases[] = {
      {4, 8, 64, true, 4},  {4, 8, 2, true, 2},  {4, 8, 1, false, 1},
      {1, 8, 64, false, 0}, {8, 3, 64, true, 3}, {8, 1, 64, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", pool " << c.poolThreads
                                    << ", vectorizers " << c.vectorizers);
    KvGsMtChainFixture chain(12);
    SchedRecordingHost host(chain, c.vectorizers);
    {
      KvGsMtScheduler sched(pool(c.poolThreads), &host);
      EXPECT_EQ(
          sched.init(c.limit, false, KvGsUpdateState::createNew(0), chain.first(), 12, 0, true),
          c.used);
      EXPECT_EQ(sched.threadCount(), c.threads);
    }
    // Every vectorizer the view lent is given back when the scheduler goes.
    EXPECT_EQ(host.acquired.load(), host.released.load());
  }
}

TEST_F(GsMtScheduler, AnEmptyValidListOrNoPoolKeepsOneThread) {
  KvGsMtChainFixture chain(4);
  SchedRecordingHost host(chain, 64);
  KvGsMtScheduler empty(pool(8), &host);
  EXPECT_FALSE(empty.init(4, false, KvGsUpdateState::createNew(0), nullptr, 0, 0, true));
  KvGsMtScheduler noPool(nullptr, &host);
  EXPECT_FALSE(noPool.init(4, false, KvGsUpdateState::createNew(0), chain.first(), 4, 0, true));
}

TEST_F(GsMtScheduler, OffersAnItemToAsManyIdleThreadsAsItHasUnits) {
  struct Case {
    int32_t units;
    uint32_t receivers;
  };
  // One node dealt to thread 0 leaves threads 1-3 idle.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.units << " units");
    KvGsMtChainFixture chain(12);
    SchedRecordingHost host(chain, 64);
    KvGsMtScheduler sched(pool(8), &host);
    const auto root = KvGsUpdateState::createNew(0);
    ASSERT_TRUE(sched.init(4, false, root, chain.first(), 1, 0, true));
    ASSERT_EQ(sched.idleThreads(), 3u);
    const auto item = KvGsMtQueueNodes::createNew(root, chain[1], c.units, true);
    sched.pushItemToThread(0, item.get(), true);
    uint32_t got = 0;
    for (uint32_t t = 1; t < 4; ++t) {
      const auto items = sched.queueOf(t).snapshot();
      const bool has = !items.empty() && items.back().get() == item.get();
      EXPECT_EQ(has, t <= c.receivers) << "thread " << t;
      got += has ? 1 : 0;
    }
    EXPECT_EQ(got, c.receivers);
    EXPECT_EQ(sched.queueOf(0).snapshot().front().get(), item.get());
  }
  KvGsMtChainFixture chain(8);
  SchedRecordingHost host(chain, 64);
  KvGsMtScheduler busy(pool(8), &host);
  const auto root = KvGsUpdateState::createNew(0);
  ASSERT_TRUE(busy.init(2, false, root, chain.first(), 8, 0, true));
  EXPECT_FALSE(busy.offerToIdleThreads(KvGsMtQueueNodes::createNew(root, chain[0], 3, true).get()));
}

TEST_F(GsMtScheduler, PushedStatesAreSharedAmongIdleThreads) {
  struct Case {
    uint32_t states;
    int32_t dealt;  // top-level nodes dealt at the start: 1 leaves threads 1-3 idle
    std::vector<uint32_t> perThread;  // states held (reserved or queued) by threads 0-3
  };
  const Case cases[] = {
      {7, 1, {0, 3, 2, 2}},
      {2, 1, {0, 1, 1, 0}},
      {5, 4, {5, 0, 0, 0}},  // nobody idle: all go to the pusher
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.states << " states, " << c.dealt << " dealt");
    KvGsMtChainFixture chain(4);
    SchedRecordingHost host(chain, 64);
    KvGsMtScheduler sched(pool(8), &host);
    const auto root = KvGsUpdateState::createNew(0);
    ASSERT_TRUE(sched.init(4, false, root, chain.first(), c.dealt, 0, true));
    KvGsUpdateStateList states;
    std::set<const KvGsUpdateState*> made;
    for (uint32_t i = 0; i < c.states; ++i) {
      states.push_back(KvGsUpdateState::createNested(root.get()));
      made.insert(states.back().get());
    }
    sched.pushStatesForThread(0, states);
    std::set<const KvGsUpdateState*> seen;
    for (uint32_t t = 0; t < 4; ++t) {
      uint32_t held = 0;
      KvSmartPtr<KvGsUpdateState> state;
      KvGsNode* node = nullptr;
      bool stateOnly = false;
      // Reserved first, then the queue: only the states, not thread 0's dealt run.
      while (sched.record(t).takeReserved(state, node, stateOnly)) {
        if (stateOnly && !node) {
          EXPECT_TRUE(seen.insert(state.get()).second) << "a state handed out twice";
          ++held;
        }
        if (held > c.states + 4) break;
      }
      EXPECT_EQ(held, c.perThread[t]) << "thread " << t;
    }
    EXPECT_EQ(seen, made);
  }
}

TEST_F(GsMtScheduler, ASearchingThreadTakesOverTheRunsOfBusyOnes) {
  KvGsMtChainFixture chain(10);
  SchedRecordingHost host(chain, 64);
  KvGsMtScheduler sched(pool(8), &host);
  const auto root = KvGsUpdateState::createNew(0);
  ASSERT_TRUE(sched.init(2, false, root, chain.first(), 10, 0, true));
  // Thread 1 has done its half.
  sched.queueOf(1).removeAt(0);
  const KvSmartPtr<KvGsMtQueueItem> busyRun = sched.queueOf(0).snapshot().front();
  ASSERT_FALSE(busyRun->isShared());
  std::vector<size_t> order;
  KvSmartPtr<KvGsUpdateState> state;
  KvGsNode* node = nullptr;
  bool stateOnly = false;
  ASSERT_TRUE(sched.nextWork(1, state, node, stateOnly));
  order.push_back(chain.indexOf(node));
  EXPECT_TRUE(busyRun->isShared()) << "a run given to another thread is never split again";
  EXPECT_EQ(sched.queueOf(1).snapshot().front().get(), busyRun.get());
  EXPECT_FALSE(sched.record(1).searching.load());
  // Both threads now take from the one run until it is done.
  for (int i = 0; i < 20; ++i) {
    const uint32_t t = uint32_t(i % 2);
    if (!sched.nextWork(t, state, node, stateOnly)) continue;
    order.push_back(chain.indexOf(node));
  }
  EXPECT_EQ(order, kvgsMtIndexRun(0, 5));
}

struct SchedRunCase {
  size_t entities;
  uint32_t threads;
  std::set<size_t> singleThread;
  size_t nested;  // nodes of a nested chain pushed while node pushAt is updated
  bool listValid;
};

TEST_F(GsMtScheduler, ThreadedUpdateHandlesEveryNodeOnceAndEnds) {
  const SchedRunCase cases[] = {
      {100, 4, {}, 0, true},
      {100, 4, schedEvery(5, 20, 100), 0, true},
      {300, 4, schedEvery(7, 10, 300), 60, true},
      {3, 4, {}, 40, true},
      {150, 3, {1, 2, 3}, 25, false},
  };
  for (const SchedRunCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entities << " nodes on " << c.threads << " threads, "
                                    << c.nested << " nested, valid " << c.listValid);
    KvGsMtChainFixture chain(c.entities, c.singleThread);
    KvGsMtChainFixture nested(c.nested);
    SchedRecordingHost host(chain, 64);
    KvGsMtScheduler sched(pool(8), &host);
    host.scheduler = &sched;
    if (c.nested) {
      host.nested = &nested;
      host.pushAt = 1;
    }
    const auto root = KvGsUpdateState::createNew(0);
    ASSERT_TRUE(sched.init(int32_t(c.threads), false, root, chain.first(), int32_t(c.entities),
                           int32_t(c.singleThread.size()), c.listValid));
    ASSERT_EQ(sched.threadCount(), c.threads);
    if (!c.listValid) {
      // The rebuild's nodes, published by thread 0 before the others start.
      sched.pushStNodes(root, chain.first());
      sched.pushNodesForThread(0, root, chain.first(), int32_t(c.entities));
    }
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < c.threads; ++t)
      workers.emplace_back([&sched, t] { sched.runThread(t); });
    for (auto& w : workers)
      w.join();
    EXPECT_TRUE(sched.isFinished());
    for (size_t i = 0; i < c.entities; ++i) {
      EXPECT_EQ(host.hits(i), 1) << "node " << i;
      if (c.singleThread.count(i)) EXPECT_EQ(host.by(i), 0) << "node " << i;
    }
    EXPECT_EQ(host.nestedHits.load(), int32_t(c.nested));
    EXPECT_EQ(host.strays.load(), 0);
    EXPECT_EQ(sched.processed(), int32_t(c.entities));
    for (uint32_t t = 0; t < c.threads; ++t)
      EXPECT_EQ(sched.record(t).endFlags, 8u) << t;
    ASSERT_NE(sched.mainEvent(), nullptr);
    sched.mainEvent()->wait();  // set by the last thread out
  }
}

TEST_F(GsMtScheduler, AnAbortDropsTheRunsAndCountsThemProcessed) {
  KvGsMtChainFixture chain(100);
  SchedRecordingHost host(chain, 64);
  host.abort = true;
  KvGsMtScheduler sched(pool(8), &host);
  ASSERT_TRUE(sched.init(4, false, KvGsUpdateState::createNew(0), chain.first(), 100, 0, true));
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < 4; ++t)
    workers.emplace_back([&sched, t] { sched.runThread(t); });
  for (auto& w : workers)
    w.join();
  for (size_t i = 0; i < chain.size(); ++i)
    EXPECT_EQ(host.hits(i), 0) << "node " << i;
  EXPECT_EQ(sched.processed(), 100);
}

TEST(GsMtSchedulerText, EndTextNamesThreadsAndMissingNodes) {
  const std::string incomplete = "Incomplete MT update: ";
  struct Case {
    uint32_t threads;
    std::string threadText;
    bool aborted;
    int32_t expected, entities, processed;
    std::string text;
  };
  const Case cases[] = {
      {3, "", false, 120, 120, 115,
       "NUMVECT=3priority={0} " + incomplete +
           "5 entities are not processed. Top level nodes: 120, processed: 115. \n"},
      {3, "", false, 40, 42, 40, ""},
      {3, "", true, 120, 120, 115, ""},
      {2, "thread 1 failed\n", true, 9, 9, 1, "NUMVECT=2thread 1 failed\n"},
      {4, "x\n", false, 9, 10, 7,
       "NUMVECT=4x\npriority={0} " + incomplete +
           "2 entities are not processed. Top level nodes: 10, processed: 7. \n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvGsMtScheduler::diagnosticsText(c.threads, c.threadText, c.aborted, c.expected,
                                               c.entities, c.processed),
              c.text);
}

}  // namespace
