#include "KvMdTopology.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

#include "KvError.h"
#include "KvGeAnalyticalUtils.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionHook.h"

namespace {

// Distances start here; a result below kFoundBound was found.
constexpr double kNoDistance = 1e300;
constexpr double kFoundBound = 1e100;

template <class T>
void appendOnce(KvArray<T*>& list, std::unordered_set<const void*>& seen, T* item) {
  if (item && seen.insert(item).second) list.pushBack(item);
}

KvGeExtents3d& grow(KvGeExtents3d& box, const KvGeExtents3d& other) {
  if (other.isValidExtents()) box.includeExtents(other);
  return box;
}

// Keeps the nearest candidate; a later one must be strictly nearer.
struct NearestPoint {
  KvGePoint3d query;
  double best = kNoDistance;
  KvGePoint3d point;
  void offer(const KvGePoint3d& candidate) {
    const double d = candidate.distanceTo(query);
    if (d < best) {
      best = d;
      point = candidate;
    }
  }
  bool found() const { return best < kFoundBound; }
};

KvMdFace* faceOfCoedge(const KvMdCoedge* coedge) {
  return coedge && coedge->loop ? coedge->loop->face : nullptr;
}

}  // namespace

char kvmdTopologyTypeLetter(int32_t type) {
  static constexpr char kLetters[] = "?VECLFSXB";
  return type >= 1 && type <= 8 ? kLetters[type] : '?';
}

std::string kvmdTopologyLabel(const KvMdTopology* topology) {
  // An error about a missing element lists it as absent rather than reading through it.
  if (!topology) return "NULL";
  char text[32];
  std::snprintf(text, sizeof text, "%c%d", kvmdTopologyTypeLetter(topology->type()),
                topology->id % kMdIdStride);
  return text;
}

KvMdTopology::~KvMdTopology() = default;

bool KvMdTopology::isAttachedToBody() const {
  switch (type()) {
    case kMdBody:
      return true;
    case kMdComplex: {
      auto* c = static_cast<const KvMdComplex*>(this);
      return c->ownerBody && c->ownerBody->complexes.contains(const_cast<KvMdComplex*>(c));
    }
    case kMdShell: {
      auto* s = static_cast<const KvMdShell*>(this);
      return s->complex && s->complex->shells.contains(const_cast<KvMdShell*>(s)) &&
             s->complex->isAttachedToBody();
    }
    case kMdFace: {
      auto* f = static_cast<const KvMdFace*>(this);
      return f->shell && f->shell->faces.contains(const_cast<KvMdFace*>(f)) &&
             f->shell->isAttachedToBody();
    }
    case kMdLoop: {
      auto* l = static_cast<const KvMdLoop*>(this);
      return l->face && l->face->loops.contains(const_cast<KvMdLoop*>(l)) &&
             l->face->isAttachedToBody();
    }
    case kMdCoedge: {
      auto* c = static_cast<const KvMdCoedge*>(this);
      return c->loop && c->loop->coedges.contains(const_cast<KvMdCoedge*>(c)) &&
             c->loop->isAttachedToBody();
    }
    case kMdEdge: {
      auto* e = static_cast<const KvMdEdge*>(this);
      for (const KvMdCopair& pair : e->copairs)
        for (const KvMdCoedge* c : pair.coedges)
          if (c && c->edge == e && c->isAttachedToBody()) return true;
      return e->shell && e->shell->freeEdges.contains(const_cast<KvMdEdge*>(e)) &&
             e->shell->isAttachedToBody();
    }
    case kMdVertex: {
      auto* v = static_cast<const KvMdVertex*>(this);
      for (const KvMdEdge* e : v->incidentEdges)
        if (e && (e->start == v || e->end == v) && e->isAttachedToBody()) return true;
      return v->shell && v->shell->freeVertices.contains(const_cast<KvMdVertex*>(v)) &&
             v->shell->isAttachedToBody();
    }
    default:
      return false;
  }
}

// --- body ------------------------------------------------------------------------------------

KvMdBody::KvMdBody(KvMdBodyStorage* takenStorage)
    : storage(takenStorage ? takenStorage : new KvMdBodyStorage) {
  id = kMdBody * kMdIdStride;
  index = 0;
}

KvMdBody::~KvMdBody() { delete storage; }

KvGeExtents3d KvMdBody::getExtents(const KvGeMatrix3d* matrix) const {
  KvGeExtents3d box;
  for (const KvMdComplex* c : complexes)
    if (c) grow(box, c->getExtents(matrix));
  return box;
}

KvGePoint3d KvMdBody::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  NearestPoint nearest{point, kNoDistance, point};
  bool any = false;
  for (const KvMdComplex* c : complexes)
    if (c) {
      nearest.offer(c->closestPointTo(point, tol));
      any = true;
    }
  if (!any) throw KvError(eEmptySet, "Empty body");
  return nearest.point;
}

