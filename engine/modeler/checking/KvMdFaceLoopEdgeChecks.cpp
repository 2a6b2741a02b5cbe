// The topology validator's checks below the shells: the edges of every shell with their
// vertices, and every face with its loops, coedges, vertices and parameter-space region.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeVector3d.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdOptionRecords.h"
#include "KvMdShellOrientation.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidator.h"

namespace {

// Samples per coedge in the region check: both ends and fifteen between.
constexpr int32_t kRegionSamplesPerCoedge = 17;

// Whether an edge or coedge has a bound where it begins (end 0) or ends (end 1) in its own
// direction: an unbounded side has no point.
bool hasDirectedEnd(const KvGeParamInterval& domain, bool reversed, int32_t end) {
  const bool lower = (end != 0) == reversed;
  return lower ? domain.boundedBelow : domain.boundedAbove;
}

// The edge's start (0) or end (1) vertex as its coedge sees it: exchanged for the second
// coedge of a pair, which runs against the edge.
KvMdVertex* coedgeVertex(const KvMdCoedge* coedge, int32_t end) {
  const KvMdEdge* edge = coedge->edge;
  const bool start = (end == 0) != coedge->isSecondInCopair();
  return start ? edge->start : edge->end;
}

// The 3D point where the coedge begins (0) or ends (1), on its edge's curve.
bool coedgeEndPoint3d(const KvMdCoedge* coedge, int32_t end, KvGePoint3d& point) {
  const KvMdEdge* edge = coedge->edge;
  if (!edge || !edge->curve3d) return false;
  const int32_t edgeEnd = coedge->isSecondInCopair() ? 1 - end : end;
  if (!hasDirectedEnd(edge->domain, edge->reversed, edgeEnd)) return false;
  point = kvmdEdgeEndPoint(*edge, edgeEnd);
  return true;
}

bool isBoundedBothSides(const KvGeParamInterval& interval) {
  return interval.boundedBelow && interval.boundedAbove;
}

// The box of the edge's curve over its domain, grown so that curves farther apart than the
// margin cannot meet; invalid when the curve gives no box, and then every pair is tried.
KvGeExtents3d edgeSearchBox(const KvMdEdge* edge, double margin) {
  KvGeExtents3d box = edge->curve3d->calcExtents(&edge->domain, nullptr);
  if (!box.isValidExtents()) return box;
  double size = 0.0;
  for (int axis = 0; axis < 3; ++axis)
    size = std::max({size, std::fabs(box.minPoint[axis]), std::fabs(box.maxPoint[axis])});
  // Rounding of far coordinates must not separate boxes that touch.
  const double grow = margin + 1e-9 * size;
  box.minPoint = box.minPoint - KvGeVector3d(grow, grow, grow);
  box.maxPoint = box.maxPoint + KvGeVector3d(grow, grow, grow);
  return box;
}

bool boxesApart(const KvGeExtents3d& a, const KvGeExtents3d& b) {
  if (!a.isValidExtents() || !b.isValidExtents()) return false;
  for (int axis = 0; axis < 3; ++axis)
    if (a.maxPoint[axis] < b.minPoint[axis] || b.maxPoint[axis] < a.minPoint[axis]) return true;
  return false;
}

// An edge of a coedge with a 3D curve to intersect, and its box.
struct CurveOfCoedge {
  KvMdCoedge* coedge = nullptr;
  KvMdEdge* edge = nullptr;
  KvGeExtents3d box;
};

std::vector<CurveOfCoedge> curvesOfLoop(const KvMdLoop* loop, double margin) {
  std::vector<CurveOfCoedge> curves;
  curves.reserve(static_cast<size_t>(loop->coedges.length()));
  for (KvMdCoedge* coedge : loop->coedges) {
    if (!coedge || !coedge->edge || !coedge->edge->curve3d) continue;
    curves.push_back({coedge, coedge->edge, edgeSearchBox(coedge->edge, margin)});
  }
  return curves;
}

bool edgeCurvesMeet(const KvMdEdge* e1, const KvMdEdge* e2, const KvGeTolerance& tol,
                    bool ignoreEnds) {
  KvArray<KvGePoint3d> points;
  return kvmdCurvesIntersect(*e1->curve3d, e1->domain, *e2->curve3d, e2->domain, tol, points,
                             ignoreEnds);
}

// The length on the surface of the straight parameter segment from p to q, as the sum of the
// chords between the surface points at k / pieces of the way, k = 0 .. pieces.
double surfaceSegmentLength(const KvGePoint2d& p, const KvGePoint2d& q, const KvGeSurface& surface,
                            int32_t pieces) {
  double length = 0.0;
  KvGePoint3d previous = surface.evalPoint(p);
  for (int32_t k = 1; k <= pieces; ++k) {
    const double f = double(k) / pieces;
    const KvGePoint3d next =
        surface.evalPoint(KvGePoint2d(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)));
    length += next.distanceTo(previous);
    previous = next;
  }
  return length;
}

