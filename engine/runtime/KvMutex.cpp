#include "KvMutex.h"

#include <new>

#include "KvThreadRegistry.h"

namespace {
std::mutex& creationLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

std::recursive_mutex* KvMutexAux::createIfMissing() {
  if (std::recursive_mutex* s = section()) return s;
  auto create = [this] {
    std::recursive_mutex* fresh = new (std::nothrow) std::recursive_mutex;
    section_.store(fresh, std::memory_order_release);
    return fresh;
  };
  if (kvrxActiveThreads().activeCount.load() < 2) return create();
  std::lock_guard<std::mutex> hold(creationLock());
  if (std::recursive_mutex* s = section()) return s;
  return create();
}

void KvMutexAux::reset() { delete section_.exchange(nullptr); }

KvMutexAuxGuard::KvMutexAuxGuard(KvMutexAux& mutex)
    : KvMutexGuard(kvrxActiveThreads().activeCount.load() >= 2 ? mutex.createIfMissing()
                                                               : nullptr) {}
