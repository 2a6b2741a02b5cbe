// Vertex normals that respect creases: the faces around a vertex fall into fans separated by
// crease and boundary edges, and each fan gets the angle-weighted sum of its faces' normals.
#ifndef KV_MESH_VERTEX_NORMALS_H
#define KV_MESH_VERTEX_NORMALS_H

#include <cstdint>
#include <map>
#include <vector>

#include "KvGeVector3d.h"
#include "KvMeshRoutines.h"

// The adjacency of a mesh as the vertex normals read it. Edges are the mesh's own numbers; a face
// meets a vertex in one corner, between the edge that arrives at the vertex (first) and the edge
// that leaves it (second), both taken in the face's loop order.
class KvMeshAdjacency {
 public:
  struct Corner {
    int32_t face;
    int32_t firstEdge;
    int32_t secondEdge;
  };
  virtual ~KvMeshAdjacency() = default;
  virtual KvGePoint3d vertexPosition(int32_t vertex) const = 0;
  virtual void vertexCorners(int32_t vertex, std::vector<Corner>& corners) const = 0;
  // The face on the edge's other side, -1 at a boundary.
  virtual int32_t otherFace(int32_t edge, int32_t face) const = 0;
  virtual int32_t otherVertex(int32_t edge, int32_t vertex) const = 0;
  // True when the edge has no face on its other side or is a crease.
  virtual bool isBreakEdge(int32_t edge) const = 0;
  // The positions of the face's vertex loop, replacing the polygon's content.
  virtual void faceLoop(int32_t face, KvMeshPolygon& positions) const = 0;
};

struct KvMeshVertexNormalRecord {
  // A normal per face when the vertex's faces form more than one fan; empty otherwise.
  std::map<int32_t, KvGeVector3d> faceNormals;
  // The normal when they form one fan; zero otherwise.
  KvGeVector3d vertexNormal{0, 0, 0};
  // Reused for every face loop.
  KvMeshPolygon scratch;
};

void kvMeshComputeVertexNormals(const KvMeshAdjacency& mesh, int32_t vertex,
                                KvMeshVertexNormalRecord& record);

#endif  // KV_MESH_VERTEX_NORMALS_H
