#include "KvMdTopologyTraverser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTopology.h"

KvMdTopologyTraverseCallback::~KvMdTopologyTraverseCallback() = default;

int32_t KvMdTopologyTraverseCallback::visit(KvMdTopology* element) {
  switch (element->type()) {
    case kMdVertex:
      return visitVertex(static_cast<KvMdVertex*>(element));
    case kMdEdge:
      return visitEdge(static_cast<KvMdEdge*>(element));
    case kMdCoedge:
      return visitCoedge(static_cast<KvMdCoedge*>(element));
    case kMdLoop:
      return visitLoop(static_cast<KvMdLoop*>(element));
    case kMdFace:
      return visitFace(static_cast<KvMdFace*>(element));
    case kMdShell:
      return visitShell(static_cast<KvMdShell*>(element));
    case kMdComplex:
      return visitComplex(static_cast<KvMdComplex*>(element));
    case kMdBody:
      return visitBody(static_cast<KvMdBody*>(element));
    default:
      return kMdVisitStop;
  }
}

void KvMdTopologyTraverser::prepare() {
  std::fill(std::begin(path_), std::end(path_), nullptr);
  if (callback_) callback_->path = path_;
  if (unique_ && !visited_) {
    visited_ = std::make_unique<std::unordered_set<const KvMdTopology*>>();
    visited_->reserve(1);
  }
}

int32_t KvMdTopologyTraverser::enter(KvMdTopology* element, bool& skip) {
  skip = false;
  if (unique_ && !visited_->insert(element).second) {
    skip = true;
    return kMdVisitGoOn;
  }
  const int32_t type = element->type();
  if (type < 1 || type > 8) return kMdVisitStop;
  path_[type] = element;
  if (!callback_) return kMdVisitGoOn;
  const int32_t answer = callback_->visit(element);
  if (answer == kMdVisitSkipBeyond) path_[type] = nullptr;
  return answer;
}

bool KvMdTopologyTraverser::traverseDown(KvMdTopology* root) {
  prepare();
  return down(root);
}

bool KvMdTopologyTraverser::traverseUp(KvMdTopology* root) {
  prepare();
  return up(root);
}

int32_t KvMdTopologyTraverser::visitOnly(KvMdTopology* element) {
  prepare();
  if (!element) return 0;
  bool skip = false;
  enter(element, skip);
  if (!skip && element->type() >= 1 && element->type() <= 8) path_[element->type()] = nullptr;
  return element->type();
}

bool KvMdTopologyTraverser::down(KvMdTopology* e) {
  if (!e) return true;
  bool skip = false;
  const int32_t answer = enter(e, skip);
  if (skip) return true;
  if (answer == kMdVisitStop) return false;
  if (answer == kMdVisitSkipBeyond) return true;
  auto all = [this](const auto& children) {
    for (KvMdTopology* child : children)
      if (!down(child)) return false;
    return true;
  };
  bool ok = true;
  switch (e->type()) {
    case kMdVertex:
      break;
    case kMdEdge: {
      auto* edge = static_cast<KvMdEdge*>(e);
      ok = down(edge->start) && down(edge->end);
      break;
    }
    case kMdCoedge:
      ok = down(static_cast<KvMdCoedge*>(e)->edge);
      break;
    case kMdLoop:
      ok = all(static_cast<KvMdLoop*>(e)->coedges);
      break;
    case kMdFace:
      ok = all(static_cast<KvMdFace*>(e)->loops);
      break;
    case kMdShell: {
      auto* shell = static_cast<KvMdShell*>(e);
      ok = all(shell->faces) && all(shell->freeEdges) && all(shell->freeVertices);
      break;
    }
    case kMdComplex:
      ok = all(static_cast<KvMdComplex*>(e)->shells);
      break;
    case kMdBody:
      ok = all(static_cast<KvMdBody*>(e)->complexes);
      break;
    default:
      return false;
  }
  if (!ok) return false;
  path_[e->type()] = nullptr;
  return true;
}

