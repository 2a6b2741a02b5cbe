#include "KvGeAllocator.h"

#include <algorithm>
#include <limits>
#include <new>

#include "KvArray.h"
#include "KvError.h"
#include "KvRuntimeHeap.h"

KvGeMallocAllocator kvgeTheMallocAllocator;
KvGeArrayBufferAllocator kvgeTheArrayBufferAllocator;

void* KvGeMallocAllocator::allocate(size_t size) { return size == 0 ? nullptr : kvrxAlloc(size); }

void KvGeMallocAllocator::release(void* block) { kvrxFree(block); }

void KvGeMallocAllocator::freeAll() {
  throw KvError(eNotApplicable, "MallocAllocator does not support freeAll!");
}

void* KvGeArrayBufferAllocator::allocate(size_t size) {
  if (size > size_t(std::numeric_limits<int32_t>::max())) throw KvError(eInvalidInput);
  void* raw = kvrxAlloc(KvArrayBuffer::blockSize(size));
  if (raw == nullptr) throw KvError(eOutOfMemory);
  auto* header = new (raw) KvArrayBuffer{KvInterlockedCounter(1), -50, int32_t(size), 0};
  return header + 1;
}

void KvGeArrayBufferAllocator::release(void* block) {
  if (block != nullptr) kvrxFree(static_cast<KvArrayBuffer*>(block) - 1);
}

void KvGeArrayBufferAllocator::freeAll() {
  throw KvError(eNotApplicable, "ArrayBufferAllocator does not support freeAll!");
}

namespace {

// Aligned upwards in integers: the position is null before the first block, and arithmetic on a
// null pointer is not defined.
uintptr_t alignUp(uintptr_t at, size_t alignment) {
  return (at + alignment - 1) & ~uintptr_t(alignment - 1);
}

}  // namespace

KvGeStackAllocator::KvGeStackAllocator() : sentinel_{-1, true, &sentinel_, &sentinel_} {
  current_ = &sentinel_;
}

KvGeStackAllocator::~KvGeStackAllocator() {
  for (Block* block = sentinel_.next; block != &sentinel_;) {
    Block* next = block->next;
    if (block->owned) kvrxFree(block);
    block = next;
  }
  while (largeChunks_ != nullptr) {
    LargeChunk* next = largeChunks_->next;
    kvrxFree(largeChunks_);
    largeChunks_ = next;
  }
}

void* KvGeStackAllocator::allocate(size_t size) { return allocateAligned(size, 8); }

void KvGeStackAllocator::freeAll() { rewindTo({nullptr, nullptr}); }

char* KvGeStackAllocator::fitInCurrent(size_t size, size_t alignment) const {
  if (position_ == nullptr) return nullptr;
  const uintptr_t at = alignUp(uintptr_t(position_), alignment);
  if (at > uintptr_t(end_) || uintptr_t(end_) - at < size) return nullptr;
  return position_ + (at - uintptr_t(position_));
}

void KvGeStackAllocator::enter(Block* block) {
  current_ = block;
  if (block == &sentinel_) {
    start_ = end_ = position_ = nullptr;
    return;
  }
  start_ = position_ = reinterpret_cast<char*>(block) + kBlockHeader;
  end_ = reinterpret_cast<char*>(block) + block->size;
}

void* KvGeStackAllocator::allocateAligned(size_t size, size_t alignment) {
  if (char* at = fitInCurrent(size, alignment)) {
    position_ = at + size;
    return at;
  }
  if (size <= size_t(blockSize_) && size_t(blockSize_) - size >= alignment + kBlockHeader) {
    // Blocks after the current one (left by a rewind, or caller buffers) serve before new ones;
    // a new block always fits, so the walk ends.
    for (;;) {
      if (current_->next == &sentinel_) {
        void* raw = kvrxAlloc(size_t(blockSize_));
        if (raw == nullptr) throw KvError(eOutOfMemory);
        Block* block = new (raw) Block{blockSize_, true, current_->next, current_};
        current_->next->prev = block;
        current_->next = block;
        ++chunkCount_;
        total_ += blockSize_;
      }
      enter(current_->next);
      if (char* at = fitInCurrent(size, alignment)) {
        position_ = at + size;
        return at;
      }
    }
  }
  if (size > std::numeric_limits<size_t>::max() - alignment - sizeof(LargeChunk))
    throw KvError(eOutOfMemory);
  const size_t bytes = size + alignment + sizeof(LargeChunk);
  void* raw = kvrxAlloc(bytes);
  if (raw == nullptr) throw KvError(eOutOfMemory);
  LargeChunk* chunk = new (raw) LargeChunk{largeChunks_, bytes};
  largeChunks_ = chunk;
  ++chunkCount_;
  total_ += int64_t(bytes);
  return reinterpret_cast<void*>(alignUp(uintptr_t(chunk + 1), alignment));
}

void KvGeStackAllocator::rewindTo(const KvGeStackAllocatorMark& mark) {
  // A mark from before the chunks it finds: the list ends at null at the latest.
  while (largeChunks_ != nullptr && largeChunks_ != mark.largeChunks) {
    LargeChunk* next = largeChunks_->next;
    --chunkCount_;
    total_ -= int64_t(largeChunks_->size);
    kvrxFree(largeChunks_);
    largeChunks_ = next;
  }
  if (current_ == &sentinel_) return;
  while (mark.position == nullptr || uintptr_t(mark.position) < uintptr_t(start_) ||
         uintptr_t(mark.position) > uintptr_t(end_)) {
    enter(current_->prev);
    if (current_ == &sentinel_) return;
  }
  position_ = mark.position;
}

void KvGeStackAllocator::addBuffer(void* memory, size_t size) {
  const uintptr_t at = alignUp(uintptr_t(memory), alignof(Block));
  const size_t skipped = at - uintptr_t(memory);
  if (memory == nullptr || size < skipped + kBlockHeader) return;
  // The block states its size in 32 bits; a larger buffer lends that much.
  const size_t usable = std::min(size - skipped, size_t(std::numeric_limits<int32_t>::max()));
  Block* block =
      new (reinterpret_cast<void*>(at)) Block{int32_t(usable), false, &sentinel_, sentinel_.prev};
  sentinel_.prev->next = block;
  sentinel_.prev = block;
}
