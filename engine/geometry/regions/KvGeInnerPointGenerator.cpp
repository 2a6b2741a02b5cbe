#include "KvGeInnerPointGenerator.h"

#include <cmath>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeRangeExtentsCache.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeParamInterval.h"
#include "KvGeParamSpanSet.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeVector2d.h"
#include "KvTimelineTracer.h"

namespace {

constexpr const char* kFunction = "KvGeInnerPointGenerator::generateInnerPoint";

// Beyond this a number is an unbounded side or garbage; the scan's arithmetic would overflow.
bool isUsable(double value) { return std::fabs(value) <= 1e99; }
bool isUsable(const KvGePoint2d& p) { return isUsable(p.x) && isUsable(p.y); }

void checkTolerance(const KvGeTolerance& tol, const char* which) {
  if (!(tol.equalPoint >= 0.0 && tol.equalVector >= 0.0 && isUsable(tol.equalPoint) &&
        isUsable(tol.equalVector)))
    throw KvError(eInvalidInput, "%s: %s is negative or not finite", kFunction, which);
}

struct ScanEdge {
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range;
  KvGeVector2d offset;
  KvGeExtents2d box;
};

struct ScanLoop {
  KvGeExtents2d box;
  std::vector<ScanEdge> edges;
};

void grow(KvGeExtents2d& box, const KvGeExtents2d& by) {
  if (!by.isValidExtents()) return;
  box.include(by.minPoint);
  box.include(by.maxPoint);
}

// Whether the segment from s to e comes within tol of the box. The slab test alone sets no
// condition along an axis the segment does not move in, which would let every axis-parallel scan
// line through every box; that axis is held to the box here, and the slab range to the segment.
bool segmentMeetsBox(const KvGePoint2d& s, const KvGePoint2d& e, const KvGeExtents2d& box,
                     const KvGeTolerance& tol) {
  if (!box.isValidExtents()) return false;
  const KvGePoint2d lo(box.minPoint.x - tol.equalPoint, box.minPoint.y - tol.equalPoint);
  const KvGePoint2d hi(box.maxPoint.x + tol.equalPoint, box.maxPoint.y + tol.equalPoint);
  const KvGeVector2d d = e - s;
  if (std::fabs(d.x) < tol.equalVector && (s.x < lo.x || s.x > hi.x)) return false;
  if (std::fabs(d.y) < tol.equalVector && (s.y < lo.y || s.y > hi.y)) return false;
  KvGeRange range;
  if (!kvgeClipLineByBox2d(s, d, lo, hi, tol.equalVector, &range)) return false;
  return range.upperBound >= 0.0 && range.lowerBound <= 1.0;
}

}  // namespace

