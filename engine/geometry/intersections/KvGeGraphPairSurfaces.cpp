// The face/face case of the graph pair intersector: coincident faces become one surface
// element; otherwise the closed forms of the surfaces intersector, with their curves cut at the
// known points and their loose ends joined, and the seed search with the tracer when no closed
// form could decide.

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeGraphPairInternal.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLine2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeSurfacesSeedSearch.h"
#include "KvGeUvBox.h"

using KvGeZeroCurveTracerNamespace::KnownIntersectionCurve;
using KvGeZeroCurveTracerNamespace::SurfacesIntersectionTracer;

namespace {

// Where the coincidence probes start along a coedge, and where along a probe the faces are
// compared: fixed fractions away from the ends and the middle, where a seam or a vertex of a
// regular face would sit.
constexpr double kGraphProbeAt = 0.38162544647520835;
constexpr double kGraphProbeRest = 0.6183745535247916;
constexpr double kGraphEdgeProbeAt = 0.560151273487632273;
constexpr double kGraphEdgeProbeRest = 0.439848726512367727;
constexpr double kGraphProbeMidFraction = 0.5983672536571299494;

KvGeParamInterval graphSurfacesInterval(const KvGeRange& range) {
  KvGeParamInterval interval;
  if (range.lowerBound > -1e99) {
    interval.lowerBound = range.lowerBound;
    interval.boundedBelow = true;
  }
  if (range.upperBound < 1e99) {
    interval.upperBound = range.upperBound;
    interval.boundedAbove = true;
  }
  return interval;
}

void graphSurfacesTooMany(int32_t count, int32_t limit) {
  if (count > limit) throw KvError(eGeneralModelingFailure, "Too many params");
}

// Inside the face's region, with the full tolerance pair where the region asks for the model
// space test.
bool graphSurfacesInside(const KvGeRegionInterface* region, const KvGePoint2d& uv,
                         const KvGeTolerance& tolerance) {
  KvGeRegionIndicator indicator;
  indicator.setRegion(region);
  indicator.setTolerance2d(1e-10);
  if (region->isPointInRegion3dEnabled()) indicator.setTolerance(tolerance);
  return indicator.classifyPoint(uv) == KvGeRegionIndicator::kInside;
}

struct GraphFreeEnd {
  KvGePoint3d position;
  KvGePoint2d params[2];
  KvGeGraphElement* curve = nullptr;
  int32_t end = 0;
  bool done = false;
};

struct GraphProbe {
  KvGePoint2d point;
  KvGeVector2d direction;
  int32_t coedge = -1;
};

struct GraphCoedge {
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range;
  KvGeVector2d shift;
};

}  // namespace

