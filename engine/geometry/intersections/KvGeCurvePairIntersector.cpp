#include "KvGeCurvePairIntersector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeParamInterval kvgeCurvePairInterval(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

bool kvgeCurvePairIsLinearKind(int32_t kind) {
  return kind == kLine3d || kind == kLineSeg3d || kind == kRay3d;
}

void KvGeCurvePairIntersector::setCurve(int32_t index, const KvGeCurve3d* curve,
                                        const KvGeRange& range, bool useAsGiven) {
  if (index < 0 || index > 1) throw KvError(eInvalidIndex, "Curve index must be 0 or 1");
  curves_[index] = curve;
  if (useAsGiven || !curve) {
    ranges_[index] = range;
    return;
  }
  KvGeParamInterval own;
  curve->getInterval(own);
  KvGeParamInterval clipped;
  // A range that misses the curve leaves nothing to search: it is stored empty, so that the run
  // answers with no results instead of searching the whole curve.
  if (!own.clipTo(kvgeCurvePairInterval(range), clipped)) {
    ranges_[index] = {1e100, -1e100};
    return;
  }
  ranges_[index] = {clipped.boundedBelow ? clipped.lowerBound : -1e100,
                    clipped.boundedAbove ? clipped.upperBound : 1e100};
}

void KvGeCurvePairIntersector::setSettings(const KvGeIntersectionSettings& settings) {
  tolerance_ = settings.tol3d;
  vertexList_ = settings.vertexList;
  recognizeInput_ = settings.recognizeInput;
  skipEndPointsFromResult_ = settings.skipEndPointsFromResult;
  genericAlgorithm_ = settings.genericAlgorithm;
  analyticCases_ = settings.analyticCases;
  analyticCasesValidation_ = settings.analyticCasesValidation;
  detectSelfIntersections_ = settings.detectSelfIntersections;
  unboundedMode_ = settings.unboundedMode;
  extendedAlgorithm_ = settings.extendedAlgorithm;
  estimateWidth_ = settings.estimateWidth;
  widenRanges_ = settings.widenRanges;
}

KvGeIntersectionSettings KvGeCurvePairIntersector::settings() const {
  KvGeIntersectionSettings record;
  record.tol3d = tolerance_;
  record.vertexList = vertexList_;
  record.recognizeInput = recognizeInput_;
  record.skipEndPointsFromResult = skipEndPointsFromResult_;
  record.genericAlgorithm = genericAlgorithm_;
  record.analyticCases = analyticCases_;
  record.analyticCasesValidation = analyticCasesValidation_;
  record.detectSelfIntersections = detectSelfIntersections_;
  record.unboundedMode = unboundedMode_;
  record.extendedAlgorithm = extendedAlgorithm_;
  record.estimateWidth = estimateWidth_;
  record.widenRanges = widenRanges_;
  return record;
}

bool KvGeCurvePairIntersector::run() {
  KvGeReplayScope<KvGeReplayGeometryIntersector> scope("Intersections", "CurvesIntersections", [&] {
    auto* op = KvGeReplayGeometryIntersector::create(settings());
    for (int32_t i = 0; i < 2; ++i) {
      op->curve3d[i].reset(curves_[i], false);
      op->domain[i].u = kvgeCurvePairInterval(ranges_[i]);
    }
    return op;
  });
  return kvgeRunIntersectorRecorded(
      scope, [this] { return intersect(); },
      [this](KvGeReplayGeometryIntersector& op, bool answer) {
        op.isAnalytic = solvedAnalytically_;
        op.success = answer;
        op.setResults(kvgeIntersectionsFromCurvePairResults(results_, false), false);
      });
}

bool KvGeCurvePairIntersector::intersect() {
  results_.clear();
  solvedAnalytically_ = false;
  genericSteps_ = 0;
  for (int32_t i = 0; i < 2; ++i) {
    if (!curves_[i]) throw KvError(eInvalidInput, "Curve pair intersector: curve %d is not set", i);
    const KvGeRange& r = ranges_[i];
    if (std::isnan(r.lowerBound) || std::isnan(r.upperBound))
      throw KvError(eInvalidInput, "Curve pair intersector: range %d is not a number", i);
  }
  // An empty range (set so, or left empty by a range that missed its curve) holds nothing.
  if (ranges_[0].lowerBound > ranges_[0].upperBound ||
      ranges_[1].lowerBound > ranges_[1].upperBound) {
    solvedAnalytically_ = true;
    return true;
  }
  if (detectSelfIntersections_) {
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t kind = curves_[i]->kind();
      selfIntersecting_[i] = !(kvgeCurvePairIsLinearKind(kind) || kind == kLinearEnt3d ||
                               kind == kCircArc3d || kind == kEllipArc3d);
    }
  }
  solvedAnalytically_ = intersectAnalytic();
  if (solvedAnalytically_) {
    finishResults();
    return true;
  }
  if (!genericAlgorithm_) return false;
  intersectGeneric();
  addSelfIntersectionsOfOverlaps();
  finishResults();
  return true;
}

