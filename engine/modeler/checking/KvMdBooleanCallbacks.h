#ifndef KV_MD_BOOLEAN_CALLBACKS_H
#define KV_MD_BOOLEAN_CALLBACKS_H

// How a caller of a boolean watches and steers it. The repairs below the booleans raise one of
// these notifications themselves (the split-multifaces report of the loop repair), so the
// interface lives here; the information interfaces it hands out are the booleans' own. Every
// operation has a default that does nothing, and the object is never owned by whoever is given
// its pointer.

#include <cstdint>

class KvMdBody;
class KvMdBooleanCombineInfo;
class KvMdIntersectionGraphInfo;
class KvMdSplitBodyInfo;
class KvMdSplitMultifacesInfo;
class KvMdTopologyMergeInfo;
class KvMdUniteMultifacesInfo;

class KvMdBooleanCallbacks {
 public:
  virtual ~KvMdBooleanCallbacks() = default;
  // Never raised by the modeller.
  virtual void reserved1(void*) {}
  virtual void reserved2(void*) {}
  // The first notification of the solid, sheet-assembly and sheet-solid modes (0, 2, 4); only
  // in the solid mode does an answer of 1 skip graph building, subdivision and overlap
  // restoration.
  virtual int32_t beforeBoolean(KvMdBody*, KvMdBody*, int32_t) { return 0; }
  virtual void afterBoolean(KvMdBody*) {}
  // Raised by the loop repair with the faces it split or reordered; the report lives only for
  // the call, its record array as long as someone holds it.
  virtual void onSplitMultifaces(KvMdSplitMultifacesInfo*) {}
  virtual void afterIntersectionGraph(KvMdIntersectionGraphInfo*) {}
  virtual void afterSubdivision(KvMdSplitBodyInfo*, KvMdSplitBodyInfo*) {}
  virtual void afterBooleanCombine(KvMdBooleanCombineInfo*) {}
  // These three take the topology merger's pass over instead of reporting it.
  virtual void onMergeFaces(KvMdTopologyMergeInfo*) {}
  virtual void onMergeEdges(KvMdTopologyMergeInfo*) {}
  virtual void onUniteMultifaces(KvMdUniteMultifacesInfo*) {}
};

#endif  // KV_MD_BOOLEAN_CALLBACKS_H
