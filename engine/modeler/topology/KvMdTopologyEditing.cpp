#include "KvMdTopologyEditing.h"

#include <memory>
#include <string>
#include <utility>

#include "KvGePlane.h"
#include "KvMdBodyStorage.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

[[noreturn]] void refuse(const char* text) { throw KvError(eInvalidInput, text); }

[[noreturn]] void refuseNamed(const char* text, const char* name) {
  std::string message(text);
  message += " (";
  message += name ? name : "";
  message += ')';
  throw KvError(eInvalidInput, message.c_str());
}

template <class T, class U>
void nullIfNames(T*& link, const U* element) {
  if (link == element) link = nullptr;
}

void unlinkVertex(KvMdVertex* v, uint32_t flags) {
  if (v->shell) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(v->shell->freeVertices, 0, v);
    if (flags & kMdUnlinkOwnUp) v->shell = nullptr;
  }
  if (flags & kMdUnlinkUpToIt)
    for (KvMdEdge* e : v->incidentEdges)
      if (e) {
        nullIfNames(e->start, v);
        nullIfNames(e->end, v);
      }
  if (flags & kMdUnlinkOwnUp) v->incidentEdges.clear();
}

void unlinkEdge(KvMdEdge* e, uint32_t flags) {
  if (e->shell) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(e->shell->freeEdges, 0, e);
    if (flags & kMdUnlinkOwnUp) e->shell = nullptr;
  }
  if (flags & (kMdUnlinkOwnUp | kMdUnlinkUpToIt))
    for (int32_t i = 0; i < e->copairs.length(); ++i)
      for (int32_t side = 0; side < 2; ++side) {
        KvMdCoedge* member = e->copairs[i][side];
        if (!member) continue;
        if ((flags & kMdUnlinkUpToIt) && member->edge == e) member->edge = nullptr;
        if (flags & kMdUnlinkOwnUp) e->copairs.writableAt(i)[side] = nullptr;
      }
  for (KvMdVertex** end : {&e->start, &e->end}) {
    if (!*end) continue;
    if (flags & kMdUnlinkDownToIt) kvmdRemoveValueFrom((*end)->incidentEdges, 0, e);
    if (flags & kMdUnlinkOwnDown) *end = nullptr;
  }
  if (flags & kMdUnlinkGeometry) e->curve3d = nullptr;
}

void unlinkCoedge(KvMdCoedge* c, uint32_t flags) {
  if (c->loop) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(c->loop->coedges, 0, c);
    if (flags & kMdUnlinkOwnUp) c->loop = nullptr;
  }
  if ((flags & kMdUnlinkDownToIt) && c->edge)
    for (int32_t i = 0; i < c->edge->copairs.length(); ++i)
      for (int32_t side = 0; side < 2; ++side)
        if (c->edge->copairs[i][side] == c) c->edge->copairs.writableAt(i)[side] = nullptr;
  if (flags & kMdUnlinkOwnDown) c->edge = nullptr;
  if (flags & kMdUnlinkGeometry) c->curve2d = nullptr;
}

void unlinkLoop(KvMdLoop* l, uint32_t flags) {
  if (l->face) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(l->face->loops, 0, l);
    if (flags & kMdUnlinkOwnUp) l->face = nullptr;
  }
  if (flags & kMdUnlinkDownToIt)
    for (KvMdCoedge* c : l->coedges)
      if (c) nullIfNames(c->loop, l);
  if (flags & kMdUnlinkOwnDown) l->coedges.clear();
}

void unlinkFace(KvMdFace* f, uint32_t flags) {
  if (f->shell) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(f->shell->faces, 0, f);
    if (flags & kMdUnlinkOwnUp) f->shell = nullptr;
  }
  if (flags & kMdUnlinkDownToIt)
    for (KvMdLoop* l : f->loops)
      if (l) nullIfNames(l->face, f);
  if (flags & kMdUnlinkOwnDown) f->loops.clear();
  if (flags & kMdUnlinkGeometry) f->surface = nullptr;
}

template <class T>
void releaseParts(KvArray<T*>& parts, KvMdShell* shell, uint32_t flags) {
  if (flags & kMdUnlinkDownToIt)
    for (T* part : parts)
      if (part) nullIfNames(part->shell, shell);
  if (flags & kMdUnlinkOwnDown) parts.clear();
}

