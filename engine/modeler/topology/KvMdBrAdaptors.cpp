#include "KvMdBrAdaptors.h"

#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeFrameExtents.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopology.h"

template <class Element>
Element* BaseIBr<Element>::elementOf(const KvIBrEntity* adaptor) {
  if (!adaptor) return nullptr;
  const auto* own = dynamic_cast<const BaseIBr<Element>*>(adaptor);
  if (!own) throw KvError(eBadObjType);
  return own->element_;
}

template class BaseIBr<KvMdBody>;
template class BaseIBr<KvMdComplex>;
template class BaseIBr<KvMdShell>;
template class BaseIBr<KvMdFace>;
template class BaseIBr<KvMdLoop>;
template class BaseIBr<KvMdCoedge>;
template class BaseIBr<KvMdEdge>;
template class BaseIBr<KvMdVertex>;

namespace {

// The position of the element in the list, -1 when absent; the guess is tried first.
template <class Element>
int32_t positionIn(const KvArray<Element*>& list, const Element* element, int32_t guess) {
  const int32_t n = list.length();
  // A list that names an element twice (a damaged body) is walked on from the occurrence the
  // guess names.
  if (guess >= 0 && guess < n && list[guess] == element) return guess;
  for (int32_t i = 0; i < n; ++i)
    if (list[i] == element) return i;
  return -1;
}

// Where a list's element of a storage usually sits: at its index.
int32_t storageGuess(const KvMdTopology* element) { return element ? element->index : -1; }
int32_t noGuess(const KvMdTopology*) { return -1; }

// The cyclic step every walk of the family shares. From a null start: the first valid element.
// Otherwise from after current (after start while current is null), round past the end, up to and
// not beyond the position it began at; start again when no other element is valid, so that the
// walk ends there. The answer is also written into current.
template <class Element, class Interface, class Guess, class Valid>
Interface* cyclicStep(const KvArray<Element*>& list, Interface* start, Interface*& current,
                      Guess guess, Valid valid, int32_t* foundAt = nullptr) {
  const int32_t n = list.length();
  int32_t from = 0;
  if (start) {
    const Element* first = BaseIBr<Element>::elementOf(start);
    const int32_t p = positionIn(list, first, guess(first));
    if (p < 0) throw KvError(eInvalidInput);
    from = p + 1;
    if (current) {
      const auto* own = dynamic_cast<const BaseIBr<Element>*>(current);
      if (!own) throw KvError(eInvalidInput);
      const int32_t q = positionIn(list, own->element(), guess(own->element()));
      if (q < 0) throw KvError(eInvalidInput);
      from = q + 1;
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t at = int32_t((int64_t(from) + k) % n);
    Element* e = list[at];
    if (e && valid(e)) {
      if (foundAt) *foundAt = at;
      return current = &e->brAdaptor;
    }
  }
  return current = start;
}

bool attached(const KvMdTopology* element) { return element->isAttachedToBody(); }

// A child listed by its parent is attached exactly when its parent link points back there and the
// parent is attached; the parent is tested once per step instead of once per child.
template <class Element, class Parent>
auto childOf(const Parent* parent, Parent* Element::*link) {
  const bool parentAttached = parent->isAttachedToBody();
  return [parentAttached, parent, link](const Element* e) {
    return parentAttached && e->*link == parent;
  };
}

KvIBrFile* fileOf(const KvMdTopology* element) {
  KvMdBody* body = element->body();
  return body ? &body->brFile : nullptr;
}

bool trueColorOf(const KvMdAttribList& list, uint32_t& color) {
  for (const KvMdAttribPtr& a : list) {
    KvCmEntityColor value;
    if (a && a->acisColor(value)) {
      color = value.color();
      return true;
    }
  }
  return false;
}

template <class Curve>
std::unique_ptr<Curve> copyOf(const Curve& curve) {
  return std::unique_ptr<Curve>(static_cast<Curve*>(curve.copy().release()));
}

// The coedge's parameter curve over its domain, turned to its direction and moved by its period
// shift, in place.
template <class Curve2d>
void placeParamCurve(const KvMdCoedge& coedge, Curve2d& curve) {
  curve.setInterval(coedge.domain);
  if (coedge.reversed) curve.reverseParam();
  const KvGeVector2d shift = coedge.uvShift();
  if (shift.length() > kvgeDefaultTolerance.equalPoint) curve.moveBy(shift);
}

// The edge curve runs against the coedge when the coedge's slot and the edge's direction differ:
// the first slot runs with the edge, and a reversed edge runs against its curve. The coedge's own
// reversed flag turns its parameter curve only.
bool coedgeRunsAgainstCurve(const KvMdCoedge& coedge, const KvIBrEdge& edge) {
  return coedge.isSecondInCopair() == edge.isSameSenseAsCurve();
}

}  // namespace

// --- file and brep ---------------------------------------------------------------------------

KvIBrFile* KvMdBrFile::ownerFile() const { return const_cast<KvMdBrFile*>(this); }

KvResult KvMdBrFile::getId(int32_t& id) const {
  id = element_->id;
  return eOk;
}

KvIBrComplex* KvMdBrFile::stepComplex(KvIBrComplex* start, KvIBrComplex*& current) const {
  return cyclicStep(element_->storageRef().complexes, start, current, storageGuess, attached);
}

KvIBrEdge* KvMdBrFile::stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const {
  return cyclicStep(element_->storageRef().edges, start, current, storageGuess, attached);
}

KvIBrFace* KvMdBrFile::stepFace(KvIBrFace* start, KvIBrFace*& current) const {
  return cyclicStep(element_->storageRef().faces, start, current, storageGuess, attached);
}

KvIBrShell* KvMdBrFile::stepShell(KvIBrShell* start, KvIBrShell*& current) const {
  return cyclicStep(element_->storageRef().shells, start, current, storageGuess, attached);
}

KvIBrVertex* KvMdBrFile::stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const {
  return cyclicStep(element_->storageRef().vertices, start, current, storageGuess, attached);
}

KvIBrBrep* KvMdBrFile::stepBrep(KvIBrBrep* start, KvIBrBrep*& current) const {
  (void)start;
  return current = &element_->brBrep;
}

KvIBrEntity* KvMdBrFile::entityOfSubentId(int32_t type, int32_t index) const {
  (void)type;
  (void)index;
  // A KvError, not a bare result code: a bare code passes every handler written for engine
  // errors and would end the program instead of failing the one lookup.
  throw KvError(eNotImplementedYet);
}

KvIBrFile* KvMdBrBrep::ownerFile() const { return &element_->brFile; }

KvResult KvMdBrBrep::getId(int32_t& id) const {
  id = element_->id;
  return eOk;
}

bool KvMdBrBrep::getTransformation(KvGeMatrix3d& matrix) const {
  (void)matrix;
  return false;
}

// --- what every element adaptor answers alike -------------------------------------------------

#define KV_MD_BR_ELEMENT_COMMON(Adaptor)                                 \
  bool Adaptor::isValid() const { return element_->isAttachedToBody(); } \
  KvIBrFile* Adaptor::ownerFile() const { return fileOf(element_); }     \
  KvResult Adaptor::getId(int32_t& id) const {                           \
    id = element_->id;                                                   \
    return eOk;                                                          \
  }

KV_MD_BR_ELEMENT_COMMON(KvMdBrComplex)
KV_MD_BR_ELEMENT_COMMON(KvMdBrShell)
KV_MD_BR_ELEMENT_COMMON(KvMdBrFace)
KV_MD_BR_ELEMENT_COMMON(KvMdBrLoop)
KV_MD_BR_ELEMENT_COMMON(KvMdBrCoedge)
KV_MD_BR_ELEMENT_COMMON(KvMdBrEdge)
KV_MD_BR_ELEMENT_COMMON(KvMdBrVertex)

#undef KV_MD_BR_ELEMENT_COMMON

// --- complex and shell -----------------------------------------------------------------------

KvIBrShell* KvMdBrComplex::stepShell(KvIBrShell* start, KvIBrShell*& current) const {
  return cyclicStep(element_->shells, start, current, noGuess,
                    childOf<KvMdShell>(element_, &KvMdShell::complex));
}

KvIBrComplex* KvMdBrShell::owningComplex() const {
  return element_->complex ? &element_->complex->brAdaptor : nullptr;
}

KvIBrFace* KvMdBrShell::stepFace(KvIBrFace* start, KvIBrFace*& current) const {
  const int32_t last = lastFacePosition_.load(std::memory_order_relaxed);
  auto guess = [last](const KvMdTopology*) { return last; };
  int32_t found = -1;
  KvIBrFace* next = cyclicStep(element_->faces, start, current, guess,
                               childOf<KvMdFace>(element_, &KvMdFace::shell), &found);
  if (found >= 0) lastFacePosition_.store(found, std::memory_order_relaxed);
  return next;
}

// --- face ------------------------------------------------------------------------------------

bool KvMdBrFace::fillNurbSurface(KvGeNurbSurface& surface) const {
  const KvGeSurface* own = element_->surface;
  if (!own) return false;
  if (own->kind() == kNurbSurface) {
    surface = *own;
    return true;
  }
  // The face's parameter curves live in the surface's own parameters: the conversion keeps them.
  // An unbounded surface has no finite NURBS form; the face bounds it first, as createSurface
  // does.
  KvGeUvBox envelope;
  own->getEnvelope(envelope);
  std::unique_ptr<KvGeSurface> bounded;
  if (!envelope.isBounded()) {
    bounded.reset(createSurface());
    own = bounded.get();
  }
  std::unique_ptr<KvGeNurbSurface> converted(
      kvgeConvertSurfaceToNurbs(*own, KvGeTolerance{1e-9, 1e-9}, true));
  if (!converted) return false;
  surface = *converted;
  return true;
}

KvGeSurface* KvMdBrFace::createSurface() const {
  const KvGeSurface* own = element_->surface;
  if (!own) return nullptr;
  std::unique_ptr<KvGeSurface> copy = copyOf(*own);
  if (!copy) throw KvError(eOutOfMemory);
  KvGeUvBox envelope;
  copy->getEnvelope(envelope);
  if (envelope.isBounded()) return copy.release();
  bool everyCoedgeHasCurve = true;
  for (const KvMdLoop* loop : element_->loops)
    for (const KvMdCoedge* coedge : loop ? loop->coedges : KvArray<KvMdCoedge*>())
      everyCoedgeHasCurve = everyCoedgeHasCurve && coedge && coedge->curve2d;
  if (everyCoedgeHasCurve) {
    const KvGeUvBox& box = element_->getUvBox();
    copy->setEnvelope(box.u, box.v);
  } else {
    const KvGeExtents3d extents = element_->getExtents();
    KvGeFrameExtents frame;
    frame.setSurface(*copy);
    if (extents.isValidExtents())
      for (int32_t corner = 0; corner < 8; ++corner)
        frame.addPoint(KvGePoint3d((corner & 1) ? extents.maxPoint.x : extents.minPoint.x,
                                   (corner & 2) ? extents.maxPoint.y : extents.minPoint.y,
                                   (corner & 4) ? extents.maxPoint.z : extents.minPoint.z));
    frame.boundSurface(*copy, 0.01);
  }
  return copy.release();
}

bool KvMdBrFace::getSurfaceKind(KvGeEntityKind& kind) const {
  if (!element_->surface) return false;
  kind = KvGeEntityKind(element_->surface->kind());
  return true;
}

bool KvMdBrFace::isSameSenseAsSurface() const { return !element_->reversed; }

KvIBrShell* KvMdBrFace::owningShell() const {
  return element_->shell ? &element_->shell->brAdaptor : nullptr;
}

KvIBrLoop* KvMdBrFace::stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const {
  return cyclicStep(element_->loops, start, current, noGuess,
                    childOf<KvMdLoop>(element_, &KvMdLoop::face));
}

bool KvMdBrFace::getTrueColor(uint32_t& color) const {
  return trueColorOf(element_->attribs, color);
}

bool KvMdBrFace::getMaterialHandle(uint64_t& handle) const {
  for (const KvMdAttribPtr& a : element_->attribs)
    if (a && a->acisMaterialId(handle)) return true;
  return false;
}

bool KvMdBrFace::getMaterialMapping(KvGeMatrix3d& matrix, uint8_t& projection, uint8_t& tiling,
                                    uint8_t& autoTransform) const {
  for (const KvMdAttribPtr& a : element_->attribs) {
    KvMdMaterialMapping mapping;
    if (!a || !a->acisMaterialMapping(mapping)) continue;
    matrix = mapping.transform;
    projection = uint8_t(mapping.projection);
    tiling = uint8_t(mapping.uTiling);
    autoTransform = uint8_t(mapping.autoTransform);
    return true;
  }
  return false;
}

// --- loop ------------------------------------------------------------------------------------

KvIBrFace* KvMdBrLoop::owningFace() const {
  return element_->face ? &element_->face->brAdaptor : nullptr;
}

KvIBrCoedge* KvMdBrLoop::stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const {
  return cyclicStep(element_->coedges, start, current, noGuess,
                    childOf<KvMdCoedge>(element_, &KvMdCoedge::loop));
}

KvIBrVertex* KvMdBrLoop::stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const {
  return cyclicStep(element_->collectVertices(), start, current, noGuess, attached);
}

KvIBrCoedge* KvMdBrLoop::coedgeOfEdge(const KvIBrEdge* edge) const {
  const KvMdEdge* wanted = BaseIBr<KvMdEdge>::elementOf(edge);
  if (!wanted) return nullptr;
  for (KvMdCoedge* coedge : element_->coedges)
    if (coedge && coedge->edge == wanted) return &coedge->brAdaptor;
  return nullptr;
}

KvGeCurve2d* KvMdBrLoop::createParamCurve(const KvIBrCoedge* coedge) const {
  const KvMdCoedge* c = BaseIBr<KvMdCoedge>::elementOf(coedge);
  if (!c || !c->curve2d) return nullptr;
  std::unique_ptr<KvGeCurve2d> copy = copyOf(*c->curve2d);
  if (!copy) return nullptr;
  placeParamCurve(*c, *copy);
  return copy.release();
}

bool KvMdBrLoop::fillParamNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve2d& curve) const {
  const KvMdCoedge* c = BaseIBr<KvMdCoedge>::elementOf(coedge);
  if (!c || !c->curve2d || c->curve2d->kind() != kNurbCurve2d) return false;
  curve = *c->curve2d;
  placeParamCurve(*c, curve);
  return true;
}