bool KvMdBody::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  for (const KvMdComplex* c : complexes)
    if (c && c->containsPoint(point, tol)) return true;
  return false;
}

void KvMdBody::transformBy(const KvGeMatrix3d& matrix) {
  KvArray<KvMdLoop*> loops;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;
  KvArray<KvGeSurface*> surfaces;
  KvArray<KvGeCurve3d*> curves;
  std::unordered_set<const void*> seen;
  auto takeEdge = [&](KvMdEdge* e) {
    if (!e || !seen.insert(e).second) return;
    edges.pushBack(e);
    if (e->curve3d && seen.insert(e->curve3d).second) curves.pushBack(e->curve3d);
    appendOnce(vertices, seen, e->start);
    appendOnce(vertices, seen, e->end);
  };
  for (KvMdComplex* c : complexes) {
    if (!c) continue;
    for (KvMdShell* s : c->shells) {
      if (!s) continue;
      for (KvMdFace* f : s->faces) {
        if (!f) continue;
        if (f->surface && seen.insert(f->surface).second) surfaces.pushBack(f->surface);
        for (KvMdLoop* l : f->loops) {
          if (!l) continue;
          loops.pushBack(l);
          for (KvMdCoedge* ce : l->coedges)
            if (ce) takeEdge(ce->edge);
        }
      }
      for (KvMdEdge* e : s->freeEdges)
        takeEdge(e);
      for (KvMdVertex* v : s->freeVertices)
        appendOnce(vertices, seen, v);
    }
  }
  if (matrix.determinant3x3() < 0.0) {
    for (const KvMdEdge* e : edges)
      if (e->copairs.isEmpty()) throw KvError_InvalidIndex();
    for (KvMdLoop* l : loops) {
      const int32_t n = l->coedges.length();
      for (int32_t i = 0; i < n / 2; ++i) {
        KvMdCoedge* first = l->coedges[i];
        l->coedges.writableAt(i) = l->coedges[n - 1 - i];
        l->coedges.writableAt(n - 1 - i) = first;
      }
      for (KvMdCoedge* ce : l->coedges)
        if (ce) ce->reversed = !ce->reversed;
    }
    for (KvMdEdge* e : edges)
      std::swap(e->copairs.writableAt(0)[0], e->copairs.writableAt(0)[1]);
  }
  for (KvGeSurface* s : surfaces)
    s->transformBy(matrix);
  for (KvGeCurve3d* c : curves)
    c->transformBy(matrix);
  for (KvMdVertex* v : vertices)
    v->point = matrix * v->point;
  for (KvMdLoop* l : loops)
    if (l->face) {
      l->face->extents = KvGeExtents3d();
      l->face->uvBox = KvGeUvBox();
      l->face->orientationCache = -1;
    }
  for (KvMdEdge* e : edges)
    e->invalidate(1 | 2);
}

// --- complex ---------------------------------------------------------------------------------

KvGeExtents3d KvMdComplex::getExtents(const KvGeMatrix3d* matrix) const {
  if (shells.isEmpty() || !shells[0]) return KvGeExtents3d();
  return shells[0]->getExtents(matrix);
}

KvGePoint3d KvMdComplex::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  NearestPoint nearest{point, kNoDistance, point};
  bool any = false;
  for (const KvMdShell* s : shells)
    if (s) {
      nearest.offer(s->closestPointTo(point, tol));
      any = true;
    }
  if (!any) throw KvError(eEmptySet, "Empty complex");
  return nearest.point;
}

bool KvMdComplex::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  for (const KvMdShell* s : shells)
    if (s && s->containsPoint(point, tol)) return true;
  return false;
}

KvMdComplex& KvMdComplex::assignFrom(const KvMdComplex& other) {
  shells = other.shells;
  ownerBody = other.ownerBody;
  return *this;
}

// --- shell -----------------------------------------------------------------------------------

KvMdBody* KvMdShell::body() const { return complex ? complex->body() : nullptr; }

KvGeExtents3d KvMdShell::getExtents(const KvGeMatrix3d* matrix) const {
  KvGeExtents3d box;
  // A free vertex adds its point alone: its tolerance does not widen the shell's box.
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  for (const KvMdVertex* v : freeVertices)
    if (v) box.include(matrix ? toFrame * v->point : v->point);
  for (const KvMdEdge* e : freeEdges)
    if (e) grow(box, e->getExtents(matrix));
  for (const KvMdFace* f : faces)
    if (f) grow(box, f->getExtents(matrix));
  return box;
}

