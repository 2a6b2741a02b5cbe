#include "KvMdTopologyCopier.h"

#include <cstdio>
#include <limits>
#include <new>

#include "KvError.h"
#include "KvMdAttrib.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeSurface.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyTraverser.h"

namespace {

// Drops null entries, keeping the order of the others; one pass per list. Kept here, not as a
// KvArray member: only relinking a copy leaves null links in its lists.
template <class T>
void removeNulls(KvArray<T*>& list) {
  if (list.isEmpty()) return;
  T** entries = list.writableData();
  int32_t kept = 0;
  for (int32_t i = 0; i < list.length(); ++i)
    if (entries[i]) entries[kept++] = entries[i];
  list.resize(kept);
}

class CloneContentsCallback : public KvMdTopologyTraverseCallback {
 public:
  explicit CloneContentsCallback(KvMdTopologyCopier& copier) : copier_(copier) {}
  // A fresh clone lets the walk go below it; an element met again is not walked twice.
  int32_t visit(KvMdTopology* element) override {
    if (element->type() == kMdBody) return kMdVisitGoOn;
    return copier_.cloneElement(element) ? kMdVisitGoOn : kMdVisitSkipBeyond;
  }

 private:
  KvMdTopologyCopier& copier_;
};

template <class G>
void cloneGeometry(const G* source, KvMdPtrHashMap& map, KvArray<G*>& list) {
  if (!source || map.lookup(source)) return;
  auto copy = source->copy();
  if (!copy) throw KvError(eGeneralModelingFailure, "geometry could not be copied");
  G* owned = static_cast<G*>(copy.release());
  list.pushBack(owned);
  map.insert(source) = owned;
}

template <class G>
G* mapped(const KvMdPtrHashMap& map, G* source) {
  return source ? map.lookupAs<G>(source) : nullptr;
}

template <class T>
T* mappedTopology(const KvMdPtrHashMap& map, T* source) {
  return source ? map.lookupAs<T>(source) : nullptr;
}

template <class T>
void mapList(const KvMdPtrHashMap& map, KvArray<T*>& list) {
  if (list.isEmpty()) return;
  T** entries = list.writableData();
  for (int32_t i = 0; i < list.length(); ++i)
    entries[i] = mappedTopology(map, entries[i]);
  removeNulls(list);
}

// The record pieces an edge curve owns were deep-copied with the edge and stay its own; only
// the ones it shares with the storage are copied into the storage and remapped, so that no
// object has two owners.
constexpr uint32_t kSideSurface[2] = {KvGeEdgeCurve::kOwnsSurface0, KvGeEdgeCurve::kOwnsSurface1};
constexpr uint32_t kSideUvCurve[2] = {KvGeEdgeCurve::kOwnsUvCurve0, KvGeEdgeCurve::kOwnsUvCurve1};

void assignMembers(KvMdLoop& clone, const KvMdLoop& source) {
  clone.coedges = source.coedges;
  clone.face = source.face;
}

void assignMembers(KvMdCoedge& clone, const KvMdCoedge& source) {
  if (&clone == &source) return;
  clone.curve2d = source.curve2d;
  clone.reversed = source.reversed;
  clone.domain = source.domain;
  clone.edge = source.edge;
  clone.loop = source.loop;
  clone.periodShiftU = source.periodShiftU;
  clone.periodShiftV = source.periodShiftV;
}

template <class T>
void assignMembers(T& clone, const T& source) {
  clone.assignFrom(source);
}

KvMdVertex* createIn(KvMdBodyStorage& s, const KvMdVertex*) { return s.createVertex(); }
KvMdEdge* createIn(KvMdBodyStorage& s, const KvMdEdge*) { return s.createEdge(); }
KvMdCoedge* createIn(KvMdBodyStorage& s, const KvMdCoedge*) { return s.createCoedge(); }
KvMdLoop* createIn(KvMdBodyStorage& s, const KvMdLoop*) { return s.createLoop(); }
KvMdFace* createIn(KvMdBodyStorage& s, const KvMdFace*) { return s.createFace(); }
KvMdShell* createIn(KvMdBodyStorage& s, const KvMdShell*) { return s.createShell(); }
KvMdComplex* createIn(KvMdBodyStorage& s, const KvMdComplex*) { return s.createComplex(); }

}  // namespace

