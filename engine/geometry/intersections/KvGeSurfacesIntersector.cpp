#include "KvGeSurfacesIntersector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeFaceOverlapTest.h"
#include "KvGeFaceSilhouetteTracer.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeUvBox.h"

namespace {

KvGeParamInterval surfacesInterval(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

KvGeRange surfacesRangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

bool surfacesRangeBounded(const KvGeRange& range) {
  return range.lowerBound >= -1e99 && range.upperBound <= 1e99;
}

// A value usable in the closed forms: finite and well below the sizes whose squares overflow.
// A range end beyond 1e99 is open; NaN, infinities and magnitudes from 1e300 on are refused.
bool surfacesTameBound(double v) { return std::isfinite(v) && std::fabs(v) < 1e300; }

// Where an open stretch of a curve is cut for a face that is itself open: far beyond any drawing,
// near enough for the surfaces' queries to take the points.
constexpr double kSurfacesOpenReach = 1e6;

// Samples of a recorded piece must lie this close to both surfaces: the closed forms are exact
// up to rounding, which grows with the size of the coordinates.
double surfacesOnSurfaceSlack(const KvGePoint3d& p, double equalPoint) {
  const double size = std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  return std::max(100.0 * equalPoint, 1e-9 * size);
}

bool surfacesRegionUses3d(const KvGeRegionInterface* region) {
  return region && region->isPointInRegion3dEnabled();
}

}  // namespace

KvGeSurfacesIntersector::KvGeSurfacesIntersector() {
  regionIndicators_[0] = std::make_unique<KvGeRegionIndicator>();
  regionIndicators_[1] = std::make_unique<KvGeRegionIndicator>();
}

KvGeSurfacesIntersector::~KvGeSurfacesIntersector() = default;

void KvGeSurfacesIntersector::setSurface(int32_t side, const KvGeSurface* surface,
                                         const KvGeRange& uRange, const KvGeRange& vRange,
                                         const KvGeRegionInterface* region) {
  if (side < 0 || side > 1) throw KvError(eInvalidIndex, "Surface side must be 0 or 1");
  surfaces_[side] = surface;
  regions_[side] = region;
  ranges_[side][0] = uRange;
  ranges_[side][1] = vRange;
  // Unusable bounds are kept as given, so that the run refuses them.
  if (surface && surfacesTameBound(uRange.lowerBound) && surfacesTameBound(uRange.upperBound) &&
      surfacesTameBound(vRange.lowerBound) && surfacesTameBound(vRange.upperBound)) {
    KvGeParamInterval envelope[2];
    surface->getEnvelope(envelope[0], envelope[1]);
    const KvGeRange given[2] = {uRange, vRange};
    for (int32_t k = 0; k < 2; ++k) {
      KvGeParamInterval clipped;
      // A range that misses the envelope leaves an empty box: nothing of this side can meet.
      ranges_[side][k] = envelope[k].clipTo(surfacesInterval(given[k]), clipped)
                             ? surfacesRangeOf(clipped)
                             : KvGeRange{1e100, -1e100};
    }
  }
  bindRegion(side);
}

void KvGeSurfacesIntersector::bindRegion(int32_t side) {
  KvGeRegionIndicator& indicator = *regionIndicators_[side];
  indicator.setRegion(regions_[side]);
  // The model-space classification needs every edge's 3d curve: a face given in its parameters
  // alone is classified in the parameter plane rather than refused point by point.
  if (regions_[side] && !KvGeZeroCurveTracerNamespace::kvgeRegionHasEdgeCurves3d(regions_[side]))
    return;
  indicator.setTolerance(
      KvGeTolerance{kvgeDefaultTolerance.equalPoint, kvgeDefaultTolerance.equalPoint});
  if (surfacesRegionUses3d(regions_[side])) indicator.setTolerance(tolerance_);
}

void KvGeSurfacesIntersector::setTolerance(const KvGeTolerance& tolerance) {
  tolerance_ = tolerance;
  // As when binding: a face without 3d edge curves keeps its parameter-plane classification.
  for (int32_t side = 0; side < 2; ++side)
    if (surfacesRegionUses3d(regions_[side]) &&
        KvGeZeroCurveTracerNamespace::kvgeRegionHasEdgeCurves3d(regions_[side]))
      regionIndicators_[side]->setTolerance(tolerance_);
}

void KvGeSurfacesIntersector::applySettings(const KvGeIntersectionSettings& settings) {
  setTolerance(settings.tol3d);
  vertexList_ = settings.vertexList;
  unboundedMode_ = settings.unboundedMode;
  recognizeInput_ = settings.recognizeInput;
  skipEndPointsFromResult_ = settings.skipEndPointsFromResult;
  useGeometryCopies_ = settings.useGeometryCopies;
  genericAlgorithm_ = settings.genericAlgorithm;
  analyticCases_ = settings.analyticCases;
  analyticCasesValidation_ = settings.analyticCasesValidation;
}

void KvGeSurfacesIntersector::getSettings(KvGeIntersectionSettings& settings) const {
  settings.tol3d = tolerance_;
  settings.zeroCurveLength = zeroCurveLength_;
  settings.vertexList = vertexList_;
  settings.unboundedMode = unboundedMode_;
  settings.recognizeInput = recognizeInput_;
  settings.skipEndPointsFromResult = skipEndPointsFromResult_;
  settings.useGeometryCopies = useGeometryCopies_;
  settings.genericAlgorithm = genericAlgorithm_;
  settings.analyticCases = analyticCases_;
  settings.analyticCasesValidation = analyticCasesValidation_;
}

KvGeIntersectionSettings KvGeSurfacesIntersector::settings() const {
  KvGeIntersectionSettings record;
  getSettings(record);
  return record;
}

void KvGeSurfacesIntersector::releaseCurve3d(const KvGeCurve3d* curve) {
  if (!curve) return;
  for (auto& owned : ownedCurves3d_)
    if (owned.get() == curve) static_cast<void>(owned.release());
  std::erase_if(ownedCurves3d_, [](const std::unique_ptr<KvGeCurve3d>& p) { return !p; });
}

void KvGeSurfacesIntersector::releaseCurve2d(const KvGeCurve2d* curve) {
  if (!curve) return;
  for (auto& owned : ownedCurves2d_)
    if (owned.get() == curve) static_cast<void>(owned.release());
  std::erase_if(ownedCurves2d_, [](const std::unique_ptr<KvGeCurve2d>& p) { return !p; });
}

void KvGeSurfacesIntersector::releaseCurves() {
  for (auto& owned : ownedCurves3d_)
    static_cast<void>(owned.release());
  for (auto& owned : ownedCurves2d_)
    static_cast<void>(owned.release());
  ownedCurves3d_.clear();
  ownedCurves2d_.clear();
}

bool KvGeSurfacesIntersector::run() {
  KvGeReplayScope<KvGeReplayGeometryIntersector> scope(
      "Intersections", "SurfacesIntersections", [&] {
        auto* op = KvGeReplayGeometryIntersector::create(settings());
        for (int32_t i = 0; i < 2; ++i) {
          op->surface[i].reset(surfaces_[i], false);
          op->domain[i].u = surfacesInterval(ranges_[i][0]);
          op->domain[i].v = surfacesInterval(ranges_[i][1]);
          op->region[i] = regions_[i];
        }
        return op;
      });
  return kvgeRunIntersectorRecorded(
      scope, [this] { return intersect(); },
      [this](KvGeReplayGeometryIntersector& op, bool answer) {
        op.isAnalytic = solvedAnalytically_;
        op.success = answer;
        op.setResults(kvgeIntersectionsFromSurfacePairResults(results_, false), false);
      });
}

void KvGeSurfacesIntersector::checkInput() const {
  for (int32_t i = 0; i < 2; ++i) {
    if (!surfaces_[i])
      throw KvError(eInvalidInput, "Surfaces intersector: surface %d is not set", i);
    for (int32_t k = 0; k < 2; ++k) {
      const KvGeRange& r = ranges_[i][k];
      if (!surfacesTameBound(r.lowerBound) || !surfacesTameBound(r.upperBound))
        throw KvError(eInvalidInput, "Surfaces intersector: box of surface %d is not finite", i);
    }
  }
  const double tols[2] = {tolerance_.equalPoint, tolerance_.equalVector};
  for (double t : tols)
    if (!std::isfinite(t) || t < 0.0 || t > 1e10)
      throw KvError(eInvalidInput, "Surfaces intersector: tolerance is not usable");
  // Surfaces placed or sized beyond what the closed forms can square are refused here, before
  // any case turns them into infinities: a grid of points over each box must be tame.
  for (int32_t i = 0; i < 2; ++i) {
    double lo[2], hi[2];
    for (int32_t k = 0; k < 2; ++k) {
      const KvGeRange& r = ranges_[i][k];
      if (r.lowerBound > r.upperBound) return;
      lo[k] = std::max(r.lowerBound, -kSurfacesOpenReach);
      hi[k] = std::min(r.upperBound, kSurfacesOpenReach);
    }
    for (int32_t a = 0; a <= 2; ++a)
      for (int32_t b = 0; b <= 2; ++b) {
        const KvGePoint3d p = surfaces_[i]->evalPoint(
            KvGePoint2d(lo[0] + (hi[0] - lo[0]) * a / 2.0, lo[1] + (hi[1] - lo[1]) * b / 2.0));
        if (!kvgeIsTame(p))
          throw KvError(eInvalidInput, "Surfaces intersector: surface %d is out of range", i);
      }
  }
  if (std::isnan(zeroCurveLength_) || std::isinf(zeroCurveLength_))
    throw KvError(eInvalidInput, "Surfaces intersector: zero curve length is not finite");
}

bool KvGeSurfacesIntersector::intersect() {
  results_.clear();
  solvedAnalytically_ = false;
  checkInput();
  // An empty box (left so by a range that missed the envelope) meets nothing.
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t k = 0; k < 2; ++k)
      if (ranges_[i][k].lowerBound > ranges_[i][k].upperBound) {
        solvedAnalytically_ = true;
        return true;
      }
  solvedAnalytically_ = solveAnalytically();
  if (solvedAnalytically_) {
    finishResults();
    return true;
  }
  if (!genericAlgorithm_) return false;
  runGeneric();
  finishResults();
  return true;
}

