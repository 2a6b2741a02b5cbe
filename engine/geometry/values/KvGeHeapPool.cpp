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

void* KvGeHeapPool::allocate(size_t size) {
  if (!kvgeHeapPoolingOn()) {
    void* p = kvrxAlloc(size == 0 ? 1 : size);
    if (!p) throw KvError(eOutOfMemory);
    return p;
  }
  if (size > objectSize_) throw KvError(eInvalidInput);
  std::lock_guard guard(lock_.section());
  Node* node = freeHead_;
  if (node) {
    freeHead_ = node->next;
    if (freeHead_) freeHead_->prev = nullptr;
    --freeCount_;
  } else {
    node = static_cast<Node*>(kvrxAlloc(sizeof(Node) + objectSize_));
    if (!node) throw KvError(eOutOfMemory);
  }
  node->prev = nullptr;
  node->next = usedHead_;
  if (usedHead_) usedHead_->prev = node;
  usedHead_ = node;
  ++usedCount_;
  return node + 1;
}

void KvGeHeapPool::release(void* object) {
  if (!kvgeHeapPoolingOn()) {
    kvrxFree(object);
    return;
  }
  if (!object) return;
  std::lock_guard guard(lock_.section());
  Node* node = static_cast<Node*>(object) - 1;
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    usedHead_ = node->next;
  }
  if (node->next) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = freeHead_;
  if (freeHead_) freeHead_->prev = node;
  freeHead_ = node;
  --usedCount_;
  ++freeCount_;
}

void KvGeHeapPool::freeFreeList() {
  for (Node* node = freeHead_; node;) {
    Node* next = node->next;
    kvrxFree(node);
    node = next;
  }
  freeHead_ = nullptr;
  freeCount_ = 0;
}

void KvGeHeapPool::purgeAll() {
  PoolRegistry& r = registry();
  for (int32_t i = 0; i < r.count; ++i)
    r.pools[i]->freeFreeList();
}
