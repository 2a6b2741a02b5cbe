#include "KvMeshVertexNormals.h"

#include <algorithm>
#include <set>

void kvMeshComputeVertexNormals(const KvMeshAdjacency& mesh, int32_t vertex,
                                KvMeshVertexNormalRecord& record) {
  std::vector<KvMeshAdjacency::Corner> corners;
  mesh.vertexCorners(vertex, corners);
  bool holdsOwnFace = false;
  for (const KvMeshAdjacency::Corner& c : corners)
    holdsOwnFace = holdsOwnFace || record.faceNormals.count(c.face);
  if (holdsOwnFace || record.faceNormals.size() != corners.size()) record.faceNormals.clear();
  record.vertexNormal = KvGeVector3d(0, 0, 0);
  if (corners.empty()) return;

  const auto cornerOf = [&](int32_t face) -> const KvMeshAdjacency::Corner* {
    for (const KvMeshAdjacency::Corner& c : corners)
      if (c.face == face) return &c;
    return nullptr;
  };
  const KvGePoint3d position = mesh.vertexPosition(vertex);
  // Every walk visits each face of the vertex at most once, so the corner count bounds it even
  // when the adjacency is inconsistent.
  const size_t bound = corners.size();
  std::set<int32_t> visited;
  for (const KvMeshAdjacency::Corner& start : corners) {
    if (visited.count(start.face)) continue;
    // Backwards to the fan's first face, or round to the start in a closed fan.
    int32_t first = start.face;
    bool closed = false;
    for (size_t step = 0; step < bound; ++step) {
      const KvMeshAdjacency::Corner* c = cornerOf(first);
      if (!c || mesh.isBreakEdge(c->firstEdge)) break;
      const int32_t previous = mesh.otherFace(c->firstEdge, first);
      if (previous < 0 || !cornerOf(previous)) break;
      first = previous;
      if (first == start.face) {
        closed = true;
        break;
      }
    }
    // Forwards: each face with the far ends of its edges at the vertex.
    std::vector<int32_t> fan;
    std::vector<KvGePoint3d> far;
    int32_t firstFarVertex = -1;
    int32_t face = first;
    for (size_t step = 0; step < bound; ++step) {
      const KvMeshAdjacency::Corner* c = cornerOf(face);
      if (!c) break;
      const int32_t farVertex = mesh.otherVertex(c->firstEdge, vertex);
      if (fan.empty()) firstFarVertex = farVertex;
      far.push_back(mesh.vertexPosition(farVertex));
      fan.push_back(face);
      if (mesh.isBreakEdge(c->secondEdge)) {
        // A crease closing the fan ends where it began: the last face pairs with the first.
        const int32_t lastFar = mesh.otherVertex(c->secondEdge, vertex);
        if (lastFar != firstFarVertex) far.push_back(mesh.vertexPosition(lastFar));
        break;
      }
      const int32_t next = mesh.otherFace(c->secondEdge, face);
      if (next < 0 || (closed && next == first)) break;
      if (std::find(fan.begin(), fan.end(), next) != fan.end()) break;
      face = next;
    }
    // Angle-weighted sum of the fan's (unnormalised) face normals.
    KvGeVector3d sum(0, 0, 0);
    for (size_t i = 0; i < fan.size(); ++i) {
      const KvGePoint3d& a = far[i];
      const KvGePoint3d& b = i + 1 < far.size() ? far[i + 1] : far[0];
      KvGeVector3d u = a - position, v = b - position;
      if (u.length() > 0) u = u * (1.0 / u.length());
      if (v.length() > 0) v = v * (1.0 / v.length());
      mesh.faceLoop(fan[i], record.scratch);
      sum += kvMeshPolygonNormal(record.scratch) * kvMeshVectorAngle(u, v);
    }
    const double length = sum.length();
    if (length > 1e-10) sum = sum * (1.0 / length);
    if (fan.size() == corners.size()) {
      record.vertexNormal = sum;
      record.faceNormals.clear();
      return;
    }
    if (record.faceNormals.empty())
      for (const KvMeshAdjacency::Corner& c : corners)
        record.faceNormals[c.face] = KvGeVector3d(0, 0, 0);
    for (int32_t f : fan) {
      visited.insert(f);
      record.faceNormals[f] = sum;
    }
    visited.insert(start.face);
  }
}
