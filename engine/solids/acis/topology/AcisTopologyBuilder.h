// Topology records made in a document rather than read: points and vertices, edges on their
// curves, coedges joined into their edge's partner ring, loops of coedges and faces of loops;
// and the ring operations that join them. Every record made is added to the document, which
// owns it; the functions answer the new record.
#ifndef ACIS_TOPOLOGY_BUILDER_H
#define ACIS_TOPOLOGY_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "AcisEntity.h"

class KvGeNurbCurve2d;
class KvGePoint3d;
class KvGeVector3d;

namespace ACIS {

// A record of the type name with the field defaults of a new record, added to the document;
// code 1 for a name no field table describes.
TableRecord* makeRecord(File& document, const char* typeName);

// A point (tag 0) and a vertex on it (no edge, edge end 2).
TableRecord* makeVertexAt(File& document, const KvGePoint3d& position);
// The same tolerant: a tolerance of -2 is kept as 0; the later tolerances are the tolerance +
// 1e-10; none pending. Given a point record, the vertex stands on it and no point is made.
TableRecord* makeTvertexAt(File& document, const KvGePoint3d& position, double tolerance,
                           TableRecord* point = nullptr);

// An edge on the curve (null for none) between the vertices, reversed on its curve or not. Each
// vertex given takes the edge as its edge (code 13 for a record that is no vertex); with a curve
// the range is computed from the vertices.
TableRecord* makeEdge(File& document, TableRecord* curve, TableRecord* start, TableRecord* end,
                      bool reversed);
TableRecord* makeTedge(File& document, TableRecord* curve, TableRecord* start, TableRecord* end,
                       bool reversed, double tolerance);
// The edge's links, one at a time. A vertex set (null for none) takes the edge as its edge, and
// the edge's range is computed again from its vertices when next asked or written; the curve and
// coedge are stored as given. Code 13 for a record of another kind.
void setEdgeStartVertex(TableRecord& edge, TableRecord* vertex);
void setEdgeEndVertex(TableRecord& edge, TableRecord* vertex);
void setEdgeCurve(TableRecord& edge, TableRecord* curve);
void setEdgeCoedge(TableRecord& edge, TableRecord* coedge);
// The edge's qualifier text (written from version 5.00), stored as a copy.
void setEdgeQualifier(TableRecord& edge, const std::string& text);
// The vertex's edge link (null for none); code 13 for a record that is no edge.
void setVertexEdge(TableRecord& vertex, TableRecord* edge);
// The coedge's links: next, previous and partner coedges, its edge, and its owner (a loop or a
// wire); the tolerant coedge's range. Code 13 for a record of another kind.
void setCoedgeNext(TableRecord& coedge, TableRecord* next);
void setCoedgePrevious(TableRecord& coedge, TableRecord* previous);
void setCoedgePartner(TableRecord& coedge, TableRecord* partner);
void setCoedgeEdge(TableRecord& coedge, TableRecord* edge);
void setCoedgeLoop(TableRecord& coedge, TableRecord* loop);
void setCoedgeWire(TableRecord& coedge, TableRecord* wire);
void setTcoedgeRange(TableRecord& tcoedge, double start, double end);
// The edge's start and end parameter, swapped for a reversed coedge; a tolerant coedge's own
// range.
double coedgeStartParameter(TableRecord& coedge);
double coedgeEndParameter(TableRecord& coedge);
// A new pcurve record for the coedge, which takes it: the 2D curve on the surface record, its
// closure from the edge's curve (periodic, closed or open). Code 13 for a record that is no
// coedge.
TableRecord* makeCoedgePCurve(TableRecord& coedge, bool reversed, const TableRecord* surface,
                              const KvGeNurbCurve2d& curve);
// The loop's face; code 6 for a loop that has one already.
void setLoopFace(TableRecord& loop, TableRecord* face);
// The face's shell, surface, sides and sense.
void setFaceShell(TableRecord& face, TableRecord* shell);
void setFaceSurface(TableRecord& face, TableRecord* surface);
void setFaceDoubleSided(TableRecord& face, bool doubleSided);
void setFaceSense(TableRecord& face, bool reversed);
// A coedge on the edge (code 13 for a record that is no edge), a ring of one in its loop, added
// to the edge's partner ring.
TableRecord* makeCoedge(File& document, TableRecord* edge, bool reversed);
TableRecord* makeTcoedge(File& document, TableRecord* edge, bool reversed, double start,
                         double end);
// The edge's partner ring takes the coedge: the edge's first coedge when it has none; else the
// coedge goes in after the last of the chain, which closes on the first.
void addCoedge(TableRecord& edge, TableRecord& coedge);
// Splices other into the coedge's ring right after it, in its loop.
void insertAfter(TableRecord& coedge, TableRecord& other);
// A loop of the coedges in order (null entries skipped); code 6 when the first is null.
TableRecord* makeLoop(File& document, const std::vector<TableRecord*>& coedges);
// A face on the surface bounded by the loop chain, forward and double-sided; code 6 for a loop
// that has a face already.
TableRecord* makeFace(File& document, TableRecord* loop, TableRecord* surface);
// After a part of a document was numbered for extraction (a record left out has index -1): each
// collected edge's partner ring keeps only its numbered coedges, in ring order, closed again when
// it was closed; an edge whose first coedge is left out takes the next numbered one. A ring's
// only numbered coedge keeps its partner link, which a write gives as none. Code 6 for an edge
// whose coedges are all left out.
void prunePartnerRings(const std::vector<ENTITY*>& collected);
// The number of coedges of the loop's cycle.
int32_t loopCoedgeCount(ENTITY& loop);
// The first coedge of the loop's cycle on the edge, or starting at the vertex in its own
// direction; null when there is none.
TableRecord* loopCoedgeOfEdge(ENTITY& loop, const ENTITY* edge);
TableRecord* loopCoedgeStartingAt(ENTITY& loop, const ENTITY* vertex);
// Hangs the loop at the end of the chain the first loop starts (code 13 for a link there to no
// loop).
void appendLoop(TableRecord& first, TableRecord& loop);
// Makes the coedge the loop's first, and every coedge of its ring the loop's.
void setFirstCoedge(TableRecord& loop, TableRecord& coedge);
// The next face (wire) of the same shell, its subshells included: the next one of the chain,
// else the first found depth-first in the subshells after the record's own place in the tree;
// null at the last one or for a record whose owner is no shell. Walks end at a record met twice.
TableRecord* faceNextInShell(TableRecord& face);
TableRecord* wireNextInShell(TableRecord& wire);
// The shell's own first wire, else the first one depth-first in its subshells; null for none.
TableRecord* shellFirstWire(TableRecord& shell);
// Whether the vertex is the edge's start or end.
bool edgeHasVertex(TableRecord& edge, const ENTITY* vertex);
// Splices the face into the chain after the first; it takes the first's shell and subshell.
void linkNextFace(TableRecord& first, TableRecord& face);
// Takes every attribute of the type (full type name) off the record's chain and out of the
// document.
void removeAttributes(TableRecord& record, const char* typeName);
// Replaces the face's material attributes by one of the id (none for id 0).
void setFaceMaterial(TableRecord& face, uint64_t id);
// Replaces the face's material mapping attributes by one of the values; the matrix row by row.
void setFaceMaterialMapping(TableRecord& face, int32_t projection, int32_t tiling,
                            int32_t autoTransform, const double matrix[16]);
// Whether the face lies on a plane; with normal given, the plane's normal turned with a
// reversed face, made unit.
bool facePlaneNormal(TableRecord& face, KvGeVector3d* normal);

}  // namespace ACIS

#endif  // ACIS_TOPOLOGY_BUILDER_H
