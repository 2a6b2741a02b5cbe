#include "KvGeGraphPairIntersector.h"

#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeGraphPairInternal.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeIntervalSplitter.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeSurface.h"

namespace {

// Sanity checks sample open ranges within this reach, as the intersectors do.
constexpr double kGraphPairOpenReach = 1000.0;

double graphPairStoredBound(const KvGeParamInterval& interval, bool upper) {
  if (upper) return interval.boundedAbove ? interval.upperBound : 1e100;
  return interval.boundedBelow ? interval.lowerBound : -1e100;
}

bool graphPairSaneRange(const KvGeRange& r) {
  return !std::isnan(r.lowerBound) && !std::isnan(r.upperBound) && r.lowerBound >= -1e100 &&
         r.upperBound <= 1e100;
}

bool graphPairEmptyRange(const KvGeRange& r) { return r.lowerBound > r.upperBound; }

double graphPairReach(double value) {
  return std::fmax(-kGraphPairOpenReach, std::fmin(kGraphPairOpenReach, value));
}

}  // namespace

KvGeGraphVertexSource::KvGeGraphVertexSource(const KvGeIntersectionGraph& graph,
                                             const KvArray<KvGeGraphElement*>& known)
    : graph_(graph), known_(known) {
  for (int32_t k = 0; k < known_.length(); ++k)
    if (graph_.kind(known_[k]) == KvGeIntersectionGraph::kPoint) indices_.append(k);
}

bool KvGeGraphVertexSource::isVertexRemoved(int32_t vertex) const {
  return vertex < 0 || vertex >= known_.length();
}

KvGePoint3d KvGeGraphVertexSource::vertexPoint(int32_t vertex) const {
  return graph_.pointPosition(known_[vertex]);
}

void KvGeGraphVertexSource::vertexSideItem(int32_t, int32_t, void*& item, void*& data) const {
  item = nullptr;
  data = nullptr;
}

void KvGeGraphVertexSource::setItemValue(void*, int32_t, double) {}

double kvgeGraphArc(const KvGeCurve3d& curve, double from, double to, int32_t chords) {
  const double lo = std::fmin(from, to);
  const double hi = std::fmax(from, to);
  if (!(lo >= -1e99 && hi <= 1e99) || lo == hi) return 0.0;
  return kvgeApproxArcLength(curve, KvGeRange{lo, hi}, chords);
}

double kvgeGraphWidth(const KvGeCurve3d& curve, const KvGeRange& range, double t) {
  return std::fmax(kvgeGraphArc(curve, range.lowerBound, t, 2),
                   kvgeGraphArc(curve, range.upperBound, t, 2));
}

KvGeGraphPairIntersector::KvGeGraphPairIntersector() = default;

KvGeGraphPairIntersector::~KvGeGraphPairIntersector() {
  known_.setCapacity(0);
  results_.setCapacity(0);
}

void KvGeGraphPairIntersector::setCurveElement(int32_t side, const KvGeCurve3d* curve,
                                               const KvGeRange& range) {
  if (side != 0 && side != 1) throw KvError(eInvalidIndex, "Graph pair intersector: side %d", side);
  curves_[side] = curve;
  surfaces_[side] = nullptr;
  range_[side][0] = range;
  range_[side][1] = KvGeRange{1e100, -1e100};
  region_[side] = nullptr;
}

void KvGeGraphPairIntersector::setSurfaceElement(int32_t side, const KvGeSurface* surface,
                                                 const KvGeParamInterval& uRange,
                                                 const KvGeParamInterval& vRange,
                                                 const KvGeRegionInterface* region) {
  if (side != 0 && side != 1) throw KvError(eInvalidIndex, "Graph pair intersector: side %d", side);
  curves_[side] = nullptr;
  surfaces_[side] = surface;
  range_[side][0] =
      KvGeRange{graphPairStoredBound(uRange, false), graphPairStoredBound(uRange, true)};
  range_[side][1] =
      KvGeRange{graphPairStoredBound(vRange, false), graphPairStoredBound(vRange, true)};
  region_[side] = region;
}

void KvGeGraphPairIntersector::setGraph(KvGeIntersectionGraph* graph,
                                        const KvArray<KvGeGraphElement*>& known) {
  graph_ = graph;
  known_ = known;
}

bool KvGeGraphPairIntersector::inputIsSane() const {
  if (!graph_) return false;
  for (const double t : {tolerance_.equalPoint, tolerance_.equalVector})
    if (!std::isfinite(t) || t < 0.0 || t > 1e10) return false;
  if (!(tolerance_.equalPoint > 0.0)) return false;
  for (int32_t side = 0; side < 2; ++side) {
    const bool isSurface = surfaces_[side] != nullptr;
    if (!isSurface && !curves_[side]) return false;
    if (!graphPairSaneRange(range_[side][0])) return false;
    if (isSurface && !graphPairSaneRange(range_[side][1])) return false;
    // Geometry placed beyond what any distance test can square is refused before a case turns
    // it into infinities: a few samples over the ranges must be tame.
    try {
      if (isSurface) {
        const KvGeRange& u = range_[side][0];
        const KvGeRange& v = range_[side][1];
        if (graphPairEmptyRange(u) || graphPairEmptyRange(v)) continue;
        const double u0 = graphPairReach(u.lowerBound), u1 = graphPairReach(u.upperBound);
        const double v0 = graphPairReach(v.lowerBound), v1 = graphPairReach(v.upperBound);
        for (int32_t a = 0; a <= 2; ++a)
          for (int32_t b = 0; b <= 2; ++b)
            if (!kvgeIsTame(surfaces_[side]->evalPoint(
                    KvGePoint2d(u0 + (u1 - u0) * a / 2.0, v0 + (v1 - v0) * b / 2.0))))
              return false;
      } else {
        const KvGeRange& r = range_[side][0];
        if (graphPairEmptyRange(r)) continue;
        const double t0 = graphPairReach(r.lowerBound), t1 = graphPairReach(r.upperBound);
        for (int32_t a = 0; a <= 4; ++a)
          if (!kvgeIsTame(curves_[side]->evalPoint(t0 + (t1 - t0) * a / 4.0))) return false;
      }
    } catch (const KvError&) {
      return false;
    }
  }
  return true;
}