void KvGeGraphPairIntersector::intersectSurfaces() {
  if (detectCoincidentFaces()) return;
  KvGeGraphVertexSource source(*graph_, known_);
  KvGeVertexList vertices(&source, source.pointIndices());
  KvGeSurfacesIntersector intersector;
  intersector.setGenericAlgorithm(false);
  for (int32_t side = 0; side < 2; ++side)
    intersector.setSurface(side, surfaces_[side], range_[side][0], range_[side][1], region_[side]);
  intersector.setTolerance(tolerance_);
  intersector.setZeroCurveLength(5.0 * tolerance_.equalPoint);
  intersector.setVertexList(&vertices);
  // The graph's parameter curves follow the 3D curve's parameter: made so by the intersector, a
  // result taken whole keeps its own instead of being projected again.
  intersector.setParamCurveFlags(kParametrize);
  if (!intersector.run()) {
    traceSurfaces();
    return;
  }
  const KvArray<KvGeSurfacesIntersection> found = intersector.results();
  for (const KvGeSurfacesIntersection& r : found)
    if (r.isOverlap()) {
      makeSurfaceElement();
      return;
    }
  for (const KvGeSurfacesIntersection& r : found) {
    if (!r.isPoint()) continue;
    const KvGePoint3d p0 = surfaces_[0]->evalPoint(r.uv0);
    const KvGePoint3d p1 = surfaces_[1]->evalPoint(r.uv1);
    const KvGePoint3d mid = p0 + (p1 - p0) * 0.5;
    if (findNearbyPoint(mid, 0.0, true, true)) continue;
    newPoint(mid, &r.uv0, &r.uv1, -1.0);
  }
  // One result curve may stand behind several results; the graph shares it.
  std::unordered_map<const KvGeCurve3d*, std::shared_ptr<const KvGeCurve3d>> taken;
  for (const KvGeSurfacesIntersection& r : found) {
    if (!r.isCurve()) continue;
    const KvArray<KvGeRange> pieces = splitAtKnownPoints(*r.curve, r.curveRange);
    if (pieces.isEmpty()) continue;
    std::shared_ptr<const KvGeCurve3d>& shared = taken[r.curve];
    if (!shared) {
      intersector.releaseCurve3d(r.curve);
      shared.reset(r.curve);
    }
    // The projection of the whole result over a bounded range is the one the intersector made.
    const bool whole = pieces.length() == 1 && pieces[0].lowerBound == r.curveRange.lowerBound &&
                       pieces[0].upperBound == r.curveRange.upperBound &&
                       r.curveRange.lowerBound >= -1e99 && r.curveRange.upperBound <= 1e99 &&
                       r.uvCurve0 && r.uvCurve1;
    for (const KvGeRange& piece : pieces) {
      KvGeGraphElement* element = graph_->createCurve();
      graph_->setCurve3d(element, shared, piece, false);
      for (int32_t side = 0; side < 2; ++side) {
        if (whole) {
          KvGeCurve2d* made = side == 0 ? r.uvCurve0 : r.uvCurve1;
          intersector.releaseCurve2d(made);
          graph_->setParamCurve(element, side, std::shared_ptr<const KvGeCurve2d>(made),
                                side == 0 ? r.uvRange0 : r.uvRange1, false);
          continue;
        }
        std::unique_ptr<KvGeCurve2d> projected;
        KvGeParamInterval projectedInterval;
        if (!kvgeProjectCurveOnSurface(
                *r.curve, KvGeParamInterval(piece.lowerBound, piece.upperBound), *surfaces_[side],
                projected, projectedInterval, tolerance_, kParametrize) ||
            !projected)
          throw KvError(eGeneralModelingFailure,
                        "Graph pair intersector: a curve piece cannot be placed on face %d", side);
        graph_->setParamCurve(element, side,
                              std::shared_ptr<const KvGeCurve2d>(std::move(projected)),
                              kvgeIntersectorRange(projectedInterval), false);
      }
      results_.append(element);
      attachCurveEnds(element);
    }
  }
  mergeFreeCurveEnds();
}

void KvGeGraphPairIntersector::mergeFreeCurveEnds() {
  const double tol = tolerance_.equalPoint;
  std::vector<GraphFreeEnd> ends;
  const KvArray<KvGeGraphElement*> made = results_;
  for (KvGeGraphElement* element : made) {
    if (graph_->kind(element) != KvGeIntersectionGraph::kCurve) continue;
    KvGeRange interval;
    bool reversed = false;
    const KvGeCurve3d* curve = graph_->curve3d(element, interval, reversed);
    if (!curve) continue;
    for (int32_t end = 0; end < 2; ++end) {
      if (graph_->curveEnd(element, end)) continue;
      GraphFreeEnd record;
      record.position = curve->evalPoint(end == 0 ? interval.lowerBound : interval.upperBound);
      record.curve = element;
      record.end = end;
      for (int32_t side = 0; side < 2; ++side) {
        if (graph_->coedgeCount(element, side) < 1) {
          // No parameter curve to read the end from: the face's own parameters of the point.
          if (surfaces_[side])
            record.params[side] = surfaces_[side]->paramOf(record.position, tolerance_);
          continue;
        }
        KvGeRange range;
        bool flag = false;
        KvGeVector2d shift;
        const KvGeCurve2d* paramCurve = graph_->coedge(element, side, 0, range, flag, shift);
        const double at = end == 0 ? range.lowerBound : range.upperBound;
        if (surfaces_[side] && paramCurve)
          record.params[side] = paramCurve->evalPoint(at) + shift;
        else
          record.params[side] = KvGePoint2d(at, 0.0);
      }
      ends.push_back(record);
    }
  }
  for (size_t i = 0; i < ends.size(); ++i) {
    if (ends[i].done) continue;
    std::vector<size_t> group{i};
    for (size_t j = i + 1; j < ends.size(); ++j)
      if (!ends[j].done && ends[j].position.distanceTo(ends[i].position) <= tol) group.push_back(j);
    if (group.size() != 2 && group.size() != 4) {
      ends[i].done = true;
      continue;
    }
    KvGeGraphElement* point =
        newPoint(ends[i].position, &ends[i].params[0], &ends[i].params[1], -1.0);
    for (const size_t k : group) {
      graph_->setCurveEnd(ends[k].curve, ends[k].end, point);
      graph_->registerCurveAtPoint(point, ends[k].curve);
      ends[k].done = true;
    }
  }
}

