#ifndef KV_GI_FULL_MESH_H
#define KV_GI_FULL_MESH_H

// The half-edge mesh on which progressive meshes are computed: vertices and triangles by id, one
// half-edge per face corner, one edge record per vertex pair in use. Edge collapses and the
// vertex splits that undo them work on it in place.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvGePoint3d.h"

class KvGiFullMesh {
 public:
  struct Vertex;
  struct Face;
  struct Edge;

  struct HalfEdge {
    HalfEdge* previous = nullptr;
    HalfEdge* next = nullptr;
    HalfEdge* twin = nullptr;
    Vertex* end = nullptr;
    Face* face = nullptr;
    Edge* edge = nullptr;
  };

  struct Edge {
    // When two twins exist, the one that ends at the vertex with the larger id.
    HalfEdge* halfEdge = nullptr;
    double cost = 0.0;
    // Creation order: a fixed tie-break among equal costs.
    uint64_t serial = 0;
  };

  struct Vertex {
    std::vector<HalfEdge*> outgoing;
    int32_t id = 0;
    KvGePoint3d position;
  };

  struct Face {
    // Ends at the face's first vertex.
    HalfEdge* halfEdge = nullptr;
    int32_t id = 0;
  };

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
  // neighbour is one and the same face.
  bool isNice() const;

  HalfEdge* findHalfEdge(const Vertex* from, const Vertex* to) const;
  Edge* findEdge(const Vertex* a, const Vertex* b) const;
  bool canCollapse(const Edge* edge) const;
  // Removes the edge's other endpoint; the kept vertex takes over its faces.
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
  // The vertex opposite the half-edge in its face.
  static Vertex* opposite(const HalfEdge* h) { return h->next->end; }
  // Every edge at the vertex, each once.
  std::vector<Edge*> edgesAt(const Vertex* v) const;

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
};

#endif  // KV_GI_FULL_MESH_H
