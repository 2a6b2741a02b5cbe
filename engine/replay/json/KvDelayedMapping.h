// A map from keys to values filled in any order while a tree is written, read or copied, then
// resolved once: sorted, asked for every pending request, and handed to the queued callbacks.
// Links between JSON nodes and the data objects they stand for meet through it, whichever of
// the two was seen first.
#ifndef KV_DELAYED_MAPPING_H
#define KV_DELAYED_MAPPING_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A data object outside the JSON tree; kind 0 is no object. Maps compare references by the
// object alone: one object written under two kinds is still one object.
struct KvDataObjectRef {
  int32_t kind = 0;
  const void* object = nullptr;
  bool operator==(const KvDataObjectRef& other) const {
    return kind == other.kind && object == other.object;
  }
};

inline uintptr_t kvDelayedMappingKeyBits(const KvDataObjectRef& ref) {
  return reinterpret_cast<uintptr_t>(ref.object);
}
template <class T>
uintptr_t kvDelayedMappingKeyBits(T* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

template <class Key, class Value>
class KvDelayedMapping;

// Work that needs the whole map: runs after every pending request was answered.
template <class Key, class Value>
class KvDelayedMappingCallback {
 public:
  virtual ~KvDelayedMappingCallback() = default;
  virtual void run() = 0;

  // Set by resolve just before run.
  KvDelayedMapping<Key, Value>* map = nullptr;
  // The map deletes such a callback once it ran, or with itself when it never ran.
  bool deleteAfterRun = true;
};

// What one pending request carries to its resolve function: where the answer goes and the two
// small facts the function checks it against.
struct KvDelayedRequestData {
  void* target = nullptr;
  int32_t kind = 0;
  bool flag = false;
};

template <class Key, class Value>
class KvDelayedMapping {
 public:
  using Callback = KvDelayedMappingCallback<Key, Value>;
  using ResolveFunction = void (*)(const KvDelayedRequestData& data, const Key& key,
                                   const Value& value);
  struct Entry {
    Key key;
    Value value;
  };

  explicit KvDelayedMapping(Value missing = Value{}) : missing_(missing) {}
  KvDelayedMapping(const KvDelayedMapping&) = delete;
  KvDelayedMapping& operator=(const KvDelayedMapping&) = delete;
  ~KvDelayedMapping() { dropCallbacks(); }

  void setMissing(const Value& missing) { missing_ = missing; }
  const Value& missing() const { return missing_; }
  bool resolved() const { return resolved_; }

  void add(const Key& key, const Value& value) { entries_.push_back({key, value}); }
  void request(const Key& key, ResolveFunction function, const KvDelayedRequestData& data) {
    pending_.push_back({key, function, data});
  }
  // The map owns the callback from here on.
  void addCallback(std::unique_ptr<Callback> callback) { callbacks_.push_back(callback.release()); }

  size_t entryCount() const { return entries_.size(); }
  // In registration order; after resolve, the kept entries in their registration order.
  Entry& entryAt(size_t index) { return entries_.at(index); }
  const Entry& entryAt(size_t index) const { return entries_.at(index); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Of several registrations of one key the earliest wins. A conflicting value (same key, other
  // value) without allowConflicts leaves the map unresolved and answers false. Errors of the
  // resolve functions and callbacks propagate; queued callbacks are then freed with the map.
  bool resolve(bool allowConflicts) {
    const size_t n = entries_.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
      order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return kvDelayedMappingKeyBits(entries_[a].key) < kvDelayedMappingKeyBits(entries_[b].key);
    });
    std::vector<bool> keep(n, false);
    size_t runFirst = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && kvDelayedMappingKeyBits(entries_[order[i]].key) ==
                       kvDelayedMappingKeyBits(entries_[order[i - 1]].key)) {
        if (!allowConflicts && !(entries_[order[i]].value == entries_[runFirst].value))
          return false;
        continue;
      }
      runFirst = order[i];
      keep[order[i]] = true;
    }
    std::vector<Entry> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (keep[i]) kept.push_back(entries_[i]);
    entries_ = std::move(kept);
    order_.resize(entries_.size());
    for (size_t i = 0; i < order_.size(); ++i)
      order_[i] = i;
    std::sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
      return kvDelayedMappingKeyBits(entries_[a].key) < kvDelayedMappingKeyBits(entries_[b].key);
    });
    resolved_ = true;

    // A resolve function or callback may queue more work; it runs in this pass too, and the
    // queues are taken whole so nothing runs twice.
    std::vector<Pending> pending;
    pending.swap(pending_);
    for (const Pending& p : pending)
      p.function(p.data, p.key, lookup(p.key));
    std::vector<Callback*> callbacks;
    callbacks.swap(callbacks_);
    for (size_t i = 0; i < callbacks.size(); ++i) {
      Callback* c = callbacks[i];
      c->map = this;
      try {
        c->run();
      } catch (...) {
        for (size_t j = i; j < callbacks.size(); ++j)
          callbacks_.push_back(callbacks[j]);
        throw;
      }
      if (c->deleteAfterRun) delete c;
    }
    return true;
  }

  // Missing before resolve and for a key never registered.
  Value lookup(const Key& key) const {
    if (!resolved_) return missing_;
    const uintptr_t bits = kvDelayedMappingKeyBits(key);
    auto at = std::lower_bound(order_.begin(), order_.end(), bits, [this](size_t i, uintptr_t k) {
      return kvDelayedMappingKeyBits(entries_[i].key) < k;
    });
    if (at != order_.end() && kvDelayedMappingKeyBits(entries_[*at].key) == bits)
      return entries_[*at].value;
    return missing_;
  }

  void clear() {
    entries_.clear();
    order_.clear();
    pending_.clear();
    dropCallbacks();
    resolved_ = false;
  }

 private:
  struct Pending {
    Key key;
    ResolveFunction function;
    KvDelayedRequestData data;
  };
  void dropCallbacks() {
    for (Callback* c : callbacks_)
      if (c->deleteAfterRun) delete c;
    callbacks_.clear();
  }

  std::vector<Entry> entries_;
  std::vector<size_t> order_;
  std::vector<Pending> pending_;
  std::vector<Callback*> callbacks_;
  Value missing_;
  bool resolved_ = false;
};

#endif  // KV_DELAYED_MAPPING_H
