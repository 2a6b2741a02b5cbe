#ifndef KV_RUNTIME_HEAP_H
#define KV_RUNTIME_HEAP_H

#include <cstddef>
#include <new>

// All runtime memory comes from these functions over the C library heap.

// Null for a size of 0 and when memory is exhausted; the caller decides how to react.
void* kvrxAlloc(size_t size);
// A new size of 0 frees the block and returns null. The old size is informational.
void* kvrxRealloc(void* block, size_t newSize, size_t oldSize);
void kvrxFree(void* block);

// The standard bad-allocation exception as the runtime raises it, with the text "bad allocation".
class KvBadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

// Allocation of runtime classes; raises KvBadAllocation when the heap is exhausted.
void* kvrxOperatorNew(size_t size);
void kvrxOperatorDelete(void* block) noexcept;

// Gives a class the runtime heap for its instances.
#define KV_HEAP_OPERATORS()                                                \
  static void* operator new(size_t size) { return kvrxOperatorNew(size); } \
  static void operator delete(void* p) noexcept { kvrxOperatorDelete(p); }

#endif  // KV_RUNTIME_HEAP_H
