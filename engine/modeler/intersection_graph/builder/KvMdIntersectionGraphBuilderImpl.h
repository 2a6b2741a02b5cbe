#ifndef KV_MD_INTERSECTION_GRAPH_BUILDER_IMPL_H
#define KV_MD_INTERSECTION_GRAPH_BUILDER_IMPL_H

// The state and steps of KvMdIntersectionGraphBuilder: the two sides' marked topologies, the
// passes, the topology pairs, the inheritance of boundary intersections and the clean-ups. Its
// steps are public so that their tests can drive them one by one on a graph set up by hand.

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopologyTraverser.h"

class KvGeGraphPairIntersector;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;
class KvMdIntersectionCurve;
class KvMdIntersectionElement;
class KvMdIntersectionGraph;
class KvMdIntersectionPoint;
class KvMdReplay2IntersectionGraph;
class KvMdTopology;
class KvMdTopologyCopier;
class KvMdVertex;

class KvMdIntersectionGraphBuilderImpl {
 public:
  // Collects one side's marked topologies. Its walker visits every topology at most once over
  // the builder's life.
  class TraverserCallback : public KvMdTopologyTraverseCallback {
   public:
    TraverserCallback();
    int32_t visitVertex(KvMdVertex* vertex) override;
    int32_t visitEdge(KvMdEdge* edge) override;
    // Also brings the face's coedge period shifts up to date (its errors pass).
    int32_t visitFace(KvMdFace* face) override;

    KvMdIntersectionGraphBuilderImpl* builder = nullptr;
    int32_t side = -1;
    KvMdTopologyTraverser traverser;
    KvArray<KvMdFace*> faces;
    KvArray<KvMdEdge*> edges;
    KvArray<KvMdVertex*> vertices;
    KvArray<KvMdTopology*> roots;
  };

  KvMdIntersectionGraphBuilderImpl();
  // A pair record still open (its pass raised) is dropped without its output.
  ~KvMdIntersectionGraphBuilderImpl();
  KvMdIntersectionGraphBuilderImpl(const KvMdIntersectionGraphBuilderImpl&) = delete;
  KvMdIntersectionGraphBuilderImpl& operator=(const KvMdIntersectionGraphBuilderImpl&) = delete;

  void setTolerance(const KvGeTolerance& value) { tolerance = value; }
  void setOptions(const KvMdIntersectionGraphOptions& value) { options.assign(value); }
  void markTopology(int32_t side, KvMdTopology* topology, bool withSubtopologies);
  void setGraph(KvMdIntersectionGraph* target);
  // The traced run around runPasses.
  void run();
  void runPasses();

  // --- Topology pairs: the graph's current pair set (side 0 first) and cleared again. Unless
  // topologies were marked singly, a pair the recorder asks for ("IntersectTopoPair" with the
  // two type letters) is recorded on copies of the two topologies, with what the graph held for
  // the pair before as input and what it holds after as output.
  void beginTopoPair(KvMdTopology* a, KvMdTopology* b, bool swapped);
  void endTopoPair();

  // --- The geometric steps of the passes; each begins and ends its pair and answers the number
  // of new elements.
  int32_t intersectVertices(KvMdVertex* a, KvMdVertex* b);
  // The edge lies on side s, the vertex on the other.
  int32_t projectOnEdge(KvMdEdge* edge, KvMdVertex* vertex, int32_t s);
  int32_t projectOnFace(KvMdFace* face, KvMdVertex* vertex, int32_t s);
  int32_t intersectEdges(KvMdEdge* e0, KvMdEdge* e1);
  int32_t intersectFaceEdge(KvMdFace* face, KvMdEdge* edge, int32_t s);
  int32_t intersectFaces(KvMdFace* f0, KvMdFace* f1);

  // --- Inheritance of what was found on a topology's boundary (into found).
  void inheritFromEdgeEnds(KvMdEdge* e, KvMdTopology* b, int32_t s);
  void inheritFromFaceBoundary(KvMdFace* f, KvMdTopology* b, int32_t s);
  void inheritPointOnCoedge(KvMdIntersectionPoint* x, int32_t s, KvMdCoedge* c);
  void inheritCurveOnCoedge(KvMdIntersectionCurve* x, int32_t s, KvMdCoedge* c);
  double projectToCoedge(KvMdFace* f, KvMdCoedge* c, const KvGePoint3d& point, KvGePoint2d& uv);
  bool exactCoedgeParam(KvMdFace* f, KvMdCoedge* c, double t, KvGePoint2d& uv, double& coedgeParam);

  // --- Clean-ups.
  void removeCurvesWithoutEnds();
  void mergeSameFaceEdgePoints();
  void mergeCurveElements();
  KvMdIntersectionCurve* joinCurvesAlongEdge(KvMdIntersectionCurve* a, KvMdIntersectionCurve* b);

  // Unset: both values -1.
  KvGeTolerance tolerance{-1.0, -1.0};
  KvMdIntersectionGraphOptions options;
  KvMdIntersectionGraph* graph = nullptr;
  bool markedSingly = false;
  TraverserCallback sides[2];
  KvArray<KvMdIntersectionElement*> found;

  // (element, topology) pairs that already received their representation by inheritance.
  struct GivenKey {
    const void* element;
    const void* topology;
    bool operator==(const GivenKey& other) const = default;
  };
  struct GivenHash {
    size_t operator()(const GivenKey& key) const;
  };
  std::unordered_set<GivenKey, GivenHash> edgeParamsGiven[2];
  std::unordered_set<GivenKey, GivenHash> faceParamsGiven[2];

  // The open record of the current pair and the copiers of its two topologies (side 0 first),
  // whose maps carry the pair's elements onto the copies.
  std::unique_ptr<KvMdReplay2IntersectionGraph> pairRecord;
  std::unique_ptr<KvMdTopologyCopier> pairCopiers[2];

 private:
  double tol() const { return tolerance.equalPoint; }
  void appendFound(KvMdIntersectionElement* element);
  void openPairRecord(KvMdTopology* t0, KvMdTopology* t1);
  void dropPairRecord();
  // The pair intersector's results, each added to the graph under the current pair.
  int32_t runPairIntersector(KvGeGraphPairIntersector& intersector,
                             KvArray<KvMdIntersectionElement*>* results);
};

#endif  // KV_MD_INTERSECTION_GRAPH_BUILDER_IMPL_H
