#include "KvSizeClassPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// The stretch of slabs faulted in at once, past the first huge page's worth.
constexpr size_t kPopulateBytes = size_t(1) << 20;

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
#ifdef MADV_NOHUGEPAGE
  // The first huge page's worth of slabs stays in small pages even where the system hands out
  // huge ones unasked: a small drawing's objects fit there, and its first object would otherwise
  // make the whole 2 MB resident.
  madvise(slabs_, kHugePage, MADV_NOHUGEPAGE);
#endif
  // The rest is not advised to take huge pages. Where the system grants them only on advice, it
  // also compacts memory to find each one while the faulting thread waits: on a machine whose
  // memory is mostly file cache that wait grew faster than the drawing (a million entities
  // spent from 0.2 to 0.95 s in the kernel), while faulting the same bytes in small pages costs
  // a steady amount per page.

}

KvSizeClassPool::~KvSizeClassPool() {
  if (base_) munmap(base_, reservedBytes_);
}

char* KvSizeClassPool::newSlab(uint8_t mark) noexcept {
  size_t index = 0;
  {
    const std::lock_guard<std::mutex> hold(slabLock_);
    if (firstGiven_ < slabsUsed_) {
      // A slab given back, the lowest first: resident already, nothing to fault in.
      const void* given = std::memchr(slabClass_ + firstGiven_, 0, slabsUsed_ - firstGiven_);
      if (given) {
        index = size_t(static_cast<const uint8_t*>(given) - slabClass_);
        slabClass_[index] = mark;
        firstGiven_ = index + 1;
        return static_cast<char*>(slabs_) + index * kSlabBytes;
      }
      firstGiven_ = kNoneGiven;
    }
    if ((slabsUsed_ + 1) * kSlabBytes > slabBytesReserved_) return nullptr;
    index = slabsUsed_++;
    slabClass_[index] = mark;
  }
  char* const slab = static_cast<char*>(slabs_) + index * kSlabBytes;
#ifdef MADV_POPULATE_WRITE
  // Slabs are cut in address order, and past the first huge page's worth (a small drawing's,
  // whose pages stay the ones it touches) a drawing goes on making objects: the pages of each
  // further stretch are faulted in by one call as its first slab is cut, instead of one fault
  // each. Where the system has no such advice the pages fault in one by one as before.
  const size_t offset = index * kSlabBytes;
  if (offset >= kHugePage && offset % kPopulateBytes == 0)
    madvise(slab, std::min(kPopulateBytes, slabBytesReserved_ - offset), MADV_POPULATE_WRITE);
#endif
  return slab;
}

void* KvSizeClassPool::takeSlab() noexcept { return base_ ? newSlab(kWholeSlab) : nullptr; }

void KvSizeClassPool::giveSlab(void* slab) noexcept { giveSlabRun(slab, 1); }

void* KvSizeClassPool::takeSlabRun(size_t count) noexcept {
  if (!base_ || count == 0) return nullptr;
  const std::lock_guard<std::mutex> hold(slabLock_);
  // The first stretch of slabs given back that holds the run, or that the range's unused rest
  // lengthens: runs come and go with each read, and a process converting drawing after drawing
  // would otherwise use up the range a run at a time.
  size_t first = slabsUsed_;
  if (firstGiven_ < slabsUsed_) {
    size_t length = 0;
    for (size_t i = firstGiven_; i < slabsUsed_ && length < count; ++i) {
      length = slabClass_[i] == 0 ? length + 1 : 0;
      if (length == 1) first = i;
    }
    if (length == 0) first = slabsUsed_;
  }
  const size_t total = slabBytesReserved_ / kSlabBytes;
  if (count > total - first) return nullptr;
  slabsUsed_ = std::max(slabsUsed_, first + count);
  std::memset(slabClass_ + first, kWholeSlab, count);
  return static_cast<char*>(slabs_) + first * kSlabBytes;
}

void KvSizeClassPool::giveSlabRun(void* run, size_t count) noexcept {
  const size_t first = size_t(static_cast<char*>(run) - static_cast<char*>(slabs_)) / kSlabBytes;
  const std::lock_guard<std::mutex> hold(slabLock_);
  std::memset(slabClass_ + first, 0, count);
  firstGiven_ = std::min(firstGiven_, first);
}

thread_local KvSizeClassPool::ThreadCache* KvSizeClassPool::threadCache_ = nullptr;

bool KvSizeClassPool::beginThreadCache() noexcept {
  if (threadCache_ || !base_) return false;
  threadCache_ = new (std::nothrow) ThreadCache;
  if (!threadCache_) return false;
  threadCache_->pool = this;
  return true;
}

void KvSizeClassPool::endThreadCache() noexcept {
  ThreadCache* cache = threadCache_;
  if (!cache || cache->pool != this) return;
  for (size_t k = 0; k < kClasses; ++k) {
    while (cache->blocks[k])
      spill(*cache, k, kCacheBatch);
    SizeClass& c = classes_[k];
    const std::lock_guard<std::mutex> hold(c.lock);
    keepRun(c, cache->fresh[k], (k + 1) * kGranule);
  }
  threadCache_ = nullptr;
  delete cache;
}

