#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvesGenericIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeInheritedPoints.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGeVector3d.h"

namespace {

bool isInfiniteLineKind(int32_t kind) { return kind == kLine3d || kind == kRay3d; }

bool unboundedEither(const KvGeRange& r) {
  return r.lowerBound < -KvGeParamInterval::kUnboundedParam ||
         r.upperBound > KvGeParamInterval::kUnboundedParam;
}

// The curve's own interval is the range: open ends alike, bounded ends within the larger of the
// two tolerances.
bool intervalIsRange(const KvGeCurve3d& curve, const KvGeRange& range) {
  KvGeParamInterval own;
  curve.getInterval(own);
  const KvGeParamInterval wanted = kvgeRangeInterval(range);
  const double tol = std::max(own.tolerance, wanted.tolerance);
  auto sameEnd = [tol](bool boundedA, double a, bool boundedB, double b) {
    if (boundedA != boundedB) return false;
    return !boundedA || std::fabs(a - b) <= tol;
  };
  return sameEnd(own.boundedBelow, own.lowerBound, wanted.boundedBelow, wanted.lowerBound) &&
         sameEnd(own.boundedAbove, own.upperBound, wanted.boundedAbove, wanted.upperBound);
}

// The caller's tolerance, no finer than what doubles can tell apart where the curves lie: far
// from the origin the coordinates themselves are rounded by more than a fine tolerance, and
// points on two coincident curves would then never match, so a common stretch would be missed
// and the subdivision would find it again and again as points.
KvGeTolerance precisionFlooredTolerance(const KvGeTolerance& given, const KvGeCurve3d& curve0,
                                        const KvGeRange& range0, const KvGeCurve3d& curve1,
                                        const KvGeRange& range1) {
  constexpr double kUlps = 16.0;
  const double ulps = kUlps * std::numeric_limits<double>::epsilon();
  const KvGeCurve3d* curves[2] = {&curve0, &curve1};
  const KvGeRange* ranges[2] = {&range0, &range1};
  // The largest finite coordinate of the curve's sampled box over its range. The floor needs it
  // to a few per cent at most: with a bound on the coordinates known, the samples are taken to a
  // thousandth of it, since sampling a long, far-out spline to the box's own deviation costs
  // thousands of points, for every pair the curve is met in.
  auto sampledMagnitude = [&](int32_t i, double knownBound) {
    double magnitude = 0.0;
    if (unboundedEither(*ranges[i])) return magnitude;
    const KvGeParamInterval interval = kvgeRangeInterval(*ranges[i]);
    const auto include = [&](const KvGePoint3d& p) {
      for (const double c : {p.x, p.y, p.z})
        if (std::isfinite(c)) magnitude = std::max(magnitude, std::fabs(c));
    };
    if (knownBound > 0.0 && std::isfinite(knownBound)) {
      KvArray<KvGePoint3d> points;
      curves[i]->getSamplePoints(interval.lowerBound, interval.upperBound, 1e-3 * knownBound,
                                 points, nullptr);
      for (const KvGePoint3d& p : points) include(p);
      return magnitude;
    }
    const KvGeExtents3d box = curves[i]->calcExtents(&interval);
    include(box.minPoint);
    include(box.maxPoint);
    return magnitude;
  };
  // The control points of a spline with positive weights enclose all of it, so their largest
  // coordinate bounds the sampled box's: when even that bound leaves the floor below the given
  // tolerance, sampling a long spline for its box is spared.
  auto splineBound = [](const KvGeCurve3d& curve, double& bound) {
    if (curve.kind() != kNurbCurve3d) return false;
    const auto& spline = static_cast<const KvGeNurbCurve3d&>(curve);
    const bool rational = spline.isRational();
    const int32_t n = spline.numControlPoints();
    // The points are read through a view of the definition: an accessor call a point costs
    // several times the loop on the long curves projected onto surfaces. A definition the view
    // refuses is read point by point, as before.
    KvGeLightNurbCurve view;
    bool viewed = false;
    try {
      view.setViewOf(spline);
      viewed = view.numControlPoints == n && view.isRational() == rational;
    } catch (const KvError&) {
    }
    bound = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      if (rational && !((viewed ? view.weights[i] : spline.weightAt(i)) > 0.0)) return false;
      const KvGePoint3d p = viewed ? view.controlPoints[i] : spline.controlPointAt(i);
      for (const double c : {p.x, p.y, p.z}) {
        if (!std::isfinite(c)) return false;
        bound = std::max(bound, std::fabs(c));
      }
    }
    return n > 0;
  };
  double magnitude = 0.0;
  bool bounded = false;
  double bounds[2] = {0.0, 0.0};
  for (int32_t i = 0; i < 2; ++i) {
    if (!unboundedEither(*ranges[i]) && splineBound(*curves[i], bounds[i])) {
      bounded = true;
      magnitude = std::max(magnitude, bounds[i]);
    } else {
      bounds[i] = 0.0;
      magnitude = std::max(magnitude, sampledMagnitude(i, 0.0));
    }
  }
  if (bounded && !(ulps * magnitude <= given.equalPoint))
    magnitude = std::max(sampledMagnitude(0, bounds[0]), sampledMagnitude(1, bounds[1]));
  KvGeTolerance floored = given;
  floored.equalPoint = std::max(given.equalPoint, ulps * magnitude);
  return floored;
}

