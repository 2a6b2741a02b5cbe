#ifndef KV_MD_PTR_CONTAINERS_H
#define KV_MD_PTR_CONTAINERS_H

// Pointer sets and maps with constant-time membership, so that walks over a body handle each
// element once. Both keep their entries in insertion order in a KvArray and index them through
// a KvHashIndex; iteration goes through the array, never through the hash layout, so no result
// depends on pointer values.

#include <cstdint>
#include <utility>

#include "KvArray.h"
#include "KvHashIndex.h"

// Fibonacci hashing of a pointer, truncated to 32 bits.
uint32_t kvmdPointerHash(const void* key);

// A list of pointers whose index maps each distinct pointer to the position of its first
// occurrence.
class KvMdUniquePtrArray {
 public:
  explicit KvMdUniquePtrArray(int32_t n = 1);

  // Replaces the list by a copy of the range; repeated pointers stay in the list but are indexed
  // once, at their first position.
  void assign(const void* const* first, int32_t count);
  template <class T>
  void assign(const KvArray<T*>& list) {
    assign(reinterpret_cast<const void* const*>(list.data()), list.length());
  }
  // Appends the pointer when it is not yet present; true when it was appended.
  bool insert(const void* key);
  bool contains(const void* key) const { return positionOf(key) >= 0; }
  // The first position of the pointer, -1 when absent.
  int32_t positionOf(const void* key) const;

  const KvArray<const void*>& values() const { return values_; }
  int32_t length() const { return values_.length(); }
  // Distinct pointers indexed.
  int32_t distinctCount() const { return index_.count(); }

 private:
  void indexPosition(int32_t position);

  KvArray<const void*> values_;
  KvHashIndex index_;
};

// Pointer keys to pointer values. insert hands out a reference the caller assigns through; it
// stays valid until the next insert.
class KvMdPtrHashMap {
 public:
  struct Pair {
    const void* key = nullptr;
    void* value = nullptr;
    bool operator==(const Pair& other) const { return key == other.key && value == other.value; }
  };
  struct Slot {
    bool notFound = true;
    int32_t slot = -1;
    uint32_t hash = 0;
  };

  explicit KvMdPtrHashMap(int32_t n = 1);

  // The slot that holds the key, or the free slot where it would go.
  Slot findSlot(const void* key) const;
  // The key's value, a new null one for a new key.
  void*& insert(const void* key);
  // Null for an absent key.
  void* lookup(const void* key) const;
  template <class T>
  T* lookupAs(const void* key) const {
    return static_cast<T*>(lookup(key));
  }
  // Takes the key out of the index; its pair stays in the entry array as a removed entry until
  // compact. False when the key is absent.
  bool remove(const void* key);
  // Drops the removed entries: the live pairs keep their order at the front and the index is
  // renumbered to their new positions. Returns the number of entries left.
  int32_t compact();
  // The entry array, removed entries included.
  const KvArray<Pair>& pairs() const { return pairs_; }
  int32_t count() const { return pairs_.length(); }
  // Entries the index still refers to.
  int32_t liveCount() const { return index_.count(); }

 private:
  KvArray<Pair> pairs_;
  KvHashIndex index_;
};

// Pointer keys to 32-bit counts, laid out as KvMdPtrHashMap.
class KvMdPtrCountMap {
 public:
  struct Entry {
    const void* key = nullptr;
    int32_t count = 0;
  };

  explicit KvMdPtrCountMap(int32_t n = 1);

  // The key's count, a new zero one for a new key; valid until the next insert.
  int32_t& insert(const void* key);
  // Null for an absent key.
  const int32_t* find(const void* key) const;
  int32_t* find(const void* key) { return const_cast<int32_t*>(std::as_const(*this).find(key)); }
  const KvArray<Entry>& entries() const { return entries_; }
  int32_t count() const { return entries_.length(); }

 private:
  int32_t positionOf(const void* key, KvMdPtrHashMap::Slot* slot) const;

  KvArray<Entry> entries_;
  KvHashIndex index_;
};

#endif  // KV_MD_PTR_CONTAINERS_H
