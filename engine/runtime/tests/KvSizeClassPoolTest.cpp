#include "KvSizeClassPool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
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

// The resident kilobytes of the mapping that holds an address, from /proc/self/smaps; -1 when
// the system does not say.
long residentKilobytesAround(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return -1;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  long resident = -1;
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long from, to;
    char dash;
    if (std::sscanf(line, "%lx%c%lx", &from, &dash, &to) == 3 && dash == '-') {
      inside = a >= from && a < to;
      continue;
    }
    if (inside && std::sscanf(line, "Rss: %ld kB", &resident) == 1) break;
  }
  std::fclose(smaps);
  return resident;
}

// The VmFlags line of the mapping that holds an address, from /proc/self/smaps; empty when the
// system does not say.
std::string vmFlagsAround(const void* address) {
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return {};
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  std::string flags;
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long from, to;
    char dash;
    if (std::sscanf(line, "%lx%c%lx ", &from, &dash, &to) == 3 && dash == '-') {
      inside = a >= from && a < to;
      continue;
    }
    if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
      flags = line;
      break;
    }
  }
  std::fclose(smaps);
  return flags;
}

// A small drawing's few objects must not make a whole huge page (2 MB) resident.
TEST(KvSizeClassPoolTest, TheFirstBlocksTakeSmallPages) {
  KvSizeClassPool pool(kReserve);
  ASSERT_TRUE(pool.isReserved());
  std::vector<void*> blocks;
  for (size_t size : {24, 48, 100, 300, 512}) {
    for (int i = 0; i < 20; ++i) {
      void* block = pool.allocate(size);
      ASSERT_NE(block, nullptr);
      std::memset(block, 1, size);
      blocks.push_back(block);
    }
  }
  const long resident = residentKilobytesAround(blocks.front());
  if (resident < 0) GTEST_SKIP() << "no /proc/self/smaps";
  // Five classes of one 64 KB slab each, touched in a few of its pages.
  EXPECT_LE(resident, 5 * 64);
  for (void* block : blocks)
    pool.release(block);
}

// Past the first huge page's worth, a drawing making objects faults in a megabyte of slabs in
// one call as the first slab of it is cut, before any block of it is written.
TEST(KvSizeClassPoolTest, SlabsPastTheFirstHugePageComeInAMegabyteAtOnce) {
#ifdef MADV_POPULATE_WRITE
  {
    // A system without the advice faults the pages in one by one, as they are written.
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool advised = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    if (!advised) GTEST_SKIP() << "the system takes no MADV_POPULATE_WRITE";
  }
  KvSizeClassPool pool(kReserve);
  ASSERT_TRUE(pool.isReserved());
  // One class alone, so that its slabs follow each other: the first huge page's worth, then one
  // block of the next slab.
  constexpr size_t kBlock = KvSizeClassPool::kLargestBlock;
  const size_t count = (size_t(2) << 20) / kBlock + 1;
  std::vector<void*> blocks;
  for (size_t i = 0; i < count; ++i) {
    void* block = pool.allocate(kBlock);
    ASSERT_NE(block, nullptr);
    blocks.push_back(block);
  }
  const long resident = residentKilobytesAround(blocks.back());
  if (resident < 0) GTEST_SKIP() << "no /proc/self/smaps";
  // Nothing was written to the blocks: only the advice made the stretch resident.
  EXPECT_GE(resident, 1024);
  for (void* block : blocks)
    pool.release(block);
#else
  GTEST_SKIP() << "no MADV_POPULATE_WRITE on this system";
#endif
}