void KvGeCurvePairIntersector::configureNested(KvGeCurvePairIntersector& nested) const {
  nested.nestingLevel_ = nestingLevel_ + 1;
  nested.tolerance_ = tolerance_;
  nested.unboundedMode_ = unboundedMode_;
  nested.detectSelfIntersections_ = detectSelfIntersections_;
  nested.pieceBoxPruning_ = pieceBoxPruning_;
}

bool KvGeCurvePairIntersector::intersectAnalytic() {
  if (!(recognizeInput_ && analyticCases_)) return dispatchAnalytic();
  KvGeAnalyticRecognizer recognizer;
  recognizer.setSampleCount(100);
  recognizer.setTolerance(tolerance_.equalPoint);
  std::unique_ptr<KvGeCurve3d> substitute[2];
  KvGeRange substituteRange[2];
  bool keeps[2] = {false, false};
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeParamInterval interval = kvgeCurvePairInterval(ranges_[i]);
    substitute[i] = recognizer.recognizeCurve(curves_[i], unboundedMode_ ? nullptr : &interval);
    keeps[i] = recognizer.keepsParameterisation;
    if (!substitute[i]) continue;
    if (keeps[i]) {
      substituteRange[i] = ranges_[i];
      continue;
    }
    // The substitute is made over exactly the stretch recognised, from the curve's point at the
    // lower end to the one at the upper end, so its own interval is that stretch. The parameters
    // of the two end points would say the same but for a closed curve, whose ends meet in one
    // point and would leave an empty range.
    KvGeParamInterval own;
    substitute[i]->getInterval(own);
    substituteRange[i] = {own.lowerBound, own.upperBound};
  }
  if (!substitute[0] && !substitute[1]) return dispatchAnalytic();

  KvGeCurvePairIntersector nested;
  configureNested(nested);
  nested.analyticCasesValidation_ = analyticCasesValidation_;
  nested.genericAlgorithm_ = false;
  nested.analyticCases_ = true;
  nested.recognizeInput_ = false;
  for (int32_t i = 0; i < 2; ++i) {
    if (substitute[i])
      nested.setCurve(i, substitute[i].get(), substituteRange[i], false);
    else
      nested.setCurve(i, curves_[i], ranges_[i], false);
  }
  if (!nested.run() || !nested.solvedAnalytically()) return false;
  if (substitute[0] && substitute[1] && keeps[0] && keeps[1]) {
    results_.appendArray(nested.results());
    return true;
  }
  // The coincidence of the input curves is built once over their whole ranges and yields every
  // common stretch at once; one call per nested overlap would repeat each of them.
  const KvGeCurve3d& nestedCurve0 = *nested.curve(0);
  bool coincidenceAdded = false;
  for (const KvGeCurvesIntersection& r : nested.results()) {
    if (!r.isOverlap) {
      addPoint(nestedCurve0.evalPoint(r.param0));
    } else if (!coincidenceAdded) {
      addCoincidence();
      coincidenceAdded = true;
    }
  }
  return true;
}

void KvGeCurvePairIntersector::addPoint(const KvGePoint3d& point) {
  double params[2];
  for (int32_t i = 0; i < 2; ++i) {
    if (unboundedMode_) {
      params[i] = curves_[i]->parameterOf(point, tolerance_);
    } else {
      const KvGeParamInterval interval = kvgeCurvePairInterval(ranges_[i]);
      KvGeParamOfOptions options;
      options.range = &interval;
      params[i] = kvgeCurveParamOf(*curves_[i], point, tolerance_, &options);
    }
  }
  for (const KvGeCurvesIntersection& r : results_) {
    if (!r.isOverlap && curves_[0]->evalPoint(r.param0).isEqualTo(point, tolerance_)) return;
  }
  if (curves_[0]->evalPoint(params[0]).isEqualTo(curves_[1]->evalPoint(params[1]), tolerance_))
    results_.pushBack(KvGeCurvesIntersection::makePoint(params[0], params[1]));
}

