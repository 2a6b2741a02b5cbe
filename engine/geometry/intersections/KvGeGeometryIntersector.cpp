#include "KvGeGeometryIntersector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents3d.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGeParamOf.h"
#include "KvGeRegion.h"
#include "KvGeRegionConstructions.h"
#include "KvGeRegionIndicator.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePiece.h"
#include "KvGeUvBox.h"

namespace {

// own clipped to range; a range that misses own is stored empty, so that a run finds nothing
// instead of searching the whole of own.
KvGeRange clipRange(const KvGeParamInterval& own, const KvGeRange& range) {
  KvGeParamInterval clipped;
  if (!own.clipTo(kvgeIntervalFromRange(range), clipped)) return {1e100, -1e100};
  return kvgeIntersectorRange(clipped);
}

bool isOpenRange(const KvGeRange& r) { return r.lowerBound < -1e99 || r.upperBound > 1e99; }

bool isNumber(const KvGeRange& r) { return !std::isnan(r.lowerBound) && !std::isnan(r.upperBound); }

}  // namespace

KvGeGeometryIntersector::KvGeGeometryIntersector()
    : regionIndicator_(std::make_unique<KvGeRegionIndicator>()) {
  regionIndicator_->setTolerance2d(1e-10);
}

KvGeGeometryIntersector::~KvGeGeometryIntersector() = default;

void KvGeGeometryIntersector::setCurve(const KvGeCurve3d* curve, const KvGeRange& range,
                                       bool useGivenRange) {
  curve_ = curve;
  if (useGivenRange || !curve) {
    curveRange_ = range;
    return;
  }
  KvGeParamInterval own;
  curve->getInterval(own);
  curveRange_ = clipRange(own, range);
}

void KvGeGeometryIntersector::setSurface(const KvGeSurface* surface, const KvGeRange& uRange,
                                         const KvGeRange& vRange,
                                         const KvGeRegionInterface* region) {
  surface_ = surface;
  if (surface) {
    KvGeParamInterval u, v;
    surface->getEnvelope(u, v);
    uRange_ = clipRange(u, uRange);
    vRange_ = clipRange(v, vRange);
  } else {
    uRange_ = uRange;
    vRange_ = vRange;
  }
  region_ = region;
  regionIndicator_->setRegion(region);
  regionIndicator_->setTolerance2d(1e-10);
  // The indicator's 3d tolerance switches on its 3d tests, which need the loops' 3d curves.
  if (region && region->isPointInRegion3dEnabled()) regionIndicator_->setTolerance(tolerance_);
}

void KvGeGeometryIntersector::setTolerance(const KvGeTolerance& tolerance) {
  tolerance_ = tolerance;
  if (region_ && region_->isPointInRegion3dEnabled()) regionIndicator_->setTolerance(tolerance_);
}

void KvGeGeometryIntersector::applySettings(const KvGeIntersectionSettings& settings) {
  setTolerance(settings.tol3d);
  vertexList_ = settings.vertexList;
  unboundedMode_ = settings.unboundedMode;
  recognizeInput_ = settings.recognizeInput;
  skipEndPointsFromResult_ = settings.skipEndPointsFromResult;
  genericAlgorithm_ = settings.genericAlgorithm;
  analyticCases_ = settings.analyticCases;
  analyticCasesValidation_ = settings.analyticCasesValidation;
  estimateWidth_ = settings.estimateWidth;
  widenRanges_ = settings.widenRanges;
}

KvGeIntersectionSettings KvGeGeometryIntersector::getSettings() const {
  KvGeIntersectionSettings record;
  record.tol3d = tolerance_;
  record.vertexList = vertexList_;
  record.unboundedMode = unboundedMode_;
  record.recognizeInput = recognizeInput_;
  record.skipEndPointsFromResult = skipEndPointsFromResult_;
  record.genericAlgorithm = genericAlgorithm_;
  record.analyticCases = analyticCases_;
  record.analyticCasesValidation = analyticCasesValidation_;
  record.estimateWidth = estimateWidth_;
  record.widenRanges = widenRanges_;
  return record;
}

