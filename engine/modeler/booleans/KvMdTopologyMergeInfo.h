#ifndef KV_MD_TOPOLOGY_MERGE_INFO_H
#define KV_MD_TOPOLOGY_MERGE_INFO_H

// What the callbacks of a boolean see of a running topology merge, and the record of one merged
// group.

#include <cstdint>

#include "KvArray.h"

class KvMdBody;
class KvMdTopology;

struct KvMdTopologyMergeResult {
  // The merged faces or edges, in group order.
  KvArray<KvMdTopology*> sources;
  KvMdTopology* result = nullptr;
  // Elements of the sources that are not part of the result and were unlinked.
  KvArray<KvMdTopology*> removed;
};

using KvMdTopologyGroups = KvArray<KvArray<KvMdTopology*>>;

class KvMdTopologyMergeInfo {
 public:
  virtual KvMdBody* body() const = 0;
  // The type code of the running pass: 5 faces, 2 edges, 8 before any pass.
  virtual int32_t mergeStage() const = 0;
  virtual bool canMerge(const KvMdTopology* a, const KvMdTopology* b) const = 0;
  // Null groups: the pass's own groups.
  virtual KvArray<KvMdTopologyMergeResult> mergeGroups(const KvMdTopologyGroups* groups) = 0;

 protected:
  ~KvMdTopologyMergeInfo() = default;
};

#endif  // KV_MD_TOPOLOGY_MERGE_INFO_H
