#include "KvLockArray.h"

#include "KvRaise.h"
#include "KvResult.h"

void KvLockArray::resize(size_t count) {
  if (count < locks_.size()) {
    locks_.resize(count);
    return;
  }
  locks_.reserve(count);
  while (locks_.size() < count) locks_.push_back(std::make_unique<KvMutex>());
}

KvMutex& KvLockArray::at(size_t index) {
  if (index >= locks_.size()) kvThrowError(eInvalidIndex);
  return *locks_[index];
}
