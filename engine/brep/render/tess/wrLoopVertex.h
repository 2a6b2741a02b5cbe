// The parameter-space loop vertex of the cell-tree tessellation of a shaded face. A loop is an
// array of these closed implicitly: with n vertices, segment i runs from vertex i to vertex
// (i + 1) mod n, and the last vertex is no copy of the first.
#ifndef WR_LOOP_VERTEX_H
#define WR_LOOP_VERTEX_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

struct wrLoopVertex {
  double u = 0.0;
  double v = 0.0;
  // point3d holds the model-space point of (u, v).
  bool hasPoint3d = false;
  // Set with hasPoint3d on vertices interpolated along a loop segment inside a cell.
  bool onEdge = false;
  KvGePoint3d point3d;
  // The tag flags of the graph node the vertex was copied from; 0 for vertices made here.
  uint8_t nodeFlags = 0;
  // The id of the loop edge that starts at this vertex; cell pieces and cut vertices carry it on.
  int32_t sourceId = 0;
  // Index in the face's output vertex list; -1 while none is assigned.
  int32_t vertexIndex = -1;
};

using wrLoopVertices = KvArray<wrLoopVertex>;
using wrLoopVertexLoops = KvArray<wrLoopVertices>;

#endif  // WR_LOOP_VERTEX_H
