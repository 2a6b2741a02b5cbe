#ifndef KV_LARGEST_ALLOCATION_H
#define KV_LARGEST_ALLOCATION_H

// The largest single heap block asked for while a watch lives: it shows that a reader given
// damaged data reserves no more than its input could fill, where the damage would otherwise show
// only as a slow, huge allocation that happens to succeed. It counts through the address
// sanitizer's allocator hooks, which the test build has; without them available() is false and
// a test skips what it cannot measure. Watches may nest; allocations of every thread count.

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LARGEST_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(KV_LARGEST_ALLOCATION_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define KV_LARGEST_ALLOCATION_HOOKS 1
#endif

#ifdef KV_LARGEST_ALLOCATION_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace kvlargestallocation {

inline std::atomic<int> watches{0};
inline std::atomic<size_t> largest{0};
inline std::atomic<int> peakWatches{0};
inline std::atomic<size_t> peakHeld{0};

inline void raiseTo(std::atomic<size_t>& value, size_t size) {
  size_t seen = value.load(std::memory_order_relaxed);
  while (size > seen && !value.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

inline size_t heldBytes() {
#ifdef KV_LARGEST_ALLOCATION_HOOKS
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

inline void onAllocate(const volatile void*, size_t size) {
  if (watches.load(std::memory_order_relaxed) == 0) return;
  raiseTo(largest, size);
  if (peakWatches.load(std::memory_order_relaxed) != 0) raiseTo(peakHeld, heldBytes());
}
inline void onRelease(const volatile void*) {}

}  // namespace kvlargestallocation

class KvLargestAllocation {
 public:
  KvLargestAllocation() {
    if (!available()) return;
    kvlargestallocation::largest.store(0);
    ++kvlargestallocation::watches;
  }
  ~KvLargestAllocation() {
    if (available()) --kvlargestallocation::watches;
  }
  KvLargestAllocation(const KvLargestAllocation&) = delete;
  KvLargestAllocation& operator=(const KvLargestAllocation&) = delete;

  // Whether allocations can be watched in this build; the hooks are installed on first use.
  static bool available() {
#ifdef KV_LARGEST_ALLOCATION_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      &kvlargestallocation::onAllocate,
                                      &kvlargestallocation::onRelease) != 0;
    return installed;
#else
    return false;
#endif
  }
  // The size of the largest block asked for since the (innermost) watch began.
  size_t bytes() const { return kvlargestallocation::largest.load(); }
};

// The most heap bytes held at once while the watch lives, above what was held when it began:
// what a piece of work needs at its height, where the largest block says little about work that
// allocates in many blocks of one size. Read at each allocation, so meant for work on one thread;
// peak watches do not nest.
class KvAllocationPeak {
 public:
  KvAllocationPeak() {
    if (!KvLargestAllocation::available()) return;
    start_ = kvlargestallocation::heldBytes();
    kvlargestallocation::peakHeld.store(start_);
    ++kvlargestallocation::peakWatches;
    ++kvlargestallocation::watches;
  }
  ~KvAllocationPeak() {
    if (!KvLargestAllocation::available()) return;
    --kvlargestallocation::watches;
    --kvlargestallocation::peakWatches;
  }
  KvAllocationPeak(const KvAllocationPeak&) = delete;
  KvAllocationPeak& operator=(const KvAllocationPeak&) = delete;

  size_t bytes() const {
    const size_t peak = kvlargestallocation::peakHeld.load();
    return peak > start_ ? peak - start_ : 0;
  }

 private:
  size_t start_ = 0;
};

#endif  // KV_LARGEST_ALLOCATION_H
