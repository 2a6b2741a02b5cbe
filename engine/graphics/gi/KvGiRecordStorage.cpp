#include "KvGiRecordStorage.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "KvMtAllocator.h"

namespace {

// One allocator as records see it: counted by the setting that made it current and by every block
// taken from it, so that neither it nor its owner goes while a block is out.
struct Source {
  IAllocator* allocator = nullptr;
  std::shared_ptr<void> owner;
  std::atomic<int64_t> holds{1};
};

void releaseSource(Source* source) noexcept {
  if (source->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) delete source;
}

// Every block starts with the source it came from (null: the heap), padded to keep the record
// behind it aligned as the heap would.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(Source*) ? alignof(std::max_align_t)
                                                                         : sizeof(Source*);

Source* gCurrent[2] = {nullptr, nullptr};

}  // namespace

void kvgiSetRecordAllocator(KvGiRecordStore store, IAllocator* allocator,
                            std::shared_ptr<void> owner) {
  Source* next = nullptr;
  if (allocator) {
    next = new Source;
    next->allocator = allocator;
    next->owner = std::move(owner);
  }
  if (Source* old = std::exchange(gCurrent[int(store)], next)) releaseSource(old);
}

IAllocator* kvgiRecordAllocator(KvGiRecordStore store) {
  const Source* source = gCurrent[int(store)];
  return source ? source->allocator : nullptr;
}

void* kvgiRecordAllocate(size_t size, KvGiRecordStore store) {
  Source* source = gCurrent[int(store)];
  void* raw = nullptr;
  if (source) {
    // The allocators count in 32 bits.
    if (size > std::numeric_limits<uint32_t>::max() - kHeader) throw std::bad_alloc();
    source->holds.fetch_add(1, std::memory_order_relaxed);
    try {
      raw = source->allocator->alloc(uint32_t(size + kHeader));
    } catch (...) {
      releaseSource(source);
      throw;
    }
    if (!raw) {
      releaseSource(source);
      throw std::bad_alloc();
    }
  } else {
    if (size > std::numeric_limits<size_t>::max() - kHeader) throw std::bad_alloc();
    raw = ::operator new(size + kHeader);
  }
  *static_cast<Source**>(raw) = source;
  return static_cast<char*>(raw) + kHeader;
}

void kvgiRecordRelease(void* block) noexcept {
  if (!block) return;
  void* raw = static_cast<char*>(block) - kHeader;
  Source* source = *static_cast<Source**>(raw);
  if (!source) {
    ::operator delete(raw);
    return;
  }
  source->allocator->free(raw);
  releaseSource(source);
}
