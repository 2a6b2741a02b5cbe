#include "KvGeTess.h"

#include "KvGeTessCore.h"

namespace {

struct HeapStore {
  using Contour = KvGeTess::Contour;
  using Vertex = KvGeTess::Vertex;
  using Hit = KvGeTess::RayHit;
  static Vertex* newVertex(Contour&) { return new Vertex(); }
  static void freeVertex(Contour&, Vertex* v) { delete v; }
  static Contour* newContourAfter(Contour& c) {
    KvSmartPtr<Contour> piece =
        Contour::createInstance(c.points, (c.flags & KvGeTess::kPoints2d) != 0);
    c.insertAfter(piece);
    return piece.get();
  }
  using Kept = KvSmartPtr<Contour>;
  static Kept keep(Contour& c) { return Kept(&c); }
  static Contour* next(const Contour& c) { return c.next.get(); }
  static void linkAfter(Contour& c, const KvSmartPtr<Contour>& other) { c.insertAfter(other); }
  static void unlinkNext(Contour& c) {
    KvSmartPtr<Contour> dropped = std::move(c.next);
    if (dropped) c.next = dropped->next;
  }
};

using Core = kvgetess::Core<HeapStore>;

}  // namespace

KvSmartPtr<KvGeTess::Contour> KvGeTess::Vertex::ownerContour() const {
  return KvSmartPtr<Contour>(owner);
}

KvGeTess::Contour::Contour(const void* pointArray, bool points2d)
    : points(pointArray), flags(points2d ? kPoints2d : 0) {}

KvGeTess::Contour::~Contour() {
  // A long chain is taken apart here, one link at a time, instead of by nested destructors.
  while (next && next->referenceCount() == 1) {
    KvSmartPtr<Contour> only = std::move(next);
    next = std::move(only->next);
  }
  if (head) {
    Vertex* v = head->next;
    while (v != head) {
      Vertex* after = v->next;
      delete v;
      v = after;
    }
    delete head;
    head = nullptr;
  }
}

KvSmartPtr<KvGeTess::Contour> KvGeTess::Contour::createInstance(const void* points,
                                                                bool points2d) {
  return KvRxObjectImpl<Contour>::createObject(points, points2d);
}

KvGeTess::Vertex* KvGeTess::Contour::appendVertex(int32_t index, int32_t edgeAttribute) {
  return Core::appendVertex(*this, index, edgeAttribute);
}

void KvGeTess::Contour::reverse() { Core::reverse(*this); }

double KvGeTess::Contour::signedArea(double* errorBound, double t, bool relative) const {
  return Core::signedArea(*this, errorBound, t, relative);
}

double KvGeTess::Contour::areaErrorBound(double t, bool relative) const {
  double bound = 0;
  Core::signedArea(*this, &bound, t, relative);
  return bound;
}

void KvGeTess::Contour::classifyOrientation(bool wholeChain, double t) {
  Core::classifyOrientation(*this, wholeChain, t);
}

void KvGeTess::Contour::removeCoincidentVertices(double tol) {
  Core::removeCoincidentVertices(*this, tol);
}

double KvGeTess::Contour::extentSize() const { return Core::extentSize(*this); }

KvSmartPtr<KvGeTess::Contour> KvGeTess::Contour::copyChain(bool wholeChain) const {
  KvSmartPtr<Contour> first;
  Contour* last = nullptr;
  for (const Contour* c = this; c; c = wholeChain ? c->next.get() : nullptr) {
    KvSmartPtr<Contour> copy = createInstance(c->points, (c->flags & kPoints2d) != 0);
    copy->flags |= c->flags & kPositive;
    copy->tolerance = c->tolerance;
    if (c->head) {
      const Vertex* v = c->head;
      do {
        copy->appendVertex(v->index, v->edgeAttribute);
        v = v->next;
      } while (v != c->head);
    }
    if (last)
      last->next = copy;
    else
      first = copy;
    last = copy.get();
  }
  return first;
}

void KvGeTess::Contour::absorbContour(Vertex* own, Contour& other, Vertex* otherVertex) {
  Core::absorbContour(*this, own, other, otherVertex);
}

