#include "KvRuntimeHeap.h"

#include <cstdlib>
#include <new>

void* kvrxAlloc(size_t size) { return size == 0 ? nullptr : std::malloc(size); }

void* kvrxRealloc(void* block, size_t newSize, size_t /*oldSize*/) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, newSize);
}

void kvrxFree(void* block) { std::free(block); }

void* kvrxOperatorNew(size_t size) {
  void* p = kvrxAlloc(size == 0 ? 1 : size);
  if (!p) throw KvBadAllocation();
  return p;
}

void kvrxOperatorDelete(void* block) noexcept { kvrxFree(block); }
