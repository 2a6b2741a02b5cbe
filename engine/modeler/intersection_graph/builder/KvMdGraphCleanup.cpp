// The clean-ups after the passes: curves that do not reach a point at both ends removed, face/edge
// points at the same place merged, face/face curves along an edge joined into one edge/face curve
// and repeated edge/face curves dropped. They walk the graph's storage in storage order and
// remove an element by detaching it and giving it the id -1.
#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCoincidence.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEdgeCurve.h"
#include "KvGeSurface.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilderImpl.h"
#include "KvMdTopology.h"

namespace {

constexpr int32_t kCoincidenceSamples = 7;

bool isFaceEdgePair(const KvMdIntersectionElement* element) {
  const char a = element->typeLetterOf(0);
  const char b = element->typeLetterOf(1);
  return (a == 'F' && b == 'E') || (a == 'E' && b == 'F');
}

bool representedOn(const KvArray<KvMdPointParamRep>& records, const KvMdTopology* base) {
  for (const KvMdPointParamRep& record : records)
    if (record.base == base) return true;
  return false;
}

KvGePoint3d endOf(const KvMdIntersectionCurve* curve, int32_t bound) {
  return curve->curve3d->evalPoint(curve->range[bound]);
}

bool curvesCoincide(const KvMdIntersectionCurve* a, const KvMdIntersectionCurve* b, double tol) {
  if (!a->curve3d || !b->curve3d) return false;
  return kvgeCurveRangesCoincide(*a->curve3d, kvgeIntervalFromBounds(a->range), *b->curve3d,
                                 kvgeIntervalFromBounds(b->range), tol, kCoincidenceSamples);
}

std::shared_ptr<const KvGeCurve3d> borrowed(const KvGeCurve3d* curve) {
  return std::shared_ptr<const KvGeCurve3d>(curve, [](const KvGeCurve3d*) {});
}

}  // namespace

void KvMdIntersectionGraphBuilderImpl::removeCurvesWithoutEnds() {
  for (int32_t i = 0; i < graph->storedCurveCount(); ++i) {
    KvMdIntersectionCurve* curve = graph->storedCurve(i);
    if (curve->isRemoved() || (curve->endpoints[0] && curve->endpoints[1])) continue;
    graph->detachElement(curve, nullptr);
    KvMdIntersectionGraph::removeElement(curve);
  }
}

void KvMdIntersectionGraphBuilderImpl::mergeSameFaceEdgePoints() {
  const int32_t count = graph->storedPointCount();
  for (int32_t i = 0; i + 1 < count; ++i) {
    KvMdIntersectionPoint* p = graph->storedPoint(i);
    if (p->isRemoved() || !isFaceEdgePair(p)) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      KvMdIntersectionPoint* q = graph->storedPoint(j);
      if (q->isRemoved() || !isFaceEdgePair(q) || p->position.distanceTo(q->position) > tol())
        continue;
      for (int32_t side = 0; side < 2; ++side) {
        // p's own records are read before any of q's joins them, so that q's records on one
        // topology all come over together.
        const KvArray<KvMdPointParamRep> own = p->params(side);
        for (const KvMdPointParamRep& record : q->params(side))
          if (!representedOn(own, record.base)) p->params(side).append(record);
      }
      for (KvMdIntersectionElement* element : q->incident) {
        auto* t = static_cast<KvMdIntersectionCurve*>(element);
        for (KvMdIntersectionPoint*& end : t->endpoints)
          if (end == q) end = p;
        if (!p->incident.contains(t)) p->incident.append(t);
      }
      graph->detachElement(q, p);
      KvMdIntersectionGraph::removeElement(q);
    }
  }
}

void KvMdIntersectionGraphBuilderImpl::mergeCurveElements() {
  // Joins append their curve to the storage: the count is read again every time.
  for (int32_t i = 1; i < graph->storedCurveCount(); ++i)
    for (int32_t j = i; j < graph->storedCurveCount(); ++j)
      if (joinCurvesAlongEdge(graph->storedCurve(i - 1), graph->storedCurve(j))) break;
  for (int32_t a = graph->storedCurveCount() - 1; a >= 0; --a) {
    KvMdIntersectionCurve* later = graph->storedCurve(a);
    if (later->isRemoved() || !isFaceEdgePair(later)) continue;
    for (int32_t i = 0; i < a; ++i) {
      const KvMdIntersectionCurve* earlier = graph->storedCurve(i);
      if (earlier->isRemoved() || earlier->curve3d != later->curve3d) continue;
      const bool sameGenerators =
          (earlier->topo1 == later->topo1 && earlier->topo2 == later->topo2) ||
          (earlier->topo1 == later->topo2 && earlier->topo2 == later->topo1);
      if (!sameGenerators || !curvesCoincide(earlier, later, tol())) continue;
      graph->detachElement(later, nullptr);
      KvMdIntersectionGraph::removeElement(later);
      break;
    }
  }
}

