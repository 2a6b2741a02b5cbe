#include "KvBrTraverser.h"

#include <cstdint>
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvIBrEntity.h"

namespace {

// Meets a circle in a chain that never comes back to its start, in a few times the steps up to
// the circle and round it, without storing what the walk passed: the element held is replaced at
// every power of two steps (Brent's cycle detection), so a circle of any length comes round to it.
class KvBrRingGuard {
 public:
  void reset() {
    held_ = nullptr;
    steps_ = 0;
    span_ = 1;
    broken_ = false;
  }
  // Takes the element a step reached (not the first one, which ends the walk): true when the
  // walk has met it before.
  bool met(const void* element) {
    if (steps_ != 0 && element == held_) return broken_ = true;
    if (++steps_ >= span_) {
      held_ = element;
      span_ *= 2;
      steps_ = 1;
    }
    return false;
  }
  bool broken() const { return broken_; }

 private:
  const void* held_ = nullptr;
  uint64_t steps_ = 0;
  uint64_t span_ = 1;
  bool broken_ = false;
};

// A walk over the elements an owner's step operation gives. Current is null while the walk
// stands on first; the walk is done when a step comes back to first.
template <class Owner, class Element>
class KvITraverser : public KvIBaseTraverser {
 public:
  bool set(Owner* owner, Element* first, Element* current) {
    if (!owner || !first) return false;
    owner_ = owner;
    first_ = first;
    current_ = current == first ? nullptr : current;
    guard_.reset();
    return true;
  }
  bool isDone() const override { return current_ == first_; }
  void restart() override { set(owner_, first_, nullptr); }
  bool brokeRing() const override { return guard_.broken(); }
  bool isSamePosition(const KvIBaseTraverser* other) const override {
    const auto* same = dynamic_cast<const KvITraverser*>(other);
    return same && same->owner_ == owner_ && same->element() == element();
  }
  bool isNull() const override { return owner_ == nullptr; }
  Owner* owner() const { return owner_; }
  Element* first() const { return first_; }
  Element* element() const { return current_ ? current_ : first_; }

 protected:
  // After a step: a chain that circles behind the first element ends the walk there.
  void checkRing() {
    if (current_ != first_ && guard_.met(current_)) current_ = first_;
  }

  Owner* owner_ = nullptr;
  Element* first_ = nullptr;
  Element* current_ = nullptr;
  KvBrRingGuard guard_;
};

#define KV_BR_ITERATOR(Name, Owner, Element, step)   \
  class Name : public KvITraverser<Owner, Element> { \
   public:                                           \
    void next() override {                           \
      if (!owner_) return;                           \
      owner_->step(first_, current_);                \
      this->checkRing();                             \
    }                                                \
    static Element* firstOf(Owner* owner) {          \
      Element* current = nullptr;                    \
      return owner->step(nullptr, current);          \
    }                                                \
  };

KV_BR_ITERATOR(KvITrBrepComplex, KvIBrFile, KvIBrComplex, stepComplex)
KV_BR_ITERATOR(KvITrBrepEdge, KvIBrFile, KvIBrEdge, stepEdge)
KV_BR_ITERATOR(KvITrBrepFace, KvIBrFile, KvIBrFace, stepFace)
KV_BR_ITERATOR(KvITrBrepVertex, KvIBrFile, KvIBrVertex, stepVertex)
KV_BR_ITERATOR(KvITrComplexShell, KvIBrComplex, KvIBrShell, stepShell)
KV_BR_ITERATOR(KvITrShellFace, KvIBrShell, KvIBrFace, stepFace)
KV_BR_ITERATOR(KvITrFaceLoop, KvIBrFace, KvIBrLoop, stepLoop)
KV_BR_ITERATOR(KvITrLoopEdge, KvIBrLoop, KvIBrCoedge, stepCoedge)
KV_BR_ITERATOR(KvITrLoopVertex, KvIBrLoop, KvIBrVertex, stepVertex)

#undef KV_BR_ITERATOR

// The coedges around one edge, through the partner ring of the first.
class KvITrEdgeLoop : public KvIBaseTraverser {
 public:
  bool set(KvIBrEdge* edge, KvIBrCoedge* coedge, KvIBrCoedge* current) {
    if (!edge || !coedge || coedge->edge() != edge || !coedge->loop()) return false;
    first_ = coedge;
    current_ = current == coedge ? nullptr : current;
    guard_.reset();
    return true;
  }
  bool isDone() const override { return current_ == first_; }
  void next() override {
    if (!first_) return;
    first_->stepPartner(first_, current_);
    if (current_ != first_ && guard_.met(current_)) current_ = first_;
  }
  void restart() override {
    current_ = nullptr;
    guard_.reset();
  }
  bool brokeRing() const override { return guard_.broken(); }
  bool isSamePosition(const KvIBaseTraverser* other) const override {
    const auto* same = dynamic_cast<const KvITrEdgeLoop*>(other);
    return same && same->first_ == first_ && same->element() == element();
  }
  bool isNull() const override { return first_ == nullptr; }
  KvIBrCoedge* element() const { return current_ ? current_ : first_; }

