#ifndef KV_MT_ALLOCATOR_H
#define KV_MT_ALLOCATOR_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ChunkAllocator;
class EnhAllocator;

// An allocator of blocks; `free` takes null.
class IAllocator {
 public:
  virtual void* alloc(uint32_t size) = 0;
  virtual void free(void* block) = 0;
  virtual ~IAllocator() = default;
};

// An allocator that hears which worker threads exist. Every one is in a process-wide list from
// construction to destruction, so that kvAllocatorsSetThreads reaches all of them.
class IAllocatorImp : public IAllocator {
 public:
  IAllocatorImp();
  IAllocatorImp(const IAllocatorImp&) = delete;
  IAllocatorImp& operator=(const IAllocatorImp&) = delete;
  ~IAllocatorImp() override;

  virtual void setThreads(uint32_t /*count*/, const uint32_t* /*threadIds*/) {}
  virtual void releaseThreads(uint32_t /*count*/, const uint32_t* /*threadIds*/) {}

 private:
  friend void kvAllocatorsSetThreads(uint32_t, const uint32_t*);
  friend void kvAllocatorsReleaseThreads(uint32_t, const uint32_t*);
  IAllocatorImp* next_ = nullptr;
};

// The multithreaded front over an allocator kind: each thread set through setThreads allocates
// from an allocator of its own, every other thread from the shared one. The shared allocator is
// the first of the per-thread allocators, so the first thread set shares it. Thread ids are those
// of kvrxCurrentThreadId.
template <class Kind>
class TMtAllocator : public IAllocatorImp {
 public:
  TMtAllocator();
  ~TMtAllocator() override;

  // Raises eOutOfMemory when a chunk or page cannot be allocated.
  void* alloc(uint32_t size) override;
  void setThreads(uint32_t count, const uint32_t* threadIds) override;
  void releaseThreads(uint32_t count, const uint32_t* threadIds) override;

  // For inspection: the allocator for threads not set, and the number of per-thread allocators
  // (the shared one included).
  Kind* sharedAllocator() const { return shared_; }
  size_t allocatorCount() const;

 private:
  Kind* shared_;
  std::vector<std::unique_ptr<Kind>> perThread_;
  std::map<uint32_t, Kind*> threadMap_;
  mutable std::mutex section_;
  std::atomic<int32_t> active_{0};
  // Changes, to a value never used before, whenever the thread map changes: a thread's cached
  // answer of the map is good while the stamp it was read with is current.
  std::atomic<uint64_t> stamp_;
};

class MtAllocator : public TMtAllocator<ChunkAllocator> {
 public:
  void free(void* block) override;
};

class MtEnhAllocator : public TMtAllocator<EnhAllocator> {
 public:
  void free(void* block) override;
};

extern template class TMtAllocator<ChunkAllocator>;
extern template class TMtAllocator<EnhAllocator>;

// Tell every allocator of the process which worker threads exist or have ended. Null ids do
// nothing.
void kvAllocatorsSetThreads(uint32_t count, const uint32_t* threadIds);
void kvAllocatorsReleaseThreads(uint32_t count, const uint32_t* threadIds);

// A fixed set of allocators: slot i is an MtEnhAllocator when bit i of the mask is set, else an
// MtAllocator. They are destroyed from the last to the first.
class KvMtAllocatorSet {
 public:
  KvMtAllocatorSet(uint32_t count, uint32_t mask);
  ~KvMtAllocatorSet();
  KvMtAllocatorSet(const KvMtAllocatorSet&) = delete;
  KvMtAllocatorSet& operator=(const KvMtAllocatorSet&) = delete;

  size_t size() const { return allocators_.size(); }
  IAllocatorImp& operator[](size_t index) const { return *allocators_[index]; }

 private:
  std::vector<std::unique_ptr<IAllocatorImp>> allocators_;
};

#endif  // KV_MT_ALLOCATOR_H