void KvSizeClassPool::pushFree(SizeClass& c, FreeBlock* block) noexcept {
  block->next = c.open;
  c.open = block;
  if (++c.openCount < kCacheBatch) return;
  block->nextBatch = c.batches;
  c.batches = block;
  c.open = nullptr;
  c.openCount = 0;
}

KvSizeClassPool::Run KvSizeClassPool::takeRun(SizeClass& c, size_t classIndex) noexcept {
  if (SpareRun* spare = c.spare) {
    c.spare = spare->next;
    return Run{reinterpret_cast<char*>(spare), spare->end};
  }
  char* slab = newSlab(uint8_t(classIndex + 1));
  if (!slab) return Run{};
  const size_t blockBytes = (classIndex + 1) * kGranule;
  return Run{slab, slab + kSlabBytes / blockBytes * blockBytes};
}

void KvSizeClassPool::keepRun(SizeClass& c, const Run& run, size_t blockBytes) noexcept {
  if (size_t(run.end - run.bump) < blockBytes) return;
  if (size_t(c.fresh.end - c.fresh.bump) < blockBytes) {
    c.fresh = run;
    return;
  }
  c.spare = new (run.bump) SpareRun{c.spare, run.end};
}

bool KvSizeClassPool::refill(ThreadCache& cache, size_t classIndex) noexcept {
  SizeClass& c = classes_[classIndex];
  Run run;
  {
    const std::lock_guard<std::mutex> hold(c.lock);
    if (FreeBlock* batch = c.batches) {
      c.batches = batch->nextBatch;
      cache.blocks[classIndex] = batch;
      cache.counts[classIndex] = kCacheBatch;
      return true;
    }
    if (c.open) {
      cache.blocks[classIndex] = c.open;
      cache.counts[classIndex] = c.openCount;
      c.open = nullptr;
      c.openCount = 0;
      return true;
    }
    if (SpareRun* spare = c.spare) {
      c.spare = spare->next;
      run = Run{reinterpret_cast<char*>(spare), spare->end};
    }
  }
  // A slab of its own: the thread cuts its fresh blocks without the class's lock, and their
  // first touch, which faults pages in, is waited for by nobody else.
  if (!run.bump) {
    char* slab = newSlab(uint8_t(classIndex + 1));
    if (!slab) return false;
    const size_t blockBytes = (classIndex + 1) * kGranule;
    run = Run{slab, slab + kSlabBytes / blockBytes * blockBytes};
  }
  cache.fresh[classIndex] = run;
  return true;
}

void KvSizeClassPool::spill(ThreadCache& cache, size_t classIndex, uint32_t count) noexcept {
  FreeBlock* first = cache.blocks[classIndex];
  if (count == 0 || !first) return;
  // The batch is cut from the cache's own list before the lock is taken.
  FreeBlock* last = first;
  uint32_t taken = 1;
  for (; taken < count && last->next; ++taken)
    last = last->next;
  cache.blocks[classIndex] = last->next;
  cache.counts[classIndex] -= taken;
  last->next = nullptr;
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  if (taken == kCacheBatch) {
    first->nextBatch = c.batches;
    c.batches = first;
    return;
  }
  while (first) {
    FreeBlock* next = first->next;
    pushFree(c, first);
    first = next;
  }
}

void* KvSizeClassPool::allocate(size_t size) noexcept {
  if (size == 0 || size > kLargestBlock || !base_) return nullptr;
  const size_t classIndex = (size - 1) / kGranule;
  const size_t blockBytes = (classIndex + 1) * kGranule;
  if (ThreadCache* cache = threadCache_; cache && cache->pool == this) {
    for (;;) {
      if (FreeBlock* block = cache->blocks[classIndex]) {
        cache->blocks[classIndex] = block->next;
        --cache->counts[classIndex];
        return block;
      }
      Run& run = cache->fresh[classIndex];
      if (size_t(run.end - run.bump) >= blockBytes) {
        char* block = run.bump;
        run.bump += blockBytes;
        return block;
      }
      if (!refill(*cache, classIndex)) return nullptr;
    }
  }
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  if (!c.open && c.batches) {
    c.open = c.batches;
    c.openCount = kCacheBatch;
    c.batches = c.batches->nextBatch;
  }
  if (FreeBlock* block = c.open) {
    c.open = block->next;
    --c.openCount;
    return block;
  }
  if (size_t(c.fresh.end - c.fresh.bump) < blockBytes) {
    c.fresh = takeRun(c, classIndex);
    if (!c.fresh.bump) return nullptr;
  }
  char* block = c.fresh.bump;
  c.fresh.bump += blockBytes;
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
    cache->blocks[classIndex] = new (block) FreeBlock{cache->blocks[classIndex], nullptr};
    if (++cache->counts[classIndex] >= 2 * kCacheBatch) spill(*cache, classIndex, kCacheBatch);
    return;
  }
  SizeClass& c = classes_[classIndex];
  const std::lock_guard<std::mutex> hold(c.lock);
  pushFree(c, new (block) FreeBlock{});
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
