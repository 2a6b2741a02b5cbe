#ifndef KV_SIZE_CLASS_POOL_H
#define KV_SIZE_CLASS_POOL_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

// Small blocks in size classes of 16 bytes, cut from slabs of one address range reserved up
// front.
//
// Why: a drawing is hundreds of thousands of small objects made in one burst. From the C heap
// each costs a chunk header and a share of the heap's bookkeeping. Blocks of a class sit side by
// side here, with no header, and a freed block serves the next request of its class at once.
//
// Memory goes back to its class, never to the system: a process converting one drawing after
// another reuses it. All members are safe to call from several threads.
class KvSizeClassPool {
 public:
  static constexpr size_t kGranule = 16;
  static constexpr size_t kLargestBlock = 512;
  static constexpr size_t kSlabBytes = size_t(1) << 16;

  // Reserves `reserveBytes` of address space (nothing is committed until touched). A range the
  // system refuses leaves the pool empty: every allocate answers null.
  explicit KvSizeClassPool(size_t reserveBytes);
  ~KvSizeClassPool();
  KvSizeClassPool(const KvSizeClassPool&) = delete;
  KvSizeClassPool& operator=(const KvSizeClassPool&) = delete;

  // A block of at least `size` bytes aligned to kGranule, or null when the size is 0 or above
  // kLargestBlock, or the range is used up: the caller then takes the C heap.
  void* allocate(size_t size) noexcept;
  // Whether the block came from this pool (a test of its address alone).
  bool owns(const void* block) const noexcept {
    return block >= slabs_ && block < static_cast<const char*>(slabs_) + slabBytesReserved_;
  }
  // The usable size of a block this pool owns.
  size_t blockSize(const void* block) const noexcept;
  // Takes a block this pool owns back into its class.
  void release(void* block) noexcept;
  // A block this pool owns grown or shrunk to `size` bytes: the same block while its class holds
  // them, else a new one (from this pool, or the C heap when the size is above the classes or
  // the range is used up) with the old bytes, the old block released. Null when no memory is
  // left, the old block kept.
  void* reallocate(void* block, size_t size) noexcept;

  bool isReserved() const noexcept { return base_ != nullptr; }

  // A whole slab of kSlabBytes, aligned to kGranule, for a caller that cuts it up itself; null
  // when the range is used up. It belongs to no class: it goes back by giveSlab alone, never by
  // release. Slabs given back serve, the lowest first, before the range's unused rest, whether
  // a class or takeSlab asks, so memory held for a while in large runs (a DWG read's resolvers)
  // serves the objects made after it.
  void* takeSlab() noexcept;
  void giveSlab(void* slab) noexcept;
  // `count` slabs side by side for one large block that the caller frees before long (a list
  // a read builds and drops): the first stretch of slabs given back that holds them, else the
  // range's unused rest; null when the range has no room. Nothing is faulted in ahead: only the
  // pages the caller touches become resident. giveSlabRun gives each of the run's slabs back as
  // giveSlab does, so the pages a list touched hold small blocks next.
  void* takeSlabRun(size_t count) noexcept;
  void giveSlabRun(void* run, size_t count) noexcept;

  // From beginThreadCache to endThreadCache the calling thread takes and gives back its blocks
  // through a few of each class kept for it alone, moved to and from the classes in batches,
  // and cuts fresh blocks from slabs of its own: the workers of a parallel pass would otherwise
  // meet at a class's lock for every object they make. endThreadCache gives every kept block,
  // and the uncut rest of its slabs, back to the classes; the pool must outlive the cache. A
  // thread keeps one cache, of one pool, at a time: a second begin is ignored. True when this
  // call began the cache, which is then the caller's to end.
  bool beginThreadCache() noexcept;
  void endThreadCache() noexcept;

 private:
  static constexpr size_t kClasses = kLargestBlock / kGranule;
  // Blocks moved between a thread's cache and a class at once; a cache holds at most twice as
  // many of a class.
  static constexpr uint32_t kCacheBatch = 32;

  // A free block; the first of a batch also links the batches of its class.
  struct FreeBlock {
    FreeBlock* next;
    FreeBlock* nextBatch;
  };
  // The uncut rest of a slab, kept in its own first block until a thread cuts from it again.
  struct SpareRun {
    SpareRun* next;
    char* end;
  };
  // Blocks not yet cut from a slab.
  struct Run {
    char* bump = nullptr;
    char* end = nullptr;
  };
  struct ThreadCache {
    KvSizeClassPool* pool = nullptr;
    FreeBlock* blocks[kClasses] = {};
    uint32_t counts[kClasses] = {};
    Run fresh[kClasses];
  };
  static thread_local ThreadCache* threadCache_;
  // Gives the cache a batch of the class, or a run of fresh blocks when the class has no free
  // block; false when the range is used up. The cache holds no block of the class when called.
  bool refill(ThreadCache& cache, size_t classIndex) noexcept;
  // Gives `count` blocks of the cache's class back to the class.
  void spill(ThreadCache& cache, size_t classIndex, uint32_t count) noexcept;
  // Under the class's lock. Whole batches move in one step, so that a thread taking or giving
  // back kCacheBatch blocks does not walk them while the others wait; blocks given back one at
  // a time gather in the open batch. A class's lock on a cache line of its own: the workers take
  // those of neighbouring classes at once.
  struct alignas(64) SizeClass {
    std::mutex lock;
    FreeBlock* batches = nullptr;  // each of kCacheBatch blocks
    FreeBlock* open = nullptr;
    uint32_t openCount = 0;
    Run fresh;  // what threads without a cache cut from
    SpareRun* spare = nullptr;
  };
  // Pushes one block onto the open batch of the class, whose lock is held.
  static void pushFree(SizeClass& c, FreeBlock* block) noexcept;
  // A run to cut from: a spare one of the class (whose lock is held) or a new slab.
  Run takeRun(SizeClass& c, size_t classIndex) noexcept;
  // Keeps the uncut rest of a run for the class, whose lock is held.
  void keepRun(SizeClass& c, const Run& run, size_t blockBytes) noexcept;