// One overlap of the subdivision with the inherited points at its ends on curve 0.
struct ChainedOverlap {
  KvGeCurvesIntersection result;
  const KvGeInheritedPoints::Record* ends[2];
  bool present;
};

// Overlaps that meet at a knot both share are one stretch of the curves: joined, from the last
// to the first, when they run the same way.
void chainOverlapsAtKnots(std::vector<ChainedOverlap>& overlaps) {
  for (size_t k = overlaps.size(); k-- > 0;) {
    if (!overlaps[k].present) continue;
    for (int32_t e = 0; e < 2 && overlaps[k].present; ++e) {
      const KvGeInheritedPoints::Record* at = overlaps[k].ends[e];
      if (!at || !at->isKnot) continue;
      size_t sharing = 0, other = 0;
      for (size_t m = 0; m < overlaps.size(); ++m)
        if (overlaps[m].present && (overlaps[m].ends[0] == at || overlaps[m].ends[1] == at)) {
          ++sharing;
          if (m != k) other = m;
        }
      if (sharing != 2) continue;
      ChainedOverlap& m = overlaps[other];
      if (m.result.isReversed != overlaps[k].result.isReversed) continue;
      const KvGeCurvesIntersection& r = overlaps[k].result;
      m.result.range0 = {std::min(m.result.range0.lowerBound, r.range0.lowerBound),
                         std::max(m.result.range0.upperBound, r.range0.upperBound)};
      m.result.range1 = {std::min(m.result.range1.lowerBound, r.range1.lowerBound),
                         std::max(m.result.range1.upperBound, r.range1.upperBound)};
      m.result.param0 = 0.5 * (m.result.range0.lowerBound + m.result.range0.upperBound);
      m.result.param1 = 0.5 * (m.result.range1.lowerBound + m.result.range1.upperBound);
      (m.ends[0] == at ? m.ends[0] : m.ends[1]) = overlaps[k].ends[1 - e];
      overlaps[k].present = false;
    }
  }
}

}  // namespace

KvGeSplineReach::KvGeSplineReach(const KvGeCurve3d& curve, const KvGeRange& range) {
  if (curve.kind() != kNurbCurve3d) return;
  const auto& nurb = static_cast<const KvGeNurbCurve3d&>(curve);
  KvGeParamInterval domain;
  nurb.getInterval(domain);
  double period = 0.0;
  if (nurb.isRational() || nurb.isPeriodic(period) || !domain.isBounded() ||
      !(range.lowerBound >= domain.lowerBound && range.upperBound <= domain.upperBound))
    return;
  const KvGeExtents3d hull = nurb.calcExtents();
  if (hull.isValidExtents() && hull.isWithin(1e100)) hull_ = hull;
}