void unlinkShell(KvMdShell* s, uint32_t flags) {
  if (s->complex) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(s->complex->shells, 0, s);
    if (flags & kMdUnlinkOwnUp) s->complex = nullptr;
  }
  releaseParts(s->freeVertices, s, flags);
  releaseParts(s->freeEdges, s, flags);
  releaseParts(s->faces, s, flags);
}

void unlinkComplex(KvMdComplex* c, uint32_t flags) {
  if (c->ownerBody) {
    if (flags & kMdUnlinkUpToIt) kvmdRemoveValueFrom(c->ownerBody->complexes, 0, c);
    if (flags & kMdUnlinkOwnUp) c->ownerBody = nullptr;
  }
  if (flags & kMdUnlinkDownToIt)
    for (KvMdShell* s : c->shells)
      if (s) nullIfNames(s->complex, c);
  if (flags & kMdUnlinkOwnDown) c->shells.clear();
}

void unlinkBody(KvMdBody* b, uint32_t flags) {
  if (flags & kMdUnlinkDownToIt)
    for (KvMdComplex* c : b->complexes)
      if (c) nullIfNames(c->ownerBody, b);
  if (flags & kMdUnlinkOwnDown) b->complexes.clear();
}

// Takes every coedge that has an edge out of the loop, noting the edges, then the loop itself.
// A coedge without an edge goes with the loop's own unlinking.
void removeLoop(KvMdLoop* loop, KvMdUniquePtrArray& touchedEdges, KvArray<KvMdEdge*>& edges) {
  // Each pass either removes the coedge at the position or moves past it: at most twice the
  // loop's length.
  for (int32_t at = 0, guard = 2 * loop->coedges.length() + 1;
       at < loop->coedges.length() && guard > 0; --guard) {
    KvMdCoedge* coedge = loop->coedges[at];
    if (!coedge || !coedge->edge || coedge->loop != loop) {
      ++at;
      continue;
    }
    if (touchedEdges.insert(coedge->edge)) edges.pushBack(coedge->edge);
    kvmdUnlinkTopology(coedge, kMdUnlinkAll);
  }
  kvmdUnlinkTopology(loop, kMdUnlinkAll);
}

void resetFace(KvMdFace* face, uint32_t flags) {
  if (flags & kMdCacheFaceRegion) face->regionAssembled = false;
  if (flags & kMdCacheFaceExtents) face->extents = KvGeExtents3d();
  if (flags & kMdCacheFaceUvBox) {
    face->uvBox.u = KvGeParamInterval();
    face->uvBox.v = KvGeParamInterval();
  }
  if (flags & kMdCacheFaceOrientation) face->orientationCache = -1;
  const uint32_t edgeFlags =
      flags & (kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance);
  if (edgeFlags)
    for (KvMdEdge* e : face->collectEdges())
      e->invalidate(edgeFlags);
}

}  // namespace

// --- linking ---------------------------------------------------------------------------------

void KvMdFace::appendLoop(KvMdLoop* loop, KvMdFace* face) {
  face->loops.pushBack(loop);
  loop->face = face;
}

void KvMdTopology::appendChild(KvMdTopology* child, KvMdTopology* parent) {
  if (!child || !parent) refuse("topology is null");
  if (child->type() == kMdFace && parent->type() == kMdShell) {
    auto* face = static_cast<KvMdFace*>(child);
    auto* shell = static_cast<KvMdShell*>(parent);
    shell->faces.pushBack(face);
    face->shell = shell;
  } else if (child->type() == kMdShell && parent->type() == kMdComplex) {
    auto* shell = static_cast<KvMdShell*>(child);
    auto* complex = static_cast<KvMdComplex*>(parent);
    complex->shells.pushBack(shell);
    shell->complex = complex;
  } else {
    refuse("unsupported parent and child types");
  }
}

void KvMdShell::appendFreeEdge(KvMdEdge* edge, KvMdShell* shell) {
  shell->freeEdges.pushBack(edge);
  edge->shell = shell;
}

void KvMdBody::appendComplex(KvMdComplex* complex, KvMdBody* body) {
  body->complexes.pushBack(complex);
  complex->ownerBody = body;
}

void KvMdBody::setComplexes(KvMdBody* body, const KvArray<KvMdComplex*>& complexes) {
  // Every complex is checked before the body changes: a body left holding a null or a foreign
  // complex would break every walk over it. A complex given twice would be walked twice: its
  // second place counts as already used, as it would be once the first had been installed.
  for (int32_t i = 0; i < complexes.length(); ++i) {
    const KvMdComplex* complex = complexes[i];
    if (!complex) refuse("pointer to complex is null");
    bool given = complex->ownerBody != nullptr;
    for (int32_t j = 0; j < i && !given; ++j)
      given = complexes[j] == complex;
    if (given) refuse("complex already used in other body");
  }
  body->complexes = complexes;
  for (KvMdComplex* complex : complexes)
    complex->ownerBody = body;
}

