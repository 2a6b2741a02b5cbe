// The boolean of two sheets: faces of both split sheets chosen by the operation and by their
// coincident partners, rebuilt in body 0's storage as new topology, one complex per connected,
// consistently oriented set of faces. The old topology stays in the storage, out of the body.
//
// Every map here is only looked up; the order of everything built comes from the faces' order
// in their bodies and the loops' order in their faces, never from where the heap put an element.

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceComponents.h"
#include "KvMdFaceQueries.h"
#include "KvMdSheetResultSupport.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"

namespace {

using kvmdsheetresult::boundedInterval;
using kvmdsheetresult::ForeignGeometry;

[[noreturn]] void modelingFailure(const char* text) {
  throw KvError(eGeneralModelingFailure, text);
}

// Whether a face of body index `side` takes part in the result of op, given whether it has a
// coincident face in the other sheet.
bool selectedForSheets(int32_t op, int32_t side, bool coincident) {
  switch (op) {
    case 0:
      return side == 0 || !coincident;
    case 1:
      return side == 0 && !coincident;
    case 2:
      return side == 0 && coincident;
    default:
      return false;
  }
}

// Body 1 hands its attributes over; body 0's stay where they are and the new element gets
// copies.
void passAttributes(KvMdTopology* from, KvMdTopology* to, bool fromBody1) {
  if (fromBody1)
    from->attribs.moveTransferable(to->attribs);
  else
    to->attribs.assignCopies(from->attribs);
}

// What the rebuild of the selected faces shares across all sets: old elements to their new
// counterparts, and the identification of body 1's intersection edges and vertices with body
// 0's.
class SheetRebuild {
 public:
  SheetRebuild(KvMdBooleanBodyModifier& modifier, const KvMdPtrHashSet& body1Elements, int32_t room)
      : modifier_(modifier),
        body1_(body1Elements),
        geometry_(room),
        newVertices_(room),
        newEdges_(room),
        edgeToBody0_(room),
        vertexToBody0_(room) {}

  void identifyEdge(KvMdEdge* body1Edge, KvMdEdge* body0Edge) {
    edgeToBody0_.insert(body1Edge) = body0Edge;
  }
  void identifyVertex(KvMdVertex* body1Vertex, KvMdVertex* body0Vertex) {
    vertexToBody0_.insert(body1Vertex) = body0Vertex;
  }

  // The new coedge for c of a face turned over when flip is set.
  KvMdCoedge* rebuildCoedge(KvMdCoedge* c, bool flip) {
    KvMdEdge* edge = c->edge;
    if (!edge) modelingFailure("Edge is NULL!");
    if (KvMdEdge* own = edgeToBody0_.lookupAs<KvMdEdge>(edge)) edge = own;
    KvMdEdge* rebuilt = newEdge(edge);
    const bool fromBody1 = body1_.contains(c);
    const int32_t side = c->isSecondInCopair() != flip ? 1 : 0;
    // Edges and coedges keep no tolerance and no surface periods of their own here (the face's
    // surface gives the periods), so the new coedge takes neither, and no period shift.
    return modifier_.m_factory.createCoedge(rebuilt, side, geometry_.own(c->curve2d, fromBody1),
                                            c->reversed != flip, boundedInterval(c->domain));
  }

  KvGeSurface* surfaceOf(KvMdFace* face) {
    return geometry_.own(face->surface, body1_.contains(face));
  }

 private:
  KvMdVertex* newVertex(KvMdVertex* vertex) {
    if (!vertex) modelingFailure("pVert is NULL");
    if (KvMdVertex* own = vertexToBody0_.lookupAs<KvMdVertex>(vertex)) vertex = own;
    if (KvMdVertex* made = newVertices_.lookupAs<KvMdVertex>(vertex)) return made;
    KvMdVertex* made = modifier_.m_factory.createVertex(vertex->point);
    // The old vertex leaves the body with its face; what it carries goes with the new one.
    passAttributes(vertex, made, body1_.contains(vertex));
    newVertices_.insert(vertex) = made;
    return made;
  }

