#include "KvSmallBlockAllocators.h"

#include <cstring>

#include "KvRaise.h"
#include "KvRuntimeHeap.h"
#include "KvThreadRegistry.h"

// A chunk is one heap block: this header, then the data. The data holds blocks, each behind a
// 4-byte header with the block header's offset from the chunk's start: a 4-byte field cannot hold
// a pointer, and the offset leads back to the chunk as surely.
struct KvChunkHeader {
  ChunkAllocator* owner;
  KvChunkHeader* next;
  KvChunkHeader* previous;
  char* position;    // the next block's header; null when the chunk is full
  size_t freeBytes;  // data bytes left behind the header at position
  size_t dataSize;
  size_t handedOut;
  size_t givenBack;
};

namespace {

constexpr size_t kBlockHeader = 4;
// Larger requests could overflow the size arithmetic; no chunk or page of that size exists.
constexpr size_t kLargestRequest = size_t{1} << 40;

size_t roundUp4(size_t size) { return (size + 3) & ~size_t{3}; }

char* dataOf(KvChunkHeader* chunk) { return reinterpret_cast<char*>(chunk + 1); }

void writeOffset(char* at, size_t offset) {
  const uint32_t value = static_cast<uint32_t>(offset);
  std::memcpy(at, &value, sizeof value);
}

uint32_t readOffset(const char* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The section a release must hold. An allocator that belongs to a thread is always allocated
// from under its lock, whatever the count of active threads, since a worker set for it need not
// be counted as active; its releases must lock alike or they race with the owner.
std::recursive_mutex* releaseSection(KvMutexAux& lock, uint32_t ownerThread) {
  if (ownerThread != 0 || kvrxActiveThreads().activeCount.load() >= 2)
    return lock.createIfMissing();
  return nullptr;
}

KvChunkHeader* chunkOf(const void* block) {
  const char* header = static_cast<const char*>(block) - kBlockHeader;
  return reinterpret_cast<KvChunkHeader*>(const_cast<char*>(header) - readOffset(header));
}

}  // namespace

void* ChunkAllocator::allocate(size_t size) {
  if (size > kLargestRequest) kvThrowError(eOutOfMemory);
  const size_t s = roundUp4(size);
  KvChunkHeader* chunk;
  // A block must fit behind its header in the chunk's data; one that cannot gets a chunk of its
  // own, or carving would run past the chunk's end.
  if (s + kBlockHeader > chunkSize_) {
    chunk = newChunk(s + kBlockHeader);
  } else if (firstChunk_ && firstChunk_->position && firstChunk_->freeBytes >= s) {
    chunk = firstChunk_;
  } else {
    chunk = newChunk(chunkSize_);
  }
  return carve(chunk, s);
}

KvChunkHeader* ChunkAllocator::newChunk(size_t dataSize) {
  auto* chunk = static_cast<KvChunkHeader*>(kvrxAlloc(sizeof(KvChunkHeader) + dataSize));
  if (!chunk) kvThrowError(eOutOfMemory);
  *chunk = KvChunkHeader{this,     firstChunk_, nullptr, dataOf(chunk), dataSize - kBlockHeader,
                         dataSize, 0,           0};
  writeOffset(chunk->position, chunk->position - reinterpret_cast<char*>(chunk));
  if (firstChunk_) firstChunk_->previous = chunk;
  firstChunk_ = chunk;
  return chunk;
}

void* ChunkAllocator::carve(KvChunkHeader* chunk, size_t size) {
  char* block = chunk->position + kBlockHeader;
  ++chunk->handedOut;
  if (size + kBlockHeader < chunk->freeBytes) {
    chunk->position = block + size;
    writeOffset(chunk->position, chunk->position - reinterpret_cast<char*>(chunk));
    chunk->freeBytes -= size + kBlockHeader;
  } else {
    chunk->position = nullptr;
    chunk->freeBytes = 0;
  }
  return block;
}

void ChunkAllocator::unlink(KvChunkHeader* chunk) {
  if (chunk->previous)
    chunk->previous->next = chunk->next;
  else
    firstChunk_ = chunk->next;
  if (chunk->next) chunk->next->previous = chunk->previous;
}

void ChunkAllocator::release(void* block) {
  if (!block) return;
  KvChunkHeader* chunk = chunkOf(block);
  ChunkAllocator* owner = chunk->owner;
  KvMutexGuard guard(releaseSection(owner->lock_, owner->threadId()));
  if (++chunk->givenBack == chunk->handedOut) {
    owner->unlink(chunk);
    kvrxFree(chunk);
  }
}

ChunkAllocator* ChunkAllocator::ownerOf(const void* block) { return chunkOf(block)->owner; }

size_t ChunkAllocator::chunkDataSizeOf(const void* block) { return chunkOf(block)->dataSize; }

void ChunkAllocator::freeAll() {
  while (firstChunk_) {
    KvChunkHeader* next = firstChunk_->next;
    kvrxFree(firstChunk_);
    firstChunk_ = next;
  }
}

size_t ChunkAllocator::chunkCount() const {
  size_t count = 0;
  for (const KvChunkHeader* c = firstChunk_; c; c = c->next)
    ++count;
  return count;
}

size_t ChunkAllocator::firstChunkFreeBytes() const {
  return firstChunk_ ? firstChunk_->freeBytes : 0;
}

// ---------------------------------------------------------------------------------------------
// Size classes. A page is one heap block: this header, then equal slots. A slot starts with the
// 4-byte offset of the slot from its page; while free, the next word links it to the next free
// slot, again as an offset from the page (0: none).

struct KvSlotPool {
  EnhAllocator* owner;
  KvSlotPage* firstWithFree;
  KvSlotPage* firstFull;
};

struct KvSlotPage {
  uint32_t slotSize;
  uint32_t slotCount;
  KvSlotPool* pool;
  uint32_t freeCount;
  uint32_t nextFree;
  KvSlotPage* next;
  KvSlotPage* previous;
};

namespace {

constexpr uint32_t kFirstSlot = sizeof(KvSlotPage);
static_assert(kFirstSlot % 4 == 0);

char* slotAt(KvSlotPage* page, uint32_t offset) { return reinterpret_cast<char*>(page) + offset; }

void initSlot(KvSlotPage* page, uint32_t offset) {
  char* slot = slotAt(page, offset);
  writeOffset(slot, offset);
  writeOffset(slot + 4, 0);
}

KvSlotPage* pageOf(const void* block) {
  const char* slot = static_cast<const char*>(block) - kBlockHeader;
  return reinterpret_cast<KvSlotPage*>(const_cast<char*>(slot) - readOffset(slot));
}

void pushFront(KvSlotPage*& head, KvSlotPage* page) {
  page->previous = nullptr;
  page->next = head;
  if (head) head->previous = page;
  head = page;
}

void unlinkPage(KvSlotPage*& head, KvSlotPage* page) {
  if (page->previous)
    page->previous->next = page->next;
  else
    head = page->next;
  if (page->next) page->next->previous = page->previous;
}

void freePages(KvSlotPage* page) {
  while (page) {
    KvSlotPage* next = page->next;
    kvrxFree(page);
    page = next;
  }
}

size_t countPages(const KvSlotPage* page) {
  size_t count = 0;
  for (; page; page = page->next)
    ++count;
  return count;
}

}  // namespace

void* EnhAllocator::allocate(size_t size) {
  if (size > kLargestRequest) kvThrowError(eOutOfMemory);
  KvSlotPool* pool = lastPool_;
  if (!pool || lastSize_ != size) {
    auto found = pools_.find(size);
    if (found == pools_.end()) {
      found = pools_.emplace(size, new KvSlotPool{this, nullptr, nullptr}).first;
    }
    pool = lastPool_ = found->second;
    lastSize_ = size;
  }
  if (!pool->firstWithFree) {
    // A free slot holds its header and the link word behind it, so no slot is smaller than 8
    // bytes, whatever was asked for.
    const size_t slotSize = roundUp4(size < 4 ? 4 : size) + kBlockHeader;
    const size_t dataSize = slotSize > kPageDataSize ? slotSize : kPageDataSize;
    auto* page = static_cast<KvSlotPage*>(kvrxAlloc(kFirstSlot + dataSize));
    if (!page) kvThrowError(eOutOfMemory);
    *page = KvSlotPage{static_cast<uint32_t>(slotSize),
                       static_cast<uint32_t>(dataSize / slotSize),
                       pool,
                       0,
                       kFirstSlot,
                       nullptr,
                       nullptr};
    page->freeCount = page->slotCount;
    initSlot(page, kFirstSlot);
    pushFront(pool->firstWithFree, page);
  }
  KvSlotPage* page = pool->firstWithFree;
  const uint32_t offset = page->nextFree;
  char* slot = slotAt(page, offset);
  if (--page->freeCount == 0) {
    page->nextFree = 0;
    unlinkPage(pool->firstWithFree, page);
    pushFront(pool->firstFull, page);
  } else if (const uint32_t link = readOffset(slot + 4)) {
    page->nextFree = link;
  } else {
    // The free list ends at the first slot never handed out; the free count says one is left.
    page->nextFree = offset + page->slotSize;
    initSlot(page, page->nextFree);
  }
  return slot + kBlockHeader;
}

void EnhAllocator::release(void* block) {
  if (!block) return;
  KvSlotPage* page = pageOf(block);
  KvSlotPool* pool = page->pool;
  KvMutexGuard guard(releaseSection(pool->owner->lock_, pool->owner->threadId()));
  char* slot = static_cast<char*>(block) - kBlockHeader;
  const uint32_t offset = readOffset(slot);
  if (page->freeCount > 0) {
    ++page->freeCount;
    writeOffset(slot + 4, page->nextFree);
    page->nextFree = offset;
    if (page->freeCount == page->slotCount && page != pool->firstWithFree) {
      unlinkPage(pool->firstWithFree, page);
      kvrxFree(page);
    }
    return;
  }
  unlinkPage(pool->firstFull, page);
  page->freeCount = 1;
  writeOffset(slot + 4, 0);
  page->nextFree = offset;
  // A one-slot page that is empty again is kept only when the pool would otherwise have no page
  // to allocate from.
  if (page->slotCount > 1 || !pool->firstWithFree)
    pushFront(pool->firstWithFree, page);
  else
    kvrxFree(page);
}

EnhAllocator* EnhAllocator::ownerOf(const void* block) { return pageOf(block)->pool->owner; }

uint32_t EnhAllocator::slotSizeOf(const void* block) { return pageOf(block)->slotSize; }

uint32_t EnhAllocator::slotCountOf(const void* block) { return pageOf(block)->slotCount; }

void EnhAllocator::freeAll() {
  for (auto& [size, pool] : pools_) {
    freePages(pool->firstWithFree);
    freePages(pool->firstFull);
    delete pool;
  }
  pools_.clear();
  lastPool_ = nullptr;
}

bool EnhAllocator::holdsMemory() const {
  for (const auto& [size, pool] : pools_) {
    if (pool->firstWithFree || pool->firstFull) return true;
  }
  return false;
}

size_t EnhAllocator::pagesWithFreeSlots(size_t size) const {
  auto found = pools_.find(size);
  return found == pools_.end() ? 0 : countPages(found->second->firstWithFree);
}

size_t EnhAllocator::fullPages(size_t size) const {
  auto found = pools_.find(size);
  return found == pools_.end() ? 0 : countPages(found->second->firstFull);
}
