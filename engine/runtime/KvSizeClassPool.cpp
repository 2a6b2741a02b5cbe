#include "KvSizeClassPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t roundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

}  // namespace

KvSizeClassPool::KvSizeClassPool(size_t reserveBytes) {
  if (reserveBytes < 4 * kHugePage) return;
  // Whole huge pages from a huge-page boundary: the extra page pays for the alignment.
  const size_t asked = roundUp(reserveBytes, kHugePage) + kHugePage;
  void* range = mmap(nullptr, asked, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return;
  base_ = range;
  reservedBytes_ = asked;
  char* aligned = reinterpret_cast<char*>(
      roundUp(reinterpret_cast<uintptr_t>(range), kHugePage));
  const size_t usable = asked - size_t(aligned - static_cast<char*>(range));
  // The class table first, then the slabs from the next huge page.
  const size_t slabCount = usable / kSlabBytes;
  const size_t tableBytes = roundUp(slabCount, kHugePage);
  slabClass_ = reinterpret_cast<uint8_t*>(aligned);
  slabs_ = aligned + tableBytes;
  slabBytesReserved_ = (usable - tableBytes) / kSlabBytes * kSlabBytes;
#ifdef MADV_HUGEPAGE
  // Advice only: a system without huge pages faults the range in small ones. The first huge
  // page's worth of slabs stays in small pages: a small drawing's objects fit there, and its
  // first object would otherwise make the whole 2 MB resident.
  madvise(slabs_, kHugePage, MADV_NOHUGEPAGE);
  madvise(static_cast<char*>(slabs_) + kHugePage, slabBytesReserved_ - kHugePage, MADV_HUGEPAGE);
#endif
}

KvSizeClassPool::~KvSizeClassPool() {
  if (base_) munmap(base_, reservedBytes_);
}

char* KvSizeClassPool::newSlab(size_t classIndex) noexcept {
  const std::lock_guard<std::mutex> hold(slabLock_);
  if ((slabsUsed_ + 1) * kSlabBytes > slabBytesReserved_) return nullptr;
  const size_t index = slabsUsed_++;
  slabClass_[index] = uint8_t(classIndex + 1);
  return static_cast<char*>(slabs_) + index * kSlabBytes;
}

thread_local KvSizeClassPool::ThreadCache* KvSizeClassPool::threadCache_ = nullptr;

void KvSizeClassPool::beginThreadCache() noexcept {
  if (threadCache_ || !base_) return;
  threadCache_ = new (std::nothrow) ThreadCache;
  if (threadCache_) threadCache_->pool = this;
}

void KvSizeClassPool::endThreadCache() noexcept {
  ThreadCache* cache = threadCache_;
  if (!cache || cache->pool != this) return;
  for (size_t k = 0; k < kClasses; ++k)
    spill(*cache, k, cache->counts[k]);
  threadCache_ = nullptr;
  delete cache;
}

bool KvSizeClassPool::refill(ThreadCache& cache, size_t classIndex) noexcept {
  const size_t blockBytes = (classIndex + 1) * kGranule;
  SizeClass& c = classes_[classIndex];
  // Fresh blocks are only cut from the slabs under the class's lock and linked after it: their
  // first touch faults pages in (2 MB at a time), which the other threads of the class waited
  // for. A batch runs over into a second slab at most.
  struct Cut {
    char* first = nullptr;
    uint32_t count = 0;
  } cuts[2];
  uint32_t taken = 0;
  {
    const std::lock_guard<std::mutex> hold(c.lock);
    while (taken < kCacheBatch && c.freeList) {
      FreeBlock* block = c.freeList;
      c.freeList = block->next;
      block->next = cache.blocks[classIndex];
      cache.blocks[classIndex] = block;
      ++taken;
    }
    for (Cut& cut : cuts) {
      if (taken == kCacheBatch) break;
      if (size_t(c.bumpEnd - c.bump) < blockBytes) {
        char* slab = newSlab(classIndex);
        if (!slab) break;
        c.bump = slab;
        c.bumpEnd = slab + kSlabBytes / blockBytes * blockBytes;
      }
      cut.first = c.bump;
      cut.count = uint32_t(
          std::min<size_t>(kCacheBatch - taken, size_t(c.bumpEnd - c.bump) / blockBytes));
      c.bump += cut.count * blockBytes;
      taken += cut.count;
    }
  }
  for (const Cut& cut : cuts)
    for (uint32_t i = 0; i < cut.count; ++i) {
      auto* block = reinterpret_cast<FreeBlock*>(cut.first + i * blockBytes);
      block->next = cache.blocks[classIndex];
      cache.blocks[classIndex] = block;
    }
  cache.counts[classIndex] += taken;
  return taken > 0;
}

void KvSizeClassPool::spill(ThreadCache& cache, size_t classIndex, uint32_t count) noexcept {
  if (count == 0) return;
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  for (uint32_t i = 0; i < count && cache.blocks[classIndex]; ++i) {
    FreeBlock* block = cache.blocks[classIndex];
    cache.blocks[classIndex] = block->next;
    --cache.counts[classIndex];
    block->next = c.freeList;
    c.freeList = block;
  }
}

void* KvSizeClassPool::allocate(size_t size) noexcept {
  if (size == 0 || size > kLargestBlock || !base_) return nullptr;
  const size_t classIndex = (size - 1) / kGranule;
  const size_t blockBytes = (classIndex + 1) * kGranule;
  if (ThreadCache* cache = threadCache_; cache && cache->pool == this) {
    if (!cache->blocks[classIndex] && !refill(*cache, classIndex)) return nullptr;
    FreeBlock* block = cache->blocks[classIndex];
    cache->blocks[classIndex] = block->next;
    --cache->counts[classIndex];
    return block;
  }
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  if (FreeBlock* block = c.freeList) {
    c.freeList = block->next;
    return block;
  }
  if (size_t(c.bumpEnd - c.bump) < blockBytes) {
    char* slab = newSlab(classIndex);
    if (!slab) return nullptr;
    c.bump = slab;
    c.bumpEnd = slab + kSlabBytes / blockBytes * blockBytes;
  }
  void* block = c.bump;
  c.bump += blockBytes;
  return block;
}

size_t KvSizeClassPool::blockSize(const void* block) const noexcept {
  const size_t slab =
      size_t(static_cast<const char*>(block) - static_cast<const char*>(slabs_)) / kSlabBytes;
  return size_t(slabClass_[slab]) * kGranule;
}

void KvSizeClassPool::release(void* block) noexcept {
  const size_t classIndex = blockSize(block) / kGranule - 1;
  if (ThreadCache* cache = threadCache_; cache && cache->pool == this) {
    cache->blocks[classIndex] = new (block) FreeBlock{cache->blocks[classIndex]};
    if (++cache->counts[classIndex] >= 2 * kCacheBatch) spill(*cache, classIndex, kCacheBatch);
    return;
  }
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  c.freeList = new (block) FreeBlock{c.freeList};
}

void* KvSizeClassPool::reallocate(void* block, size_t size) noexcept {
  const size_t had = blockSize(block);
  if (size <= had) return block;
  void* moved = allocate(size);
  if (!moved) moved = std::malloc(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, had);
  release(block);
  return moved;
}

#if defined(__SANITIZE_ADDRESS__) || defined(KV_PLAIN_HEAP)
#define KV_CLASS_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KV_CLASS_POOL 0
#endif
#endif
#ifndef KV_CLASS_POOL
#define KV_CLASS_POOL 1
#endif

KvSizeClassPool* kvrxClassPool() noexcept {
  if constexpr (!KV_CLASS_POOL) return nullptr;
  // Address space only; 64 GB holds far more objects than any drawing has. Never destroyed: a
  // block may be freed by a static destructor running after this function's statics would be.
  // KV_PLAIN_HEAP in the environment leaves every block to the C heap, for memory checkers.
  static KvSizeClassPool* const pool =
      std::getenv("KV_PLAIN_HEAP") ? nullptr : new KvSizeClassPool(size_t(64) << 30);
  return pool && pool->isReserved() ? pool : nullptr;
}
