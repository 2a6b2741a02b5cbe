#ifndef KV_MUTEX_POOL_H
#define KV_MUTEX_POOL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Critical sections kept per object for a database that runs several threads: each object key
// gets its own section on first use, counted, and freed when the last user hands it back.
class KvMutexPool {
 public:
  explicit KvMutexPool(size_t entryCount = 31);
  KvMutexPool(const KvMutexPool&) = delete;
  KvMutexPool& operator=(const KvMutexPool&) = delete;
  ~KvMutexPool();

  std::recursive_mutex* acquire(const void* key);
  // An unknown key does nothing.
  void release(const void* key);
  size_t sectionCount() const;

 private:
  struct Record {
    const void* key;
    int32_t uses;
    std::unique_ptr<std::recursive_mutex> section;
  };
  struct Entry {
    std::mutex lock;
    std::vector<Record> records;
  };
  Entry& entryOf(const void* key);

  std::unique_ptr<Entry[]> entries_;
  size_t entryCount_;
};

// Scoped lock on one database object: nothing is locked while one thread is active, when no
// pool is given (the database is absent or not in multi-threading mode 2) or for a null object.
class KvMutexPoolLock {
 public:
  KvMutexPoolLock(const void* object, KvMutexPool* pool);
  KvMutexPoolLock(const KvMutexPoolLock&) = delete;
  KvMutexPoolLock& operator=(const KvMutexPoolLock&) = delete;
  ~KvMutexPoolLock() { unlock(); }
  void unlock();
  bool isLocked() const { return object_ != nullptr; }

 private:
  const void* object_ = nullptr;
  std::recursive_mutex* section_ = nullptr;
  KvMutexPool* pool_ = nullptr;
};

#endif  // KV_MUTEX_POOL_H
