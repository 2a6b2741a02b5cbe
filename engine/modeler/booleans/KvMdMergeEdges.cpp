// The edge pass of the topology merger: chains of edges on one curve, meeting at vertices of no
// other use, become one edge.

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyStorage.h"
#include "KvMdEdgeCurveJoin.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyMerger.h"

namespace {

[[noreturn]] void fail(KvResult code, const char* message) { throw KvError(code, message); }

bool hasSeamMark(const KvMdEdge* edge) {
  return kvmdHasAttribOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
}

double paramAtEnd(const KvMdEdge* edge, bool atStart) {
  return atStart != edge->reversed ? edge->domain.lowerBound : edge->domain.upperBound;
}

// Whether the point is one of the poles or apexes of a surface of a face the edge bounds. The
// finder answers for the point's projection onto the surface; the pole it names must also be the
// point itself, or a vertex off the surface would be taken for the pole it projects to.
bool onSurfacePole(const KvMdEdge* edge, const KvGePoint3d& point, const KvGeTolerance& tol) {
  const auto at = [&](const KvGeSurfacePole& pole) {
    return point.distanceTo(pole.centre) <= tol.equalPoint + pole.radius;
  };
  for (const KvMdCopair& pair : edge->copairs)
    for (const KvMdCoedge* coedge : pair.coedges) {
      const KvMdFace* face = coedge && coedge->loop ? coedge->loop->face : nullptr;
      if (!face || !face->surface) continue;
      KvGeSurfacePoles poles;
      KvGeSurfacePoleFinder finder;
      finder.attach(face->surface, &poles);
      const KvGePoint2d uv = face->surface->paramOf(point);
      const int32_t mask = finder.testPoles(uv, tol.equalPoint, 3);
      for (int32_t j = 0; j < KvGeSurfacePoles::kCapacity; ++j)
        if (((mask & (1 << j)) && at(poles.uPoles[j])) ||
            ((mask & (1 << (4 + j))) && at(poles.vPoles[j])))
          return true;
    }
  return false;
}

bool within(double t, double a, double b, double tol) {
  return t >= std::min(a, b) - tol && t <= std::max(a, b) + tol;
}

void resetFaceCaches(KvMdFace* face) {
  face->extents = KvGeExtents3d();
  face->regionAssembled = false;
  face->uvBox.u = KvGeParamInterval();
  face->uvBox.v = KvGeParamInterval();
  face->orientationCache = -1;
}

struct CurveParams {
  double start, mid, end;
};

CurveParams paramsOnEdge(const KvGeCurve2d& curve, const KvGeSurface& surface,
                         const KvGeCurve3d& edgeCurve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  const double lo = range.lowerBound;
  const double hi = range.upperBound;
  auto at = [&](double t) { return edgeCurve.parameterOf(surface.evalPoint(curve.evalPoint(t))); };
  return {at(lo), at(0.5 * (lo + hi)), at(hi)};
}

}  // namespace

KvGeNurbCurve2d* kvmdJoinParameterCurves(KvArray<KvGeNurbCurve2d*> curves,
                                         const KvGeSurface& surface, const KvGeCurve3d& edgeCurve,
                                         const KvGeTolerance& tol) {
  std::vector<std::unique_ptr<KvGeNurbCurve2d>> list;
  for (KvGeNurbCurve2d* curve : curves)
    list.emplace_back(curve);
  if (list.empty()) fail(eGeneralModelingFailure, "Edges merge failed, curve is NULL!");
  std::unique_ptr<KvGeNurbCurve2d> a = std::move(list.back());
  list.pop_back();
  constexpr double kParamTol = 1e-12;
  // Rotations since the list last changed; a whole round of them means no curve can go.
  size_t idle = 0;
  while (!list.empty()) {
    std::unique_ptr<KvGeNurbCurve2d>& b = list.back();
    KvGePoint2d aEnd, bStart;
    if (a->isEqualTo(*b, tol)) {
      list.pop_back();
      idle = 0;
      continue;
    }
    if (a->endPointIfBounded(aEnd) && b->startPointIfBounded(bStart) &&
        aEnd.isEqualTo(bStart, tol)) {
      a->joinWith(b.get());
      list.pop_back();
      idle = 0;
      continue;
    }
    // The pieces come in the order of the group's edges, which runs along the loop as often as
    // against it: a piece that ends where the running curve starts is joined in front of it.
    // Joined only one way, pieces given in their own order could never meet.
    KvGePoint2d aStart, bEnd;
    if (a->startPointIfBounded(aStart) && b->endPointIfBounded(bEnd) &&
        bEnd.isEqualTo(aStart, tol)) {
      b->joinWith(a.get());
      a = std::move(b);
      list.pop_back();
      idle = 0;
      continue;
    }
    const CurveParams pb = paramsOnEdge(*b, surface, edgeCurve);
    const CurveParams pa = paramsOnEdge(*a, surface, edgeCurve);
    if (within(pb.start, pa.start, pa.end, kParamTol) &&
        within(pb.mid, pa.start, pa.end, kParamTol) &&
        within(pb.end, pa.start, pa.end, kParamTol)) {
      list.pop_back();
      idle = 0;
      continue;
    }
    if (within(pa.start, pb.start, pb.end, kParamTol) &&
        within(pa.mid, pb.start, pb.end, kParamTol) &&
        within(pa.end, pb.start, pb.end, kParamTol)) {
      a = std::move(b);
      list.pop_back();
      idle = 0;
      continue;
    }
    if (list.size() == 1 || ++idle > list.size())
      fail(eGeneralModelingFailure, "Infinite cycle in mergeEdgesGroup");
    std::rotate(list.begin(), list.end() - 1, list.end());
  }
  return a.release();
}