// Huge pages asked for by advice have the kernel compact memory at each fault while the
// allocating thread waits, which on a machine full of file cache grew faster than the drawing:
// the slabs of a large drawing take the pages the system hands out unasked.
TEST(KvSizeClassPoolTest, NoSlabIsAdvisedToTakeHugePages) {
  KvSizeClassPool pool(kReserve);
  ASSERT_TRUE(pool.isReserved());
  // Three megabytes of the largest class: slabs past the first huge page's worth.
  std::vector<void*> blocks;
  for (size_t bytes = 0; bytes < (size_t(3) << 20); bytes += KvSizeClassPool::kLargestBlock) {
    void* block = pool.allocate(KvSizeClassPool::kLargestBlock);
    ASSERT_NE(block, nullptr);
    blocks.push_back(block);
  }
  const std::string flags = vmFlagsAround(blocks.back());
  if (flags.empty()) GTEST_SKIP() << "no VmFlags in /proc/self/smaps";
  EXPECT_EQ(flags.find(" hg"), std::string::npos) << flags;
  for (void* block : blocks)
    pool.release(block);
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

// A whole slab is nobody else's while held, and once given back it is taken again, whole or by
// a class, before the range's unused rest: the lowest given back first.
TEST(KvSizeClassPoolTest, ASlabGivenBackIsTheNextSlabTakenWholeOrByAClass) {
  KvSizeClassPool pool(kReserve);
  char* first = static_cast<char*>(pool.takeSlab());
  char* second = static_cast<char*>(pool.takeSlab());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(pool.owns(first));
  EXPECT_TRUE(pool.owns(second + KvSizeClassPool::kSlabBytes - 1));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % KvSizeClassPool::kGranule, 0u);
  EXPECT_GE(std::max(first, second) - std::min(first, second),
            std::ptrdiff_t(KvSizeClassPool::kSlabBytes));
  std::memset(first, 1, KvSizeClassPool::kSlabBytes);
  std::memset(second, 2, KvSizeClassPool::kSlabBytes);
  // A class's blocks come from a slab of their own, past both.
  char* block = static_cast<char*>(pool.allocate(64));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block >= first && block < first + KvSizeClassPool::kSlabBytes);
  EXPECT_FALSE(block >= second && block < second + KvSizeClassPool::kSlabBytes);
  EXPECT_EQ(second[KvSizeClassPool::kSlabBytes - 1], 2);

  pool.giveSlab(first);
  EXPECT_EQ(pool.takeSlab(), first);
  pool.giveSlab(second);
  pool.giveSlab(first);
  // A class with no free block and no uncut run takes the lower slab given back, then the other.
  char* const lower = std::min(first, second);
  char* const higher = std::max(first, second);
  const size_t largest = KvSizeClassPool::kLargestBlock;
  char* fromLower = static_cast<char*>(pool.allocate(largest));
  EXPECT_EQ(fromLower, lower);
  EXPECT_EQ(pool.blockSize(fromLower), largest);
  for (size_t i = 1; i < KvSizeClassPool::kSlabBytes / largest; ++i)
    ASSERT_EQ(pool.allocate(largest), lower + i * largest);
  EXPECT_EQ(pool.allocate(largest), higher);
  char* const next = static_cast<char*>(pool.takeSlab());
  EXPECT_NE(next, first);
  EXPECT_NE(next, second);
}

// A run takes the first stretch of slabs given back that holds it, or one that the range's
// unused rest lengthens, so that runs taken and given back one read after another do not use up
// the range; a stretch too short for the run is left to single slabs.
TEST(KvSizeClassPoolTest, ARunTakesAStretchOfSlabsGivenBackBeforeTheRangesRest) {
  KvSizeClassPool pool(kReserve);
  const size_t slab = KvSizeClassPool::kSlabBytes;
  char* a = static_cast<char*>(pool.takeSlabRun(4));
  char* b = static_cast<char*>(pool.takeSlabRun(2));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(b, a + 4 * slab);
  // Two runs taken and given back over and over stay in the same slabs.
  for (int round = 0; round < 5; ++round) {
    pool.giveSlabRun(a, 4);
    char* again = static_cast<char*>(pool.takeSlabRun(4));
    ASSERT_EQ(again, a) << round;
  }
  // A gap of one slab holds no run of two; the run given back at the end is lengthened.
  pool.giveSlabRun(a + slab, 1);
  pool.giveSlabRun(b, 2);
  char* c = static_cast<char*>(pool.takeSlabRun(3));
  EXPECT_EQ(c, b);
  EXPECT_EQ(pool.takeSlab(), a + slab);
  char* d = static_cast<char*>(pool.takeSlabRun(1));
  EXPECT_EQ(d, b + 3 * slab);
  std::memset(c, 3, 3 * slab);
  std::memset(d, 4, slab);
  EXPECT_EQ(c[3 * slab - 1], 3);
}

