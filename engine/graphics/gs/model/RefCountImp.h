// The reference count of the update states and of the multithreaded regeneration's work items
// and queues: a count that starts at 1, interlocked, and a last release that deletes through
// deleteThis. A KvSmartPtr holds these objects; one made with new is adopted (kvAdopt).
#ifndef REF_COUNT_IMP_H
#define REF_COUNT_IMP_H

#include <atomic>
#include <cstdint>

class RefCountImp {
 public:
  RefCountImp() = default;
  RefCountImp(const RefCountImp&) = delete;
  RefCountImp& operator=(const RefCountImp&) = delete;
  virtual ~RefCountImp() = default;

  void addReference() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      const_cast<RefCountImp*>(this)->deleteThis();
  }
  int32_t referenceCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  virtual void deleteThis() { delete this; }

 private:
  mutable std::atomic<int32_t> refs_{1};
};

#endif  // REF_COUNT_IMP_H