void KvGeGeometryIntersector::releaseUvCurve(const KvGeCurve2d* curve) {
  if (!curve) return;
  for (auto it = ownedUvCurves_.begin(); it != ownedUvCurves_.end();) {
    if (it->get() == curve) {
      (void)it->release();
      it = ownedUvCurves_.erase(it);
    } else {
      ++it;
    }
  }
}

void KvGeGeometryIntersector::releaseUvCurves() {
  for (auto& owned : ownedUvCurves_)
    (void)owned.release();
  ownedUvCurves_.clear();
}

bool KvGeGeometryIntersector::run() {
  KvGeReplayScope<KvGeReplayGeometryIntersector> scope(
      "Intersections", "CurveSurfaceIntersections", [&] {
        auto* op = KvGeReplayGeometryIntersector::create(getSettings());
        op->curve3d[0].reset(curve_, false);
        op->surface[1].reset(surface_, false);
        op->domain[0].u = kvgeIntervalFromRange(curveRange_);
        op->domain[1].u = kvgeIntervalFromRange(uRange_);
        op->domain[1].v = kvgeIntervalFromRange(vRange_);
        op->region[1] = region_;
        return op;
      });
  return kvgeRunIntersectorRecorded(
      scope, [this] { return intersect(); },
      [this](KvGeReplayGeometryIntersector& op, bool answer) {
        op.isAnalytic = solvedAnalytically_;
        op.success = answer;
        op.setResults(kvgeIntersectionsFromCurveSurfaceResults(results_, false), false);
      });
}

bool KvGeGeometryIntersector::intersect() {
  results_.clear();
  solvedAnalytically_ = false;
  if (!curve_ || !surface_)
    throw KvError(eInvalidInput, "Curve-surface intersector: an operand is not set");
  if (!isNumber(curveRange_) || !isNumber(uRange_) || !isNumber(vRange_))
    throw KvError(eInvalidInput, "Curve-surface intersector: a range is not a number");
  const double tolP = tolerance_.equalPoint;
  if (!(tolP >= 0.0 && tolP < 1e99) || !(tolerance_.equalVector >= 0.0))
    throw KvError(eInvalidInput, "Curve-surface intersector: the tolerance is not usable");
  // An empty range (set so, or left empty by a range that missed its operand) holds nothing.
  if (curveRange_.lowerBound > curveRange_.upperBound || uRange_.lowerBound > uRange_.upperBound ||
      vRange_.lowerBound > vRange_.upperBound) {
    solvedAnalytically_ = true;
    return true;
  }
  // Geometry that is not finite, or so far out that sums and squares of its coordinates lose
  // every digit, is refused before any case or search sees it.
  const double t = std::clamp(0.0, curveRange_.lowerBound, curveRange_.upperBound);
  const KvGePoint2d uv(std::clamp(0.0, uRange_.lowerBound, uRange_.upperBound),
                       std::clamp(0.0, vRange_.lowerBound, vRange_.upperBound));
  const KvGePoint3d samples[2] = {curve_->evalPoint(t), surface_->evalPoint(uv)};
  for (const KvGePoint3d& p : samples)
    if (!(std::fabs(p.x) < 1e99 && std::fabs(p.y) < 1e99 && std::fabs(p.z) < 1e99))
      throw KvError(eInvalidInput,
                    "Curve-surface intersector: geometry is not finite or too large");
  solvedAnalytically_ = solveAnalytically();
  if (!solvedAnalytically_) {
    if (!genericAlgorithm_) return false;
    if (!runGeneric()) return false;
  }
  finishResults();
  return true;
}