void KvGeTess::Contour::splitByDiagonal(Vertex* v, Vertex* w) {
  Core::splitByDiagonal(*this, v, w);
}

bool KvGeTess::Contour::splitAtTouchingVertex() { return Core::splitAtTouchingVertex(*this); }

bool KvGeTess::Contour::castRay(Vertex* origin, const KvGePoint2d& probe, RayHits& hits,
                                bool wholeChain) {
  return Core::castRay(*this, origin, probe, hits, wholeChain, tolerance);
}

bool KvGeTess::Contour::findDiagonalCrossings(Vertex* v, Vertex* w, RayHits& hits,
                                              bool wholeChain) {
  return Core::findDiagonalCrossings(*this, v, w, hits, wholeChain, tolerance);
}

KvGeTess::Vertex* KvGeTess::Contour::findPartnerVertex(Vertex* origin, RayHits& hits,
                                                       bool chainMode) {
  return Core::findPartnerVertex(*this, origin, hits, chainMode);
}

bool KvGeTess::Contour::mergeHoles(double diagonal, double tol) {
  return Core::mergeHoles(*this, diagonal, tol);
}

void KvGeTess::Contour::decomposeConvex(double diagonal) { Core::decomposeConvex(*this, diagonal); }

KvSmartPtr<KvGeTess::Contour> KvGeTess::Contour::tessellate(int options, double tol) {
  KvSmartPtr<Contour> work = (options & kCopy) ? copyChain(true) : KvSmartPtr<Contour>(this);
  Core::run(*work, extentSize(), options, tol);
  return work;
}

bool KvGeTess::Contour::isTriangle() const { return Core::isTriangle(*this); }
bool KvGeTess::Contour::isDegenerate() const { return Core::isDegenerate(*this); }
int32_t KvGeTess::Contour::vertexCount() const { return Core::vertexCount(*this); }

KvSmartPtr<KvGeTess::Contour> KvGeTess::Contour::insertAfter(const KvSmartPtr<Contour>& other) {
  other->next = next;
  next = other;
  return other;
}

bool KvGeTess::isInCone(const Vertex* v, const Vertex* w) {
  const Contour* c = v->owner;
  return kvgetess::isInCone(kvgetess::PointReader{c->points, (c->flags & kPoints2d) != 0}, v, w);
}

bool KvGeTess::reflexProbe(const Vertex* v, double probeLength, double tolerance,
                           KvGePoint2d& probe) {
  const Contour* c = v->owner;
  return kvgetess::reflexProbe(kvgetess::PointReader{c->points, (c->flags & kPoints2d) != 0}, v,
                               probeLength, tolerance, probe);
}

bool KvGeTess::rayCrossesEdge(const KvGePoint2d& origin, const KvGePoint2d& probe,
                              double squaredLength, const KvGePoint2d& edgeStart,
                              const KvGePoint2d& edgeEnd, double& parameter, double tol2,
                              double) {
  return kvgetess::segmentHitsEdge(origin, probe, squaredLength, edgeStart, edgeEnd, parameter,
                                   tol2);
}

bool KvGeTess::segmentCrossesEdge(const KvGePoint2d& origin, const KvGePoint2d& end,
                                  double squaredLength, const KvGePoint2d& edgeStart,
                                  const KvGePoint2d& edgeEnd, double& parameter, double tol2,
                                  double) {
  return kvgetess::segmentHitsEdge(origin, end, squaredLength, edgeStart, edgeEnd, parameter,
                                   tol2);
}

bool KvGeTess::isInsideParam(double squaredLength, double parameter, double tol2) {
  return kvgetess::isInsideParam(squaredLength, parameter, tol2);
}

bool KvGeTess::triangulateFaces(const KvGePoint2d* points, int32_t pointCount,
                                const int32_t* faceList, int32_t faceListLength,
                                KvArray<int32_t>& result, double tol) {
  return Core::triangulateFaces(points ? pointCount : 0, faceList, faceListLength, result, tol,
                                [points] { return Contour::createInstance(points, true); });
}
