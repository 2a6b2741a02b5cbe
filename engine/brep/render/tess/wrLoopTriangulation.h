// Triangulation of a set of closed parameter-space loops (an outer boundary and its holes) over a
// face's shared output vertex list, with polygon clipping as the fallback when the contour
// triangulator cannot resolve the loops as given.
#ifndef WR_LOOP_TRIANGULATION_H
#define WR_LOOP_TRIANGULATION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "wrLoopVertex.h"

class wrPointMap;

// Appends to faces, per triangle, 3 and three indices into vertices. A loop vertex with a
// vertexIndex >= 0 overwrites that entry of vertices (KvError eInvalidIndex when there is none)
// and is referred to there; one with -1 is appended. reverse: outer boundaries run clockwise (cell
// polygons), else counter-clockwise; the loops are reordered (an outer boundary first) and, with
// reverse, reversed in place. Returns whether the first triangulation succeeded: false for no
// loops, and false when the clipping fallback had to produce the triangles.
bool wrTriangulateLoops(KvArray<int32_t>& faces, wrLoopVertices& vertices, wrLoopVertexLoops& loops,
                        bool reverse);

// Rebuilds points and contours (per contour its count, negative for a hole, then its indices into
// points) from the exclusive-or of the first loop with the others, every contour even-odd; the
// first outer contour comes first, then every hole, then the other outer contours. Every loop
// vertex with a 3D point records it in pointMap under its (u, v). True with empty outputs for
// fewer than two loops; false when the result holds no outer contour.
bool wrSubtractHolesByClipping(const wrLoopVertexLoops& loops, KvArray<KvGePoint2d>& points,
                               KvArray<int32_t>& contours, wrPointMap& pointMap);

#endif  // WR_LOOP_TRIANGULATION_H