void KvGeSurfacesIntersector::finishResults() {
  if (!skipEndPointsFromResult_) return;
  KvArray<KvGePoint3d> ends;
  for (const KvGeSurfacesIntersection& r : results_) {
    if (!r.isCurve()) continue;
    ends.append(r.curve->evalPoint(r.curveRange.lowerBound));
    ends.append(r.curve->evalPoint(r.curveRange.upperBound));
  }
  const double tol2 = tolerance_.equalPoint * tolerance_.equalPoint;
  for (int32_t i = 0; i < results_.length();) {
    const KvGeSurfacesIntersection& r = results_[i];
    bool drop = false;
    if (r.isPoint()) {
      const KvGePoint3d p = surfaces_[0]->evalPoint(r.uv0);
      for (const KvGePoint3d& e : ends)
        if ((p - e).lengthSqrd() < tol2) {
          drop = true;
          break;
        }
    }
    if (drop)
      results_.removeAt(i);
    else
      ++i;
  }
}

void KvGeSurfacesIntersector::swapSides() {
  std::swap(surfaces_[0], surfaces_[1]);
  std::swap(ranges_[0], ranges_[1]);
  std::swap(regions_[0], regions_[1]);
  std::swap(regionIndicators_[0], regionIndicators_[1]);
  for (int32_t i = 0; i < results_.length(); ++i)
    results_.writableAt(i).swapSides();
}