  KvMdEdge* newEdge(KvMdEdge* edge) {
    if (KvMdEdge* made = newEdges_.lookupAs<KvMdEdge>(edge)) return made;
    KvMdVertex* start = newVertex(edge->start);
    KvMdVertex* end = newVertex(edge->end);
    const bool fromBody1 = body1_.contains(edge);
    KvMdEdge* made =
        modifier_.m_factory.createEdge(geometry_.own(edge->curve3d, fromBody1), edge->reversed,
                                       boundedInterval(edge->domain), start, end);
    passAttributes(edge, made, fromBody1);
    newEdges_.insert(edge) = made;
    return made;
  }

  KvMdBooleanBodyModifier& modifier_;
  const KvMdPtrHashSet& body1_;
  ForeignGeometry geometry_;
  KvMdPtrHashMap newVertices_;
  KvMdPtrHashMap newEdges_;
  KvMdPtrHashMap edgeToBody0_;
  KvMdPtrHashMap vertexToBody0_;
};

// Turns the edge round in place: the same curve run the other way, so its coedges change
// slots.
void turnEdgeRound(KvMdEdge* edge) {
  edge->reversed = !edge->reversed;
  std::swap(edge->start, edge->end);
  for (int32_t i = 0; i < edge->copairs.length(); ++i) {
    KvMdCopair& pair = edge->copairs.writableAt(i);
    std::swap(pair[0], pair[1]);
  }
}

}  // namespace

KvMdFace* KvMdBooleanBodyModifier::createFaceFromLoops(
    KvMdShell* shell, KvGeSurface* surface, bool reversed,
    const KvArray<KvArray<KvMdCoedge*>>& coedgeLists, bool wrap) {
  KvArray<KvMdLoop*> loops;
  loops.reserve(coedgeLists.length());
  for (const KvArray<KvMdCoedge*>& list : coedgeLists) {
    for (KvMdCoedge* coedge : list)
      kvmdUnlinkTopology(coedge, kMdUnlinkOwnUp);
    loops.pushBack(m_factory.createLoop(list));
  }
  KvMdFace* face = m_factory.createFace(surface, reversed, loops, wrap);
  m_factory.addFaceToShell(face, shell);
  return face;
}

