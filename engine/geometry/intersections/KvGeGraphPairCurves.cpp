// The edge/edge and edge/face cases of the graph pair intersector: the closed forms first, with
// the known points offered as vertices; the subdivision engines, seeded with the known points,
// when no closed form could decide.

#include <memory>
#include <unordered_map>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeCurvesGenericIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeGraphPairInternal.h"
#include "KvGeGraphPairIntersector.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"

namespace {

// The curve and surface intersectors read a region held in arrays; a face region of any other
// implementation is copied into one (sharing its curves) for the call.
const KvGeRegion* graphCurvesRegion(const KvGeRegionInterface* region,
                                    std::unique_ptr<KvGeRegion>& copy) {
  if (!region) return nullptr;
  if (const KvGeRegion* held = dynamic_cast<const KvGeRegion*>(region)) return held;
  copy = std::make_unique<KvGeRegion>();
  copy->setFrom(*region, false);
  return copy.get();
}

void graphCurvesTooMany(int32_t count, int32_t limit) {
  if (count > limit) throw KvError(eGeneralModelingFailure, "Too many params");
}

}  // namespace

void KvGeGraphPairIntersector::intersectCurves() {
  const KvGeCurve3d& c0 = *curves_[0];
  const KvGeCurve3d& c1 = *curves_[1];
  KvGeGraphVertexSource source(*graph_, known_);
  KvGeVertexList vertices(&source, source.pointIndices());

  KvGeCurvePairIntersector intersector;
  KvGeIntersectionSettings settings = intersector.settings();
  settings.vertexList = &vertices;
  intersector.setSettings(settings);
  intersector.setGenericAlgorithm(false);
  intersector.setCurve(0, &c0, range_[0][0], false);
  intersector.setCurve(1, &c1, range_[1][0], false);
  intersector.setTolerance(tolerance_);
  intersector.setWidthOptions(true, false);
  if (!intersector.run()) {
    intersectCurvesGeneric();
    return;
  }
  const KvArray<KvGeCurvesIntersection> found = intersector.results();
  for (const KvGeCurvesIntersection& r : found) {
    if (r.isOverlap) continue;
    const KvGePoint3d p0 = c0.evalPoint(r.param0);
    const KvGePoint3d p1 = c1.evalPoint(r.param1);
    const KvGePoint3d mid = p0 + (p1 - p0) * 0.5;
    const double width =
        std::max(kvgeGraphWidth(c0, r.range0, r.param0), kvgeGraphWidth(c1, r.range1, r.param1));
    if (findNearbyPoint(mid, width, true, true)) continue;
    const KvGePoint2d params[2] = {KvGePoint2d(r.param0, 0.0), KvGePoint2d(r.param1, 0.0)};
    newPoint(mid, &params[0], &params[1], width);
  }
  for (const KvGeCurvesIntersection& r : found) {
    if (!r.isOverlap) continue;
    KvGeGraphElement* curve = graph_->createCurve();
    graph_->setCurve3d(curve, kvgeGraphBorrowed(&c0), r.range0, false);
    graph_->setParamCurve(curve, 0, nullptr, r.range0, false);
    graph_->setParamCurve(curve, 1, nullptr, r.range1, r.isReversed);
    results_.append(curve);
    attachCurveEnds(curve);
  }
}

