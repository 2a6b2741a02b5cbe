// Work items over entity chains and over update states: what each pop hands out and when an
// item is finished, splitting for other threads, runs still being produced, and the chain walks
// under per-viewport links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvGsEntityChain.h"
#include "KvGsMtChainFixture.h"
#include "KvGsMtQueueItem.h"
#include "KvGsNode.h"
#include "KvGsUpdateState.h"
#include "KvResult.h"

namespace kvgsmtqueueitemtest {

TEST(KvGsMtQueueItem, SplittingARunGivesItsLastNodesOrTheWholeItem) {
  struct Case {
    int32_t count;
    uint32_t quota;
    bool shared;
    bool splits;
    bool whole;
  } cases[] = {
      {10, 4, false, true, false}, {10, 15, false, true, true}, {10, 10, false, true, true},
      {10, 9, false, true, false}, {10, 1, false, true, false}, {10, 0, false, false, false},
      {0, 5, false, false, false}, {10, 4, true, false, false},
  };
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(12);
    const KvSmartPtr<KvGsUpdateState> state = KvGsUpdateState::createNew(0);
    const auto item = KvGsMtQueueNodes::createNew(state, chain[1], c.count, c.shared);
    uint32_t quota = c.quota;
    KvSmartPtr<KvGsMtQueueItem> out;
    EXPECT_EQ(item->split(quota, out), c.splits) << c.count << "/" << c.quota;
    const uint32_t count = uint32_t(c.count);
    if (!c.splits) {
      EXPECT_FALSE(out);
      EXPECT_EQ(quota, c.quota);
      EXPECT_EQ(item->size(), count);
      continue;
    }
    ASSERT_TRUE(out);
    if (c.whole) {
      EXPECT_EQ(out.get(), item.get());
      EXPECT_EQ(quota, c.quota - count);
      EXPECT_EQ(item->size(), count);
      continue;
    }
    EXPECT_NE(out.get(), item.get());
    EXPECT_FALSE(out->isShared());
    EXPECT_EQ(quota, 0u);
    const uint32_t stay = count - c.quota;
    EXPECT_EQ(item->size(), stay);
    EXPECT_EQ(out->size(), c.quota);
    EXPECT_EQ(chain.drain(*item), kvgsMtIndexRun(1, stay));
    EXPECT_EQ(chain.drain(*out), kvgsMtIndexRun(1 + stay, c.quota));
  }
}

// Each pop hands out the next node that any thread may update; the state goes to the caller
// with the last one.
TEST(KvGsMtQueueItem, ARunSkipsItsSingleThreadOnlyNodes) {
  struct Case {
    size_t length;
    std::set<size_t> singleThread;
  } cases[] = {{6, {}}, {6, {0}}, {6, {5}}, {8, {0, 3, 4, 7}}, {4, {0, 1, 2, 3}}, {1, {}}};
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(c.length, c.singleThread);
    const KvSmartPtr<KvGsUpdateState> state = KvGsUpdateState::createNew(0);
    const auto item = KvGsMtQueueNodes::createNew(state, chain.first(), int32_t(c.length), false);
    const std::vector<size_t> expected = kvgsMtIndexRun(0, c.length, c.singleThread);
    std::vector<size_t> given;
    bool finished = false;
    for (size_t pops = 0; pops <= c.length && !finished; ++pops) {
      KvGsNode* node = nullptr;
      KvSmartPtr<KvGsUpdateState> got;
      const int32_t before = state->referenceCount();
      finished = item->pop(node, got);
      if (node) given.push_back(chain.indexOf(node));
      EXPECT_EQ(got.get(), state.get());
      // A reference of its own while the item goes on; the item's own once it has finished.
      EXPECT_EQ(state->referenceCount(), finished ? before : before + 1);
      EXPECT_EQ(finished, given.size() == expected.size()) << c.length;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(given, expected) << c.length;
    EXPECT_FALSE(item->hasState(state.get())) << "a finished item keeps no state";
    EXPECT_TRUE(item->isEmpty());
  }
}

TEST(KvGsMtQueueItem, ARunCountedToTheEndHoldsTheChainsLength) {
  struct Case {
    size_t length;
    int32_t count;
    int loopTo;  // -1: the chain ends
    uint32_t holds;
  } cases[] = {{5, -1, -1, 5},  {1, -1, -1, 1}, {5, -1, 0, 5}, {5, -1, 3, 5},
               {4, 10, -1, 10}, {4, 3, -1, 3},  {6, 9, 2, 9}};
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(c.length);
    if (c.loopTo >= 0) chain.loopBackTo(size_t(c.loopTo));
    const auto item =
        KvGsMtQueueNodes::createNew(KvGsUpdateState::createNew(0), chain.first(), c.count, false);
    EXPECT_EQ(item->size(), c.holds) << c.length << "/" << c.count;
    // The pops follow the chain, and a count beyond a chain's end stops where it ends.
    std::vector<size_t> expected;
    size_t at = 0;
    for (uint32_t i = 0; i < c.holds; ++i) {
      expected.push_back(at);
      at = at + 1 < c.length ? at + 1 : (c.loopTo >= 0 ? size_t(c.loopTo) : c.length);
      if (at == c.length) break;
    }
    EXPECT_EQ(chain.drain(*item), expected) << c.length << "/" << c.count;
  }
  EXPECT_EQ(KvGsMtQueueNodes::createNew(KvGsUpdateState::createNew(0), nullptr, -1, false)->size(),
            0u);
}