void KvMdFace::reorderLoops(KvMdFace* face, const KvArray<int32_t>& newOrder) {
  if (!face) refuse("face is null");
  kvmdReorderElements(face->loops, newOrder, "loops");
}

// --- unlinking -------------------------------------------------------------------------------

bool kvmdUnlinkTopology(KvMdTopology* element, uint32_t flags) {
  if (!element) refuse("topology is null");
  switch (element->type()) {
    case kMdVertex:
      unlinkVertex(static_cast<KvMdVertex*>(element), flags);
      return true;
    case kMdEdge:
      unlinkEdge(static_cast<KvMdEdge*>(element), flags);
      return true;
    case kMdCoedge:
      unlinkCoedge(static_cast<KvMdCoedge*>(element), flags);
      return true;
    case kMdLoop:
      unlinkLoop(static_cast<KvMdLoop*>(element), flags);
      return true;
    case kMdFace:
      unlinkFace(static_cast<KvMdFace*>(element), flags);
      return true;
    case kMdShell:
      unlinkShell(static_cast<KvMdShell*>(element), flags);
      return true;
    case kMdComplex:
      unlinkComplex(static_cast<KvMdComplex*>(element), flags);
      return true;
    case kMdBody:
      unlinkBody(static_cast<KvMdBody*>(element), flags);
      return true;
    default:
      return false;
  }
}

bool kvmdDetachTopology(KvMdTopology* element, bool fromContainers, bool fromParts) {
  if (!element) refuse("topology is null");
  uint32_t flags = 0;
  if (fromContainers)
    flags |= element->type() == kMdEdge ? kMdUnlinkUpToIt : (kMdUnlinkOwnUp | kMdUnlinkUpToIt);
  if (fromParts) flags |= kMdUnlinkOwnDown | kMdUnlinkDownToIt;
  return kvmdUnlinkTopology(element, flags);
}

// --- loop and list surgery -------------------------------------------------------------------

void kvmdReplaceCoedge(KvMdCoedge* oldCoedge, KvMdLoop* loop,
                       const KvArray<KvMdCoedge*>& newCoedges) {
  if (!oldCoedge) refuse("coedge is null");
  if (!loop) refuse("loop is null");
  if (newCoedges.isEmpty()) refuse("empty set of new coedges");
  int32_t at = -1;
  if (!loop->coedges.containsFrom(oldCoedge, at)) refuse("coedge not found in loop");
  oldCoedge->loop = nullptr;
  const int32_t n = newCoedges.length();
  if (n > 1) {
    // Open a gap of n - 1 after the old position, the later coedges keeping their order.
    const int32_t oldLength = loop->coedges.length();
    loop->coedges.resize(oldLength + n - 1);
    KvMdCoedge** data = loop->coedges.writableData();
    for (int32_t i = oldLength - 1; i > at; --i)
      data[i + n - 1] = data[i];
  }
  for (int32_t k = 0; k < n; ++k) {
    KvMdCoedge* placed = newCoedges[k];
    if (!placed) refuse("new coedge is null");
    loop->coedges.writableAt(at + k) = placed;
    placed->loop = loop;
  }
}

void kvmdCheckReorder(int32_t count, const KvArray<int32_t>& newOrder, const char* name) {
  if (newOrder.length() != count) refuseNamed("new count is different", name);
  KvArray<uint8_t> taken;
  taken.resize(count, uint8_t(0));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = newOrder[i];
    if (p < 0 || p >= count) refuseNamed("index out of bounds", name);
    if (taken[p]) refuseNamed("element used twice", name);
    taken.writableAt(p) = 1;
  }
}

// --- completing and removing -----------------------------------------------------------------

