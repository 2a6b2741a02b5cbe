// Catmull-Clark subdivision of a polygon mesh with creased edges: the smoothing that subdivision
// meshes are drawn with. One step turns each face of n corners into n quadrilaterals; creased
// edges stay sharp for as many steps as their crease value, negative creases for ever.
#ifndef KV_DB_SUB_DIVISION_H
#define KV_DB_SUB_DIVISION_H

#include <cstdint>
#include <vector>

#include "KvGePoint3d.h"

struct KvDbSubdividedMesh {
  std::vector<KvGePoint3d> vertices;
  // Corner count, then the corners, for each face.
  std::vector<int32_t> faceList;
  // Vertex pairs of the edges, with their creases and origins (k + 1 for an edge that descends
  // from control edge k, 0 for one inside a control face).
  std::vector<int32_t> edges;
  std::vector<double> creases;
  std::vector<int32_t> edgeOrigins;
  // For each face, the control face it descends from.
  std::vector<int32_t> faceOrigins;
};

// The deepest smoothing: each step multiplies the faces by about four.
inline constexpr int32_t kKvDbMaxSubdivisionLevel = 4;

// Smooths the control mesh level times. Edges of the faces that the edge list lacks are taken
// as smooth edges inside the mesh. Faces naming a vertex that does not exist, or with fewer than
// three corners, are left out; edges naming one are ignored. Level 0 gives the control mesh (the
// valid faces); a level outside 0 to kKvDbMaxSubdivisionLevel gives an empty mesh and false.
bool kvdbSubdivideMesh(const std::vector<KvGePoint3d>& vertices,
                       const std::vector<int32_t>& faceList, const std::vector<int32_t>& edges,
                       const std::vector<double>& creases, const std::vector<int32_t>& edgeOrigins,
                       int32_t level, KvDbSubdividedMesh& out);

#endif  // KV_DB_SUB_DIVISION_H