KvGePoint3d KvMdShell::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  NearestPoint nearest{point, kNoDistance, point};
  for (const KvMdFace* f : faces) {
    if (!f || f->getExtents().distanceToPoint(point) > nearest.best) continue;
    for (const KvMdLoop* l : f->loops) {
      if (!l) continue;
      for (const KvMdCoedge* ce : l->coedges) {
        if (!ce || !ce->edge) continue;
        if (ce->edge->start) nearest.offer(ce->edge->start->point);
        if (ce->edge->end) nearest.offer(ce->edge->end->point);
      }
    }
  }
  for (const KvMdVertex* v : freeVertices)
    if (v) nearest.offer(v->point);
  for (const KvMdEdge* e : freeEdges)
    if (e) nearest.offer(e->closestPointTo(point, tol));
  for (const KvMdFace* f : faces)
    if (f && f->getExtents().distanceToPoint(point) <= nearest.best)
      nearest.offer(f->closestPointTo(point, tol));
  if (!nearest.found()) throw KvError(eEmptySet, "Empty shell");
  return nearest.point;
}

bool KvMdShell::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const double t = tol.equalPoint;
  for (const KvMdFace* f : faces) {
    if (!f) continue;
    KvGeExtents3d box = f->getExtents();
    if (!box.isValidExtents()) continue;
    box.minPoint = box.minPoint - KvGeVector3d(t, t, t);
    box.maxPoint += KvGeVector3d(t, t, t);
    if (box.distanceToPoint(point) > 0.0) continue;
    if (f->closestPointTo(point, tol).distanceTo(point) < t) return true;
  }
  return false;
}

KvMdShell& KvMdShell::assignFrom(const KvMdShell& other) {
  faces = other.faces;
  freeEdges = other.freeEdges;
  freeVertices = other.freeVertices;
  complex = other.complex;
  return *this;
}

// --- face ------------------------------------------------------------------------------------

KvMdFace::KvMdFace() {
  uvBox.u = KvGeParamInterval();
  uvBox.v = KvGeParamInterval();
}

KvMdBody* KvMdFace::body() const { return shell ? shell->body() : nullptr; }

KvGeExtents3d KvMdFace::getExtents(const KvGeMatrix3d* matrix) const {
  // Without loops the face is its surface over the whole envelope. The region's computation
  // keeps only extreme points its indicator finds inside loops, and there are none.
  if (loops.isEmpty() && surface) {
    KvGeUvBox envelope;
    surface->getEnvelope(envelope);
    KvGeExtents3d box;
    surface->calcExtents(box, envelope, matrix);
    if (!matrix) extents = box;
    return box;
  }
  // A face that wraps a closed direction is seen in model space, as its parameter box is: the
  // winding of its open loops would keep only the points on them and leave a cone's box as flat
  // as its base circle, so that nothing above the base ever meets it.
  if (kvmdFaceWrapsClosedDirection(this) && !matrix && extents.isValidExtents()) {
    // The kept box answers; building the model-space region would only be thrown away. Its
    // period shifts are brought up to date as building it would.
    kvmdAssembleFaceRegion(const_cast<KvMdFace*>(this));
    return extents;
  }
  if (const std::unique_ptr<KvGeRegion> modelSpace = kvmdModelSpaceRegion(this)) {
    KvGeExtents3d box;
    KvGeAnalyticalUtils::getExtents3d(box, *modelSpace, matrix);
    if (!matrix) extents = box;
    return box;
  }
  // The kernel's computation itself: the region's own box answer is this cached one. The kept
  // box answers before the region is built, which costs more than the answer.
  if (!matrix && extents.isValidExtents()) return extents;
  KvMdFaceRegion region(this);
  if (matrix) {
    KvGeExtents3d box;
    KvGeAnalyticalUtils::getExtents3d(box, region, matrix);
    return box;
  }
  KvGeAnalyticalUtils::getExtents3d(extents, region, nullptr);
  return extents;
}

KvGePoint3d KvMdFace::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (!surface) throw KvError(eInvalidInput, "Null face surface");
  // Loops that are all missing bound no region: nothing of the face is near, and its region could
  // not even be built to classify the point.
  if (!loops.isEmpty()) {
    bool anyLoop = false;
    for (const KvMdLoop* l : loops)
      anyLoop = anyLoop || l != nullptr;
    if (!anyLoop) throw KvError(eEmptySet, "Empty loops");
  }
  const KvGePoint2d uv = surface->paramOf(point, tol);
  if (classifyUvPoint(uv, tol.equalPoint) != kMdOutside) return surface->evalPoint(uv);
  // Without loops the face is its surface's whole envelope: the nearest point lies within it.
  if (loops.isEmpty()) {
    KvGeUvBox envelope;
    surface->getEnvelope(envelope);
    return surface->closestPointTo(point, nullptr, &envelope, tol);
  }
  NearestPoint nearest{point, kNoDistance, point};
  for (const KvMdLoop* l : loops)
    if (l) nearest.offer(l->closestPointTo(point, tol));
  if (!nearest.found()) throw KvError(eEmptySet, "Empty loops");
  return nearest.point;
}

