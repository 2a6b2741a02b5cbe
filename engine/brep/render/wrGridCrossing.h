// The grid of a face on the standard shaded path made one graph: every crossing of a u line with
// a v line becomes a node, both strokes through it are split there, and the grid-line ends are
// merged into the face's loops afterwards.
#ifndef WR_GRID_CROSSING_H
#define WR_GRID_CROSSING_H

#include <cstdint>

#include "KvArray.h"
#include "stGraph.h"

class wrFaceTessellator;
class wrGridEndSet;
class wrGridLineSet;

// crossings: one row per u line, one column per v line, null where the lines do not cross inside
// the face. Returns what the collapse of the ends returns (the ends merged into loop nodes).
// KvError eOutOfMemory for a table too large to hold.
int32_t crossGridLines(KvArray<KvArray<stNode*>>& crossings, wrGridLineSet& uLines,
                       wrGridLineSet& vLines, wrGridEndSet& ends, wrEdgePool& edgePool,
                       wrNodePool& nodePool, wrFaceTessellator& tessellator);

#endif  // WR_GRID_CROSSING_H
