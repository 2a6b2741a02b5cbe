// What a lower-dimensional pass found on a topology's boundary passed on to the topology: a
// point at an edge's end vertex gets its parameter on the edge, a point or curve on a face's edge
// its parameters on the face through the edge's coedge there.
#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeExtents2d.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvMdEdgeParameters.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilderImpl.h"
#include "KvMdTopology.h"

namespace {

double lowerOf(const KvGeParamInterval& range) {
  return range.boundedBelow ? range.lowerBound : -1e100;
}
double upperOf(const KvGeParamInterval& range) {
  return range.boundedAbove ? range.upperBound : 1e100;
}

// The length on the surface of the straight parameter segment from p to q, as the sum of the
// chords over three equal steps.
double surfaceDistance(const KvGeSurface& surface, const KvGePoint2d& p, const KvGePoint2d& q) {
  double length = 0.0;
  KvGePoint3d previous = surface.evalPoint(p);
  for (int32_t k = 1; k <= 3; ++k) {
    const double f = k / 3.0;
    const KvGePoint3d next =
        surface.evalPoint(KvGePoint2d(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)));
    length += next.distanceTo(previous);
    previous = next;
  }
  return length;
}

// Within 0.001 of the range's length; anything goes along a range open on either side.
double allowanceOf(const KvGeParamInterval& range) {
  return range.isBounded() ? 0.001 * (range.upperBound - range.lowerBound) : 1e50;
}

double clampInto(double value, const KvGeParamInterval& range) {
  if (range.boundedBelow && value < range.lowerBound) value = range.lowerBound;
  if (range.boundedAbove && value > range.upperBound) value = range.upperBound;
  return value;
}

void missingUvCurve() {
  throw KvError(eInvalidInput, "intersection graph: missing UV curve in coedge");
}

// The whole periods n that bring start next to [lower, upper] (widened by a tenth of a period);
// the one nearest to the middle when none does. The count is bounded: a coedge curve spans about
// one period, a handful of shifts covers it.
void shiftRange(double start, double lower, double upper, double period, int32_t& first,
                int32_t& last) {
  first = last = 0;
  if (!(period > 0.0) || !std::isfinite(start) || !std::isfinite(lower) || !std::isfinite(upper))
    return;
  const double margin = 0.1 * period;
  const double lo = std::ceil((lower - start - margin) / period);
  const double hi = std::floor((margin + upper - start) / period);
  if (lo <= hi && hi - lo < 16.0 && std::fabs(lo) < 1e9) {
    first = int32_t(lo);
    last = int32_t(hi);
    return;
  }
  const double wrapped = kvgeWrapIntoRange(start, lower, upper, period);
  const double n = std::round((wrapped - start) / period);
  first = last = std::fabs(n) < 1e9 ? int32_t(n) : 0;
}

}  // namespace

void KvMdIntersectionGraphBuilderImpl::inheritFromEdgeEnds(KvMdEdge* e, KvMdTopology* b,
                                                           int32_t s) {
  const bool swapped = s == 1;
  for (int32_t i = 0; i < 2; ++i) {
    KvMdVertex* vertex = i == 0 ? e->start : e->end;
    if (!vertex) continue;
    const KvArray<KvMdIntersectionElement*> list = graph->intersectionsFor(vertex, b, swapped);
    for (KvMdIntersectionElement* x : list) {
      if (!markedSingly && x->kind() == 'p' && edgeParamsGiven[s].insert(GivenKey{x, e}).second) {
        KvMdPointParamRep record;
        record.base = e;
        record.params[0] =
            (int32_t(e->reversed) ^ i) == 0 ? e->domain.lowerBound : e->domain.upperBound;
        KvMdIntersectionGraph::insertPointParam(static_cast<KvMdIntersectionPoint*>(x), s, record);
      }
      graph->addIntersectionFor(x, e, b, swapped);
      appendFound(x);
    }
  }
}

