#include "KvGeAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"

namespace kvgeallocatortest {

namespace {

bool aligned8(const void* p) { return reinterpret_cast<uintptr_t>(p) % 8 == 0; }

TEST(KvGeStackAllocator, TheFirstSmallRequestTakesOneBlockAndLaterOnesBumpThroughIt) {
  KvGeStackAllocator arena;
  auto* first = static_cast<char*>(arena.allocate(8));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(arena.chunkCount(), 1);
  EXPECT_EQ(arena.totalBytes(), KvGeStackAllocator::kDefaultBlockSize);
  EXPECT_TRUE(aligned8(first));
  // Odd sizes keep the next result aligned, right behind the last.
  auto* second = static_cast<char*>(arena.allocate(3));
  auto* third = static_cast<char*>(arena.allocate(8));
  EXPECT_EQ(second, first + 8);
  EXPECT_EQ(third, second + 8);
  std::memset(first, 0xab, 8);  // the memory is ours (the sanitizers watch)
  // A block's worth of small requests moves on to a second block.
  for (int i = 0; i < KvGeStackAllocator::kDefaultBlockSize / 64 + 1; ++i)
    arena.allocate(64);
  EXPECT_EQ(arena.chunkCount(), 2);
}

TEST(KvGeStackAllocator, ALargeRequestGetsAChunkThatARewindPastItFrees) {
  KvGeStackAllocator arena;
  arena.allocate(8);
  const KvGeStackAllocatorMark before = arena.mark();
  auto* big = static_cast<char*>(arena.allocate(20000));
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(aligned8(big));
  std::memset(big, 0, 20000);
  EXPECT_EQ(arena.chunkCount(), 2);
  EXPECT_GT(arena.totalBytes(), KvGeStackAllocator::kDefaultBlockSize + 20000);
  arena.rewindTo(before);
  EXPECT_EQ(arena.chunkCount(), 1);
  EXPECT_EQ(arena.totalBytes(), KvGeStackAllocator::kDefaultBlockSize);
  // The position came back too: the next request lands where the chunk's request would have.
  auto* next = static_cast<char*>(arena.allocate(8));
  EXPECT_EQ(next, static_cast<char*>(before.position));
}

TEST(KvGeStackAllocator, RewindAndFreeAllReuseTheBlocksInsteadOfTakingNewOnes) {
  KvGeStackAllocator arena;
  void* first = arena.allocate(100);
  const KvGeStackAllocatorMark start = arena.mark();
  for (int i = 0; i < 1000; ++i)
    arena.allocate(100);  // several blocks
  const int32_t blocks = arena.chunkCount();
  ASSERT_GT(blocks, 2);
  arena.rewindTo(start);
  for (int i = 0; i < 1000; ++i)
    arena.allocate(100);
  EXPECT_EQ(arena.chunkCount(), blocks);
  arena.allocate(30000);
  arena.freeAll();
  EXPECT_EQ(arena.chunkCount(), blocks);  // the large chunk went, the blocks stayed
  EXPECT_EQ(arena.allocate(100), first);
}

TEST(KvGeStackAllocator, AnAdoptedBufferServesFirstAndOutlivesTheAllocator) {
  alignas(8) static char buffer[4096];
  std::memset(buffer, 0x5a, sizeof buffer);
  {
    KvGeStackAllocator arena;
    arena.addBuffer(buffer + 1, sizeof buffer - 1);  // misaligned on purpose
    std::vector<char*> taken;
    for (int i = 0; i < 20; ++i)
      taken.push_back(static_cast<char*>(arena.allocate(24)));
    for (char* p : taken) {
      EXPECT_TRUE(aligned8(p));
      EXPECT_GE(p, buffer + 1);
      EXPECT_LE(p + 24, buffer + sizeof buffer);
      std::memset(p, 0, 24);
    }
    EXPECT_EQ(arena.chunkCount(), 0);  // no heap yet
    // More than the buffer holds goes on in a heap block after it.
    for (int i = 0; i < 200; ++i)
      arena.allocate(24);
    EXPECT_EQ(arena.chunkCount(), 1);
  }
  // The destructor did not free the caller's memory (the sanitizers stop such a free) and wrote
  // nothing in front of the block it placed there.
  EXPECT_EQ(buffer[0], 0x5a);
}

TEST(KvGeStackAllocator, ABufferTooSmallForAHeaderIsNotTaken) {
  alignas(8) char tiny[8];
  KvGeStackAllocator arena;
  arena.addBuffer(tiny, sizeof tiny);
  arena.addBuffer(nullptr, 1000);
  char* p = static_cast<char*>(arena.allocate(8));
  EXPECT_TRUE(p < tiny || p >= tiny + sizeof tiny);
  EXPECT_EQ(arena.chunkCount(), 1);
}

TEST(KvGeArrayBufferAllocator, BlocksCarryTheHeaderOfAnArrayBuffer) {
  KvGeArrayBufferAllocator allocator;
  void* p = allocator.allocate(100);
  ASSERT_NE(p, nullptr);
  const auto* header = static_cast<const KvArrayBuffer*>(p) - 1;
  EXPECT_EQ(header->refs.read(), 1);
  EXPECT_EQ(header->growLength, -50);
  EXPECT_EQ(header->physicalLength, 100);
  EXPECT_EQ(header->logicalLength, 0);
  std::memset(p, 1, 100);
  allocator.release(p);
  allocator.release(nullptr);
}

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// A block of no bytes is still reachable, for the leak check, through the address handed out.
TEST(KvGeArrayBufferAllocator, AnEmptyBlockIsReachableThroughItsAddress) {
  if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "needs LeakSanitizer";
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks before the check itself";
  KvGeArrayBufferAllocator allocator;
  auto held = std::make_unique<void*>(allocator.allocate(0));
  ASSERT_NE(*held, nullptr);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  // Only now: the header's address, left in this frame, would be a reference of its own.
  EXPECT_EQ((static_cast<const KvArrayBuffer*>(*held) - 1)->physicalLength, 0);
  allocator.release(*held);
}

TEST(KvGeAllocator, OnlyTheArenaCanFreeAll) {
  KvGeMallocAllocator heap;
  KvGeArrayBufferAllocator buffers;
  const struct {
    KvGeAllocator* allocator;
    const char* message;
  } cases[] = {{&heap, "MallocAllocator does not support freeAll!"},
               {&buffers, "ArrayBufferAllocator does not support freeAll!"}};
  for (const auto& c : cases) {
    try {
      c.allocator->freeAll();
      ADD_FAILURE() << c.message;
    } catch (const KvError& e) {
      EXPECT_NE(std::string(e.fullText().toAnsi()).find(c.message), std::string::npos)
          << e.fullText().toAnsi();
    }
  }
  EXPECT_EQ(heap.allocate(0), nullptr);
  void* p = heap.allocate(16);
  ASSERT_NE(p, nullptr);
  heap.release(p);
}

}  // namespace

}  // namespace kvgeallocatortest
