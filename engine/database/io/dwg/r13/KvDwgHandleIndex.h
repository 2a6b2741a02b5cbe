// The stubs a DWG file's object map made, found by handle without a walk down the database's
// handle tree: while a file's objects are read, nearly every reference names one of them.
#ifndef KV_DWG_HANDLE_INDEX_H
#define KV_DWG_HANDLE_INDEX_H

#include <cstdint>
#include <utility>
#include <vector>

#include "KvDbObjectId.h"

// Built once the maps are read, from the stubs they made, and cleared when the objects are
// read; it only ever answers with stubs the database's tree holds, and says nothing (null) for
// any other handle, which the caller then looks up in the tree. Read-only between build and
// clear, so the loader's worker threads may share it.
class KvDwgHandleIndex {
 public:
  // From the map's stubs, in any order; null stubs are passed over. A handle given twice keeps
  // its first stub, as the database's tree does.
  void build(const std::vector<std::pair<KvDbObjectId, uint64_t>>& entries);
  void clear();
  bool empty() const { return dense_.empty() && sorted_.empty(); }
  // Calls visit(stub) for every stub held, in ascending order of handles.
  template <typename Visit>
  void forEachStub(Visit&& visit) const {
    for (KvDbStub* stub : dense_)
      if (stub) visit(stub);
    for (const auto& entry : sorted_)
      visit(entry.second);
  }

  KvDbStub* find(uint64_t handle) const {
    if (!dense_.empty()) {
      const uint64_t at = handle - first_;
      return at < dense_.size() ? dense_[at] : nullptr;
    }
    return sorted_.empty() ? nullptr : findSorted(handle);
  }

 private:
  KvDbStub* findSorted(uint64_t handle) const;

  // A file's handles mostly run without large gaps: then one slot per handle from the lowest,
  // null where none is held. Otherwise (handles far apart) a list in handle order.
  uint64_t first_ = 0;
  std::vector<KvDbStub*> dense_;
  std::vector<std::pair<uint64_t, KvDbStub*>> sorted_;
};

#endif  // KV_DWG_HANDLE_INDEX_H