KvMdComplex* KvMdFace::owningComplex() const { return shell ? shell->complex : nullptr; }

bool KvMdFace::isFirstInShell() const {
  return !shell || (!shell->faces.isEmpty() && shell->faces[0] == this);
}

double KvMdFace::period(int32_t direction) const {
  double value = 0.0;
  if (!surface || !kvgeIsSurfacePeriodic(direction == 0, surface, 1e-9, &value)) return 0.0;
  return value > 0.0 ? value : 0.0;
}

bool KvMdFace::isUvOrientationReversed() {
  if (orientationCache < 0) {
    const bool flipped = surface && surface->isLeftHanded();
    orientationCache = (reversed != flipped) ? 1 : 0;
  }
  return orientationCache == 1;
}

const KvGeUvBox& KvMdFace::getUvBox() {
  if (uvBox.isBounded()) return uvBox;
  // The loops' boxes alone can leave a face that wraps a closed direction flat: a cone's apex
  // loop has no parameter curve, so the base circle gives the box no height. Seen in model space
  // the face spans the closed direction's whole period and reaches every pole it covers.
  if (const std::unique_ptr<KvGeRegion> modelSpace = kvmdModelSpaceRegion(this)) {
    KvGeAnalyticalUtils::getUvBox(uvBox, *modelSpace, nullptr);
    return uvBox;
  }
  KvGeAnalyticalUtils::getUvBox(uvBox, KvMdFaceRegion(this), nullptr);
  return uvBox;
}

namespace {

// Whether the parameter point lies beyond a bounded end of a direction in which the surface does
// not close: such a point is not on the surface at all. A closed direction repeats itself.
bool beyondOpenEnvelope(const KvGeSurface& surface, const KvGePoint2d& uv, double tol) {
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  const double values[2] = {uv.x, uv.y};
  const KvGeParamInterval* ranges[2] = {&envelope.u, &envelope.v};
  const bool closed[2] = {surface.isClosedInU(), surface.isClosedInV()};
  for (int32_t direction = 0; direction < 2; ++direction) {
    if (closed[direction]) continue;
    const KvGeParamInterval& range = *ranges[direction];
    if ((range.boundedBelow && values[direction] < range.lowerBound - tol) ||
        (range.boundedAbove && values[direction] > range.upperBound + tol))
      return true;
  }
  return false;
}

}  // namespace

int32_t KvMdFace::classifyUvPoint(const KvGePoint2d& uv, double tol) const {
  // A face without loops (a whole sphere or torus) has no boundary curve and covers its
  // surface's whole envelope; only the ends of an open direction bound it. A region of no loops
  // would wind zero times around every point and call it outside.
  if (loops.isEmpty()) {
    if (!surface) return kMdOutside;
    return beyondOpenEnvelope(*surface, uv, tol) ? kMdOutside : kMdInside;
  }
  KvGeRegionIndicator indicator;
  indicator.setTolerance2d(tol);
  if (const std::unique_ptr<KvGeRegion> modelSpace = kvmdModelSpaceRegion(this)) {
    // The kernel decides these by the nearest crossing of an iso-line with the face's edges in
    // model space, which needs the edges' curves.
    if (beyondOpenEnvelope(*surface, uv, tol)) return kMdOutside;
    indicator.setRegion(modelSpace.get());
    indicator.setTolerance(KvGeTolerance{tol, tol});
    return indicator.classifyPoint(uv);
  }
  // The region reads the coedges' period shifts as they stand: bring them up to date first.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(this));
  KvMdFaceRegion region(this);
  indicator.setRegion(&region);
  return indicator.classifyPoint(uv);
}

int32_t KvMdFace::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (!surface) throw KvError(eInvalidInput, "Null face surface");
  KvGePoint2d uv;
  if (!surface->isOn(point, uv, tol)) return kMdOutside;
  return classifyUvPoint(uv, tol.equalPoint);
}

namespace {

// The kernel's generator scans between the loops' parameter curves, which says nothing for loops
// that stay open in the parameter plane. A face that wraps a closed direction takes instead the
// first cell centre of its parameter box, coarse grids before fine ones, that it classifies as
// inside by a small margin; the hint, when given, is tried first. A cell's centre is never a
// centre of the coarser grid, so no point is classified twice.
constexpr int32_t kWrappedInnerLevels = 6;
constexpr double kWrappedInnerMargin = 1e-7;

bool wrappedInnerUvPoint(KvMdFace& face, KvGePoint2d& uv, const KvGePoint2d* hint) {
  if (hint && face.classifyUvPoint(*hint, kWrappedInnerMargin) == kMdInside) {
    uv = *hint;
    return true;
  }
  const KvGeUvBox& box = face.getUvBox();
  if (!box.u.isBounded() || !box.v.isBounded()) return false;
  const double u0 = box.u.lowerBound, du = box.u.upperBound - box.u.lowerBound;
  const double v0 = box.v.lowerBound, dv = box.v.upperBound - box.v.lowerBound;
  if (!(du > 0.0) || !(dv > 0.0)) return false;
  for (int32_t level = 0; level < kWrappedInnerLevels; ++level) {
    const int32_t cells = 1 << level;
    for (int32_t i = 0; i < cells; ++i)
      for (int32_t j = 0; j < cells; ++j) {
        const KvGePoint2d p(u0 + du * (i + 0.5) / cells, v0 + dv * (j + 0.5) / cells);
        if (face.classifyUvPoint(p, kWrappedInnerMargin) != kMdInside) continue;
        uv = p;
        return true;
      }
  }
  return false;
}

}  // namespace

