// The edges that meet at a vertex: the vertex's own edge link, or else the list its
// "vertedge-sys-attrib" attribute holds; and the edges and coedges found around it.
#ifndef ACIS_VERTEX_EDGES_H
#define ACIS_VERTEX_EDGES_H

#include <cstdint>
#include <vector>

#include "AcisEntity.h"

namespace ACIS {

// The vertex at the start (or end) of the coedge in its own direction; null for a record of
// another kind or a coedge without edge, rather than code 2, so that the walks around a damaged
// vertex go on past it (the loop check raises code 2 itself).
ENTITY* coedgeVertex(ENTITY* coedge, bool end);
// 1 with an edge link (code 13 when it names no edge); else the attribute list's entries less
// the null ones at its end; 0 without either. Code 13 for a chain link to a non-attribute.
int32_t vertexEdgeCount(ENTITY& vertex);
// The i-th edge of the vertex; null outside the list and for null entries.
ENTITY* vertexEdgeAt(ENTITY& vertex, int32_t i);
// The edges that start or end at the vertex and their coedges, then what the walk around the
// vertex meets: each coedge's edge, its partners, and its previous or next coedge where it
// starts or ends at the vertex. Each record once, in the order found.
void collectEdgesAndCoedges(ENTITY& vertex, std::vector<ENTITY*>& edges,
                            std::vector<ENTITY*>& coedges);

}  // namespace ACIS

#endif  // ACIS_VERTEX_EDGES_H
