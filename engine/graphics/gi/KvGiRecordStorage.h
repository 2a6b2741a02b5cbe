#ifndef KV_GI_RECORD_STORAGE_H
#define KV_GI_RECORD_STORAGE_H

// Where metafile records take their storage: an allocator set by the graphics module while it is
// loaded (its allocator 0), else the ordinary heap. Each block remembers where it came from, so a
// record made under one allocator is given back to that one even after the module has moved on,
// and the owner handed in with an allocator is kept alive until its last block is given back.

#include <cstddef>
#include <memory>

class IAllocator;

// From now on records come from the allocator (null: the heap); blocks already handed out keep
// their own. Called on one thread while nothing is being recorded.
void kvgiSetRecordAllocator(IAllocator* allocator, std::shared_ptr<void> owner);
// The allocator new records come from, or null for the heap.
IAllocator* kvgiRecordAllocator();

// Raises std::bad_alloc (or the allocator's own error) when no storage can be had.
void* kvgiRecordAllocate(size_t size);
// Null does nothing.
void kvgiRecordRelease(void* block) noexcept;

#endif  // KV_GI_RECORD_STORAGE_H