bool KvMdFace::generateInnerUvPoint(KvGePoint2d& uv, const KvGePoint2d* hint) const {
  if (kvmdFaceWrapsClosedDirection(this))
    return wrappedInnerUvPoint(const_cast<KvMdFace&>(*this), uv, hint);
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(this));
  KvMdFaceRegion region(this);
  KvGeInnerPointGenerator generator;
  generator.setRegion(&region);
  KvGePoint2d found = hint ? *hint : KvGePoint2d();
  if (!generator.generateInnerPoint(found, nullptr, nullptr, hint != nullptr, nullptr,
                                    hint != nullptr))
    return false;
  uv = found;
  return true;
}

bool KvMdFace::generateInnerPoint(KvGePoint3d& point, const KvGePoint2d* hint) const {
  KvGePoint2d uv;
  if (!surface || !generateInnerUvPoint(uv, hint)) return false;
  point = surface->evalPoint(uv);
  return true;
}

KvArray<KvMdEdge*> KvMdFace::collectEdges() const {
  KvArray<KvMdEdge*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdLoop* l : loops)
    if (l)
      for (const KvMdCoedge* ce : l->coedges)
        if (ce) appendOnce(result, seen, ce->edge);
  return result;
}

KvArray<KvMdVertex*> KvMdFace::collectVertices() const {
  KvArray<KvMdVertex*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdLoop* l : loops)
    if (l)
      for (const KvMdCoedge* ce : l->coedges)
        if (ce && ce->edge) {
          appendOnce(result, seen, ce->edge->start);
          appendOnce(result, seen, ce->edge->end);
        }
  return result;
}

KvArray<KvMdLoop*> KvMdFace::copyLoops() const {
  KvArray<KvMdLoop*> result;
  for (KvMdLoop* l : loops)
    result.pushBack(l);
  return result;
}

KvArray<KvMdEdge*> KvMdFace::commonEdges(const KvMdFace* other) const {
  KvArray<KvMdEdge*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdLoop* l : loops) {
    if (!l) continue;
    for (const KvMdCoedge* ce : l->coedges) {
      const int32_t pairIndex = ce ? ce->copairIndex() : -1;
      if (pairIndex < 0) continue;
      const KvMdCopair& pair = ce->edge->copairs[pairIndex];
      const KvMdCoedge* partner = pair[0] == ce ? pair[1] : pair[0];
      if (partner && faceOfCoedge(partner) == other) appendOnce(result, seen, ce->edge);
    }
  }
  return result;
}

KvArray<KvMdFace*> KvMdFace::adjacentFaces() const {
  KvArray<KvMdFace*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdLoop* l : loops) {
    if (!l) continue;
    for (const KvMdCoedge* ce : l->coedges) {
      const int32_t pairIndex = ce ? ce->copairIndex() : -1;
      if (pairIndex < 0) continue;
      for (const KvMdCoedge* side : ce->edge->copairs[pairIndex].coedges) {
        KvMdFace* f = faceOfCoedge(side);
        if (f && f != this) appendOnce(result, seen, f);
      }
    }
  }
  return result;
}

KvMdFace& KvMdFace::assignFrom(const KvMdFace& other) {
  surface = other.surface;
  reversed = other.reversed;
  seamless = other.seamless;
  loops = other.loops;
  shell = other.shell;
  regionAssembled = other.regionAssembled;
  extents = other.extents;
  uvBox = other.uvBox;
  orientationCache = other.orientationCache;
  return *this;
}

// --- loop ------------------------------------------------------------------------------------

KvMdBody* KvMdLoop::body() const { return face ? face->body() : nullptr; }

KvGeExtents3d KvMdLoop::getExtents(const KvGeMatrix3d* matrix) const {
  KvGeExtents3d box;
  for (const KvMdCoedge* ce : coedges)
    if (ce) grow(box, ce->getExtents(matrix));
  return box;
}