KvGePoint2d KvGeGraphPairIntersector::edgeProbePoint(const KvGeGraphElement* curve) const {
  KvGeRange range;
  bool flag = false;
  KvGeVector2d shift;
  const KvGeCurve2d* paramCurve = graph_->coedge(curve, 0, 0, range, flag, shift);
  if (!paramCurve)
    throw KvError(eInvalidInput, "Graph pair intersector: a coedge without a parameter curve");
  return paramCurve->evalPoint(kGraphEdgeProbeAt * range.lowerBound +
                               kGraphEdgeProbeRest * range.upperBound) +
         shift;
}

int32_t KvGeGraphPairIntersector::compareNormals(int32_t side, const KvGePoint2d& uv) const {
  const KvGeSurface& here = *surfaces_[side & 1];
  const KvGeSurface& there = *surfaces_[1 - (side & 1)];
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d unit;
  const KvGePoint3d p = here.evalPoint(uv, 1, derivatives, unit);
  const KvGeVector3d n = derivatives[0].cross(derivatives[1]);
  const double reach = 10.0 * tolerance_.equalPoint;
  const KvGePoint2d uvThere = there.parameterOf(p, KvGeTolerance{reach, reach});
  KvArray<KvGeVector3d> derivativesThere;
  const KvGePoint3d q = there.evalPoint(uvThere, 1, derivativesThere, unit);
  if (!(p.distanceTo(q) <= tolerance_.equalPoint)) return 0;
  const KvGeVector3d m = derivativesThere[0].cross(derivativesThere[1]);
  return n.dotProduct(m) < 0.0 ? -1 : 1;
}

