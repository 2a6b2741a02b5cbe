#ifndef KV_MD_PTR_HASH_SET_H
#define KV_MD_PTR_HASH_SET_H

// An insertion-ordered pointer set and a pointer -> set map built on it. Lookups go through the
// pointer hash, but every walk goes through the insertion-ordered arrays, so no group, order or
// result ever depends on where the heap put an element.

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvMdPtrContainers.h"

class KvMdPtrHashSet {
 public:
  explicit KvMdPtrHashSet(int32_t n = 1) : members_(n) {}
  // True when the pointer was not yet a member.
  bool insert(const void* key) { return members_.insert(key); }
  bool contains(const void* key) const { return members_.contains(key); }
  int32_t length() const { return members_.length(); }
  bool isEmpty() const { return members_.length() == 0; }
  const void* at(int32_t i) const { return members_.values()[i]; }
  const KvArray<const void*>& values() const { return members_.values(); }
  void clear() { members_ = KvMdUniquePtrArray(1); }
  void reserve(int32_t n) {
    KvMdUniquePtrArray grown(n < 1 ? 1 : n);
    for (const void* key : members_.values())
      grown.insert(key);
    members_ = grown;
  }

 private:
  KvMdUniquePtrArray members_;
};

// Each key's set of neighbours; keys in order of first use.
class KvMdPtrSetMap {
 public:
  // The key's set, made empty on first use.
  KvMdPtrHashSet& entry(const void* key);
  // Null for a key without an entry.
  const KvMdPtrHashSet* find(const void* key) const;
  int32_t count() const { return static_cast<int32_t>(sets_.size()); }
  const void* keyAt(int32_t i) const { return keys_[i]; }
  const KvMdPtrHashSet& setAt(int32_t i) const { return sets_[static_cast<size_t>(i)]; }
  void clear();

 private:
  KvMdPtrCountMap positions_;
  KvArray<const void*> keys_;
  std::vector<KvMdPtrHashSet> sets_;
};

// Records a and b as neighbours of each other.
void kvmdLinkNeighbours(KvMdPtrSetMap& map, const void* a, const void* b);

#endif  // KV_MD_PTR_HASH_SET_H