TEST(KvGsMtQueueItem, SingleThreadNodesAreHandedOutByTheirOwnItem) {
  struct Case {
    size_t length;
    std::set<size_t> singleThread;
    int loopTo;
  } cases[] = {{6, {}, -1},           {6, {2}, -1},   {8, {0, 3, 7}, -1},
               {4, {0, 1, 2, 3}, -1}, {6, {1, 4}, 0}, {5, {3}, 2}};
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(c.length, c.singleThread);
    if (c.loopTo >= 0) chain.loopBackTo(size_t(c.loopTo));
    const KvSmartPtr<KvGsUpdateState> state = KvGsUpdateState::createNew(0);
    const auto item = KvGsStNodes::createNew(state, chain.first());
    if (c.singleThread.empty()) {
      EXPECT_FALSE(item) << "no single-thread-only node: no item";
      continue;
    }
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isSingleThread());
    EXPECT_TRUE(item->isNodes());
    EXPECT_EQ(item->size(), 0u);
    uint32_t split = 3;
    KvSmartPtr<KvGsMtQueueItem> out;
    EXPECT_FALSE(item->split(split, out));
    EXPECT_EQ(item->singleThreadNodesLeft(), c.singleThread.size());
    const std::vector<size_t> expected(c.singleThread.begin(), c.singleThread.end());
    EXPECT_EQ(chain.drain(*item), expected) << c.length;
    EXPECT_TRUE(item->isEmpty());
    EXPECT_FALSE(item->hasState(state.get()));
    // The run over the same chain never hands them out.
    if (c.loopTo < 0) {
      const auto run = KvGsMtQueueNodes::createNew(state, chain.first(), -1, false);
      EXPECT_EQ(chain.drain(*run), kvgsMtIndexRun(0, c.length, c.singleThread));
    }
  }
}

TEST(KvGsMtQueueItem, StatesArePoppedLastFirstAndSplitFromTheEnd) {
  std::vector<KvSmartPtr<KvGsUpdateState>> made;
  KvGsUpdateStateList states;
  for (uint32_t i = 0; i < 5; ++i) {
    made.push_back(KvGsUpdateState::createNew(i));
    states.push_back(made.back());
  }
  {
    const auto item = KvGsMtQueueStates::createNew(states, false);
    EXPECT_FALSE(item->isNodes());
    EXPECT_EQ(item->size(), 5u);
    for (int i = 4; i >= 0; --i) {
      KvGsNode* node = reinterpret_cast<KvGsNode*>(&states);
      KvSmartPtr<KvGsUpdateState> state;
      EXPECT_EQ(item->pop(node, state), i == 0);
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(state.get(), made[size_t(i)].get());
    }
    EXPECT_TRUE(item->isEmpty());
    KvGsNode* node = nullptr;
    KvSmartPtr<KvGsUpdateState> state = made[0];
    EXPECT_TRUE(item->pop(node, state)) << "an empty item is finished";
    EXPECT_FALSE(state);
    item->clear();
  }
  EXPECT_EQ(states.size(), 5u) << "the creator's array is the creator's";
  struct Case {
    uint32_t quota;
    bool shared;
    bool splits;
    bool whole;
    uint32_t quotaLeft;
  } cases[] = {{2, false, true, false, 0},
               {5, false, true, true, 0},
               {7, false, true, true, 2},
               {0, false, false, false, 0},
               {2, true, false, false, 2}};
  for (const Case& c : cases) {
    const auto item = KvGsMtQueueStates::createNew(states, c.shared);
    uint32_t quota = c.quota;
    KvSmartPtr<KvGsMtQueueItem> out;
    EXPECT_EQ(item->split(quota, out), c.splits) << c.quota;
    EXPECT_EQ(quota, c.quotaLeft) << c.quota;
    if (!c.splits) continue;
    EXPECT_EQ(out.get() == item.get(), c.whole);
    if (c.whole) continue;
    EXPECT_EQ(item->size(), 5 - c.quota);
    ASSERT_EQ(out->size(), c.quota);
    // The new item holds the last states, still popped last first.
    for (uint32_t i = 0; i < c.quota; ++i) {
      KvGsNode* node = nullptr;
      KvSmartPtr<KvGsUpdateState> state;
      out->pop(node, state);
      EXPECT_EQ(state.get(), made[4 - i].get());
    }
  }
}