bool KvGeGraphPairIntersector::detectCoincidentFaces() {
  const double tol = tolerance_.equalPoint;
  double reach = 1.2 * ((range_[0][0].upperBound - range_[0][0].lowerBound) +
                        (range_[0][1].upperBound - range_[0][1].lowerBound));
  if (!(reach <= 1e99)) {
    // An open face: the probes reach across the region's own box instead of the open range.
    KvGeUvBox box;
    region_[0]->getUvBox(box, nullptr);
    reach =
        box.isBounded()
            ? 1.2 * ((box.u.upperBound - box.u.lowerBound) + (box.v.upperBound - box.v.lowerBound))
            : 2000.0;
  }
  std::vector<GraphCoedge> coedges;
  std::vector<GraphProbe> probes;
  for (KvGeGraphElement* f : known_) {
    const int32_t kind = graph_->kind(f);
    if (kind == KvGeIntersectionGraph::kSurface) return true;
    if (kind != KvGeIntersectionGraph::kCurve) continue;
    const int32_t count = graph_->coedgeCount(f, 0);
    if (count < 1) continue;
    {
      // A coedge on a face without its parameter curve cannot be probed; such an edge gives
      // no probes rather than failing the pair.
      KvGeRange range;
      bool flag = false;
      KvGeVector2d shift;
      if (!graph_->coedge(f, 0, 0, range, flag, shift)) continue;
    }
    uint8_t flags0[2] = {0, 0};
    uint8_t flags1[2] = {0, 0};
    graph_->materialSides(f, 0, flags0);
    graph_->materialSides(f, 1, flags1);
    const int32_t agree = compareNormals(0, edgeProbePoint(f));
    if (agree == 0) {
      flags1[0] = flags1[1] = 0;
    } else if (agree < 0) {
      std::swap(flags1[0], flags1[1]);
    }
    for (int32_t c = 0; c < count; ++c) {
      GraphCoedge record;
      bool flag = false;
      record.curve = graph_->coedge(f, 0, c, record.range, flag, record.shift);
      if (!record.curve) continue;
      coedges.push_back(record);
      const int32_t index = int32_t(coedges.size()) - 1;
      for (int32_t i = 0; i < 2; ++i) {
        if (!flags0[i] || !flags1[i]) continue;
        const double t =
            kGraphProbeAt * record.range.lowerBound + kGraphProbeRest * record.range.upperBound;
        KvGePoint2d point;
        KvGeVector2d d;
        record.curve->evaluate(point, t, 1, &d);
        KvGeVector2d direction = i == 0 ? KvGeVector2d(-d.y, d.x) : KvGeVector2d(d.y, -d.x);
        if (flag) direction = KvGeVector2d(-direction.x, -direction.y);
        const double length = direction.length();
        if (!(length > 1e-300)) continue;
        probes.push_back(GraphProbe{
            point + record.shift, KvGeVector2d(direction.x / length, direction.y / length), index});
      }
    }
  }
  if (coedges.empty()) return false;
  int32_t counted = 0;
  for (const GraphProbe& probe : probes) {
    double nearest = 1e300;
    for (size_t c = 0; c < coedges.size(); ++c) {
      const GraphCoedge& coedge = coedges[c];
      const KvGeLine2d ray(probe.point - coedge.shift, probe.direction);
      KvGeCurvePairIntersector2d crossing;
      crossing.setCurve(0, &ray, KvGeRange{0.0, reach}, true);
      crossing.setCurve(1, coedge.curve, coedge.range, true);
      crossing.setTolerance(KvGeTolerance{1e-10, 1e-10});
      if (!crossing.run()) continue;
      for (const KvGeCurvesIntersection& hit : crossing.results()) {
        const double along = hit.isOverlap ? hit.range0.lowerBound : hit.param0;
        // The ray leaves its own coedge at its start: that is no crossing.
        if (int32_t(c) == probe.coedge &&
            (std::fabs(along) <= 1e-10 || std::fabs(hit.param0) <= 1e-10))
          continue;
        if (along >= 0.0 && along < nearest) nearest = along;
      }
    }
    if (!(nearest < 1e300)) continue;
    const KvGePoint2d x = probe.point + probe.direction * nearest;
    if (x.distanceTo(probe.point) < 1e-9) continue;
    if (kvgeSurfacePathLength(probe.point, x, *surfaces_[0], 3) < std::fmax(5.0 * tol, 1e-8))
      continue;
    const KvGePoint2d m = probe.point + (x - probe.point) * kGraphProbeMidFraction;
    const KvGePoint3d p = surfaces_[0]->evalPoint(m);
    if (!graphSurfacesInside(region_[0], m, tolerance_)) continue;
    ++counted;
    const double pull = 10.0 * tol;
    const KvGePoint2d uv1 = surfaces_[1]->parameterOf(p, KvGeTolerance{pull, pull});
    if (p.distanceTo(surfaces_[1]->evalPoint(uv1)) > tol) return false;
    if (!graphSurfacesInside(region_[1], uv1, tolerance_)) return false;
  }
  if (counted == 0) return false;
  makeSurfaceElement();
  return true;
}

