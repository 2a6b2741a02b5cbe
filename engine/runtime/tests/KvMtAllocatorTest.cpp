#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "KvMtAllocator.h"
#include "KvSmallBlockAllocators.h"
#include "KvThreadRegistry.h"

namespace kvmtallocatortest {

namespace {

// A thread that lives for the whole test and runs the functions handed to it, one at a time:
// allocators tell threads apart by ids that are never reused, so a thread must stay to be asked
// again.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {
    id_ = run([] { return kvrxCurrentThreadId(); });
  }
  ~Worker() {
    post(nullptr);
    thread_.join();
  }
  uint32_t id() const { return id_; }

  template <class F>
  auto run(F f) -> decltype(f()) {
    decltype(f()) result{};
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    post([&] {
      result = f();
      std::lock_guard guard(doneLock);
      done = true;
      doneSignal.notify_one();
    });
    std::unique_lock wait(doneLock);
    doneSignal.wait(wait, [&] { return done; });
    return result;
  }

 private:
  void post(std::function<void()> task) {
    std::lock_guard guard(lock_);
    tasks_.push(std::move(task));
    signal_.notify_one();
  }
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock wait(lock_);
        signal_.wait(wait, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop();
      }
      if (!task) return;
      task();
    }
  }

  std::mutex lock_;
  std::condition_variable signal_;
  std::queue<std::function<void()>> tasks_;
  uint32_t id_ = 0;
  std::thread thread_;
};

TEST(ChunkAllocatorTest, CarvesSmallBlocksBehindFourByteHeaders) {
  ChunkAllocator allocator;
  const size_t freshFree = ChunkAllocator::kStandardChunkSize - 4;
  std::vector<char*> blocks;
  for (int i = 0; i < 10; ++i) {
    blocks.push_back(static_cast<char*>(allocator.allocate(5)));
    std::memset(blocks.back(), 0xA5, 5);
  }
  EXPECT_EQ(allocator.chunkCount(), 1u);
  EXPECT_EQ(allocator.firstChunkFreeBytes(), freshFree - 10 * 12);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(blocks[i] - blocks[i - 1], 12);
  for (char* block : blocks)
    ChunkAllocator::release(block);
  EXPECT_FALSE(allocator.holdsMemory());
}