TEST(KvGsMtQueueItem, ARunCutForThreadsKeepsItsHeadAndDealsTheRest) {
  struct Case {
    uint32_t count, parts, keep, minimum;
    bool cuts;
  } cases[] = {{20, 3, 2, 1, true},  {20, 4, 0, 5, false}, {20, 4, 0, 4, true},
               {21, 4, 1, 5, false}, {7, 3, 1, 2, false},  {7, 2, 1, 2, true},
               {10, 0, 2, 1, false}, {5, 8, 0, 0, true}};
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(c.count + 2);
    const auto item = KvGsMtQueueNodes::createNew(KvGsUpdateState::createNew(0), chain.first(),
                                                  int32_t(c.count), false);
    KvGsMtQueueItemList list;
    EXPECT_EQ(item->splitForThreads(c.parts, c.keep, c.minimum, list), c.cuts) << c.count;
    if (!c.cuts) {
      EXPECT_TRUE(list.empty());
      EXPECT_EQ(item->size(), c.count);
      continue;
    }
    EXPECT_EQ(item->size(), c.keep);
    // Part p of the rest holds ceil((rest - p) / parts) nodes: the rest dealt out one by one.
    const uint32_t rest = c.count - c.keep;
    std::vector<uint32_t> lengths;
    for (uint32_t p = 0; p < c.parts; ++p)
      if (rest > p) lengths.push_back((rest - p + c.parts - 1) / c.parts);
    ASSERT_EQ(list.size(), lengths.size()) << c.count;
    std::vector<size_t> all = chain.drain(*item);
    for (size_t p = 0; p < list.size(); ++p) {
      EXPECT_EQ(list[p]->size(), lengths[p]) << c.count << " part " << p;
      EXPECT_FALSE(list[p]->isShared());
      const std::vector<size_t> part = chain.drain(*list[p]);
      all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, kvgsMtIndexRun(0, c.count)) << "the parts follow the chain in order";
  }
}

TEST(KvGsMtQueueItem, AChainIsCutIntoRunsThatStopWhereItEnds) {
  struct Case {
    size_t length;
    uint32_t total, parts;
  } cases[] = {{10, 10, 3}, {10, 10, 1}, {10, 4, 4}, {10, 3, 5}, {7, 10, 3},
               {2, 10, 3},  {10, 0, 3},  {10, 5, 0}, {0, 4, 2}};
  for (const Case& c : cases) {
    KvGsMtChainFixture chain(c.length);
    KvGsMtQueueItemList list;
    const uint32_t appended = KvGsMtQueueNodes::splitChain(list, KvGsUpdateState::createNew(0),
                                                           chain.first(), c.total, c.parts, true);
    // The planned runs dealt one by one, then cut where the chain ends.
    std::vector<uint32_t> lengths;
    size_t covered = 0;
    for (uint32_t p = 0; p < c.parts && c.total > p && covered < c.length; ++p) {
      const uint32_t planned = (c.total - p + c.parts - 1) / c.parts;
      const uint32_t length = uint32_t(std::min<size_t>(planned, c.length - covered));
      lengths.push_back(length);
      covered += length;
    }
    EXPECT_EQ(appended, lengths.size()) << c.length << "/" << c.total << "/" << c.parts;
    ASSERT_EQ(list.size(), lengths.size());
    std::vector<size_t> all;
    for (size_t p = 0; p < list.size(); ++p) {
      EXPECT_EQ(list[p]->size(), lengths[p]);
      EXPECT_TRUE(list[p]->isShared());
      const std::vector<size_t> part = chain.drain(*list[p]);
      all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, kvgsMtIndexRun(0, covered));
  }
}

