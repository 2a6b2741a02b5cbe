#ifndef KV_GE_ALLOCATOR_H
#define KV_GE_ALLOCATOR_H

// Memory for the short-lived arrays of geometric algorithms (intersection candidates, traced
// points, samples), so that one algorithm runs on the plain heap, on array buffers, or on an
// arena released in one step. An allocator belongs to the algorithm that made it: one thread,
// no reference count, its owner destroys it.

#include <cstddef>
#include <cstdint>

class KvGeAllocator {
 public:
  virtual ~KvGeAllocator() = default;
  virtual void* allocate(size_t size) = 0;
  virtual void release(void* block) = 0;
  virtual void freeAll() = 0;
};

// The runtime heap. allocate answers null for 0 bytes and when the heap is exhausted; freeAll is
// not possible (KvError eNotApplicable).
class KvGeMallocAllocator final : public KvGeAllocator {
 public:
  void* allocate(size_t size) override;
  void release(void* block) override;
  void freeAll() override;
};

// Blocks shaped as the runtime's array buffers: each lies after the 16-byte header of an array
// {references 1, grow length -50, physical length = the size asked, logical length 0}, so that an
// array can adopt it. allocate raises eOutOfMemory when the heap is exhausted and eInvalidInput
// for a size an array cannot state; freeAll is not possible (eNotApplicable).
class KvGeArrayBufferAllocator final : public KvGeAllocator {
 public:
  void* allocate(size_t size) override;
  void release(void* block) override;
  void freeAll() override;
};

// The process-wide instances. Neither holds state of its own, so any thread may use them.
extern KvGeMallocAllocator kvgeTheMallocAllocator;
extern KvGeArrayBufferAllocator kvgeTheArrayBufferAllocator;

// Where a stack allocator stood: rewinding to it gives back everything taken since.
struct KvGeStackAllocatorMark {
  char* position;
  const void* largeChunks;
};

// An arena. Allocation bumps a pointer through fixed-size blocks that stay allocated for reuse;
// release does nothing; a rewind gives back a whole phase; requests too big for a block get
// chunks of their own, freed by the rewind that passes them. Caller buffers can serve as blocks.
// An exhausted heap raises KvError eOutOfMemory.
class KvGeStackAllocator final : public KvGeAllocator {
 public:
  static constexpr int32_t kDefaultBlockSize = 0x4000;  // header included

  KvGeStackAllocator();
  ~KvGeStackAllocator() override;
  KvGeStackAllocator(const KvGeStackAllocator&) = delete;
  KvGeStackAllocator& operator=(const KvGeStackAllocator&) = delete;

  // allocateAligned(size, 8).
  void* allocate(size_t size) override;
  void release(void*) override {}
  // Discards the large chunks and starts over at the first block; the blocks stay for reuse.
  void freeAll() override;

  // alignment is a power of two.
  void* allocateAligned(size_t size, size_t alignment);
  KvGeStackAllocatorMark mark() const { return {position_, largeChunks_}; }
  void rewindTo(const KvGeStackAllocatorMark& mark);
  // Adopts memory the caller owns, and must keep alive as long as the allocator, as a block at
  // the end of the list, its header at the memory aligned up to the header's own alignment (8,
  // for its pointers). Memory too small to hold a block's header is not taken.
  void addBuffer(void* memory, size_t size);

  // Blocks and large chunks taken from the heap, and their bytes.
  int32_t chunkCount() const { return chunkCount_; }
  int64_t totalBytes() const { return total_; }

 private:
  // In front of a block's data. The two links are 64-bit pointers, so the header takes 24 bytes
  // (a block's first result lies 24 bytes after its start) and a large chunk's header 16, where
  // 32-bit links would take 16 and 8: every size and offset below follows sizeof.
  struct Block {
    int32_t size;  // bytes including this header
    bool owned;    // false for a caller's buffer
    Block* next;
    Block* prev;
  };
  // In front of a large chunk's data.
  struct LargeChunk {
    LargeChunk* next;
    size_t size;
  };
  static constexpr size_t kBlockHeader = sizeof(Block);

  void enter(Block* block);
  // The aligned address in the current block where size bytes fit; null when they do not.
  char* fitInCurrent(size_t size, size_t alignment) const;

  Block sentinel_;
  LargeChunk* largeChunks_ = nullptr;
  Block* current_;
  char* start_ = nullptr;
  char* end_ = nullptr;
  char* position_ = nullptr;
  int32_t blockSize_ = kDefaultBlockSize;
  int32_t chunkCount_ = 0;
  int64_t total_ = 0;
};

// Rewinds a stack allocator to where it stood when the scope began, however the scope ends:
// every step of a recursion gives back what it took.
class KvGeStackAllocatorScope {
 public:
  explicit KvGeStackAllocatorScope(KvGeStackAllocator& stack)
      : stack_(stack), mark_(stack.mark()) {}
  ~KvGeStackAllocatorScope() { stack_.rewindTo(mark_); }
  KvGeStackAllocatorScope(const KvGeStackAllocatorScope&) = delete;
  KvGeStackAllocatorScope& operator=(const KvGeStackAllocatorScope&) = delete;

 private:
  KvGeStackAllocator& stack_;
  KvGeStackAllocatorMark mark_;
};

#endif  // KV_GE_ALLOCATOR_H