void KvMdIntersectionGraphBuilderImpl::inheritFromFaceBoundary(KvMdFace* f, KvMdTopology* b,
                                                               int32_t s) {
  const bool swapped = s == 1;
  for (KvMdLoop* loop : f->loops) {
    if (!loop) continue;
    for (KvMdCoedge* c : loop->coedges) {
      if (!c || !c->edge) continue;
      const KvArray<KvMdIntersectionElement*> list = graph->intersectionsFor(c->edge, b, swapped);
      for (KvMdIntersectionElement* x : list) {
        if (!markedSingly && (x->kind() == 'p' || x->kind() == 'c') &&
            !faceParamsGiven[s].count(GivenKey{x, c})) {
          if (x->kind() == 'p')
            inheritPointOnCoedge(static_cast<KvMdIntersectionPoint*>(x), s, c);
          else
            inheritCurveOnCoedge(static_cast<KvMdIntersectionCurve*>(x), s, c);
          faceParamsGiven[s].insert(GivenKey{x, c});
        }
        graph->addIntersectionFor(x, f, b, swapped);
        appendFound(x);
      }
    }
  }
}

void KvMdIntersectionGraphBuilderImpl::inheritPointOnCoedge(KvMdIntersectionPoint* x, int32_t s,
                                                            KvMdCoedge* c) {
  if (!c->curve2d) missingUvCurve();
  KvMdFace* f = c->owningFace();
  KvMdEdge* e = c->edge;
  if (!f || !f->surface || !e)
    throw KvError(eInvalidInput, "intersection graph: coedge without face or edge");
  const KvGeSurface& surface = *f->surface;
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  const double uAllowance = allowanceOf(envelope.u);
  const double vAllowance = allowanceOf(envelope.v);
  const double middle = 0.5 * (lowerOf(e->domain) + upperOf(e->domain));
  // The records on e are re-read at every step: the list grows as (u, v) records are inserted.
  for (int32_t step = 0;; ++step) {
    int32_t first = 0, last = 0;
    if (!KvMdIntersectionGraph::topologyRun(x->params(s), e, first, last) || first + step > last)
      break;
    const double t = x->params(s)[first + step].params[0];
    KvGePoint2d uv;
    double k = 0.0;
    double d = 0.0;
    if (!exactCoedgeParam(f, c, t, uv, k)) {
      if (x->typeLetterOf(s) == 'V') {
        // The point is an end vertex of e: the coedge's end there.
        const int32_t h = t >= middle ? 1 : 0;
        const int32_t g = int32_t(c->isSecondInCopair()) ^ int32_t(e->reversed) ^ h;
        k = (int32_t(c->reversed) ^ g) ? upperOf(c->domain) : lowerOf(c->domain);
        uv = kvmdCoedgeEndUvPoint(*c, g);
      } else {
        k = projectToCoedge(f, c, x->position, uv);
      }
      uv.x = clampInto(uv.x, envelope.u);
      uv.y = clampInto(uv.y, envelope.v);
      const KvGePoint3d onEdge = e->curve3d ? e->curve3d->evalPoint(t) : x->position;
      d = 1.1 * surface.evalPoint(uv).distanceTo(onEdge);
    }
    const double reach = std::max(d, tol());
    bool same = false;
    int32_t onFace = 0, onFaceLast = 0;
    if (KvMdIntersectionGraph::topologyRun(x->params(s), f, onFace, onFaceLast))
      for (int32_t i = onFace; i <= onFaceLast && !same; ++i) {
        const KvGePoint2d known(x->params(s)[i].params[0], x->params(s)[i].params[1]);
        same = std::fabs(known.x - uv.x) <= uAllowance && std::fabs(known.y - uv.y) <= vAllowance &&
               surfaceDistance(surface, known, uv) <= reach;
      }
    if (!same) {
      KvMdPointParamRep record;
      record.base = f;
      record.params[0] = uv.x;
      record.params[1] = uv.y;
      KvMdIntersectionGraph::insertPointParam(x, s, record);
    }
    x->coedges(s).append(KvMdPointCoedgeRep{c, k, d});
  }
}