// The producer publishes while the consumer has taken all there was: the consumer hears the
// item is not finished and takes the new nodes from the same item.
TEST(KvGsMtQueueItem, AGrowingRunIsNotFinishedUntilItsProducerSaysSo) {
  KvGsMtChainFixture chain(9, {4});
  const KvSmartPtr<KvGsUpdateState> state = KvGsUpdateState::createNew(0);
  const auto item = KvGsMtQueueNodesDyn::createNew(state, chain.first(), 2, true);
  EXPECT_TRUE(item->isShared());
  uint32_t quota = 10;
  KvSmartPtr<KvGsMtQueueItem> out;
  EXPECT_FALSE(item->split(quota, out)) << "a growing run is shared";
  KvGsNode* node = nullptr;
  KvSmartPtr<KvGsUpdateState> got;
  EXPECT_FALSE(item->pop(node, got));
  EXPECT_EQ(node, chain[0]);
  EXPECT_FALSE(item->pop(node, got)) << "drained, but more may come";
  EXPECT_EQ(node, chain[1]);
  EXPECT_FALSE(item->isEmpty());
  // Drained: the next batch starts the run again.
  item->extend(chain[2], 2, 2, false);
  EXPECT_EQ(item->size(), 2u);
  EXPECT_FALSE(item->pop(node, got));
  EXPECT_EQ(node, chain[2]);
  // Not drained: the run goes on through the nodes published since (the single-thread-only
  // node 4 among them, skipped).
  item->extend(chain[4], 2, 3, false);
  EXPECT_EQ(item->size(), 4u);
  EXPECT_EQ(chain.drain(*item, 3), (std::vector<size_t>{3, 5, 6}));
  EXPECT_FALSE(item->isEmpty());
  // The final batch; a consumer waiting on another thread takes it.
  std::vector<size_t> taken;
  bool finished = false;
  std::thread consumer([&] {
    KvGsNode* n = nullptr;
    KvSmartPtr<KvGsUpdateState> s;
    while (!finished) {
      finished = item->pop(n, s);
      if (n) taken.push_back(chain.indexOf(n));
    }
  });
  item->extend(chain[7], 2, 2, true);
  consumer.join();
  EXPECT_EQ(taken, (std::vector<size_t>{7, 8}));
  EXPECT_TRUE(item->isEmpty());
  EXPECT_FALSE(item->hasState(state.get()));
  // A complete run takes nothing more.
  item->extend(chain[0], 3, 3, false);
  EXPECT_EQ(item->size(), 0u);
}

TEST(KvGsMtQueueItem, ClearingAGrowingRunReleasesItsWaitingConsumer) {
  KvGsMtChainFixture chain(3);
  const auto item =
      KvGsMtQueueNodesDyn::createNew(KvGsUpdateState::createNew(0), chain.first(), 0, true);
  bool finished = false;
  KvGsNode* node = chain[2];
  std::thread consumer([&] {
    KvSmartPtr<KvGsUpdateState> s;
    finished = item->pop(node, s);
  });
  item->clear();
  consumer.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(node, nullptr);
  EXPECT_TRUE(item->isEmpty());
}

// Node 1 keeps a successor per viewport: 2 for viewport 0, 3 for viewport 1.
TEST(KvGsMtQueueItem, PerViewportLinksChooseTheSuccessorOfTheStatesViewport) {
  KvGsMtChainFixture chain(5);
  chain.entity(1)->assignFlags(chain[1]->flags() | KvGsNode::kPerViewportNext);
  chain.entity(1)->assignListLinks(2, {{chain[2], 0}, {chain[3], 0}});
  struct Case {
    uint32_t viewport;
    std::vector<size_t> walk;
    bool raises;
  } cases[] = {
      {0, {0, 1, 2, 3, 4}, false}, {1, {0, 1, 3, 4}, false}, {2, {0, 1}, true}, {7, {0, 1}, true}};
  for (const Case& c : cases) {
    if (c.raises) {
      try {
        kvgsNextEntityNode(chain[1], c.viewport);
        ADD_FAILURE() << "no error for viewport " << c.viewport;
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidIndex);
      }
      const auto item = KvGsMtQueueNodes::createNew(KvGsUpdateState::createNew(c.viewport),
                                                    chain.first(), 5, false);
      KvGsNode* node = nullptr;
      KvSmartPtr<KvGsUpdateState> state;
      item->pop(node, state);
      EXPECT_EQ(node, chain[0]);
      EXPECT_THROW(item->pop(node, state), KvError);
      continue;
    }
    const auto item = KvGsMtQueueNodes::createNew(KvGsUpdateState::createNew(c.viewport),
                                                  chain.first(), -1, false);
    EXPECT_EQ(item->size(), c.walk.size()) << c.viewport;
    EXPECT_EQ(chain.drain(*item), c.walk) << c.viewport;
    // A nested state walks its parent's viewport.
    const auto parent = KvGsUpdateState::createNew(c.viewport);
    const auto nested = KvGsUpdateState::createNested(parent.get());
    EXPECT_EQ(nested->depth(), 1);
    EXPECT_EQ(nested->parent(), parent.get());
    const auto inner = KvGsMtQueueNodes::createNew(nested, chain.first(), -1, false);
    EXPECT_EQ(chain.drain(*inner), c.walk) << c.viewport;
  }
  EXPECT_EQ(kvgsNextEntityNode(chain[4], 0), nullptr);
  EXPECT_EQ(kvgsNextEntityNode(nullptr, 0), nullptr);
}

}  // namespace kvgsmtqueueitemtest
