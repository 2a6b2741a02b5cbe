#ifndef KV_GI_MESH_SIMPLIFIER_H
#define KV_GI_MESH_SIMPLIFIER_H

// Reduces a full mesh by greedy edge collapses and then turns the coarsest mesh and the recorded
// collapses into a progressive mesh: the base level and one vertex split per collapse, finest
// last.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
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
    // How far the collapse moved the surface: along the kept vertex's normal (delta) and the
    // bound that goes with the tangential displacements (mu).
    double mu = 0.0;
    double delta = 0.0;
  };
  // The corner records a collapse gives the merged vertex: the surviving corners of both
  // endpoints in groups that share one record each.
  struct MergedCorners {
    static constexpr size_t kNoGroup = size_t(-1);
    // Group of each surviving corner, by the half-edge that arrives at it, in the order of
    // both endpoints' outgoing lists: a fan has a few dozen corners at most.
    std::vector<std::pair<const KvGiFullMesh::HalfEdge*, size_t>> groupOf;
    // The group of the corner the half-edge arrives at; kNoGroup for a corner that goes.
    size_t groupOfCorner(const KvGiFullMesh::HalfEdge* arriving) const;
    std::vector<KvGiFullMesh::CornerData> records;
    // Each group's record before a placement is chosen, and the groups whose corners ran on
    // into a removed face: they take the corner at the placement between both endpoints'.
    struct Junction {
      size_t group;
      int32_t indexStart;
      int32_t indexEnd;
    };
    std::vector<KvGiFullMesh::CornerData> startRecords;
    std::vector<Junction> junctions;
  };

  // A point of the initial surface that every later surface is measured against.
  struct FaceSample {
    KvGePoint3d position;
    const KvGiFullMesh::Face* face = nullptr;
    // Squared distance to the surface it was last projected onto.
    double distance = 0.0;
    // The surface normal there, from the face's corners (not unit); zero where none is known.
    KvGeVector3d normal{0, 0, 0};
    // With the normal term: the squared difference from the normal of the surface it lies on.
    double normalDistance = 0.0;
  };

  // A point of a discontinuity edge (boundary, attribute seam) of the initial surface.
  struct EdgeSample {
    KvGePoint3d position;
    // Null once the edge it lay on has collapsed away.
    const KvGiFullMesh::Edge* edge = nullptr;
    double distance = 0.0;
  };
  using TraceSink = std::function<void(const std::string&)>;

  explicit KvGiMeshSimplifier(KvGiFullMesh& mesh) : mesh_(mesh) {}
  // The sample draws come from a generator of this simplifier's own, seeded by the caller rather
  // than by the clock: one seed, one mesh, so that a shell simplifies the same way on every run.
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
  const std::vector<EdgeSample>& edgeSamples() const { return edgeSamples_; }
  // Progress texts of a run; none are built without a sink.
  void setTraceSink(TraceSink sink) { trace_ = std::move(sink); }
  // The endpoint a collapse of the edge keeps, then the one it removes. A placement q puts the
  // kept vertex at removed + (kept - removed) q / 2.
  std::pair<const KvGiFullMesh::Vertex*, const KvGiFullMesh::Vertex*> collapseEnds(
      const KvGiFullMesh::Edge* edge) const;
  // The cost of collapsing the edge (into its boundary end, else its start), infiniteCost when not admissible;
  // placement receives 0, 1 or 2. No result code: an inadmissible collapse and one whose every
  // placement is refused both answer the infinite cost, which is all the collapse loop reads.
  double evaluateCollapse(const KvGiFullMesh::Edge* edge, uint8_t& placement) const;
  // The merged vertex's corner records for the collapse of the half-edge's edge into its start
  // at placement q. False when a group would join two corner records of one endpoint (the
  // split that undoes the collapse could not part them again) or, with vertex data, when a
  // record's normal comes out null.
  bool mergedCorners(const KvGiFullMesh::HalfEdge* keptToRemoved, int q, MergedCorners& out) const;
  // The groups alone, whatever the placement: false when a group would join two records of
  // one endpoint, when a group would not be one run round the merged vertex, or when a seam
  // would run inside a group other than at the vertices opposite the edge.
  bool cornerGroups(const KvGiFullMesh::HalfEdge* keptToRemoved, MergedCorners& out) const;
  // The groups' records at placement q; false when, with vertex data, a normal comes out null.
  bool placeCorners(int q, MergedCorners& out) const;

 private:
  void optimaze();
  // The placement the evaluation of the edge chose, with what performing it needs.
  struct Evaluation;
  double evaluate(const KvGiFullMesh::Edge* edge, uint8_t& placement, Evaluation* keep) const;
  // The vertex's fan quantities (fanCosine, fanDiscontinuities, fanCornerChanges), read again
  // unless the collapse loop knows them to hold.
  void readFan(const KvGiFullMesh::Vertex* x) const;
  // Samples of the changed faces and edges onto the kept vertex's new fan and seams, and the
  // collapse's deviation values.
  void reproject(KvGiFullMesh::Vertex* kept, const Evaluation& evaluation, CollapseRecord& record);
  // The samples a collapse of the edge moves: the faces' and the seams' round both ends, the
  // latter split into those that go with their edge and those that move to a new seam segment.
  // kv and ku: the discontinuity counts of the half-edge's start and end.
  void gather(const KvGiFullMesh::HalfEdge* h, const KvGiFullMesh::Vertex* removed, int32_t kv,
              int32_t ku, Evaluation& out) const;
  // gather, then every sample round both ends leaves its face's or edge's set.
  void takeSamples(const KvGiFullMesh::Edge* edge, const KvGiFullMesh::Vertex* removed,
                   Evaluation& out);
  // Rotation steps round x from a to b, leaving the face across x-a that is not 'from'; -1 when
  // the boundary comes first.
  int32_t rotationSteps(const KvGiFullMesh::Vertex* x, const KvGiFullMesh::Vertex* a,
                        const KvGiFullMesh::Vertex* b, const KvGiFullMesh::Face* from) const;
  void traceLine(const std::string& text) const {
    if (trace_) trace_(text);
  }
  void traceStep(int32_t a, int32_t b, int32_t c);
  void performCollapse(KvGiFullMesh::Edge* edge, uint8_t placement);
  std::unique_ptr<KvGiVertexSplit> makeVertexSplit(const CollapseRecord& record,
                                                   int32_t& faceCount);
  CollapseRecord::CornerEntry cornerEntry(const KvGiFullMesh::HalfEdge* arriving) const;
  // Undo steps: a corner back to its record (written once per split), a vertex's corners and
  // position.
  void restoreCorner(const CollapseRecord::CornerEntry& entry, std::set<int32_t>& restored);
  void restoreVertex(const CollapseRecord::VertexGroup& group, std::set<int32_t>& restored);
  const KvGiFullMesh::HalfEdge* keptToRemoved(const KvGiFullMesh::Edge* edge) const;

 public:
  // The deviation values of a collapse from its samples' displacements d, the squared distances
  // m along the kept vertex's unit normal n to the new surface.
  static void deviation(const std::vector<KvGeVector3d>& d, const std::vector<double>& m,
                        const KvGeVector3d& n, double& mu, double& delta);

 private:
  // The samples of the faces around both endpoints, each face once.
  // A face sample as its face's list holds it: where it lies and its normal beside its index,
  // so that an evaluation reads a face's samples in one run of memory.
  struct SampleRef {
    uint32_t index = 0;
    KvGePoint3d position;
    KvGeVector3d normal{0, 0, 0};
  };
  using SampleRun = std::pair<const KvGiFullMesh::Face*, const std::vector<SampleRef>*>;
  void samplesAround(const KvGiFullMesh::Vertex* v, const KvGiFullMesh::Vertex* u,
                     std::vector<SampleRun>& out) const;
  void addToFace(const KvGiFullMesh::Face* face, uint32_t index);
  // The samples of a face or an edge; null for none.
  const std::vector<SampleRef>* samplesOfFace(const KvGiFullMesh::Face* face) const;
  const std::vector<uint32_t>* samplesOfEdge(const KvGiFullMesh::Edge* edge) const;
  std::vector<uint32_t>& edgeSampleList(const KvGiFullMesh::Edge* edge);

  KvGiFullMesh& mesh_;
  KvGiProgressiveMeshOptions options_;
  KvGeExtents3d extents_;
  std::vector<CollapseRecord> records_;
  uint64_t seed_ = 1;
  std::vector<FaceSample> samples_;
  // Each face's samples by its sample slot, each edge's by its serial: flat lists, since every
  // evaluation reads those of a few dozen faces and edges.
  std::vector<std::vector<SampleRef>> samplesOf_;
  std::vector<EdgeSample> edgeSamples_;
  std::vector<std::vector<uint32_t>> edgeSamplesOf_;
  double size_ = 0.0;
  double squaredNormalWeight_ = 0.0;
  double squaredColorWeight_ = 0.0;
  double squaredLengthTolerance_ = 0.0;
  TraceSink trace_;
  int32_t traceStepSize_ = 1000;
  int64_t traceCounter_ = 0;
  int64_t traceThreshold_ = 0;
  // Collapses the running loop has made; while it runs, a vertex's fan quantities hold until a
  // collapse stamps the vertex.
  uint64_t collapsesDone_ = 0;
  bool fanReadsHold_ = false;
  // Face id -> face index in the level being built.
  std::map<int32_t, int32_t> faceIndex_;
};

#endif  // KV_GI_MESH_SIMPLIFIER_H