KvMdTopologyCopier::KvMdTopologyCopier()
    : maps_(std::make_unique<KvMdCopyMaps>()), storage_(new KvMdBodyStorage) {}

KvMdTopologyCopier::~KvMdTopologyCopier() { delete storage_; }

KvMdBodyStorage& KvMdTopologyCopier::checkedStorage() const {
  if (!storage_) throw KvError(eInvalidContext, "the copy was already handed out");
  return *storage_;
}

void KvMdTopologyCopier::cloneContents(KvMdTopology* element) {
  if (!element) return;
  CloneContentsCallback callback(*this);
  KvMdTopologyTraverser walker;
  walker.setCallback(&callback);
  walker.traverseDown(element);
}

void KvMdTopologyCopier::cloneWithContainer(KvMdTopology* element, KvMdTopology* container) {
  if (!element) return;
  CloneContentsCallback callback(*this);
  KvMdTopologyTraverser walker;
  walker.setCallback(&callback);
  walker.traverseDown(element);
  if (container) walker.traverseUp(container);
}

void KvMdTopologyCopier::cloneWithContainer(KvMdFace* face) {
  cloneWithContainer(face, face ? face->shell : nullptr);
}

void KvMdTopologyCopier::cloneWithContainer(KvMdShell* shell) {
  cloneWithContainer(shell, shell ? shell->complex : nullptr);
}

void KvMdTopologyCopier::cloneWithContainer(KvMdEdge* edge) {
  cloneWithContainer(edge, edge ? edge->owningShell() : nullptr);
}

void KvMdTopologyCopier::cloneWithContainer(KvMdCoedge* coedge) {
  cloneWithContainer(coedge, coedge ? coedge->loop : nullptr);
}

void KvMdTopologyCopier::cloneTopo(KvMdTopology* element) {
  if (!element) return;
  KvMdTopology* container = nullptr;
  switch (const int32_t type = element->type()) {
    case kMdVertex:
      container = static_cast<KvMdVertex*>(element)->owningShell();
      break;
    case kMdEdge:
      container = static_cast<KvMdEdge*>(element)->owningShell();
      break;
    case kMdCoedge:
      container = static_cast<KvMdCoedge*>(element)->loop;
      break;
    case kMdLoop:
      container = static_cast<KvMdLoop*>(element)->face;
      break;
    case kMdFace:
      container = static_cast<KvMdFace*>(element)->shell;
      break;
    case kMdShell:
      container = static_cast<KvMdShell*>(element)->complex;
      break;
    case kMdComplex:
    case kMdBody:
      cloneContents(element);
      return;
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "cloneTopo doesn't work with type %d", type);
      throw KvError(eWrongObjectType, text);
    }
  }
  cloneWithContainer(element, container);
}

KvMdTopology* KvMdTopologyCopier::cloneOf(const KvMdTopology* element) const {
  return element ? maps_->topology.lookupAs<KvMdTopology>(element) : nullptr;
}

void KvMdTopologyCopier::addToAttachList(KvMdTopology* element) {
  KvMdTopology* clone = cloneOf(element);
  maps_->attachList.pushBack(clone ? clone : element);
}

template <class T>
T* KvMdTopologyCopier::cloneOne(const T* source, KvArray<T*>& list) {
  KvMdBodyStorage& s = checkedStorage();
  T* clone = nullptr;
  // A source without a number, or a position another source's clone already took (clones of
  // two bodies in one copier), gets a fresh element at the end instead. The position is the
  // source's index, not its id modulo the stride: past the stride ids of a kind run into the
  // next kind's, and two sources would claim one position.
  if (preserveIds_ && source->index >= 0) {
    const int32_t index = source->index;
    while (list.length() <= index)
      createIn(s, source);
    if (!clones_.contains(list[index])) clone = list[index];
  }
  if (!clone) clone = createIn(s, source);
  clones_.insert(clone);
  maps_->topology.insert(source) = clone;
  assignMembers(*clone, *source);
  kvmdCopyAttribs(source->attribs, clone->attribs);
  return clone;
}