bool KvGeSplineReach::mayComeWithin(const KvGePoint3d& point, double distance) const {
  if (!hull_.isValidExtents()) return true;
  const double reach = std::max({std::fabs(hull_.minPoint.x), std::fabs(hull_.minPoint.y),
                                 std::fabs(hull_.minPoint.z), std::fabs(hull_.maxPoint.x),
                                 std::fabs(hull_.maxPoint.y), std::fabs(hull_.maxPoint.z),
                                 std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  return !(hull_.distanceToPoint(point) > distance + 1e-9 * (1.0 + reach));
}

void KvGeCurvePairIntersector::intersectGeneric() {
  KvGeCurvesGenericIntersector generic;
  // The steps are counted however the run ends: a run that throws spent them too.
  struct StepMeter {
    const KvGeCurvesGenericIntersector& generic;
    int64_t& steps;
    ~StepMeter() { steps += generic.stepCount(); }
  } meter{generic, genericSteps_};
  KvGeRange working[2] = {ranges_[0], ranges_[1]};
  std::unique_ptr<KvGeCurve3d> copies[2];
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeCurve3d* curve = curves_[i];
    if (!intervalIsRange(*curve, working[i]) && curve->kind() != kLine3d) {
      copies[i] = curve->copyCurve();
      try {
        if (curve->kind() != kRay3d) {
          if (unboundedMode_)
            copies[i]->setInterval();
          else
            copies[i]->setInterval(kvgeRangeInterval(working[i]));
        }
        curve = copies[i].get();
      } catch (const KvError& e) {
        // A curve that cannot narrow its interval (a curve on a surface) is searched as it is:
        // the working range handed to the subdivision bounds the search just the same.
        if (e.resultCode() != eNotImplementedYet) throw;
        copies[i].reset();
      }
    }
    generic.setCurve(i, curve, working[i]);
  }

  // An infinite line is searched only near the other curve: within three quarters of the other
  // curve's box diagonal of the foot of the box's centre.
  for (int32_t i = 0; i < 2; ++i) {
    if (!isInfiniteLineKind(curves_[i]->kind())) continue;
    const int32_t o = 1 - i;
    if (isInfiniteLineKind(curves_[o]->kind()) && unboundedEither(working[o])) continue;
    const KvGeParamInterval otherRange = kvgeRangeInterval(working[o]);
    const KvGeExtents3d box = curves_[o]->calcExtents(&otherRange);
    const KvGePoint3d centre = box.minPoint + 0.5 * (box.maxPoint - box.minPoint);
    const double diagonal = box.minPoint.distanceTo(box.maxPoint);
    const double m = curves_[i]->parameterOf(curves_[i]->closestPointTo(centre));
    KvGeVector3d direction[1];
    curves_[i]->evaluate(m, 1, direction);
    double scale = direction[0].length();
    if (scale <= kvgeDefaultTolerance.equalPoint) scale = 1.0;
    const double h = 0.75 * diagonal / scale;
    const KvGeRange clipped{std::max(working[i].lowerBound, m - h),
                            std::min(working[i].upperBound, m + h)};
    if (!(clipped.upperBound - clipped.lowerBound >= 1e-10)) return;
    working[i] = clipped;
    generic.setCurve(i, curves_[i], clipped);
  }

  const KvGeTolerance tolerance =
      precisionFlooredTolerance(tolerance_, *curves_[0], working[0], *curves_[1], working[1]);
  KvGeInheritedPoints inherited(generic, tolerance);
  for (int32_t i = 0; i < 2; ++i)
    inherited.paramTolerance[i] = 0.05 * (working[i].upperBound - working[i].lowerBound);
  const double tol = tolerance.equalPoint;
  // An end of one curve is inherited where the other's nearest point lies within tol of it. That
  // search walks every span of a long spline (a projected curve against a region's scan lines),
  // so it is left out where the spline keeps farther.
  std::optional<KvGeSplineReach> reach[2];
  const auto mayComeWithinTol = [&](int32_t o, const KvGePoint3d& point) {
    if (!reach[o]) reach[o].emplace(*curves_[o], working[o]);
    return reach[o]->mayComeWithin(point, tol);
  };
  KvArray<KvGeCurvesIntersection> inheritedResults;
  auto inherit = [&](double p0, double p1, const KvGePoint3d& point, bool isKnot) {
    inherited.add(p0, p1, point, isKnot);
    inheritedResults.pushBack(KvGeCurvesIntersection::makePoint(p0, p1));
  };
  // A point of curve i projected onto curve o at q: a free-form curve o may pass through it a
  // second time (a self-crossing), where one projection finds only one pass. The rest of o's
  // range on either side of q is searched once more; each pass found there is inherited too,
  // else a common stretch leaving from the other pass is taken for a touch.
  auto inheritOtherPasses = [&](int32_t i, double param, const KvGePoint3d& point, double q) {
    const int32_t o = 1 - i;
    const int32_t kind = curves_[o]->kind();
    if (kvgeCurvePairIsLinearKind(kind) || kind == kLinearEnt3d || kind == kCircArc3d ||
        kind == kEllipArc3d)
      return;
    const double gap = inherited.paramTolerance[o];
    const KvGeRange sides[2] = {{working[o].lowerBound, q - gap}, {q + gap, working[o].upperBound}};
    for (const KvGeRange& side : sides) {
      if (!(side.upperBound > side.lowerBound)) continue;
      const double other = curves_[o]->paramOf(point, kvgeRangeInterval(side), tolerance);
      if (curves_[o]->evalPoint(other).distanceTo(point) > tol) continue;
      const double p0 = i == 0 ? param : other;
      const double p1 = i == 0 ? other : param;
      inherited.addPass(p0, p1, point);
      inheritedResults.pushBack(KvGeCurvesIntersection::makePoint(p0, p1));
    }
  };
  if (extendedAlgorithm_) {
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t o = 1 - i;
      struct Special {
        KvGePoint3d point;
        double param;
      };
      std::vector<Special> specials;
      for (const double end : {working[i].lowerBound, working[i].upperBound})
        specials.push_back({curves_[i]->evalPoint(end), end});
      if (curves_[i]->kind() == kNurbCurve3d) {
        KvArray<double> knots;
        static_cast<const KvGeNurbCurve3d*>(curves_[i])->knots().getDistinctKnots(knots);
        for (const double k : knots) {
          if (!(k > working[i].lowerBound && k < working[i].upperBound)) continue;
          const KvGePoint3d p = curves_[i]->evalPoint(k);
          if (p.distanceTo(specials[0].point) > tol && p.distanceTo(specials[1].point) > tol)
            specials.push_back({p, k});
        }
      }
      const KvGeParamInterval otherRange = kvgeRangeInterval(working[o]);
      for (size_t k = 0; k < specials.size(); ++k) {
        if (!mayComeWithinTol(o, specials[k].point)) continue;
        const double q = curves_[o]->paramOf(specials[k].point, otherRange, tolerance);
        if (curves_[o]->evalPoint(q).distanceTo(specials[k].point) > tol) continue;
        const double p0 = i == 0 ? specials[k].param : q;
        const double p1 = i == 0 ? q : specials[k].param;
        inherit(p0, p1, specials[k].point, k >= 2);
        inheritOtherPasses(i, specials[k].param, specials[k].point, q);
      }
    }
  } else {
    const KvGePoint3d ends[2][2] = {
        {curves_[0]->evalPoint(working[0].lowerBound), curves_[0]->evalPoint(working[0].upperBound)},
        {curves_[1]->evalPoint(working[1].lowerBound), curves_[1]->evalPoint(working[1].upperBound)}};
    const double endParams[2][2] = {{working[0].lowerBound, working[0].upperBound},
                                    {working[1].lowerBound, working[1].upperBound}};
    bool matched[2][2] = {{false, false}, {false, false}};
    for (int32_t j = 0; j < 2; ++j)
      for (int32_t k = 0; k < 2; ++k)
        if (ends[0][j].isEqualTo(ends[1][k], tolerance)) {
          inherit(endParams[0][j], endParams[1][k], ends[0][j], false);
          matched[0][j] = matched[1][k] = true;
        }
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t o = 1 - i;
      const KvGeParamInterval otherRange = kvgeRangeInterval(working[o]);
      for (int32_t j = 0; j < 2; ++j) {
        if (matched[i][j] || !mayComeWithinTol(o, ends[i][j])) continue;
        const double q = curves_[o]->paramOf(ends[i][j], otherRange, tolerance);
        if (curves_[o]->evalPoint(q).distanceTo(ends[i][j]) > tol) continue;
        inherit(i == 0 ? endParams[i][j] : q, i == 0 ? q : endParams[i][j], ends[i][j], false);
        inheritOtherPasses(i, endParams[i][j], ends[i][j], q);
      }
    }
  }

  generic.setClassifyCurves(detectSelfIntersections_);
  generic.run();

  KvArray<KvGeCurvesIntersection> raw;
  std::vector<const KvGeInheritedPoints::Record*> overlapEnds;
  if (!extendedAlgorithm_) {
    raw = generic.results();
  } else {
    std::vector<ChainedOverlap> overlaps;
    for (int32_t k = 0; k < generic.overlapCount(); ++k) {
      ChainedOverlap o;
      const void* lower = nullptr;
      const void* upper = nullptr;
      generic.overlapResult(k, o.result, lower, upper);
      o.ends[0] = static_cast<const KvGeInheritedPoints::Record*>(lower);
      o.ends[1] = static_cast<const KvGeInheritedPoints::Record*>(upper);
      o.present = true;
      overlaps.push_back(o);
    }
    chainOverlapsAtKnots(overlaps);
    for (int32_t k = 0; k < generic.pointResultCount(); ++k) {
      KvGeCurvesIntersection r;
      generic.pointResult(k, r);
      raw.pushBack(r);
    }
    for (const ChainedOverlap& o : overlaps) {
      if (!o.present) continue;
      raw.pushBack(o.result);
      overlapEnds.push_back(o.ends[0]);
      overlapEnds.push_back(o.ends[1]);
    }
  }
  kvgeEstimateIntersectionWidths(inheritedResults, *curves_[0], *curves_[1], ranges_[0],
                                 ranges_[1], widenRanges_, tolerance, 1e-9);
  for (const KvGeCurvesIntersection& r : inheritedResults) raw.pushBack(r);

  double eps[2], period[2] = {0.0, 0.0};
  bool periodic[2];
  for (int32_t j = 0; j < 2; ++j) {
    eps[j] = std::max(1e-8 * (ranges_[j].upperBound - ranges_[j].lowerBound), 1e-8);
    periodic[j] = kvgeIsCurve3dPeriodic(curves_[j], &period[j]);
  }
  // A parameter of a self-crossing curve tells its passes apart; on a periodic curve a value
  // one period away names the same pass.
  auto sameParam = [&](int32_t j, double accepted, double value) {
    if (!(detectSelfIntersections_ && selfIntersecting_[j])) return true;
    if (std::fabs(accepted - value) <= eps[j]) return true;
    if (!periodic[j] || !(period[j] > 0)) return false;
    const double middle = 0.5 * (ranges_[j].lowerBound + ranges_[j].upperBound);
    const double moved = value < middle ? value + period[j] : value - period[j];
    return std::fabs(accepted - moved) <= eps[j];
  };
  std::vector<KvGePoint3d> accepted;
  std::vector<KvGeCurvesIntersection> acceptedResults;
  for (const KvGeCurvesIntersection& r : raw) {
    if (r.isOverlap) {
      if (unboundedMode_)
        addCoincidence();
      else if (extendedAlgorithm_)
        addCoincidenceWithin(r);
      else
        results_.pushBack(r);
      continue;
    }
    const KvGePoint3d p = curves_[0]->evalPoint(r.param0);
    if (extendedAlgorithm_) {
      if (const KvGeInheritedPoints::Record* at = inherited.find(p)) {
        if (skipEndPointsFromResult_) continue;
        // A knot inside a common stretch is no meeting point of its own; a knot where the
        // curves merely cross stays one.
        if (at->isKnot &&
            std::find(overlapEnds.begin(), overlapEnds.end(), at) == overlapEnds.end()) {
          bool insideOverlap = false;
          for (const KvGeCurvesIntersection& o : raw)
            if (o.isOverlap && r.param0 >= o.range0.lowerBound &&
                r.param0 <= o.range0.upperBound)
              insideOverlap = true;
          if (insideOverlap) continue;
        }
      }
    }
    bool duplicate = false;
    for (size_t q = 0; q < accepted.size() && !duplicate; ++q)
      duplicate = accepted[q].distanceTo(p) <= tol &&
                  sameParam(0, acceptedResults[q].param0, r.param0) &&
                  sameParam(1, acceptedResults[q].param1, r.param1);
    if (duplicate) continue;
    accepted.push_back(p);
    acceptedResults.push_back(r);
    results_.pushBack(r);
  }
}

