#ifndef KV_MD_INTERSECTION_PAIR_MAP_H
#define KV_MD_INTERSECTION_PAIR_MAP_H

// The elements an intersection graph found per topology pair (side-0 topology, side-1 topology).
// Entries keep their insertion order, which is the order every walk over them sees; the hash of
// the two pointers only finds an entry and never decides an order.

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvHashIndex.h"

class KvMdIntersectionElement;
class KvMdTopology;

struct KvMdTopologyPair {
  KvMdTopology* first = nullptr;
  KvMdTopology* second = nullptr;
};

class KvMdIntersectionPairMap {
 public:
  struct Entry {
    KvMdTopology* first = nullptr;
    KvMdTopology* second = nullptr;
    KvArray<KvMdIntersectionElement*> elements;
  };

  // Room for one entry.
  KvMdIntersectionPairMap();

  // The list of (a, b); null when the pair has no entry.
  const KvArray<KvMdIntersectionElement*>* find(const KvMdTopology* a, const KvMdTopology* b) const;
  // The list of (a, b), a new empty one for a new pair; valid until the next insert or clear.
  KvArray<KvMdIntersectionElement*>& insert(KvMdTopology* a, KvMdTopology* b);
  // Every entry in insertion order; KvError eDeletedEntry (33) "Deleted entry" when the index
  // does not hold each entry once.
  const std::vector<Entry>& entries() const;
  // The same entries, their lists open to change (the pairs themselves stay).
  std::vector<Entry>& editableEntries();
  int32_t count() const { return int32_t(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  // No entries, every index slot free, room for one entry again.
  void clear();

  static uint32_t hashOf(const KvMdTopology* a, const KvMdTopology* b);
  // The index, for the tests of its layout.
  const KvHashIndex& index() const { return index_; }

 private:
  // The entry of (a, b) or -1; free is the slot where it would go.
  int32_t locate(const KvMdTopology* a, const KvMdTopology* b, uint32_t hash) const;

  std::vector<Entry> entries_;
  KvHashIndex index_;
};

#endif  // KV_MD_INTERSECTION_PAIR_MAP_H