// The region of a face can be sampled only when the face has a surface and every loop and
// coedge it lists exists; the missing ones were recorded by the face and loop checks.
bool regionIsComplete(const KvMdFace* face) {
  if (!face->surface) return false;
  for (const KvMdLoop* loop : face->loops) {
    if (!loop) return false;
    for (const KvMdCoedge* coedge : loop->coedges)
      if (!coedge) return false;
  }
  return true;
}

}  // namespace

void KvMdTopologyValidator::checkShellEdges() {
  const KvArray<KvMdComplex*> complexes = body->complexes;
  for (KvMdComplex* complex : complexes) {
    if (!complex) continue;
    const KvArray<KvMdShell*> shells = complex->shells;
    for (KvMdShell* shell : shells) {
      if (!shell) continue;
      const KvArray<KvMdEdge*> edges = shell->collectEdges();
      if (options.bodyType == kMdPointFrameBody && !edges.isEmpty())
        report(kMdTopoShellHasEdges, {shell});
      for (KvMdEdge* edge : edges)
        checkEdge(edge);
      const KvArray<KvMdEdge*> freeEdges = shell->freeEdges;
      for (KvMdEdge* edge : freeEdges) {
        if (!edge) continue;
        if (!edge->collectCoedges().isEmpty() || edge->owningShell() != shell)
          report(kMdTopoEdgeWrongShell, {edge});
      }
    }
  }
}

void KvMdTopologyValidator::checkEdge(KvMdEdge* edge) {
  if (!edge->start && !edge->end) report(kMdTopoEdgeNullVertex, {edge});
  if (!edge->curve3d) report(kMdTopoEdgeWithoutCurve, {edge});
  for (KvMdCoedge* coedge : edge->collectCoedges())
    if (coedge->edge != edge) report(kMdTopoEdgeWrongCoedge, {edge, coedge});
  if (edge->curve3d) {
    KvGeParamInterval interval(0.0, 0.0, 1e-12);
    edge->curve3d->getInterval(interval);
    if (!isDomainValid(edge->domain, interval)) report(kMdTopoEdgeInvalidDomain, {edge});
    KvArray<KvGeSelfIntersection> crossings;
    if (kvgeCurveSelfIntersectionsOf(*edge->curve3d, edge->domain, options.tolerance, crossings,
                                     false, true))
      report(kMdTopoEdgeSelfIntersects, {edge});
  }
  if (options.checkDistancesMode) checkEdgeVertices(edge);
}

void KvMdTopologyValidator::checkEdgeVertices(KvMdEdge* edge) {
  const double tolPt = options.tolerance.equalPoint;
  KvMdVertex* atLower = edge->reversed ? edge->end : edge->start;
  KvMdVertex* atUpper = edge->reversed ? edge->start : edge->end;
  const struct {
    KvMdVertex* vertex;
    bool bounded;
    double param;
  } ends[2] = {{atLower, edge->domain.boundedBelow, edge->domain.lowerBound},
               {atUpper, edge->domain.boundedAbove, edge->domain.upperBound}};
  for (const auto& end : ends) {
    KvMdVertex* vertex = end.vertex;
    if (!vertex) continue;
    if (edge->curve3d) {
      // A vertex cannot sit at the unbounded end of a domain.
      if (!end.bounded || edge->curve3d->evalPoint(end.param).distanceTo(vertex->point) > tolPt)
        report(kMdTopoEdgeVertexOffCurve, {edge, vertex});
    }
    if (!vertex->incidentEdges.contains(edge)) report(kMdTopoVertexMissesEdge, {vertex, edge});
    const KvArray<KvMdEdge*> incident = vertex->incidentEdges;
    for (KvMdEdge* other : incident)
      if (!other || (other->start != vertex && other->end != vertex))
        report(kMdTopoVertexWrongEdge, {vertex, other});
  }
}

