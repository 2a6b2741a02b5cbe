#include "KvDbDxfClassDictionary.h"

size_t KvDbDxfClassDictionary::lowerBound(const KvString& name) const {
  size_t low = 0;
  size_t high = index_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (items_[index_[middle]].key.compareIgnoringCase(name) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool KvDbDxfClassDictionary::find(const KvString& name, KvSmartPtr<KvRxClass>& c) const {
  // The names the last finds answered, compared as the map of found names compares: first the
  // very last (a record's name is asked again at once), then the others.
  // The places fill in order, so those below the count are the ones in use.
  for (size_t i = 0; i < kRecent; ++i) {
    const size_t k = (recentLast_ + i) % kRecent;
    if (k < recentCount_ && recent_[k].name == name) {
      recentLast_ = k;
      c = items_[recent_[k].at].value;
      return true;
    }
  }
  const auto known = found_.find(name);
  if (known != found_.end()) {
    remember(name, known->second);
    c = items_[known->second].value;
    return true;
  }
  const size_t at = lowerBound(name);
  if (at == index_.size() || items_[index_[at]].key.compareIgnoringCase(name) != 0) return false;
  // Bounded by the names a file uses: each is a record name read from it.
  found_.emplace(name, index_[at]);
  remember(name, index_[at]);
  c = items_[index_[at]].value;
  return true;
}

void KvDbDxfClassDictionary::remember(const KvString& name, uint32_t at) const {
  // Only names missing from the recent ones come here, so each stands there once.
  recent_[recentNext_] = Recent{name, at};
  recentLast_ = recentNext_;
  recentNext_ = (recentNext_ + 1) % kRecent;
  if (recentCount_ < kRecent) ++recentCount_;
}

void KvDbDxfClassDictionary::putAt(const KvString& name, KvRxClass* c) {
  ++changes_;
  const size_t at = lowerBound(name);
  if (at < index_.size() && items_[index_[at]].key.compareIgnoringCase(name) == 0) {
    items_[index_[at]].value = KvSmartPtr<KvRxClass>(c);
    return;
  }
  items_.push_back({name, KvSmartPtr<KvRxClass>(c)});
  index_.insert(index_.begin() + ptrdiff_t(at), uint32_t(items_.size() - 1));
}