void KvGeSurfacesIntersector::addPointResult(const KvGePoint3d& point) {
  KvGePoint2d uv[2];
  const KvGeTolerance pointTol{tolerance_.equalPoint, tolerance_.equalPoint};
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeSurface& s = *surfaces_[i];
    KvGeUvBox box{surfacesInterval(ranges_[i][0]), surfacesInterval(ranges_[i][1])};
    // The box is a hint that also bounds the answer; unbounded mode takes the whole surface.
    uv[i] = unboundedMode_ ? s.paramOf(point, tolerance_) : s.paramOf(point, box, tolerance_);
    if (s.evalPoint(uv[i]).distanceTo(point) > tolerance_.equalPoint) return;
    if (!unboundedMode_ && !kvgeIsUvInsideFace(uv[i], s, ranges_[i][0], ranges_[i][1],
                                               regionIndicators_[i].get(), regions_[i], pointTol))
      return;
  }
  for (const KvGeSurfacesIntersection& r : results_) {
    // An overlap carries no point (its uv are infinite), so it cannot be a duplicate.
    if (r.curve || r.overlap) continue;
    if (surfaces_[0]->evalPoint(r.uv0).distanceTo(point) <= tolerance_.equalPoint) return;
  }
  results_.append(KvGeSurfacesIntersection::makePoint(uv[0], uv[1]));
}

