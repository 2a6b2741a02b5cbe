#include "KvMdPtrHashSet.h"

KvMdPtrHashSet& KvMdPtrSetMap::entry(const void* key) {
  if (const int32_t* at = positions_.find(key)) return sets_[static_cast<size_t>(*at)];
  positions_.insert(key) = count();
  keys_.pushBack(key);
  sets_.emplace_back();
  return sets_.back();
}

const KvMdPtrHashSet* KvMdPtrSetMap::find(const void* key) const {
  const int32_t* at = positions_.find(key);
  return at ? &sets_[static_cast<size_t>(*at)] : nullptr;
}

void KvMdPtrSetMap::clear() {
  positions_ = KvMdPtrCountMap();
  keys_.clear();
  sets_.clear();
}

void kvmdLinkNeighbours(KvMdPtrSetMap& map, const void* a, const void* b) {
  map.entry(a).insert(b);
  map.entry(b).insert(a);
}
