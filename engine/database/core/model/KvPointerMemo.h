// Answers that depend on a pointer alone (a class, a C++ type), kept for a pass that asks them of
// many objects of a few kinds: an audit, a list check. The pass's kinds are few, so a small
// table found by the pointer's bits serves them; past half the table the answer is computed each
// time, which stays right, only slower. One thread at a time.
#ifndef KV_POINTER_MEMO_H
#define KV_POINTER_MEMO_H

#include <cstddef>
#include <cstdint>

template <class Key, class Value, size_t kSlots = 64>
class KvPointerMemo {
  static_assert((kSlots & (kSlots - 1)) == 0, "the slot count is a power of two");

 public:
  // The kept answer for the key, or compute()'s, kept when there is room. Null keys are keys
  // like any other.
  template <class Compute>
  Value get(const Key* key, Compute&& compute) {
    size_t i = (reinterpret_cast<uintptr_t>(key) >> 4) & (kSlots - 1);
    for (size_t probe = 0; probe < kSlots; ++probe, i = (i + 1) & (kSlots - 1)) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        const Value value = compute();
        if (count_ < kSlots / 2) {
          slot.key = key;
          slot.value = value;
          slot.used = true;
          ++count_;
        }
        return value;
      }
      if (slot.key == key) return slot.value;
    }
    return compute();
  }

 private:
  struct Slot {
    const Key* key = nullptr;
    Value value{};
    bool used = false;
  };
  Slot slots_[kSlots];
  size_t count_ = 0;
};

#endif  // KV_POINTER_MEMO_H