void KvGeSurfacesIntersector::appendCurvePiece(KvGeCurve3d* curve, const KvGeRange& span,
                                               std::unique_ptr<KvGeCurve3d>& given, bool& adopted,
                                               bool& firstRecorded) {
  KvGeCurve3d* used = curve;
  KvGeRange range = span;
  if (surfacesRangeBounded(span) && curve->kind() == kLine3d) {
    // A bounded stretch of an unbounded line is held as a segment of its own.
    auto segment = std::make_unique<KvGeLineSeg3d>(curve->evalPoint(span.lowerBound),
                                                   curve->evalPoint(span.upperBound));
    KvGeParamInterval own;
    segment->getInterval(own);
    range = surfacesRangeOf(own);
    used = segment.get();
    ownedCurves3d_.push_back(std::move(segment));
  } else if (useGeometryCopies_ && firstRecorded) {
    std::unique_ptr<KvGeEntity3d> copy = curve->copy();
    if (!copy)
      throw KvError(eGeneralModelingFailure, "analytic surfaces intersection: curve copy failed");
    used = static_cast<KvGeCurve3d*>(copy.release());
    // The copy belongs to the intersector like every other result curve, so that it is deleted
    // with it unless the caller releases it.
    ownedCurves3d_.emplace_back(used);
  } else if (!adopted) {
    // A curve the intersector was given to own moves into the owned list the moment a result
    // refers to it; one the caller keeps stays the caller's.
    if (given) ownedCurves3d_.push_back(std::move(given));
    adopted = true;
  }
  std::unique_ptr<KvGeCurve2d> uvCurves[2];
  KvGeRange uvRanges[2];
  for (int32_t i = 0; i < 2; ++i) {
    KvGeParamInterval out;
    bool ok = false;
    try {
      ok = kvgeProjectCurveOnSurface(*used, surfacesInterval(range), *surfaces_[i], uvCurves[i],
                                     out, tolerance_, paramCurveFlags_);
    } catch (const KvError&) {
      ok = false;
    }
    // The projection takes the nearest surface points of a curve off the surface as well, so
    // the curve's own points are what tell.
    if (ok && uvCurves[i]) {
      const double t0 = std::max(range.lowerBound, -kSurfacesOpenReach);
      const double t1 = std::min(range.upperBound, kSurfacesOpenReach);
      for (int32_t k = 0; k <= 4 && ok; ++k) {
        const KvGePoint3d p = used->evalPoint(t0 + (t1 - t0) * k / 4.0);
        const KvGePoint3d q = surfaces_[i]->closestPointTo(p, tolerance_);
        ok = p.distanceTo(q) <= surfacesOnSurfaceSlack(p, tolerance_.equalPoint);
      }
    }
    if (!ok || !uvCurves[i])
      kvgeRaiseWithText(eGeneralModelingFailure,
                        "analytic surfaces intersection: added curve not on surface");
    uvRanges[i] = surfacesRangeOf(out);
  }
  KvGeCurve2d* uv0 = uvCurves[0].get();
  KvGeCurve2d* uv1 = uvCurves[1].get();
  ownedCurves2d_.push_back(std::move(uvCurves[0]));
  ownedCurves2d_.push_back(std::move(uvCurves[1]));
  results_.append(KvGeSurfacesIntersection::makeCurve(used, range, uv0, uvRanges[0], false, uv1,
                                                      uvRanges[1], false));
  firstRecorded = true;
}