KvGeCurve3d* KvMdBrLoop::createEdgeCurve(const KvIBrCoedge* coedge) const {
  const KvMdCoedge* c = BaseIBr<KvMdCoedge>::elementOf(coedge);
  if (!c || !c->edge) return nullptr;
  const KvMdBrEdge& edge = c->edge->brAdaptor;
  std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
  if (curve && coedgeRunsAgainstCurve(*c, edge)) curve->reverseParam();
  return curve.release();
}

bool KvMdBrLoop::fillEdgeNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve3d& curve) const {
  const KvMdCoedge* c = BaseIBr<KvMdCoedge>::elementOf(coedge);
  if (!c || !c->edge) return false;
  const KvMdBrEdge& edge = c->edge->brAdaptor;
  if (!edge.fillNurbCurve(curve)) return false;
  if (coedgeRunsAgainstCurve(*c, edge)) curve.reverseParam();
  return true;
}

bool KvMdBrLoop::isCoedgeSameSense(const KvIBrCoedge* coedge) const {
  const KvMdCoedge* c = BaseIBr<KvMdCoedge>::elementOf(coedge);
  return c && !c->isSecondInCopair();
}

// --- coedge ----------------------------------------------------------------------------------

KvIBrEdge* KvMdBrCoedge::edge() const {
  return element_->edge ? &element_->edge->brAdaptor : nullptr;
}

