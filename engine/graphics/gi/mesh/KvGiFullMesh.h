#ifndef KV_GI_FULL_MESH_H
#define KV_GI_FULL_MESH_H

// The half-edge mesh on which progressive meshes are computed: vertices and triangles by id, one
// half-edge per face corner, one edge record per vertex pair in use. Edge collapses and the
// vertex splits that undo them work on it in place.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiFullMesh {
 public:
  struct Vertex;
  struct Face;
  struct Edge;

  // Flag bits of a half-edge.
  static constexpr uint8_t kCornerValid = 0x01;
  static constexpr uint8_t kEdgeDataValid = 0x02;
  // Flag bits of a face.
  static constexpr uint8_t kAttributeValid = 0x01;
  // Flag bit of an edge: an interior edge that took the place of a discontinuity edge.
  static constexpr uint8_t kReplacedDiscontinuity = 0x01;
  // Simplifier flag bits of a vertex.
  static constexpr uint32_t kMergedCountValid = 0x01;
  static constexpr uint32_t kDepthValid = 0x02;

  struct HalfEdge {
    HalfEdge* previous = nullptr;
    HalfEdge* next = nullptr;
    HalfEdge* twin = nullptr;
    Vertex* end = nullptr;
    Face* face = nullptr;
    Edge* edge = nullptr;
    uint8_t flags = 0;
    // The corner of its face at its END vertex.
    int32_t cornerIndex = 0;
    int32_t edgeDataId = 0;
  };

  struct Edge {
    // When two twins exist, the one that ends at the vertex with the larger id.
    HalfEdge* halfEdge = nullptr;
    uint8_t flags = 0;
    double cost = 0.0;
    // Creation order: a fixed tie-break among equal costs.
    uint64_t serial = 0;
    // Where the simplifier's queue of collapse costs holds the edge; -1 outside it.
    int32_t queueSlot = -1;
    // The simplifier's collapse count when it computed the cost, and the placement it chose.
    uint64_t costStamp = 0;
    uint8_t costPlacement = 1;
  };

  struct Vertex {
    std::vector<HalfEdge*> outgoing;
    int32_t id = 0;
    KvGePoint3d position;
    uint32_t simplifierFlags = 0;
    // How many vertices of the initial mesh this one stands for.
    uint32_t mergedCount = 0;
    // One more than the larger depth of the two ends of the collapse that made it.
    uint32_t collapseDepth = 0;
    // The simplifier's collapse count when a collapse last changed the vertex or its fan.
    uint64_t changeStamp = 0;
    // What the simplifier read off the fan, valid while no later collapse changed it: one past
    // the collapse count when it was read (0: nothing read), the smallest cosine between
    // neighbouring faces, the discontinuity count and the edges across which the corner changes.
    mutable uint64_t fanReadAt = 0;
    mutable double fanCosine = 0.0;
    mutable int32_t fanDiscontinuities = 0;
    mutable int32_t fanCornerChanges = 0;
  };

  struct Face {
    // Ends at the face's first vertex.
    HalfEdge* halfEdge = nullptr;
    int32_t id = 0;
    uint8_t flags = 0;
    int32_t attributeId = 0;
    // Where the simplifier's sample lists hold the face's samples, given when it samples.
    int32_t sampleSlot = -1;
  };

  // One record of the corner-data table: what a face corner carries besides its position.
  struct CornerData {
    KvCmEntityColor color{uint32_t(KvCmEntityColor::kNone) << 24};
    KvGeVector3d normal{0, 0, 0};
    KvGePoint3d mapping;
  };

  // A face's material and colour as one attribute; the material is only compared, never used.
  using FaceAttribute = std::pair<const void*, KvCmEntityColor>;
  // Material first, then the colour's method, then the value that method carries (the RGB word
  // for true colours, the index for index and frozen-layer colours); other methods compare equal.
  struct FaceAttributeLess {
    bool operator()(const FaceAttribute& a, const FaceAttribute& b) const;
  };
  using DiagnosticSink = std::function<void(const std::string&)>;

  // Results of validateFace.
  enum FaceCheck : int32_t {
    kFaceOk = 0,
    kRepeatedVertex = 1,
    kDirectedEdgeInUse = 2,
    kNotATriangle = 3,
    kDegenerateNormal = 4,
  };

  KvGiFullMesh() = default;
  ~KvGiFullMesh();
  KvGiFullMesh(const KvGiFullMesh&) = delete;
  KvGiFullMesh& operator=(const KvGiFullMesh&) = delete;

  void clear();
  Vertex* addVertex(int32_t id, const KvGePoint3d& point = KvGePoint3d());
  Vertex* newVertex() { return addVertex(nextVertexId_); }
  Vertex* vertexById(int32_t id) const;
  Face* faceById(int32_t id) const;
  FaceCheck validateFace(const std::vector<Vertex*>& loop, bool checkNormal) const;
  Face* addFace(int32_t id, const std::vector<Vertex*>& loop);
  void removeFace(Face* face);
  // False for a singular vertex (its faces do not form one fan) or for a face whose every
  // neighbour is one and the same face; the reason goes to the sink when one is set.
  bool isNice() const;
  void setDiagnosticSink(DiagnosticSink sink) { sink_ = std::move(sink); }

  // Arrays are indexed by face id - 1 (vertex id - 1 for vertex data); a null array gives every
  // face or corner the default. An id past an array's end raises eInvalidIndex.
  void setFaceData(const std::vector<KvCmEntityColor>* colors,
                   const std::vector<const void*>* materials);
  // Three bytes per triangle, in cycle order from the face's first half-edge.
  void setEdgeData(const std::vector<uint8_t>* bytes);
  void setVertexData(const std::vector<KvGeVector3d>* normals,
                     const std::vector<KvCmEntityColor>* colors,
                     const std::vector<KvGePoint3d>* mappings);
  const std::vector<CornerData>& cornerData() const { return cornerData_; }
  // A collapse gives the merged vertex's corners new records; the records already there never
  // change, so undoing the collapse only points the corners back at them.
  int32_t appendCornerData(const CornerData& record) {
    cornerData_.push_back(record);
    return int32_t(cornerData_.size()) - 1;
  }
  // False, nothing written, for an index outside the table.
  bool setCornerData(int32_t index, const CornerData& record) {
    if (index < 0 || size_t(index) >= cornerData_.size()) return false;
    cornerData_[size_t(index)] = record;
    return true;
  }
  const std::map<FaceAttribute, int32_t, FaceAttributeLess>& faceAttributes() const {
    return faceAttributes_;
  }
  const std::map<uint8_t, int32_t>& edgeDataIds() const { return edgeDataIds_; }
  bool hasColors() const { return hasColors_; }
  bool hasVertexData() const { return hasVertexData_; }

  // The corner-data index of the corner at v in the face of the half-edge (0 when unset).
  static int32_t cornerAt(const HalfEdge* inFace, const Vertex* v);
  // The half-edge of the face that arrives at v (the corner of the face at v), or null.
  static HalfEdge* incomingIn(const Face* face, const Vertex* v);
  // No twin, different face attributes, or different corner data on the two sides at either end.
  static bool isDiscontinuity(const Edge* edge);
  // Incident discontinuity edges; a boundary edge counts from both its sides of the vertex.
  int32_t discontinuityCount(const Vertex* v) const;

  HalfEdge* findHalfEdge(const Vertex* from, const Vertex* to) const;
  Edge* findEdge(const Vertex* a, const Vertex* b) const;
  bool canCollapse(const Edge* edge) const;
  // Removes the edge's other endpoint; the kept vertex takes over its faces, and, where both
  // ends have them valid, the sum of their merged-vertex counts and one more than the larger
  // collapse depth. The records of the edges that stay keep their identity.
  void collapseEdge(Edge* edge, Vertex* kept);
  // The inverse of a collapse: the incoming half-edges of the vertex from the left neighbour's
  // round to the right neighbour's move to a new vertex (id 0: the next id).
  Vertex* splitVertex(Vertex* vertex, Vertex* left, Vertex* right, int32_t newId);

  // Small queries.
  static Vertex* startOf(const HalfEdge* h) { return h->previous->end; }
  static std::vector<Vertex*> faceVertices(const Face* face);
  bool isBoundary(const Vertex* v) const;
  int32_t edgeCountAt(const Vertex* v) const;
  // The vertices joined to v by an edge.
  std::vector<Vertex*> neighbours(const Vertex* v) const;
  // The vertex opposite the half-edge in its face; null when the face is not a triangle.
  static Vertex* opposite(const HalfEdge* h) {
    return h->next->next->next == h ? h->next->end : nullptr;
  }
  // The end vertices round v in rotation order, from the boundary when v lies on one; a closed
  // ring names its first vertex again at the end.
  std::vector<Vertex*> neighbourRing(const Vertex* v) const;
  // Every edge at the vertex, each once.
  std::vector<Edge*> edgesAt(const Vertex* v) const;
  // visit(edge) for the edges of edgesAt in its order, without building the list.
  template <class Visit>
  static void forEachEdgeAt(const Vertex* v, const Visit& visit) {
    // The walk: the k-th outgoing half-edge's edge, then, on the boundary, the edge of the
    // half-edge that arrives before it; an edge is visited at its first entry. The edges
    // visited are kept in a buffer on the stack, so that the check for an earlier entry reads
    // a few pointers instead of walking the mesh again.
    constexpr size_t kBuffer = 64;
    Edge* buffer[kBuffer];
    std::vector<Edge*> spill;
    Edge** seen = buffer;
    if (2 * v->outgoing.size() > kBuffer) {
      spill.resize(2 * v->outgoing.size());
      seen = spill.data();
    }
    size_t count = 0;
    const auto enter = [&](Edge* e) {
      for (size_t j = 0; j < count; ++j)
        if (seen[j] == e) return;
      seen[count++] = e;
      visit(e);
    };
    for (const HalfEdge* o : v->outgoing) {
      enter(o->edge);
      if (!o->previous->twin) enter(o->previous->edge);
    }
  }

  const std::map<int32_t, std::unique_ptr<Vertex>>& vertices() const { return vertices_; }
  const std::map<int32_t, std::unique_ptr<Face>>& faces() const { return faces_; }
  int32_t edgeCount() const { return edgeCount_; }
  int32_t nextVertexId() const { return nextVertexId_; }
  int32_t nextFaceId() const { return nextFaceId_; }

 private:
  void linkHalfEdge(HalfEdge* h, Vertex* start);
  void unlinkHalfEdge(HalfEdge* h, Vertex* vertex);

  std::map<int32_t, std::unique_ptr<Vertex>> vertices_;
  int32_t nextVertexId_ = 1;
  std::map<int32_t, std::unique_ptr<Face>> faces_;
  int32_t nextFaceId_ = 1;
  int32_t edgeCount_ = 0;
  uint64_t nextEdgeSerial_ = 0;
  std::vector<CornerData> cornerData_;
  bool hasColors_ = false;
  bool hasVertexData_ = false;
  std::map<FaceAttribute, int32_t, FaceAttributeLess> faceAttributes_;
  std::map<uint8_t, int32_t> edgeDataIds_;
  DiagnosticSink sink_;
  // Every linked half-edge by its start and end, kept by link and unlink: finding a half-edge or
  // a twin costs the same at a vertex of thousands of edges as at one of six. A pair that more
  // than one half-edge runs along is settled by the start's outgoing list, in its order.
  struct DirectedHash {
    size_t operator()(const std::pair<const Vertex*, const Vertex*>& k) const {
      const size_t a = std::hash<const Vertex*>()(k.first);
      const size_t b = std::hash<const Vertex*>()(k.second);
      return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
  };
  std::unordered_multimap<std::pair<const Vertex*, const Vertex*>, HalfEdge*, DirectedHash>
      directed_;
};

