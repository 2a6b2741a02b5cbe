#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvMdPtrContainers.h"

namespace {

TEST(KvMdPtrContainersTest, HashesPointersByTheGoldenRatio) {
  EXPECT_EQ(kvmdPointerHash(reinterpret_cast<const void*>(uintptr_t(1))), 0x9E3779B9u);
  EXPECT_EQ(kvmdPointerHash(reinterpret_cast<const void*>(uintptr_t(2))), 0x3C6EF372u);
  EXPECT_EQ(kvmdPointerHash(nullptr), 0u);
}

TEST(KvMdPtrContainersTest, UniqueArrayIndexesEachPointerAtItsFirstPosition) {
  int cells[4];
  int* a = &cells[0];
  int* b = &cells[1];
  int* c = &cells[2];
  int* d = &cells[3];
  KvMdUniquePtrArray set(2);
  set.assign(KvArray<int*>{a, b, a, c, b});
  EXPECT_EQ(set.length(), 5);
  EXPECT_EQ(set.distinctCount(), 3);
  EXPECT_EQ(set.positionOf(a), 0);
  EXPECT_EQ(set.positionOf(b), 1);
  EXPECT_EQ(set.positionOf(c), 3);
  EXPECT_EQ(set.positionOf(d), -1);
  EXPECT_FALSE(set.insert(b));
  EXPECT_TRUE(set.insert(d));
  EXPECT_EQ(set.positionOf(d), 5);
  EXPECT_EQ(set.length(), 6);

  // Assigning again forgets the old entries.
  set.assign(KvArray<int*>{c});
  EXPECT_FALSE(set.contains(a));
  EXPECT_EQ(set.positionOf(c), 0);
  set.assign(KvArray<int*>());
  EXPECT_FALSE(set.contains(c));
  EXPECT_EQ(set.distinctCount(), 0);
}

TEST(KvMdPtrContainersTest, UniqueArrayGrowsPastManyPointers) {
  constexpr int kCount = 20000;
  std::vector<int> inside(kCount), outside(kCount);
  KvArray<int*> list;
  for (int i = 0; i < kCount; ++i)
    list.pushBack(&inside[i]);
  KvMdUniquePtrArray set;
  set.assign(list);
  for (int i = 0; i < kCount; i += 7) {
    EXPECT_EQ(set.positionOf(&inside[i]), i);
    EXPECT_FALSE(set.contains(&outside[i]));
  }
  for (int i = 0; i < kCount; ++i)
    ASSERT_TRUE(set.insert(&outside[i])) << i;
  for (int i = 0; i < kCount; i += 7)
    EXPECT_EQ(set.positionOf(&outside[i]), kCount + i);
  EXPECT_EQ(set.distinctCount(), 2 * kCount);
}

TEST(KvMdPtrContainersTest, MapKeepsOneValuePerKeyInInsertionOrder) {
  constexpr int kCount = 20000;
  std::vector<int> keys(kCount), values(kCount);
  KvMdPtrHashMap map;
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(map.findSlot(&keys[i]).notFound);
    map.insert(&keys[i]) = &values[i];
  }
  EXPECT_EQ(map.count(), kCount);
  for (int i = 0; i < kCount; i += 5) {
    EXPECT_EQ(map.lookupAs<int>(&keys[i]), &values[i]);
    EXPECT_FALSE(map.findSlot(&keys[i]).notFound);
    EXPECT_EQ(map.pairs()[i].key, &keys[i]);
  }
  EXPECT_EQ(map.lookup(&values[0]), nullptr);
  // A present key hands back its value, which stays until assigned.
  void*& again = map.insert(&keys[3]);
  EXPECT_EQ(again, &values[3]);
  again = &values[4];
  EXPECT_EQ(map.lookup(&keys[3]), &values[4]);
  EXPECT_EQ(map.count(), kCount);
  // A new key starts null.
  EXPECT_EQ(map.insert(&values[9]), nullptr);
  EXPECT_EQ(map.count(), kCount + 1);
}

TEST(KvMdPtrContainersTest, RemovedMapEntriesStayUntilCompactedThenTheLiveOnesKeepTheirOrder) {
  constexpr int kCount = 3000;
  std::vector<int> keys(kCount), values(kCount);
  KvMdPtrHashMap map;
  for (int i = 0; i < kCount; ++i)
    map.insert(&keys[i]) = &values[i];
  // Remove every key whose index is divisible by 3 or 7.
  auto removed = [](int i) { return i % 3 == 0 || i % 7 == 0; };
  int live = 0;
  for (int i = 0; i < kCount; ++i) {
    if (removed(i))
      EXPECT_TRUE(map.remove(&keys[i]));
    else
      ++live;
  }
  EXPECT_FALSE(map.remove(&keys[0]));
  EXPECT_FALSE(map.remove(&values[1]));
  EXPECT_EQ(map.count(), kCount);
  EXPECT_EQ(map.liveCount(), live);
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(map.lookup(&keys[i]), removed(i) ? nullptr : &values[i]) << i;

  EXPECT_EQ(map.compact(), live);
  ASSERT_EQ(map.count(), live);
  EXPECT_EQ(map.liveCount(), live);
  int at = 0;
  for (int i = 0; i < kCount; ++i) {
    if (removed(i)) continue;
    ASSERT_EQ(map.pairs()[at].key, &keys[i]) << i;
    EXPECT_EQ(map.pairs()[at].value, &values[i]);
    ++at;
  }
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(map.lookup(&keys[i]), removed(i) ? nullptr : &values[i]) << i;
  // The index refers to the new positions: a value assigned through insert lands on the pair.
  map.insert(&keys[1]) = &values[2];
  EXPECT_EQ(map.pairs()[0].value, &values[2]);
  // A removed key comes back as a new entry at the end.
  EXPECT_EQ(map.insert(&keys[0]), nullptr);
  EXPECT_EQ(map.count(), live + 1);
  EXPECT_EQ(map.pairs()[live].key, &keys[0]);
  EXPECT_EQ(map.compact(), live + 1);
}

TEST(KvMdPtrContainersTest, CountMapKeepsOneCountPerKey) {
  constexpr int kCount = 5000;
  std::vector<int> keys(kCount);
  KvMdPtrCountMap counts;
  for (int round = 0; round < 3; ++round)
    for (int i = round; i < kCount; ++i)
      ++counts.insert(&keys[i]);
  EXPECT_EQ(counts.count(), kCount);
  for (int i = 0; i < kCount; ++i) {
    const int32_t* c = counts.find(&keys[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, i < 2 ? i + 1 : 3) << i;
    EXPECT_EQ(counts.entries()[i].key, &keys[i]);
  }
  int outside = 0;
  EXPECT_EQ(counts.find(&outside), nullptr);
  EXPECT_EQ(counts.insert(&outside), 0);
}

}  // namespace
