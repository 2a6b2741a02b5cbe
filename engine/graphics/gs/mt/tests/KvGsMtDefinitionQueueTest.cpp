// Work pushed for the states of a shared block definition that several threads regenerate: the
// items are shared, enter the definition's queue and the queues of the definitions of the
// state's ancestors, so that any thread reaching the definition can help; a definition without
// the multithreaded bit keeps no items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvGsBlockNodes.h"
#include "KvGsMtChainFixture.h"
#include "KvGsMtQueue.h"
#include "KvGsMtQueueItem.h"
#include "KvGsMtScheduler.h"
#include "KvGsUpdateState.h"
#include "KvRuntimeInterfaces.h"
#include "KvThreadPool.h"

namespace {

class DefQueueHost : public KvGsMtSchedulerHost {
 public:
  bool acquireVectorizer(uint32_t) override { return true; }
  void releaseVectorizer(uint32_t) override {}
  void updateNode(uint32_t, KvGsUpdateState*, KvGsNode*) override {}
};

// A definition with its own queue; multithreaded or not.
struct DefQueueDefinition {
  explicit DefQueueDefinition(bool multithreaded)
      : definition(KvGsSharedRefDefinition::createNew()) {
    queue = KvGsMtQueue::createNew();
    definition->assignMtQueue(queue.get());
    if (multithreaded) definition->mtFlags().fetch_or(KvGsSharedRefDefinition::kMultithreaded);
  }
  ~DefQueueDefinition() { definition->release(); }
  DefQueueDefinition(const DefQueueDefinition&) = delete;
  DefQueueDefinition& operator=(const DefQueueDefinition&) = delete;
  KvGsSharedRefDefinition* definition;
  KvSmartPtr<KvGsMtQueue> queue;
};

bool defQueueHolds(const KvGsMtQueue& queue, const KvGsMtQueueItem* item) {
  const auto items = queue.snapshot();
  return std::any_of(items.begin(), items.end(),
                     [item](const auto& held) { return held.get() == item; });
}

class GsMtDefinitionQueue : public ::testing::Test {
 protected:
  void TearDown() override {
    if (poolModule_) poolModule_->destroyModule();
    kvrxSetThreadPoolSize(0);
  }
  // A scheduler of two threads, both busy with a dealt chain: nobody is idle to share with.
  std::unique_ptr<KvGsMtScheduler> busyScheduler() {
    kvrxSetThreadPoolSize(8);
    if (!poolModule_) poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
    auto sched = std::make_unique<KvGsMtScheduler>(
        dynamic_cast<KvRxThreadPoolService*>(poolModule_), &host_);
    EXPECT_TRUE(sched->init(2, false, root_, dealt_.first(), 8, 0, true));
    EXPECT_EQ(sched->idleThreads(), 0u);
    return sched;
  }

  KvRxModule* poolModule_ = nullptr;
  DefQueueHost host_;
  KvGsMtChainFixture dealt_{8};
  KvGsMtChainFixture nested_{6};
  KvSmartPtr<KvGsUpdateState> root_ = KvGsUpdateState::createNew(0);
};

TEST_F(GsMtDefinitionQueue, PushedNodesEnterTheDefinitionAndItsAncestorsQueues) {
  struct Case {
    bool multithreaded, outerMultithreaded;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "definition " << c.multithreaded << ", outer " << c.outerMultithreaded);
    auto sched = busyScheduler();
    DefQueueDefinition outer(c.outerMultithreaded), inner(c.multithreaded);
    const auto outerState = root_->createForNested(nullptr);
    outerState->assignSharedDefinition(outer.definition);
    const auto innerState = outerState->createForNested(nullptr);
    innerState->assignSharedDefinition(inner.definition);
    sched->pushNodesForThread(1, innerState, nested_.first(), 6);
    const KvSmartPtr<KvGsMtQueueItem> pushed = sched->queueOf(1).snapshot().front();
    EXPECT_EQ(pushed->size(), 6u);
    EXPECT_EQ(pushed->isShared(), c.multithreaded);
    EXPECT_EQ(defQueueHolds(*inner.queue, pushed.get()), c.multithreaded);
    // The outer definition's queue hears of it only through a multithreaded inner one.
    EXPECT_EQ(defQueueHolds(*outer.queue, pushed.get()), c.multithreaded && c.outerMultithreaded);
  }
}