void KvGeGraphPairIntersector::intersectCurvesGeneric() {
  const KvGeCurve3d& c0 = *curves_[0];
  const KvGeCurve3d& c1 = *curves_[1];
  KvGeCurvesGenericIntersector engine;
  engine.setCurve(0, &c0, range_[0][0]);
  engine.setCurve(1, &c1, range_[1][0]);
  engine.setTolerance(tolerance_, 1e-12);
  for (KvGeGraphElement* q : known_) {
    if (graph_->kind(q) != KvGeIntersectionGraph::kPoint) continue;
    const KvGePoint3d position = graph_->pointPosition(q);
    const int32_t n0 = graph_->pointParameterCount(q, 0);
    const int32_t n1 = graph_->pointParameterCount(q, 1);
    graphCurvesTooMany(n0, 2);
    graphCurvesTooMany(n1, 2);
    const double tolerance = graph_->pointTolerance(q);
    for (int32_t a = 0; a < n0; ++a)
      for (int32_t b = 0; b < n1; ++b)
        engine.addInheritedPoint(graph_->pointParameter(q, 0, a).x,
                                 graph_->pointParameter(q, 1, b).x, position, q, tolerance);
  }
  engine.run();
  for (int32_t k = 0; k < engine.pointResultCount(); ++k) {
    KvGeCurvesIntersection r;
    engine.pointResult(k, r);
    const KvGePoint3d p0 = c0.evalPoint(r.param0);
    const KvGePoint3d p1 = c1.evalPoint(r.param1);
    const double width =
        std::max(kvgeGraphWidth(c0, r.range0, r.param0), kvgeGraphWidth(c1, r.range1, r.param1));
    const KvGePoint2d params[2] = {KvGePoint2d(r.param0, 0.0), KvGePoint2d(r.param1, 0.0)};
    newPoint(p0 + (p1 - p0) * 0.5, &params[0], &params[1], width);
  }
  for (int32_t k = 0; k < engine.overlapCount(); ++k) {
    KvGeCurvesIntersection r;
    const void* owners[2] = {nullptr, nullptr};
    engine.overlapResult(k, r, owners[0], owners[1]);
    KvGeGraphElement* curve = graph_->createCurve();
    graph_->setCurve3d(curve, kvgeGraphBorrowed(&c0), r.range0, false);
    graph_->setParamCurve(curve, 0, nullptr, r.range0, false);
    graph_->setParamCurve(curve, 1, nullptr, r.range1, r.isReversed);
    for (int32_t end = 0; end < 2; ++end) {
      // The owners are the known point elements this intersector seeded the engine with.
      KvGeGraphElement* point = static_cast<KvGeGraphElement*>(const_cast<void*>(owners[end]));
      if (!point) continue;
      graph_->setCurveEnd(curve, end, point);
      graph_->registerCurveAtPoint(point, curve);
    }
    results_.append(curve);
  }
}

void KvGeGraphPairIntersector::intersectCurveSurface() {
  const KvGeCurve3d& curve = *curves_[0];
  const KvGeSurface& surface = *surfaces_[1];
  std::unique_ptr<KvGeRegion> regionCopy;
  const KvGeRegion* region = graphCurvesRegion(region_[1], regionCopy);
  KvGeGraphVertexSource source(*graph_, known_);
  KvGeVertexList vertices(&source, source.pointIndices());

  KvGeGeometryIntersector intersector;
  intersector.setGenericAlgorithm(false);
  intersector.setCurve(&curve, range_[0][0], false);
  intersector.setSurface(&surface, range_[1][0], range_[1][1], region);
  intersector.setTolerance(tolerance_);
  intersector.setWidthEstimation(true, false);
  intersector.setZeroCurveLength(5.0 * tolerance_.equalPoint);
  intersector.setVertexList(&vertices);
  if (!intersector.run()) {
    intersectCurveSurfaceGeneric();
    return;
  }
  const KvArray<KvGeCurveSurfaceIntersection> found = intersector.results();
  for (const KvGeCurveSurfaceIntersection& r : found) {
    if (r.isOverlap()) continue;
    const KvGePoint3d p0 = curve.evalPoint(r.param);
    const KvGePoint3d p1 = surface.evalPoint(r.uv);
    const KvGePoint3d mid = p0 + (p1 - p0) * 0.5;
    const double width = kvgeGraphWidth(curve, r.range, r.param);
    if (findNearbyPoint(mid, width, true, true)) continue;
    const KvGePoint2d onCurve(r.param, 0.0);
    newPoint(mid, &onCurve, &r.uv, width);
  }
  for (const KvGeCurveSurfaceIntersection& r : found) {
    if (!r.isOverlap()) continue;
    const KvArray<KvGeRange> pieces = splitAtKnownPoints(curve, r.range);
    for (const KvGeRange& piece : pieces) {
      std::unique_ptr<KvGeCurve2d> projected;
      KvGeParamInterval projectedInterval;
      // A curve element without its parameter curve on the face would lose where it runs
      // there; a piece the projection cannot place is a failure, not a silent gap.
      if (!kvgeProjectCurveOnSurface(curve, KvGeParamInterval(piece.lowerBound, piece.upperBound),
                                     surface, projected, projectedInterval, tolerance_, 1) ||
          !projected)
        throw KvError(eGeneralModelingFailure,
                      "Graph pair intersector: a curve piece cannot be placed on the face");
      KvGeGraphElement* element = graph_->createCurve();
      graph_->setCurve3d(element, kvgeGraphBorrowed(&curve), piece, false);
      graph_->setParamCurve(element, 0, nullptr, piece, false);
      graph_->setParamCurve(element, 1, std::shared_ptr<const KvGeCurve2d>(std::move(projected)),
                            kvgeIntersectorRange(projectedInterval), false);
      results_.append(element);
      attachCurveEnds(element);
    }
  }
}