bool KvMdTopologyTraverser::up(KvMdTopology* e) {
  if (!e) return true;
  bool skip = false;
  const int32_t answer = enter(e, skip);
  if (skip) return true;
  if (answer == kMdVisitStop) return false;
  if (answer == kMdVisitSkipBeyond) return true;
  bool ok = true;
  switch (e->type()) {
    case kMdVertex: {
      auto* v = static_cast<KvMdVertex*>(e);
      if (v->incidentEdges.isEmpty()) {
        ok = up(v->owningShell());
      } else {
        for (KvMdEdge* edge : v->incidentEdges)
          if (!(ok = up(edge))) break;
      }
      break;
    }
    case kMdEdge: {
      auto* edge = static_cast<KvMdEdge*>(e);
      if (edge->copairs.isEmpty()) {
        ok = up(edge->owningShell());
      } else {
        for (const KvMdCopair& pair : edge->copairs) {
          if (!(ok = up(pair[0]) && up(pair[1]))) break;
        }
      }
      break;
    }
    case kMdCoedge:
      ok = up(static_cast<KvMdCoedge*>(e)->loop);
      break;
    case kMdLoop:
      ok = up(static_cast<KvMdLoop*>(e)->face);
      break;
    case kMdFace:
      ok = up(static_cast<KvMdFace*>(e)->shell);
      break;
    case kMdShell:
      ok = up(static_cast<KvMdShell*>(e)->complex);
      break;
    case kMdComplex:
      ok = up(e->body());
      break;
    case kMdBody:
      break;
    default:
      return false;
  }
  if (!ok) return false;
  path_[e->type()] = nullptr;
  return true;
}

namespace {

// Collects the elements of the mask's kinds and goes no further than it has to.
class Callback : public KvMdTopologyTraverseCallback {
 public:
  Callback(uint32_t mask, int32_t limit, bool downwards, KvArray<KvMdTopology*>& result)
      : mask_(mask), limit_(limit), downwards_(downwards), result_(result) {}
  int32_t visit(KvMdTopology* element) override {
    const int32_t type = element->type();
    if (type < 1 || type > 8) return kMdVisitStop;
    if (mask_ & (1u << type)) result_.pushBack(element);
    if (downwards_) return limit_ >= type ? kMdVisitSkipBeyond : kMdVisitGoOn;
    return type >= limit_ ? kMdVisitSkipBeyond : kMdVisitGoOn;
  }

 private:
  uint32_t mask_;
  int32_t limit_;
  bool downwards_;
  KvArray<KvMdTopology*>& result_;
};

KvArray<KvMdTopology*> byTypeMask(const KvArray<KvMdTopology*>& from, uint32_t mask,
                                  bool downwards) {
  KvArray<KvMdTopology*> result;
  int32_t limit = downwards ? 9 : 0;
  if (downwards) {
    for (int32_t code = 1; code <= 8 && limit == 9; ++code)
      if (mask & (1u << code)) limit = code;
  } else {
    for (int32_t code = 8; code >= 1 && limit == 0; --code)
      if (mask & (1u << code)) limit = code;
  }
  if (!(mask & 0x1FEu)) return result;
  Callback callback(mask, limit, downwards, result);
  KvMdTopologyTraverser walker;
  walker.setCallback(&callback);
  walker.setUnique(true);
  for (KvMdTopology* element : from) {
    if (downwards)
      walker.traverseDown(element);
    else
      walker.traverseUp(element);
  }
  return result;
}

template <class T>
KvArray<KvMdTopology*> upcast(const KvArray<T*>& list) {
  KvArray<KvMdTopology*> result;
  result.reserve(list.length());
  for (T* item : list)
    result.pushBack(item);
  return result;
}

}  // namespace

KvArray<KvMdTopology*> KvMdTopology::getDescendantsByTypeMask(const KvArray<KvMdTopology*>& from,
                                                              uint32_t mask) {
  return byTypeMask(from, mask, true);
}

KvArray<KvMdTopology*> KvMdTopology::getAncestorsByTypeMask(const KvArray<KvMdTopology*>& from,
                                                            uint32_t mask) {
  return byTypeMask(from, mask, false);
}

KvArray<KvMdTopology*> kvmdDescendantsOf(KvMdTopology* element, uint32_t mask) {
  return KvMdTopology::getDescendantsByTypeMask(KvArray<KvMdTopology*>{element}, mask);
}

KvArray<KvMdTopology*> kvmdAncestorsOf(KvMdTopology* element, uint32_t mask) {
  return KvMdTopology::getAncestorsByTypeMask(KvArray<KvMdTopology*>{element}, mask);
}

KvArray<KvMdTopology*> KvMdTopology::copyChildren() const {
  switch (type()) {
    case kMdBody:
      return upcast(static_cast<const KvMdBody*>(this)->complexes);
    case kMdComplex:
      return upcast(static_cast<const KvMdComplex*>(this)->shells);
    case kMdShell:
      return upcast(static_cast<const KvMdShell*>(this)->faces);
    case kMdFace:
      return upcast(static_cast<const KvMdFace*>(this)->loops);
    case kMdLoop:
      return upcast(static_cast<const KvMdLoop*>(this)->coedges);
    default:
      return KvArray<KvMdTopology*>();
  }
}

