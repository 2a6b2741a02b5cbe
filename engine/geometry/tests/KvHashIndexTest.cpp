#include "KvHashIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace kvhashindextest {

namespace {

TEST(KvHashIndex, ReserveGrowsToThePowerOfTwoThatHoldsAQuarterSpare) {
  const struct {
    int32_t n;
    int32_t target;
    size_t slots;
    int32_t shift;
  } cases[] = {
      {0, 3, 4, 30}, {1, 3, 4, 30}, {2, 4, 4, 30}, {100, 127, 128, 25}, {102, 129, 256, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    KvHashIndex index;
    EXPECT_EQ(index.mask(), -1);
    EXPECT_EQ(index.reserve(c.n), c.target);
    EXPECT_EQ(index.slotCount(), c.slots);
    EXPECT_EQ(index.shift(), c.shift);
    EXPECT_EQ(index.count(), 0);
  }
  // Large enough already: nothing changes.
  KvHashIndex index;
  index.reserve(100);
  const KvHashIndex::Slot* table = index.slots();
  EXPECT_EQ(index.reserve(50), 64);
  EXPECT_EQ(index.slots(), table);
}

// Hashes chosen to share buckets, so that probing and its wrap-around are exercised.
std::vector<uint32_t> crowdedHashes() {
  std::vector<uint32_t> hashes;
  for (uint32_t i = 0; i < 40; ++i)
    hashes.push_back(0xfff00000u + i);  // the last bucket
  for (uint32_t i = 0; i < 40; ++i)
    hashes.push_back(0x00000100u * i);  // the first bucket
  return hashes;
}

TEST(KvHashIndex, GrowingKeepsEveryPairWhenManyShareABucket) {
  KvHashIndex index;
  index.reserve(3);
  const std::vector<uint32_t> hashes = crowdedHashes();
  for (int32_t i = 0; i < int32_t(hashes.size()); ++i) {
    if (index.count() + 2 > int32_t(index.slotCount())) index.reserve(index.count() * 2);
    ASSERT_TRUE(index.insert(i, hashes[size_t(i)]));
  }
  EXPECT_EQ(index.count(), int32_t(hashes.size()));
  std::map<uint32_t, int32_t> stored;
  for (size_t s = 0; s < index.slotCount(); ++s)
    if (!index.slots()[s].isFree()) stored[index.slots()[s].hash] = index.slots()[s].element;
  ASSERT_EQ(stored.size(), hashes.size());
  for (int32_t i = 0; i < int32_t(hashes.size()); ++i) {
    EXPECT_EQ(stored[hashes[size_t(i)]], i);
    EXPECT_EQ(index.find(hashes[size_t(i)]), i);
  }
  EXPECT_EQ(index.find(0x12345678u), -1);
}

TEST(KvHashIndex, AFullTableRefusesAnotherPair) {
  KvHashIndex index;
  EXPECT_FALSE(index.insert(0, 1));  // no table yet
  index.reserve(0);                  // four slots
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(index.insert(i, 7));
  EXPECT_FALSE(index.insert(4, 7));
  EXPECT_EQ(index.count(), 4);
}

TEST(KvHashIndex, CopiesOwnTheirSlots) {
  KvHashIndex index;
  index.reserve(10);
  index.insert(3, 0x80000000u);
  KvHashIndex copy(index);
  EXPECT_NE(copy.slots(), index.slots());
  EXPECT_EQ(copy.find(0x80000000u), 3);
  KvHashIndex assigned;
  assigned.reserve(200);
  assigned = index;
  EXPECT_EQ(assigned.slotCount(), index.slotCount());
  EXPECT_EQ(assigned.count(), 1);
  index.insert(4, 5);
  EXPECT_EQ(copy.find(5), -1);
  {
    // Through an alias, as self-assignment happens in real code.
    const auto& self = assigned;
    assigned = self;
  }
  EXPECT_EQ(assigned.find(0x80000000u), 3);
  KvHashIndex empty;
  KvHashIndex copyOfEmpty(empty);
  EXPECT_EQ(copyOfEmpty.mask(), -1);
  EXPECT_EQ(copyOfEmpty.slots(), nullptr);
}

TEST(KvHashIndex, MarkingAndCollectingReachEveryStoredElement) {
  KvHashIndex index;
  index.reserve(8);
  for (int32_t element : {0, 2, 5, 9})
    index.insert(element, uint32_t(element) * 0x01000193u);
  std::vector<uint8_t> used(8, 7);
  // Element 9 lies beyond the buffer and is not marked.
  EXPECT_EQ(index.markUsed(used.data(), used.size(), false), 3);
  EXPECT_EQ(used, (std::vector<uint8_t>{1, 7, 1, 7, 7, 1, 7, 7}));
  EXPECT_EQ(index.markUsed(used.data(), used.size(), true), 3);
  EXPECT_EQ(used, (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 0}));
  std::vector<const KvHashIndex::Slot*> slots(10, nullptr);
  EXPECT_EQ(index.collectSlots(slots.data(), slots.size(), true), 4);
  for (int32_t element : {0, 2, 5, 9}) {
    ASSERT_NE(slots[size_t(element)], nullptr);
    EXPECT_EQ(slots[size_t(element)]->element, element);
  }
  EXPECT_EQ(slots[1], nullptr);
}

TEST(KvHashIndex, ErasingKeepsEveryOtherPairFoundAcrossWrappedClusters) {
  KvHashIndex index;
  index.reserve(40);
  ASSERT_EQ(index.slotCount(), 64u);
  const int32_t shift = index.shift();
  // Buckets at both ends of the table, so clusters run over the wrap and overlap each other.
  const uint32_t buckets[] = {62, 63, 0, 1, 63, 62, 0, 2};
  std::map<int32_t, uint32_t> stored;
  for (int32_t element = 0; element < 32; ++element) {
    const uint32_t hash = (buckets[element % 8] << shift) | uint32_t(element);
    ASSERT_TRUE(index.insert(element, hash));
    stored[element] = hash;
  }
  auto slotOf = [&](int32_t element) {
    for (size_t i = 0; i < index.slotCount(); ++i)
      if (index.slots()[i].element == element) return i;
    return index.slotCount();
  };
  // Erase in an order unrelated to insertion: every third element, then the odd ones.
  std::vector<int32_t> order;
  for (int32_t element = 0; element < 32; element += 3)
    order.push_back(element);
  for (int32_t element = 1; element < 32; element += 2)
    if (element % 3 != 0) order.push_back(element);
  for (int32_t element : order) {
    ASSERT_TRUE(index.erase(slotOf(element))) << element;
    stored.erase(element);
    EXPECT_EQ(index.count(), int32_t(stored.size()));
    EXPECT_EQ(index.find(uint32_t(element) | (buckets[element % 8] << shift)), -1) << element;
    for (const auto& [kept, hash] : stored)
      ASSERT_EQ(index.find(hash), kept) << "after erasing " << element;
  }
  // Freed slots take new pairs.
  for (int32_t element = 100; element < 120; ++element)
    ASSERT_TRUE(index.insert(element, (63u << shift) | uint32_t(element)));
  for (int32_t element = 100; element < 120; ++element)
    EXPECT_EQ(index.find((63u << shift) | uint32_t(element)), element);
  for (const auto& [kept, hash] : stored)
    EXPECT_EQ(index.find(hash), kept);
  // A free slot and one past the table are refused.
  size_t freeSlot = 0;
  while (!index.slots()[freeSlot].isFree())
    ++freeSlot;
  const int32_t before = index.count();
  EXPECT_FALSE(index.erase(freeSlot));
  EXPECT_FALSE(index.erase(index.slotCount()));
  EXPECT_EQ(index.count(), before);
  KvHashIndex empty;
  EXPECT_FALSE(empty.erase(0));
}

}  // namespace

}  // namespace kvhashindextest