KvIBrLoop* KvMdBrCoedge::loop() const {
  return element_->loop ? &element_->loop->brAdaptor : nullptr;
}

void KvMdBrCoedge::stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const {
  if (!element_->edge) {
    current = start;
    return;
  }
  cyclicStep(element_->edge->collectCoedges(), start, current, noGuess, attached);
}

// --- edge ------------------------------------------------------------------------------------

KvIBrVertex* KvMdBrEdge::startVertex() const {
  return element_->start ? &element_->start->brAdaptor : nullptr;
}

KvIBrVertex* KvMdBrEdge::endVertex() const {
  return element_->end ? &element_->end->brAdaptor : nullptr;
}

KvGeEntityKind KvMdBrEdge::curveKind() const {
  return element_->curve3d ? KvGeEntityKind(element_->curve3d->kind()) : kExternalCurve3d;
}

KvResult KvMdBrEdge::getCurve(KvGeCurve3d*& curve) const {
  curve = nullptr;
  const KvGeCurve3d* own = element_->curve3d;
  if (!own) return eDegenerateGeometry;
  const KvGeParamInterval& domain = element_->domain;
  if (!domain.isBounded()) return eAmbiguousOutput;
  if (own->kind() == kLine3d) {
    // Between the points at the domain's bounds in the curve's own direction, as every other
    // copy runs: isSameSenseAsCurve answers for the segment as it does for the line.
    curve = new KvGeLineSeg3d(own->evalPoint(domain.lowerBound), own->evalPoint(domain.upperBound));
    return eOk;
  }
  std::unique_ptr<KvGeCurve3d> copy = copyOf(*own);
  if (!copy) return eOutOfMemory;
  copy->setInterval(domain);
  curve = copy.release();
  return eOk;
}