bool KvGeGeometryIntersector::solveAnalytically() {
  if (!(recognizeInput_ && analyticCases_)) return dispatchAnalyticCases();
  KvGeAnalyticRecognizer recognizer;
  recognizer.setSampleCount(100);
  recognizer.setTolerance(tolerance_.equalPoint);

  KvGeUvBox box;
  box.u = kvgeIntervalFromRange(uRange_);
  box.v = kvgeIntervalFromRange(vRange_);
  std::unique_ptr<KvGeSurface> newSurface = recognizer.recognizeSurface(surface_, &box);
  const bool surfaceKeeps = recognizer.keepsParameterisation;
  KvGeRange newU = uRange_, newV = vRange_;
  // The face's loops drawn anew on the recognised surface, in its parameters.
  std::unique_ptr<KvGeRegion> movedRegion;
  if (newSurface && !surfaceKeeps) {
    // The new box is found from the corners of the given one, which an open box does not have.
    if (!box.isBounded()) {
      newSurface.reset();
    } else {
      double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
      for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) {
          const KvGePoint2d corner(i ? uRange_.upperBound : uRange_.lowerBound,
                                   j ? vRange_.upperBound : vRange_.lowerBound);
          const KvGePoint2d uv = newSurface->parameterOf(surface_->evalPoint(corner));
          lo[0] = std::min(lo[0], uv.x);
          hi[0] = std::max(hi[0], uv.x);
          lo[1] = std::min(lo[1], uv.y);
          hi[1] = std::max(hi[1], uv.y);
        }
      // The corners of a face that closes on itself (a whole turn of a cylinder) meet in one
      // parameter of the new surface; that direction takes the new surface's whole envelope,
      // else the box would hold one line of the face and the closed forms drop the rest.
      KvGeParamInterval envelope[2];
      newSurface->getEnvelope(envelope[0], envelope[1]);
      const KvGeRange given[2] = {uRange_, vRange_};
      KvGeRange* out[2] = {&newU, &newV};
      for (int32_t d = 0; d < 2; ++d) {
        *out[d] = {lo[d], hi[d]};
        if (given[d].upperBound - given[d].lowerBound > tolerance_.equalPoint &&
            hi[d] - lo[d] <= tolerance_.equalPoint)
          *out[d] = kvgeIntersectorRange(envelope[d]);
      }
      if (region_) {
        // Every edge keeps its 3d curve and gets its parameter curve on the new surface; an edge
        // that cannot be drawn there leaves the problem to the closed forms as given.
        try {
          movedRegion.reset(kvgeRegionOnSurface(region_, newSurface.get(), false, tolerance_));
        } catch (const KvError&) {
          movedRegion.reset();
        }
        if (!movedRegion) return dispatchAnalyticCases();
      }
    }
  }
  const KvGeParamInterval curveInterval = kvgeIntervalFromRange(curveRange_);
  std::unique_ptr<KvGeCurve3d> newCurve = recognizer.recognizeCurve(curve_, &curveInterval);
  const bool curveKeeps = recognizer.keepsParameterisation;
  KvGeRange newRange = curveRange_;
  if (newCurve && !curveKeeps) {
    // The substitute spans exactly the recognised stretch; for a closed curve the parameters of
    // the two (equal) end points would leave an empty range.
    KvGeParamInterval own;
    newCurve->getInterval(own);
    newRange = kvgeIntersectorRange(own);
  }
  if (!newCurve && !newSurface) return dispatchAnalyticCases();

  KvGeGeometryIntersector nested;
  nested.setTolerance(tolerance_);
  nested.analyticCasesValidation_ = analyticCasesValidation_;
  nested.unboundedMode_ = unboundedMode_;
  nested.genericAlgorithm_ = false;
  nested.analyticCases_ = true;
  nested.recognizeInput_ = false;
  nested.setCurve(newCurve ? newCurve.get() : curve_, newRange, false);
  nested.setSurface(newSurface ? newSurface.get() : surface_, newU, newV,
                    movedRegion ? movedRegion.get() : region_);
  if (!nested.run() || !nested.solvedAnalytically()) return false;
  const KvGeCurve3d& nestedCurve = newCurve ? *newCurve : *curve_;
  for (const KvGeCurveSurfaceIntersection& r : nested.results()) {
    if (!r.isOverlap()) {
      addPointResult(nestedCurve.evalPoint(r.param));
      continue;
    }
    if (!newCurve || curveKeeps) {
      addOverlapResult(r.range);
      continue;
    }
    double a = curve_->parameterOf(nestedCurve.evalPoint(r.range.lowerBound));
    double b = curve_->parameterOf(nestedCurve.evalPoint(r.range.upperBound));
    if (a > b) std::swap(a, b);
    addOverlapResult({a, b});
  }
  return true;
}