KvGePoint3d KvMdLoop::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  NearestPoint nearest{point, kNoDistance, point};
  for (const KvMdCoedge* ce : coedges)
    if (ce) nearest.offer(ce->closestPointTo(point, tol));
  if (!nearest.found()) throw KvError(eEmptySet, "Empty loop");
  return nearest.point;
}

bool KvMdLoop::isOuterLoop() const {
  return !face || (!face->loops.isEmpty() && face->loops[0] == this);
}

KvGeExtents2d KvMdLoop::getUvBox() const {
  KvGeExtents2d box;
  for (const KvMdCoedge* ce : coedges) {
    if (!ce) continue;
    const KvGeExtents2d one = ce->getUvBox();
    if (!one.isValidExtents()) return one;
    box.include(one.minPoint);
    box.include(one.maxPoint);
  }
  return box;
}

KvArray<KvMdVertex*> KvMdLoop::collectVertices() const {
  KvArray<KvMdVertex*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdCoedge* ce : coedges)
    if (ce && ce->edge) {
      appendOnce(result, seen, ce->edge->start);
      appendOnce(result, seen, ce->edge->end);
    }
  return result;
}

void KvMdLoop::fillRegion(KvGeRegion& region) const {
  if (!face) throw KvError(eNullPtr, "NULL loop face");
  // The coedges' period shifts are read below: they must be those of the assembled face.
  kvmdAssembleFaceRegion(face);
  auto rangeOf = [](const KvGeParamInterval& i) {
    return KvGeRange{i.boundedBelow ? i.lowerBound : -1e100, i.boundedAbove ? i.upperBound : 1e100};
  };
  KvArray<const KvGeCurve2d*> curves2d;
  KvArray<KvGeRange> ranges2d, ranges3d;
  KvArray<bool> reversed2d, reversed3d;
  KvArray<KvGeVector2d> shifts;
  KvArray<const KvGeCurve3d*> curves3d;
  for (const KvMdCoedge* ce : coedges) {
    if (!ce) throw KvError(eNullPtr, "coedge is NULL");
    curves2d.pushBack(ce->curve2d);
    ranges2d.pushBack(rangeOf(ce->domain));
    reversed2d.pushBack(ce->reversed);
    shifts.pushBack(ce->uvShift());
    curves3d.pushBack(ce->edge ? ce->edge->curve3d : nullptr);
    ranges3d.pushBack(ce->edge ? rangeOf(ce->edge->domain) : KvGeRange{-1e100, 1e100});
    reversed3d.pushBack(ce->runsAgainstCurve3d());
  }
  region.surface = face->surface;
  region.loopReversed.pushBack(face->reversed);
  region.curves2d.pushBack(curves2d);
  region.ranges2d.pushBack(ranges2d);
  region.reversed2d.pushBack(reversed2d);
  region.displacements2d.pushBack(shifts);
  region.curves3d.pushBack(curves3d);
  region.ranges3d.pushBack(ranges3d);
  region.reversed3d.pushBack(reversed3d);
}

double KvMdLoop::signedUvArea() const {
  KvGeRegion region;
  fillRegion(region);
  const bool leftHanded = face->surface && face->surface->isLeftHanded();
  return KvGeAnalyticalUtils::measureLoops(region, leftHanded, 1e-10);
}

// --- coedge ----------------------------------------------------------------------------------

KvMdBody* KvMdCoedge::body() const { return loop ? loop->body() : nullptr; }

KvGeExtents3d KvMdCoedge::getExtents(const KvGeMatrix3d* matrix) const {
  return edge ? edge->getExtents(matrix) : KvGeExtents3d();
}

KvGePoint3d KvMdCoedge::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (edge) return edge->closestPointTo(point, tol);
  const KvMdFace* face = owningFace();
  if (!face || !face->surface) throw KvError(eNullObjectPointer, "Null data in co-edge");
  if (!curve2d) throw KvError(eInvalidInput, "UV-curve is missing in KvMdCoedge");
  const KvGePoint2d uv = face->surface->paramOf(point, tol);
  const double t = curve2d->paramOf(uv, domain, tol);
  return face->surface->evalPoint(curve2d->evalPoint(t));
}

KvMdFace* KvMdCoedge::owningFace() const { return loop ? loop->face : nullptr; }

KvMdShell* KvMdCoedge::owningShell() const {
  const KvMdFace* f = owningFace();
  return f ? f->shell : nullptr;
}

int32_t KvMdCoedge::copairIndex() const {
  if (!edge) return -1;
  for (int32_t i = 0; i < edge->copairs.length(); ++i)
    if (edge->copairs[i][0] == this || edge->copairs[i][1] == this) return i;
  return -1;
}

bool KvMdCoedge::isSecondInCopair() const {
  const int32_t i = copairIndex();
  return i >= 0 && edge->copairs[i][1] == this;
}

