// The region indicator on closed surfaces: the closest-crossing classification.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeBracketThreshold.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGePeriodicParams.h"
#include "KvGeRangeExtentsCache.h"
#include "KvGeRegion.h"
#include "KvGeRegionConstructions.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRegionProbe.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Points of the crossing analysis closer than this are one (model space).
constexpr double kCrossingPointTolerance = 0.001;
// A step along a side has left the crossing, the iso-line and the other side when it is this far
// from each.
constexpr double kStepClearance = 0.002;
constexpr int32_t kStepLimit = 100;

// One edge of a loop in the loop's direction.
struct Edge3d {
  const KvGeCurve3d* curve = nullptr;
  KvGeRange range{1e100, -1e100};
  bool reversed = false;
  double startParam() const { return reversed ? range.upperBound : range.lowerBound; }
  double endParam() const { return reversed ? range.lowerBound : range.upperBound; }
};

// One side of a crossing: the edge arriving at it or leaving it, and the crossing's parameter on
// that edge.
struct Side {
  const KvGeCurve3d* curve = nullptr;
  KvGeRange range;
  bool reversed = false;
  double s = 0.0;
  bool sameEdge(const Edge3d& e) const {
    return curve == e.curve && reversed == e.reversed && range.lowerBound == e.range.lowerBound &&
           range.upperBound == e.range.upperBound;
  }
};

struct Crossing {
  Side sides[2];
};

KvGeParamInterval intervalOf(const KvGeRange& range) {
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

// The sum of the n chords of the curve between its points at lower + (i / n)(upper - lower).
double chordLength(const KvGeCurve3d& curve, const KvGeRange& range, int32_t n) {
  double length = 0.0;
  KvGePoint3d previous = curve.evalPoint(range.lowerBound);
  for (int32_t i = 1; i <= n; ++i) {
    const KvGePoint3d p =
        curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / n);
    length += p.distanceTo(previous);
    previous = p;
  }
  return length;
}

}  // namespace