void KvGeCurvePairIntersector::swapCurves() {
  std::swap(curves_[0], curves_[1]);
  std::swap(ranges_[0], ranges_[1]);
  std::swap(selfIntersecting_[0], selfIntersecting_[1]);
  for (int32_t i = 0; i < results_.length(); ++i)
    results_.writableAt(i).swapCurves();
}

namespace {

// Whether a result parameter t of a self-intersecting curve stands for the overlap's end at
// parameter end: within eps, and for a periodic curve after wrapping into the range, with the
// other end of a range one period long accepted as well.
bool sameEndParameter(const KvGeCurve3d& curve, const KvGeRange& range, double t, double end,
                      double eps) {
  double period = 0.0;
  if (!kvgeIsCurve3dPeriodic(&curve, &period) || !(period > 0.0) || !kvgeIsSaneRange(range))
    return std::fabs(t - end) <= eps;
  const double wrapped = kvgeWrapIntoRange(t, range.lowerBound, range.upperBound, period);
  if (std::fabs(wrapped - end) <= eps) return true;
  if (std::fabs(range.upperBound - range.lowerBound - period) <= eps) {
    // Up from the lower half, down from the upper: wrapping puts the range's upper end at its
    // lower one, and only the shift by where the parameter sits brings it back.
    const bool nearLower = wrapped - range.lowerBound <= range.upperBound - wrapped;
    const double shifted = nearLower ? wrapped + period : wrapped - period;
    return std::fabs(shifted - end) <= eps;
  }
  return false;
}

}  // namespace

void KvGeCurvePairIntersector::finishResults() {
  if (solvedAnalytically_ && estimateWidth_)
    kvgeEstimateIntersectionWidths(results_, *curves_[0], *curves_[1], ranges_[0], ranges_[1],
                                   widenRanges_, tolerance_, 1e-9);
  if (!skipEndPointsFromResult_) return;
  double eps[2];
  for (int32_t i = 0; i < 2; ++i)
    eps[i] = std::max(1e-5 * (ranges_[i].upperBound - ranges_[i].lowerBound), 1e-8);
  const double tolSq = tolerance_.equalPoint * tolerance_.equalPoint;

  KvArray<KvGePoint3d> overlapEnds;
  KvArray<int32_t> overlapOf;
  for (int32_t k = 0; k < results_.length(); ++k) {
    const KvGeCurvesIntersection& r = results_[k];
    if (!r.isOverlap) continue;
    overlapEnds.pushBack(curves_[0]->evalPoint(r.range0.lowerBound));
    overlapEnds.pushBack(curves_[0]->evalPoint(r.range0.upperBound));
    overlapOf.pushBack(k);
  }
  if (overlapOf.isEmpty()) return;

  KvArray<KvGeCurvesIntersection> kept;
  for (const KvGeCurvesIntersection& r : results_) {
    bool remove = false;
    if (!r.isOverlap) {
      const KvGePoint3d p = curves_[0]->evalPoint(r.param0);
      for (int32_t o = 0; o < overlapOf.length() && !remove; ++o) {
        const KvGeCurvesIntersection& overlap = results_[overlapOf[o]];
        for (int32_t end = 0; end < 2 && !remove; ++end) {
          if (!((p - overlapEnds[2 * o + end]).lengthSqrd() < tolSq)) continue;
          if (!detectSelfIntersections_) {
            remove = true;
            break;
          }
          const bool atLower0 = end == 0;
          const double end0 = atLower0 ? overlap.range0.lowerBound : overlap.range0.upperBound;
          const bool atLower1 = overlap.isReversed ? !atLower0 : atLower0;
          const double end1 = atLower1 ? overlap.range1.lowerBound : overlap.range1.upperBound;
          const bool match0 =
              !selfIntersecting_[0] ||
              sameEndParameter(*curves_[0], ranges_[0], r.param0, end0, eps[0]);
          const bool match1 =
              !selfIntersecting_[1] ||
              sameEndParameter(*curves_[1], ranges_[1], r.param1, end1, eps[1]);
          remove = match0 && match1;
        }
      }
    }
    if (!remove) kept.pushBack(r);
  }
  results_ = kept;
}