KvMdCoedge* KvMdCoedge::copairMate() const {
  const int32_t i = copairIndex();
  if (i < 0) return nullptr;
  const KvMdCopair& pair = edge->copairs[i];
  return pair[0] == this ? pair[1] : pair[0];
}

bool KvMdCoedge::runsAgainstCurve3d() const { return edge && edge->reversed != isSecondInCopair(); }

KvMdCoedge* KvMdCoedge::neighbourInLoop(int32_t offset) const {
  if (!loop) throw KvError(eNullPtr, "no loop");
  int32_t at = -1;
  if (!loop->coedges.containsFrom(const_cast<KvMdCoedge*>(this), at))
    throw KvError(eInvalidInput, "coedge-loop relations broken");
  const int64_t n = loop->coedges.length();
  const int64_t target = ((int64_t(at) + offset) % n + n) % n;
  return loop->coedges[int32_t(target)];
}

KvGeVector2d KvMdCoedge::uvShift() const {
  const KvMdFace* f = owningFace();
  if (!f) return KvGeVector2d(0.0, 0.0);
  return KvGeVector2d(periodShiftU ? periodShiftU * f->period(0) : 0.0,
                      periodShiftV ? periodShiftV * f->period(1) : 0.0);
}

KvGeExtents2d KvMdCoedge::getUvBox() const {
  KvGeExtents2d box;
  if (!curve2d) return box;
  curve2d->calcExtents(box, &domain);
  if (periodShiftU != 0 || periodShiftV != 0) {
    if (!owningFace()) throw KvError(eInvalidInput, "null face of coedge");
    const KvGeVector2d shift = uvShift();
    box.minPoint += shift;
    box.maxPoint += shift;
  }
  return box;
}

// --- edge ------------------------------------------------------------------------------------

KvMdEdge::KvMdEdge() = default;

KvMdEdge::~KvMdEdge() {
  if (edgeCurve_ != unsetMarker()) delete edgeCurve_;
}

KvMdBody* KvMdEdge::body() const {
  if (shell) return shell->body();
  const KvMdCoedge* c = firstCoedge();
  return c ? c->body() : nullptr;
}

KvGeExtents3d KvMdEdge::getExtents(const KvGeMatrix3d* matrix) const {
  if (!curve3d) return KvGeExtents3d();
  const KvGeCurve3d* curve = ownedEdgeCurve();
  if (!curve) curve = curve3d;
  if (matrix) return curve->calcExtents(&domain, matrix);
  if (!extents.isValidExtents()) extents = curve->calcExtents(&domain, nullptr);
  return extents;
}

KvGePoint3d KvMdEdge::closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (!curve3d) throw KvError(eInvalidInput, "Null edge curve");
  return curve3d->evalPoint(curve3d->paramOf(point, domain, tol));
}

KvMdShell* KvMdEdge::owningShell() const {
  if (shell) return shell;
  const KvMdCoedge* c = firstCoedge();
  return c ? c->owningShell() : nullptr;
}

KvMdCoedge* KvMdEdge::firstCoedge() const {
  for (const KvMdCopair& pair : copairs)
    for (KvMdCoedge* c : pair.coedges)
      if (c) return c;
  return nullptr;
}

bool KvMdEdge::isClosed() const { return start && start == end; }

bool KvMdEdge::hasNoCoedges() const { return firstCoedge() == nullptr; }

bool KvMdEdge::isLamina() const {
  if (shell || copairs.isEmpty()) return false;
  for (const KvMdCopair& pair : copairs)
    if ((pair[0] == nullptr) != (pair[1] == nullptr)) return true;
  return false;
}

KvArray<KvMdCoedge*> KvMdEdge::collectCoedges() const {
  KvArray<KvMdCoedge*> result;
  for (const KvMdCopair& pair : copairs)
    for (KvMdCoedge* c : pair.coedges)
      if (c) result.pushBack(c);
  return result;
}

KvArray<KvMdFace*> KvMdEdge::collectFaces() const {
  KvArray<KvMdFace*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdCopair& pair : copairs)
    for (const KvMdCoedge* c : pair.coedges)
      appendOnce(result, seen, faceOfCoedge(c));
  return result;
}

KvArray<KvMdCoedge*> KvMdEdge::coedgesOnFace(const KvMdFace* face) const {
  KvArray<KvMdCoedge*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdCopair& pair : copairs)
    for (KvMdCoedge* c : pair.coedges)
      if (c && faceOfCoedge(c) == face) appendOnce(result, seen, c);
  return result;
}

double KvMdEdge::length(const KvGeTolerance& tol) const {
  if (!curve3d) throw KvError(eInvalidInput, "Null edge curve");
  return curve3d->length(domain.lowerBound, domain.upperBound, tol);
}

KvGePoint3d KvMdEdge::midPoint() const {
  if (!curve3d) throw KvError(eInvalidInput, "Null edge curve");
  return curve3d->evalPoint((domain.lowerBound + domain.upperBound) / 2.0);
}

