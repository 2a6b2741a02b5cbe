#ifndef KV_HASH_INDEX_H
#define KV_HASH_INDEX_H

// An open-addressing index from 32-bit hash values to element indices, for the solid modeller's
// body checks and booleans. Its users insert and look up through the slot layout that rebuild
// gives: the bucket of a hash is hash >> shift, probed upwards with wrap-around.

#include <cstddef>
#include <cstdint>

class KvHashIndex {
 public:
  struct Slot {
    int32_t element;  // -1 when free
    uint32_t hash;    // all ones when free
    bool isFree() const { return element == -1; }
  };

  KvHashIndex() = default;
  KvHashIndex(const KvHashIndex& other);
  KvHashIndex& operator=(const KvHashIndex& other);
  ~KvHashIndex();

  // Makes room for n elements with a quarter spare: answers the slots wanted (n·5/4 + 2, at
  // least for one element) and grows the table to the power of two that holds them, keeping
  // every stored pair. A table that is large enough is left as it is.
  int32_t reserve(int32_t n);
  // Lays every stored pair out again in a table of 2^(32 - shift) slots.
  void rebuild();
  // Stores the pair in the first free slot from its bucket. False, storing nothing, when the
  // table has no free slot (reserve first).
  bool insert(int32_t element, uint32_t hash);
  // The element of the first stored pair with the hash, probing from its bucket; -1 when none.
  int32_t find(uint32_t hash) const;
  // Frees the slot and moves the pairs probed past it back, so that every remaining pair is still
  // found from its bucket. False, changing nothing, for a free or out-of-range slot.
  bool erase(size_t slot);

  // used[element] = 1 for every stored element below length, the rest zeroed first when clear
  // is set (left as they were otherwise). Answers the number of elements marked.
  int32_t markUsed(uint8_t* used, size_t length, bool clear) const;
  // slots[element] = its slot for every stored element below length, the rest nulled first when
  // clear is set. Answers the number of slots stored.
  int32_t collectSlots(const Slot** slots, size_t length, bool clear) const;

  int32_t mask() const { return mask_; }
  int32_t shift() const { return shift_; }
  int32_t count() const { return count_; }
  size_t slotCount() const { return size_t(int64_t(mask_) + 1); }
  const Slot* slots() const { return slots_; }

 private:
  size_t bucketOf(uint32_t hash) const { return shift_ >= 32 ? 0 : size_t(hash >> shift_); }
  static Slot* newTable(size_t slots);

  int32_t mask_ = -1;  // slots - 1; -1 before the first table
  int32_t shift_ = 32;
  int32_t count_ = 0;
  Slot* slots_ = nullptr;
};

#endif  // KV_HASH_INDEX_H