 private:
  KvIBrCoedge* first_ = nullptr;
  KvIBrCoedge* current_ = nullptr;
  KvBrRingGuard guard_;
};

template <class Iterator>
KvSmartPtr<KvIBaseTraverser> newIterator() {
  return KvSmartPtr<KvIBaseTraverser>(KvRxObjectImpl<Iterator>::createObject());
}

template <class Iterator>
Iterator* iteratorOf(KvIBaseTraverser* iterator) {
  return static_cast<Iterator*>(iterator);
}

// The start every owner-started traverser shares (the loop-edge one adds its edge test).
template <class Iterator, class Owner>
KvBrErrorStatus startOn(KvIBaseTraverser* base, KvIBrEntity* implementation,
                        KvBrErrorStatus emptyStatus) {
  auto* owner = dynamic_cast<Owner*>(implementation);
  if (!owner) return kBrUnrecoverableErrors;
  auto* iterator = iteratorOf<Iterator>(base);
  return iterator->set(owner, Iterator::firstOf(owner), nullptr) ? kBrOk : emptyStatus;
}

}  // namespace

KvBrTraverser::~KvBrTraverser() {
  ownerPath_ = KvBrOwnerPathRef();
  iterator_ = KvSmartPtr<KvIBaseTraverser>();
}

KvIBaseTraverser* KvBrTraverser::required() const {
  if (!iterator_) throw KvBrException(kBrMissingTopology);
  return iterator_.get();
}

bool KvBrTraverser::isDone() const { return required()->isDone(); }

// 121 rather than 0 when the step met a ring that never comes back to the first element: the
// walk stands done, and callers that go on at 0 would otherwise copy a damaged body's circle.
KvBrErrorStatus KvBrTraverser::advance() {
  KvIBaseTraverser* iterator = required();
  iterator->next();
  return iterator->brokeRing() ? kBrUnrecoverableErrors : kBrOk;
}

KvBrErrorStatus KvBrTraverser::rewind() {
  required()->restart();
  return kBrOk;
}

bool KvBrTraverser::isSamePosition(const KvBrTraverser& other) const {
  return required()->isSamePosition(other.iterator());
}

#define KV_BR_OWNER_TRAVERSER(Traverser, Iterator, Owner, start, OwnerHandle, current, Handle)   \
  Traverser::Traverser() { adopt(newIterator<Iterator>()); }                                     \
  KvBrErrorStatus Traverser::start(const OwnerHandle& owner) {                                   \
    const KvBrErrorStatus status =                                                               \
        startOn<Iterator, Owner>(required(), owner.implementation(), kBrNotApplicable);          \
    if (status == kBrOk) takeOwnerPath(owner.ownerPath(), owner.flag());                         \
    return status;                                                                               \
  }                                                                                              \
  Handle Traverser::current() const {                                                            \
    return handleOf<Handle>(iterator() ? iteratorOf<Iterator>(iterator())->element() : nullptr); \
  }

KV_BR_OWNER_TRAVERSER(KvBrBrepComplexTraverser, KvITrBrepComplex, KvIBrFile, startOnBrep, KvBrBrep,
                      currentComplex, KvBrComplex)
KV_BR_OWNER_TRAVERSER(KvBrBrepEdgeTraverser, KvITrBrepEdge, KvIBrFile, startOnBrep, KvBrBrep,
                      currentEdge, KvBrEdge)
KV_BR_OWNER_TRAVERSER(KvBrBrepFaceTraverser, KvITrBrepFace, KvIBrFile, startOnBrep, KvBrBrep,
                      currentFace, KvBrFace)
KV_BR_OWNER_TRAVERSER(KvBrBrepVertexTraverser, KvITrBrepVertex, KvIBrFile, startOnBrep, KvBrBrep,
                      currentVertex, KvBrVertex)
KV_BR_OWNER_TRAVERSER(KvBrComplexShellTraverser, KvITrComplexShell, KvIBrComplex, startOnComplex,
                      KvBrComplex, currentShell, KvBrShell)
KV_BR_OWNER_TRAVERSER(KvBrShellFaceTraverser, KvITrShellFace, KvIBrShell, startOnShell, KvBrShell,
                      currentFace, KvBrFace)
KV_BR_OWNER_TRAVERSER(KvBrFaceLoopTraverser, KvITrFaceLoop, KvIBrFace, startOnFace, KvBrFace,
                      currentLoop, KvBrLoop)
KV_BR_OWNER_TRAVERSER(KvBrLoopVertexTraverser, KvITrLoopVertex, KvIBrLoop, startOnLoop, KvBrLoop,
                      currentVertex, KvBrVertex)

#undef KV_BR_OWNER_TRAVERSER

KvBrLoopEdgeTraverser::KvBrLoopEdgeTraverser() { adopt(newIterator<KvITrLoopEdge>()); }