void KvMdTopologyValidator::checkFaces() {
  if (options.bodyType == kMdWireFrameBody || options.bodyType == kMdPointFrameBody) return;
  const KvArray<KvMdComplex*> complexes = body->complexes;
  for (KvMdComplex* complex : complexes) {
    if (!complex) continue;
    const KvArray<KvMdShell*> shells = complex->shells;
    for (KvMdShell* shell : shells) {
      if (!shell) continue;
      const KvArray<KvMdFace*> faces = shell->faces;
      for (KvMdFace* face : faces)
        if (face) checkFace(face);
    }
  }
}

void KvMdTopologyValidator::checkFace(KvMdFace* face) {
  if (!face->surface) report(kMdTopoFaceWithoutSurface, {face});
  const KvArray<KvMdLoop*> loops = face->loops;
  if (!face->seamless && loops.isEmpty()) report(kMdTopoFaceWithoutLoops, {face});
  checkLoopsCommonVertices(face);
  const double margin = 2.0 * options.tolerance.equalPoint;
  std::vector<std::vector<CurveOfCoedge>> curves(static_cast<size_t>(loops.length()));
  // Only loops that have another loop to meet need their curves' boxes.
  if (loops.length() > 1)
    for (int32_t i = 0; i < loops.length(); ++i)
      if (loops[i]) curves[i] = curvesOfLoop(loops[i], margin);
  for (int32_t i = 0; i < loops.length(); ++i)
    for (int32_t j = i + 1; j < loops.length(); ++j)
      for (const CurveOfCoedge& a : curves[i])
        for (const CurveOfCoedge& b : curves[j]) {
          if (boxesApart(a.box, b.box)) continue;
          if (edgeCurvesMeet(a.edge, b.edge, options.tolerance, false))
            report(kMdTopoLoopsCommonPoints, {face, loops[i], loops[j], a.edge, b.edge});
        }
  if (options.checkDistancesMode && face->surface) checkFaceVertices(face);
  for (KvMdLoop* loop : loops) {
    if (!loop) {
      report(kMdTopoFaceNullLoop, {face});
      continue;
    }
    if (loop->face != face)
      report(loop->face ? kMdTopoLoopWrongFace : kMdTopoLoopNullFace, {loop, face});
    checkLoop(loop);
  }
  if (options.checkRegion && !face->seamless && regionIsComplete(face)) checkFaceRegion(face);
}

void KvMdTopologyValidator::checkLoopsCommonVertices(KvMdFace* face) {
  if (options.allowLoopsCommonVertex) return;
  const KvArray<KvMdLoop*> loops = face->loops;
  std::vector<KvArray<KvMdVertex*>> vertices(static_cast<size_t>(loops.length()));
  for (int32_t i = 0; i < loops.length(); ++i)
    if (loops[i]) vertices[i] = loops[i]->collectVertices();
  for (int32_t i = 0; i < loops.length(); ++i)
    for (int32_t j = i + 1; j < loops.length(); ++j)
      for (KvMdVertex* vertex : vertices[i])
        if (vertices[j].contains(vertex)) report(kMdTopoLoopsCommonVertex, {loops[i], loops[j]});
}

void KvMdTopologyValidator::checkFaceVertices(KvMdFace* face) {
  const KvGeSurface& surface = *face->surface;
  const double tolPt = options.tolerance.equalPoint;
  for (KvMdVertex* vertex : face->collectVertices()) {
    bool on = false;
    try {
      const KvGePoint2d uv = kvgeSurfaceParamOf(surface, vertex->point, options.tolerance, nullptr);
      on = surface.evalPoint(uv).distanceTo(vertex->point) <= tolPt;
    } catch (const KvError&) {
      KvGePoint2d uv;
      on = surface.isOn(vertex->point, uv, options.tolerance);
    }
    if (!on) report(kMdTopoVertexNotOnSurface, {vertex, face});
  }
}