int32_t KvGeRegionIndicator::classifyPointInternal3d(const KvGePoint2d& uv) {
  const KvGeSurface& surface = *surface_;
  const int32_t kind = surface.kind();
  const KvGePoint3d p = surface.evalPoint(uv);
  const double t2 = std::max(1e-10, tolerance2d_);
  const KvGeTolerance tol3Pair{tol3(), tol3()};
  const KvGeTolerance crossingTol{kCrossingPointTolerance, kCrossingPointTolerance};

  KvGeCurvePairIntersector intersector;
  intersector.setTolerance(KvGeTolerance{1e-6, 0.001});

  std::vector<Crossing> crossings;
  std::unique_ptr<KvGeCurve3d> isoCurves[2];
  KvGeRange isoRanges[2];
  bool bestAbove = false;
  double tBest = 0.0;
  KvGePoint3d bestPoint;
  int32_t bestPass = 0;
  bool bestLoopReversed = false;
  std::vector<Edge3d> edges;

  const bool tubeTouchesAxis =
      kind == kTorus && static_cast<const KvGeTorus&>(surface).isTubeTouchingAxis();
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (pass == 0 && !closedInV_) continue;
    if (pass == 1 && (!closedInU_ || !crossings.empty() || tubeTouchesAxis)) continue;
    double t0 = pass == 0 ? uv.x : uv.y;
    KvGeParamInterval isoRange;
    if (kind == kSphere) {
      isoRange = KvGeParamInterval(-kPi / 2, kPi / 2, 1e-12);
      if (uv.x < -kPi / 2 - t2 || uv.x > kPi / 2 + t2) return kOutside;
    } else if (kind == kTorus) {
      isoRange = KvGeParamInterval(-kPi, kPi);
      if (!static_cast<const KvGeTorus&>(surface).isTubeReachingAxis())
        t0 = kvgeWrapIntoPeriodRange(t0, -kPi, kPi);
    } else if (kind == kNurbSurface) {
      KvGeParamInterval u, v;
      surface.getEnvelope(u, v);
      isoRange = pass == 0 ? u : v;
    }
    // Constant v for pass 0 (running along u), constant u for pass 1.
    isoCurves[pass].reset(surface.makeIsoCurve(pass == 1, pass == 0 ? uv.y : uv.x, isoRange));
    const KvGeCurve3d* iso = isoCurves[pass].get();
    if (!iso) continue;
    KvGeParamInterval own;
    iso->getInterval(own);
    isoRanges[pass] = kvgeIntersectorRange(own);
    const KvGeRange& isoBounds = isoRanges[pass];
    const bool isoClosed = iso->isClosed(kvgeDefaultTolerance);
    intersector.setCurve(0, iso, isoBounds, true);

    int32_t loopCount = 0;
    region_->getSurface(loopCount);
    for (int32_t i = 0; i < loopCount; ++i) {
      const KvGeLoopHandle loop = region_->getLoop(i);
      bool loopReversed = false;
      int32_t n = 0;
      region_->getLoopProps(loop, loopReversed, n);
      edges.assign(size_t(std::max(n, 0)), Edge3d());
      for (int32_t j = 0; j < n; ++j) {
        Edge3d& e = edges[size_t(j)];
        region_->getCurveProps3d(loop, j, e.curve, e.range, e.reversed, nullptr);
        if (!e.curve)
          throw KvError(eInvalidInput,
                        "KvGeRegionIndicator::classifyPointInternal3d: 3d curve is NULL");
        // A range at infinity or turned inside out gives no points to intersect: refused.
        if (!kvgeIsSaneRange(e.range) || !(e.range.lowerBound <= e.range.upperBound))
          throw KvError(eInvalidInput,
                        "KvGeRegionIndicator::classifyPointInternal3d: edge range is not finite");
      }
      for (int32_t j = 0; j < n; ++j) {
        const Edge3d& e = edges[size_t(j)];
        intersector.setCurve(1, e.curve, e.range, true);
        intersector.run();
        for (const KvGeCurvesIntersection& x : intersector.results()) {
          if (x.isOverlap) {
            const double lo = std::min(x.range0.lowerBound, x.range0.upperBound);
            const double hi = std::max(x.range0.lowerBound, x.range0.upperBound);
            if (t0 >= lo && t0 <= hi) return kOnBoundary;
            if (tol3() > 0.0 && (p.isEqualTo(e.curve->evalPoint(x.range1.lowerBound), tolerance_) ||
                                 p.isEqualTo(e.curve->evalPoint(x.range1.upperBound), tolerance_)))
              return kOnBoundary;
            continue;
          }
          double t = x.param0;
          double s = x.param1;
          if (isoClosed && std::fabs(t - isoBounds.lowerBound) <= t2) t = isoBounds.upperBound;
          const KvGePoint3d xp = iso->evalPoint(t);
          if (xp.isEqualTo(p, tol3Pair)) return kOnBoundary;
          if (!crossings.empty()) {
            const bool sameSide = bestAbove ? (t0 < t - t2 && t <= tBest + t2)
                                            : (t + t2 < t0 && t >= tBest - t2);
            if (!sameSide) continue;
            if (std::fabs(t - tBest) > t2 && !xp.isEqualTo(bestPoint, crossingTol))
              crossings.clear();
          }
          bool known = false;
          for (const Crossing& c : crossings)
            known = known || c.sides[0].sameEdge(e) || c.sides[1].sameEdge(e);
          if (known) continue;
          bestAbove = t0 < t;
          tBest = t;
          bestPoint = xp;
          bestPass = pass;
          bestLoopReversed = loopReversed;
          const KvGePoint3d start = e.curve->evalPoint(e.startParam());
          const KvGePoint3d end = e.curve->evalPoint(e.endParam());
          const KvGePoint3d y = e.curve->evalPoint(s);
          const bool atStart = y.isEqualTo(start, crossingTol);
          const bool atEnd = !atStart && y.isEqualTo(end, crossingTol);
          // Near the start the crossing is taken at the vertex itself, also when the far end is
          // elsewhere: both sides then measure their steps from the same point.
          if (atStart) s = e.startParam();
          Crossing c;
          const Edge3d& before = edges[size_t(j == 0 ? n - 1 : j - 1)];
          const Edge3d& after = edges[size_t((j + 1) % n)];
          c.sides[0] = atStart ? Side{before.curve, before.range, before.reversed, before.endParam()}
                               : Side{e.curve, e.range, e.reversed, s};
          c.sides[1] = atEnd ? Side{after.curve, after.range, after.reversed, after.startParam()}
                             : Side{e.curve, e.range, e.reversed, s};
          crossings.push_back(c);
        }
      }
    }
  }

  if (crossings.empty()) return hasOuterLoop(t2) ? kOutside : kInside;

  // The iso-line from the crossing onwards past the point.
  KvGeRange cut = isoRanges[bestPass];
  if (bestAbove)
    cut.upperBound = tBest;
  else
    cut.lowerBound = tBest;
  const KvGeCurve3d* iso = isoCurves[bestPass].get();
  const KvGePoint2d at = bestPass == 0 ? KvGePoint2d(tBest, uv.y) : KvGePoint2d(uv.x, tBest);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  const KvGePoint3d xc = surface.evalPoint(at, 1, derivatives, normal);
  KvGeVector3d du = derivatives[0], dv = derivatives[1];
  KvGeVector3d& dAlong = bestPass == 0 ? du : dv;
  KvGeVector3d& dOther = bestPass == 0 ? dv : du;

  for (const Crossing& c : crossings) {
    if (dOther.length() <= 0.001) dOther = normal.cross(dAlong);
    for (const Side& side : c.sides) {
      int32_t type = 0;
      if (side.curve->isDegenerate(type, kvgeDefaultTolerance)) return kInside;
    }
    KvGeVector3d d[2];
    KvGePoint2d w[2];
    for (int32_t k = 0; k < 2; ++k) {
      const Side& side = c.sides[k];
      const Side& other = c.sides[1 - k];
      // The direction along the curve that moves away from the crossing.
      const double sign = (k == 0) != side.reversed ? -1.0 : 1.0;
      double s = side.s;
      KvGeRange sub = sign > 0 ? KvGeRange{s, side.range.upperBound}
                               : KvGeRange{side.range.lowerBound, s};
      if (sub.upperBound - sub.lowerBound <= 1e-10) {
        sub = side.range;
        s = sign > 0 ? side.range.lowerBound : side.range.upperBound;
      }
      const double length = chordLength(*side.curve, sub, 5);
      const double h =
          0.001 * std::max(t2, (sub.upperBound - sub.lowerBound) / std::max(length, 0.001));
      KvGeRegionProbe probe;
      probe.origin = s;
      probe.scale = sign;
      probe.curve = side.curve;
      probe.interval = intervalOf(sub);
      probe.reference = xc;
      probe.first = iso;
      probe.firstRange = intervalOf(cut);
      probe.second = other.curve;
      probe.secondRange = intervalOf(other.range);
      probe.equalPoint = kStepClearance;
      // Far enough to leave the crossing behind, then back while the step stays clear: the
      // first clear step of the bracket.
      const auto clear = [&probe](double step) { return stepIsClear(probe, step); };
      double unclear = 0.0, step = 0.0;
      kvgeBracketThreshold(h, clear, 0, unclear, step, kStepLimit);
      const KvGePoint3d y = side.curve->evalPoint(s + sign * step);
      d[k] = y - xc;
      if (tol3() > 0.0 && p.distanceTo(xc) < d[k].length()) {
        const KvGeParamInterval range = intervalOf(sub);
        const double q = side.curve->paramOf(p, range, tolerance_);
        if (side.curve->evalPoint(q).distanceTo(p) <= tol3()) return kOnBoundary;
      }
    }
    d[1] = -d[1];
    for (int32_t k = 0; k < 2; ++k) {
      d[k].makeUnit(kvgeDefaultTolerance);
      KvGeVector2d plane(d[k].dotProduct(du), d[k].dotProduct(dv));
      plane.normalize();
      w[k] = KvGePoint2d(plane.x, plane.y);
    }
    // The loop turns back on itself at the crossing.
    if (std::fabs(w[0].x + w[1].x) <= t2 && std::fabs(w[0].y + w[1].y) <= t2) return kInside;
    const double w0 = bestPass == 0 ? w[0].x : w[0].y;
    const double w1 = bestPass == 0 ? w[1].x : w[1].y;
    const int32_t e = bestAbove != (-w0 < w1) ? 1 : 0;
    // d[e] points back against the loop's direction at the crossing. The point lies on the
    // loop's left in parameter space (inside) when, seen along the parametrisation's own
    // orientation du x dv, the turn from the crossing towards the point and d[e] agree with
    // which side of the crossing the point is on. The surface normal's orientation does not
    // enter: a flipped normal flips the sense of the turn and of the comparison alike, so the
    // normal and its reversed flag are both left out rather than cancelled.
    const bool tau = du.cross(dv).dotProduct(dAlong.cross(d[e])) > 0.0;
    if (bestAbove != tau != bestLoopReversed) return kInside;
  }
  return kOutside;
}