// A run is slabs side by side that nothing else holds; given back, its slabs are the next ones
// taken, its first slab first.
TEST(KvSizeClassPoolTest, ARunOfSlabsIsContiguousAndItsSlabsServeWhenItIsGivenBack) {
  KvSizeClassPool pool(kReserve);
  char* block = static_cast<char*>(pool.allocate(48));
  char* run = static_cast<char*>(pool.takeSlabRun(3));
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(pool.owns(run));
  EXPECT_TRUE(pool.owns(run + 3 * KvSizeClassPool::kSlabBytes - 1));
  EXPECT_FALSE(block >= run && block < run + 3 * KvSizeClassPool::kSlabBytes);
  std::memset(run, 7, 3 * KvSizeClassPool::kSlabBytes);
  char* after = static_cast<char*>(pool.takeSlab());
  EXPECT_FALSE(after >= run && after < run + 3 * KvSizeClassPool::kSlabBytes);
  EXPECT_EQ(pool.takeSlabRun(0), nullptr);
  EXPECT_EQ(pool.takeSlabRun(kReserve / KvSizeClassPool::kSlabBytes), nullptr);

  pool.giveSlabRun(run, 3);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(pool.takeSlab(), run + i * KvSizeClassPool::kSlabBytes) << i;
  EXPECT_NE(pool.takeSlab(), run);
}

// A list of a slab or more lives in a run of the allocator's pool and goes back to it whole; a
// smaller one, or one without a pool, is operator new's.
TEST(KvSizeClassPoolTest, ALargeListOfTheSlabRunAllocatorGoesBackToThePoolsSlabs) {
  KvSizeClassPool pool(kReserve);
  const size_t count = 3 * KvSizeClassPool::kSlabBytes / sizeof(uint64_t) + 1;
  char* first = nullptr;
  {
    std::vector<uint64_t, KvSlabRunAllocator<uint64_t>> list{KvSlabRunAllocator<uint64_t>(&pool)};
    list.reserve(count);
    for (size_t i = 0; i < count; ++i)
      list.push_back(i);
    first = reinterpret_cast<char*>(list.data());
    EXPECT_TRUE(pool.owns(first));
    EXPECT_TRUE(pool.owns(&list.back()));
    EXPECT_EQ(list[count - 1], count - 1);
  }
  // Four slabs given back, the first of them the first taken.
  EXPECT_EQ(pool.takeSlab(), first);
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(pool.takeSlab(), first + i * KvSizeClassPool::kSlabBytes) << i;

  std::vector<uint64_t, KvSlabRunAllocator<uint64_t>> small{KvSlabRunAllocator<uint64_t>(&pool)};
  small.assign(100, 1);
  EXPECT_FALSE(pool.owns(small.data()));
  std::vector<uint64_t, KvSlabRunAllocator<uint64_t>> none{KvSlabRunAllocator<uint64_t>(nullptr)};
  none.assign(count, 2);
  EXPECT_FALSE(pool.owns(none.data()));
  EXPECT_EQ(none[count - 1], 2u);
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

// Each case with the threads on the shared classes and with each on a cache of its own.
TEST(KvSizeClassPoolTest, ThreadsAllocatingAtOnceGetDistinctBlocks) {
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "thread caches" : "shared classes");
    KvSizeClassPool pool(kReserve);
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<std::vector<void*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        if (cached) pool.beginThreadCache();
        for (int i = 0; i < kEach; ++i) {
          void* block = pool.allocate(size_t(16 + (i % 3) * 16));
          got[size_t(t)].push_back(block);
          if (i % 4 == 3) {
            pool.release(got[size_t(t)].back());
            got[size_t(t)].pop_back();
          }
        }
        if (cached) pool.endThreadCache();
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
}

// Threads taking and giving back blocks of one class as fast as they can: a block handed to two
// holders at once shows as a mark overwritten by the other thread while it was held.
TEST(KvSizeClassPoolTest, ThreadsSharingOneClassNeverHoldTheSameBlock) {
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "thread caches" : "shared classes");
    KvSizeClassPool pool(kReserve);
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Half of the threads keep caches: their blocks still pass to the others by the classes.
        if (cached && t % 2 == 0) pool.beginThreadCache();
        std::vector<uint64_t*> held;
        const uint64_t mark = 0x5157000000000000ull + uint64_t(t);
        for (int i = 0; i < kRounds; ++i) {
          auto* block = static_cast<uint64_t*>(pool.allocate(48));
          if (!block) {
            overwritten.fetch_add(1);
            continue;
          }
          block[1] = mark;
          held.push_back(block);
          if (held.size() > 8 || i % 3 == 0) {
            uint64_t* back = held.front();
            held.erase(held.begin());
            if (back[1] != mark) overwritten.fetch_add(1);
            pool.release(back);
          }
        }
        for (uint64_t* block : held) {
          if (block[1] != mark) overwritten.fetch_add(1);
          pool.release(block);
        }
        pool.endThreadCache();
      });
    for (std::thread& t : threads)
      t.join();
    EXPECT_EQ(overwritten.load(), 0);
  }
}