// --- collectors ------------------------------------------------------------------------------

namespace {

// The coedge that stands for the edge in the walk: the first of its pairs' coedges, in pair order,
// that runs along it in a loop. A coedge left in the pairs while naming another edge, or while in
// no loop, does not count, or the edge would be reached by none of the coedges that do run along
// it.
const KvMdCoedge* walkingCoedge(const KvMdEdge& edge) {
  for (const KvMdCopair& pair : edge.copairs)
    for (const KvMdCoedge* c : {pair[0], pair[1]})
      if (c && c->edge == &edge && c->loop) return c;
  return nullptr;
}

}  // namespace

KvArray<KvMdEdge*> KvMdShell::collectEdges() const {
  KvArray<KvMdEdge*> result;
  // Edges that no coedge of their pairs runs along, reached only through coedges naming them:
  // each is listed at the first of those. A sound body has none.
  std::unordered_set<const KvMdEdge*> unpaired;
  for (const KvMdFace* f : faces) {
    if (!f) continue;
    for (const KvMdLoop* l : f->loops) {
      if (!l) continue;
      for (KvMdCoedge* c : l->coedges) {
        if (!c || !c->edge) continue;
        const KvMdCoedge* walking = walkingCoedge(*c->edge);
        if (walking == c || (!walking && unpaired.insert(c->edge).second))
          result.pushBack(c->edge);
      }
    }
  }
  for (KvMdEdge* e : freeEdges)
    if (e) result.pushBack(e);
  return result;
}

KvArray<KvMdVertex*> KvMdShell::collectVertices() const {
  KvArray<KvMdVertex*> result;
  for (KvMdEdge* e : collectEdges()) {
    for (KvMdVertex* v : {e->start, e->end}) {
      if (!v) throw KvError(eGeneralModelingFailure, "NULL edge");
      if (v->incidentEdges.isEmpty()) throw KvError_InvalidIndex();
      if (v->incidentEdges[0] == e) result.pushBack(v);
      if (e->start == e->end) break;
    }
  }
  for (KvMdVertex* v : freeVertices)
    if (v) result.pushBack(v);
  return result;
}

bool KvMdShell::isClosed() const { return kvmdIsShellClosed(this); }

bool KvMdShell::isFirstInComplex() const {
  if (!complex) return true;
  return !complex->shells.isEmpty() && complex->shells[0] == this;
}

KvArray<KvMdEdge*> KvMdComplex::collectEdges() const {
  KvArray<KvMdEdge*> result;
  for (const KvMdShell* s : shells)
    if (s) result.appendArray(s->collectEdges());
  return result;
}

namespace {

template <class F>
void forEachShell(const KvMdBody& body, F&& f) {
  for (const KvMdComplex* c : body.complexes)
    if (c)
      for (const KvMdShell* s : c->shells)
        if (s) f(*s);
}

}  // namespace

KvArray<KvMdShell*> KvMdBody::collectShells() const {
  KvArray<KvMdShell*> result;
  forEachShell(*this, [&](const KvMdShell& s) { result.pushBack(const_cast<KvMdShell*>(&s)); });
  return result;
}

KvArray<KvMdFace*> KvMdBody::collectFaces() const {
  KvArray<KvMdFace*> result;
  forEachShell(*this, [&](const KvMdShell& s) {
    for (KvMdFace* f : s.faces)
      if (f) result.pushBack(f);
  });
  return result;
}

KvArray<KvMdLoop*> KvMdBody::collectLoops() const {
  KvArray<KvMdLoop*> result;
  for (const KvMdFace* f : collectFaces())
    for (KvMdLoop* l : f->loops)
      if (l) result.pushBack(l);
  return result;
}

KvArray<KvMdCoedge*> KvMdBody::collectCoedges() const {
  KvArray<KvMdCoedge*> result;
  for (const KvMdLoop* l : collectLoops())
    for (KvMdCoedge* c : l->coedges)
      if (c) result.pushBack(c);
  return result;
}

KvArray<KvMdEdge*> KvMdBody::collectEdges() const {
  KvArray<KvMdEdge*> result;
  forEachShell(*this, [&](const KvMdShell& s) { result.appendArray(s.collectEdges()); });
  return result;
}

KvArray<KvMdVertex*> KvMdBody::collectVertices() const {
  KvArray<KvMdVertex*> result;
  forEachShell(*this, [&](const KvMdShell& s) { result.appendArray(s.collectVertices()); });
  return result;
}