bool KvGeGraphPairIntersector::run() {
  results_.clear();
  if (!inputIsSane()) return false;
  const bool faces[2] = {region_[0] != nullptr, region_[1] != nullptr};
  // A surface side always comes with its face's region; without one it would be taken for a
  // curve below.
  for (int32_t side = 0; side < 2; ++side)
    if (surfaces_[side] && !faces[side]) return false;
  // An empty range (one that missed the geometry's interval) meets nothing.
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t k = 0; k < (surfaces_[side] ? 2 : 1); ++k)
      if (graphPairEmptyRange(range_[side][k])) return !faces[0] || faces[1];
  if (!faces[0] && !faces[1]) {
    intersectCurves();
  } else if (!faces[0] && faces[1]) {
    intersectCurveSurface();
  } else if (faces[0] && faces[1]) {
    intersectSurfaces();
  } else {
    // A face first and a curve second: the builder always puts the curve first.
    return false;
  }
  return true;
}

KvGeGraphElement* KvGeGraphPairIntersector::findNearbyPoint(const KvGePoint3d& p, double extra,
                                                            bool searchKnown,
                                                            bool searchResults) const {
  const double tol = tolerance_.equalPoint;
  KvGeGraphElement* best = nullptr;
  double bestDistance = 0.0;
  auto consider = [&](KvGeGraphElement* q, double reach) {
    const double d = p.distanceTo(graph_->pointPosition(q));
    if (!(d <= reach)) return;
    if (!best || d < bestDistance) {
      best = q;
      bestDistance = d;
    }
  };
  if (searchKnown)
    for (KvGeGraphElement* q : known_)
      if (graph_->kind(q) == KvGeIntersectionGraph::kPoint)
        consider(q, tol + graph_->pointTolerance(q) + extra);
  if (searchResults)
    for (KvGeGraphElement* q : results_)
      if (graph_->kind(q) == KvGeIntersectionGraph::kPoint) consider(q, tol);
  return best;
}

KvArray<KvGeRange> KvGeGraphPairIntersector::splitAtKnownPoints(const KvGeCurve3d& curve,
                                                                const KvGeRange& interval) const {
  KvGeIntervalSplitter splitter(curve, interval, tolerance_);
  for (KvGeGraphElement* q : known_) {
    const int32_t kind = graph_->kind(q);
    if (kind == KvGeIntersectionGraph::kPoint) {
      splitter.addPoint(graph_->pointPosition(q), graph_->pointTolerance(q));
    } else if (kind == KvGeIntersectionGraph::kCurve) {
      KvGeRange range;
      bool reversed = false;
      if (const KvGeCurve3d* other = graph_->curve3d(q, range, reversed))
        splitter.addCurve(*other, range);
    }
  }
  const KvArray<KvGeRange> pieces = splitter.pieces();
  KvArray<KvGeRange> kept;
  for (const KvGeRange& piece : pieces)
    if (kvgeApproxArcLength(curve, piece, 5) > tolerance_.equalPoint) kept.append(piece);
  return kept;
}

void KvGeGraphPairIntersector::attachCurveEnds(KvGeGraphElement* curve) {
  KvGeRange interval;
  bool reversed = false;
  const KvGeCurve3d* geometry = graph_->curve3d(curve, interval, reversed);
  if (!geometry) return;
  KvGeGraphElement* matches[2] = {nullptr, nullptr};
  const double params[2] = {interval.lowerBound, interval.upperBound};
  for (int32_t end = 0; end < 2; ++end)
    matches[end] = findNearbyPoint(geometry->evalPoint(params[end]), 0.0, true, true);
  for (int32_t end = 0; end < 2; ++end) {
    if (!matches[end]) continue;
    graph_->setCurveEnd(curve, end, matches[end]);
    graph_->registerCurveAtPoint(matches[end], curve);
  }
}

KvGeGraphElement* KvGeGraphPairIntersector::newPoint(const KvGePoint3d& position,
                                                     const KvGePoint2d* params0,
                                                     const KvGePoint2d* params1, double tolerance) {
  KvGeGraphElement* point = graph_->createPoint();
  graph_->setPointPosition(point, position);
  if (params0) graph_->addPointParameter(point, 0, *params0);
  if (params1) graph_->addPointParameter(point, 1, *params1);
  if (tolerance >= 0.0) graph_->setPointTolerance(point, tolerance);
  results_.append(point);
  return point;
}

void KvGeGraphPairIntersector::makeSurfaceElement() {
  KvGeGraphElement* surface = graph_->createSurface();
  for (KvGeGraphElement* q : known_)
    if (graph_->kind(q) == KvGeIntersectionGraph::kCurve) graph_->addCurveToSurface(surface, q);
  results_.append(surface);
}