TEST(ChunkAllocatorTest, GivesRequestsThatCannotFitAStandardChunkOneOfTheirOwn) {
  struct Case {
    size_t size;
    size_t chunkDataSize;
  };
  // 102364 is the largest block that fits behind its header in a standard chunk; anything larger
  // would run past the chunk's end when carved from one.
  const Case cases[] = {{102364, ChunkAllocator::kStandardChunkSize},
                        {102365, 102372},
                        {102366, 102372},
                        {102368, 102372},
                        {102369, 102376},
                        {200000, 200004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ChunkAllocator allocator;
    void* small = allocator.allocate(8);
    char* block = static_cast<char*>(allocator.allocate(c.size));
    // Writing every byte lets the address sanitizer see any overrun of the chunk.
    std::memset(block, 0x5A, c.size);
    EXPECT_EQ(ChunkAllocator::chunkDataSizeOf(block), c.chunkDataSize);
    EXPECT_EQ(allocator.chunkCount(), 2u);
    ChunkAllocator::release(block);
    // Its chunk goes at once; the small block's chunk stays.
    EXPECT_EQ(allocator.chunkCount(), 1u);
    ChunkAllocator::release(small);
    EXPECT_EQ(allocator.chunkCount(), 0u);
  }
}

TEST(ChunkAllocatorTest, FillsAChunkToItsEndThenOpensAnother) {
  ChunkAllocator allocator;
  // 102364 = 2 x (51180 + 4) - 4: the second block takes the chunk's last byte.
  char* first = static_cast<char*>(allocator.allocate(51180));
  char* second = static_cast<char*>(allocator.allocate(51180));
  std::memset(first, 1, 51180);
  std::memset(second, 2, 51180);
  EXPECT_EQ(allocator.chunkCount(), 1u);
  EXPECT_EQ(allocator.firstChunkFreeBytes(), 0u);
  char* third = static_cast<char*>(allocator.allocate(4));
  EXPECT_EQ(allocator.chunkCount(), 2u);
  ChunkAllocator::release(first);
  ChunkAllocator::release(second);
  // The full chunk had every block back and was freed though it is no longer the first.
  EXPECT_EQ(allocator.chunkCount(), 1u);
  EXPECT_EQ(ChunkAllocator::ownerOf(third), &allocator);
  ChunkAllocator::release(third);
}

TEST(EnhAllocatorTest, SlotSizesAndCountsFollowTheRequest) {
  struct Case {
    size_t size;
    uint32_t slotSize;
    uint32_t slotCount;
  };
  const Case cases[] = {
      {0, 8, 12800}, {1, 8, 12800}, {6, 12, 8533}, {8, 12, 8533}, {102400, 102404, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EnhAllocator allocator;
    char* block = static_cast<char*>(allocator.allocate(c.size));
    std::memset(block, 0x33, c.size);
    EXPECT_EQ(EnhAllocator::slotSizeOf(block), c.slotSize);
    EXPECT_EQ(EnhAllocator::slotCountOf(block), c.slotCount);
    EXPECT_EQ(EnhAllocator::ownerOf(block), &allocator);
    EnhAllocator::release(block);
  }
}

TEST(EnhAllocatorTest, ReusesSlotsAndKeepsTheOnlyPageWithFreeSlots) {
  EnhAllocator allocator;
  constexpr size_t kSlots = 8533;
  std::vector<void*> blocks;
  for (size_t i = 0; i < kSlots; ++i)
    blocks.push_back(allocator.allocate(6));
  EXPECT_EQ(allocator.pagesWithFreeSlots(6), 0u);
  EXPECT_EQ(allocator.fullPages(6), 1u);
  void* overflow = allocator.allocate(6);
  EXPECT_EQ(allocator.pagesWithFreeSlots(6), 1u);

  // The slot given back last is the next one handed out.
  void* given = blocks[100];
  EnhAllocator::release(given);
  EXPECT_EQ(allocator.fullPages(6), 0u);
  EXPECT_EQ(allocator.pagesWithFreeSlots(6), 2u);
  blocks[100] = allocator.allocate(6);

  for (void* block : blocks)
    EnhAllocator::release(block);
  EnhAllocator::release(overflow);
  // Both pages are empty: the one that is not first in the list went, the first one stays.
  EXPECT_EQ(allocator.pagesWithFreeSlots(6), 1u);
  EXPECT_TRUE(allocator.holdsMemory());
  // Every slot of the kept page can be handed out again without a new page.
  for (size_t i = 0; i < kSlots; ++i)
    blocks[i] = allocator.allocate(6);
  EXPECT_EQ(allocator.fullPages(6), 1u);
  EXPECT_EQ(allocator.pagesWithFreeSlots(6), 0u);
  for (void* block : blocks)
    EnhAllocator::release(block);
}

TEST(EnhAllocatorTest, GivesBackSlotsInAnyOrderWithoutLosingOne) {
  EnhAllocator allocator;
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i) {
    blocks.push_back(static_cast<char*>(allocator.allocate(16)));
    std::memset(blocks.back(), i, 16);
  }
  for (int i = 0; i < 64; i += 3)
    EnhAllocator::release(blocks[i]);
  for (int i = 0; i < 64; i += 3)
    blocks[i] = static_cast<char*>(allocator.allocate(16));
  for (int i = 0; i < 64; ++i)
    std::memset(blocks[i], i, 16);
  // No slot was handed out twice: each still holds what was written into it.
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(blocks[i][15], static_cast<char>(i)) << i;
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
  for (char* block : blocks)
    EnhAllocator::release(block);
}

template <class Front, class Kind>
void expectThreadsHandOnTheSharedAllocator() {
  Front front;
  Worker a, b, c;
  auto ownerFrom = [&](Worker& w) {
    return w.run([&] {
      void* block = front.alloc(24);
      Kind* owner = Kind::ownerOf(block);
      front.free(block);
      return owner;
    });
  };
  auto ownerHere = [&] {
    void* block = front.alloc(24);
    Kind* owner = Kind::ownerOf(block);
    front.free(block);
    return owner;
  };
  Kind* shared = front.sharedAllocator();

  const uint32_t ab[] = {a.id(), b.id()};
  front.setThreads(2, ab);
  EXPECT_EQ(front.allocatorCount(), 2u);
  EXPECT_EQ(ownerFrom(a), shared);
  Kind* bOwn = ownerFrom(b);
  EXPECT_NE(bOwn, shared);
  EXPECT_EQ(bOwn->threadId(), b.id());
  EXPECT_EQ(shared->threadId(), a.id());

  const uint32_t justA[] = {a.id()};
  front.releaseThreads(1, justA);
  EXPECT_EQ(shared->threadId(), 0u);
  EXPECT_EQ(ownerFrom(a), shared);
  EXPECT_EQ(ownerFrom(c), shared);
  EXPECT_EQ(ownerHere(), shared);
  EXPECT_EQ(ownerFrom(b), bOwn);

  const uint32_t justC[] = {c.id()};
  front.setThreads(1, justC);
  EXPECT_EQ(ownerFrom(c), shared);
  EXPECT_EQ(shared->threadId(), c.id());
  EXPECT_EQ(front.allocatorCount(), 2u);

  // With every thread released a block from a per-thread allocator still goes back to it, and
  // the next set keeps the allocator for reuse rather than making another.
  void* kept = b.run([&] { return front.alloc(40); });
  const uint32_t all[] = {b.id(), c.id()};
  front.releaseThreads(2, all);
  EXPECT_EQ(ownerFrom(b), shared);
  front.free(kept);
  const uint32_t justA2[] = {a.id()};
  front.setThreads(1, justA2);
  EXPECT_EQ(ownerFrom(a), shared);

  // Setting a thread again, or twice in one list, keeps its one allocator.
  const uint32_t again[] = {a.id(), b.id(), b.id()};
  front.setThreads(3, again);
  Kind* bNow = ownerFrom(b);
  EXPECT_NE(bNow, shared);
  EXPECT_EQ(front.allocatorCount(), 2u);
  front.setThreads(3, again);
  EXPECT_EQ(ownerFrom(a), shared);
  EXPECT_EQ(ownerFrom(b), bNow);
  EXPECT_EQ(front.allocatorCount(), 2u);
  const uint32_t bothAgain[] = {a.id(), b.id()};
  front.releaseThreads(2, bothAgain);
  EXPECT_EQ(ownerFrom(b), shared);
}

TEST(MtAllocatorTest, SetAndReleasedThreadsHandOnTheSharedAllocator) {
  expectThreadsHandOnTheSharedAllocator<MtAllocator, ChunkAllocator>();
}

TEST(MtAllocatorTest, SizeClassFrontHandsOnTheSharedAllocatorAlike) {
  expectThreadsHandOnTheSharedAllocator<MtEnhAllocator, EnhAllocator>();
}

TEST(MtAllocatorTest, DropsIdleAllocatorsWithoutMemoryWhenThreadsAreSetAgain) {
  MtAllocator front;
  Worker a, b, c;
  const uint32_t abc[] = {a.id(), b.id(), c.id()};
  front.setThreads(3, abc);
  EXPECT_EQ(front.allocatorCount(), 3u);
  // c's allocator keeps a block out; b's holds nothing.
  void* held = c.run([&] { return front.alloc(16); });
  const uint32_t bc[] = {b.id(), c.id()};
  front.releaseThreads(2, bc);
  const uint32_t justB[] = {b.id()};
  front.setThreads(1, justB);
  // b took the first free allocator (its old one); nothing behind it is idle and empty.
  EXPECT_EQ(front.allocatorCount(), 3u);
  front.free(held);
  const uint32_t none[] = {0};
  front.setThreads(0, none);
  EXPECT_EQ(front.allocatorCount(), 2u);
}

TEST(MtAllocatorTest, ProcessWideCallsReachEveryAllocator) {
  KvMtAllocatorSet set(3, 0b010);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_NE(dynamic_cast<MtAllocator*>(&set[0]), nullptr);
  EXPECT_NE(dynamic_cast<MtEnhAllocator*>(&set[1]), nullptr);
  EXPECT_NE(dynamic_cast<MtAllocator*>(&set[2]), nullptr);
  Worker w;
  const uint32_t ids[] = {w.id()};
  kvAllocatorsSetThreads(1, ids);
  auto* chunkFront = dynamic_cast<MtAllocator*>(&set[2]);
  auto* enhFront = dynamic_cast<MtEnhAllocator*>(&set[1]);
  EXPECT_EQ(chunkFront->sharedAllocator()->threadId(), w.id());
  EXPECT_EQ(enhFront->sharedAllocator()->threadId(), w.id());
  kvAllocatorsReleaseThreads(1, ids);
  EXPECT_EQ(chunkFront->sharedAllocator()->threadId(), 0u);
  EXPECT_EQ(enhFront->sharedAllocator()->threadId(), 0u);
  // A null list changes nothing.
  kvAllocatorsSetThreads(1, nullptr);
  EXPECT_EQ(chunkFront->sharedAllocator()->threadId(), 0u);
}

// The owner of a thread's allocator locks it for every allocation, so a block given back from a
// thread the runtime does not count as active must wait for that lock too.
template <class Front, class Kind>
void expectGivingBackWaitsForTheOwnersLock() {
  ASSERT_EQ(kvrxActiveThreads().activeCount.load(), 1);
  Front front;
  Worker owner;
  const uint32_t ids[] = {owner.id()};
  front.setThreads(1, ids);
  void* block = owner.run([&] { return front.alloc(16); });
  Kind* own = Kind::ownerOf(block);
  ASSERT_EQ(own->threadId(), owner.id());
  std::recursive_mutex* section = own->lock().createIfMissing();
  ASSERT_NE(section, nullptr);
  section->lock();
  std::atomic<bool> released{false};
  std::thread giver([&] {
    front.free(block);
    released = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(released.load());
  section->unlock();
  giver.join();
  EXPECT_TRUE(released.load());
  front.releaseThreads(1, ids);
}

TEST(MtAllocatorTest, GivingBackToAThreadsChunksWaitsForItsLock) {
  expectGivingBackWaitsForTheOwnersLock<MtAllocator, ChunkAllocator>();
}

TEST(MtAllocatorTest, GivingBackToAThreadsSlotsWaitsForItsLock) {
  expectGivingBackWaitsForTheOwnersLock<MtEnhAllocator, EnhAllocator>();
}

// Many threads allocating and giving back blocks, some to allocators of other threads, while the
// runtime counts them as active; the sanitizers see any block handed out twice or freed wrongly.
TEST(MtAllocatorTest, ThreadsAllocateAndGiveBackConcurrently) {
  kvrxActiveThreads().activeCount.store(5);
  {
    MtAllocator chunks;
    MtEnhAllocator slots;
    std::vector<Worker> workers(4);
    std::vector<uint32_t> ids;
    for (Worker& w : workers)
      ids.push_back(w.id());
    chunks.setThreads(2, ids.data());  // two threads of their own, two on the shared allocator
    slots.setThreads(2, ids.data());
    std::vector<std::thread> runners;
    std::vector<std::vector<char*>> made(4);
    for (size_t t = 0; t < workers.size(); ++t) {
      runners.emplace_back([&, t] {
        made[t] = workers[t].run([&] {
          std::vector<char*> keep;
          for (int i = 0; i < 20000; ++i) {
            auto* a = static_cast<char*>(chunks.alloc(static_cast<uint32_t>(8 + i % 40)));
            auto* b = static_cast<char*>(slots.alloc(static_cast<uint32_t>(4 + i % 12)));
            std::memset(a, static_cast<int>(t), 8);
            std::memset(b, static_cast<int>(t), 4);
            if (i % 2) {
              chunks.free(a);
              slots.free(b);
            } else {
              keep.push_back(a);
              keep.push_back(b);
            }
          }
          return keep;
        });
      });
    }
    for (std::thread& r : runners)
      r.join();
    // Each thread gives back the blocks of the next one.
    runners.clear();
    for (size_t t = 0; t < workers.size(); ++t) {
      runners.emplace_back([&, t] {
        const auto& theirs = made[(t + 1) % made.size()];
        for (size_t i = 0; i < theirs.size(); i += 2) {
          EXPECT_EQ(theirs[i][0], static_cast<char>((t + 1) % made.size()));
          chunks.free(theirs[i]);
          slots.free(theirs[i + 1]);
        }
      });
    }
    for (std::thread& r : runners)
      r.join();
    EXPECT_FALSE(chunks.sharedAllocator()->holdsMemory());
  }
  kvrxActiveThreads().activeCount.store(1);
}

}  // namespace

}  // namespace kvmtallocatortest