void KvMdTopologyMerger::collectEdgeCandidates(const KvArray<CustomTopoCheck*>& checks,
                                               bool unconditional) {
  KvMdPtrSetMap& map = m_candidates->edgeNeighbours;
  map.clear();
  if (!m_body) return;
  for (KvMdVertex* vertex : m_body->collectVertices()) {
    if (vertex->incidentEdges.length() != 2) continue;
    KvMdEdge* e1 = vertex->incidentEdges[0];
    KvMdEdge* e2 = vertex->incidentEdges[1];
    if (!e1 || !e2) continue;
    bool vetoed = false;
    for (CustomTopoCheck* check : checks)
      if (check && !check->checkPair(e1, e2)) {
        vetoed = true;
        break;
      }
    if (vetoed) continue;
    if (!unconditional) {
      if (e1 == e2) continue;
      if (m_seamEdgeMode == 2 && hasSeamMark(e1) != hasSeamMark(e2)) continue;
      if (!e1->curve3d || !e2->curve3d || !isSameCurve(e1->curve3d, e2->curve3d)) continue;
      if (e1->curve3d == e2->curve3d &&
          paramAtEnd(e1, e1->start == vertex) != paramAtEnd(e2, e2->start == vertex))
        continue;
      if (onSurfacePole(e1, vertex->point, m_tolerance) ||
          onSurfacePole(e2, vertex->point, m_tolerance))
        continue;
    }
    kvmdLinkNeighbours(map, e1, e2);
  }
}

KvMdTopologyGroups KvMdTopologyMerger::edgeGroups() const {
  const KvMdPtrSetMap& map = m_candidates->edgeNeighbours;
  KvMdPtrHashSet nodes;
  for (int32_t i = 0; i < map.count(); ++i) {
    nodes.insert(map.keyAt(i));
    for (const void* member : map.setAt(i).values())
      nodes.insert(member);
  }
  KvMdTopologyGroups groups;
  for (const KvArray<const void*>& group : kvmdConnectedGroups(nodes, map)) {
    KvArray<KvMdTopology*> edges;
    for (const void* edge : group)
      edges.pushBack(static_cast<KvMdTopology*>(const_cast<void*>(edge)));
    groups.pushBack(edges);
  }
  return groups;
}

