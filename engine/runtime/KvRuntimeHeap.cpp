#include "KvRuntimeHeap.h"

#include "KvSizeClassPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

void* kvrxAlloc(size_t size) { return size == 0 ? nullptr : std::malloc(size); }

void* kvrxRealloc(void* block, size_t newSize, size_t /*oldSize*/) {
  if (newSize == 0) {
    kvrxFree(block);
    return nullptr;
  }
  if (KvSizeClassPool* pool = kvrxClassPool(); pool && pool->owns(block)) {
    void* moved = std::malloc(newSize);
    if (!moved) return nullptr;
    const size_t had = pool->blockSize(block);
    std::memcpy(moved, block, had < newSize ? had : newSize);
    pool->release(block);
    return moved;
  }
  return std::realloc(block, newSize);
}

void kvrxFree(void* block) {
  // A class instance freed through the plain entry point still goes back to its pool.
  if (KvSizeClassPool* pool = kvrxClassPool(); pool && pool->owns(block))
    return pool->release(block);
  std::free(block);
}

void* kvrxOperatorNew(size_t size) {
  if (KvSizeClassPool* pool = kvrxClassPool())
    if (void* p = pool->allocate(size == 0 ? 1 : size)) return p;
  void* p = kvrxAlloc(size == 0 ? 1 : size);
  if (!p) throw KvBadAllocation();
  return p;
}

void kvrxOperatorDelete(void* block) noexcept { kvrxFree(block); }
