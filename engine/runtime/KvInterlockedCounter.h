#ifndef KV_INTERLOCKED_COUNTER_H
#define KV_INTERLOCKED_COUNTER_H

#include <atomic>
#include <cstdint>

// The 32-bit counter behind every reference count of the runtime (objects, string and array
// buffers). Changed only by atomic read-modify-write operations, so sharers may live on any thread.
class KvInterlockedCounter {
 public:
  constexpr explicit KvInterlockedCounter(int32_t value = 0) noexcept : value_(value) {}
  KvInterlockedCounter(const KvInterlockedCounter&) = delete;
  KvInterlockedCounter& operator=(const KvInterlockedCounter&) = delete;

  int32_t read() const noexcept { return value_.load(std::memory_order_acquire); }
  // Both return the new value.
  int32_t increment() noexcept { return value_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t decrement() noexcept { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int32_t subtract(int32_t n) noexcept {
    return value_.fetch_sub(n, std::memory_order_acq_rel) - n;
  }
  // Only for a counter that no other thread can see (a buffer being set up or locked).
  void set(int32_t value) noexcept { value_.store(value, std::memory_order_release); }

 private:
  std::atomic<int32_t> value_;
};

#endif  // KV_INTERLOCKED_COUNTER_H
