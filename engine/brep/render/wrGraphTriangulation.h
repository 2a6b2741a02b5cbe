// The graph route of the standard shaded path: the closed polygons of a face's planar graph
// (its loops cut by the parameter grid) traced and triangulated, and the triangles on the two
// sides of a split loop edge made neighbours. The shaded-render driver calls these per face.
#ifndef WR_GRAPH_TRIANGULATION_H
#define WR_GRAPH_TRIANGULATION_H

#include "KvArray.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"

struct wrGraphTriangulation {
  // gridNodes: rows of crossing nodes, null entries allowed. The traced polygons are triangulated
  // in the order they were found and appended to triangles.
  static void triangulateGraphFaces(const KvArray<KvArray<stNode*>>& gridNodes,
                                    wrFaceTessellator& tessellator, KvArray<stLoop2d>& triangles,
                                    wrEdgePool& edgePool);
  // The polygons on the untraced sides of the node's fan edges, appended to polygons; each closed
  // walk ends on the node itself. The node is marked, so that it is not asked again.
  static void traceNodeFaces(stNode* node, KvArray<stLoop2d>& polygons);
  // Across every loop segment that the grid split, the fan edges at its two ends take the
  // triangle pair on both sides.
  static void linkSplitEdges(KvArray<stLoop2d>& triangles);
};

#endif  // WR_GRAPH_TRIANGULATION_H
