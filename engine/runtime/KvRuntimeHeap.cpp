#include "KvRuntimeHeap.h"

#include "KvSizeClassPool.h"

#include <cstdlib>
#include <new>

// Small blocks (string and array buffers as much as class instances) come from the size-class
// pool: a drawing holds millions of them, and the C heap's header and growth page faults cost
// more than the bytes themselves. Larger blocks, and every block where the pool is off, are the
// C heap's.
void* kvrxAlloc(size_t size) {
  if (size == 0) return nullptr;
  if (KvSizeClassPool* pool = kvrxClassPool())
    if (void* p = pool->allocate(size)) return p;
  return std::malloc(size);
}

void* kvrxRealloc(void* block, size_t newSize, size_t /*oldSize*/) {
  if (newSize == 0) {
    kvrxFree(block);
    return nullptr;
  }
  if (!block) return kvrxAlloc(newSize);
  if (KvSizeClassPool* pool = kvrxClassPool(); pool && pool->owns(block))
    return pool->reallocate(block, newSize);
  return std::realloc(block, newSize);
}

void kvrxFree(void* block) {
  if (KvSizeClassPool* pool = kvrxClassPool(); pool && pool->owns(block))
    return pool->release(block);
  std::free(block);
}

void* kvrxOperatorNew(size_t size) {
  void* p = kvrxAlloc(size == 0 ? 1 : size);
  if (!p) throw KvBadAllocation();
  return p;
}

void kvrxOperatorDelete(void* block) noexcept { kvrxFree(block); }
