// A growable array of locks, one per slot, for loaders that lock pages of a stream one by one.
// Each lock lives at a stable address from the growth that made it to the shrink that drops it.
#ifndef KV_LOCK_ARRAY_H
#define KV_LOCK_ARRAY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvMutex.h"

class KvLockArray {
 public:
  KvLockArray() = default;
  KvLockArray(const KvLockArray&) = delete;
  KvLockArray& operator=(const KvLockArray&) = delete;
  ~KvLockArray() { resize(0); }

  // Growing makes a new lock for every new slot; shrinking drops the locks of the removed ones.
  void resize(size_t count);
  size_t size() const { return locks_.size(); }
  // eInvalidIndex for an index past the end.
  KvMutex& at(size_t index);

 private:
  std::vector<std::unique_ptr<KvMutex>> locks_;
};

#endif  // KV_LOCK_ARRAY_H
