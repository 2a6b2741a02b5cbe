#include "KvMtAllocator.h"

#include <algorithm>
#include <new>

#include "KvMutex.h"
#include "KvRaise.h"
#include "KvSmallBlockAllocators.h"
#include "KvThreadRegistry.h"

namespace {

// The process-wide list of allocators. Allocators are made at start-up and in tests, rarely; one
// lock guards both the list and walks over it.
struct AllocatorList {
  std::mutex lock;
  IAllocatorImp* head = nullptr;
};

AllocatorList& allocatorList() {
  static AllocatorList list;
  return list;
}

// Stamps of thread maps, unique over the process's life, so a cache entry can never match a
// newer map or another allocator that took the same address.
std::atomic<uint64_t> gNextStamp{1};

uint64_t newStamp() { return gNextStamp.fetch_add(1, std::memory_order_relaxed); }

// The calling thread's last answer of a thread map: which allocator serves it in which front
// (null: the shared one). It spares the map's lock and search on every allocation of a thread
// that keeps to one front.
struct OwnAllocatorCache {
  const void* front = nullptr;
  uint64_t stamp = 0;
  void* own = nullptr;
};
thread_local OwnAllocatorCache tOwnAllocator;

}  // namespace

IAllocatorImp::IAllocatorImp() {
  AllocatorList& list = allocatorList();
  std::lock_guard guard(list.lock);
  next_ = list.head;
  list.head = this;
}

IAllocatorImp::~IAllocatorImp() {
  AllocatorList& list = allocatorList();
  std::lock_guard guard(list.lock);
  for (IAllocatorImp** link = &list.head; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void kvAllocatorsSetThreads(uint32_t count, const uint32_t* threadIds) {
  if (!threadIds) return;
  AllocatorList& list = allocatorList();
  std::lock_guard guard(list.lock);
  for (IAllocatorImp* a = list.head; a; a = a->next_)
    a->setThreads(count, threadIds);
}

void kvAllocatorsReleaseThreads(uint32_t count, const uint32_t* threadIds) {
  if (!threadIds) return;
  AllocatorList& list = allocatorList();
  std::lock_guard guard(list.lock);
  for (IAllocatorImp* a = list.head; a; a = a->next_)
    a->releaseThreads(count, threadIds);
}

template <class Kind>
TMtAllocator<Kind>::TMtAllocator() : stamp_(newStamp()) {
  perThread_.push_back(std::make_unique<Kind>());
  shared_ = perThread_.front().get();
}

template <class Kind>
TMtAllocator<Kind>::~TMtAllocator() {
  for (auto& allocator : perThread_) {
    KvMutexAuxGuard guard(allocator->lock());
    allocator->freeAll();
  }
}

template <class Kind>
void* TMtAllocator<Kind>::alloc(uint32_t size) {
  if (active_.load(std::memory_order_acquire)) {
    OwnAllocatorCache& cache = tOwnAllocator;
    Kind* own;
    if (cache.front == this && cache.stamp == stamp_.load(std::memory_order_acquire)) {
      own = static_cast<Kind*>(cache.own);
    } else {
      std::lock_guard guard(section_);
      auto found = threadMap_.find(kvrxCurrentThreadId());
      own = found != threadMap_.end() ? found->second : nullptr;
      cache = {this, stamp_.load(std::memory_order_relaxed), own};
    }
    if (own) {
      // Another thread may be giving a block back to this allocator at any time.
      KvMutexGuard guard(own->lock().createIfMissing());
      return own->allocate(size);
    }
  }
  KvMutexAuxGuard guard(shared_->lock());
  return shared_->allocate(size);
}

template <class Kind>
void TMtAllocator<Kind>::setThreads(uint32_t count, const uint32_t* threadIds) {
  if (!threadIds) return;
  std::lock_guard guard(section_);
  stamp_.store(newStamp(), std::memory_order_release);
  // A thread already set keeps its allocator: a second one marked with the same id would never
  // be released. 0 marks a free allocator and is no thread.
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = threadIds[i];
    if (id != 0 && !threadMap_.count(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(id);
    }
  }
  size_t next = 0;
  size_t lastUsed = 0;
  for (size_t i = 0; i < perThread_.size() && next < ids.size(); ++i) {
    if (perThread_[i]->threadId() != 0) continue;
    // The section is made before the thread can reach the allocator: the owner and a releasing
    // worker that is not counted as active would otherwise each create one of their own.
    perThread_[i]->lock().createIfMissing();
    perThread_[i]->setThreadId(ids[next]);
    threadMap_[ids[next]] = perThread_[i].get();
    active_.store(1, std::memory_order_release);
    lastUsed = i;
    ++next;
  }
  if (next == ids.size()) {
    // Idle allocators behind the last one in use go, unless blocks of theirs are still out.
    for (size_t i = perThread_.size(); i-- > lastUsed + 1;) {
      Kind* candidate = perThread_[i].get();
      if (candidate->threadId() != 0) continue;
      KvMutexAuxGuard inner(candidate->lock());
      if (candidate->holdsMemory()) continue;
      inner.unlock();
      perThread_.erase(perThread_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
  for (; next < ids.size(); ++next) {
    try {
      perThread_.push_back(std::make_unique<Kind>(ids[next]));
    } catch (const std::bad_alloc&) {
      kvThrowError(eOutOfMemory);
    }
    perThread_.back()->lock().createIfMissing();
    threadMap_[ids[next]] = perThread_.back().get();
    active_.store(1, std::memory_order_release);
  }
}

template <class Kind>
void TMtAllocator<Kind>::releaseThreads(uint32_t count, const uint32_t* threadIds) {
  if (!threadIds) return;
  for (uint32_t i = 0; i < count; ++i) {
    std::lock_guard guard(section_);
    auto found = threadMap_.find(threadIds[i]);
    if (found == threadMap_.end()) continue;
    found->second->setThreadId(0);
    threadMap_.erase(found);
    stamp_.store(newStamp(), std::memory_order_release);
    if (threadMap_.empty()) active_.store(0, std::memory_order_release);
  }
}

template <class Kind>
size_t TMtAllocator<Kind>::allocatorCount() const {
  std::lock_guard guard(section_);
  return perThread_.size();
}

template class TMtAllocator<ChunkAllocator>;
template class TMtAllocator<EnhAllocator>;

void MtAllocator::free(void* block) { ChunkAllocator::release(block); }

void MtEnhAllocator::free(void* block) { EnhAllocator::release(block); }

KvMtAllocatorSet::KvMtAllocatorSet(uint32_t count, uint32_t mask) {
  allocators_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (i < 32 && (mask >> i) & 1)
      allocators_.push_back(std::make_unique<MtEnhAllocator>());
    else
      allocators_.push_back(std::make_unique<MtAllocator>());
  }
}

KvMtAllocatorSet::~KvMtAllocatorSet() {
  while (!allocators_.empty())
    allocators_.pop_back();
}
