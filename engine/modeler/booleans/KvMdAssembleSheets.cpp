// The results of the booleans in which a sheet takes part, built inside body 0: the kept faces of
// a sheet cut by a solid, and the assembly without component selection that moves body 1's
// chosen faces into body 0 and joins them along the intersection.
//
// Sets and maps here are insertion ordered or only looked up: what is built follows the faces'
// order in their bodies and the graph maps' insertion order, never pointer values.

#include "KvError.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceComponents.h"
#include "KvMdFaceQueries.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSheetResultSupport.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyMerger.h"

namespace {

using kvmdsheetresult::boundedInterval;
using kvmdsheetresult::ForeignGeometry;

constexpr uint32_t kUnlinkWhole =
    kMdUnlinkOwnUp | kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;
// An edge keeps its coedges' links for the faces that still use it.
constexpr uint32_t kUnlinkEdgeBelow = kMdUnlinkUpToIt | kMdUnlinkOwnDown | kMdUnlinkDownToIt;

[[noreturn]] void modelingFailure(const char* text) {
  throw KvError(eGeneralModelingFailure, text);
}

// An insertion-ordered list without repeats that elements can leave.
template <class T>
class OrderedSet {
 public:
  explicit OrderedSet(int32_t room = 1) : members_(room), gone_(1) {}
  bool add(T* element) {
    if (!element || !members_.insert(element)) return false;
    order_.pushBack(element);
    return true;
  }
  void drop(const T* element) {
    if (element && members_.contains(element)) gone_.insert(element);
  }
  bool contains(const T* element) const {
    return members_.contains(element) && !gone_.contains(element);
  }
  KvArray<T*> remaining() const {
    KvArray<T*> left;
    for (T* element : order_)
      if (!gone_.contains(element)) left.pushBack(element);
    return left;
  }

 private:
  KvArray<T*> order_;
  KvMdPtrHashSet members_;
  KvMdPtrHashSet gone_;
};

// A shell of free edges for each chain of connected edges, in a complex of its own; the edges
// leave whatever still held them.
void appendWireComplexes(KvMdTopologyFactory& factory, const KvArray<KvMdEdge*>& edges,
                         KvArray<KvMdShell*>* shells, KvArray<KvMdComplex*>* complexes) {
  KvArray<KvMdEdgeComponent> chains;
  kvmdEdgeComponents(edges, chains);
  for (const KvMdEdgeComponent& chain : chains) {
    for (KvMdEdge* edge : chain.edges)
      kvmdUnlinkTopology(edge, kMdUnlinkOwnUp);
    KvMdShell* shell = factory.createShellFromFreeEdges(chain.edges);
    if (shells) shells->pushBack(shell);
    if (complexes) complexes->pushBack(factory.createComplexFromShell(shell));
  }
}

KvMdShell* freeVertexShell(KvMdTopologyFactory& factory, const KvArray<KvMdVertex*>& vertices) {
  for (KvMdVertex* vertex : vertices)
    kvmdUnlinkTopology(vertex, kMdUnlinkOwnUp);
  return factory.createShellFromFreeVertices(vertices);
}

// Points every reference of the edge from one vertex to the other and lists the edge at it.
void repointEdge(KvMdEdge* edge, const KvMdVertex* from, KvMdVertex* to) {
  if (edge->start == from) edge->start = to;
  if (edge->end == from) edge->end = to;
  kvmdAppendUnique(to->incidentEdges, edge);
}

}  // namespace