bool KvMdTopologyCopier::cloneElement(KvMdTopology* element) {
  if (!element || cloneOf(element)) return false;
  KvMdBodyStorage& s = checkedStorage();
  KvMdCopyMaps& m = *maps_;
  switch (element->type()) {
    case kMdVertex:
      cloneOne(static_cast<const KvMdVertex*>(element), s.vertices);
      break;
    case kMdEdge: {
      const auto* edge = static_cast<const KvMdEdge*>(element);
      cloneOne(edge, s.edges);
      cloneGeometry(edge->curve3d, m.curves3d, s.curves3d);
      if (const KvGeEdgeCurve* curve = edge->ownedEdgeCurve()) {
        const KvGeEdgeCurveData* record = curve->data();
        const uint32_t owned = curve->ownership();
        if (!(owned & KvGeEdgeCurve::kOwnsCurve3d))
          cloneGeometry(record->curve3d, m.curves3d, s.curves3d);
        for (int32_t side = 0; side < 2; ++side) {
          if (!(owned & kSideSurface[side]))
            cloneGeometry(record->links[side].surface, m.surfaces, s.surfaces);
          if (!(owned & kSideUvCurve[side]))
            cloneGeometry(record->links[side].uvCurve, m.curves2d, s.curves2d);
        }
      }
      break;
    }
    case kMdCoedge: {
      const auto* coedge = static_cast<const KvMdCoedge*>(element);
      cloneOne(coedge, s.coedges);
      cloneGeometry(coedge->curve2d, m.curves2d, s.curves2d);
      break;
    }
    case kMdLoop:
      cloneOne(static_cast<const KvMdLoop*>(element), s.loops);
      break;
    case kMdFace: {
      const auto* face = static_cast<const KvMdFace*>(element);
      cloneOne(face, s.faces);
      cloneGeometry(face->surface, m.surfaces, s.surfaces);
      break;
    }
    case kMdShell:
      cloneOne(static_cast<const KvMdShell*>(element), s.shells);
      break;
    case kMdComplex:
      cloneOne(static_cast<const KvMdComplex*>(element), s.complexes);
      break;
    default:
      return false;
  }
  return true;
}