TEST_F(GsMtDefinitionQueue, PushedStatesAreGroupedByDefinition) {
  auto sched = busyScheduler();
  DefQueueDefinition a(true), b(true);
  KvGsUpdateStateList states;
  std::vector<KvGsUpdateState*> ofA, ofB, plain;
  for (int i = 0; i < 7; ++i) {
    states.push_back(root_->createForNested(nullptr));
    if (i % 3 == 0) {
      states.back()->assignSharedDefinition(a.definition);
      ofA.push_back(states.back().get());
    } else if (i % 3 == 1) {
      states.back()->assignSharedDefinition(b.definition);
      ofB.push_back(states.back().get());
    } else {
      plain.push_back(states.back().get());
    }
  }
  sched->pushStatesForThread(0, states);
  // Nobody idle: one item per definition and one of the rest, all at the end of thread 0's
  // queue; each definition's item also in its own queue, shared.
  std::vector<KvSmartPtr<KvGsMtQueueItem>> stateItems;
  for (const auto& item : sched->queueOf(0).snapshot())
    if (!item->isNodes()) stateItems.push_back(item);
  ASSERT_EQ(stateItems.size(), 3u);
  std::vector<uint32_t> sizes;
  for (const auto& item : stateItems)
    sizes.push_back(item->size());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 2, 3}));
  for (const auto& item : stateItems) {
    const bool inA = defQueueHolds(*a.queue, item.get());
    const bool inB = defQueueHolds(*b.queue, item.get());
    EXPECT_FALSE(inA && inB);
    EXPECT_EQ(item->isShared(), inA || inB);
    // The states of an item are those of its definition, or those of none.
    std::vector<KvGsUpdateState*> held;
    KvGsNode* node = nullptr;
    KvSmartPtr<KvGsUpdateState> state;
    for (int pops = 0; pops < 10; ++pops) {
      const bool finished = item->pop(node, state);
      if (state) held.push_back(state.get());
      if (finished) break;
    }
    std::sort(held.begin(), held.end());
    std::vector<KvGsUpdateState*> expected = inA ? ofA : inB ? ofB : plain;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
  }
}

// The definitions' items go round the recipients until every one is given: with three idle
// threads and a pusher that is busy, five definitions give two, two and one, and the pusher
// keeps none.
TEST_F(GsMtDefinitionQueue, DefinitionItemsGoRoundTheIdleThreadsUntilAllAreGiven) {
  kvrxSetThreadPoolSize(8);
  if (!poolModule_) poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
  KvGsMtScheduler sched(dynamic_cast<KvRxThreadPoolService*>(poolModule_), &host_);
  // One node dealt to thread 0 keeps it busy; threads 1 to 3 start idle.
  ASSERT_TRUE(sched.init(4, false, root_, dealt_.first(), 1, 0, true));
  ASSERT_EQ(sched.idleThreads(), 3u);
  std::vector<std::unique_ptr<DefQueueDefinition>> definitions;
  KvGsUpdateStateList states;
  for (int i = 0; i < 5; ++i) {
    definitions.push_back(std::make_unique<DefQueueDefinition>(true));
    states.push_back(root_->createForNested(nullptr));
    states.back()->assignSharedDefinition(definitions.back()->definition);
  }
  sched.pushStatesForThread(0, states);
  const std::vector<uint32_t> want = {0, 2, 2, 1};
  for (uint32_t t = 0; t < 4; ++t) {
    uint32_t held = 0;
    KvSmartPtr<KvGsUpdateState> state;
    KvGsNode* node = nullptr;
    bool stateOnly = false;
    for (int turns = 0; turns < 16 && sched.record(t).takeReserved(state, node, stateOnly);
         ++turns)
      if (stateOnly && !node) ++held;
    EXPECT_EQ(held, want[t]) << "thread " << t;
  }
}

TEST_F(GsMtDefinitionQueue, AnItemPushedUnderADefinitionStateEntersItsQueueAtTheFront) {
  auto sched = busyScheduler();
  DefQueueDefinition d(true);
  const auto state = root_->createForNested(nullptr);
  state->assignSharedDefinition(d.definition);
  const auto earlier = KvGsMtQueueNodes::createNew(state, nested_[0], 2, true);
  d.queue->insertItem(earlier.get(), false);
  const auto run = KvGsMtQueueNodesDyn::createNew(state, nested_[2], 3, true);
  sched->pushItemToThread(0, run.get(), true, state.get());
  EXPECT_EQ(sched->queueOf(0).snapshot().front().get(), run.get());
  EXPECT_EQ(d.queue->snapshot().front().get(), run.get());
  EXPECT_EQ(d.queue->itemCount(), 2u);
}

}  // namespace