// A thread's cache loses nothing: in a range small enough to run out, a thread that took every
// block through its cache and gave them back leaves the pool able to hand them all out again,
// and while a cache lives its blocks are its own.
TEST(KvSizeClassPoolTest, AThreadsCacheGivesEveryBlockBackWhenItEnds) {
  KvSizeClassPool pool(size_t(8) << 20);
  ASSERT_TRUE(pool.isReserved());
  constexpr size_t kSize = 96;
  constexpr size_t kBound = size_t(1) << 20;
  size_t onThread = 0;
  std::thread worker([&] {
    pool.beginThreadCache();
    std::vector<void*> blocks;
    while (void* block = pool.allocate(kSize)) {
      blocks.push_back(block);
      if (blocks.size() >= kBound) break;
    }
    onThread = blocks.size();
    for (void* block : blocks)
      pool.release(block);
    pool.endThreadCache();
  });
  worker.join();
  ASSERT_GT(onThread, size_t(1000));
  ASSERT_LT(onThread, kBound);
  std::set<void*> again;
  while (void* block = pool.allocate(kSize)) {
    again.insert(block);
    if (again.size() > onThread) break;
  }
  EXPECT_EQ(again.size(), onThread) << "every block came back to its class, none twice";
}

// A thread cuts its fresh blocks from slabs of its own: what it leaves uncut of them goes back
// to the class with its cache, whether the class is cutting a slab of its own meanwhile or not.
// Lost runs would show as a range that runs out early.
TEST(KvSizeClassPoolTest, TheUncutRestOfAThreadsSlabsOutlivesItsCache) {
  constexpr size_t kSize = 96;
  const auto handOutAll = [](KvSizeClassPool& pool) {
    size_t count = 0;
    while (pool.allocate(kSize) && count < (size_t(1) << 20))
      ++count;
    return count;
  };
  KvSizeClassPool untouched(size_t(8) << 20);
  ASSERT_TRUE(untouched.isReserved());
  const size_t all = handOutAll(untouched);
  ASSERT_GT(all, size_t(1000));
  for (const bool classCutting : {false, true}) {
    SCOPED_TRACE(classCutting ? "the class cuts a slab too" : "the class cuts none");
    KvSizeClassPool pool(size_t(8) << 20);
    void* before = classCutting ? pool.allocate(kSize) : nullptr;
    for (int round = 0; round < 3; ++round) {
      std::thread worker([&] {
        pool.beginThreadCache();
        void* block = pool.allocate(kSize);
        EXPECT_NE(block, nullptr);
        pool.release(block);
        pool.endThreadCache();
      });
      worker.join();
    }
    EXPECT_EQ(handOutAll(pool) + (before ? 1 : 0), all);
  }
}

// A cache serves its own thread first: a block it gives back is the next it hands out, also a
// block another thread allocated; and on the cache's end both go back to the class with the
// rest the cache kept.
// A scope's cache is the thread's own only when the thread kept none: a thread that keeps one
// (a worker of a parallel pass) still has it when the scope ends, so a block it then gives back
// stays its own; a thread that kept none gives it back to the class, where another thread finds
// it first.
TEST(KvSizeClassPoolTest, ACacheScopeEndsOnlyTheCacheItBegan) {
  for (const bool ownCache : {false, true}) {
    SCOPED_TRACE(ownCache ? "the thread keeps a cache of its own" : "the thread keeps none");
    KvSizeClassPool pool(kReserve);
    void* block = pool.allocate(64);
    ASSERT_NE(block, nullptr);
    size_t foundByOther = 0;
    std::thread worker([&] {
      if (ownCache) EXPECT_TRUE(pool.beginThreadCache());
      {
        const KvPoolThreadCacheScope scope(&pool);
        EXPECT_FALSE(pool.beginThreadCache()) << "within the scope the thread has a cache";
      }
      pool.release(block);
      std::thread other([&] {
        for (int i = 0; i < 64; ++i)
          if (pool.allocate(64) == block) ++foundByOther;
      });
      other.join();
      if (ownCache) pool.endThreadCache();
    });
    worker.join();
    EXPECT_EQ(foundByOther, ownCache ? 0u : 1u);
  }
}