bool KvMdEdge::getEdgeCurve(KvGeEdgeCurve*& curve) const {
  if (edgeCurve_ == unsetMarker()) return false;
  curve = edgeCurve_;
  return true;
}

KvGeEdgeCurve* KvMdEdge::ownedEdgeCurve() const {
  return edgeCurve_ == unsetMarker() ? nullptr : edgeCurve_;
}

void KvMdEdge::setEdgeCurve(KvGeEdgeCurve* curve) {
  if (curve == edgeCurve_) return;
  if (edgeCurve_ != unsetMarker()) delete edgeCurve_;
  edgeCurve_ = curve;
  extents = KvGeExtents3d();
}

bool KvMdEdge::curveForTolerance(double tol, const KvGeCurve3d*& curve, double& deviation) const {
  curve = curve3d;
  deviation = 0.0;
  if (edgeCurve_ == unsetMarker()) return false;
  if (!edgeCurve_) return true;
  const KvGeEdgeCurveData* data = edgeCurve_->data();
  const int32_t kind = data ? data->type : KvGeEdgeCurveType::kUnknown;
  const double recorded = data ? data->tolerance : -1.0;
  if (kind == KvGeEdgeCurveType::kTolerant || recorded <= 0.1 * tol)
    deviation = recorded;
  else
    curve = edgeCurve_;
  return true;
}

void KvMdEdge::invalidate(uint32_t flags) {
  if (flags & 1) extents = KvGeExtents3d();
  if (flags & 2) {
    if (edgeCurve_ != unsetMarker()) delete edgeCurve_;
    edgeCurve_ = unsetMarker();
    extents = KvGeExtents3d();
  }
  if (flags & 0x1000) {
    if (start) start->invalidate(0x1000);
    if (end) end->invalidate(0x1000);
  }
}

KvMdEdge& KvMdEdge::assignFrom(const KvMdEdge& other) {
  if (this == &other) return *this;
  curve3d = other.curve3d;
  reversed = other.reversed;
  domain = other.domain;
  start = other.start;
  end = other.end;
  copairs = other.copairs;
  shell = other.shell;
  extents = other.extents;
  KvGeEdgeCurve* copied = unsetMarker();
  if (other.edgeCurve_ != unsetMarker())
    copied = other.edgeCurve_ ? new KvGeEdgeCurve(*other.edgeCurve_) : nullptr;
  if (edgeCurve_ != unsetMarker()) delete edgeCurve_;
  edgeCurve_ = copied;
  return *this;
}

// --- vertex ----------------------------------------------------------------------------------

KvMdBody* KvMdVertex::body() const {
  if (shell) return shell->body();
  if (incidentEdges.isEmpty() || !incidentEdges[0]) return nullptr;
  return incidentEdges[0]->body();
}

KvGeExtents3d KvMdVertex::getExtents(const KvGeMatrix3d* matrix) const {
  const KvGePoint3d p = matrix ? matrix->inverted() * point : point;
  KvGeExtents3d box(p, p);
  if (tolerance >= 0.0) {
    box.minPoint = box.minPoint - KvGeVector3d(tolerance, tolerance, tolerance);
    box.maxPoint += KvGeVector3d(tolerance, tolerance, tolerance);
  }
  return box;
}

KvGePoint3d KvMdVertex::closestPointTo(const KvGePoint3d&, const KvGeTolerance&) const {
  return point;
}

KvMdShell* KvMdVertex::owningShell() const {
  if (shell) return shell;
  if (incidentEdges.isEmpty() || !incidentEdges[0]) return nullptr;
  return incidentEdges[0]->owningShell();
}

KvArray<KvMdFace*> KvMdVertex::collectFaces() const {
  KvArray<KvMdFace*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdEdge* e : incidentEdges)
    if (e)
      for (const KvMdCopair& pair : e->copairs)
        for (const KvMdCoedge* c : pair.coedges)
          appendOnce(result, seen, faceOfCoedge(c));
  return result;
}

KvArray<KvMdLoop*> KvMdVertex::collectLoops() const {
  KvArray<KvMdLoop*> result;
  std::unordered_set<const void*> seen;
  for (const KvMdEdge* e : incidentEdges)
    if (e)
      for (const KvMdCopair& pair : e->copairs)
        for (const KvMdCoedge* c : pair.coedges)
          if (c) appendOnce(result, seen, c->loop);
  return result;
}

void KvMdVertex::invalidate(uint32_t flags) {
  if (flags & 0x1000) tolerance = -1.0;
}

KvMdVertex& KvMdVertex::assignFrom(const KvMdVertex& other) {
  point = other.point;
  incidentEdges = other.incidentEdges;
  shell = other.shell;
  tolerance = other.tolerance;
  return *this;
}
