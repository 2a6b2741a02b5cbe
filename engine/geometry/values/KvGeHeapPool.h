#ifndef KV_GE_HEAP_POOL_H
#define KV_GE_HEAP_POOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "KvMutex.h"
#include "KvString.h"

// The free lists of one pooled implementation class. A node is a header {prev, next} followed by
// the object. Nodes are never returned to the system while the process runs, except by purgeAll.
// Pooling is decided once per process, when the first pool is built: "KV_GEHEAP_DISABLE" set to
// "true" (any case) or "1" switches it off, and every object then comes from the plain allocator.
// Threads that regenerate a drawing together make and drop curve objects by the million: each
// thread takes and gives back nodes through a free list of its own share of the pool (threads
// are spread over the shares by the order they first used a pool), so that they do not queue on
// one lock. A node freed on another thread than the one that took it joins the freeing thread's
// list. Objects handed out are counted, not listed.
class KvGeHeapPool {
 public:
  // objectSize is the size of the pool's class; a pool serves no other size.
  explicit KvGeHeapPool(size_t objectSize);
  ~KvGeHeapPool();
  KvGeHeapPool(const KvGeHeapPool&) = delete;
  KvGeHeapPool& operator=(const KvGeHeapPool&) = delete;

  // Memory for one object: a reused or new node when pooling is on. KvError eOutOfMemory when
  // there is none, eInvalidInput for a size other than the pool's (a class that does not have
  // its own pool borrowing its base's).
  void* allocate(size_t size);
  // Null does nothing.
  void release(void* object);
  // Frees the free lists of every registered pool. Takes no locks: only when no geometry work
  // is in flight.
  static void purgeAll();

  int32_t usedCount() const { return usedCount_.load(std::memory_order_relaxed); }
  int32_t freeCount() const { return freeCount_.load(std::memory_order_relaxed); }
  // False for a pool built while the registry was full: it works, but purgeAll does not see it.
  bool isRegistered() const { return registered_; }

  // The number of free lists a pool keeps, one per share of the threads.
  static constexpr uint32_t kShareCount = 8;

 private:
  struct Node {
    Node* prev;
    Node* next;
  };
  static_assert(sizeof(Node) % alignof(std::max_align_t) == 0);
  // A share on a cache line of its own, so that threads of different shares do not pass the line
  // between them.
  struct alignas(64) Share {
    std::mutex lock;
    Node* freeHead = nullptr;
  };

  void freeFreeList();
  Share& shareOfThisThread();
  // A free node of another share, with a run of that share's free nodes moved to this one; null
  // when every other share is empty.
  Node* takeFromOtherShares(Share& own);

  Share shares_[kShareCount];
  std::atomic<int32_t> usedCount_{0};
  std::atomic<int32_t> freeCount_{0};
  size_t objectSize_;
  bool registered_ = false;
};

inline constexpr int32_t kvgeHeapPoolCapacity = 128;
// Pools currently registered for the purge.
int32_t kvgeRegisteredPoolCount();

// Whether a value of "KV_GEHEAP_DISABLE" switches pooling off: "true" in any case, or "1".
bool kvgeHeapDisableRequested(const KvString& value);
// Whether this process pools (decided when the first pool was built; true before that).
bool kvgeHeapPoolingOn();

// Enter and leave the section only while static objects are alive: during static destruction
// the shared creation section is gone and pools are no longer created.
void kvgeStaticEnterCriticalSection(KvMutex* section);
void kvgeStaticLeaveCriticalSection(KvMutex* section);
// The section that serialises pool creation.
KvMutex* kvgePoolCreationSection();

class KvGeStaticLockGuard {
 public:
  explicit KvGeStaticLockGuard(KvMutex* section) : section_(section) {
    kvgeStaticEnterCriticalSection(section_);
  }
  ~KvGeStaticLockGuard() { kvgeStaticLeaveCriticalSection(section_); }
  KvGeStaticLockGuard(const KvGeStaticLockGuard&) = delete;
  KvGeStaticLockGuard& operator=(const KvGeStaticLockGuard&) = delete;

 private:
  KvMutex* section_;
};

inline void* kvgePoolAllocate(KvGeHeapPool* pool, size_t size) { return pool->allocate(size); }

// The pool of implementation class T, created on first use and destroyed at process exit.
template <class T>
class KvGePooled {
 public:
  static KvGeHeapPool* pool() {
    if (initialised_.load(std::memory_order_acquire) != 0) return published_;
    KvGeStaticLockGuard guard(kvgePoolCreationSection());
    if (initialised_.load(std::memory_order_acquire) != 0) return published_;
    // A throwing construction leaves the local unconstructed, so the next call tries again.
    static KvGeHeapPool instance(sizeof(T));
    published_ = &instance;
    initialised_.fetch_add(1, std::memory_order_release);
    return published_;
  }
  static void free(void* object) { pool()->release(object); }

 private:
  static inline std::atomic<int32_t> initialised_{0};
  static inline KvGeHeapPool* published_ = nullptr;
};

// Base of a pooled implementation class T: every new T draws from T's pool, and its deleting
// destructor (or a throwing constructor) returns the memory there. A class derived from a pooled
// class must be pooled itself.
template <class T>
class KvGePooledObject {
 public:
  static void* operator new(size_t size) { return kvgePoolAllocate(KvGePooled<T>::pool(), size); }
  static void operator delete(void* object) noexcept { KvGePooled<T>::free(object); }
};

// An implementation object in static storage (the kernel's constant axes and planes): deleting
// it runs the destructor but neither frees nor pools its storage.
template <class T>
class KvGeStaticImpl final : public T {
 public:
  using T::T;
  explicit KvGeStaticImpl(const T& source) : T(source) {}
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void*) noexcept {}
};

#endif  // KV_GE_HEAP_POOL_H
