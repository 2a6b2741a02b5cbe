#include "KvMdPtrContainers.h"

#include "KvError.h"

namespace {

size_t homeSlot(const KvHashIndex& index, uint32_t hash) {
  return index.shift() >= 32 ? 0 : size_t(hash >> index.shift()) & size_t(index.mask());
}

// Probes from the key's home slot; the slot of the key, or the first free slot.
template <class SameKey>
KvMdPtrHashMap::Slot probe(const KvHashIndex& index, uint32_t hash, SameKey sameKey) {
  KvMdPtrHashMap::Slot result;
  result.hash = hash;
  if (!index.slots()) return result;
  const size_t slots = index.slotCount();
  size_t at = homeSlot(index, hash);
  // The table always keeps a free slot (reserve leaves a quarter spare), so the probe ends.
  for (size_t probes = 0; probes < slots; ++probes, at = (at + 1) & size_t(index.mask())) {
    const KvHashIndex::Slot& s = index.slots()[at];
    if (s.isFree()) {
      result.slot = int32_t(at);
      return result;
    }
    if (s.hash == hash && sameKey(s.element)) {
      result.notFound = false;
      result.slot = int32_t(at);
      return result;
    }
  }
  return result;
}

}  // namespace

uint32_t kvmdPointerHash(const void* key) {
  return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B9u);
}

KvMdUniquePtrArray::KvMdUniquePtrArray(int32_t n) {
  index_.reserve(n < 1 ? 1 : n);
  values_.reserve(n < 0 ? 0 : n);
}

int32_t KvMdUniquePtrArray::positionOf(const void* key) const {
  const KvMdPtrHashMap::Slot s =
      probe(index_, kvmdPointerHash(key), [&](int32_t element) { return values_[element] == key; });
  return s.notFound ? -1 : index_.slots()[s.slot].element;
}

void KvMdUniquePtrArray::indexPosition(int32_t position) {
  const void* key = values_[position];
  const uint32_t hash = kvmdPointerHash(key);
  KvHashIndex::Slot* slots = const_cast<KvHashIndex::Slot*>(index_.slots());
  const KvMdPtrHashMap::Slot s =
      probe(index_, hash, [&](int32_t element) { return values_[element] == key; });
  if (!s.notFound) {
    // Filled from the last position down, so a smaller position is an earlier occurrence.
    if (position < slots[s.slot].element) slots[s.slot].element = position;
    return;
  }
  index_.reserve(index_.count() + 1);
  if (!index_.insert(position, hash)) throw KvError(eOutOfMemory, "pointer index is full");
}

void KvMdUniquePtrArray::assign(const void* const* first, int32_t count) {
  if (count < 0) throw KvError(eInvalidInput, "negative count");
  values_.clear();
  values_.reserve(count);
  for (int32_t i = 0; i < count; ++i)
    values_.pushBack(first[i]);
  index_ = KvHashIndex();
  index_.reserve(count < 1 ? 1 : count);
  for (int32_t i = count; i-- > 0;)
    indexPosition(i);
}

bool KvMdUniquePtrArray::insert(const void* key) {
  if (contains(key)) return false;
  values_.pushBack(key);
  indexPosition(values_.length() - 1);
  return true;
}

KvMdPtrHashMap::KvMdPtrHashMap(int32_t n) {
  index_.reserve(n < 1 ? 1 : n);
  pairs_.reserve(n < 0 ? 0 : n);
}

KvMdPtrHashMap::Slot KvMdPtrHashMap::findSlot(const void* key) const {
  return probe(index_, kvmdPointerHash(key),
               [&](int32_t element) { return pairs_[element].key == key; });
}

void*& KvMdPtrHashMap::insert(const void* key) {
  const Slot s = findSlot(key);
  if (!s.notFound) return pairs_.writableAt(index_.slots()[s.slot].element).value;
  index_.reserve(index_.count() + 1);
  if (!index_.insert(pairs_.length(), s.hash)) throw KvError(eOutOfMemory, "pointer map is full");
  pairs_.pushBack(Pair{key, nullptr});
  return pairs_.writableAt(pairs_.length() - 1).value;
}

void* KvMdPtrHashMap::lookup(const void* key) const {
  const Slot s = findSlot(key);
  return s.notFound ? nullptr : pairs_[index_.slots()[s.slot].element].value;
}

bool KvMdPtrHashMap::remove(const void* key) {
  const Slot s = findSlot(key);
  return !s.notFound && index_.erase(size_t(s.slot));
}

int32_t KvMdPtrHashMap::compact() {
  const int32_t n = pairs_.length();
  if (index_.count() == n) return n;
  KvArray<const KvHashIndex::Slot*> slots;
  slots.resize(n);
  index_.collectSlots(slots.writableData(), size_t(n), true);
  Pair* data = n ? pairs_.writableData() : nullptr;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!slots[i]) continue;
    // The index is this map's own; its slots are renumbered in place, their hashes unchanged.
    const_cast<KvHashIndex::Slot*>(slots[i])->element = kept;
    data[kept++] = data[i];
  }
  pairs_.resize(kept);
  return kept;
}

KvMdPtrCountMap::KvMdPtrCountMap(int32_t n) {
  index_.reserve(n < 1 ? 1 : n);
  entries_.reserve(n < 0 ? 0 : n);
}

int32_t KvMdPtrCountMap::positionOf(const void* key, KvMdPtrHashMap::Slot* slot) const {
  const KvMdPtrHashMap::Slot s = probe(
      index_, kvmdPointerHash(key), [&](int32_t element) { return entries_[element].key == key; });
  if (slot) *slot = s;
  return s.notFound ? -1 : index_.slots()[s.slot].element;
}

int32_t& KvMdPtrCountMap::insert(const void* key) {
  KvMdPtrHashMap::Slot s;
  const int32_t at = positionOf(key, &s);
  if (at >= 0) return entries_.writableAt(at).count;
  index_.reserve(index_.count() + 1);
  if (!index_.insert(entries_.length(), s.hash)) throw KvError(eOutOfMemory, "count map is full");
  entries_.pushBack(Entry{key, 0});
  return entries_.writableAt(entries_.length() - 1).count;
}

const int32_t* KvMdPtrCountMap::find(const void* key) const {
  const int32_t at = positionOf(key, nullptr);
  return at < 0 ? nullptr : &entries_[at].count;
}