void KvMdBooleanBodyModifier::combineSheets(int32_t operation) {
  KvMdBooleanBodyModifier& partner = *m_partner;

  // Face selection.
  KvArray<KvMdFace*> selected;
  std::map<const KvMdFace*, bool> unvisited;
  for (KvMdBooleanBodyModifier* m : {this, m_partner}) {
    m->m_faces = m->m_body->collectFaces();
    for (KvMdFace* face : m->m_faces) {
      auto* coincident = m->m_overlapPartners.lookupAs<KvMdFace>(face);
      if (!selectedForSheets(operation, m->m_bodyIndex, coincident != nullptr)) continue;
      if (m == this && coincident) face->attribs.mergeFrom(coincident->attribs);
      selected.pushBack(face);
      unvisited.emplace(face, false);
    }
  }

  // What belongs to body 1, for the attribute rule and the geometry it must not share.
  partner.m_edges = partner.m_body->collectEdges();
  const KvArray<KvMdVertex*> body1Vertices = partner.m_body->collectVertices();
  const KvArray<KvMdCoedge*> body1Coedges = partner.m_body->collectCoedges();
  KvMdPtrHashSet body1(partner.m_faces.length() + partner.m_edges.length() +
                       body1Vertices.length() + body1Coedges.length());
  for (KvMdFace* face : partner.m_faces)
    body1.insert(face);
  for (KvMdEdge* edge : partner.m_edges)
    body1.insert(edge);
  for (KvMdVertex* vertex : body1Vertices)
    body1.insert(vertex);
  for (KvMdCoedge* coedge : body1Coedges)
    body1.insert(coedge);

  SheetRebuild rebuild(*this, body1, selected.length() * 4 + 4);

  // Edge identification: every intersection edge of body 0 has its counterpart in body 1, which
  // from now on runs the same way.
  std::map<const KvMdEdge*, KvMdEdge*> body0ToBody1, body1ToBody0;
  m_curveEdges.compact();
  for (const KvMdPtrHashMap::Pair& entry : m_curveEdges.pairs()) {
    auto* e = static_cast<KvMdEdge*>(entry.value);
    // A curve that left no edge in body 0 has nothing to be joined to, whatever body 1 holds.
    if (!e) continue;
    // A curve whose partner entry holds no edge has no counterpart either: there is nothing to
    // join body 0's edge to.
    auto* f = partner.m_curveEdges.lookupAs<KvMdEdge>(entry.key);
    if (!f) modelingFailure("There is no pair intersection edge");
    body0ToBody1[e] = f;
    body1ToBody0[f] = e;
    rebuild.identifyEdge(f, e);
    e->attribs.mergeFrom(f->attribs);
    if (kvmdEdgesRunOpposite(*e, *f)) turnEdgeRound(f);
  }

  // Vertex identification. Body 1's vertex leaves with its faces, so what it carries joins
  // body 0's, as an identified edge's does.
  m_pointVertices.compact();
  for (const KvMdPtrHashMap::Pair& entry : m_pointVertices.pairs()) {
    if (partner.m_pointVertices.findSlot(entry.key).notFound)
      modelingFailure("There is no pair intersection vertex");
    auto* v = static_cast<KvMdVertex*>(entry.value);
    auto* w = partner.m_pointVertices.lookupAs<KvMdVertex>(entry.key);
    // An entry without a vertex on one side identifies nothing: no vertex is made one.
    if (!v || !w) continue;
    rebuild.identifyVertex(w, v);
    v->attribs.mergeFrom(w->attribs);
  }

  // Grouping into consistently oriented connected sets, in the order of their first faces.
  KvArray<KvArray<KvMdOrientedFace>> sets;
  kvmdOrientedFaceComponents(selected, unvisited, body0ToBody1, body1ToBody0, sets);

  // Construction. The cut coedges that a rebuilt coedge replaces, by position.
  std::unordered_map<const KvMdCoedge*, std::vector<int32_t>> cutPositions;
  for (int32_t i = 0; i < m_cutCoedges.length(); ++i)
    cutPositions[m_cutCoedges[i]].push_back(i);
  KvArray<KvMdComplex*> complexes;
  complexes.reserve(sets.length());
  for (const KvArray<KvMdOrientedFace>& set : sets) {
    KvMdShell* shell = m_factory.createEmptyShell();
    shell->faces.reserve(set.length());
    complexes.pushBack(m_factory.createComplexFromShell(shell));
    for (const KvMdOrientedFace& member : set) {
      KvMdFace* face = member.face;
      const bool flip = member.reversed;
      KvArray<KvArray<KvMdCoedge*>> lists;
      lists.reserve(face->loops.length());
      for (const KvMdLoop* loop : face->loops) {
        if (!loop) modelingFailure("NULL loop");
        KvArray<KvMdCoedge*> list;
        const int32_t n = loop->coedges.length();
        list.reserve(n);
        for (int32_t k = 0; k < n; ++k) {
          KvMdCoedge* old = loop->coedges[flip ? n - 1 - k : k];
          if (!old) modelingFailure("Coedge is NULL!");
          KvMdCoedge* made = rebuild.rebuildCoedge(old, flip);
          const auto cut = cutPositions.find(old);
          if (cut != cutPositions.end())
            for (int32_t i : cut->second)
              m_cutCoedges.writableAt(i) = made;
          list.pushBack(made);
        }
        lists.pushBack(list);
      }
      KvMdFace* made = createFaceFromLoops(shell, rebuild.surfaceOf(face), face->reversed != flip,
                                           lists, face->seamless);
      passAttributes(face, made, body1.contains(face));
    }
  }

  KvMdBody::setComplexes(m_body, complexes);
}