TEST(KvSizeClassPoolTest, ACachedThreadTakesBackWhatItGaveFirst) {
  KvSizeClassPool pool(kReserve);
  void* shared = pool.allocate(64);
  void* mine = nullptr;
  std::thread worker([&] {
    pool.beginThreadCache();
    mine = pool.allocate(64);
    pool.release(mine);
    pool.release(shared);
    EXPECT_EQ(pool.allocate(64), shared);
    EXPECT_EQ(pool.allocate(64), mine);
    pool.release(mine);
    pool.release(shared);
    pool.endThreadCache();
  });
  worker.join();
  ASSERT_NE(mine, nullptr);
  // A cache keeps fewer than 64 blocks of a class: the class hands all of them out first.
  std::set<void*> next;
  for (int i = 0; i < 64; ++i)
    next.insert(pool.allocate(64));
  EXPECT_EQ(next.size(), 64u);
  EXPECT_EQ(next.count(shared), 1u);
  EXPECT_EQ(next.count(mine), 1u);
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

// A block walked through sizes that stay in its class, move to another class, leave the classes
// for the C heap and shrink again keeps the bytes it had at every step.
TEST(KvSizeClassPoolTest, AReallocatedBlockKeepsItsBytesInAndOutOfTheClasses) {
  KvSizeClassPool pool(kReserve);
  struct Step {
    size_t size;
    bool sameBlock;  // whether the block may stay where it is
    bool pooled;     // whether the result belongs to the pool
  };
  const Step steps[] = {{10, true, true},   {16, true, true},   {17, false, true},
                        {32, true, true},   {300, false, true}, {512, false, true},
                        {513, false, false}};
  char* block = static_cast<char*>(pool.allocate(4));
  ASSERT_NE(block, nullptr);
  const auto pattern = [](size_t b) { return char(0x5a + b % 7); };
  size_t filled = 4;
  for (size_t b = 0; b < filled; ++b)
    block[b] = pattern(b);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.size);
    char* moved = static_cast<char*>(pool.reallocate(block, step.size));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved == block, step.sameBlock);
    EXPECT_EQ(pool.owns(moved), step.pooled);
    for (size_t b = 0; b < filled; ++b)
      ASSERT_EQ(moved[b], pattern(b));
    for (size_t b = 0; b < step.size; ++b)
      moved[b] = pattern(b);
    filled = step.size;
    block = moved;
    if (!step.pooled) break;
  }
  std::free(block);
  // A released block serves its class again: moving out of a class gave it back.
  void* small = pool.allocate(8);
  void* again = pool.reallocate(small, 40);
  EXPECT_EQ(pool.allocate(16), small);
  pool.release(again);
}

// String and array buffers come through the plain entry points; whatever the build uses, a
// block grown from a small size past the classes and shrunk again keeps its bytes, and a size
// of 0 frees it.
TEST(KvSizeClassPoolTest, RuntimeBuffersGrowAndShrinkThroughThePlainEntryPoints) {
  const size_t sizes[] = {3, 24, 200, 600, 5000, 90, 1};
  char* block = static_cast<char*>(kvrxRealloc(nullptr, 1, 0));
  ASSERT_NE(block, nullptr);
  block[0] = 'q';
  size_t held = 1;
  bool leftTheClasses = false;  // a heap block stays on the heap when it shrinks
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    char* moved = static_cast<char*>(kvrxRealloc(block, size, held));
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved[0], 'q');
    for (size_t b = 1; b < std::min(held, size); ++b)
      ASSERT_EQ(moved[b], char(b % 100));
    for (size_t b = 1; b < size; ++b)
      moved[b] = char(b % 100);
    leftTheClasses = leftTheClasses || size > KvSizeClassPool::kLargestBlock;
    if (KvSizeClassPool* pool = kvrxClassPool()) EXPECT_EQ(pool->owns(moved), !leftTheClasses);
    block = moved;
    held = size;
  }
  EXPECT_EQ(kvrxRealloc(block, 0, held), nullptr);
  EXPECT_EQ(kvrxAlloc(0), nullptr);
}

}  // namespace kvsizeclasspooltest