bool KvMdBooleanBodyModifier::assembleSheetSolid(int32_t operation) {
  const KvMdBooleanSettings& settings = m_boolean->settings();

  for (KvMdFace* face : m_faces)
    if (m_keptFaces.valueOr(face, false)) m_copiedFaces.pushBack(face);

  // Where the two bodies merely touch: wire and point complexes, first in the result.
  KvArray<KvMdComplex*> complexes;
  KvMdPtrHashSet sharedEdges(1), sharedVertices(1);
  if (operation == 2 && settings.nonRegularized) {
    KvArray<KvMdEdge*> edges;
    KvArray<KvMdVertex*> vertices;
    collectFreeIntersectionTopology(edges, vertices);
    for (KvMdEdge* edge : edges) {
      sharedEdges.insert(edge);
      sharedVertices.insert(edge->start);
      sharedVertices.insert(edge->end);
    }
    for (KvMdVertex* vertex : vertices)
      sharedVertices.insert(vertex);
    appendWireComplexes(m_factory, edges, nullptr, &complexes);
    if (!vertices.isEmpty())
      complexes.pushBack(m_factory.createComplexFromShell(freeVertexShell(m_factory, vertices)));
  }
  const bool wiresOrPoints = !complexes.isEmpty();

  const KvArray<KvMdComplex*> old = m_body->complexes;
  for (KvMdComplex* complex : old) {
    if (!complex) continue;
    const KvArray<KvMdShell*> shells = complex->shells;
    for (KvMdShell* shell : shells)
      if (shell) kvmdUnlinkTopology(shell, kUnlinkWhole);
    kvmdUnlinkTopology(complex, kUnlinkWhole);
  }

  for (KvMdBooleanBodyModifier* m : {this, m_partner}) {
    const bool solid = m != this;
    for (KvMdFace* face : m->m_faces)
      if (face && (solid || !m->m_keptFaces.valueOr(face, false)))
        kvmdUnlinkTopology(face, kUnlinkWhole);
    for (KvMdEdge* edge : m->m_edges)
      if (edge && (solid || !m->m_keptEdges.valueOr(edge, false)) && !sharedEdges.contains(edge))
        kvmdUnlinkTopology(edge, kUnlinkEdgeBelow);
    for (KvMdVertex* vertex : m->m_vertices)
      if (vertex && (solid || !m->m_keptVertices.valueOr(vertex, false)) &&
          !sharedVertices.contains(vertex))
        kvmdUnlinkTopology(vertex, kUnlinkWhole);
  }

  KvArray<KvMdFaceComponent> components;
  KvMdUniquePtrArray noStops(1);
  KvMdPtrHashMap noOverlaps(1);
  kvmdFindFaceComponents(m_copiedFaces, noStops, noOverlaps, components);
  for (const KvMdFaceComponent& component : components) {
    for (KvMdFace* face : component.faces)
      face->shell = nullptr;
    complexes.pushBack(m_factory.createComplexFromShell(m_factory.createShell(component.faces)));
  }

  KvMdBody::setComplexes(m_body, complexes);
  // The driver forced input 0 to count as a sheet; a result with wires or points is no longer
  // one, and validating it as a sheet would refuse it for its shells without faces.
  if (wiresOrPoints) m_body->invalidateCaches(kMdCacheBodyType);
  return true;
}

