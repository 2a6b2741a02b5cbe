#ifndef KV_MD_BOOLEAN_EVENTS_H
#define KV_MD_BOOLEAN_EVENTS_H

// The record a boolean keeps of what became of each element: one dense id shared by an element
// of an input, its split pieces, the graph element that made it and the element of the result,
// and the walk over those ids that answers the combine information's traverseEvents.

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "KvArray.h"
#include "KvMdBooleanCombineInfo.h"

class KvMdEdge;
class KvMdFace;
class KvMdIntersectionGraphInfo;
class KvMdVertex;

// A new id is the number of elements known so far, pieces included, so ids never repeat.
class KvMdBooleanTopologyIds {
 public:
  // -1 for null; a new id for an element seen for the first time.
  int32_t topologyId(const void* element);
  // Room for that many further ids without growing again.
  void reserve(uint32_t count);
  // The piece takes the original's id, which is made when the original has none; nothing for a
  // null piece or original.
  void inherit(const void* piece, const void* original);
  // Elements known, pieces included.
  int32_t count() const { return int32_t(ids_.size()); }

 private:
  // Looked up by pointer, never walked: no order of anything comes from pointer values.
  std::unordered_map<const void*, int32_t> ids_;
};

// What one input's body modifier contributes to the events.
struct KvMdBooleanEventSource {
  // Each element with whether it goes into the result. Given in any order: the walk takes each
  // list in the order its elements were created, so the ids it hands out do not depend on where
  // the elements lie in memory.
  KvArray<std::pair<KvMdVertex*, bool>> keptVertices;
  KvArray<std::pair<KvMdEdge*, bool>> keptEdges;
  KvArray<std::pair<KvMdFace*, bool>> keptFaces;
  // The overlap region each coincident face lies on.
  KvArray<std::pair<KvMdFace*, KvMdIntersectionElement*>> faceSurfaceElements;
  // Result elements the result stages collected; only input 0's are read.
  KvArray<KvMdEdge*> copiedEdges;
  KvArray<KvMdVertex*> copiedVertices;
  KvArray<KvMdFace*> copiedFaces;
};

// Builds one record per id from the graph's points and curves and both sources, then calls the
// callback for each record the masks select, in ascending id. Null entries of the sources make no
// record, and a record is only made where one of its four fields is set, so no event comes
// without an element.
void kvmdTraverseBooleanEvents(KvMdBooleanTopologyIds& ids, const KvMdIntersectionGraphInfo* graph,
                               const KvMdBooleanEventSource& input0,
                               const KvMdBooleanEventSource& input1,
                               KvMdBooleanCombineInfo::EventCallback* callback, int32_t kindMask,
                               int32_t originMask, int32_t fateMask);

#endif  // KV_MD_BOOLEAN_EVENTS_H