void KvGeSurfacesIntersector::addCurveResult(KvGeCurve3d* curve, const KvGeRange& range,
                                             bool owns) {
  if (!curve) return;
  // Deleted on leaving unless a result took it into the owned list, whatever happens below.
  std::unique_ptr<KvGeCurve3d> given(owns ? curve : nullptr);
  bool adopted = false;
  bool firstRecorded = false;
  auto record = [&](const KvGeRange& span) {
    appendCurvePiece(curve, span, given, adopted, firstRecorded);
  };
  if (unboundedMode_) {
    record(range);
    return;
  }
  KvArray<KvGeRange> pieces0;
  KvArray<KvGePoint3d> points0;
  splitCurveForSide(0, *curve, range, pieces0, points0);
  for (const KvGePoint3d& p : points0)
    addPointResult(p);
  for (const KvGeRange& piece : pieces0) {
    KvArray<KvGeRange> pieces1;
    KvArray<KvGePoint3d> points1;
    splitCurveForSide(1, *curve, piece, pieces1, points1);
    for (const KvGePoint3d& p : points1)
      addPointResult(p);
    for (const KvGeRange& sub : pieces1) {
      if (vertexList_ && zeroCurveLength_ > 0.0 &&
          kvgeApproxArcLength(*curve, sub, 5) < zeroCurveLength_ &&
          !vertexList_->endsAtVertices(curve, sub, tolerance_.equalPoint)) {
        addPointResult(curve->evalPoint((sub.lowerBound + sub.upperBound) / 2.0));
        continue;
      }
      record(sub);
    }
  }
}

