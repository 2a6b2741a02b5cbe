#ifndef KV_MD_TOPOLOGY_MERGE_INFO_H
#define KV_MD_TOPOLOGY_MERGE_INFO_H

// What a running topology merge offers the callbacks that take one of its passes over: the
// body, the pass that runs, which elements it would merge, and the merge itself. Valid only
// during the notification that hands it out.

#include <cstdint>

#include "KvArray.h"

class KvMdBody;
class KvMdTopology;
struct KvMdTopologyMergeResult;

class KvMdTopologyMergeInfo {
 public:
  virtual KvMdBody* body() const = 0;
  // The type code being merged: 5 in the face and multiface passes, 2 in the edge pass, 8
  // before any pass.
  virtual int32_t mergeStage() const = 0;
  // Whether both are candidates of one group of the running pass.
  virtual bool canMerge(const KvMdTopology* a, const KvMdTopology* b) const = 0;
  // Merges the given groups, or the pass's own when groups is null; each result takes the
  // attributes of its group's first element that may move. The results replace those of an
  // earlier call.
  virtual void mergeGroups(KvArray<KvMdTopologyMergeResult>& results,
                           const KvArray<KvArray<KvMdTopology*>>* groups) = 0;

 protected:
  ~KvMdTopologyMergeInfo() = default;
};

#endif  // KV_MD_TOPOLOGY_MERGE_INFO_H