void KvGeGeometryIntersector::addPointResult(const KvGePoint3d& point) {
  // A point made of NaN or far beyond any drawing would pass no distance test usefully.
  if (!(std::fabs(point.x) < 1e99 && std::fabs(point.y) < 1e99 && std::fabs(point.z) < 1e99))
    return;
  const double tolP = tolerance_.equalPoint;
  const KvGeParamInterval interval = kvgeIntervalFromRange(curveRange_);
  KvGeParamOfOptions curveOptions;
  curveOptions.range = &interval;
  const double t = kvgeCurveParamOf(*curve_, point, tolerance_, &curveOptions);
  if (!std::isfinite(t)) return;
  if (!unboundedMode_ && !(curve_->evalPoint(t).distanceTo(point) <= tolP)) return;
  KvGeUvBox box;
  box.u = kvgeIntervalFromRange(uRange_);
  box.v = kvgeIntervalFromRange(vRange_);
  KvGeParamOfOptions surfaceOptions;
  surfaceOptions.flags = kParamOfNoCorrection;
  surfaceOptions.range = &box;
  const KvGePoint2d uv = kvgeSurfaceParamOf(*surface_, point, tolerance_, &surfaceOptions);
  if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return;
  if (!unboundedMode_) {
    if (!(surface_->evalPoint(uv).distanceTo(point) <= tolP)) return;
    if (!kvgeIsUvInsideFace(uv, *surface_, uRange_, vRange_, regionIndicator_.get(), region_,
                            tolerance_))
      return;
  }
  for (const KvGeCurveSurfaceIntersection& r : results_) {
    if (r.isOverlap()) continue;
    if (curve_->evalPoint(r.param).distanceTo(point) <= tolP) return;
  }
  KvGeCurveSurfaceIntersection record;
  record.uv = uv;
  record.param = t;
  record.range = {t, t};
  results_.append(record);
}

void KvGeGeometryIntersector::appendOverlap(const KvGeRange& range, bool retryWithoutSameParam) {
  std::unique_ptr<KvGeCurve2d> uvCurve;
  KvGeParamInterval uvInterval;
  kvgeProjectCurveOnSurface(*curve_, kvgeIntervalFromRange(range), *surface_, uvCurve, uvInterval, tolerance_,
                            kParametrize);
  if (!uvCurve && retryWithoutSameParam)
    kvgeProjectCurveOnSurface(*curve_, kvgeIntervalFromRange(range), *surface_, uvCurve, uvInterval,
                              tolerance_, 0);
  if (!uvCurve) throw KvError(eInvalidInput, "Curve-surface overlapping without UV-curve");
  KvGeCurveSurfaceIntersection record;
  record.range = range;
  record.uvCurve = uvCurve.get();
  record.uvRange = kvgeIntersectorRange(uvInterval);
  record.reversed = false;
  ownedUvCurves_.push_back(std::move(uvCurve));
  results_.append(record);
}

void KvGeGeometryIntersector::addOverlapResult(const KvGeRange& range) {
  if (!isNumber(range)) return;
  if (unboundedMode_) {
    appendOverlap(range, false);
    return;
  }
  KvArray<KvGeRange> spans;
  KvArray<KvGePoint3d> points;
  // The face bounds what it holds of an open line; only that part is clipped.
  const KvGeRange bounded =
      isOpenRange(range) ? lineRangeNearSurface(range, uRange_, vRange_) : range;
  if (!(bounded.lowerBound <= bounded.upperBound)) return;
  kvgeClipCurveByFace(*curve_, bounded, spans, points, *surface_, uRange_, vRange_,
                      regionIndicator_.get(), region_, tolerance_);
  for (const KvGePoint3d& p : points)
    addPointResult(p);
  for (const KvGeRange& span : spans) {
    if (!(span.upperBound > span.lowerBound)) continue;
    if (vertexList_ && kvgeApproxArcLength(*curve_, span, 5) < zeroCurveLength_ &&
        !vertexList_->endsAtVertices(curve_, span, tolerance_.equalPoint)) {
      addPointResult(curve_->evalPoint(0.5 * (span.lowerBound + span.upperBound)));
      continue;
    }
    appendOverlap(span, true);
  }
}

