#include "KvHashIndex.h"

#include <algorithm>
#include <cstring>

#include "KvError.h"
#include "KvRuntimeHeap.h"

KvHashIndex::Slot* KvHashIndex::newTable(size_t slots) {
  auto* table = static_cast<Slot*>(kvrxAlloc(slots * sizeof(Slot)));
  if (table == nullptr) throw KvError(eOutOfMemory);
  // A free slot is all ones in both words.
  std::memset(static_cast<void*>(table), 0xff, slots * sizeof(Slot));
  return table;
}

KvHashIndex::KvHashIndex(const KvHashIndex& other) { *this = other; }

KvHashIndex& KvHashIndex::operator=(const KvHashIndex& other) {
  if (this == &other) return *this;
  if (mask_ != other.mask_ || shift_ != other.shift_) {
    Slot* table = other.slots_ == nullptr ? nullptr : newTable(other.slotCount());
    kvrxFree(slots_);
    slots_ = table;
    mask_ = other.mask_;
    shift_ = other.shift_;
  }
  if (slots_ != nullptr)
    std::memcpy(static_cast<void*>(slots_), other.slots_, slotCount() * sizeof(Slot));
  count_ = other.count_;
  return *this;
}

KvHashIndex::~KvHashIndex() { kvrxFree(slots_); }

void KvHashIndex::rebuild() {
  const size_t slots = size_t(1) << ((32 - shift_) & 31);
  Slot* table = newTable(slots);
  const size_t newMask = slots - 1;
  // The old slots from the highest down, as the layout its users rely on was made.
  for (size_t i = slotCount(); i-- > 0;) {
    const Slot& old = slots_[i];
    if (old.isFree()) continue;
    size_t at = shift_ >= 32 ? 0 : size_t(old.hash >> shift_) & newMask;
    for (size_t probes = 0; !table[at].isFree() && probes < slots; ++probes)
      at = (at + 1) & newMask;
    if (!table[at].isFree()) {  // more pairs than slots: only a shrinking rebuild gets here
      kvrxFree(table);
      throw KvError(eInvalidInput);
    }
    table[at] = old;
  }
  kvrxFree(slots_);
  slots_ = table;
  mask_ = int32_t(newMask);
}

int32_t KvHashIndex::reserve(int32_t n) {
  const uint64_t target = uint64_t(std::max(n, 1)) * 5 / 4 + 2;
  if (uint64_t(int64_t(mask_) + 1) >= target) return int32_t(target);
  int32_t a = shift_;
  while (a > 2 && (uint64_t(1) << (33 - a)) < target)
    --a;
  shift_ = a - 1;
  rebuild();
  return int32_t(target);
}

bool KvHashIndex::insert(int32_t element, uint32_t hash) {
  if (slots_ == nullptr || element < 0) return false;
  const size_t slots = slotCount();
  size_t at = bucketOf(hash) & size_t(mask_);
  for (size_t probes = 0; probes < slots; ++probes, at = (at + 1) & size_t(mask_)) {
    if (slots_[at].isFree()) {
      slots_[at] = {element, hash};
      ++count_;
      return true;
    }
  }
  return false;
}

int32_t KvHashIndex::find(uint32_t hash) const {
  if (slots_ == nullptr) return -1;
  const size_t slots = slotCount();
  size_t at = bucketOf(hash) & size_t(mask_);
  for (size_t probes = 0; probes < slots && !slots_[at].isFree();
       ++probes, at = (at + 1) & size_t(mask_))
    if (slots_[at].hash == hash) return slots_[at].element;
  return -1;
}

bool KvHashIndex::erase(size_t slot) {
  if (slots_ == nullptr || slot >= slotCount() || slots_[slot].isFree()) return false;
  const size_t mask = size_t(mask_);
  size_t hole = slot;
  // Linear probing keeps no gap between a pair and its bucket; a pair past the hole moves into it
  // unless its bucket lies cyclically after the hole, up to the pair's own slot.
  for (size_t at = (hole + 1) & mask, probes = 0; probes < slotCount() && !slots_[at].isFree();
       ++probes, at = (at + 1) & mask) {
    const size_t home = bucketOf(slots_[at].hash) & mask;
    const bool homeBetween = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
    if (homeBetween) continue;
    slots_[hole] = slots_[at];
    hole = at;
  }
  slots_[hole] = {-1, ~uint32_t(0)};
  --count_;
  return true;
}

int32_t KvHashIndex::markUsed(uint8_t* used, size_t length, bool clear) const {
  if (clear) std::memset(used, 0, length);
  int32_t marked = 0;
  for (size_t i = 0; slots_ != nullptr && i < slotCount(); ++i) {
    const Slot& slot = slots_[i];
    if (slot.isFree() || size_t(slot.element) >= length) continue;
    used[slot.element] = 1;
    ++marked;
  }
  return marked;
}

int32_t KvHashIndex::collectSlots(const Slot** out, size_t length, bool clear) const {
  if (clear) std::fill(out, out + length, nullptr);
  int32_t stored = 0;
  for (size_t i = 0; slots_ != nullptr && i < slotCount(); ++i) {
    const Slot& slot = slots_[i];
    if (slot.isFree() || size_t(slot.element) >= length) continue;
    out[slot.element] = &slot;
    ++stored;
  }
  return stored;
}
