#ifndef KV_GE_IMPL_HOLDER_H
#define KV_GE_IMPL_HOLDER_H

#include <utility>

// The only member of a public geometry class: the owning pointer to its implementation object,
// which is deleted through its virtual destructor (so a pooled object goes back to its pool).
template <class Impl>
class KvGeImplHolder {
 public:
  KvGeImplHolder() noexcept = default;
  explicit KvGeImplHolder(Impl* impl) noexcept : impl_(impl) {}
  KvGeImplHolder(KvGeImplHolder&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}
  KvGeImplHolder& operator=(KvGeImplHolder&& other) noexcept {
    reset(std::exchange(other.impl_, nullptr));
    return *this;
  }
  KvGeImplHolder(const KvGeImplHolder&) = delete;
  KvGeImplHolder& operator=(const KvGeImplHolder&) = delete;
  ~KvGeImplHolder() { reset(nullptr); }

  // Deletes the held object unless it is impl itself, then holds impl.
  void reset(Impl* impl) noexcept {
    if (impl_ && impl_ != impl) delete impl_;
    impl_ = impl;
  }
  Impl* release() noexcept { return std::exchange(impl_, nullptr); }
  Impl* get() const noexcept { return impl_; }
  Impl* operator->() const noexcept { return impl_; }
  explicit operator bool() const noexcept { return impl_ != nullptr; }

 private:
  Impl* impl_ = nullptr;
};

#endif  // KV_GE_IMPL_HOLDER_H