KvMdEdge* KvMdTopologyMerger::mergeEdgesGroup(const KvArray<KvMdTopology*>& group) {
  auto* first = static_cast<KvMdEdge*>(group.checkedAt(0));
  KvArray<KvMdEdge*> edges;
  for (KvMdTopology* element : group) {
    if (!element || element->type() != kMdEdge) fail(eInvalidInput, "Incorrect topology!");
    edges.pushBack(static_cast<KvMdEdge*>(element));
  }
  const KvArray<KvMdTopology*> oldVertices =
      KvMdTopology::getDescendantsByTypeMask(group, 1u << kMdVertex);
  const KvArray<KvMdTopology*> oldCoedges =
      KvMdTopology::getAncestorsByTypeMask(group, 1u << kMdCoedge);
  KvMdPtrHashSet curves;
  KvMdPtrHashSet vertices;
  KvMdPtrCountMap endCounts;
  for (KvMdEdge* edge : edges) {
    curves.insert(edge->curve3d);
    for (KvMdVertex* v : {edge->start, edge->end}) {
      vertices.insert(v);
      ++endCounts.insert(v);
    }
  }

  // A coedge of the first edge that lies in no face could get no parameter curve: refuse before
  // anything changes rather than leave it behind on a detached edge.
  for (const KvMdCopair& pair : first->copairs)
    for (const KvMdCoedge* c : pair.coedges)
      if (c && !(c->loop && c->loop->face && c->loop->face->surface))
        fail(eGeneralModelingFailure, "Edges merge failed!");

  KvGeCurve3d* curve = first->curve3d;
  KvGeParamInterval domain;
  KvMdVertex* ends[2] = {nullptr, nullptr};
  if (m_compareGeometry && curves.length() >= 2) {
    if (!first->curve3d) fail(eInvalidInput, "Geometry and topology mismatch!");
    std::unique_ptr<KvGeCurve3d> copy = first->curve3d->copyCurve();
    if (!copy) fail(eGeneralModelingFailure, "Edges merge failed, curve is NULL!");
    KvArray<KvMdVertex*> once;
    for (const KvMdPtrCountMap::Entry& entry : endCounts.entries())
      if (entry.count == 1) once.pushBack(static_cast<KvMdVertex*>(const_cast<void*>(entry.key)));
    if (once.length() != 0 && once.length() != 2) fail(eInvalidInput, "Incorrect topology!");
    // An arc is a window on its circle or ellipse: edges split from one arc and read back as
    // arcs of their own can close a ring that no single window covers, so the copy opens to its
    // whole turn before it is asked for a period.
    if (copy->kind() == kCircArc3d || copy->kind() == kEllipArc3d) {
      KvGeParamInterval window;
      copy->getInterval(window);
      if (window.isBounded() && !copy->isClosed())
        copy->setInterval(KvGeParamInterval(window.lowerBound, window.lowerBound + 2 * M_PI));
    }
    double period = 0.0;
    const bool periodic = copy->isPeriodic(period);
    if (once.length() == 2) {
      ends[0] = once[0];
      ends[1] = once[1];
      double t0 = copy->parameterOf(ends[0]->point);
      double t1 = copy->parameterOf(ends[1]->point);
      const double tm = copy->parameterOf(first->midPoint());
      if (t0 > t1) {
        std::swap(ends[0], ends[1]);
        std::swap(t0, t1);
      }
      if (t0 <= tm && tm <= t1) {
        domain = KvGeParamInterval(t0, t1);
      } else {
        if (!periodic) fail(eInvalidInput, "Geometry and topology mismatch!");
        if (t0 <= tm)
          t0 += period;
        else
          t1 -= period;
        std::swap(ends[0], ends[1]);
        domain = KvGeParamInterval(t1, t0);
        // Kept as a guard: parameters read within one period always bring tm inside here.
        if (tm < t1 || tm > t0) fail(eInvalidInput, "Edges domains merge failed");
      }
    } else {
      if (!periodic) fail(eInvalidInput, "Geometry and topology mismatch!");
      KvMdVertex* seam = first->start;
      for (const void* v : vertices.values())
        if (static_cast<const KvMdVertex*>(v)->incidentEdges.length() > 2) {
          seam = static_cast<KvMdVertex*>(const_cast<void*>(v));
          break;
        }
      ends[0] = ends[1] = seam;
      const double t = copy->parameterOf(seam->point);
      domain = KvGeParamInterval(t, t + period);
    }
    copy->setInterval(domain);
    curve = copy.release();
    // The storage owns the copy from here on, also when the edge below cannot be made.
    m_body->storage->curves3d.pushBack(curve);
  } else {
    double lo = 0.0, hi = 0.0;
    double lowest = 0.0, highest = 0.0;
    bool firstEnd = true;
    for (KvMdEdge* edge : edges) {
      const KvGeParamInterval& d = edge->domain;
      if (!d.boundedBelow || !d.boundedAbove || !(d.upperBound - d.lowerBound > 0.0))
        fail(eGeneralModelingFailure, "zero length domain");
      lo = edge == first ? d.lowerBound : std::min(lo, d.lowerBound);
      hi = edge == first ? d.upperBound : std::max(hi, d.upperBound);
      for (int side = 0; side < 2; ++side) {
        const double t = paramAtEnd(edge, side == 0);
        KvMdVertex* v = side == 0 ? edge->start : edge->end;
        if (firstEnd || t <= lowest) {
          lowest = t;
          ends[0] = v;
        }
        if (firstEnd || t >= highest) {
          highest = t;
          ends[1] = v;
        }
        firstEnd = false;
      }
    }
    domain = KvGeParamInterval(lo, hi);
  }
  if (!curve) fail(eInvalidInput, "Geometry and topology mismatch!");

  KvArray<KvMdVertex*> inner;
  for (const void* v : vertices.values())
    if (v != ends[0] && v != ends[1])
      inner.pushBack(static_cast<KvMdVertex*>(const_cast<void*>(v)));

  KvMdEdge* merged = first->reversed ? m_factory.createEdge(curve, true, domain, ends[1], ends[0])
                                     : m_factory.createEdge(curve, false, domain, ends[0], ends[1]);
  merged->copairs.reserve(first->copairs.length());
  // A chain of free edges has no coedge through which the body reaches the merged edge: it takes
  // the first edge's place among its shell's free edges, or the chain would drop out of the body.
  if (KvMdShell* shell = first->shell) {
    int32_t at = -1;
    if (shell->freeEdges.containsFrom(first, at)) {
      shell->freeEdges.writableAt(at) = merged;
      merged->shell = shell;
    }
  }

  KvMdPtrHashSet dropped;
  KvArray<KvMdCoedge*> dropList;
  auto drop = [&](KvMdCoedge* c) {
    if (dropped.insert(c)) dropList.pushBack(c);
  };
  const KvArray<KvMdCopair> firstPairs = first->copairs;
  for (int32_t pairIndex = 0; pairIndex < firstPairs.length(); ++pairIndex)
    for (int32_t slot = 0; slot < 2; ++slot) {
      KvMdCoedge* old = firstPairs[pairIndex][slot];
      KvMdLoop* loop = old ? old->loop : nullptr;
      KvMdFace* face = loop ? loop->face : nullptr;
      const KvGeSurface* surface = face ? face->surface : nullptr;
      if (!old) continue;
      drop(old);
      std::unique_ptr<KvGeCurve2d> projected;
      KvGeParamInterval coedgeDomain;
      const bool ok = kvgeProjectCurveOnSurface(*merged->curve3d, domain, *surface, projected,
                                                coedgeDomain, m_tolerance, 0) &&
                      projected;
      KvGeCurve2d* curve2d = nullptr;
      bool reversed = old->reversed;
      if (ok) {
        curve2d = projected.release();
        reversed = merged->reversed != (slot == 1);
      } else {
        KvArray<KvGeNurbCurve2d*> pieces;
        KvMdPtrHashSet sources;
        try {
          for (KvMdEdge* edge : edges)
            for (const KvMdCopair& pair : edge->copairs)
              for (KvMdCoedge* c : pair.coedges) {
                if (!c) fail(eGeneralModelingFailure, "Edges merge failed, coedge is NULL!");
                if (c->loop != loop || !sources.insert(c->curve2d)) continue;
                KvGeNurbCurve2d* nurbs =
                    c->curve2d ? kvgeConvertCurve2dToNurbs(*c->curve2d, kvgeDefaultTolerance, false)
                               : nullptr;
                if (!nurbs) fail(eGeneralModelingFailure, "Edges merge failed, curve is NULL!");
                pieces.pushBack(nurbs);
              }
        } catch (...) {
          for (KvGeNurbCurve2d* piece : pieces)
            delete piece;
          throw;
        }
        KvGeNurbCurve2d* joined =
            kvmdJoinParameterCurves(pieces, *surface, *merged->curve3d, m_tolerance);
        joined->getInterval(coedgeDomain);
        curve2d = joined;
      }
      KvMdCoedge* fresh =
          m_factory.createCoedge(merged, slot, curve2d, reversed, coedgeDomain, pairIndex);
      fresh->loop = loop;
      resetFaceCaches(face);
      int32_t at = -1;
      if (!loop->coedges.containsFrom(old, at))
        fail(eGeneralModelingFailure, "Edges merge failed!");
      loop->coedges.writableAt(at) = fresh;
      for (int32_t i = 1; i < edges.length(); ++i)
        for (const KvMdCopair& pair : edges[i]->copairs)
          for (KvMdCoedge* c : pair.coedges)
            if (c && c->loop == loop) drop(c);
    }

  for (KvMdEdge* edge : edges)
    kvmdUnlinkTopology(edge, kMdUnlinkUpToIt | kMdUnlinkDownToIt);
  for (KvMdVertex* v : inner)
    kvmdUnlinkTopology(v, kMdUnlinkAll);
  for (KvMdCoedge* c : dropList)
    kvmdUnlinkTopology(c, kMdUnlinkAll);
  merged->invalidate(kMdCacheEdgeExtents | kMdCacheEdgeCurve | kMdCacheVertexTolerance);

  KvMdTopologyMergeResult record;
  record.sources = group;
  record.result = merged;
  for (KvMdTopology* v : oldVertices)
    if (v != merged->start && v != merged->end) record.removed.pushBack(v);
  const KvArray<KvMdCoedge*> kept = merged->collectCoedges();
  for (KvMdTopology* c : oldCoedges)
    if (!kept.contains(static_cast<KvMdCoedge*>(c))) kvmdUnlinkTopology(c, kMdUnlinkUpToIt);
  m_results.pushBack(record);
  return merged;
}