void KvGeGraphPairIntersector::traceSurfaces() {
  const double tol = tolerance_.equalPoint;
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(tol);
  KvGeUvBox boxes[2];
  for (int32_t side = 0; side < 2; ++side) {
    boxes[side].u = graphSurfacesInterval(range_[side][0]);
    boxes[side].v = graphSurfacesInterval(range_[side][1]);
    tracer.setSurface(side, surfaces_[side], &boxes[side], region_[side]);
  }
  tracer.prepare();

  // Known points become seeds owned by their elements, so that a traced curve ending there
  // names the point it ends on; a point on a seam gives one seed per distinct position.
  std::unordered_set<const void*> seeded;
  KvArray<KvGeSurfacesSeedSearch::Seed> knownSeeds;
  for (KvGeGraphElement* q : known_) {
    if (graph_->kind(q) != KvGeIntersectionGraph::kPoint) continue;
    const KvGePoint3d position = graph_->pointPosition(q);
    std::vector<KvGePoint2d> kept[2];
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t count = graph_->pointParameterCount(q, side);
      graphSurfacesTooMany(count, 4);
      for (int32_t k = 0; k < count; ++k) {
        const KvGePoint2d uv = graph_->pointParameter(q, side, k);
        bool near = false;
        for (const KvGePoint2d& other : kept[side])
          near = near || kvgeSurfacePathLength(other, uv, *surfaces_[side], 3) <= tol;
        if (!near) kept[side].push_back(uv);
      }
    }
    const double tolerance = graph_->pointTolerance(q);
    for (const KvGePoint2d& a : kept[0])
      for (const KvGePoint2d& b : kept[1]) {
        // A point the tracer finds off the boxes holds no seed, so no known curve can end on it;
        // the search still takes it for known.
        if (tracer.seedAt(tracer.addSeed(1, a, b, position, tolerance, q))) seeded.insert(q);
        KvGeSurfacesSeedSearch::Seed seed;
        seed.u1 = a.x;
        seed.v1 = a.y;
        seed.u2 = b.x;
        seed.v2 = b.y;
        seed.point = position;
        knownSeeds.append(seed);
      }
  }

  // Known curves are blocked for the tracer; an end on no seeded point cannot be matched by it
  // and the curve is left out rather than made to fail the trace.
  for (KvGeGraphElement* f : known_) {
    if (graph_->kind(f) != KvGeIntersectionGraph::kCurve) continue;
    KvGeRange interval;
    bool reversed = false;
    const KvGeCurve3d* curve = graph_->curve3d(f, interval, reversed);
    const KvGeGraphElement* ends[2] = {graph_->curveEnd(f, 0), graph_->curveEnd(f, 1)};
    const int32_t counts[2] = {graph_->coedgeCount(f, 0), graph_->coedgeCount(f, 1)};
    graphSurfacesTooMany(counts[0], 2);
    graphSurfacesTooMany(counts[1], 2);
    if (!ends[0] || !ends[1] || !seeded.count(ends[0]) || !seeded.count(ends[1])) continue;
    for (int32_t a = 0; a < counts[0]; ++a)
      for (int32_t b = 0; b < counts[1]; ++b) {
        KnownIntersectionCurve known;
        known.startOwner = ends[0];
        known.endOwner = ends[1];
        const int32_t index[2] = {a, b};
        bool complete = true;
        for (int32_t side = 0; side < 2; ++side) {
          KvGeRange range;
          bool flag = false;
          KvGeVector2d shift;
          known.curve2d[side] = graph_->coedge(f, side, index[side], range, flag, shift);
          known.interval2d[side][0] = range.lowerBound;
          known.interval2d[side][1] = range.upperBound;
          known.reversed2d[side] = flag;
          known.offset2d[side] = shift;
          complete = complete && known.curve2d[side];
        }
        if (!complete) continue;
        known.curve3d = curve;
        known.interval3d[0] = interval.lowerBound;
        known.interval3d[1] = interval.upperBound;
        known.reversed3d = reversed;
        tracer.addKnownCurve(known);
      }
  }

  // Inner seeds. Ruled and revolved surfaces are searched on their NURBS forms, in the same
  // parameters, and the seeds are put back on the given surfaces.
  std::unique_ptr<KvGeNurbSurface> replacements[2];
  KvGeSurfacesSeedSearch search;
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t kind = surfaces_[side]->kind();
    const KvGeSurface* searched = surfaces_[side];
    if (kind == KvGeRuledImpl::kKind || kind == KvGeRevolvedSurfaceImpl::kKind) {
      replacements[side].reset(kvgeConvertSurfaceBoxToNurbs(
          *surfaces_[side], boxes[side], KvGeTolerance{0.2 * tol, 0.2 * tol}, true));
      if (replacements[side]) searched = replacements[side].get();
    }
    search.setSurface(side, searched, range_[side][0], range_[side][1], region_[side]);
  }
  search.setFlags(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  search.setKnownPoints(&knownSeeds);
  search.setTolerance(KvGeTolerance{tol, tol});
  // A search that gave up has not shown that no loop lies inside the faces.
  if (!search.run()) throw KvError(eGeneralModelingFailure, "surfaces seed search gave up");
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds =
      search.seeds(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  for (int32_t k = 0; k < seeds.length(); ++k) {
    const KvGeSurfacesSeedSearch::Seed& s = seeds[k];
    KvGePoint2d uv[2] = {KvGePoint2d(s.u1, s.v1), KvGePoint2d(s.u2, s.v2)};
    for (int32_t side = 0; side < 2; ++side)
      if (replacements[side]) uv[side] = surfaces_[side]->parameterOf(s.point, tolerance_);
    const int32_t kind = (s.flags & KvGeSurfacesSeedSearch::kTangency) ? 2 : 3;
    tracer.addSeed(kind, uv[0], uv[1], s.point, &seeds[k]);
  }

  tracer.run();
  // Ends of the same key share one point: a known point when the key is one, else a new one.
  std::map<const void*, KvGeGraphElement*> endPoints;
  for (int32_t c = 0; c < tracer.curveCount(); ++c) {
    KvGeLightNurbCurve spatial, uvLight[2];
    if (!tracer.getCurve(c, &spatial, &uvLight[0], &uvLight[1])) continue;
    std::shared_ptr<const KvGeCurve3d> curve(spatial.releaseToNurbCurve3d(1e-9));
    std::shared_ptr<const KvGeCurve2d> uvCurves[2] = {
        std::shared_ptr<const KvGeCurve2d>(uvLight[0].releaseToNurbCurve2d(1e-9)),
        std::shared_ptr<const KvGeCurve2d>(uvLight[1].releaseToNurbCurve2d(1e-9))};
    if (!curve || !uvCurves[0] || !uvCurves[1]) continue;
    KvGeParamInterval own, uvOwn[2];
    curve->getInterval(own);
    uvCurves[0]->getInterval(uvOwn[0]);
    uvCurves[1]->getInterval(uvOwn[1]);
    KvGeGraphElement* element = graph_->createCurve();
    const KvGeRange range = kvgeIntersectorRange(own);
    graph_->setCurve3d(element, curve, range, false);
    for (int32_t side = 0; side < 2; ++side)
      graph_->setParamCurve(element, side, uvCurves[side], kvgeIntersectorRange(uvOwn[side]),
                            false);
    const void* keys[2] = {nullptr, nullptr};
    tracer.getCurveEndOwners(c, keys[0], keys[1]);
    for (int32_t end = 0; end < 2; ++end) {
      if (!keys[end]) continue;
      KvGeGraphElement*& point = endPoints[keys[end]];
      if (!point) {
        if (seeded.count(keys[end])) {
          point = static_cast<KvGeGraphElement*>(const_cast<void*>(keys[end]));
        } else {
          const double at = end == 0 ? range.lowerBound : range.upperBound;
          const KvGePoint2d uv[2] = {
              uvCurves[0]->evalPoint(end == 0 ? uvOwn[0].lowerBound : uvOwn[0].upperBound),
              uvCurves[1]->evalPoint(end == 0 ? uvOwn[1].lowerBound : uvOwn[1].upperBound)};
          point = newPoint(curve->evalPoint(at), &uv[0], &uv[1], -1.0);
        }
      }
      graph_->setCurveEnd(element, end, point);
      graph_->registerCurveAtPoint(point, element);
    }
    results_.append(element);
  }
  // The tracer cuts a curve where it runs over a seam of a closed surface and gives the cut ends
  // no key. On a face with a seam edge there the edge's point joins them; on a seamless face
  // nothing would, and the cleanup would drop both pieces as curves without ends, so the cut
  // through the face were lost. They are joined here as the closed-form curves are.
  mergeFreeCurveEnds();
}