  // A slab given back (the lowest), else the next one of the range; `mark` goes into its class
  // byte.
  char* newSlab(uint8_t mark) noexcept;

  void* base_ = nullptr;
  size_t reservedBytes_ = 0;
  // One byte per slab: its class index plus one, kWholeSlab while a caller holds it whole, 0
  // while unused.
  static constexpr uint8_t kWholeSlab = 0xFF;
  uint8_t* slabClass_ = nullptr;
  void* slabs_ = nullptr;
  size_t slabBytesReserved_ = 0;
  std::mutex slabLock_;
  size_t slabsUsed_ = 0;
  // No slab below this index was given back and is free again (a free slab below slabsUsed_
  // has class byte 0); kNoneGiven when none may be. Under slabLock_.
  static constexpr size_t kNoneGiven = ~size_t(0);
  size_t firstGiven_ = kNoneGiven;
  SizeClass classes_[kClasses];
};

// An allocator for large lists that live a short while: a block of a slab or more is a run of
// a pool's slabs (the runtime's by default), which go back to the pool's small blocks when it is
// freed, instead of pages handed to the system and back. Smaller blocks, and every block where
// there is no pool or it has no room, are operator new's.
template <class T>
struct KvSlabRunAllocator {
  using value_type = T;
  KvSlabRunAllocator() noexcept;
  explicit KvSlabRunAllocator(KvSizeClassPool* pool) noexcept : pool(pool) {}
  template <class U>
  KvSlabRunAllocator(const KvSlabRunAllocator<U>& other) noexcept : pool(other.pool) {}
  T* allocate(size_t n);
  void deallocate(T* block, size_t n) noexcept;
  template <class U>
  bool operator==(const KvSlabRunAllocator<U>& other) const noexcept {
    return pool == other.pool;
  }
  KvSizeClassPool* pool;
};

// A cache of the pool for the calling thread over a scope, unless the thread keeps one already,
// which is left as it is: one thread freeing a drawing's objects one after another would
// otherwise take a class's lock for every block. A null pool keeps nothing.
class KvPoolThreadCacheScope {
 public:
  explicit KvPoolThreadCacheScope(KvSizeClassPool* pool) noexcept
      : pool_(pool && pool->beginThreadCache() ? pool : nullptr) {}
  ~KvPoolThreadCacheScope() {
    if (pool_) pool_->endThreadCache();
  }
  KvPoolThreadCacheScope(const KvPoolThreadCacheScope&) = delete;
  KvPoolThreadCacheScope& operator=(const KvPoolThreadCacheScope&) = delete;

 private:
  KvSizeClassPool* pool_;
};

// The pool behind the runtime's class allocation, made on first use; null where the runtime
// takes every block from the C heap (sanitized builds, where the C heap lets AddressSanitizer
// see each misuse, or a system that refused the range).
KvSizeClassPool* kvrxClassPool() noexcept;

namespace kvslabrun {
// The slabs a block of `bytes` takes, 0 below one slab.
inline size_t slabsFor(size_t bytes) noexcept {
  return bytes < KvSizeClassPool::kSlabBytes
             ? 0
             : (bytes + KvSizeClassPool::kSlabBytes - 1) / KvSizeClassPool::kSlabBytes;
}
}  // namespace kvslabrun

template <class T>
KvSlabRunAllocator<T>::KvSlabRunAllocator() noexcept : pool(kvrxClassPool()) {}

template <class T>
T* KvSlabRunAllocator<T>::allocate(size_t n) {
  if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
  const size_t bytes = n * sizeof(T);
  if (const size_t slabs = kvslabrun::slabsFor(bytes); slabs && pool)
    if (void* run = pool->takeSlabRun(slabs)) return static_cast<T*>(run);
  return static_cast<T*>(::operator new(bytes));
}

template <class T>
void KvSlabRunAllocator<T>::deallocate(T* block, size_t n) noexcept {
  // operator new hands out pool blocks of a few hundred bytes at most: a pool block of a slab
  // or more is a run.
  const size_t slabs = kvslabrun::slabsFor(n * sizeof(T));
  if (slabs && pool && pool->owns(block)) {
    pool->giveSlabRun(block, slabs);
    return;
  }
  ::operator delete(block);
}

#endif  // KV_SIZE_CLASS_POOL_H
