#ifndef KV_MD_STABLE_ORDER_MAP_H
#define KV_MD_STABLE_ORDER_MAP_H

// An ordered map over topology or intersection-graph elements whose order is the elements'
// creation order, never their addresses: a topology element sorts by its storage index, a graph
// element by its id within its kind. Elements without a number (index or id -1) sort first,
// and elements with equal numbers (two storages, or no number) in the order they were added,
// so a walk over the map gives the same sequence on every run. Lookups by pointer go through a
// hash index that nothing iterates.

#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"

inline int64_t kvmdStableOrderOf(const KvMdTopology* element) {
  return element ? element->index : -1;
}
inline int64_t kvmdStableOrderOf(const KvMdIntersectionElement* element) {
  return element ? element->elemId : -1;
}

template <class K, class V>
class KvMdStableOrderMap {
 public:
  struct Entry {
    K* key = nullptr;
    V value{};
  };

 private:
  using Order = std::pair<int64_t, uint64_t>;
  using Entries = std::map<Order, Entry>;

 public:
  template <class It, class E>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = E*;
    using reference = E&;
    Iterator() = default;
    explicit Iterator(It at) : at_(at) {}
    E& operator*() const { return at_->second; }
    E* operator->() const { return &at_->second; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    It at_{};
  };
  using iterator = Iterator<typename Entries::iterator, Entry>;
  using const_iterator = Iterator<typename Entries::const_iterator, const Entry>;

  KvMdStableOrderMap() = default;
  // Copies rebuild the index: the entries' positions belong to the copy.
  KvMdStableOrderMap(const KvMdStableOrderMap& other) { *this = other; }
  KvMdStableOrderMap& operator=(const KvMdStableOrderMap& other) {
    if (this == &other) return *this;
    entries_ = other.entries_;
    serial_ = other.serial_;
    at_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      at_.emplace(it->second.key, it);
    return *this;
  }
  KvMdStableOrderMap(KvMdStableOrderMap&&) noexcept = default;
  KvMdStableOrderMap& operator=(KvMdStableOrderMap&&) noexcept = default;

  // The key's value, a default one for a new key.
  V& operator[](K* key) {
    const auto found = at_.find(key);
    if (found != at_.end()) return found->second->second.value;
    const auto placed = entries_.emplace(Order{kvmdStableOrderOf(key), serial_++}, Entry{key, V{}});
    at_.emplace(key, placed.first);
    return placed.first->second.value;
  }
  // Null for an absent key.
  V* find(const K* key) {
    const auto found = at_.find(key);
    return found == at_.end() ? nullptr : &found->second->second.value;
  }
  const V* find(const K* key) const {
    const auto found = at_.find(key);
    return found == at_.end() ? nullptr : &found->second->second.value;
  }
  // The key's value, or fallback for an absent key.
  V valueOr(const K* key, V fallback = V{}) const {
    const V* value = find(key);
    return value ? *value : fallback;
  }
  bool contains(const K* key) const { return at_.count(key) != 0; }
  bool erase(const K* key) {
    const auto found = at_.find(key);
    if (found == at_.end()) return false;
    entries_.erase(found->second);
    at_.erase(found);
    return true;
  }
  void clear() {
    at_.clear();
    entries_.clear();
  }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }

  iterator begin() { return iterator(entries_.begin()); }
  iterator end() { return iterator(entries_.end()); }
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }

 private:
  Entries entries_;
  std::unordered_map<const K*, typename Entries::iterator> at_;
  uint64_t serial_ = 0;
};

#endif  // KV_MD_STABLE_ORDER_MAP_H
