#ifndef KV_MD_BODY_REFINER_H
#define KV_MD_BODY_REFINER_H

// Makes the geometry of chosen edges and vertices of a body agree with the faces around them.
// Every listed edge gets an edge curve computed from its 3D curve and its coedges' parameter
// curves (exact, or approximated within a deviation), written back into the edge and its
// coedges; every listed vertex gets a position and a tolerance that cover the edges meeting
// there. Faces whose new parameter curves leave their surface's range move to an extended
// surface, one per surface.
//
// Built per use: set the body and settings, list elements, run once, read the results.

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEdgeVertex.h"

class KvMdBody;
class KvMdBodyStorage;
class KvMdEdge;
class KvMdFace;
class KvMdVertex;

class KvMdBodyRefiner {
 public:
  static constexpr double kUnsetDeviation = std::numeric_limits<double>::max();

  KvMdBodyRefiner() = default;
  KvMdBodyRefiner(const KvMdBodyRefiner&) = delete;
  KvMdBodyRefiner& operator=(const KvMdBodyRefiner&) = delete;

  // The body and its storage.
  void setBody(KvMdBody* value);
  void setTolerance(double value) { tolerance_ = value; }
  // Negative: one tenth of the tolerance.
  void setFineTolerance(double value) { fineTolerance_ = value; }
  // Negative: 1000 times the tolerance.
  void setCoarseTolerance(double value) { coarseTolerance_ = value; }
  void setMaxDeviation(double value) { maxDeviation_ = value; }
  void clearMaxDeviation() { maxDeviation_ = kUnsetDeviation; }
  // Elements whose accuracy is recorded already are not listed.
  void setSkipRefined(bool value) { skipRefined_ = value; }
  // Lamina edges keep their 3D curve as the boundary of the sheet.
  void setBoundaryEdgesFixed(bool value) { boundaryEdgesFixed_ = value; }

  double tolerance() const { return tolerance_; }
  double fineTolerance() const { return fineTolerance_; }
  double coarseTolerance() const { return coarseTolerance_; }
  double maxDeviation() const { return maxDeviation_; }
  bool hasMaxDeviation() const { return maxDeviation_ != kUnsetDeviation; }
  bool skipRefined() const { return skipRefined_; }
  bool boundaryEdgesFixed() const { return boundaryEdgesFixed_; }
  KvMdBody* body() const { return body_; }

  // "null vertex" (eNullPtr) for null. withEdges also lists every incident edge, whether or not
  // the vertex itself was listed.
  void addVertex(KvMdVertex* vertex, bool withEdges);
  // "null edge" (eNullPtr) for null. withVertices also lists its start and end.
  void addEdge(KvMdEdge* edge, bool withVertices);
  // Every vertex, then every edge of the body, without expansion.
  void addTopology(KvMdBody* body);

  const KvArray<KvMdVertex*>& vertices() const { return vertices_; }
  const KvArray<KvMdEdge*>& edges() const { return edges_; }

  // Refines the listed elements. Errors of the geometry services pass through after the
  // elements before the failing one have been written back.
  void run();

  // After a run: the edge's deviation or the vertex's tolerance; true when the record is exact
  // or within the maximum deviation. An element not listed (or listed after the run) raises
  // eInvalidIndex.
  bool edgeResult(const KvMdEdge* edge, double& deviation) const;
  bool vertexResult(const KvMdVertex* vertex, double& deviation) const;

  // Surfaces of the last run that should have grown to hold their faces' parameter curves and
  // could not: those faces keep curves outside their surface's range.
  int32_t failedExtensions() const { return failedExtensions_; }

 private:
  void refineVertices(double base);
  void refineEdges(const KvGeEdgeCurveTolerances& tolerances);
  void writeBackVertices();
  void extendSurfaces(double equalPoint);

  KvMdBodyStorage* storage_ = nullptr;
  KvMdBody* body_ = nullptr;
  double tolerance_ = 0.001;
  double fineTolerance_ = -1.0;
  double coarseTolerance_ = -1.0;
  double maxDeviation_ = kUnsetDeviation;
  bool skipRefined_ = false;
  bool boundaryEdgesFixed_ = false;
  // Lookups only; the lists keep the order.
  std::unordered_map<const KvMdVertex*, int32_t> vertexIndex_;
  std::unordered_map<const KvMdEdge*, int32_t> edgeIndex_;
  KvArray<KvMdVertex*> vertices_;
  KvArray<KvMdEdge*> edges_;
  std::vector<KvGeEdgeVertexData> vertexResults_;
  std::vector<KvGeEdgeCurveData> edgeResults_;
  KvArray<KvMdFace*> touchedFaces_;
  int32_t failedExtensions_ = 0;
};

#endif  // KV_MD_BODY_REFINER_H
