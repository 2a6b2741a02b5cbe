#include "KvRxClassesDictionaryImpl.h"

#include <limits>

#include "KvError.h"

namespace {
constexpr size_t kMaxItems = size_t(std::numeric_limits<int32_t>::max());
}

KvRxClassesDictionaryImpl::~KvRxClassesDictionaryImpl() {
  for (KvRxClass* c : classes_)
    if (c) c->release();
}

int32_t KvRxClassesDictionaryImpl::count() const {
  KvMutexGuard guard(mutex_);
  return int32_t(classes_.size());
}

int32_t KvRxClassesDictionaryImpl::indexOf(const KvString& name) const {
  KvMutexGuard guard(mutex_);
  const auto found = first_.find(std::u16string(name.view()));
  return found == first_.end() ? -1 : found->second;
}

void KvRxClassesDictionaryImpl::checkPosition(int32_t position) const {
  if (position < 0 || size_t(position) >= classes_.size()) throw KvError_InvalidIndex();
}

KvSmartPtr<KvRxClass> KvRxClassesDictionaryImpl::itemAt(int32_t position) const {
  KvMutexGuard guard(mutex_);
  checkPosition(position);
  return KvSmartPtr<KvRxClass>(classes_[size_t(position)]);
}

KvString KvRxClassesDictionaryImpl::nameAt(int32_t position) const {
  KvMutexGuard guard(mutex_);
  checkPosition(position);
  return names_[size_t(position)];
}

void KvRxClassesDictionaryImpl::append(const KvString& name, KvRxClass* c) {
  KvMutexGuard guard(mutex_);
  if (classes_.size() >= kMaxItems) throw KvError_InvalidIndex();
  names_.push_back(name);
  classes_.push_back(c);
  if (c) c->addReference();
  first_.emplace(std::u16string(name.view()), int32_t(classes_.size() - 1));
}

void KvRxClassesDictionaryImpl::placeAt(int32_t position, const KvString& name, KvRxClass* c) {
  KvMutexGuard guard(mutex_);
  if (position < 0 || size_t(position) >= kMaxItems) throw KvError_InvalidIndex();
  if (size_t(position) >= classes_.size()) {
    names_.resize(size_t(position) + 1);
    classes_.resize(size_t(position) + 1, nullptr);
  }
  if (c) c->addReference();
  if (KvRxClass* old = classes_[size_t(position)]) old->release();
  classes_[size_t(position)] = c;
  names_[size_t(position)] = name;
  reindex();
}

void KvRxClassesDictionaryImpl::moveToEnd(int32_t position) {
  KvMutexGuard guard(mutex_);
  checkPosition(position);
  KvString name = std::move(names_[size_t(position)]);
  KvRxClass* c = classes_[size_t(position)];
  names_.erase(names_.begin() + position);
  classes_.erase(classes_.begin() + position);
  names_.push_back(std::move(name));
  classes_.push_back(c);
  reindex();
}

void KvRxClassesDictionaryImpl::truncate(int32_t count) {
  KvMutexGuard guard(mutex_);
  if (count < 0 || size_t(count) >= classes_.size()) return;
  for (size_t p = size_t(count); p < classes_.size(); ++p)
    if (classes_[p]) classes_[p]->release();
  names_.resize(size_t(count));
  classes_.resize(size_t(count));
  reindex();
}

// Moving and placing change which position comes first for a name; both are rare (a class read
// twice, or listed again for a copy) next to lookups.
void KvRxClassesDictionaryImpl::reindex() {
  first_.clear();
  for (size_t p = 0; p < names_.size(); ++p)
    if (classes_[p]) first_.emplace(std::u16string(names_[p].view()), int32_t(p));
}