KvGeCurve3d* KvMdBrEdge::createCurve() const {
  KvGeCurve3d* curve = nullptr;
  if (getCurve(curve) != eOk) return nullptr;
  return curve;
}

bool KvMdBrEdge::fillNurbCurve(KvGeNurbCurve3d& curve) const {
  const KvGeCurve3d* own = element_->curve3d;
  if (!own || own->kind() != kNurbCurve3d) return false;
  curve = *own;
  curve.setInterval(element_->domain);
  return true;
}

bool KvMdBrEdge::isSameSenseAsCurve() const { return !element_->reversed; }

KvIBrCoedge* KvMdBrEdge::stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const {
  return cyclicStep(element_->collectCoedges(), start, current, noGuess, attached);
}

bool KvMdBrEdge::hasColorAttribute(uint8_t kinds) const {
  uint32_t color = 0;
  return kinds == kKvBrColorTrueKind && trueColorOf(element_->attribs, color);
}

bool KvMdBrEdge::getTrueColor(uint32_t& color) const {
  return trueColorOf(element_->attribs, color);
}

// --- vertex ----------------------------------------------------------------------------------

void KvMdBrVertex::getPoint(KvGePoint3d& point) const { point = element_->point; }

KvIBrEdge* KvMdBrVertex::stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const {
  return cyclicStep(element_->incidentEdges, start, current, noGuess, attached);
}

KvIBrLoop* KvMdBrVertex::stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const {
  return cyclicStep(element_->collectLoops(), start, current, noGuess, attached);
}

bool KvMdBrVertex::getParamInLoop(KvGePoint2d& uv, const KvIBrLoop* loop) const {
  const KvMdLoop* l = BaseIBr<KvMdLoop>::elementOf(loop);
  if (!l || !l->face || !l->face->surface) return false;
  uv = l->face->surface->parameterOf(element_->point, kvgeDefaultTolerance);
  return true;
}
