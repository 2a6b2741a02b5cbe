#ifndef KV_MD_FUSING_STEPS_H
#define KV_MD_FUSING_STEPS_H

// The body processor's joins of topology that should be one element: the vertices where
// consecutive coedges meet, vertices at one place, and edges along one curve between the same
// vertices. The elements fused away stay in the storage, unlinked from the body. Each returns 0.

#include "KvResult.h"

class KvMdBodyProcessor;

// Where a coedge ends at another vertex object than the one its successor in the loop starts
// at, moves every edge of the second vertex onto the first.
KvResult kvmdFixDupeVertices(KvMdBodyProcessor& processor);
// Fuses into each vertex (taken in the order the body lists them) the vertices whose boxes
// overlap its own within the equal-point tolerance; a fused vertex is never a target itself.
KvResult kvmdFuseEqualVertices(KvMdBodyProcessor& processor);
// Fuses edges between the same two vertices whose curves coincide end to end, so their coedges
// share one edge; coedges of one face that each were alone in their pair become one pair.
KvResult kvmdFuseEqualEdges(KvMdBodyProcessor& processor);

#endif  // KV_MD_FUSING_STEPS_H
