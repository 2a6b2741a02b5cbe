#include "KvGiTextExtentsCache.h"

KvGiTextExtentsCache::KvGiTextExtentsCache(int32_t limit) : limit_(limit < 1 ? 1 : limit) {}

KvGiTextExtentsCache::~KvGiTextExtentsCache() = default;

KvGiTextExtentsCache::Entry* KvGiTextExtentsCache::find(const KvGiTextExtentsKey& key) const {
  auto it = entries_.find(&key);
  return it == entries_.end() ? nullptr : it->second.get();
}

void KvGiTextExtentsCache::unlink(Entry* entry) {
  (entry->newer ? entry->newer->older : newest_) = entry->older;
  (entry->older ? entry->older->newer : oldest_) = entry->newer;
  entry->newer = entry->older = nullptr;
}

void KvGiTextExtentsCache::makeNewest(Entry* entry) {
  if (entry == newest_) return;
  if (entry->newer || entry->older || entry == oldest_) unlink(entry);
  entry->older = newest_;
  if (newest_) newest_->newer = entry;
  newest_ = entry;
  if (!oldest_) oldest_ = entry;
}

bool KvGiTextExtentsCache::lookup(const KvGiTextExtentsKey& key, KvGiTextExtentsValue& value) {
  Entry* e = find(key);
  if (!e) return false;
  value = e->value;
  makeNewest(e);
  return true;
}

void KvGiTextExtentsCache::insert(const KvGiTextExtentsKey& key,
                                  const KvGiTextExtentsValue& value) {
  if (Entry* e = find(key)) {
    e->value = value;
    makeNewest(e);
    return;
  }
  auto entry = std::make_unique<Entry>(key, value);
  Entry* e = entry.get();
  entries_.emplace(&e->key, std::move(entry));
  makeNewest(e);
  while (size() > limit_) {
    Entry* last = oldest_;
    unlink(last);
    entries_.erase(&last->key);
  }
}

bool KvGiTextExtentsCache::lookupLocked(const KvGiTextExtentsKey& key,
                                        KvGiTextExtentsValue& value) {
  KvMutexGuard guard(lock_);
  return lookup(key, value);
}

bool KvGiTextExtentsCache::insertIfAbsentLocked(const KvGiTextExtentsKey& key,
                                                const KvGiTextExtentsValue& value) {
  KvMutexGuard guard(lock_);
  if (find(key)) return false;
  insert(key, value);
  return true;
}
