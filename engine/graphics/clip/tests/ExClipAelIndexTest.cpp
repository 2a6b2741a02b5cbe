// The ordered index over the active edge list, against a plain vector kept in the same order
// through seeded random insertions, removals, replacements, exchanges and mark changes in each of
// its channels, one at a time or all at once: every answer is checked against a walk along the
// vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ExClipAelIndex.h"

namespace exclipaelindextest {

struct AelIndexItem {
  int32_t aelSlot = -1;
  double x = 0.0;
  uint32_t marks = 0;  // a bit per channel
};

constexpr int kAelIndexChannels = 3;
using Index = ExClip::AelIndex<AelIndexItem, kAelIndexChannels>;

uint32_t aelIndexRandomMarks(std::mt19937& rng) {
  uint32_t marks = 0;
  for (int c = 0; c < kAelIndexChannels; ++c)
    if (rng() % 3 == 0) marks |= 1u << c;
  return marks;
}
using Order = std::vector<AelIndexItem*>;

size_t aelIndexPosition(const Order& order, const AelIndexItem* e) {
  return static_cast<size_t>(std::find(order.begin(), order.end(), e) - order.begin());
}

// Every query the clipper asks, for every item, answered by walking the vector.
void aelIndexCheckAll(const Index& index, const Order& order) {
  ASSERT_EQ(index.size(), order.size());
  Order seen;
  index.forEach([&](AelIndexItem* e) { seen.push_back(e); });
  ASSERT_EQ(seen, order);
  for (int c = 0; c < kAelIndexChannels; ++c) {
    size_t marked = 0;
    AelIndexItem* last = nullptr;
    for (AelIndexItem* e : order) {
      ASSERT_TRUE(index.contains(e));
      EXPECT_EQ(index.markedBefore(e, c), marked) << "channel " << c;
      EXPECT_EQ(index.lastMarkedBefore(e, c), last) << "channel " << c;
      const bool mine = ((e->marks >> c) & 1) != 0;
      EXPECT_EQ(index.isMarked(e, c), mine) << "channel " << c;
      if (mine) {
        ++marked;
        last = e;
      }
    }
  }
}

TEST(ExClipAelIndexTest, AnswersAsAWalkAlongTheListThroughRandomChanges) {
  for (uint32_t seed : {1u, 7u, 42u, 2027u}) {
    std::mt19937 rng(seed);
    std::vector<std::unique_ptr<AelIndexItem>> pool;
    for (int i = 0; i < 300; ++i)
      pool.push_back(std::make_unique<AelIndexItem>());
    Index index;
    Order order;
    std::vector<AelIndexItem*> spare;
    for (auto& p : pool)
      spare.push_back(p.get());
    for (int step = 0; step < 3000; ++step) {
      const unsigned what = rng() % 10;
      if ((what < 4 || order.size() < 2) && !spare.empty()) {
        AelIndexItem* e = spare.back();
        spare.pop_back();
        e->marks = aelIndexRandomMarks(rng);
        const size_t at = rng() % (order.size() + 1);  // e goes before order[at]
        index.insertAfter(at == 0 ? nullptr : order[at - 1], e, e->marks);
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), e);
      } else if (what < 6 && !order.empty()) {
        const size_t at = rng() % order.size();
        index.erase(order[at]);
        EXPECT_FALSE(index.contains(order[at]));
        spare.push_back(order[at]);
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (what < 7 && !order.empty() && !spare.empty()) {
        const size_t at = rng() % order.size();
        AelIndexItem* to = spare.back();
        spare.pop_back();
        to->marks = aelIndexRandomMarks(rng);
        index.replace(order[at], to, to->marks);
        EXPECT_FALSE(index.contains(order[at]));
        spare.push_back(order[at]);
        order[at] = to;
      } else if (what < 9 && order.size() >= 2) {
        const size_t a = rng() % order.size(), b = rng() % order.size();
        index.exchange(order[a], order[b]);
        std::swap(order[a], order[b]);
      } else if (!order.empty() && rng() % 16 == 0) {
        // Every mark changed behind the index's back, then given to it in one pass.
        for (AelIndexItem* e : order)
          e->marks = aelIndexRandomMarks(rng);
        index.remark([](const AelIndexItem* e) { return e->marks; });
      } else if (!order.empty()) {
        AelIndexItem* e = order[rng() % order.size()];
        const int c = static_cast<int>(rng() % kAelIndexChannels);
        e->marks ^= 1u << c;
        index.setMarked(e, ((e->marks >> c) & 1) != 0, c);
      }
      if (step % 97 == 0) {
        aelIndexCheckAll(index, order);
        if (::testing::Test::HasFailure()) return;
      }
    }
    aelIndexCheckAll(index, order);
  }
}

TEST(ExClipAelIndexTest, FindsTheLastItemOfALeadingRun) {
  // Items in rising x; the last one below each threshold, found by descending the tree, against
  // a scan. Thresholds fall below, between, on and above the items.
  std::mt19937 rng(5);
  std::vector<std::unique_ptr<AelIndexItem>> pool;
  Index index;
  Order order;
  std::vector<double> xs;
  for (int i = 0; i < 200; ++i)
    xs.push_back(static_cast<double>(rng() % 1000));
  std::sort(xs.begin(), xs.end());
  for (double x : xs) {
    pool.push_back(std::make_unique<AelIndexItem>());
    pool.back()->x = x;
    // Inserted in random positions of the order that rising x makes.
    order.push_back(pool.back().get());
  }
  std::vector<size_t> insertion(order.size());
  for (size_t i = 0; i < insertion.size(); ++i)
    insertion[i] = i;
  std::shuffle(insertion.begin(), insertion.end(), rng);
  Order built;
  for (size_t i : insertion) {
    AelIndexItem* e = order[i];
    auto at =
        std::lower_bound(built.begin(), built.end(), e, [&](AelIndexItem* a, AelIndexItem* b) {
          return aelIndexPosition(order, a) < aelIndexPosition(order, b);
        });
    index.insertAfter(at == built.begin() ? nullptr : *(at - 1), e, false);
    built.insert(at, e);
  }
  ASSERT_EQ(built, order);
  for (double threshold : {-1.0, 0.0, 0.5, 250.0, 499.5, 500.0, 999.0, 1000.0, 2000.0}) {
    AelIndexItem* expected = nullptr;
    for (AelIndexItem* e : order)
      if (e->x < threshold) expected = e;
    EXPECT_EQ(index.lastWhere([&](AelIndexItem* e) { return e->x < threshold; }), expected)
        << threshold;
  }
  Index empty;
  EXPECT_EQ(empty.lastWhere([](AelIndexItem*) { return true; }), nullptr);
}

TEST(ExClipAelIndexTest, ClearForgetsEveryItemAndStartsAgain) {
  AelIndexItem a, b, c;
  Index index;
  index.insertAfter(nullptr, &a, true);
  index.insertAfter(&a, &b, true);
  EXPECT_EQ(index.markedBefore(&b), 1u);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  // The clipper resets the items' slots itself before it starts again.
  a.aelSlot = b.aelSlot = -1;
  index.insertAfter(nullptr, &c, false);
  index.insertAfter(nullptr, &b, true);
  EXPECT_EQ(index.markedBefore(&c), 1u);
  EXPECT_EQ(index.lastMarkedBefore(&c), &b);
  EXPECT_EQ(index.lastMarkedBefore(&b), nullptr);
  EXPECT_FALSE(index.contains(&a));
}

}  // namespace exclipaelindextest
