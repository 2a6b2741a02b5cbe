#ifndef KV_GI_RECORD_STORAGE_H
#define KV_GI_RECORD_STORAGE_H

// Where metafile records and metafiles take their storage: allocators set by the graphics module
// while it is loaded (its allocators 0 and 1), else the ordinary heap. Each block remembers where it came from, so a
// record made under one allocator is given back to that one even after the module has moved on,
// and the owner handed in with an allocator is kept alive until its last block is given back.

#include <cstddef>
#include <memory>

class IAllocator;

enum class KvGiRecordStore { kRecords = 0, kMetafiles = 1 };

// From now on blocks of the store come from the allocator (null: the heap); blocks already handed
// out keep their own. Called on one thread while nothing is being recorded.
void kvgiSetRecordAllocator(KvGiRecordStore store, IAllocator* allocator,
                            std::shared_ptr<void> owner);
// The allocator new blocks of the store come from, or null for the heap.
IAllocator* kvgiRecordAllocator(KvGiRecordStore store);

// Raises std::bad_alloc (or the allocator's own error) when no storage can be had.
void* kvgiRecordAllocate(size_t size, KvGiRecordStore store = KvGiRecordStore::kRecords);
// Null does nothing.
void kvgiRecordRelease(void* block) noexcept;

#endif  // KV_GI_RECORD_STORAGE_H
