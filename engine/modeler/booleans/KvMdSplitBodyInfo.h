#ifndef KV_MD_SPLIT_BODY_INFO_H
#define KV_MD_SPLIT_BODY_INFO_H

// What a boolean tells its callbacks about one input after splitting it along the intersection
// graph: which vertex or edge was made for which graph element, and which element of the split
// body came from which element of the input. Valid only during the notification that hands it
// out; deleting through this interface is not allowed.

#include <cstdint>

#include "KvArray.h"

class KvMdBody;
class KvMdIntersectionElement;
class KvMdIntersectionGraphInfo;
class KvMdTopology;

class KvMdSplitBodyInfo {
 public:
  virtual KvMdBody* body() const = 0;
  virtual KvMdIntersectionGraphInfo* graphInfo() const { return nullptr; }
  // 0 or 1.
  virtual int32_t bodyIndex() const = 0;
  // The vertex made at a graph point or the edge along a graph curve; null for every other
  // element and where nothing was made.
  virtual KvMdTopology* topologyOf(const KvMdIntersectionElement* element) const = 0;
  virtual KvMdIntersectionElement* graphElementOf(const KvMdTopology* topology) const = 0;
  // The input's element a split element comes from, the element itself when it was not split,
  // null for an element the split made.
  virtual KvMdTopology* originalOf(const KvMdTopology* topology) const = 0;
  // The pieces of a split edge or face, otherwise the element alone.
  virtual void piecesOf(KvArray<KvMdTopology*>& pieces, KvMdTopology* element) const = 0;
  virtual bool isSplitPiece(const KvMdTopology* topology) const = 0;
  // The input's edges (type code 2) and faces (5), both for a code that is not positive; only
  // those that were split when onlySplit is set. The list is cleared first.
  virtual void collectOriginals(KvArray<KvMdTopology*>& originals, bool onlySplit,
                                int32_t typeCode) const = 0;

 protected:
  ~KvMdSplitBodyInfo() = default;
};

#endif  // KV_MD_SPLIT_BODY_INFO_H
