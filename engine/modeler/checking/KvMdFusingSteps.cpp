#include "KvMdFusingSteps.h"

#include <map>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBoxTree.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePiece.h"
#include "KvGePieceHullTests.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"

namespace {

bool onBody(const KvMdTopology* element, const KvMdBody* body) {
  return element && element->isAttachedToBody() && element->body() == body;
}

// The vertex at which the coedge ends (start 0) or starts (1) in its own direction along its
// edge: the first of a pair runs with the edge, the second against it.
KvMdVertex* coedgeVertex(const KvMdCoedge& coedge, bool atStart) {
  const KvMdEdge* edge = coedge.edge;
  if (!edge) return nullptr;
  const bool withEdge = !coedge.isSecondInCopair();
  return (withEdge == atStart) ? edge->start : edge->end;
}

// The edge leaves its vertex "from" for "to": it becomes one of to's edges.
void moveEdgeEnds(KvMdEdge* edge, KvMdVertex* from, KvMdVertex* to) {
  kvmdAppendUnique(to->incidentEdges, edge);
  if (edge->start == from) edge->start = to;
  if (edge->end == from) edge->end = to;
  edge->invalidate(kMdCacheEdgeExtents | kMdCacheVertexTolerance);
}

}  // namespace

KvResult kvmdFixDupeVertices(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdBodyStorage& storage = *body->storage;
  for (int32_t l = 0; l < storage.loops.length(); ++l) {
    const KvMdLoop* loop = storage.loops[l];
    if (!onBody(loop, body)) continue;
    const int32_t n = loop->coedges.length();
    for (int32_t k = 0; k < n; ++k) {
      const KvMdCoedge* c = loop->coedges[k];
      const KvMdCoedge* next = loop->coedges[(k + 1) % n];
      if (!c || !next) continue;
      KvMdVertex* end = coedgeVertex(*c, false);
      KvMdVertex* start = coedgeVertex(*next, true);
      if (!end || !start || end == start) continue;
      // A copy: the list of the vertex left behind is not edited while it is walked.
      const KvArray<KvMdEdge*> edges = start->incidentEdges;
      for (KvMdEdge* edge : edges)
        if (edge) moveEdgeEnds(edge, start, end);
    }
  }
  return eOk;
}

KvResult kvmdFuseEqualVertices(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body) return eOk;
  const KvArray<KvMdVertex*> vertices = body->collectVertices();
  KvArray<KvGeExtents3d> boxes;
  boxes.reserve(vertices.length());
  for (const KvMdVertex* vertex : vertices)
    boxes.pushBack(vertex->getExtents());
  KvArray<KvGeBoxPair> pairs;
  kvgeFindOverlappingBoxPairs(boxes, boxes, pairs, processor.settings.tolerance.equalPoint);
  std::map<int32_t, std::vector<int32_t>> neighbours;
  for (const KvGeBoxPair& pair : pairs) {
    if (pair.first == pair.second) continue;
    neighbours[pair.first].push_back(pair.second);
    neighbours[pair.second].push_back(pair.first);
  }
  std::vector<bool> visited(size_t(vertices.length()), false);
  for (auto& [index, list] : neighbours) {
    if (visited[size_t(index)]) continue;
    visited[size_t(index)] = true;
    KvMdVertex* target = vertices[index];
    if (!onBody(target, body)) continue;
    for (int32_t other : list) {
      if (visited[size_t(other)]) continue;
      visited[size_t(other)] = true;
      KvMdVertex* vertex = vertices[other];
      if (!onBody(vertex, body)) continue;
      const KvArray<KvMdEdge*> edges = vertex->incidentEdges;
      for (KvMdEdge* edge : edges)
        if (edge) moveEdgeEnds(edge, vertex, target);
      vertex->incidentEdges.clear();
      kvmdUnlinkTopology(vertex, kMdUnlinkAll);
    }
  }
  return eOk;
}

