#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvError.h"
#include "KvMdIntersectionPairMap.h"

namespace {

// Stand-ins for topologies: only their addresses are hashed and compared, never followed.
KvMdTopology* pmTopology(uintptr_t address) { return reinterpret_cast<KvMdTopology*>(address); }

KvMdIntersectionElement* pmElement(uintptr_t address) {
  return reinterpret_cast<KvMdIntersectionElement*>(address);
}

TEST(KvMdIntersectionPairMap, HashesTheLowWordsOfBothPointers) {
  struct Case {
    uint64_t a, b;
  };
  for (const Case& c : {Case{0x10, 0x20}, Case{0x20, 0x10}, Case{0xFFFFFFF0, 0x8},
                        Case{0x7F00DEADBEE0, 0x7F00CAFEF000}}) {
    // The same sum in 64 bits, reduced at the end.
    const uint64_t lowA = c.a & 0xFFFFFFFFu, lowB = c.b & 0xFFFFFFFFu;
    const uint64_t wide = lowB * 0x6B087C3Full + (uint64_t(1) << 63) - lowA * 0x1E842525ull;
    const uint32_t expected = uint32_t(wide & 0xFFFFFFFFu);
    if (sizeof(uintptr_t) < 8 && (c.a >> 32 || c.b >> 32)) continue;
    EXPECT_EQ(
        KvMdIntersectionPairMap::hashOf(pmTopology(uintptr_t(c.a)), pmTopology(uintptr_t(c.b))),
        expected);
  }
}

TEST(KvMdIntersectionPairMap, FindsEveryPairInInsertionOrderWhileTheIndexDoubles) {
  KvMdIntersectionPairMap map;
  EXPECT_EQ(map.index().slotCount(), 4u);
  EXPECT_TRUE(map.isEmpty());
  constexpr int32_t kPairs = 700;
  size_t slots = map.index().slotCount();
  for (int32_t i = 0; i < kPairs; ++i) {
    // Pairs that share one side with earlier ones, and the same two topologies both ways round.
    KvMdTopology* a = pmTopology(uintptr_t(0x1000 + 16 * (i / 2)));
    KvMdTopology* b = pmTopology(uintptr_t(0x9000 + 16 * (i % 2 ? i / 2 : i / 2 + 1)));
    if (i % 7 == 3) std::swap(a, b);
    EXPECT_EQ(map.find(a, b), nullptr);
    map.insert(a, b).append(pmElement(uintptr_t(8 * (i + 1))));
    const size_t now = map.index().slotCount();
    EXPECT_TRUE(now == slots || now == 2 * slots) << "from " << slots << " to " << now;
    slots = now;
    // A quarter of the slots stays free, so that probes end at a free slot.
    EXPECT_LT(int64_t(map.count()) * 5 / 4, int64_t(map.index().mask()));
  }
  ASSERT_EQ(map.count(), kPairs);
  EXPECT_EQ(map.index().count(), kPairs);
  const std::vector<KvMdIntersectionPairMap::Entry>& entries = map.entries();
  for (int32_t i = 0; i < kPairs; ++i) {
    const KvMdIntersectionPairMap::Entry& e = entries[size_t(i)];
    ASSERT_EQ(e.elements.length(), 1);
    EXPECT_EQ(e.elements[0], pmElement(uintptr_t(8 * (i + 1))));
    const KvArray<KvMdIntersectionElement*>* found = map.find(e.first, e.second);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &e.elements);
  }
  // A pair met again extends its own list.
  map.insert(entries[5].first, entries[5].second).append(nullptr);
  EXPECT_EQ(map.count(), kPairs);
  EXPECT_EQ(map.entries()[5].elements.length(), 2);
}

TEST(KvMdIntersectionPairMap, TheTwoOrdersOfAPairAreDifferentEntries) {
  KvMdIntersectionPairMap map;
  KvMdTopology* a = pmTopology(0x40);
  KvMdTopology* b = pmTopology(0x80);
  map.insert(a, b).append(pmElement(0x8));
  EXPECT_EQ(map.find(b, a), nullptr);
  map.insert(b, a);
  EXPECT_EQ(map.count(), 2);
  EXPECT_EQ(map.find(a, b)->length(), 1);
  EXPECT_TRUE(map.find(b, a)->isEmpty());
}

TEST(KvMdIntersectionPairMap, ClearingFreesEverySlot) {
  KvMdIntersectionPairMap map;
  for (uintptr_t i = 1; i <= 40; ++i)
    map.insert(pmTopology(16 * i), pmTopology(16 * i + 0x1000));
  ASSERT_GT(map.index().slotCount(), 4u);
  map.clear();
  EXPECT_TRUE(map.isEmpty());
  EXPECT_EQ(map.index().count(), 0);
  EXPECT_EQ(map.index().slotCount(), 4u);
  EXPECT_EQ(map.find(pmTopology(16), pmTopology(16 + 0x1000)), nullptr);
  map.insert(pmTopology(16), pmTopology(32));
  EXPECT_EQ(map.entries().size(), 1u);
}

}  // namespace
