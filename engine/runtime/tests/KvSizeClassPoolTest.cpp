#include "KvSizeClassPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "KvRuntimeHeap.h"

namespace kvsizeclasspooltest {

constexpr size_t kReserve = size_t(64) << 20;

TEST(KvSizeClassPoolTest, BlocksHaveTheirClassSizeAndAlignmentAndDoNotOverlap) {
  KvSizeClassPool pool(kReserve);
  ASSERT_TRUE(pool.isReserved());
  struct Case {
    size_t asked;
    size_t usable;
  };
  const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 112}, {511, 512}, {512, 512}};
  std::vector<std::pair<char*, size_t>> blocks;
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      char* block = static_cast<char*>(pool.allocate(c.asked));
      ASSERT_NE(block, nullptr) << c.asked;
      EXPECT_TRUE(pool.owns(block));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % KvSizeClassPool::kGranule, 0u);
      EXPECT_EQ(pool.blockSize(block), c.usable) << c.asked;
      std::memset(block, int(blocks.size()), c.usable);
      blocks.emplace_back(block, c.usable);
    }
  }
  // Each block still holds its own fill: none was handed out twice or overlaps another.
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t b = 0; b < blocks[i].second; ++b)
      ASSERT_EQ(blocks[i].first[b], char(i));
}

TEST(KvSizeClassPoolTest, SizesOutsideTheClassesAreLeftToTheHeap) {
  KvSizeClassPool pool(kReserve);
  EXPECT_EQ(pool.allocate(0), nullptr);
  EXPECT_EQ(pool.allocate(KvSizeClassPool::kLargestBlock + 1), nullptr);
  int onStack = 0;
  std::vector<char> onHeap(64);
  EXPECT_FALSE(pool.owns(&onStack));
  EXPECT_FALSE(pool.owns(onHeap.data()));
  EXPECT_FALSE(pool.owns(nullptr));
}

TEST(KvSizeClassPoolTest, AReleasedBlockServesTheNextRequestOfItsClassOnly) {
  KvSizeClassPool pool(kReserve);
  void* first = pool.allocate(40);
  pool.release(first);
  void* other = pool.allocate(100);
  EXPECT_NE(other, first);
  EXPECT_EQ(pool.allocate(33), first);
}

TEST(KvSizeClassPoolTest, AnExhaustedRangeAnswersNullAndARefusedOneIsEmpty) {
  // The smallest range the pool takes: four huge pages, of which the class table uses one.
  KvSizeClassPool pool(size_t(8) << 20);
  ASSERT_TRUE(pool.isReserved());
  size_t handed = 0;
  while (pool.allocate(KvSizeClassPool::kLargestBlock) && handed < (size_t(64) << 20))
    handed += KvSizeClassPool::kLargestBlock;
  EXPECT_GT(handed, size_t(4) << 20);
  EXPECT_LT(handed, size_t(16) << 20);
  EXPECT_EQ(pool.allocate(16), nullptr);

  KvSizeClassPool tooSmall(4096);
  EXPECT_FALSE(tooSmall.isReserved());
  EXPECT_EQ(tooSmall.allocate(16), nullptr);
}

TEST(KvSizeClassPoolTest, ThreadsAllocatingAtOnceGetDistinctBlocks) {
  KvSizeClassPool pool(kReserve);
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;
  std::vector<std::vector<void*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        void* block = pool.allocate(size_t(16 + (i % 3) * 16));
        got[size_t(t)].push_back(block);
        if (i % 4 == 3) {
          pool.release(got[size_t(t)].back());
          got[size_t(t)].pop_back();
        }
      }
    });
  for (std::thread& t : threads)
    t.join();
  std::set<void*> distinct;
  size_t total = 0;
  for (const auto& list : got) {
    total += list.size();
    distinct.insert(list.begin(), list.end());
  }
  EXPECT_EQ(distinct.size(), total);
  EXPECT_EQ(distinct.count(nullptr), 0u);
}

// Whatever the build uses, blocks of the runtime's class allocation survive a reallocation
// with their bytes and go back through the plain free.
TEST(KvSizeClassPoolTest, ClassInstancesReallocateAndFreeThroughTheRuntimeHeap) {
  char* block = static_cast<char*>(kvrxOperatorNew(48));
  for (int i = 0; i < 48; ++i)
    block[i] = char(i);
  char* grown = static_cast<char*>(kvrxRealloc(block, 4096, 48));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 48; ++i)
    ASSERT_EQ(grown[i], char(i));
  if (KvSizeClassPool* pool = kvrxClassPool()) EXPECT_FALSE(pool->owns(grown));
  kvrxFree(grown);
  kvrxOperatorDelete(kvrxOperatorNew(0));
}

}  // namespace kvsizeclasspooltest