namespace {

bool curvesCoincide(const KvMdEdge& a, const KvMdEdge& b, const KvGeTolerance& tol) {
  if (!a.curve3d || !b.curve3d) return false;
  if (!a.domain.isBounded() || !b.domain.isBounded()) return false;
  KvGeStackAllocator arena;
  try {
    const KvGeCurvePiece pieceA(*a.curve3d, KvGeRange{a.domain.lowerBound, a.domain.upperBound},
                                &arena, false);
    const KvGeCurvePiece pieceB(*b.curve3d, KvGeRange{b.domain.lowerBound, b.domain.upperBound},
                                &arena, false);
    return kvgeCurvePiecesCoincide(pieceA, *a.curve3d, pieceB, *b.curve3d, tol, 1e-9, 5, true) != 0;
  } catch (const KvError&) {
    // A curve that cannot be cut to its own domain matches nothing.
    return false;
  }
}

// The coedge's slot once it belongs to the kept edge: the other one when the two edges run
// between their vertices in opposite directions.
int32_t slotOnKept(int32_t side, bool crossed) { return crossed ? 1 - side : side; }

void fuseInto(KvMdEdge& kept, KvMdEdge& gone, bool crossed) {
  for (const KvMdCopair& pair : gone.copairs) {
    const bool have0 = pair[0] != nullptr, have1 = pair[1] != nullptr;
    if (!have0 && !have1) continue;
    KvMdCopair moved;
    for (int32_t side = 0; side < 2; ++side)
      if (pair[side]) moved[slotOnKept(side, crossed)] = pair[side];
    if (have0 != have1) {
      const int32_t side = have0 ? 0 : 1;
      const int32_t slot = slotOnKept(side, crossed);
      KvMdCoedge* coedge = pair[side];
      // A pair of the kept edge holding one coedge takes this one when its free slot is the
      // one this coedge runs in: a pair on the same face first (a seam), else any. Requiring
      // the same face alone would leave a solid's edge fused from two copies with two half
      // pairs, its shell no longer closed.
      const KvMdFace* face = coedge->owningFace();
      int32_t target = -1;
      for (int32_t p = 0; p < kept.copairs.length(); ++p) {
        const KvMdCopair& candidate = kept.copairs[p];
        if (candidate[slot] != nullptr || candidate[1 - slot] == nullptr) continue;
        if (face && candidate[1 - slot]->owningFace() == face) {
          target = p;
          break;
        }
        if (target < 0) target = p;
      }
      const bool placed = target >= 0;
      if (placed) kept.copairs.writableAt(target)[slot] = coedge;
      if (placed) continue;
    }
    kept.copairs.pushBack(moved);
  }
  for (const KvMdCopair& pair : gone.copairs)
    for (KvMdCoedge* coedge : pair.coedges)
      if (coedge && coedge->edge == &gone) coedge->edge = &kept;
  gone.copairs.clear();
  for (KvMdVertex* vertex : {gone.start, gone.end}) {
    if (!vertex) continue;
    kvmdRemoveValueFrom(vertex->incidentEdges, 0, &gone);
    kvmdAppendUnique(vertex->incidentEdges, &kept);
  }
  gone.start = gone.end = nullptr;
  kvmdUnlinkTopology(&gone, kMdUnlinkAll);
  kept.invalidate(kMdCacheEdgeExtents | kMdCacheEdgeCurve);
}

}  // namespace

KvResult kvmdFuseEqualEdges(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body) return eOk;
  const KvGeTolerance tol = processor.settings.tolerance;
  const KvArray<KvMdEdge*> edges = body->collectEdges();
  KvArray<KvGeExtents3d> boxes;
  boxes.reserve(edges.length());
  for (const KvMdEdge* edge : edges)
    boxes.pushBack(edge->getExtents());
  KvArray<KvGeBoxPair> pairs;
  kvgeFindOverlappingBoxPairs(boxes, boxes, pairs, tol.equalPoint);
  for (const KvGeBoxPair& pair : pairs) {
    if (pair.first == pair.second) continue;
    KvMdEdge* kept = edges[pair.first];
    KvMdEdge* gone = edges[pair.second];
    if (!onBody(kept, body) || !onBody(gone, body)) continue;
    if (!kept->start || !kept->end || !gone->start || !gone->end) continue;
    const bool same = kept->start == gone->start && kept->end == gone->end;
    const bool crossed = kept->start == gone->end && kept->end == gone->start;
    if (!same && !crossed) continue;
    if (!curvesCoincide(*kept, *gone, tol)) continue;
    // A closed edge meets its partner both ways; it keeps its slots.
    fuseInto(*kept, *gone, crossed && !same);
  }
  return eOk;
}
