#include "KvRxClassesDictionaryImpl.h"

#include <limits>

#include "KvError.h"

int32_t KvRxClassesDictionaryImpl::count() const {
  KvMutexGuard guard(mutex_);
  return int32_t(items_.size());
}

int32_t KvRxClassesDictionaryImpl::indexOf(const KvString& name) const {
  KvMutexGuard guard(mutex_);
  const auto found = first_.find(std::u16string(name.view()));
  return found == first_.end() ? -1 : found->second;
}

KvSmartPtr<KvRxClass> KvRxClassesDictionaryImpl::itemAt(int32_t position) const {
  KvMutexGuard guard(mutex_);
  if (position < 0 || size_t(position) >= items_.size()) throw KvError_InvalidIndex();
  return items_[size_t(position)].c;
}

KvString KvRxClassesDictionaryImpl::nameAt(int32_t position) const {
  KvMutexGuard guard(mutex_);
  if (position < 0 || size_t(position) >= items_.size()) throw KvError_InvalidIndex();
  return items_[size_t(position)].name;
}

void KvRxClassesDictionaryImpl::append(const KvString& name, KvRxClass* c) {
  KvMutexGuard guard(mutex_);
  if (items_.size() >= size_t(std::numeric_limits<int32_t>::max())) throw KvError_InvalidIndex();
  items_.push_back(Item{name, KvSmartPtr<KvRxClass>(c)});
  first_.emplace(std::u16string(name.view()), int32_t(items_.size() - 1));
}

void KvRxClassesDictionaryImpl::moveToEnd(int32_t position) {
  KvMutexGuard guard(mutex_);
  if (position < 0 || size_t(position) >= items_.size()) throw KvError_InvalidIndex();
  Item moved = std::move(items_[size_t(position)]);
  items_.erase(items_.begin() + position);
  items_.push_back(std::move(moved));
  reindex();
}

// Moving shifts every later position, so the first positions are found again; moves are rare
// (a class read twice, or listed again for a copy) next to lookups.
void KvRxClassesDictionaryImpl::reindex() {
  first_.clear();
  for (size_t p = 0; p < items_.size(); ++p)
    first_.emplace(std::u16string(items_[p].name.view()), int32_t(p));
}