void KvGeGraphPairIntersector::intersectCurveSurfaceGeneric() {
  const KvGeCurve3d& curve = *curves_[0];
  const KvGeSurface& surface = *surfaces_[1];
  std::unique_ptr<KvGeRegion> regionCopy;
  const KvGeRegion* region = graphCurvesRegion(region_[1], regionCopy);

  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(KvGeTolerance{tolerance_.equalPoint, tolerance_.equalPoint}, 1e-12);
  engine.setCurve(&curve, range_[0][0]);
  KvGeParamInterval box[2] = {KvGeParamInterval(range_[1][0].lowerBound, range_[1][0].upperBound),
                              KvGeParamInterval(range_[1][1].lowerBound, range_[1][1].upperBound)};
  if (region_[1]->isPointInRegion3dEnabled() && surface.kind() == kNurbSurface)
    surface.getEnvelope(box[0], box[1]);
  engine.setSurface(&surface, box[0], box[1], region);

  // Known elements are named to the engine by their position in the known array, plus one.
  std::unordered_map<const KvGeGraphElement*, int32_t> ids;
  for (int32_t k = 0; k < known_.length(); ++k)
    ids.emplace(known_[k], k + 1);
  for (int32_t k = 0; k < known_.length(); ++k) {
    KvGeGraphElement* q = known_[k];
    const int32_t kind = graph_->kind(q);
    if (kind == KvGeIntersectionGraph::kCurve) {
      const auto first = ids.find(graph_->curveEnd(q, 0));
      const auto second = ids.find(graph_->curveEnd(q, 1));
      if (first != ids.end() && second != ids.end() && first->first && second->first)
        engine.linkKnownPoints(first->second, second->second);
      continue;
    }
    if (kind != KvGeIntersectionGraph::kPoint) continue;
    const KvGePoint3d position = graph_->pointPosition(q);
    const int32_t n0 = graph_->pointParameterCount(q, 0);
    const int32_t n1 = graph_->pointParameterCount(q, 1);
    graphCurvesTooMany(n0, 2);
    graphCurvesTooMany(n1, 4);
    const double tolerance = graph_->pointTolerance(q);
    for (int32_t a = 0; a < n0; ++a)
      for (int32_t b = 0; b < n1; ++b)
        engine.addKnownPointWithTolerance(graph_->pointParameter(q, 0, a).x,
                                          graph_->pointParameter(q, 1, b), position, tolerance,
                                          k + 1);
  }
  engine.run();
  for (int32_t k = 0; k < engine.pointResultCount(); ++k) {
    KvGeCurveSurfaceIntersection r;
    engine.getPointResult(k, r);
    const KvGePoint3d p0 = curve.evalPoint(r.param);
    const KvGePoint3d p1 = surface.evalPoint(r.uv);
    const KvGePoint2d onCurve(r.param, 0.0);
    newPoint(p0 + (p1 - p0) * 0.5, &onCurve, &r.uv, kvgeGraphWidth(curve, r.range, r.param));
  }
  for (int32_t k = 0; k < engine.overlapResultCount(); ++k) {
    KvGeCurveSurfaceIntersection r;
    int32_t endIds[2] = {0, 0};
    engine.takeOverlapResult(k, r, endIds[0], endIds[1], true);
    // The record's parameter curve is this intersector's now; the graph keeps it.
    std::shared_ptr<const KvGeCurve2d> uvCurve(r.uvCurve);
    KvGeGraphElement* element = graph_->createCurve();
    graph_->setCurve3d(element, kvgeGraphBorrowed(&curve), r.range, false);
    graph_->setParamCurve(element, 0, nullptr, r.range, false);
    graph_->setParamCurve(element, 1, uvCurve, r.uvRange, r.reversed);
    for (int32_t end = 0; end < 2; ++end) {
      const int32_t id = endIds[end];
      if (id < 1 || id > known_.length()) continue;
      KvGeGraphElement* point = known_[id - 1];
      graph_->setCurveEnd(element, end, point);
      graph_->registerCurveAtPoint(point, element);
    }
    results_.append(element);
  }
}