bool KvGeInnerPointGenerator::generateInnerPoint(KvGePoint2d& point, AcceptFunc accept,
                                                 void* userData, bool fast, double* windingOut,
                                                 bool tryHint) const {
  TimelineScope scope("generateInnerPoint");
  steps_ = 0;
  budgetSpent_ = false;
  if (!region_) throw KvError(eInvalidInput, "%s: region is not set", kFunction);
  checkTolerance(tolerance2d_, "2d tolerance");
  checkTolerance(tolerance_, "tolerance");
  if (fast && tryHint && !isUsable(point))
    throw KvError(eInvalidInput, "%s: hint is not finite", kFunction);

  // Every candidate's winding walks all the edges again: without a cache of the caller's, one
  // for this call keeps each edge's box from being sampled anew per candidate.
  KvGeRangeExtentsCache ownCache;
  KvGeRangeExtentsCache* const cache = extentsCache_ ? extentsCache_ : &ownCache;
  KvGeRegionIndicator indicator;
  indicator.setRegion(region_);
  indicator.setTolerance2d(tolerance_.equalPoint);
  indicator.setExtentsCache(cache);
  if (region_->isPointInRegion3dEnabled()) indicator.setTolerance(tolerance2d_);

  // The winding value of p when p is an acceptable inner point.
  auto innerWinding = [&](const KvGePoint2d& p, double& w) {
    bool onBoundary = false;
    w = indicator.windingValue(p, onBoundary);
    if (onBoundary || !((useAbsoluteWinding_ ? std::fabs(w) : w) > 0.5)) return false;
    return !accept || accept(p, userData);
  };
  auto answer = [&](const KvGePoint2d& p, double w, const char* outcome) {
    point = p;
    if (windingOut) *windingOut = w;
    scope.message(outcome);
    return true;
  };

  int32_t loopCount = 0;
  region_->getSurface(loopCount);

  if (fast) {
    double w = 0.0;
    if (tryHint && innerWinding(point, w)) return answer(point, w, "success (hint)");
    if (loopCount > 0) {
      const KvGeLoopHandle loop = region_->getLoop(0);
      bool loopReversed = false;
      int32_t edgeCount = 0;
      region_->getLoopProps(loop, loopReversed, edgeCount);
      if (edgeCount > 0) {
        const KvGeCurve2d* curve = nullptr;
        KvGeRange range;
        bool reversed = false;
        KvGeVector2d offset;
        region_->getCurveProps2d(loop, 0, curve, range, reversed, offset);
        if (curve) {
          // An edge left without a range (the 1e100 / -1e100 sentinels) has no middle on its
          // curve to step off from; it is refused rather than evaluated at 0.
          if (!(isUsable(range.lowerBound) && isUsable(range.upperBound)))
            throw KvError(eInvalidInput, "%s: edge range is not finite", kFunction);
          if (loopReversed) reversed = !reversed;
          KvGeVector2d d;
          KvGePoint2d p;
          curve->evaluate(p, 0.5 * (range.lowerBound + range.upperBound), 1, &d);
          if (reversed) d = -d;
          // unitCopy raises eInvalidInput for a zero tangent.
          const KvGeVector2d n = KvGeVector2d(-d.y, d.x).unitCopy(tolerance_.equalVector);
          const double h = 100.0 * tolerance_.equalPoint;
          for (const KvGePoint2d& candidate : {p + n * h, p - n * h})
            if (isUsable(candidate) && innerWinding(candidate, w))
              return answer(candidate, w, "success (fast-center)");
        }
      }
    }
  }

  // Boxes of every edge and loop, once per call: each scan segment tests them before it
  // intersects any curve.
  std::vector<ScanLoop> loops(size_t(loopCount < 0 ? 0 : loopCount));
  KvGeExtents2d regionBox;
  for (int32_t i = 0; i < loopCount; ++i) {
    const KvGeLoopHandle loop = region_->getLoop(i);
    bool loopReversed = false;
    int32_t edgeCount = 0;
    region_->getLoopProps(loop, loopReversed, edgeCount);
    ScanLoop& scanLoop = loops[size_t(i)];
    scanLoop.edges.resize(size_t(edgeCount < 0 ? 0 : edgeCount));
    for (int32_t j = 0; j < edgeCount; ++j) {
      ScanEdge& edge = scanLoop.edges[size_t(j)];
      bool reversed = false;
      region_->getCurveProps2d(loop, j, edge.curve, edge.range, reversed, edge.offset);
      if (!edge.curve) return false;
      if (!(isUsable(edge.range.lowerBound) && isUsable(edge.range.upperBound) &&
            isUsable(edge.offset.x) && isUsable(edge.offset.y)))
        throw KvError(eInvalidInput, "%s: edge range or displacement is not finite", kFunction);
      edge.box = cache->extentsFor(*edge.curve, edge.range.lowerBound, edge.range.upperBound);
      if (edge.box.isValidExtents()) {
        if (!(isUsable(edge.box.minPoint) && isUsable(edge.box.maxPoint)))
          throw KvError(eInvalidInput, "%s: edge extents are not finite", kFunction);
        edge.box.minPoint += edge.offset;
        edge.box.maxPoint += edge.offset;
      }
      if (j == 0)
        scanLoop.box = edge.box;
      else
        grow(scanLoop.box, edge.box);
    }
    grow(regionBox, scanLoop.box);
  }

  const KvGePoint2d c(0.5 * (regionBox.minPoint.x + regionBox.maxPoint.x),
                      0.5 * (regionBox.minPoint.y + regionBox.maxPoint.y));
  const double dx = regionBox.maxPoint.x - regionBox.minPoint.x;
  const double dy = regionBox.maxPoint.y - regionBox.minPoint.y;
  if (std::fabs(dx) <= tolerance_.equalPoint || std::fabs(dy) <= tolerance_.equalPoint)
    return answer(c, 0.5, "success (tiny)");

  KvGeCurvePairIntersector2d intersector;
  intersector.setTolerance(tolerance2d_);
  KvGeParamSpanSet spanSet;
  KvArray<KvGeRange> spans;
  std::vector<KvGePoint2d> candidates;
  std::vector<double> windings;

  for (int n = 1; n <= kMaxLevels; ++n) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 1; k <= n; ++k) {
        KvGePoint2d s, e;
        if (pass == 0) {
          const double x = (c.x - dx / 2) + k * dx / (n + 1);
          s = KvGePoint2d(x, c.y - dy);
          e = KvGePoint2d(x, c.y + dy);
        } else {
          const double y = (c.y - dy / 2) + k * dy / (n + 1);
          s = KvGePoint2d(c.x - dx, y);
          e = KvGePoint2d(c.x + dx, y);
        }
        spanSet.init({0.0, 1.0}, tolerance2d_.equalPoint);
        for (const ScanLoop& scanLoop : loops) {
          if (!segmentMeetsBox(s, e, scanLoop.box, tolerance_)) continue;
          for (const ScanEdge& edge : scanLoop.edges) {
            if (!segmentMeetsBox(s, e, edge.box, tolerance_)) continue;
            const KvGeLineSeg2d segment(s - edge.offset, e - edge.offset);
            intersector.setCurve(0, &segment, {0.0, 1.0}, true);
            intersector.setCurve(1, edge.curve, edge.range, true);
            intersector.run();
            steps_ += intersector.genericStepCount();
            if (steps_ > stepBudget_) {
              budgetSpent_ = true;
              scope.message("fail (budget)");
              return false;
            }
            for (const KvGeCurvesIntersection& x : intersector.results()) {
              if (x.isOverlap)
                spanSet.addRange(x.range0.lowerBound, x.range0.upperBound);
              else
                spanSet.addParam(x.param0);
            }
          }
        }
        spanSet.finish(spans);
        for (const KvGeRange& span : spans) {
          const double t = 0.5 * (span.lowerBound + span.upperBound);
          const KvGePoint2d v = s + (e - s) * t;
          double w = 0.0;
          if (!innerWinding(v, w)) continue;
          if (fast) return answer(v, w, "success (fast-generic)");
          candidates.push_back(v);
          windings.push_back(w);
        }
      }
    }
    if (!candidates.empty()) {
      size_t best = 0;
      double bestDistance = 1e300;
      for (size_t i = 0; i < candidates.size(); ++i) {
        const double d = candidates[i].distanceTo(c);
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      // The winding of the point answered, not of the last candidate met.
      return answer(candidates[best], windings[best], "success (generic)");
    }
  }
  scope.message("fail (depth)");
  return false;
}