KvArray<KvMdEdge*> KvMdBody::collectFreeEdges() const {
  KvArray<KvMdEdge*> result;
  forEachShell(*this, [&](const KvMdShell& s) {
    for (KvMdEdge* e : s.freeEdges)
      if (e) result.pushBack(e);
  });
  return result;
}

KvArray<KvMdVertex*> KvMdBody::collectFreeVertices() const {
  KvArray<KvMdVertex*> result;
  forEachShell(*this, [&](const KvMdShell& s) {
    for (KvMdVertex* v : s.freeVertices)
      if (v) result.pushBack(v);
  });
  return result;
}

namespace {

class TraverseCallback : public KvMdTopologyTraverseCallback {
 public:
  int32_t visitEdge(KvMdEdge* edge) override {
    if (edge->isLamina() && seen.insert(edge).second) edges.pushBack(edge);
    return kMdVisitSkipBeyond;
  }
  std::unordered_set<const KvMdEdge*> seen;
  KvArray<KvMdEdge*> edges;
};

}  // namespace

KvArray<KvMdEdge*> KvMdBody::getLaminaEdges() const {
  TraverseCallback callback;
  KvMdTopologyTraverser walker;
  walker.setCallback(&callback);
  walker.traverseDown(const_cast<KvMdBody*>(this));
  return callback.edges;
}

int32_t KvMdBody::bodyType() {
  if (bodyTypeCache != 0) return bodyTypeCache;
  int32_t type = 0;
  if (!collectFreeVertices().isEmpty()) type = 4;
  if (!collectFreeEdges().isEmpty()) {
    if (type != 0) return bodyTypeCache = 5;
    type = 3;
  }
  bool anyFace = false;
  forEachShell(*this, [&](const KvMdShell& s) { anyFace = anyFace || !s.faces.isEmpty(); });
  if (anyFace) {
    if (type != 0) return bodyTypeCache = 5;
    type = 1;
    bool open = false;
    forEachShell(*this, [&](const KvMdShell& s) { open = open || !s.isClosed(); });
    if (open) type = 2;
  }
  return bodyTypeCache = type;
}

int32_t KvMdComplex::classifyPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  KvArray<KvMdFace*> faces;
  for (const KvMdShell* s : shells)
    if (s) faces.appendArray(s->faces);
  return kvmdClassifyPointAgainstFaces(faces, point, tol);
}

int32_t KvMdBody::classifyPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  bool boundary = false;
  for (const KvMdComplex* c : complexes) {
    if (!c) continue;
    const int32_t answer = c->classifyPoint(point, tol);
    if (answer == kMdInside) return kMdInside;
    boundary = boundary || answer == kMdOnBoundary;
  }
  return boundary ? kMdOnBoundary : kMdOutside;
}

bool KvMdBody::isPointOnBoundary(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const KvGeExtents3d at(point, point);
  for (const KvMdComplex* c : complexes) {
    if (!c) continue;
    for (const KvMdShell* s : c->shells) {
      if (!s) continue;
      for (const KvMdFace* f : s->faces) {
        if (!f || !f->surface || f->getExtents().isSeparatedFrom(at, tol)) continue;
        if (f->closestPointTo(point, tol).distanceTo(point) <= tol.equalPoint) return true;
      }
    }
  }
  return false;
}

// --- closure ---------------------------------------------------------------------------------

bool kvmdIsShellClosed(const KvMdShell* shell) {
  if (!shell) throw KvError(eInvalidInput, "shell is null");
  if (!shell->freeEdges.isEmpty() || !shell->freeVertices.isEmpty()) return false;
  return kvmdAreFacesClosed(shell->faces);
}

bool kvmdAreFacesClosed(const KvArray<KvMdFace*>& faces) {
  std::unordered_map<const KvMdEdge*, int64_t> uses;
  std::unordered_set<const KvMdEdge*> degenerate;
  for (const KvMdFace* f : faces) {
    if (!f) continue;
    for (const KvMdLoop* l : f->loops) {
      if (!l) continue;
      for (const KvMdCoedge* c : l->coedges) {
        if (!c || !c->edge) continue;
        const KvMdEdge* e = c->edge;
        if (degenerate.count(e)) continue;
        if (!uses.count(e)) {
          int32_t kind = 0;
          if (e->curve3d && e->curve3d->isDegenerate(kind, kvgeDefaultTolerance)) {
            degenerate.insert(e);
            continue;
          }
        }
        ++uses[e];
      }
    }
  }
  for (const auto& [edge, count] : uses)
    if (count != 2 * int64_t(edge->copairs.length())) return false;
  return true;
}
