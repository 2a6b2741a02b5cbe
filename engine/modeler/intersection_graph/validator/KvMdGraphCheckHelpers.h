#ifndef KV_MD_GRAPH_CHECK_HELPERS_H
#define KV_MD_GRAPH_CHECK_HELPERS_H

// What the graph validator's families share to name topologies and to read elements by what they
// are rather than by what their type text claims: a graph read back from outside may carry any
// letters, and a wrong letter must become a finding, never a wrong cast.

#include <cstdint>
#include <vector>

#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"

namespace kvmdgraphcheck {

// The type letter of a topology, '?' for none.
inline char letterOf(const KvMdTopology* topology) {
  return topology ? kvmdTopologyTypeLetter(topology->type()) : '?';
}

// A topology's number in messages: its id modulo 100000; -1 for none.
inline int32_t numberOf(const KvMdTopology* topology) {
  return topology ? topology->id % kMdIdStride : -1;
}

// The topology as the kind asked for, null when it is another kind or absent.
inline const KvMdEdge* asEdge(const KvMdTopology* topology) {
  return topology && topology->type() == kMdEdge ? static_cast<const KvMdEdge*>(topology) : nullptr;
}
inline const KvMdFace* asFace(const KvMdTopology* topology) {
  return topology && topology->type() == kMdFace ? static_cast<const KvMdFace*>(topology) : nullptr;
}
inline const KvMdVertex* asVertex(const KvMdTopology* topology) {
  return topology && topology->type() == kMdVertex ? static_cast<const KvMdVertex*>(topology)
                                                   : nullptr;
}

inline const KvMdIntersectionPoint* asPoint(const KvMdIntersectionElement* element) {
  return dynamic_cast<const KvMdIntersectionPoint*>(element);
}
inline const KvMdIntersectionCurve* asCurve(const KvMdIntersectionElement* element) {
  return dynamic_cast<const KvMdIntersectionCurve*>(element);
}
inline const KvMdIntersectionSurface* asSurface(const KvMdIntersectionElement* element) {
  return dynamic_cast<const KvMdIntersectionSurface*>(element);
}

}  // namespace kvmdgraphcheck

// The topologies the element is represented on by side, in list order, a topology repeated right
// after itself listed once (one coming back after another is listed again); none for a surface.
std::vector<KvMdTopology*> kvmdRepresentationTopologies(const KvMdIntersectionElement* element,
                                                        int32_t side);

#endif  // KV_MD_GRAPH_CHECK_HELPERS_H