void KvGeCurvePairIntersector::addSelfIntersectionsOfOverlaps() {
  if (!detectSelfIntersections_) return;
  const int32_t count = results_.length();
  for (int32_t n = 0; n < count; ++n) {
    const KvGeCurvesIntersection overlap = results_[n];
    if (!overlap.isOverlap) continue;
    // Per curve: the points it passes more than once within the overlap, each with every
    // parameter of its passes.
    struct Passes {
      KvGePoint3d point;
      std::vector<double> params;
    };
    std::vector<Passes> passes[2];
    for (int32_t c = 0; c < 2; ++c) {
      const KvGeRange& r = c == 0 ? overlap.range0 : overlap.range1;
      KvArray<KvGeSelfIntersection> found;
      kvgeCurveSelfIntersectionsOf(*curves_[c], kvgeRangeInterval(r), tolerance_, found, false,
                                   false);
      for (const KvGeSelfIntersection& f : found) {
        Passes* at = nullptr;
        for (Passes& p : passes[c])
          if (p.point.isEqualTo(f.point, tolerance_)) at = &p;
        if (!at) {
          passes[c].push_back({f.point, {}});
          at = &passes[c].back();
        }
        for (const double v : {f.param1, f.param2})
          if (std::find(at->params.begin(), at->params.end(), v) == at->params.end())
            at->params.push_back(v);
      }
    }
    for (Passes& a : passes[0]) {
      Passes* b = nullptr;
      for (Passes& candidate : passes[1])
        if (candidate.point.isEqualTo(a.point, tolerance_)) {
          b = &candidate;
          break;
        }
      if (!b) continue;
      std::sort(a.params.begin(), a.params.end());
      std::sort(b->params.begin(), b->params.end());
      const size_t na = a.params.size();
      for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < b->params.size(); ++j) {
          const bool alongOverlap = overlap.isReversed ? i + j + 1 == na : i == j;
          if (alongOverlap) continue;
          bool known = false;
          for (const KvGeCurvesIntersection& r : results_)
            if (!r.isOverlap && std::fabs(r.param0 - a.params[i]) <= 1e-10 &&
                std::fabs(r.param1 - b->params[j]) <= 1e-10)
              known = true;
          if (!known)
            results_.pushBack(KvGeCurvesIntersection::makePoint(a.params[i], b->params[j]));
        }
    }
  }
}
