#ifndef KV_GI_MESH_SIMPLIFIER_H
#define KV_GI_MESH_SIMPLIFIER_H

// Reduces a full mesh by greedy edge collapses and then turns the coarsest mesh and the recorded
// collapses into a progressive mesh: the base level and one vertex split per collapse, finest
// last.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGiFullMesh.h"

class KvGiProgressiveMeshCore;
struct KvGiVertexSplit;

struct KvGiProgressiveMeshOptions {
  uint32_t flags = 0;
  // The collapse loop runs only while both counts are above these.
  int32_t targetVertexCount = 0;
  int32_t targetFaceCount = 0;
  double maxCost = 1e20;
  double infiniteCost = 1e30;
  double minCost = 1e-20;
  double foldPenalty = 1e30;
  double normalWeight = 0.02;
  double colorWeight = 0.1;
  double edgeSampleDensity = 4.0;
  double lazyFactor = 1.0;
  double depthDifferenceWeight = 0.0;
  double depthSumWeight = 0.0;
  uint8_t keepDiscontinuities = 0;
  int32_t sampleCount = -1;
};

class KvGiMeshSimplifier {
 public:
  // Enough of the mesh before one collapse to undo it. The left face holds the half-edge from
  // the kept to the removed vertex, the right face (absent on the boundary) the reverse one.
  struct CollapseRecord {
    // The corner of a face at a vertex: what the corner carried and its corner-data index (0
    // without corner data).
    struct CornerEntry {
      int32_t vertexId = 0;
      int32_t faceId = 0;
      KvGiFullMesh::CornerData data;
      int32_t index = 0;
    };
    // An endpoint before the collapse, with one corner per outgoing half-edge (the corner of
    // its previous half-edge).
    struct VertexGroup {
      int32_t id = 0;
      KvGePoint3d position;
      std::vector<CornerEntry> corners;
    };
    // The corners at the vertices opposite the collapsed edge in the faces it removes.
    std::vector<CornerEntry> oppositeCorners;
    // The kept vertex first, then the removed one.
    std::vector<VertexGroup> vertexGroups;
    struct RemovedFace {
      int32_t id = 0;
      std::vector<int32_t> vertices;  // cycle order from the face's first half-edge
      int32_t attributeId = 0;
      // Entry k: the edge-data id of the half-edge that ends at vertices[k].
      std::vector<int32_t> edgeData;
    };
    std::vector<RemovedFace> removedFaces;
    int32_t keptId = 0;
    int32_t removedId = 0;
    int32_t leftVertexId = 0;
    int32_t rightVertexId = 0;  // 0 when there is no right face
    int32_t leftFaceId = 0;
    int32_t rightFaceId = 0;
    // 0 the removed vertex's old position, 1 the midpoint, 2 the kept vertex's.
    uint8_t placement = 1;
    KvGePoint3d newPosition;
    // One per outgoing half-edge of the kept vertex after the collapse.
    std::vector<CornerEntry> cornersAfter;
    // Deviation of the surface the collapse leaves.
    double mu = 0.0;
    double delta = 0.0;
  };
  // The corner records a collapse gives the merged vertex: the surviving corners of both
  // endpoints in groups that share one record each.
  struct MergedCorners {
    // Group of each surviving corner, by the half-edge that arrives at it.
    std::map<const KvGiFullMesh::HalfEdge*, size_t> groupOf;
    std::vector<KvGiFullMesh::CornerData> records;
  };

  // A point of the initial surface that every later surface is measured against.
  struct FaceSample {
    KvGePoint3d position;
    const KvGiFullMesh::Face* face = nullptr;
    // Squared distance to the surface it was last projected onto.
    double distance = 0.0;
  };

  explicit KvGiMeshSimplifier(KvGiFullMesh& mesh) : mesh_(mesh) {}
  // The sample draws come from a generator of this simplifier's own: one seed, one mesh.
  void setSeed(uint64_t seed) { seed_ = seed; }
  void setOptions(const KvGiProgressiveMeshOptions& options) { options_ = options; }
  const KvGiProgressiveMeshOptions& options() const { return options_; }

  void simplify();
  // The base level with one split per collapse; undoes every collapse on the mesh.
  std::unique_ptr<KvGiProgressiveMeshCore> buildProgressiveMesh();

  const std::vector<CollapseRecord>& collapses() const { return records_; }
  // n random points by area (n = -1: one per face) and one at every vertex with faces.
  void sampleSurface(int32_t n);
  const std::vector<FaceSample>& faceSamples() const { return samples_; }
  // The endpoint a collapse of the edge keeps, then the one it removes. A placement q puts the
  // kept vertex at removed + (kept - removed) q / 2.
  std::pair<const KvGiFullMesh::Vertex*, const KvGiFullMesh::Vertex*> collapseEnds(
      const KvGiFullMesh::Edge* edge) const;
  // The cost of collapsing the edge (into its boundary end, else its start), infiniteCost when not admissible;
  // placement receives 0, 1 or 2.
  double evaluateCollapse(const KvGiFullMesh::Edge* edge, uint8_t& placement) const;
  // The merged vertex's corner records for the collapse of the half-edge's edge into its start
  // at placement q. False when a group would join two corner records of one endpoint (the
  // split that undoes the collapse could not part them again) or, with vertex data, when a
  // record's normal comes out null.
  bool mergedCorners(const KvGiFullMesh::HalfEdge* keptToRemoved, int q, MergedCorners& out) const;

 private:
  using CostSet = std::set<std::pair<std::pair<double, uint64_t>, KvGiFullMesh::Edge*>>;
  void optimize();
  void performCollapse(KvGiFullMesh::Edge* edge, uint8_t placement);
  std::unique_ptr<KvGiVertexSplit> makeVertexSplit(const CollapseRecord& record,
                                                   int32_t& faceCount);
  CollapseRecord::CornerEntry cornerEntry(const KvGiFullMesh::HalfEdge* arriving) const;
  // Undo steps: a corner back to its record (written once per split), a vertex's corners and
  // position.
  void restoreCorner(const CollapseRecord::CornerEntry& entry, std::set<int32_t>& restored);
  void restoreVertex(const CollapseRecord::VertexGroup& group, std::set<int32_t>& restored);
  const KvGiFullMesh::HalfEdge* keptToRemoved(const KvGiFullMesh::Edge* edge) const;
  // The samples of the faces around both endpoints, each face once.
  std::vector<uint32_t> samplesAround(const KvGiFullMesh::Vertex* v,
                                      const KvGiFullMesh::Vertex* u) const;

  KvGiFullMesh& mesh_;
  KvGiProgressiveMeshOptions options_;
  KvGeExtents3d extents_;
  std::vector<CollapseRecord> records_;
  uint64_t seed_ = 1;
  std::vector<FaceSample> samples_;
  std::unordered_map<const KvGiFullMesh::Face*, std::vector<uint32_t>> samplesOf_;
  double size_ = 0.0;
  // Face id -> face index in the level being built.
  std::map<int32_t, int32_t> faceIndex_;
};

#endif  // KV_GI_MESH_SIMPLIFIER_H
