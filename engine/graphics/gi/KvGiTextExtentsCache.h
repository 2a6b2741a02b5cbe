#ifndef KV_GI_TEXT_EXTENTS_CACHE_H
#define KV_GI_TEXT_EXTENTS_CACHE_H

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "KvGiTextExtentsKey.h"
#include "KvMutex.h"

// Measurements by key, at most limit() of them: inserting beyond the limit drops the least
// recently used. A cache belongs to one thread, except the shared one, whose users go through the
// ...Locked operations.
class KvGiTextExtentsCache {
 public:
  explicit KvGiTextExtentsCache(int32_t limit);
  ~KvGiTextExtentsCache();
  KvGiTextExtentsCache(const KvGiTextExtentsCache&) = delete;
  KvGiTextExtentsCache& operator=(const KvGiTextExtentsCache&) = delete;

  // Found: copies the value out and makes the entry the most recently used.
  bool lookup(const KvGiTextExtentsKey& key, KvGiTextExtentsValue& value);
  // Stores a copy of the key (owning its text) as the most recently used, then drops the least
  // recently used entries while there are more than the limit. A key already present gets the
  // new value and becomes the most recently used.
  void insert(const KvGiTextExtentsKey& key, const KvGiTextExtentsValue& value);

  // lookup under the cache's lock.
  bool lookupLocked(const KvGiTextExtentsKey& key, KvGiTextExtentsValue& value);
  // Under the lock: inserts only when the key is still absent (another thread may have measured
  // it meanwhile). True when it inserted.
  bool insertIfAbsentLocked(const KvGiTextExtentsKey& key, const KvGiTextExtentsValue& value);

  int32_t size() const { return int32_t(entries_.size()); }
  int32_t limit() const { return limit_; }
  // The texts from the most to the least recently used, for inspection.
  template <class F>
  void forEachNewestFirst(F&& f) const {
    for (const Entry* e = newest_; e; e = e->older)
      f(e->key, e->value);
  }

 private:
  struct Entry {
    Entry(const KvGiTextExtentsKey& k, const KvGiTextExtentsValue& v) : key(k), value(v) {}
    KvGiTextExtentsKey key;
    KvGiTextExtentsValue value;
    Entry* newer = nullptr;
    Entry* older = nullptr;
  };
  struct KeyHash {
    size_t operator()(const KvGiTextExtentsKey* k) const { return k->hash(); }
  };
  struct KeyEqual {
    bool operator()(const KvGiTextExtentsKey* a, const KvGiTextExtentsKey* b) const {
      return *a == *b;
    }
  };

  Entry* find(const KvGiTextExtentsKey& key) const;
  void makeNewest(Entry* entry);
  void unlink(Entry* entry);

  int32_t limit_;
  // Keyed by the address of each entry's own key.
  std::unordered_map<const KvGiTextExtentsKey*, std::unique_ptr<Entry>, KeyHash, KeyEqual> entries_;
  Entry* newest_ = nullptr;
  Entry* oldest_ = nullptr;
  KvMutex lock_;
};

#endif  // KV_GI_TEXT_EXTENTS_CACHE_H
