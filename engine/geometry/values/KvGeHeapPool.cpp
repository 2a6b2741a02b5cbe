#include "KvGeHeapPool.h"

#include <algorithm>

#include "KvError.h"
#include "KvRuntimeHeap.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"

namespace {

// -1 not yet decided, 0 pooling on, 1 pooling off.
std::atomic<int32_t> gPoolingSwitch{-1};

// Built by the first pool, so it outlives every pool that registers in it.
struct PoolRegistry {
  KvMutex lock;
  KvGeHeapPool* pools[kvgeHeapPoolCapacity] = {};
  int32_t count = 0;

  bool add(KvGeHeapPool* pool) {
    std::lock_guard guard(lock.section());
    if (count >= kvgeHeapPoolCapacity) return false;
    pools[count++] = pool;
    return true;
  }
  void remove(KvGeHeapPool* pool) {
    std::lock_guard guard(lock.section());
    KvGeHeapPool** end = pools + count;
    KvGeHeapPool** it = std::find(pools, end, pool);
    if (it == end) return;
    std::copy(it + 1, end, it);
    --count;
  }
};

PoolRegistry& registry() {
  static PoolRegistry instance;
  return instance;
}

std::atomic<bool> gStaticLifetime{false};

KvMutex& creationSection() {
  static KvMutex section;
  return section;
}

// Marks the static-lifetime span: the creation section exists before the flag is set and is
// destroyed only after it is cleared.
struct StaticLifetimeMarker {
  StaticLifetimeMarker() {
    creationSection();
    gStaticLifetime.store(true);
  }
  ~StaticLifetimeMarker() { gStaticLifetime.store(false); }
} gStaticLifetimeMarker;

void decidePooling() {
  int32_t undecided = -1;
  if (!gPoolingSwitch.compare_exchange_strong(undecided, 0)) return;
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return;
  KvString value;
  if (services->getEnvVar(KvString(u"KV_GEHEAP_DISABLE"), value) != eOk) return;
  if (kvgeHeapDisableRequested(value)) gPoolingSwitch.store(1);
}

}  // namespace

bool kvgeHeapDisableRequested(const KvString& value) {
  KvString lower = value;
  lower.toLower();
  return lower == u"true" || lower == u"1";
}

bool kvgeHeapPoolingOn() { return gPoolingSwitch.load() <= 0; }

int32_t kvgeRegisteredPoolCount() {
  PoolRegistry& r = registry();
  std::lock_guard guard(r.lock.section());
  return r.count;
}

void kvgeStaticEnterCriticalSection(KvMutex* section) {
  if (gStaticLifetime.load()) section->lock();
}

void kvgeStaticLeaveCriticalSection(KvMutex* section) {
  if (gStaticLifetime.load()) section->unlock();
}

KvMutex* kvgePoolCreationSection() { return &creationSection(); }

KvGeHeapPool::KvGeHeapPool(size_t objectSize) : objectSize_(objectSize) {
  registered_ = registry().add(this);
  decidePooling();
}

KvGeHeapPool::~KvGeHeapPool() {
  freeFreeList();
  if (registered_) registry().remove(this);
}

KvGeHeapPool::Share& KvGeHeapPool::shareOfThisThread() {
  static std::atomic<uint32_t> threadsSeen{0};
  thread_local const uint32_t ordinal = threadsSeen.fetch_add(1, std::memory_order_relaxed);
  return shares_[ordinal % kShareCount];
}

void* KvGeHeapPool::allocate(size_t size) {
  if (!kvgeHeapPoolingOn()) {
    void* p = kvrxAlloc(size == 0 ? 1 : size);
    if (!p) throw KvError(eOutOfMemory);
    return p;
  }
  if (size > objectSize_) throw KvError(eInvalidInput);
  Share& share = shareOfThisThread();
  Node* node = nullptr;
  {
    std::lock_guard guard(share.lock);
    node = share.freeHead;
    if (node) {
      share.freeHead = node->next;
      if (share.freeHead) share.freeHead->prev = nullptr;
    }
  }
  if (!node) node = takeFromOtherShares(share);
  if (node) {
    freeCount_.fetch_sub(1, std::memory_order_relaxed);
  } else {
    node = static_cast<Node*>(kvrxAlloc(sizeof(Node) + objectSize_));
    if (!node) throw KvError(eOutOfMemory);
  }
  node->prev = nullptr;
  node->next = nullptr;
  usedCount_.fetch_add(1, std::memory_order_relaxed);
  return node + 1;
}

KvGeHeapPool::Node* KvGeHeapPool::takeFromOtherShares(Share& own) {
  // Objects made on one thread are often dropped on another (a drawing's regeneration threads
  // record what the calling thread frees): the nodes freed there come back in runs, so that the
  // threads that make objects do not take fresh memory while other lists hold plenty.
  constexpr int32_t kRun = 64;
  for (Share& other : shares_) {
    if (&other == &own) continue;
    Node* first = nullptr;
    Node* last = nullptr;
    {
      std::lock_guard guard(other.lock);
      first = other.freeHead;
      if (!first) continue;
      last = first;
      for (int32_t i = 1; i < kRun && last->next; ++i)
        last = last->next;
      other.freeHead = last->next;
      if (other.freeHead) other.freeHead->prev = nullptr;
    }
    last->next = nullptr;
    // The first node is the one asked for; the rest joins this thread's list.
    if (Node* rest = first->next) {
      rest->prev = nullptr;
      std::lock_guard guard(own.lock);
      last->next = own.freeHead;
      if (own.freeHead) own.freeHead->prev = last;
      own.freeHead = rest;
    }
    return first;
  }
  return nullptr;
}

void KvGeHeapPool::release(void* object) {
  if (!kvgeHeapPoolingOn()) {
    kvrxFree(object);
    return;
  }
  if (!object) return;
  Node* node = static_cast<Node*>(object) - 1;
  Share& share = shareOfThisThread();
  {
    std::lock_guard guard(share.lock);
    node->prev = nullptr;
    node->next = share.freeHead;
    if (share.freeHead) share.freeHead->prev = node;
    share.freeHead = node;
  }
  usedCount_.fetch_sub(1, std::memory_order_relaxed);
  freeCount_.fetch_add(1, std::memory_order_relaxed);
}

void KvGeHeapPool::freeFreeList() {
  for (Share& share : shares_) {
    for (Node* node = share.freeHead; node;) {
      Node* next = node->next;
      kvrxFree(node);
      freeCount_.fetch_sub(1, std::memory_order_relaxed);
      node = next;
    }
    share.freeHead = nullptr;
  }
}

void KvGeHeapPool::purgeAll() {
  PoolRegistry& r = registry();
  for (int32_t i = 0; i < r.count; ++i)
    r.pools[i]->freeFreeList();
}