void KvMdTopologyValidator::checkFaceRegion(KvMdFace* face) {
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  const KvMdFaceRegion region(face);
  int32_t loopCount = 0;
  const KvGeSurface* surface = region.getSurface(loopCount);
  const double gapLimit = 4.0 * options.tolerance.equalPoint;
  constexpr int32_t kLast = kRegionSamplesPerCoedge - 1;
  for (int32_t l = 0; l < loopCount; ++l) {
    const KvGeLoopHandle handle = region.getLoop(l);
    bool r = false;
    int32_t n = 0;
    region.getLoopProps(handle, r, n);
    if (n <= 0) continue;
    const KvMdLoop* loop = face->loops[l];
    // A point-like loop the options accept has nothing to sample.
    if (n == 1 && !loop->coedges[0]->curve2d && options.allowDegenLoops &&
        !loop->coedges[0]->copairMate())
      continue;
    if (n > std::numeric_limits<int32_t>::max() / kRegionSamplesPerCoedge)
      throw KvError(eInvalidInput, "loop has too many coedges");
    regionSamples.resize(kRegionSamplesPerCoedge * n);
    KvGePoint2d* samples = &regionSamples.writableAt(0);
    double slack = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      const KvGeCurve2d* curve = nullptr;
      KvGeRange range{0.0, 0.0};
      bool reversed = false;
      KvGeVector2d shift;
      region.getCurveProps2d(handle, k, curve, range, reversed, shift);
      if (!curve) throw KvError(eNullPtr, "Missing UV-curve");
      KvGePoint2d* own = samples + kRegionSamplesPerCoedge * k;
      double previous = range.lowerBound;
      for (int32_t i = 0; i <= kLast; ++i) {
        const double f = double(i) / kLast;
        const double t = (1.0 - f) * range.lowerBound + f * range.upperBound;
        own[i] = curve->evalPoint(t) + shift;
        if (i > 0) {
          const KvGeParamInterval piece(std::min(previous, t), std::max(previous, t));
          KvGeExtents2d box;
          curve->calcExtents(box, &piece);
          if (box.isValidExtents())
            slack += (box.maxPoint.x - box.minPoint.x) * (box.maxPoint.y - box.minPoint.y);
        }
        previous = t;
      }
      if (reversed) std::reverse(own, own + kRegionSamplesPerCoedge);
    }
    const int32_t count = kRegionSamplesPerCoedge * n;
    if (r) std::reverse(samples, samples + count);
    if (options.checkDistancesMode) {
      for (int32_t u = 0; u < n; ++u) {
        const int32_t d = u == 0 ? n - 1 : u - 1;
        const KvGePoint2d& from = samples[kRegionSamplesPerCoedge * d + kLast];
        const KvGePoint2d& to = samples[kRegionSamplesPerCoedge * u];
        if (surfaceSegmentLength(from, to, *surface, 3) > gapLimit) {
          const int32_t dAt = r ? n - 1 - d : d;
          const int32_t uAt = r ? n - 1 - u : u;
          report(kMdTopoRegionGap, {loop->coedges[dAt], loop->coedges[uAt]});
        }
      }
    }
    if (options.checkLoopOrientation) {
      double twice = 0.0;
      const KvGePoint2d& p0 = samples[0];
      for (int32_t i = 1; i < count; ++i)
        twice += (samples[i - 1] - p0).crossProduct(samples[i] - p0);
      const double area = 0.5 * twice;
      // A loop whose curves' boxes could hold its whole area is too thin to tell its sense.
      if (std::fabs(area) > 1.1 * slack + 1e-10) {
        const bool counterClockwise = area > 0.0;
        if (counterClockwise != (l == 0))
          report(kMdTopoLoopWrongOrientation, {face->loops[l], face});
      }
    }
  }
}

void KvMdTopologyValidator::checkLoop(KvMdLoop* loop) {
  if (loop->coedges.isEmpty()) report(kMdTopoLoopWithoutCoedges, {loop});
  if (!loop->face) report(kMdTopoLoopNullFace, {loop});
  if (loop->coedges.isEmpty()) return;
  const KvArray<KvMdCoedge*> coedges = loop->coedges;
  for (KvMdCoedge* coedge : coedges) {
    // A missing coedge is named by its loop.
    if (!coedge)
      report(kMdTopoCoedgeWrongLoop, {nullptr, loop});
    else if (coedge->loop != loop)
      report(kMdTopoCoedgeWrongLoop, {coedge});
  }
  checkDuplicateCoedges(loop);
  if (options.checkDistancesMode) checkLoopGaps(loop);
  checkLoopConnected(loop);
  checkLoopEdgeIntersections(loop);
  for (KvMdCoedge* coedge : coedges)
    if (coedge) checkCoedge(coedge);
}

