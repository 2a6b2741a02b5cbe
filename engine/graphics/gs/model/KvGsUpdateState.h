// The state one node update runs under: which view's lists it walks and the state it nests in.
// Work items of a multithreaded regeneration hold states while other threads pop them, so a
// state is counted (RefCountImp) and its lock serialises what is merged into it.
#ifndef KV_GS_UPDATE_STATE_H
#define KV_GS_UPDATE_STATE_H

#include <cstdint>
#include <mutex>

#include "KvRxObject.h"
#include "RefCountImp.h"

class KvGsUpdateState : public RefCountImp {
 public:
  // A top-level state when parent is null; a nested state walks the lists its parent walks.
  static KvSmartPtr<KvGsUpdateState> createNew(uint32_t viewportIndex);
  static KvSmartPtr<KvGsUpdateState> createNested(KvGsUpdateState* parent);

  KvGsUpdateState* parent() const { return parent_.get(); }
  // 0 for a top-level state.
  int32_t depth() const { return depth_; }
  // The index of the view's per-viewport lists in the model: the entity lists that carry
  // per-viewport links are followed under it.
  uint32_t viewportIndex() const { return viewportIndex_; }
  std::mutex& lock() { return lock_; }

 protected:
  KvGsUpdateState(uint32_t viewportIndex, KvGsUpdateState* parent);

 private:
  KvSmartPtr<KvGsUpdateState> parent_;
  int32_t depth_;
  uint32_t viewportIndex_;
  std::mutex lock_;
};

#endif  // KV_GS_UPDATE_STATE_H