KvMdBodyStorage* KvMdTopologyCopier::relink() {
  KvMdBodyStorage& s = checkedStorage();
  const KvMdCopyMaps& m = *maps_;
  const KvMdPtrHashMap& map = m.topology;
  // Filler elements made only to keep positions have no links, so rewriting them changes
  // nothing.
  for (KvMdComplex* complex : s.complexes) {
    complex->ownerBody = nullptr;
    mapList(map, complex->shells);
  }
  for (KvMdShell* shell : s.shells) {
    shell->complex = mappedTopology(map, shell->complex);
    mapList(map, shell->faces);
    mapList(map, shell->freeEdges);
    mapList(map, shell->freeVertices);
  }
  for (KvMdVertex* vertex : s.vertices) {
    const bool hadShell = vertex->shell != nullptr;
    vertex->shell = mappedTopology(map, vertex->shell);
    KvMdShell* formerShell = nullptr;
    KvMdEdge** incident = vertex->incidentEdges.beginWritable();
    for (int32_t i = 0; i < vertex->incidentEdges.length(); ++i) {
      if (!formerShell && incident[i]) formerShell = incident[i]->owningShell();
      incident[i] = mappedTopology(map, incident[i]);
    }
    removeNulls(vertex->incidentEdges);
    if (!hadShell && vertex->incidentEdges.isEmpty()) {
      vertex->shell = mappedTopology(map, formerShell);
      if (vertex->shell) vertex->shell->freeVertices.pushBack(vertex);
    }
  }
  for (KvMdEdge* edge : s.edges) {
    const bool hadShell = edge->shell != nullptr;
    edge->shell = mappedTopology(map, edge->shell);
    edge->curve3d = mapped(m.curves3d, edge->curve3d);
    edge->start = mappedTopology(map, edge->start);
    edge->end = mappedTopology(map, edge->end);
    if (KvGeEdgeCurve* curve = edge->ownedEdgeCurve()) {
      KvGeEdgeCurveData* record = curve->data();
      const uint32_t owned = curve->ownership();
      if (!(owned & KvGeEdgeCurve::kOwnsCurve3d))
        record->curve3d = mapped(m.curves3d, record->curve3d);
      for (int32_t side = 0; side < 2; ++side) {
        if (!(owned & kSideSurface[side]))
          record->links[side].surface = mapped(m.surfaces, record->links[side].surface);
        if (!(owned & kSideUvCurve[side]))
          record->links[side].uvCurve = mapped(m.curves2d, record->links[side].uvCurve);
      }
    }
    KvMdShell* formerShell = nullptr;
    int32_t kept = 0;
    KvMdCopair* pairs = edge->copairs.beginWritable();
    for (int32_t i = 0; i < edge->copairs.length(); ++i) {
      KvMdCopair pair = pairs[i];
      for (int32_t side = 0; side < 2; ++side) {
        if (!formerShell && pair[side]) formerShell = pair[side]->owningShell();
        pair[side] = mappedTopology(map, pair[side]);
      }
      if (pair[0] || pair[1]) pairs[kept++] = pair;
    }
    edge->copairs.resize(kept);
    if (!hadShell && edge->copairs.isEmpty()) {
      edge->shell = mappedTopology(map, formerShell);
      if (edge->shell) edge->shell->freeEdges.pushBack(edge);
    }
  }
  for (KvMdCoedge* coedge : s.coedges) {
    coedge->curve2d = mapped(m.curves2d, coedge->curve2d);
    coedge->edge = mappedTopology(map, coedge->edge);
    coedge->loop = mappedTopology(map, coedge->loop);
  }
  for (KvMdLoop* loop : s.loops) {
    loop->face = mappedTopology(map, loop->face);
    mapList(map, loop->coedges);
  }
  for (KvMdFace* face : s.faces) {
    face->surface = mapped(m.surfaces, face->surface);
    face->shell = mappedTopology(map, face->shell);
    mapList(map, face->loops);
  }
  KvMdBodyStorage* handed = storage_;
  storage_ = nullptr;
  return handed;
}

KvMdBody* KvMdTopologyCopier::finish(const KvMdAttribList* attributeSource) {
  KvMdTopologyFactory factory(false);
  factory.adoptStorage(relink());
  const KvArray<KvMdComplex*>& all = factory.storage()->complexes;
  // Only clones: a filler complex that keeps a position for the ids is no part of the copy.
  KvArray<KvMdComplex*> complexes;
  try {
    complexes.reserve(all.length());
  } catch (const std::bad_alloc&) {
    throw KvError(eOutOfMemory, "complexes of the copy");
  }
  for (KvMdComplex* complex : all)
    if (clones_.contains(complex)) complexes.pushBack(complex);
  KvMdBody* body = factory.createBody(complexes, false, kvgeDefaultTolerance);
  if (attributeSource) kvmdCopyAttribs(*attributeSource, body->attribs);
  kvmdAttachToBody(body, maps_->attachList);
  return body;
}

KvMdBody* kvmdCopyBody(const KvMdBody* body, bool preserveIds) {
  if (!body) return nullptr;
  KvMdTopologyCopier copier;
  copier.setPreserveIds(preserveIds);
  copier.cloneContents(const_cast<KvMdBody*>(body));
  return copier.finish(&body->attribs);
}

KvMdBody* KvMdBody::clone() const { return kvmdCopyBody(this, true); }

KvMdTopology* KvMdBody::findElementById(int32_t id) const {
  if (!storage) return nullptr;
  if (KvMdTopology* element = storage->lookup(id)) return element;
  return id == kMdBody * kMdIdStride ? const_cast<KvMdBody*>(this) : nullptr;
}
