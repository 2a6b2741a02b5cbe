// A regeneration thread's queue: the order items are taken in, items shared between queues,
// what is removed on the way, the copies and searches the scheduler makes, and the dump of what
// a thread left undone.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvGsMtChainFixture.h"
#include "KvGsMtQueue.h"
#include "KvGsMtQueueItem.h"
#include "KvGsNode.h"
#include "KvGsUpdateState.h"
#include "KvResult.h"
#include "KvString.h"

namespace kvgsmtqueuetest {

std::vector<const KvGsMtQueueItem*> itemsOf(const KvGsMtQueue& queue) {
  std::vector<const KvGsMtQueueItem*> items;
  for (const KvSmartPtr<KvGsMtQueueItem>& item : queue.snapshot())
    items.push_back(item.get());
  return items;
}

// The line printf writes, widened: the expected dump is formatted apart from the code under test.
std::u16string printed(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return std::u16string(buffer, buffer + std::string(buffer).size());
}

TEST(KvGsMtQueue, TakesNodesThenStatesFromTheFrontRemovingWhatIsDone) {
  KvGsMtChainFixture chain(6, {1});
  const auto state = KvGsUpdateState::createNew(0);
  const auto other0 = KvGsUpdateState::createNew(0);
  const auto other1 = KvGsUpdateState::createNew(0);
  const auto queue = KvGsMtQueue::createNew();
  EXPECT_FALSE(queue->hasWork());
  // In front a drained run that gave its state up already and one that still holds it; then a
  // run of 3 (one of them thread 0's), two states, a run of 2.
  const auto stateless = KvGsMtQueueNodes::createNew(nullptr, chain[5], 0, false);
  const auto drained = KvGsMtQueueNodes::createNew(state, chain[5], 0, false);
  const auto run = KvGsMtQueueNodes::createNew(state, chain[0], 3, false);
  const auto states = KvGsMtQueueStates::createNew({other0, other1}, false);
  const auto tail = KvGsMtQueueNodes::createNew(state, chain[3], 2, false);
  queue->insertItem(run.get(), false);
  queue->insertItem(states.get(), false);
  queue->insertItem(tail.get(), false);
  queue->insertItem(drained.get(), true);
  queue->insertItem(stateless.get(), true);
  EXPECT_TRUE(queue->hasWork());
  struct Unit {
    size_t node;  // chain.size(): none
    const KvGsUpdateState* state;
    bool stateOnly;
    size_t itemsLeft;
  };
  // The drained run without a state is dropped on the way; the one with a state hands it out
  // alone, as the end of its run, not as a state to continue.
  const size_t none = chain.size();
  const Unit expected[] = {{none, state.get(), false, 3}, {0, state.get(), false, 3},
                           {2, state.get(), false, 2},    {none, other1.get(), true, 2},
                           {none, other0.get(), true, 1}, {3, state.get(), false, 1},
                           {4, state.get(), false, 0}};
  for (const Unit& u : expected) {
    KvSmartPtr<KvGsUpdateState> got;
    KvGsNode* node = nullptr;
    bool stateOnly = true;
    ASSERT_TRUE(queue->takeNext(got, node, stateOnly));
    EXPECT_EQ(chain.indexOf(node), u.node);
    EXPECT_EQ(got.get(), u.state);
    EXPECT_EQ(stateOnly, u.stateOnly);
    EXPECT_EQ(queue->itemCount(), u.itemsLeft) << "after node " << u.node;
  }
  KvSmartPtr<KvGsUpdateState> got;
  KvGsNode* node = nullptr;
  bool stateOnly = true;
  EXPECT_FALSE(queue->takeNext(got, node, stateOnly));
  EXPECT_FALSE(stateOnly);
  EXPECT_TRUE(queue->isEmpty());
}

TEST(KvGsMtQueue, ItemsGoInAtTheFrontTheEndOrAfterTheSingleThreadItems) {
  KvGsMtChainFixture chain(4, {0, 2});
  const auto state = KvGsUpdateState::createNew(0);
  const auto st1 = KvGsStNodes::createNew(state, chain[0]);
  const auto st2 = KvGsStNodes::createNew(state, chain[2]);
  const auto a = KvGsMtQueueNodes::createNew(state, chain[0], 4, false);
  const auto b = KvGsMtQueueStates::createNew({state}, false);
  const auto c = KvGsMtQueueNodes::createNew(state, chain[1], 2, false);
  ASSERT_TRUE(st1 && st2);
  struct Case {
    std::vector<KvGsMtQueueItem*> before;
    std::vector<KvGsMtQueueItem*> after;  // after c is inserted behind the single-thread items
  } cases[] = {
      {{}, {c.get()}},
      {{st1.get(), st2.get(), a.get()}, {st1.get(), st2.get(), c.get(), a.get()}},
      {{st1.get()}, {st1.get(), c.get()}},
      {{a.get(), st1.get()}, {c.get(), a.get(), st1.get()}},
      {{b.get(), st1.get()}, {c.get(), b.get(), st1.get()}},
  };
  for (const Case& k : cases) {
    const auto queue = KvGsMtQueue::createNew();
    for (KvGsMtQueueItem* item : k.before)
      queue->insertItem(item, false);
    queue->resetHasWork();
    queue->insertAfterStItems(c.get());
    EXPECT_TRUE(queue->hasWork());
    EXPECT_EQ(itemsOf(*queue), std::vector<const KvGsMtQueueItem*>(k.after.begin(), k.after.end()));
    queue->insertItem(b.get(), true);
    EXPECT_EQ(itemsOf(*queue).front(), b.get());
  }
}

TEST(KvGsMtQueue, CopyingSharesTheSourcesNonEmptyItems) {
  KvGsMtChainFixture chain(4);
  const auto state = KvGsUpdateState::createNew(0);
  const auto a = KvGsMtQueueNodes::createNew(state, chain[0], 2, false);
  const auto empty = KvGsMtQueueNodes::createNew(state, chain[0], 0, false);
  const auto b = KvGsMtQueueStates::createNew({state}, false);
  const auto c = KvGsMtQueueNodes::createNew(state, chain[2], 2, false);
  struct Case {
    std::vector<KvGsMtQueueItem*> source;
    bool atFront;
    bool copies;
    std::vector<const KvGsMtQueueItem*> destination;  // it held c alone
  } cases[] = {
      {{a.get(), empty.get(), b.get()}, true, true, {a.get(), b.get(), c.get()}},
      {{a.get(), empty.get(), b.get()}, false, true, {c.get(), a.get(), b.get()}},
      {{b.get(), a.get()}, true, true, {b.get(), a.get(), c.get()}},
      {{empty.get()}, true, false, {c.get()}},
      {{}, false, false, {c.get()}},
  };
  for (const Case& k : cases) {
    const auto source = KvGsMtQueue::createNew();
    const auto destination = KvGsMtQueue::createNew();
    for (KvGsMtQueueItem* item : k.source)
      source->insertItem(item, false);
    destination->insertItem(c.get(), false);
    destination->resetHasWork();
    EXPECT_EQ(destination->copyFrom(*source, k.atFront), k.copies);
    EXPECT_EQ(destination->hasWork(), k.copies);
    EXPECT_EQ(itemsOf(*destination), k.destination);
    EXPECT_EQ(source->itemCount(), k.source.size()) << "the source keeps its items";
  }
  const auto self = KvGsMtQueue::createNew();
  self->insertItem(a.get(), false);
  EXPECT_FALSE(self->copyFrom(*self, true));
  EXPECT_EQ(self->itemCount(), 1u);
}

// Removing clears the item, so a queue that shares it finds it drained.
TEST(KvGsMtQueue, RemovingAnItemClearsItForEveryQueueThatHoldsIt) {
  KvGsMtChainFixture chain(5);
  const auto state = KvGsUpdateState::createNew(0);
  const auto item = KvGsMtQueueNodes::createNew(state, chain[0], 5, false);
  const auto other = KvGsMtQueueNodes::createNew(state, chain[0], 3, false);
  const auto mine = KvGsMtQueue::createNew();
  const auto theirs = KvGsMtQueue::createNew();
  mine->insertItem(item.get(), false);
  mine->insertItem(other.get(), false);
  mine->insertItem(item.get(), false);
  theirs->insertItem(item.get(), false);
  mine->remove(item.get());
  EXPECT_EQ(itemsOf(*mine), (std::vector<const KvGsMtQueueItem*>{other.get(), item.get()}))
      << "the first occurrence goes";
  EXPECT_EQ(item->size(), 0u);
  EXPECT_FALSE(item->hasState(state.get()));
  KvSmartPtr<KvGsUpdateState> got;
  KvGsNode* node = nullptr;
  bool stateOnly = false;
  EXPECT_FALSE(theirs->takeNext(got, node, stateOnly));
  EXPECT_TRUE(theirs->isEmpty()) << "the drained item is dropped";
  mine->removeAt(0);
  EXPECT_EQ(other->size(), 0u);
  EXPECT_EQ(mine->itemCount(), 1u);
  for (size_t index : {size_t(1), size_t(9)}) {
    try {
      mine->removeAt(index);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
  EXPECT_EQ(mine->itemCount(), 1u);
}

TEST(KvGsMtQueue, TheFrontRunOfAStateIsTakenOrDiscarded) {
  KvGsMtChainFixture chain(6, {1});
  const auto state = KvGsUpdateState::createNew(0);
  const auto another = KvGsUpdateState::createNew(0);
  struct Case {
    bool statesInFront;
    bool otherState;
    uint32_t discarded;
    std::vector<size_t> taken;
  } cases[] = {{false, false, 4, {0, 2, 3}}, {false, true, 0, {}}, {true, false, 0, {}}};
  for (const Case& c : cases) {
    auto makeQueue = [&](KvSmartPtr<KvGsMtQueueNodes>& run) {
      run = KvGsMtQueueNodes::createNew(c.otherState ? another : state, chain[0], 4, false);
      const auto queue = KvGsMtQueue::createNew();
      queue->insertItem(run.get(), false);
      if (c.statesInFront)
        queue->insertItem(KvGsMtQueueStates::createNew({state}, false).get(), true);
      return queue;
    };
    KvSmartPtr<KvGsMtQueueNodes> run;
    const auto discarding = makeQueue(run);
    const size_t items = discarding->itemCount();
    EXPECT_EQ(discarding->discardFrontOfState(state.get()), c.discarded);
    EXPECT_EQ(discarding->itemCount(), c.discarded ? items - 1 : items);
    const auto taking = makeQueue(run);
    std::vector<size_t> taken;
    for (int i = 0; i < 6; ++i)
      if (KvGsNode* node = taking->takeNodeOfState(state.get()))
        taken.push_back(chain.indexOf(node));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(taking->itemCount(), c.taken.empty() ? items : items - 1) << "a finished run goes";
  }
}

TEST(KvGsMtQueue, SplittableItemsAreTheUnsharedOnesWithUnits) {
  KvGsMtChainFixture chain(4, {3});
  const auto state = KvGsUpdateState::createNew(0);
  const auto unshared = KvGsMtQueueNodes::createNew(state, chain[0], 3, false);
  const auto shared = KvGsMtQueueNodes::createNew(state, chain[0], 3, true);
  const auto drained = KvGsMtQueueNodes::createNew(state, chain[0], 0, false);
  const auto states = KvGsMtQueueStates::createNew({state, state}, false);
  const auto st = KvGsStNodes::createNew(state, chain[0]);
  const auto queue = KvGsMtQueue::createNew();
  KvGsMtQueueItemList list;
  EXPECT_FALSE(queue->collectSplittable(list));
  const std::vector<KvGsMtQueueItem*> items = {unshared.get(), shared.get(), drained.get(),
                                               states.get(), st.get()};
  for (KvGsMtQueueItem* item : items)
    queue->insertItem(item, false);
  EXPECT_TRUE(queue->collectSplittable(list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].get(), unshared.get());
  EXPECT_EQ(list[1].get(), states.get());
  unshared->markShared();
  states->markShared();
  list.clear();
  EXPECT_FALSE(queue->collectSplittable(list));
}

TEST(KvGsMtQueue, TheDumpListsItemsWithUnitsAndSingleThreadNodesLeft) {
  KvGsMtChainFixture chain(8, {2, 5, 6});
  const auto state = KvGsUpdateState::createNew(0);
  const auto queue = KvGsMtQueue::createNew();
  KvString text;
  queue->dump(text);
  EXPECT_EQ(text.length(), 0) << "an empty queue writes nothing";
  const auto st = KvGsStNodes::createNew(state, chain[0]);
  ASSERT_TRUE(st);
  queue->insertItem(st.get(), false);
  queue->insertItem(KvGsMtQueueNodes::createNew(state, chain[0], 7, true).get(), false);
  queue->insertItem(KvGsMtQueueNodes::createNew(state, chain[0], 0, false).get(), false);
  queue->insertItem(KvGsMtQueueStates::createNew({state, state, state}, false).get(), false);
  KvGsNode* node = nullptr;
  KvSmartPtr<KvGsUpdateState> got;
  st->pop(node, got);  // hands out node 2: nodes 5 and 6 are left
  queue->dump(text);
  const std::u16string expected =
      printed("\nItem %u: ST nodes, size=%u\n", 0u, 2u) +
      printed("Item %u: isNodes=%d, size=%u, shared=%d\n", 1u, 1, 7u, 1) +
      printed("Item %u: isNodes=%d, size=%u, shared=%d\n", 3u, 0, 3u, 0);
  EXPECT_EQ(std::u16string(text.c_str()), expected);
}

// Two threads take units from one shared run, each through its own queue: every node is
// handed out once, whoever gets it.
TEST(KvGsMtQueue, TwoThreadsDrainingOneSharedRunTakeEachNodeOnce) {
  constexpr size_t kNodes = 400;
  KvGsMtChainFixture chain(kNodes);
  const auto state = KvGsUpdateState::createNew(0);
  const auto run = KvGsMtQueueNodes::createNew(state, chain.first(), int32_t(kNodes), true);
  const auto first = KvGsMtQueue::createNew();
  const auto second = KvGsMtQueue::createNew();
  first->insertItem(run.get(), false);
  second->insertItem(run.get(), false);
  std::vector<size_t> takenFirst, takenSecond;
  auto drain = [&chain](KvGsMtQueue* queue, std::vector<size_t>* taken) {
    KvSmartPtr<KvGsUpdateState> got;
    KvGsNode* node = nullptr;
    bool stateOnly = false;
    while (queue->takeNext(got, node, stateOnly))
      if (node) taken->push_back(chain.indexOf(node));
  };
  std::thread other(drain, second.get(), &takenSecond);
  drain(first.get(), &takenFirst);
  other.join();
  std::multiset<size_t> all(takenFirst.begin(), takenFirst.end());
  all.insert(takenSecond.begin(), takenSecond.end());
  const std::vector<size_t> everyNode = kvgsMtIndexRun(0, kNodes);
  EXPECT_EQ(std::vector<size_t>(all.begin(), all.end()), everyNode);
  EXPECT_EQ(run->size(), 0u);
  EXPECT_EQ(state->referenceCount(), 1) << "the state went back with the last node";
}

// Dropping an item answers what it held and leaves nothing for a second caller, so a run that
// several aborting threads drop from their queues is counted once.
TEST(KvGsMtQueue, TakingAllOfAnItemAnswersItsUnitsOnce) {
  const auto state = KvGsUpdateState::createNew(0);
  KvGsMtChainFixture chain(12, {2, 3});
  struct Case {
    const char* name;
    KvSmartPtr<KvGsMtQueueItem> item;
    uint32_t held;
  } cases[] = {
      {"run", KvGsMtQueueNodes::createNew(state, chain[0], 9, false), 9},
      {"run to the chain's end", KvGsMtQueueNodes::createNew(state, chain[4], -1, true), 8},
      {"growing run", KvGsMtQueueNodesDyn::createNew(state, chain[0], 5, true), 5},
      {"states", KvGsMtQueueStates::createNew({state, state, state}, false), 3},
      {"single-thread nodes", KvGsStNodes::createNew(state, chain[0]), 0},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.item) << c.name;
    const auto first = KvGsMtQueue::createNew();
    const auto second = KvGsMtQueue::createNew();
    first->insertItem(c.item.get(), false);
    second->insertItem(c.item.get(), false);
    EXPECT_EQ(c.item->takeAll(), c.held) << c.name;
    EXPECT_EQ(c.item->takeAll(), 0u) << c.name;
    EXPECT_EQ(c.item->size(), 0u) << c.name;
    if (c.item->isNodes()) EXPECT_TRUE(c.item->isEmpty()) << c.name << ": a growing run ends too";
  }
  // Through the queues: the second queue's discard finds the run already dropped.
  const auto run = KvGsMtQueueNodes::createNew(state, chain[4], 6, true);
  const auto a = KvGsMtQueue::createNew();
  const auto b = KvGsMtQueue::createNew();
  a->insertItem(run.get(), false);
  b->insertItem(run.get(), false);
  EXPECT_EQ(a->discardFrontOfState(state.get()) + b->discardFrontOfState(state.get()), 6u);
}

}  // namespace kvgsmtqueuetest