// Inline: the simplifier asks these for every corner and edge round every edge it evaluates.
inline KvGiFullMesh::HalfEdge* KvGiFullMesh::incomingIn(const Face* face, const Vertex* v) {
  // Faces are triangles; the bound only keeps a damaged cycle finite.
  constexpr size_t kCycleBound = 64;
  HalfEdge* h = face ? face->halfEdge : nullptr;
  for (size_t i = 0; h && i < kCycleBound; ++i, h = h->next) {
    if (h->end == v) return h;
    if (h->next == face->halfEdge) break;
  }
  return nullptr;
}

inline int32_t KvGiFullMesh::cornerAt(const HalfEdge* inFace, const Vertex* v) {
  const HalfEdge* h = inFace ? incomingIn(inFace->face, v) : nullptr;
  return h && (h->flags & kCornerValid) ? h->cornerIndex : 0;
}

inline bool KvGiFullMesh::isDiscontinuity(const Edge* edge) {
  const HalfEdge* h = edge->halfEdge;
  const HalfEdge* t = h->twin;
  if (!t) return true;
  if (h->face->attributeId != t->face->attributeId) return true;
  // At the end vertex h itself arrives; at the start vertex the twin does.
  if (((h->flags & kCornerValid) ? h->cornerIndex : 0) != cornerAt(t, h->end)) return true;
  return ((t->flags & kCornerValid) ? t->cornerIndex : 0) != cornerAt(h, startOf(h));
}

#endif  // KV_GI_FULL_MESH_H
