#ifndef KV_MD_FACE_COMPONENTS_H
#define KV_MD_FACE_COMPONENTS_H

// Connected components of faces and of edges. The fills walk depth first with explicit stacks,
// so a body of any size is walked without deep recursion; components list their elements in
// the order the walk first reaches them.

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvMdPtrContainers.h"

class KvMdEdge;
class KvMdFace;

// One group of faces. faceSet, boundaryEdgeSet and state are left to the callers.
struct KvMdFaceComponent {
  KvArray<KvMdFace*> faces;
  KvMdUniquePtrArray faceSet{1};
  // One entry per coedge of the component's faces that reaches a stop edge, so an edge may be
  // listed more than once.
  KvArray<KvMdEdge*> boundaryEdges;
  KvMdPtrCountMap boundaryEdgeSet{1};
  // For a component made of one face of the face map: the face it is mapped to.
  KvMdFace* partner = nullptr;
  int32_t state = 0;
};

// One group of edges connected through their start and end vertices. The booleans' result
// assembly keeps its own data beside it.
struct KvMdEdgeComponent {
  KvArray<KvMdEdge*> edges;
};

// One face of an oriented component and whether it must be turned over to agree with the
// component's first face.
struct KvMdOrientedFace {
  KvMdFace* face = nullptr;
  bool reversed = false;
};

// Groups the faces connected across edges that are not stop edges; components are appended.
// Every edge of every face of the face map (keys and values) becomes a stop edge first, and a
// face that is a key of the map forms a component of its own whose partner is its value. The
// map's removed entries are compacted away. KvError eGeneralModelingFailure for a null loop,
// coedge or edge of a mapped face ("loop is NULL", "coedge is NULL", "edge is NULL") and for a
// null loop met while growing ("NULL loop"); null coedges and edges met there are skipped. The
// components built before a failure stay appended. Traced as "findFaceComponents".
void kvmdFindFaceComponents(const KvArray<KvMdFace*>& faces, KvMdUniquePtrArray& stopEdges,
                            KvMdPtrHashMap& faceMap, KvArray<KvMdFaceComponent>& components);

// Groups the faces of member (every face is entered with false when missing, set to true once
// reached) connected through the coedges of their edges and of the edges linked to them (links1
// first, then links2), with each face's turn-over flag relative to the first face of its
// component; components are appended. When a coedge's edges gather more than two coedges of
// member faces, or a face is reached again across an edge that asks for the other flag, every
// flag of the result is false. KvError eGeneralModelingFailure "NULL loop",
// "NULL coedge" or "NULL edge" for broken faces.
void kvmdOrientedFaceComponents(const KvArray<KvMdFace*>& faces,
                                std::map<const KvMdFace*, bool>& member,
                                const std::map<const KvMdEdge*, KvMdEdge*>& links1,
                                const std::map<const KvMdEdge*, KvMdEdge*>& links2,
                                KvArray<KvArray<KvMdOrientedFace>>& components);

// Replaces components by the groups of the edges connected through shared vertices; edges
// outside the list never connect two of it. Each component lists its edges in list order.
void kvmdEdgeComponents(const KvArray<KvMdEdge*>& edges, KvArray<KvMdEdgeComponent>& components);

#endif  // KV_MD_FACE_COMPONENTS_H