KvGeRange KvGeGeometryIntersector::lineRangeNearSurface(const KvGeRange& range, const KvGeRange& u,
                                                        const KvGeRange& v) const {
  if (isOpenRange(u) || isOpenRange(v)) return range;
  KvGeUvBox box;
  box.u.set(u.lowerBound, u.upperBound);
  box.v.set(v.lowerBound, v.upperBound);
  KvGeExtents3d extents;
  surface_->calcExtents(extents, box);
  if (!extents.isWithin(1e100))
    throw KvError(eInvalidInput, "Curve-surface intersector: surface extents are not finite");
  const KvGePoint3d m = extents.minPoint + (extents.maxPoint - extents.minPoint) * 0.5;
  const double diagonal = extents.minPoint.distanceTo(extents.maxPoint);
  const double t0 = curve_->parameterOf(curve_->closestPointTo(m));
  if (!std::isfinite(t0) || !std::isfinite(diagonal))
    throw KvError(eInvalidInput, "Curve-surface intersector: the line is not finite");
  double speed = curve_->evalPoint(t0 + 1.0).distanceTo(curve_->evalPoint(t0));
  if (!(speed > kvgeDefaultTolerance.equalPoint)) speed = 1.0;
  const double half = 0.75 * diagonal / speed;
  return {std::max(t0 - half, range.lowerBound), std::min(t0 + half, range.upperBound)};
}

void KvGeGeometryIntersector::finishResults() {
  if (estimateWidth_)
    kvgeEstimatePointWidths(results_, *curve_, *surface_, curveRange_, uRange_, vRange_,
                            widenRanges_, tolerance_, 1e-9);
  if (!skipEndPointsFromResult_) return;
  KvArray<KvGePoint3d> ends;
  for (const KvGeCurveSurfaceIntersection& r : results_) {
    if (!r.isOverlap()) continue;
    ends.append(curve_->evalPoint(r.range.lowerBound));
    ends.append(curve_->evalPoint(r.range.upperBound));
  }
  if (ends.isEmpty()) return;
  const double tolP = tolerance_.equalPoint;
  for (int32_t i = 0; i < int32_t(results_.length());) {
    const KvGeCurveSurfaceIntersection& r = results_[i];
    bool atEnd = false;
    if (!r.isOverlap()) {
      const KvGePoint3d p = curve_->evalPoint(r.param);
      for (const KvGePoint3d& e : ends)
        if ((p - e).lengthSqrd() < tolP * tolP) {
          atEnd = true;
          break;
        }
    }
    if (atEnd)
      results_.removeAt(i);
    else
      ++i;
  }
}

void kvgeEstimatePointWidths(KvArray<KvGeCurveSurfaceIntersection>& results,
                             const KvGeCurve3d& curve, const KvGeSurface& surface,
                             const KvGeRange& curveRange, const KvGeRange& uRange,
                             const KvGeRange& vRange, bool widen, const KvGeTolerance& tolerance,
                             double paramTolerance) {
  if (!kvgeIsSaneRange(curveRange) || !kvgeIsSaneRange(uRange) || !kvgeIsSaneRange(vRange)) return;
  const double span = curveRange.upperBound - curveRange.lowerBound;
  if (!(span > 0.0)) return;
  KvGeStackAllocator stack;
  const KvGeCurvePiece curvePiece(curve, curveRange, &stack, true);
  const KvGeSurfacePiece surfacePiece(surface, uRange, vRange, &stack, true);
  const double speed = std::max(curvePiece.length(curve), tolerance.equalPoint) / span;
  for (int32_t i = 0; i < results.length(); ++i) {
    if (results[i].isOverlap()) continue;
    KvGeCurveSurfaceIntersection& r = results.writableAt(i);
    r.range = kvgeEstimateRootWidth(curve, surface, curvePiece, surfacePiece, r.param, r.uv,
                                    nullptr, 0, speed, widen, tolerance, paramTolerance);
  }
}
