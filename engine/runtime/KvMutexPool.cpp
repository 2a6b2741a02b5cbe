#include "KvMutexPool.h"

#include <algorithm>

#include "KvError.h"
#include "KvThreadRegistry.h"

KvMutexPool::KvMutexPool(size_t entryCount)
    : entries_(new Entry[entryCount]), entryCount_(entryCount) {}

KvMutexPool::~KvMutexPool() = default;

KvMutexPool::Entry& KvMutexPool::entryOf(const void* key) {
  if (entryCount_ == 0) throw KvError(eInvalidIndex);
  return entries_[(reinterpret_cast<uintptr_t>(key) / 16) % entryCount_];
}

std::recursive_mutex* KvMutexPool::acquire(const void* key) {
  Entry& e = entryOf(key);
  std::lock_guard<std::mutex> hold(e.lock);
  auto it = std::find_if(e.records.begin(), e.records.end(),
                         [&](const Record& r) { return r.key == key; });
  if (it == e.records.end()) {
    e.records.push_back(Record{key, 0, std::make_unique<std::recursive_mutex>()});
    it = e.records.end() - 1;
  }
  ++it->uses;
  return it->section.get();
}

void KvMutexPool::release(const void* key) {
  Entry& e = entryOf(key);
  std::lock_guard<std::mutex> hold(e.lock);
  auto it = std::find_if(e.records.begin(), e.records.end(),
                         [&](const Record& r) { return r.key == key; });
  if (it == e.records.end()) return;
  if (--it->uses == 0) e.records.erase(it);
}

size_t KvMutexPool::sectionCount() const {
  size_t n = 0;
  for (size_t i = 0; i < entryCount_; ++i) {
    std::lock_guard<std::mutex> hold(entries_[i].lock);
    n += entries_[i].records.size();
  }
  return n;
}

KvMutexPoolLock::KvMutexPoolLock(const void* object, KvMutexPool* pool) {
  if (kvrxActiveThreads().activeCount.load() <= 1 || !pool || !object) return;
  section_ = pool->acquire(object);
  pool_ = pool;
  object_ = object;
  section_->lock();
}

void KvMutexPoolLock::unlock() {
  if (!object_) return;
  section_->unlock();
  pool_->release(object_);
  object_ = nullptr;
  section_ = nullptr;
}
