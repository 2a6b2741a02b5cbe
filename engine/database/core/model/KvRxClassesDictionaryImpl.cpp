#include "KvRxClassesDictionaryImpl.h"

#include <algorithm>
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

KvRxClassesDictionaryImpl::Items KvRxClassesDictionaryImpl::items() const {
  KvMutexGuard guard(mutex_);
  Items items;
  items.reserve(classes_.size());
  for (size_t p = 0; p < classes_.size(); ++p)
    items.emplace_back(names_[p], KvSmartPtr<KvRxClass>(classes_[p]));
  return items;
}

void KvRxClassesDictionaryImpl::assign(const Items& items) {
  KvMutexGuard guard(mutex_);
  for (const auto& [name, c] : items)
    if (c) c->addReference();
  for (KvRxClass* c : classes_)
    if (c) c->release();
  names_.clear();
  classes_.clear();
  for (const auto& [name, c] : items) {
    names_.push_back(name);
    classes_.push_back(c.get());
  }
  reindex();
}

void KvRxClassesDictionaryImpl::putFirst(std::span<KvRxClass* const> leading) {
  KvMutexGuard guard(mutex_);
  std::vector<KvString> leadNames;
  std::vector<KvRxClass*> leadClasses;
  for (KvRxClass* c : leading) {
    if (!c) continue;
    // A class the list already holds under the name keeps its own record (a file's class data).
    const KvString name = c->className();
    const auto listed = first_.find(std::u16string(name.view()));
    leadNames.push_back(name);
    leadClasses.push_back(listed == first_.end() ? c : classes_[size_t(listed->second)]);
  }
  bool inPlace = leadNames.size() <= names_.size();
  for (size_t p = 0; inPlace && p < leadNames.size(); ++p)
    inPlace = classes_[p] && names_[p] == leadNames[p];
  if (inPlace) return;
  auto leads = [&](const KvString& name) {
    return std::find(leadNames.begin(), leadNames.end(), name) != leadNames.end();
  };
  std::vector<KvString> names = leadNames;
  std::vector<KvRxClass*> classes = leadClasses;
  for (KvRxClass* c : leadClasses)
    c->addReference();
  for (size_t p = 0; p < classes_.size(); ++p) {
    if (!classes_[p]) continue;
    if (leads(names_[p])) {
      classes_[p]->release();
      continue;
    }
    names.push_back(std::move(names_[p]));
    classes.push_back(classes_[p]);
  }
  names_ = std::move(names);
  classes_ = std::move(classes);
  reindex();
}

// Moving and placing change which position comes first for a name; both are rare (a class read
// twice, or listed again for a copy) next to lookups.
void KvRxClassesDictionaryImpl::reindex() {
  first_.clear();
  for (size_t p = 0; p < names_.size(); ++p)
    if (classes_[p]) first_.emplace(std::u16string(names_[p].view()), int32_t(p));
}
