// An object whose implementation record lives in the object's own allocation. T keeps its usual
// pointer to the implementation; here it points into this object, so making one costs a single
// allocation. T provides a constructor taking that pointer, which it must not own, and
// `detachImpl`, which clears it so that T's destructor deletes nothing.
#ifndef KV_OBJECT_WITH_IMPL_H
#define KV_OBJECT_WITH_IMPL_H

#include <utility>

template <class TImpl>
class KvEmbeddedImpl {
 protected:
  template <class... Args>
  explicit KvEmbeddedImpl(Args&&... args) : embeddedImpl_(std::forward<Args>(args)...) {}
  TImpl embeddedImpl_;
};

// The record is a base before T, so it is built before T sees the pointer and outlives T's
// destructor.
template <class T, class TImpl>
class KvObjectWithImpl : private KvEmbeddedImpl<TImpl>, public T {
 public:
  KvObjectWithImpl() : KvEmbeddedImpl<TImpl>(), T(&this->embeddedImpl_) {}
  KvObjectWithImpl(const KvObjectWithImpl&) = delete;
  KvObjectWithImpl& operator=(const KvObjectWithImpl&) = delete;
  ~KvObjectWithImpl() override { T::detachImpl(); }
};

#endif  // KV_OBJECT_WITH_IMPL_H
