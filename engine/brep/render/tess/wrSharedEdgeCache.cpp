#include "wrSharedEdgeCache.h"

#include "KvBrTraverser.h"
#include "KvError.h"

wrSharedEdgeCache::wrSharedEdgeCache() {
  entries_.reserve(10);
  entries_.pushBack(wrCachedEdge());
}

wrCachedEdge& wrSharedEdgeCache::current() {
  if (current_ < 0 || current_ >= entries_.length()) throw KvError(eInvalidIndex);
  return entries_.writableAt(current_);
}

void wrSharedEdgeCache::selectEdge(const KvBrEdge& edge, bool share) {
  if (current_ != 0 && current_ < entries_.length() && entries_[current_].remainingUses == 0)
    entries_.removeAt(current_);
  const int32_t loops = share ? kvbrCountEdgeLoops(edge) : 0;
  if (loops > 1) {
    const wrCachedEdge* begin = entries_.begin();
    const wrCachedEdge* found = kvbrFindSameEdge(begin + 1, entries_.end(), edge);
    if (found == entries_.end()) {
      wrCachedEdge entry;
      entry.edge = edge;
      entry.remainingUses = loops - 1;
      entries_.pushBack(entry);
      current_ = entries_.length() - 1;
    } else {
      current_ = static_cast<int32_t>(found - begin);
      --entries_.writableAt(current_).remainingUses;
    }
    return;
  }
  current_ = 0;
  wrCachedEdge& scratch = entries_.writableAt(0);
  scratch.edge = edge;
  scratch.remainingUses = 0;
  scratch.points.clear();
  scratch.parameters.clear();
}

int32_t kvbrCountEdgeLoops(const KvBrEdge& edge) {
  KvBrEdgeLoopTraverser loops;
  if (loops.startOnEdge(edge) != kBrOk) return 0;
  int32_t count = 0;
  for (; !loops.isDone(); loops.advance()) ++count;
  return count;
}

const wrCachedEdge* kvbrFindSameEdge(const wrCachedEdge* first, const wrCachedEdge* last,
                                     const KvBrEdge& edge) {
  for (; first != last; ++first)
    if (first->edge.isSameEntity(edge)) return first;
  return last;
}