bool KvGeRegionIndicator::hasOuterLoop(double t2) const {
  // Each search builds a region per loop and scans it for an inner point, far more than the
  // query itself costs, and the points of one face ask it again and again.
  if (outerLoopRegion_ == region_ && outerLoopT2_ == t2) return outerLoopAnswer_;
  // A region made again over the same loops may know the answer from an indicator before.
  bool answer = false;
  if (!region_->knownOuterLoopAnswer(t2, answer)) {
    answer = findOuterLoop(t2);
    region_->keepOuterLoopAnswer(t2, answer);
  }
  outerLoopRegion_ = region_;
  outerLoopT2_ = t2;
  outerLoopAnswer_ = answer;
  return answer;
}

bool KvGeRegionIndicator::findOuterLoop(double t2) const {
  int32_t loopCount = 0;
  region_->getSurface(loopCount);
  for (int32_t i = 0; i < loopCount; ++i) {
    std::unique_ptr<KvGeRegion> single(kvgeRegionFromLoop(region_, i, false, false));
    if (!single) continue;
    single->enablePointInRegion3d(false);
    // The search and the check walk the same edges; the cache is keyed by the curves' identity,
    // so it lives no longer than the loop's region.
    KvGeRangeExtentsCache boxes;
    KvGeInnerPointGenerator generator;
    generator.setUseAbsoluteWinding(true)
        .setTolerances(KvGeTolerance{0.001, 0.001}, KvGeTolerance{t2, t2})
        .setRegion(single.get())
        .setExtentsCache(&boxes);
    KvGePoint2d point;
    if (!generator.generateInnerPoint(point))
      throw KvError(eGeneralModelingFailure, "Inner point generation failed");
    KvGeRegionIndicator indicator;
    indicator.setRegion(single.get());
    indicator.setTolerance2d(t2);
    indicator.setExtentsCache(&boxes);
    if (indicator.classifyPoint(point) == kInside) return true;
  }
  return false;
}