KvMdIntersectionCurve* KvMdIntersectionGraphBuilderImpl::joinCurvesAlongEdge(
    KvMdIntersectionCurve* a, KvMdIntersectionCurve* b) {
  if (a == b || a->isRemoved() || b->isRemoved()) return nullptr;
  for (const KvMdIntersectionCurve* c : {a, b})
    for (int32_t side = 0; side < 2; ++side)
      if (c->typeLetterOf(side) != 'F' || !c->generatorOf(side) ||
          c->generatorOf(side)->type() != kMdFace)
        return nullptr;
  // Curves whose range was never set have no ends to compare.
  for (const KvMdIntersectionCurve* c : {a, b})
    if (!c->curve3d || !(std::fabs(c->range[0]) <= 1e99 && std::fabs(c->range[1]) <= 1e99))
      return nullptr;
  KvArray<KvMdEdge*> common[2];
  for (int32_t side = 0; side < 2; ++side)
    common[side] = static_cast<KvMdFace*>(a->generatorOf(side))
                       ->commonEdges(static_cast<KvMdFace*>(b->generatorOf(side)));
  const int32_t s = !common[0].isEmpty() ? 0 : !common[1].isEmpty() ? 1 : -1;
  if (s < 0) return nullptr;
  const int32_t o = 1 - s;
  auto* g = static_cast<KvMdFace*>(a->generatorOf(o));
  if (b->generatorOf(o) != g || !g->surface) return nullptr;

  const KvGePoint3d a0 = endOf(a, 0), a1 = endOf(a, 1);
  const KvGePoint3d b0 = endOf(b, 0), b1 = endOf(b, 1);
  const double m1 = std::min(a1.distanceTo(b0), a1.distanceTo(b1));
  const double m2 = std::min(a0.distanceTo(b0), a0.distanceTo(b1));
  if (std::max(m1, m2) > tol()) return nullptr;
  if (!curvesCoincide(a, b, tol())) return nullptr;

  const KvGePoint3d middle = a->curve3d->evalPoint(0.5 * (a->range[0] + a->range[1]));
  KvMdEdge* e = nullptr;
  double distance = 1e300;
  for (KvMdEdge* candidate : common[s]) {
    const double d = candidate->closestPointTo(middle, tolerance).distanceTo(middle);
    if (d < distance) {
      distance = d;
      e = candidate;
    }
  }
  if (!e || !e->curve3d || distance > 2.0 * tol()) return nullptr;

  // The edge's curve on the other side's face is made first: a join that cannot project it
  // changes nothing.
  std::unique_ptr<KvGeCurve2d> onFace;
  KvGeParamInterval onFaceRange;
  if (!kvgeProjectCurveOnSurface(*e->curve3d, e->domain, *g->surface, onFace, onFaceRange,
                                 tolerance, 0) ||
      !onFace)
    return nullptr;

  beginTopoPair(e, g, s == 1);
  KvMdIntersectionCurve* w = graph->createCurve();
  const double t0 = e->curve3d->paramOf(a0, e->domain, tolerance);
  double t1 = e->curve3d->paramOf(a1, e->domain, tolerance);
  if (e->curve3d->evalPoint(t0).distanceTo(e->curve3d->evalPoint(t1)) <= tol())
    t1 = e->domain.isBounded() ? t0 + (e->domain.upperBound - e->domain.lowerBound) : t0 - 1.0;
  const double range[2] = {std::min(t0, t1), std::max(t0, t1)};
  graph->setCurveGeometry(w, borrowed(e->curve3d), range, false);
  graph->addCurveParam(w, s, nullptr, range, false);
  const double faceRange[2] = {onFaceRange.boundedBelow ? onFaceRange.lowerBound : -1e100,
                               onFaceRange.boundedAbove ? onFaceRange.upperBound : 1e100};
  graph->addCurveParam(w, o, std::shared_ptr<const KvGeCurve2d>(std::move(onFace)), faceRange,
                       false);

  KvGeVector3d tangentW, tangentA;
  const double mid = 0.5 * (range[0] + range[1]);
  const KvGePoint3d p = e->curve3d->evaluate(mid, 1, &tangentW);
  const double onA = a->curve3d->paramOf(p, kvgeIntervalFromBounds(a->range), tolerance);
  a->curve3d->evaluate(onA, 1, &tangentA);
  const bool against = (tangentW.dotProduct(tangentA) < 0.0) != a->reversed;
  KvMdIntersectionPoint* ends[2] = {a->endpoints[against ? 1 : 0], a->endpoints[against ? 0 : 1]};
  for (int32_t i = 0; i < 2; ++i) {
    graph->setCurveEndpoint(w, i, ends[i]);
    if (ends[i]) graph->addIncidentCurve(ends[i], w);
  }

  found.clear();
  for (const KvMdIntersectionCurve* c : {a, b}) {
    const auto* face = static_cast<const KvMdFace*>(c->generatorOf(s));
    for (KvMdCoedge* coedge : e->coedgesOnFace(face))
      inheritCurveOnCoedge(w, s, coedge);
  }
  graph->addIntersection(w);
  endTopoPair();

  for (KvMdIntersectionCurve* c : {a, b}) {
    graph->detachElement(c, w);
    KvMdIntersectionGraph::removeElement(c);
  }
  return w;
}