void KvMdBooleanBodyModifier::assembleResult(bool copy) {
  const KvMdBooleanSettings& settings = m_boolean->settings();
  const int32_t op = settings.operation;
  const bool nonRegularized = settings.nonRegularized;
  KvMdBooleanBodyModifier& partner = *m_partner;

  // Result faces of body 0, then of body 1 (a union only).
  KvArray<KvMdFace*> resultFaces;
  KvMdPtrHashSet inResult(1);
  auto keepFace = [&](KvMdFace* face) {
    if (!inResult.insert(face)) return;
    resultFaces.pushBack(face);
    face->shell = nullptr;
  };
  m_faces = m_body->collectFaces();
  for (KvMdFace* face : m_faces) {
    auto* coincident = m_overlapPartners.lookupAs<KvMdFace>(face);
    if (coincident) {
      if (!copy) face->attribs.mergeFrom(coincident->attribs);
      if (op != 1) keepFace(face);
    } else if (op != 2) {
      keepFace(face);
    }
  }
  partner.m_faces = partner.m_body->collectFaces();
  KvArray<KvMdFace*> partnerFaces;
  KvMdPtrHashSet partnerResult(1);
  if (op == 0)
    for (KvMdFace* face : partner.m_faces)
      if (!partner.m_overlapPartners.lookup(face)) {
        keepFace(face);
        partnerFaces.pushBack(face);
        partnerResult.insert(face);
      }

  if (copy)
    for (KvMdBooleanBodyModifier* m : {this, m_partner}) {
      m->m_edges = m->m_body->collectEdges();
      m->m_vertices = m->m_body->collectVertices();
    }
  // Each element made for the result to the element of body 1 it replaces.
  KvMdPtrHashMap copies(copy ? partner.m_faces.length() + 3 * partner.m_edges.length() +
                                   partner.m_vertices.length()
                             : 1);

  // Elements the two bodies share at graph points and along graph curves.
  KvArray<KvMdVertex*> sharedOwnVertices, sharedPartnerVertices;
  OrderedSet<KvMdVertex> vertexCandidates;
  KvMdPtrHashSet sharedPartner(1);
  m_pointVertices.compact();
  for (const KvMdPtrHashMap::Pair& entry : m_pointVertices.pairs()) {
    auto* v = static_cast<KvMdVertex*>(entry.value);
    if (!v) modelingFailure("vert0 is NULL");
    auto* w = partner.m_pointVertices.lookupAs<KvMdVertex>(entry.key);
    if (!w) continue;
    sharedOwnVertices.pushBack(v);
    sharedPartnerVertices.pushBack(w);
    sharedPartner.insert(w);
    vertexCandidates.add(v);
    if (!copy) v->attribs.mergeFrom(w->attribs);
  }
  KvArray<KvMdEdge*> sharedOwnEdges, sharedPartnerEdges;
  OrderedSet<KvMdEdge> edgeCandidates;
  m_curveEdges.compact();
  for (const KvMdPtrHashMap::Pair& entry : m_curveEdges.pairs()) {
    auto* e = static_cast<KvMdEdge*>(entry.value);
    auto* f = partner.m_curveEdges.lookupAs<KvMdEdge>(entry.key);
    // A curve without an edge on either side shares nothing.
    if (!e || !f) continue;
    sharedOwnEdges.pushBack(e);
    sharedPartnerEdges.pushBack(f);
    sharedPartner.insert(f);
    edgeCandidates.add(e);
    if (!copy) e->attribs.mergeFrom(f->attribs);
  }

  // Body 1's own vertices and edges, re-created in body 0 for a union.
  KvArray<KvMdVertex*> ownPartnerVertices;
  KvArray<KvMdEdge*> ownPartnerEdges;
  if (op == 0) {
    partner.m_vertices = partner.m_body->collectVertices();
    partner.m_edges = partner.m_body->collectEdges();
    for (KvMdVertex* vertex : partner.m_vertices)
      if (!sharedPartner.contains(vertex)) ownPartnerVertices.pushBack(vertex);
    for (KvMdEdge* edge : partner.m_edges)
      if (!sharedPartner.contains(edge)) ownPartnerEdges.pushBack(edge);
  }

  ForeignGeometry geometry(partnerFaces.length() + ownPartnerEdges.length() + 1);
  auto recordCopy = [&](KvMdTopology* made, KvMdTopology* source) {
    if (copy)
      copies.insert(made) = source;
    else
      source->attribs.moveTransferable(made->attribs);
  };

  for (int32_t i = 0; i < sharedPartnerVertices.length(); ++i) {
    KvMdVertex* w = sharedPartnerVertices[i];
    KvMdVertex* v = sharedOwnVertices[i];
    const KvArray<KvMdEdge*> edges = w->incidentEdges;
    for (KvMdEdge* edge : edges)
      if (edge && (op == 0 || sharedPartner.contains(edge))) repointEdge(edge, w, v);
    kvmdUnlinkTopology(w, kUnlinkWhole);
  }
  for (KvMdVertex* old : ownPartnerVertices) {
    KvMdVertex* made = m_factory.createVertex(old->point);
    recordCopy(made, old);
    const KvArray<KvMdEdge*> edges = old->incidentEdges;
    for (KvMdEdge* edge : edges)
      if (edge) repointEdge(edge, old, made);
    kvmdUnlinkTopology(old, kUnlinkWhole);
  }

  // Every coedge of a body 1 result face on the old edge moves to a new coedge on the target.
  auto moveCoedges = [&](KvMdEdge* old, KvMdEdge* target, bool opposite) {
    KvArray<KvMdCoedge*> users;
    for (const KvMdCopair& pair : old->copairs)
      for (int32_t side = 0; side < 2; ++side)
        if (pair[side]) users.pushBack(pair[side]);
    for (KvMdCoedge* coedge : users) {
      KvMdFace* face = coedge->owningFace();
      if (!face) modelingFailure("Face is NULL!");
      if (!partnerResult.contains(face)) continue;
      const int32_t slot = coedge->isSecondInCopair() != opposite ? 1 : 0;
      // An open side of the domain is closed far out: the factory refuses an infinite coedge.
      KvMdCoedge* made = m_factory.createCoedge(target, slot, geometry.own(coedge->curve2d, true),
                                                coedge->reversed, boundedInterval(coedge->domain));
      if (copy) copies.insert(made) = coedge;
      kvmdReplaceCoedge(coedge, coedge->loop, KvArray<KvMdCoedge*>{made});
      kvmdUnlinkTopology(coedge, kUnlinkWhole);
    }
    kvmdUnlinkTopology(old, kUnlinkWhole);
  };
  for (int32_t i = 0; i < sharedPartnerEdges.length(); ++i) {
    KvMdEdge* e = sharedOwnEdges[i];
    KvMdEdge* f = sharedPartnerEdges[i];
    moveCoedges(f, e, kvmdEdgesRunOpposite(*e, *f));
  }
  for (KvMdEdge* old : ownPartnerEdges) {
    KvMdEdge* made = m_factory.createEdge(geometry.own(old->curve3d, true), old->reversed,
                                          old->domain, old->start, old->end);
    recordCopy(made, old);
    moveCoedges(old, made, false);
  }

  // Body 1's result faces, rebuilt on their new coedges at the end of the result faces.
  if (op == 0 && !partnerFaces.isEmpty()) {
    KvMdPtrHashSet replaced(partnerFaces.length());
    KvArray<KvMdFace*> rebuilt;
    for (KvMdFace* old : partnerFaces) {
      KvArray<KvMdLoop*> loops;
      const KvArray<KvMdLoop*> oldLoops = old->loops;
      for (KvMdLoop* loop : oldLoops) {
        if (!loop) modelingFailure("NULL loop");
        const KvArray<KvMdCoedge*> coedges = loop->coedges;
        kvmdUnlinkTopology(loop, kMdUnlinkDownToIt);
        loops.pushBack(m_factory.createLoop(coedges));
        kvmdUnlinkTopology(loop, kUnlinkWhole);
      }
      for (KvMdLoop* loop : loops)
        loop->face = nullptr;
      // The face keeps its wrap flag: a face that goes round its surface without a seam edge
      // has loops open in the parameter plane, and without the flag its region falls apart.
      KvMdFace* made = m_factory.createFace(geometry.own(old->surface, true), old->reversed, loops,
                                            old->seamless);
      recordCopy(made, old);
      replaced.insert(old);
      rebuilt.pushBack(made);
      kvmdUnlinkTopology(old, kUnlinkWhole);
    }
    KvArray<KvMdFace*> faces;
    faces.reserve(resultFaces.length());
    for (KvMdFace* face : resultFaces)
      if (!replaced.contains(face)) faces.pushBack(face);
    faces.appendArray(rebuilt);
    resultFaces = faces;
  }

  // Which edges the result faces use, and which result faces meet at them.
  KvArray<KvMdCoedge*> used;
  KvMdPtrHashSet usedCoedges(1), usedEdges(1);
  KvArray<KvMdEdge*> usedEdgeList;
  for (KvMdFace* face : resultFaces)
    for (const KvMdLoop* loop : face->loops) {
      if (!loop) modelingFailure("NULL loop");
      for (KvMdCoedge* coedge : loop->coedges) {
        if (!coedge) modelingFailure("Coedge is NULL!");
        if (!coedge->edge) modelingFailure("Edge is NULL!");
        used.pushBack(coedge);
        usedCoedges.insert(coedge);
        if (usedEdges.insert(coedge->edge)) usedEdgeList.pushBack(coedge->edge);
      }
    }
  // A non-regularized result keeps the shared edges no face uses as wires, but every other
  // unused edge must go all the same: left linked, it stays in the edge lists of the wires' and
  // points' vertices after the clean-up has deleted it with the rest of the leftover storage.
  if (!usedEdgeList.isEmpty() || nonRegularized) {
    KvMdPtrHashSet sharedOwn(sharedOwnEdges.length());
    for (KvMdEdge* edge : sharedOwnEdges)
      sharedOwn.insert(edge);
    for (KvMdEdge* edge : m_edges)
      if (edge && !usedEdges.contains(edge) && !(nonRegularized && sharedOwn.contains(edge)))
        kvmdUnlinkTopology(edge, kUnlinkWhole);
  }
  KvMdPtrSetMap neighbours;
  for (KvMdCoedge* coedge : used) {
    KvMdEdge* edge = coedge->edge;
    if (!edge) modelingFailure("Edge is NULL!");
    if (op == 2) {
      edgeCandidates.drop(edge);
      vertexCandidates.drop(edge->start);
      vertexCandidates.drop(edge->end);
    }
    KvMdFace* face = coedge->owningFace();
    KvArray<KvMdCoedge*> others;
    for (const KvMdCopair& pair : edge->copairs)
      for (int32_t side = 0; side < 2; ++side)
        if (pair[side] && pair[side] != coedge) others.pushBack(pair[side]);
    for (KvMdCoedge* other : others) {
      if (!usedCoedges.contains(other)) {
        kvmdUnlinkTopology(other, kUnlinkWhole);
        continue;
      }
      KvMdFace* otherFace = other->owningFace();
      if (!face || !otherFace) modelingFailure("Face is NULL!");
      if (otherFace != face) kvmdLinkNeighbours(neighbours, face, otherFace);
    }
  }

  // One shell per connected group of result faces.
  KvArray<KvMdShell*> shells;
  KvMdPtrHashSet nodes(resultFaces.length());
  for (KvMdFace* face : resultFaces)
    nodes.insert(face);
  for (const KvArray<const void*>& group : kvmdConnectedGroups(nodes, neighbours)) {
    KvArray<KvMdFace*> faces;
    for (const void* node : group)
      if (!partner.m_overlapPartners.lookup(node))
        faces.pushBack(const_cast<KvMdFace*>(static_cast<const KvMdFace*>(node)));
    // A group of nothing but overlap faces makes no shell: a shell without faces is no sheet.
    if (faces.isEmpty()) continue;
    for (KvMdFace* face : faces)
      face->shell = nullptr;
    shells.pushBack(m_factory.createShell(faces));
  }

  // A non-regularized intersection keeps where the bodies merely touch.
  const int32_t faceShells = shells.length();
  if (op == 2 && nonRegularized) {
    const KvArray<KvMdEdge*> wires = edgeCandidates.remaining();
    for (KvMdEdge* edge : wires) {
      vertexCandidates.drop(edge->start);
      vertexCandidates.drop(edge->end);
    }
    appendWireComplexes(m_factory, wires, &shells, nullptr);
    const KvArray<KvMdVertex*> points = vertexCandidates.remaining();
    if (!points.isEmpty()) shells.pushBack(freeVertexShell(m_factory, points));
  }

  KvArray<KvMdComplex*> complexes;
  if (!shells.isEmpty()) complexes.pushBack(m_factory.createComplex(shells));
  m_body->complexes.clear();
  KvMdBody::setComplexes(m_body, complexes);
  // As in assembleSheetSolid: wires or points make the result something other than a sheet.
  if (shells.length() > faceShells) m_body->invalidateCaches(kMdCacheBodyType);

  if (copy)
    markResultElements(m_body->collectFaces(), m_body->collectEdges(), m_body->collectVertices(),
                       copies);
}