void kvmdAttachToBody(KvMdBody* body, const KvArray<KvMdTopology*>& elements) {
  if (!body) refuse("topology is null");
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body);
  // Made on first need and shared by everything this call attaches.
  KvGePlane* plane = nullptr;
  KvMdShell* sharedShell = nullptr;
  KvMdComplex* sharedComplex = nullptr;
  for (KvMdTopology* element : elements) {
    if (!element || element->isAttachedToBody()) continue;
    KvMdTopology* current = element;
    if (current->type() == kMdCoedge) {
      auto* coedge = static_cast<KvMdCoedge*>(current);
      if (!coedge->loop) {
        KvMdLoop* loop = factory.createEmptyLoop();
        loop->coedges.pushBack(coedge);
        coedge->loop = loop;
      }
      current = coedge->loop;
    }
    if (current->type() == kMdLoop) {
      auto* loop = static_cast<KvMdLoop*>(current);
      if (!loop->face) {
        if (!plane) plane = new KvGePlane();
        KvMdFace* face = factory.createFace(plane, false);
        KvMdFace::appendLoop(loop, face);
      }
      current = loop->face;
    }
    KvMdShell* shell = nullptr;
    KvMdComplex* complex = nullptr;
    switch (current->type()) {
      case kMdVertex:
        shell = static_cast<KvMdVertex*>(current)->owningShell();
        break;
      case kMdEdge:
        shell = static_cast<KvMdEdge*>(current)->owningShell();
        break;
      case kMdFace:
        shell = static_cast<KvMdFace*>(current)->shell;
        break;
      case kMdShell:
        shell = static_cast<KvMdShell*>(current);
        break;
      case kMdComplex:
        complex = static_cast<KvMdComplex*>(current);
        break;
      default:
        continue;
    }
    if (!shell && !complex) {
      if (!sharedShell) sharedShell = factory.createEmptyShell();
      shell = sharedShell;
      if (current->type() == kMdVertex) {
        auto* v = static_cast<KvMdVertex*>(current);
        shell->freeVertices.pushBack(v);
        v->shell = shell;
      } else if (current->type() == kMdEdge) {
        KvMdShell::appendFreeEdge(static_cast<KvMdEdge*>(current), shell);
      } else {
        KvMdTopology::appendChild(current, shell);
      }
    }
    if (shell) {
      if (!shell->complex) {
        if (!sharedComplex) sharedComplex = factory.createEmptyComplex();
        KvMdTopology::appendChild(shell, sharedComplex);
      }
      complex = shell->complex;
    }
    // The complex names the body it now hangs under, as appendComplex makes it.
    if (!complex->ownerBody) {
      kvmdAppendUnique(body->complexes, complex);
      complex->ownerBody = body;
    }
  }
  factory.releaseStorage();
}

KvMdBody* kvmdRemoveFacesAndLoops(KvMdBody* body, const KvArray<KvMdFace*>& faces,
                                  const KvArray<KvMdLoop*>& loops, bool copyFirst,
                                  bool compactStorage) {
  if (!body) return nullptr;
  // In copy mode the copy keeps every id, and the listed elements are edited through their
  // clones; the given body stays as it was.
  KvMdTopologyCopier copier;
  copier.setPreserveIds(true);
  KvMdBody* const source = body;
  // Held until the edit is done, so that a failing edit does not leak the copy.
  std::unique_ptr<KvMdBody> copy;
  if (copyFirst) {
    copier.cloneContents(body);
    copy.reset(copier.finish(&body->attribs));
    body = copy.get();
  }
  KvMdUniquePtrArray touchedEdgeSet(faces.length() * 4 + loops.length() * 4 + 1);
  KvArray<KvMdEdge*> touchedEdges;
  for (KvMdFace* listed : faces) {
    if (!listed || listed->body() != source || !listed->isAttachedToBody()) continue;
    KvMdFace* face = copyFirst ? copier.cloneOf(listed) : listed;
    if (!face) continue;
    for (int32_t i = face->loops.length(); i-- > 0;) {
      // Unlinking a loop takes it out of the list, so the positions above i are gone already.
      if (i >= face->loops.length()) continue;
      if (KvMdLoop* loop = face->loops[i]) removeLoop(loop, touchedEdgeSet, touchedEdges);
    }
    kvmdUnlinkTopology(face, kMdUnlinkAll);
  }
  for (KvMdLoop* listed : loops) {
    KvMdLoop* loop = copyFirst && listed ? copier.cloneOf(listed) : listed;
    if (loop) removeLoop(loop, touchedEdgeSet, touchedEdges);
  }

  KvMdUniquePtrArray touchedVertexSet(touchedEdges.length() * 2 + 1);
  KvArray<KvMdVertex*> touchedVertices;
  for (KvMdEdge* edge : touchedEdges) {
    bool empty = true;
    for (const KvMdCopair& pair : edge->copairs)
      empty = empty && !pair[0] && !pair[1];
    if (empty) {
      for (KvMdVertex* v : {edge->start, edge->end})
        if (v && touchedVertexSet.insert(v)) touchedVertices.pushBack(v);
      kvmdUnlinkTopology(edge, kMdUnlinkAll);
    } else {
      for (int32_t i = edge->copairs.length(); i-- > 0;)
        if (!edge->copairs[i][0] && !edge->copairs[i][1]) edge->copairs.removeAt(i);
    }
  }
  for (KvMdVertex* v : touchedVertices)
    if (v->incidentEdges.isEmpty()) kvmdUnlinkTopology(v, kMdUnlinkAll);
  // A shell that still holds free edges or vertices keeps them: only the faces were asked for.
  for (KvMdShell* shell : body->collectShells())
    if (shell->faces.isEmpty() && shell->freeEdges.isEmpty() && shell->freeVertices.isEmpty())
      kvmdUnlinkTopology(shell, kMdUnlinkAll);
  const KvArray<KvMdComplex*> complexes = body->complexes;
  for (KvMdComplex* complex : complexes)
    if (complex && complex->shells.isEmpty()) kvmdUnlinkTopology(complex, kMdUnlinkAll);
  body->invalidateCaches(kMdCacheBodyType);
  // The unlinked elements and the geometry nothing uses any more go only now, after every
  // pointer to them was dropped.
  if (compactStorage) kvmdCompactBodyStorage(body);
  copy.release();
  return body;
}

