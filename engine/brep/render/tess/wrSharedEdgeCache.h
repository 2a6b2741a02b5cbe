// The samples of the edges the wire drawing meets more than once: an edge used by several loops is
// sampled at its first use and its points kept until its last, so that every face draws it with
// the same points. Edges met once pass through a scratch entry reset at every use.
#ifndef WR_SHARED_EDGE_CACHE_H
#define WR_SHARED_EDGE_CACHE_H

#include <cstdint>

#include "KvArray.h"
#include "KvBrEntity.h"
#include "KvGePoint3d.h"

struct wrCachedEdge {
  KvBrEdge edge;
  KvArray<KvGePoint3d> points;
  KvArray<double> parameters;
  int32_t remainingUses = 0;
};

class wrSharedEdgeCache {
 public:
  // One empty entry, the scratch entry, current.
  wrSharedEdgeCache();

  // Makes the edge's entry current. A shared edge used by more than one loop keeps an entry of its
  // own from its first selection to the first selection after its last use; any other edge gets
  // the scratch entry, emptied.
  void selectEdge(const KvBrEdge& edge, bool share);

  // The entry the adapters sample into and draw from; KvError eInvalidIndex when the current
  // index names no entry.
  wrCachedEdge& current();
  int32_t currentIndex() const { return current_; }
  int32_t entryCount() const { return entries_.length(); }
  const wrCachedEdge& entryAt(int32_t index) const { return entries_[index]; }

 private:
  KvArray<wrCachedEdge> entries_;
  int32_t current_ = 0;
};

// The number of loops that use the edge; 0 when the traversal does not start.
int32_t kvbrCountEdgeLoops(const KvBrEdge& edge);
// The first entry of [first, last) whose edge is the same element, else last.
const wrCachedEdge* kvbrFindSameEdge(const wrCachedEdge* first, const wrCachedEdge* last,
                                     const KvBrEdge& edge);

#endif  // WR_SHARED_EDGE_CACHE_H
