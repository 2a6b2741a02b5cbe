#include "KvMdIntersectionGraphValidator.h"

#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdShellOrientation.h"

namespace {

KvGeParamInterval rangeInterval(const KvMdIntersectionCurve& curve) {
  return kvgeIntervalFromBounds(curve.range);
}

double lowerEnd(const KvGeParamInterval& range) {
  return range.boundedBelow ? range.lowerBound : -1e100;
}

double upperEnd(const KvGeParamInterval& range) {
  return range.boundedAbove ? range.upperBound : 1e100;
}

// Strict comparisons: a NaN distance fails.
bool kvmdPointOnCurveAwayFromEnds(const KvGePoint3d& point, const KvGeCurve3d& curve,
                                  const KvGeParamInterval& range, double tolPt) {
  const KvGeTolerance tol{tolPt, tolPt};
  const KvGeParamOfOptions options{0, &range};
  const double s = kvgeCurveParamOf(curve, point, tol, &options);
  if (!(point.distanceTo(curve.evalPoint(s)) < tolPt)) return false;
  return point.distanceTo(curve.evalPoint(lowerEnd(range))) > tolPt &&
         point.distanceTo(curve.evalPoint(upperEnd(range))) > tolPt;
}

// All three quarter points of one curve's range lie on the other, away from its ends, in one
// direction or the other.
bool kvmdCurvesDuplicate(const KvMdIntersectionCurve& a, const KvMdIntersectionCurve& b,
                         double tolPt) {
  const KvMdIntersectionCurve* pairs[2][2] = {{&a, &b}, {&b, &a}};
  for (const auto& pair : pairs) {
    const KvMdIntersectionCurve& sampled = *pair[0];
    const KvMdIntersectionCurve& tested = *pair[1];
    const KvGeParamInterval testedRange = rangeInterval(tested);
    int32_t on = 0;
    for (int32_t q = 1; q <= 3; ++q) {
      const double t = (1.0 - q / 4.0) * sampled.range[0] + (q / 4.0) * sampled.range[1];
      if (kvmdPointOnCurveAwayFromEnds(sampled.curve3d->evalPoint(t), *tested.curve3d, testedRange,
                                       tolPt))
        ++on;
    }
    if (on == 3) return true;
  }
  return false;
}

// A box around a curve over its range, padded past the tolerance by far more than the sampled
// extents can fall short of the curve; invalid for an unbounded range or a box that is not finite,
// which every test then takes as overlapping.
struct PaddedBox {
  bool valid = false;
  KvGePoint3d low, high;

  // A point that is not finite is held, so its test still runs and reports it.
  bool holds(const KvGePoint3d& p) const {
    return !valid || !(p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y || p.z < low.z ||
                       p.z > high.z);
  }
  bool meets(const PaddedBox& other) const {
    return !valid || !other.valid ||
           (low.x <= other.high.x && other.low.x <= high.x && low.y <= other.high.y &&
            other.low.y <= high.y && low.z <= other.high.z && other.low.z <= high.z);
  }
};

PaddedBox paddedBoxOf(const KvMdIntersectionCurve& curve, double tolPt) {
  PaddedBox box;
  const KvGeParamInterval range = rangeInterval(curve);
  if (!curve.curve3d || !range.isBounded()) return box;
  KvGeExtents3d extents;
  try {
    extents = curve.curve3d->calcExtents(&range);
  } catch (const KvError&) {
    return box;  // the tests themselves meet the curve's fault
  }
  if (!extents.isValidExtents()) return box;
  const KvGeVector3d size = extents.maxPoint - extents.minPoint;
  const double pad = tolPt + 1e-4 + 1e-3 * size.length();
  if (!std::isfinite(pad)) return box;
  const KvGeVector3d grow(pad, pad, pad);
  box.low = extents.minPoint - grow;
  box.high = extents.maxPoint + grow;
  box.valid = true;
  return box;
}

}  // namespace

void KvMdIntersectionGraphValidator::checkCollisions() {
  const KvMdIntersectionGraph& graph = *graph_;
  const KvGeTolerance& tol = options_.tol3d;
  const double tolPt = tol.equalPoint;
  const int32_t pointCount = graph.pointElementCount();
  const int32_t curveCount = graph.curveElementCount();

  for (int32_t i = 0; i < pointCount; ++i)
    for (int32_t j = i + 1; j < pointCount; ++j) {
      KvMdIntersectionPoint* p = graph.pointElement(i);
      KvMdIntersectionPoint* q = graph.pointElement(j);
      const double d = p->position.distanceTo(q->position);
      if (!(d > tolPt))
        report({p, q}, "p%d collides with p%d with distance %0.5g < %0.5g", i, j, d, tolPt);
    }

  // Every point is tested against every curve and every curve against every other: the boxes
  // spare the closest-point and intersection searches for the pairs far apart.
  std::vector<PaddedBox> boxes(size_t(curveCount < 0 ? 0 : curveCount));
  for (int32_t k = 0; k < curveCount; ++k)
    boxes[size_t(k)] = paddedBoxOf(*graph.curveElement(k), tolPt);

  for (int32_t k = 0; k < curveCount; ++k) {
    KvMdIntersectionCurve* c = graph.curveElement(k);
    // A curve without geometry is the structure checks' finding; there is nothing to measure.
    if (!c->curve3d) continue;
    const KvGeParamInterval range = rangeInterval(*c);
    const KvGeParamOfOptions options{0, &range};
    for (int32_t i = 0; i < pointCount; ++i) {
      KvMdIntersectionPoint* p = graph.pointElement(i);
      if (!options_.checkIsolatedIntersectionPoints && p->incident.isEmpty()) continue;
      if (p == c->endpoints[0] || p == c->endpoints[1]) continue;
      if (!boxes[size_t(k)].holds(p->position)) continue;
      const double s = kvgeCurveParamOf(*c->curve3d, p->position, tol, &options);
      const double d = p->position.distanceTo(c->curve3d->evalPoint(s));
      if (!(d > tolPt))
        report({p, c}, "p%d collides with c%d at %0.5g in [%0.5g; %0.5g]", i, k, s, c->range[0],
               c->range[1]);
    }
  }

  for (int32_t i = 0; i < curveCount; ++i) {
    KvMdIntersectionCurve* ci = graph.curveElement(i);
    if (!ci->curve3d) continue;
    for (int32_t j = 0; j < i; ++j) {
      KvMdIntersectionCurve* cj = graph.curveElement(j);
      if (!cj->curve3d) continue;
      const bool sameEnds =
          (cj->endpoints[0] == ci->endpoints[0] && cj->endpoints[1] == ci->endpoints[1]) ||
          (cj->endpoints[1] == ci->endpoints[0] && cj->endpoints[0] == ci->endpoints[1]);
      if (sameEnds && kvmdCurvesDuplicate(*ci, *cj, tolPt)) {
        report({ci, cj}, "curve%d duplicates %d", i, j);
        continue;
      }
      if (!boxes[size_t(i)].meets(boxes[size_t(j)])) continue;
      KvArray<KvGePoint3d> meetings;
      if (kvmdCurvesIntersect(*ci->curve3d, rangeInterval(*ci), *cj->curve3d, rangeInterval(*cj),
                              tol, meetings, true))
        report({ci, cj}, "curve%d intersects with curve%d", i, j);
    }
  }
}
