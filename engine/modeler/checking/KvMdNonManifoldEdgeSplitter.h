#ifndef KV_MD_NON_MANIFOLD_EDGE_SPLITTER_H
#define KV_MD_NON_MANIFOLD_EDGE_SPLITTER_H

// Separates the sheets that meet along non-manifold edges (edges with more than one copair):
// around every vertex of such an edge the faces are grouped by their connection through the
// copairs of the vertex's edges; every group but one gets its own copy of the vertex, and every
// copair of a non-manifold edge that belongs to a separated group its own copy of the edge.
// The shells are then regrouped by the body processor's fixShells step and emptied shells and
// complexes are unlinked. Element-keyed bookkeeping is ordered by element index, so the same
// body always gives the same new elements in the same order.
//
// Use: construct, setBody, setTolerance (the body processor hands its equal-point value), run.

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

class KvMdNonManifoldEdgeSplitter {
 public:
  KvMdNonManifoldEdgeSplitter();
  KvMdNonManifoldEdgeSplitter(const KvMdNonManifoldEdgeSplitter&) = delete;
  KvMdNonManifoldEdgeSplitter& operator=(const KvMdNonManifoldEdgeSplitter&) = delete;
  ~KvMdNonManifoldEdgeSplitter();

  // The body is not owned; the factory works on its storage.
  void setBody(KvMdBody* body);
  void setTolerance(double value) { tolerance_ = value; }
  double tolerance() const { return tolerance_; }
  // Nothing without a body. Factory errors pass through; a group whose copair of one of its
  // non-manifold edges cannot be told is left on its vertex rather than half split.
  void run();

  // The index of the copair of edge that the group's faces use, told by the first edge of the
  // group outside excluded that lies in a loop of a face of one of the edge's copairs; -1 when
  // there is none.
  int32_t copairOfGroup(int32_t group, const KvMdEdge* edge,
                        const KvArray<const KvMdEdge*>& excluded) const;

  // What the last run found, for callers and tests that look at the bookkeeping.
  const KvArray<KvMdEdge*>& candidateEdges() const { return candidateEdges_; }
  const KvArray<KvMdVertex*>& candidateVertices() const { return candidateVertices_; }
  const KvArray<KvArray<KvMdEdge*>>& groups() const { return groups_; }

  // Element maps ordered by index within one kind, never by address. Not by id: ids repeat past
  // 100000 elements of a kind, and two faces under one key would merge into one entry.
  struct ByIndex {
    bool operator()(const KvMdTopology* a, const KvMdTopology* b) const {
      return a->index < b->index;
    }
  };

 private:
  void collect();
  void groupAround(KvMdVertex* vertex);
  void link();
  void split();
  void peel(KvMdVertex* vertex, KvMdEdge* edge, KvArray<const KvMdEdge*>& excluded);
  void finish();

  KvMdBody* body_ = nullptr;
  KvMdTopologyFactory factory_{false};
  double tolerance_ = 1e-5;
  KvArray<KvMdEdge*> candidateEdges_;
  KvArray<KvMdVertex*> candidateVertices_;
  KvArray<KvArray<KvMdEdge*>> groups_;
  std::map<const KvMdTopology*, KvArray<int32_t>, ByIndex> edgeGroups_;
  std::map<const KvMdTopology*, KvArray<int32_t>, ByIndex> vertexGroups_;
  std::map<int32_t, KvArray<int32_t>> linkedGroups_;
};

#endif  // KV_MD_NON_MANIFOLD_EDGE_SPLITTER_H
