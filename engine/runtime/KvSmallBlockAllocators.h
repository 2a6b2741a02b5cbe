#ifndef KV_SMALL_BLOCK_ALLOCATORS_H
#define KV_SMALL_BLOCK_ALLOCATORS_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "KvMutex.h"

// The two allocators for small blocks behind the multithreaded fronts. Each serves one thread
// (or, as the shared allocator, every thread not given one of its own) and has its own lazily
// created lock. Blocks are 4-byte aligned: each carries a 4-byte header in front of it that leads
// back to its chunk or page, so that freeing needs no search.

struct KvChunkHeader;
struct KvSlotPage;
struct KvSlotPool;

// Hands out blocks by bumping a position in the first of its chunks and frees a chunk when every
// block carved from it is back. Blocks are never reused inside a chunk.
class ChunkAllocator {
 public:
  static constexpr uint32_t kStandardChunkSize = 102368;

  explicit ChunkAllocator(uint32_t threadId = 0, uint32_t chunkSize = kStandardChunkSize)
      : threadId_(threadId), chunkSize_(chunkSize) {}
  ChunkAllocator(const ChunkAllocator&) = delete;
  ChunkAllocator& operator=(const ChunkAllocator&) = delete;
  ~ChunkAllocator() { freeAll(); }

  // Raises eOutOfMemory when a chunk cannot be allocated; nothing changes then. The caller holds
  // the lock when other threads may use this allocator.
  void* allocate(size_t size);
  // Gives a block back to the chunk it came from, whichever allocator that is; takes that
  // allocator's lock always when it belongs to a thread, otherwise while two or more threads
  // are active.
  static void release(void* block);
  static ChunkAllocator* ownerOf(const void* block);

  // Frees every chunk; blocks handed out become invalid.
  void freeAll();
  bool holdsMemory() const { return firstChunk_ != nullptr; }

  uint32_t threadId() const { return threadId_; }
  void setThreadId(uint32_t id) { threadId_ = id; }
  KvMutexAux& lock() { return lock_; }

  // For inspection: the chunks in list order (the first is the one carved from).
  size_t chunkCount() const;
  // Data bytes left behind the current position of the first chunk; 0 without chunks.
  size_t firstChunkFreeBytes() const;
  // Data size of the chunk holding the block.
  static size_t chunkDataSizeOf(const void* block);

 private:
  KvChunkHeader* newChunk(size_t dataSize);
  void* carve(KvChunkHeader* chunk, size_t size);
  void unlink(KvChunkHeader* chunk);

  uint32_t threadId_;
  KvMutexAux lock_;
  KvChunkHeader* firstChunk_ = nullptr;
  uint32_t chunkSize_;
};

// Keeps one pool of equal slots per requested size; a slot given back is reused first.
class EnhAllocator {
 public:
  static constexpr size_t kPageDataSize = 102400;

  explicit EnhAllocator(uint32_t threadId = 0) : threadId_(threadId) {}
  EnhAllocator(const EnhAllocator&) = delete;
  EnhAllocator& operator=(const EnhAllocator&) = delete;
  ~EnhAllocator() { freeAll(); }

  // Raises eOutOfMemory when a page cannot be allocated; nothing changes then.
  void* allocate(size_t size);
  static void release(void* block);
  static EnhAllocator* ownerOf(const void* block);

  void freeAll();
  bool holdsMemory() const;

  uint32_t threadId() const { return threadId_; }
  void setThreadId(uint32_t id) { threadId_ = id; }
  KvMutexAux& lock() { return lock_; }

  // For inspection: pages of the pool for this size (with free slots, full), and slot facts of
  // the page holding a block.
  size_t pagesWithFreeSlots(size_t size) const;
  size_t fullPages(size_t size) const;
  static uint32_t slotSizeOf(const void* block);
  static uint32_t slotCountOf(const void* block);

 private:
  uint32_t threadId_;
  KvMutexAux lock_;
  std::map<size_t, KvSlotPool*> pools_;
  // The pool of the last request: runs of one size skip the map. Pools live until freeAll.
  KvSlotPool* lastPool_ = nullptr;
  size_t lastSize_ = 0;
};

#endif  // KV_SMALL_BLOCK_ALLOCATORS_H