KvMdBody* kvmdRemoveFaces(KvMdBody* body, const KvArray<KvMdFace*>& faces, bool copyFirst,
                          bool compactStorage) {
  return kvmdRemoveFacesAndLoops(body, faces, KvArray<KvMdLoop*>(), copyFirst, compactStorage);
}

// --- orientation -----------------------------------------------------------------------------

void kvmdReverseFaces(const KvArray<KvMdFace*>& faces, bool restrictToSet) {
  KvMdUniquePtrArray handled(faces.length() * 4 + 1);
  KvMdUniquePtrArray listed(restrictToSet ? faces.length() : 1);
  if (restrictToSet) listed.assign(faces);
  for (KvMdFace* face : faces) {
    if (!face) refuse("face is null");
    face->reversed = !face->reversed;
    if (face->orientationCache != -1) face->orientationCache = face->orientationCache == 0 ? 1 : 0;
    for (KvMdLoop* loop : face->loops) {
      if (!loop) refuse("loop is null");
      const int32_t n = loop->coedges.length();
      if (n > 1) {
        KvMdCoedge** data = loop->coedges.writableData();
        for (int32_t i = 0, j = n - 1; i < j; ++i, --j)
          std::swap(data[i], data[j]);
      }
      for (KvMdCoedge* coedge : loop->coedges) {
        if (!coedge) refuse("coedge is null");
        coedge->reversed = !coedge->reversed;
        KvMdEdge* edge = coedge->edge;
        if (!edge) continue;
        const int32_t index = coedge->copairIndex();
        if (index >= edge->copairs.length()) throw KvError_InvalidIndex();
        if (index < 0) refuse("bad copair");
        const int32_t side = edge->copairs[index][0] == coedge ? 0 : 1;
        KvMdCoedge* partner = edge->copairs[index][1 - side];
        if (partner && handled.contains(partner)) continue;
        if (restrictToSet && partner && !listed.contains(partner->owningFace())) {
          edge->copairs.writableAt(index)[side] = nullptr;
          KvMdCopair own;
          own[1 - side] = coedge;
          edge->copairs.pushBack(own);
          continue;
        }
        handled.insert(coedge);
        KvMdCopair& pair = edge->copairs.writableAt(index);
        std::swap(pair.coedges[0], pair.coedges[1]);
      }
    }
  }
}

void kvmdReverseShell(KvMdShell* shell) {
  if (!shell) refuse("shell is null");
  kvmdReverseFaces(shell->faces, false);
}

// --- caches ----------------------------------------------------------------------------------

void KvMdBody::invalidateCaches(uint32_t flags) {
  if (flags & kMdCacheBodyType) bodyTypeCache = 0;
  if (flags & 0x10f3)
    for (KvMdFace* face : collectFaces())
      resetFace(face, flags);
  if (flags & 0x1003)
    for (KvMdEdge* edge : collectEdges())
      edge->invalidate(flags & (kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance));
  if (flags & kMdCacheVertexTolerance)
    for (KvMdVertex* vertex : collectVertices())
      vertex->invalidate(kMdCacheVertexTolerance);
}