void KvGeSurfacesIntersector::splitCurveForSide(int32_t side, const KvGeCurve3d& curve,
                                                const KvGeRange& given, KvArray<KvGeRange>& pieces,
                                                KvArray<KvGePoint3d>& points) {
  const KvGeSurface& surface = *surfaces_[side];
  const KvGeRange& u = ranges_[side][0];
  const KvGeRange& v = ranges_[side][1];
  const double eps = tolerance_.equalPoint;
  // An empty or NaN range holds nothing; an open one is cut once to where the face can hold it.
  if (!(given.lowerBound <= given.upperBound)) return;
  const KvGeRange range = surfacesRangeBounded(given) ? given : trimOpenRange(side, curve, given);
  if (!(range.lowerBound <= range.upperBound)) return;
  KvGeSurfacePoles cache;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &cache);
  // An open side of the box is tested within reach: no surface evaluates at 1e100.
  auto reach = [](double x) { return std::clamp(x, -kSurfacesOpenReach, kSurfacesOpenReach); };
  finder.testPoles(KvGePoint2d(reach(u.lowerBound), reach(v.lowerBound)), eps, 3);
  finder.testPoles(KvGePoint2d(reach(u.upperBound), reach(v.upperBound)), eps, 3);
  KvArray<KvGePoint3d> centres;
  auto collect = [&](const KvGeSurfacePole* poles, int32_t count) {
    for (int32_t k = 0; k < std::min(count, KvGeSurfacePoles::kCapacity); ++k) {
      const KvGePoint3d& c = poles[k].centre;
      bool seen = false;
      for (const KvGePoint3d& q : centres)
        seen = seen || q.distanceTo(c) <= eps;
      if (!seen) centres.append(c);
    }
  };
  collect(cache.uPoles, cache.uCount);
  collect(cache.vPoles, cache.vCount);
  KvArray<double> cuts;
  const KvGeParamInterval interval = surfacesInterval(range);
  const bool bounded = surfacesRangeBounded(range);
  const KvGePoint3d lowEnd =
      range.lowerBound >= -1e99 ? curve.evalPoint(range.lowerBound) : KvGePoint3d();
  const KvGePoint3d highEnd =
      range.upperBound <= 1e99 ? curve.evalPoint(range.upperBound) : KvGePoint3d();
  for (const KvGePoint3d& c : centres) {
    const KvGePoint3d near = curve.closestPointTo(c, tolerance_);
    if (near.distanceTo(c) > eps) continue;
    const double t = curve.parameterOf(near, interval, tolerance_);
    if (!interval.contains(t)) continue;
    if (range.lowerBound >= -1e99 && near.distanceTo(lowEnd) <= eps) continue;
    if (range.upperBound <= 1e99 && near.distanceTo(highEnd) <= eps) continue;
    cuts.append(t);
  }
  static_cast<void>(bounded);
  const KvGeTolerance faceTol = tolerance_;
  if (cuts.isEmpty()) {
    kvgeClipCurveByFace(curve, range, pieces, points, surface, u, v, regionIndicators_[side].get(),
                        regions_[side], faceTol);
    return;
  }
  std::vector<double> sorted(cuts.begin(), cuts.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> bounds{range.lowerBound};
  for (double t : sorted)
    if (t - bounds.back() >= 1e-10) bounds.push_back(t);
  bounds.push_back(range.upperBound);
  for (size_t k = 0; k + 1 < bounds.size(); ++k)
    kvgeClipCurveByFace(curve, KvGeRange{bounds[k], bounds[k + 1]}, pieces, points, surface, u, v,
                        regionIndicators_[side].get(), regions_[side], faceTol);
}

KvGeRange KvGeSurfacesIntersector::trimOpenRange(int32_t side, const KvGeCurve3d& curve,
                                                 const KvGeRange& range) const {
  const KvGeSurface& surface = *surfaces_[side];
  const int32_t kind = surface.kind();
  const bool planar = kind == kPlane || kind == kBoundedPlane;
  const bool boxBounded =
      surfacesRangeBounded(ranges_[side][0]) && surfacesRangeBounded(ranges_[side][1]);
  if (boxBounded && curve.kind() == kLine3d) {
    // Only the stretch of the line inside the face's box can lie on the face.
    const KvGeUvBox box{surfacesInterval(ranges_[side][0]), surfacesInterval(ranges_[side][1])};
    KvGeExtents3d extents;
    surface.calcExtents(extents, box);
    if (!extents.isValidExtents()) return range;
    const KvGePoint3d p = curve.evalPoint(0.0);
    const KvGeVector3d d = curve.evalPoint(1.0) - p;
    const KvGeVector3d slack(10.0 * tolerance_.equalPoint, 10.0 * tolerance_.equalPoint,
                             10.0 * tolerance_.equalPoint);
    KvGeRange inside;
    if (!kvgeClipLineByBox3d(p, d, extents.minPoint - slack, extents.maxPoint + slack, 1e-300,
                             &inside))
      return {1e100, -1e100};
    return {std::max(range.lowerBound, inside.lowerBound),
            std::min(range.upperBound, inside.upperBound)};
  }
  // A plane classifies any of its points; other surfaces are asked only within reach.
  if (planar) return range;
  return {std::max(range.lowerBound, -kSurfacesOpenReach),
          std::min(range.upperBound, kSurfacesOpenReach)};
}

