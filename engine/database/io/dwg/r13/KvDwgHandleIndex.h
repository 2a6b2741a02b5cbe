// The stubs a DWG file's object map made, found by handle without a walk down the database's
// handle tree: while a file's objects are read, nearly every reference names one of them.
#ifndef KV_DWG_HANDLE_INDEX_H
#define KV_DWG_HANDLE_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"
#include "KvSizeClassPool.h"

// The ids a DWG read's maps give and their records' addresses, in map order: as long as a
// drawing has objects, and freed once the index holds them, so its slabs hold objects next.
using KvDwgMapId = std::pair<KvDbObjectId, uint64_t>;
using KvDwgMapIds = std::vector<KvDwgMapId, KvSlabRunAllocator<KvDwgMapId>>;

// Built once the maps are read, from the stubs they made, and cleared when the objects are
// read; it only ever answers with stubs the database's tree holds, and says nothing (null) for
// any other handle, which the caller then looks up in the tree. Read-only between build and
// clear, so the loader's worker threads may share it.
class KvDwgHandleIndex {
 public:
  // From the map's stubs, in any order; null stubs are passed over. A handle given twice keeps
  // its first stub, as the database's tree does.
  void build(const KvDwgMapIds& entries);
  void clear();
  bool empty() const { return dense_.empty() && runs_.empty() && sorted_.empty(); }
  // Calls visit(stub) for every stub held, in ascending order of handles.
  template <typename Visit>
  void forEachStub(Visit&& visit) const {
    for (KvDbStub* stub : dense_)
      if (stub) visit(stub);
    auto other = sorted_.begin();
    for (size_t run = 0; run < runs_.size(); ++run) {
      if (KvDbStub* const first = runs_[run]) {
        const uint64_t count = std::min<uint64_t>(kRun, span_ - run * kRun + 1);
        for (uint64_t k = 0; k < count; ++k)
          visit(stubAfter(first, k));
        continue;
      }
      for (; other != sorted_.end() && other->first - first_ < (run + 1) * kRun; ++other)
        visit(other->second);
    }
    for (; other != sorted_.end(); ++other)
      visit(other->second);
  }

  KvDbStub* find(uint64_t handle) const {
    const uint64_t at = handle - first_;
    if (!runs_.empty()) {
      if (at > span_) return nullptr;
      if (KvDbStub* const first = runs_[at / kRun]) return stubAfter(first, at % kRun);
    } else if (!dense_.empty()) {
      return at < dense_.size() ? dense_[at] : nullptr;
    }
    return sorted_.empty() ? nullptr : findSorted(handle);
  }

  // The bytes the index holds, for tests: a million handles of one map took 8 MB in slots of
  // their own, held through the whole object pass.
  size_t heldBytes() const {
    return dense_.capacity() * sizeof(KvDbStub*) + runs_.capacity() * sizeof(KvDbStub*) +
           sorted_.capacity() * sizeof(sorted_[0]);
  }

 private:
  KvDbStub* findSorted(uint64_t handle) const;
  static KvDbStub* stubAfter(KvDbStub* first, uint64_t k) {
    return reinterpret_cast<KvDbStub*>(reinterpret_cast<char*>(first) + k * sizeof(KvDbStub));
  }
  // From the slots of the dense form, the runs where they hold less: false leaves the slots.
  bool takeRuns();

  // A file's handles mostly run without large gaps: then one slot per handle from the lowest,
  // null where none is held. Otherwise (handles far apart) a list in handle order.
  // A map makes its stubs in its own order, side by side in their blocks, so that the stubs of
  // consecutive handles are mostly consecutive in memory: the runs form then keeps, for each
  // run of kRun handles from the lowest, the first stub where the run's stubs all lie so, and
  // null where they do not; the stubs of those runs go to the sorted list. That is a word per
  // kRun handles in place of one per handle.
  static constexpr uint64_t kRun = 32;
  uint64_t first_ = 0;
  uint64_t span_ = 0;
  std::vector<KvDbStub*> dense_;
  std::vector<KvDbStub*> runs_;
  std::vector<std::pair<uint64_t, KvDbStub*>> sorted_;
};

#endif  // KV_DWG_HANDLE_INDEX_H
