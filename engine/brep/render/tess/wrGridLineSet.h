// The parameter grid laid over a face that is triangulated through its graph: lines of constant u
// or v as chains of graph edges, and the places where those lines end on the face's loops. The
// ends are merged into nearby loop nodes once the lines are crossed, so that no sliver triangles
// remain along the loops.
#ifndef WR_GRID_LINE_SET_H
#define WR_GRID_LINE_SET_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRegionCutter.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"

class wrGridLineSet {
 public:
  wrGridLineSet(wrEdgePool& edgePool, wrNodePool& nodePool);

  // The new last line, empty.
  KvArray<stEdge*>* addLine();
  // segments: sorted so that those of one line (the same value of coordinate, 0 = u, 1 = v, at
  // their start points within 1e-10) follow each other; each becomes one edge between two new
  // nodes.
  void addSegments(const KvArray<KvGeLineSeg2d>& segments, int32_t coordinate);

  KvArray<KvArray<stEdge*>> lines;
  wrEdgePool* edgePool;
  wrNodePool* nodePool;
};

class wrGridEndSet {
 public:
  wrGridEndSet(wrEdgePool& edgePool, wrNodePool& nodePool);

  // strokeData: per edge of the lines (line after line), the flat indices over all the face's
  // loops of the loop nodes whose outgoing loop edges hold the edge's start and end.
  void addLineEnds(const wrFaceTessellator& tessellator, const wrGridLineSet& lines,
                   const KvArray<KvGeSegmentPair>& strokeData);
  // Moves every end onto an end of its loop edge where that leaves no loop node in the triangle
  // swept; an end without such a target loses its first edge instead. tolerance is unused.
  // Returns the number of ends merged into a loop node.
  int32_t collapseEnds(const KvArray<stLoop2d>& loops, double tolerance);
  // The end of loopEdge that end may move to, null when neither can take it.
  stNode* collapseTarget(const KvArray<stLoop2d>& loops, stNode* end, const stEdge* loopEdge);

  KvArray<stNode*> ends;
  wrEdgePool* edgePool;
  wrNodePool* nodePool;
  // Parallel to ends; null where the loop node had no outgoing edge.
  KvArray<stEdge*> loopEdges;

 private:
  // Lets l, whose end just became t, take its place in t's fan; where t already holds an edge
  // in l's direction, l slides on along it.
  void slideAlong(stEdge* l, stNode* t, int32_t limit);
};

#endif  // WR_GRID_LINE_SET_H
