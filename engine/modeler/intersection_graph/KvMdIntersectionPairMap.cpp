#include "KvMdIntersectionPairMap.h"

#include <cstddef>

#include "KvError.h"

KvMdIntersectionPairMap::KvMdIntersectionPairMap() { index_.reserve(1); }

uint32_t KvMdIntersectionPairMap::hashOf(const KvMdTopology* a, const KvMdTopology* b) {
  // Only the low 32 bits of each pointer take part; the products wrap.
  const auto low = [](const KvMdTopology* p) { return uint32_t(uintptr_t(p)); };
  return low(b) * 0x6B087C3Fu - low(a) * 0x1E842525u;
}

int32_t KvMdIntersectionPairMap::locate(const KvMdTopology* a, const KvMdTopology* b,
                                        uint32_t hash) const {
  const KvHashIndex::Slot* slots = index_.slots();
  if (!slots) return -1;
  const size_t mask = size_t(index_.mask());
  size_t at = (index_.shift() >= 32 ? 0 : size_t(hash >> index_.shift())) & mask;
  // The table always keeps free slots, so the probe ends; the slot count bounds it regardless.
  for (size_t probes = 0; probes <= mask; ++probes, at = (at + 1) & mask) {
    const KvHashIndex::Slot& slot = slots[at];
    if (slot.isFree()) return -1;
    if (slot.hash != hash || size_t(slot.element) >= entries_.size()) continue;
    const Entry& entry = entries_[size_t(slot.element)];
    if (entry.first == a && entry.second == b) return slot.element;
  }
  return -1;
}

const KvArray<KvMdIntersectionElement*>* KvMdIntersectionPairMap::find(
    const KvMdTopology* a, const KvMdTopology* b) const {
  const int32_t at = locate(a, b, hashOf(a, b));
  return at < 0 ? nullptr : &entries_[size_t(at)].elements;
}

KvArray<KvMdIntersectionElement*>& KvMdIntersectionPairMap::insert(KvMdTopology* a,
                                                                   KvMdTopology* b) {
  const uint32_t hash = hashOf(a, b);
  const int32_t found = locate(a, b, hash);
  if (found >= 0) return entries_[size_t(found)].elements;
  const int32_t at = int32_t(entries_.size());
  if (!index_.insert(at, hash)) throw KvError(eOutOfMemory, "Intersection pair index is full");
  entries_.push_back(Entry{a, b, {}});
  // A quarter of the slots stays free: the table doubles once the count reaches four fifths.
  // (reserve asks for n * 5 / 4 + 2 slots: this n asks for exactly twice the slots there are).
  const int64_t slots = int64_t(index_.mask()) + 1;
  if (int64_t(index_.count()) * 5 / 4 >= int64_t(index_.mask()))
    index_.reserve(int32_t((slots * 2 - 2) * 4 / 5));
  return entries_.back().elements;
}

const std::vector<KvMdIntersectionPairMap::Entry>& KvMdIntersectionPairMap::entries() const {
  if (index_.count() != count()) throw KvError(eDeletedEntry, "Deleted entry");
  return entries_;
}

std::vector<KvMdIntersectionPairMap::Entry>& KvMdIntersectionPairMap::editableEntries() {
  entries();
  return entries_;
}

void KvMdIntersectionPairMap::clear() {
  entries_.clear();
  index_ = KvHashIndex();
  index_.reserve(1);
}
