#include "KvThreadRegistry.h"

#include <thread>

#include "KvArray.h"
#include "KvError.h"

void ThreadsCounterReactor::threadsRegistered(uint32_t, const uint32_t*, uint32_t) {}
void ThreadsCounterReactor::threadsUnregistered(uint32_t, const uint32_t*, uint32_t) {}
void ThreadsCounterReactor::threadStarted(uint32_t, uint32_t) {}
void ThreadsCounterReactor::threadFinished(uint32_t, uint32_t) {}

namespace {

// A reference-holding copy of the reactor list, so that notifications run outside the lock and
// a reactor may attach or detach reactors while it is being notified.
struct ReactorRef {
  ThreadsCounterReactor* reactor = nullptr;
  ReactorRef() = default;
  explicit ReactorRef(ThreadsCounterReactor* r) : reactor(r) { reactor->addReference(); }
  ReactorRef(const ReactorRef& o) : reactor(o.reactor) {
    if (reactor) reactor->addReference();
  }
  ReactorRef& operator=(const ReactorRef& o) {
    if (o.reactor) o.reactor->addReference();
    if (reactor) reactor->release();
    reactor = o.reactor;
    return *this;
  }
  ~ReactorRef() {
    if (reactor) reactor->release();
  }
};

}  // namespace

template <class Notify>
void KvThreadRegistry::notifyAll(Notify&& notify) {
  KvArray<ReactorRef> snapshot;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (Node* n = reactors_; n; n = n->next)
      snapshot.pushBack(ReactorRef(n->reactor));
  }
  for (const ReactorRef& r : snapshot)
    notify(r.reactor);
}

void KvThreadRegistry::registerThreads(uint32_t count, const uint32_t* threadIds, uint32_t flags) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!threadFlags_) threadFlags_ = std::make_unique<std::map<uint32_t, uint32_t>>();
    for (uint32_t i = 0; i < count; ++i)
      (*threadFlags_)[threadIds[i]] = flags;
  }
  notifyAll([&](ThreadsCounterReactor* r) { r->threadsRegistered(count, threadIds, flags); });
}

uint32_t KvThreadRegistry::unregisterThreads(uint32_t count, const uint32_t* threadIds) {
  uint32_t flags = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!threadFlags_) {
      if (count != 0) throw KvError(eNullPtr);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        auto it = threadFlags_->find(threadIds[i]);
        if (it == threadFlags_->end()) continue;
        flags = it->second;
        threadFlags_->erase(it);
      }
    }
  }
  notifyAll([&](ThreadsCounterReactor* r) { r->threadsUnregistered(count, threadIds, flags); });
  return flags;
}

template <class Notify>
void KvThreadRegistry::notifyCurrentThread(Notify&& notify) {
  uint32_t id = 0, flags = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!reactors_) return;
    if (!threadFlags_) throw KvError(eNullPtr);
    id = kvrxCurrentThreadId();
    auto it = threadFlags_->find(id);
    if (it != threadFlags_->end()) flags = it->second;
  }
  notifyAll([&](ThreadsCounterReactor* r) { notify(r, id, flags); });
}

void KvThreadRegistry::notifyThreadStarted() {
  notifyCurrentThread(
      [](ThreadsCounterReactor* r, uint32_t id, uint32_t f) { r->threadStarted(id, f); });
}

void KvThreadRegistry::notifyThreadFinished() {
  notifyCurrentThread(
      [](ThreadsCounterReactor* r, uint32_t id, uint32_t f) { r->threadFinished(id, f); });
}

bool KvThreadRegistry::attachReactor(ThreadsCounterReactor* reactor) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Node** link = &reactors_;
  for (; *link; link = &(*link)->next)
    if ((*link)->reactor == reactor) return false;
  reactor->addReference();
  *link = new Node{reactor, nullptr};
  return true;
}

bool KvThreadRegistry::detachReactor(ThreadsCounterReactor* reactor) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (Node** link = &reactors_; *link; link = &(*link)->next) {
    Node* n = *link;
    if (n->reactor != reactor) continue;
    *link = n->next;
    delete n;
    reactor->release();
    return true;
  }
  return false;
}

void KvThreadRegistry::freeThreadMap() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  threadFlags_.reset();
}

bool KvThreadRegistry::hasThreadMap() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return threadFlags_ != nullptr;
}

uint32_t KvThreadRegistry::flagsOf(uint32_t threadId) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!threadFlags_) return 0;
  auto it = threadFlags_->find(threadId);
  return it == threadFlags_->end() ? 0 : it->second;
}

KvThreadRegistry& kvrxActiveThreads() {
  static KvThreadRegistry registry;
  return registry;
}

uint32_t kvrxCurrentThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1);
  return id;
}

bool kvrxRunOnMainThread(KvMainThreadFunction function, void* argument,
                         bool onlyWhenMultithreaded) {
  KvThreadRegistry& registry = kvrxActiveThreads();
  if (onlyWhenMultithreaded && registry.activeCount.load() <= 1) {
    function(argument);
    return false;
  }
  if (KvMainThreadExecutor* executor = registry.mainThreadExecutor.load()) {
    executor->execute(function, argument);
    return true;
  }
  if (KvMainThreadCallback callback = registry.mainThreadCallback.load()) {
    callback(function, argument);
    return true;
  }
  if (onlyWhenMultithreaded) function(argument);
  return false;
}

void kvrxYieldThread() { std::this_thread::yield(); }