void KvMdIntersectionGraphBuilderImpl::inheritCurveOnCoedge(KvMdIntersectionCurve* x, int32_t s,
                                                            KvMdCoedge* c) {
  if (!c->curve2d) missingUvCurve();
  KvMdFace* f = c->owningFace();
  KvMdEdge* e = c->edge;
  if (!f || !f->surface || !e)
    throw KvError(eInvalidInput, "intersection graph: coedge without face or edge");
  const bool r = KvMdIntersectionGraph::repReversedOnGenerator(x, s);
  const int32_t q = int32_t(r) ^ int32_t(c->isSecondInCopair()) ^ int32_t(c->reversed);
  double params[2] = {0.0, 0.0};
  for (int32_t i = 0; i < 2; ++i) {
    const KvMdVertex* vertex = (i == 0) != r ? e->start : e->end;
    const KvMdIntersectionPoint* end = x->endpoints[i];
    if (end && vertex && end->generatorOf(s) == vertex) {
      params[i] = q == i ? lowerOf(c->domain) : upperOf(c->domain);
      continue;
    }
    if (!x->curve3d)
      throw KvError(eInvalidInput, "intersection graph: curve element without 3D curve");
    const KvGePoint3d p = x->curve3d->evalPoint(x->range[i ^ int32_t(x->reversed)]);
    KvGePoint2d uv;
    params[i] = projectToCoedge(f, c, p, uv);
  }
  KvMdCurveParamRep record;
  record.base = f;
  record.curve2d = c->curve2d;
  record.range[0] = q ? params[1] : params[0];
  record.range[1] = q ? params[0] : params[1];
  record.reversed = q != 0;
  record.displacement[0] = c->periodShiftU;
  record.displacement[1] = c->periodShiftV;
  KvMdIntersectionGraph::insertCurveParam(x, s, record);
}

double KvMdIntersectionGraphBuilderImpl::projectToCoedge(KvMdFace* f, KvMdCoedge* c,
                                                         const KvGePoint3d& point,
                                                         KvGePoint2d& uv) {
  if (!c->curve2d) missingUvCurve();
  const KvGeSurface& surface = *f->surface;
  KvGeParamOfOptions hint;
  hint.range = &f->getUvBox();
  const KvGePoint2d start = kvgeSurfaceParamOf(surface, point, tolerance, &hint);
  double periods[2] = {0.0, 0.0};
  int32_t first[2] = {0, 0}, last[2] = {0, 0};
  const bool periodic[2] = {kvgeIsSurfacePeriodic(true, &surface, tol(), &periods[0]),
                            kvgeIsSurfacePeriodic(false, &surface, tol(), &periods[1])};
  if (periodic[0] || periodic[1]) {
    KvGeExtents2d box;
    c->curve2d->calcExtents(box, &c->domain);
    if (periodic[0])
      shiftRange(start.x, box.minPoint.x, box.maxPoint.x, periods[0], first[0], last[0]);
    if (periodic[1])
      shiftRange(start.y, box.minPoint.y, box.maxPoint.y, periods[1], first[1], last[1]);
  }
  const KvGeTolerance fine{1e-10, 1e-10};
  double best = 1e100;
  double kept = 0.0;
  KvGePoint2d keptPoint = start;
  for (int32_t nu = first[0]; nu <= last[0]; ++nu)
    for (int32_t nv = first[1]; nv <= last[1]; ++nv) {
      const KvGePoint2d candidate(start.x + (periodic[0] ? nu * periods[0] : 0.0),
                                  start.y + (periodic[1] ? nv * periods[1] : 0.0));
      const double k = c->curve2d->paramOf(candidate, fine);
      const KvGePoint2d on = c->curve2d->evalPoint(k);
      const double distance = surfaceDistance(surface, on, candidate);
      if (distance < best) {
        best = distance;
        kept = k;
        keptPoint = on;
      }
    }
  uv = keptPoint + c->uvShift();
  return kept;
}

bool KvMdIntersectionGraphBuilderImpl::exactCoedgeParam(KvMdFace* f, KvMdCoedge* c, double t,
                                                        KvGePoint2d& uv, double& coedgeParam) {
  const KvMdEdge* e = c->edge;
  if (!e || !f->surface) return false;
  const KvGeCurve3d* curve = nullptr;
  double deviation = 0.0;
  e->curveForTolerance(tol(), curve, deviation);
  if (!curve || curve->kind() != KvGeEdgeCurve::kKind) return false;
  const KvGeEdgeCurveData* record = static_cast<const KvGeEdgeCurve*>(curve)->data();
  // Only an edge whose exact curve is the intersection of its faces' surfaces, or a curve on one
  // of them, carries each face's parameters at every edge parameter.
  if (!record || (record->type != KvGeEdgeCurveType::kIntersection &&
                  record->type != KvGeEdgeCurveType::kOnSurface))
    return false;
  for (const KvGeEdgeFaceLink& link : record->links) {
    if (link.surface != f->surface || !link.uvCurve) continue;
    const double k = link.reversed ? link.lower + link.upper - t : t;
    coedgeParam = k;
    uv = link.uvCurve->evalPoint(k) + c->uvShift();
    return true;
  }
  return false;
}