bool KvGeSurfacesIntersector::facesShareInterior() {
  // A grid of inner points of face 0 (open sides within reach); any one inside face 1 makes the
  // coincident faces overlap.
  const KvGeTolerance pointTol{tolerance_.equalPoint, tolerance_.equalPoint};
  constexpr int32_t kGrid = 9;
  double lo[2], hi[2];
  for (int32_t k = 0; k < 2; ++k) {
    lo[k] = std::max(ranges_[0][k].lowerBound, -kSurfacesOpenReach);
    hi[k] = std::min(ranges_[0][k].upperBound, kSurfacesOpenReach);
  }
  const KvGeUvBox box1{surfacesInterval(ranges_[1][0]), surfacesInterval(ranges_[1][1])};
  for (int32_t i = 1; i < kGrid; ++i)
    for (int32_t j = 1; j < kGrid; ++j) {
      const KvGePoint2d uv0(lo[0] + (hi[0] - lo[0]) * i / kGrid,
                            lo[1] + (hi[1] - lo[1]) * j / kGrid);
      if (!kvgeIsUvInsideFace(uv0, *surfaces_[0], ranges_[0][0], ranges_[0][1],
                              regionIndicators_[0].get(), regions_[0], pointTol))
        continue;
      const KvGePoint3d p = surfaces_[0]->evalPoint(uv0);
      const KvGePoint2d uv1 = surfaces_[1]->paramOf(p, box1, tolerance_);
      if (surfaces_[1]->evalPoint(uv1).distanceTo(p) > tolerance_.equalPoint) continue;
      if (kvgeIsUvInsideFace(uv1, *surfaces_[1], ranges_[1][0], ranges_[1][1],
                             regionIndicators_[1].get(), regions_[1], pointTol))
        return true;
    }
  return false;
}

void KvGeSurfacesIntersector::addOverlapResult() {
  bool anyBoundedBox = false;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t k = 0; k < 2; ++k)
      anyBoundedBox = anyBoundedBox || surfacesRangeBounded(ranges_[i][k]);
  if (unboundedMode_ || (!regions_[0] && !regions_[1] && !anyBoundedBox)) {
    results_.append(KvGeSurfacesIntersection::makeOverlap());
    return;
  }
  KvGeFaceOverlapTest test;
  test.setTolerance(tolerance_);
  for (int32_t i = 0; i < 2; ++i)
    test.setSide(i, surfaces_[i], ranges_[i][0], ranges_[i][1], regions_[i]);
  // The face test takes bounded boxes only (and may run out of steps); a face it cannot decide
  // is sampled instead, its open sides within reach.
  if (test.run() ? test.overlaps() : facesShareInterior()) {
    results_.append(KvGeSurfacesIntersection::makeOverlap());
    return;
  }
  // Bounded coincident faces that share no inner point: the parts of face 0's boundary that lie
  // in face 1.
  std::vector<std::unique_ptr<KvGeCurve3d>> temporary;
  std::vector<const KvGeCurve3d*> curves;
  KvArray<KvGeRange> ranges;
  if (regions_[0]) {
    kvgeCollectBoundaryCurves(*regions_[0], curves, ranges, nullptr);
  } else {
    const KvGeUvBox box{surfacesInterval(ranges_[0][0]), surfacesInterval(ranges_[0][1])};
    kvgeSurfacePatchBoundary(*surfaces_[0], box, temporary, ranges,
                             KvGeTolerance{tolerance_.equalPoint, tolerance_.equalPoint});
    for (const auto& c : temporary)
      curves.push_back(c.get());
  }
  for (size_t k = 0; k < curves.size() && int32_t(k) < ranges.length(); ++k) {
    std::unique_ptr<KvGeEntity3d> copy = curves[k]->copy();
    if (!copy) continue;
    addCurveResult(static_cast<KvGeCurve3d*>(copy.release()), ranges[int32_t(k)], true);
  }
}