KvBrErrorStatus KvBrLoopEdgeTraverser::startOnLoop(const KvBrLoop& loop) {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  // The owner is not tested by kind; a handle of another kind (or none) is a loop without a
  // usable first coedge rather than a dereference of the wrong object.
  auto* owner = dynamic_cast<KvIBrLoop*>(loop.implementation());
  if (!owner) return kBrUnsuitableTopology;
  KvIBrCoedge* first = KvITrLoopEdge::firstOf(owner);
  if (first) {
    KvIBrEdge* edge = first->edge();
    if (!edge) return kBrUnsuitableTopology;
    if (edge->curveKind() == kExternalCurve3d) {
      std::unique_ptr<KvGeCurve3d> curve(edge->createCurve());
      if (!curve) return kBrUnsuitableTopology;
    }
  }
  if (!iterator->set(owner, first, nullptr)) return kBrUnsuitableTopology;
  takeOwnerPath(loop.ownerPath(), loop.flag());
  return kBrOk;
}

KvIBrCoedge* KvBrLoopEdgeTraverser::currentCoedge() const {
  return iterator() ? iteratorOf<KvITrLoopEdge>(iterator())->element() : nullptr;
}

KvBrEdge KvBrLoopEdgeTraverser::currentEdge() const {
  KvIBrCoedge* coedge = currentCoedge();
  return handleOf<KvBrEdge>(coedge ? coedge->edge() : nullptr);
}

KvBrLoop KvBrLoopEdgeTraverser::ownerLoop() const {
  return handleOf<KvBrLoop>(iterator() ? iteratorOf<KvITrLoopEdge>(iterator())->owner() : nullptr);
}

KvGeCurve2d* KvBrLoopEdgeTraverser::currentParamCurve() const {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  if (!iterator->owner()) return nullptr;
  return iterator->owner()->createParamCurve(iterator->element());
}

KvBrErrorStatus KvBrLoopEdgeTraverser::currentParamCurveAsNurb(KvGeNurbCurve2d& curve) const {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  if (!iterator->owner()) return kBrDegenerateGeometry;
  return iterator->owner()->fillParamNurbCurve(iterator->element(), curve) ? kBrOk
                                                                           : kBrDegenerateGeometry;
}

KvGeCurve3d* KvBrLoopEdgeTraverser::currentEdgeCurve() const {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  if (!iterator->owner()) return nullptr;
  return iterator->owner()->createEdgeCurve(iterator->element());
}

bool KvBrLoopEdgeTraverser::currentCoedgeSense() const {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  return iterator->owner() && iterator->owner()->isCoedgeSameSense(iterator->element());
}

KvBrErrorStatus KvBrLoopEdgeTraverser::startFromEdgeLoop(const KvBrEdgeLoopTraverser& edgeLoop) {
  auto* iterator = iteratorOf<KvITrLoopEdge>(required());
  KvIBrCoedge* coedge = edgeLoop.currentCoedge();
  if (!iterator->set(coedge ? coedge->loop() : nullptr, coedge, nullptr)) return kBrNotApplicable;
  takeOwnerPath(edgeLoop.ownerPath(), flag());
  return kBrOk;
}

KvBrEdgeLoopTraverser::KvBrEdgeLoopTraverser() { adopt(newIterator<KvITrEdgeLoop>()); }

KvBrErrorStatus KvBrEdgeLoopTraverser::startOnEdge(const KvBrEdge& edge) {
  auto* iterator = iteratorOf<KvITrEdgeLoop>(required());
  auto* owner = dynamic_cast<KvIBrEdge*>(edge.implementation());
  if (!owner) return kBrUnsuitableTopology;
  KvIBrCoedge* current = nullptr;
  KvIBrCoedge* first = owner->stepCoedge(nullptr, current);
  if (!first) return kBrUnsuitableTopology;
  if (!iterator->set(owner, first, nullptr)) return kBrUnsuitableTopology;
  takeOwnerPath(edge.ownerPath(), edge.flag());
  return kBrOk;
}

KvIBrCoedge* KvBrEdgeLoopTraverser::currentCoedge() const {
  return iterator() ? iteratorOf<KvITrEdgeLoop>(iterator())->element() : nullptr;
}

KvBrLoop KvBrEdgeLoopTraverser::currentLoop() const {
  KvIBrCoedge* coedge = currentCoedge();
  return handleOf<KvBrLoop>(coedge ? coedge->loop() : nullptr);
}

KvBrErrorStatus KvBrEdgeLoopTraverser::startFromLoopEdge(const KvBrLoopEdgeTraverser& loopEdge) {
  auto* iterator = iteratorOf<KvITrEdgeLoop>(required());
  KvIBrCoedge* coedge = loopEdge.currentCoedge();
  KvIBrEdge* edge = coedge ? coedge->edge() : nullptr;
  if (!edge) return kBrUnsuitableTopology;
  if (!iterator->set(edge, coedge, nullptr)) return kBrNotApplicable;
  takeOwnerPath(loopEdge.ownerPath(), flag());
  return kBrOk;
}