void KvMdTopologyValidator::checkDuplicateCoedges(KvMdLoop* loop) {
  // Every later position holding the same coedge makes one record at the earlier position: a
  // coedge listed k times gives k (k - 1) / 2 records, counted rather than compared in pairs.
  const KvArray<KvMdCoedge*> coedges = loop->coedges;
  std::unordered_map<const KvMdCoedge*, int32_t> remaining;
  for (const KvMdCoedge* coedge : coedges)
    if (coedge) ++remaining[coedge];
  for (KvMdCoedge* coedge : coedges) {
    if (!coedge) continue;
    const int32_t later = --remaining[coedge];
    for (int32_t k = 0; k < later; ++k)
      report(kMdTopoLoopDuplicateCoedges, {loop, coedge});
  }
}

void KvMdTopologyValidator::checkLoopGaps(KvMdLoop* loop) {
  const KvArray<KvMdCoedge*> coedges = loop->coedges;
  const int32_t n = coedges.length();
  const double tolPt = options.tolerance.equalPoint;
  for (int32_t i = 0; i < n; ++i) {
    const KvMdCoedge* current = coedges[i];
    const KvMdCoedge* next = coedges[(i + 1) % n];
    if (!current || !next) continue;
    KvGePoint3d end, start;
    if (!coedgeEndPoint3d(current, 1, end) || !coedgeEndPoint3d(next, 0, start)) continue;
    if (end.distanceTo(start) > tolPt) report(kMdTopoLoopNotConnected, {loop});
  }
}

void KvMdTopologyValidator::checkLoopConnected(KvMdLoop* loop) {
  const KvArray<KvMdCoedge*> coedges = loop->coedges;
  const int32_t n = coedges.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvMdCoedge* current = coedges[i];
    const KvMdCoedge* next = coedges[(i + 1) % n];
    if (!current || !next || !current->edge || !next->edge) continue;
    KvMdVertex* end = coedgeVertex(current, 1);
    KvMdVertex* start = coedgeVertex(next, 0);
    if (end != start) report(kMdTopoLoopNotConnected, {loop, end, start});
  }
}

void KvMdTopologyValidator::checkLoopEdgeIntersections(KvMdLoop* loop) {
  if (loop->coedges.length() < 2) return;
  const std::vector<CurveOfCoedge> curves = curvesOfLoop(loop, 2.0 * options.tolerance.equalPoint);
  for (size_t i = 0; i < curves.size(); ++i)
    for (size_t j = i + 1; j < curves.size(); ++j) {
      const CurveOfCoedge& a = curves[i];
      const CurveOfCoedge& b = curves[j];
      if (a.edge == b.edge || boxesApart(a.box, b.box)) continue;
      if (edgeCurvesMeet(a.edge, b.edge, options.tolerance, true))
        report(kMdTopoLoopEdgesIntersect, {loop, a.coedge, b.coedge});
    }
}

void KvMdTopologyValidator::checkCoedge(KvMdCoedge* coedge) {
  const KvMdFace* face = coedge->owningFace();
  if (!face) report(kMdTopoCoedgeNullFace, {coedge});
  KvMdEdge* edge = coedge->edge;
  if (!edge) {
    report(kMdTopoCoedgeNullEdge, {coedge});
  } else if (!edge->collectCoedges().contains(coedge)) {
    report(kMdTopoEdgeMissesCoedge, {coedge});
  }
  if (coedge->curve2d) {
    // The tests against the edge and the surface need both; their absence is recorded above or
    // by the face's own check.
    const bool onSurface = edge && face && face->surface;
    const bool measurable = onSurface && edge->curve3d;
    if (onSurface && options.checkDistancesMode) checkCoedgeEndPoints(coedge);
    KvGeParamInterval interval(0.0, 0.0, 1e-12);
    coedge->curve2d->getInterval(interval);
    if (!isDomainValid(coedge->domain, interval)) report(kMdTopoCoedgeInvalidDomain, {coedge});
    if (measurable) checkCoedgeOrientation(coedge);
    if (measurable && options.checkDistancesMode) checkCoedgeDistance(coedge);
    return;
  }
  const KvMdLoop* loop = coedge->loop;
  if (options.allowDegenLoops && loop && loop->coedges.length() == 1 && !coedge->copairMate())
    return;
  if (options.checkCoEdgeCurves) report(kMdTopoCoedgeWithoutCurve, {coedge});
}

void KvMdTopologyValidator::checkCoedgeEndPoints(KvMdCoedge* coedge) {
  const KvGeSurface& surface = *coedge->owningFace()->surface;
  KvMdEdge* edge = coedge->edge;
  const double tolPt = options.tolerance.equalPoint;
  for (int32_t j = 0; j < 2; ++j) {
    if (!hasDirectedEnd(coedge->domain, coedge->reversed, j)) continue;
    const KvGePoint3d q = surface.evalPoint(kvmdCoedgeEndUvPoint(*coedge, j));
    KvMdVertex* vertex = coedgeVertex(coedge, j);
    KvGePoint3d r;
    const bool hasR = coedgeEndPoint3d(coedge, j, r);
    if (!vertex) continue;
    if (q.distanceTo(vertex->point) > tolPt) report(kMdTopoCoedgeEndPoint, {coedge, vertex});
    if (hasR && q.distanceTo(r) > tolPt) report(kMdTopoCoedgeEndPoint, {coedge, edge});
  }
}

void KvMdTopologyValidator::checkCoedgeOrientation(KvMdCoedge* coedge) {
  KvGeSurface* surface = coedge->owningFace()->surface;
  const KvMdEdge* edge = coedge->edge;
  // Refers to both objects, copying and owning neither.
  const KvGeSurfaceCurve2dTo3d onSurface(
      coedge->curve2d, surface,
      KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
  const KvGeParamInterval& domain = coedge->domain;
  double m = 0.0;
  if (isBoundedBothSides(domain))
    m = 0.5 * (domain.lowerBound + domain.upperBound);
  else if (domain.boundedBelow)
    m = domain.lowerBound;
  else if (domain.boundedAbove)
    m = domain.upperBound;
  KvArray<KvGeVector3d> alongCoedge;
  const KvGePoint3d p = onSurface.evaluate(m, 1, alongCoedge);
  const KvGeTolerance paramTol{options.tolerance.equalVector, 2.0 * options.tolerance.equalPoint};
  KvGeParamOfOptions within;
  within.range = &edge->domain;
  const double t = kvgeCurveParamOf(*edge->curve3d, p, paramTol, &within);
  KvArray<KvGeVector3d> alongEdge;
  edge->curve3d->evaluate(t, 1, alongEdge);
  if (alongCoedge.isEmpty() || alongEdge.isEmpty()) {
    report(kMdTopoIncorrectGeometry, {coedge});
    return;
  }
  const KvGeVector3d& d1 = alongCoedge[0];
  const KvGeVector3d& d2 = alongEdge[0];
  const bool opposite = d1.dotProduct(d2) / std::max(d1.length() * d2.length(), 1e-12) < 0.0;
  const bool expected = (coedge->isSecondInCopair() != edge->reversed) != coedge->reversed;
  if (opposite != expected) report(kMdTopoCoedgeEdgeOrientation, {coedge});
}

void KvMdTopologyValidator::checkCoedgeDistance(KvMdCoedge* coedge) {
  // An unbounded domain has no samples to measure; it was recorded as invalid unless the
  // options allow it.
  if (!isBoundedBothSides(coedge->domain)) return;
  const KvGeSurface& surface = *coedge->owningFace()->surface;
  KvMdEdge* edge = coedge->edge;
  KvGePoint3d onEdge, onSurface;
  const double deviation =
      kvgeParamCurveDeviation(*edge->curve3d, *coedge->curve2d, surface, onEdge, onSurface,
                              options.tolerance, &coedge->domain);
  if (!(deviation <= options.tolerance.equalPoint))
    report(kMdTopoCoedgeEdgeDistance, {coedge, edge});
}

bool KvMdTopologyValidator::isDomainValid(const KvGeParamInterval& domain,
                                          const KvGeParamInterval& curveInterval) const {
  if (!options.allowInfinitePlanes && !isBoundedBothSides(domain)) return false;
  if (isBoundedBothSides(domain) && domain.upperBound - domain.lowerBound < domain.tolerance)
    return false;
  return curveInterval.contains(domain);
}
