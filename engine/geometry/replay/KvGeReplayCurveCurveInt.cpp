#include "KvGeReplayCurveCurveInt.h"

#include <cstdint>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveCurveInt2d.h"
#include "KvGeCurveCurveInt3d.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr int32_t kGeCciOverlapSamples = 100;

// What the checks need of one family: its curve and point types and the curve queries.
struct GeCci3d {
  using Curve = KvGeCurve3d;
  using Point = KvGePoint3d;
  static const Curve* curveOf(const KvGeReplayEntityRef& o) {
    return static_cast<const Curve*>(o.entity3d());
  }
  static double paramOf(const Curve& c, const Point& p, const KvGeTolerance& tol) {
    return c.parameterOf(p, tol);
  }
  static bool periodic(const Curve& c, double& period) {
    return kvgeIsCurve3dPeriodic(&c, &period);
  }
};

struct GeCci2d {
  using Curve = KvGeCurve2d;
  using Point = KvGePoint2d;
  static const Curve* curveOf(const KvGeReplayEntityRef& o) {
    return static_cast<const Curve*>(o.entity2d());
  }
  static double paramOf(const Curve& c, const Point& p, const KvGeTolerance& tol) {
    return c.paramOf(p, tol);
  }
  static bool periodic(const Curve& c, double& period) {
    return kvgeIsCurve2dPeriodic(&c, &period);
  }
};

bool geCciOutside(const KvGeParamInterval& range, double t) {
  return (range.boundedBelow && t < range.lowerBound - range.tolerance) ||
         (range.boundedAbove && t > range.upperBound + range.tolerance);
}

// A point whose parameter falls outside the range still stands when it is the curve's point at
// a bounded end of the range.
template <class F>
bool geCciAtBoundedEnd(const typename F::Curve& curve, const KvGeParamInterval& range,
                       const typename F::Point& p, const KvGeTolerance& tol) {
  return (range.boundedBelow && p.isEqualTo(curve.evalPoint(range.lowerBound), tol)) ||
         (range.boundedAbove && p.isEqualTo(curve.evalPoint(range.upperBound), tol));
}

KvReplay::Verdict geCciFail(const char16_t* message) { return {false, KvString(message)}; }

template <class F>
KvReplay::Verdict geCciCheckPoints(const typename F::Curve& curve, const KvGeParamInterval& range,
                                   const std::vector<typename F::Point>& points,
                                   const std::vector<double>& params, const KvGeTolerance& tol) {
  for (size_t i = 0; i < points.size(); ++i) {
    const double t = params[i];
    if (geCciOutside(range, t) && !geCciAtBoundedEnd<F>(curve, range, points[i], tol))
      return geCciFail(u"Intersection parameter is outside of the input range");
    if (!points[i].isEqualTo(curve.evalPoint(t), tol))
      return geCciFail(u"Intersection parameter doesn't match the intersection point");
  }
  return {true, KvString()};
}

template <class F>
KvReplay::Verdict geCciCheckOverlapSide(const typename F::Curve& own,
                                        const KvGeParamInterval& interval,
                                        const KvGeParamInterval& ownRange,
                                        const typename F::Curve& other,
                                        const KvGeParamInterval& otherRange,
                                        const KvGeTolerance& tol) {
  if (interval.boundedBelow && interval.boundedAbove &&
      interval.lowerBound > interval.upperBound + tol.equalPoint)
    return geCciFail(u"Invalid intersection overlap");
  if (!ownRange.contains(interval))
    return geCciFail(u"Intersection overlap is not contained in the input range");
  // An end the overlap leaves open is the curve's own end there; a curve unbounded on that side
  // gives no samples.
  KvGeParamInterval ownInterval;
  own.getInterval(ownInterval);
  double lower = interval.boundedBelow ? interval.lowerBound : ownInterval.lowerBound;
  double upper = interval.boundedAbove ? interval.upperBound : ownInterval.upperBound;
  const bool sampled = (interval.boundedBelow || ownInterval.boundedBelow) &&
                       (interval.boundedAbove || ownInterval.boundedAbove);
  double period = 0.0;
  const bool periodic = F::periodic(other, period) && period > 1e-50;
  for (int32_t k = 0; sampled && k < kGeCciOverlapSamples; ++k) {
    const double s = lower + (upper - lower) * double(k) / double(kGeCciOverlapSamples - 1);
    const typename F::Point sample = own.evalPoint(s);
    double t = F::paramOf(other, sample, tol);
    if (periodic) t = kvgeWrapIntoRange(t, otherRange.lowerBound, otherRange.upperBound, period);
    if (geCciOutside(otherRange, t) && !geCciAtBoundedEnd<F>(other, otherRange, sample, tol))
      return geCciFail(u"Overlap's sample point is not in the input range of another curve");
    if (!sample.isEqualTo(other.evalPoint(t), tol))
      return geCciFail(u"Overlap's sample point is not on another curve");
  }
  return {true, KvString()};
}

template <class F, class Op>
KvReplay::Verdict geCciValidate(const Op& op) {
  const KvGeTolerance& tol = op.tolerance;
  if (tol.equalVector < 0.0 || tol.equalPoint < 0.0) return geCciFail(u"Negative tolerance");
  const typename F::Curve* c1 = F::curveOf(op.curve1);
  const typename F::Curve* c2 = F::curveOf(op.curve2);
  if (!c1 || !c2) return geCciFail(u"NULL input geometry");
  if (op.curve1Params.size() != op.points.size() || op.curve2Params.size() != op.points.size())
    return geCciFail(u"Wrong number of intersection parameters");
  KvReplay::Verdict v = geCciCheckPoints<F>(*c1, op.range1, op.points, op.curve1Params, tol);
  if (!v.ok) return v;
  v = geCciCheckPoints<F>(*c2, op.range2, op.points, op.curve2Params, tol);
  if (!v.ok) return v;
  if (op.overlapCurve2Interval.size() != op.overlapCurve1Interval.size())
    return geCciFail(u"Wrong number of intersection overlaps");
  for (size_t j = 0; j < op.overlapCurve1Interval.size(); ++j) {
    const KvGeParamInterval& i1 = op.overlapCurve1Interval[j];
    const KvGeParamInterval& i2 = op.overlapCurve2Interval[j];
    v = geCciCheckOverlapSide<F>(*c1, i1, op.range1, *c2, op.range2, tol);
    if (!v.ok) return v;
    v = geCciCheckOverlapSide<F>(*c2, i2, op.range2, *c1, op.range1, tol);
    if (!v.ok) return v;
    // An open end of the second overlap has no point, so it is never the match of a bounded end
    // of the first: its stored bound is a leftover value, not a place on the curve.
    const bool i2Bounded = i2.boundedBelow && i2.boundedAbove;
    bool ends = true;
    if (i1.boundedBelow) {
      const typename F::Point a = c1->evalPoint(i1.lowerBound);
      ends = (i2.boundedBelow && a.isEqualTo(c2->evalPoint(i2.lowerBound), tol)) ||
             (i2.boundedAbove && a.isEqualTo(c2->evalPoint(i2.upperBound), tol));
    } else {
      ends = !i2Bounded;
    }
    if (ends && i1.boundedAbove) {
      const typename F::Point b = c1->evalPoint(i1.upperBound);
      ends = (i2.boundedAbove && b.isEqualTo(c2->evalPoint(i2.upperBound), tol)) ||
             (i2.boundedBelow && b.isEqualTo(c2->evalPoint(i2.lowerBound), tol));
    } else if (ends) {
      ends = !i2Bounded;
    }
    if (!ends) return geCciFail(u"Ends of the overlap don't match");
  }
  return {true, KvString()};
}

// Appends the answers of the intersection object to the outputs.
template <class Int, class Op>
void geCciCollect(const Int& intersection, Op& op) {
  const int32_t count = intersection.pointCount();
  op.points.reserve(op.points.size() + size_t(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) {
    double p1 = 0.0, p2 = 0.0;
    op.points.push_back(intersection.pointAt(i));
    intersection.paramsAt(i, p1, p2);
    op.curve1Params.push_back(p1);
    op.curve2Params.push_back(p2);
  }
  for (int32_t j = 0; j < intersection.overlapRangeCount(); ++j) {
    KvGeParamInterval r1, r2;
    intersection.overlapRangesAt(j, r1, r2);
    op.overlapCurve1Interval.push_back(r1);
    op.overlapCurve2Interval.push_back(r2);
  }
}

}  // namespace

void KvGeReplayCurveCurveInt3d::run() {
  const KvGeCurve3d* c1 = GeCci3d::curveOf(curve1);
  const KvGeCurve3d* c2 = GeCci3d::curveOf(curve2);
  if (!c1 || !c2) return;
  const KvGeCurveCurveInt3d intersection(*c1, *c2, range1, range2, planeNormal, tolerance);
  geCciCollect(intersection, *this);
}

KvReplay::Verdict KvGeReplayCurveCurveInt3d::validate() { return geCciValidate<GeCci3d>(*this); }

void KvGeReplayCurveCurveInt2d::run() {
  const KvGeCurve2d* c1 = GeCci2d::curveOf(curve1);
  const KvGeCurve2d* c2 = GeCci2d::curveOf(curve2);
  if (!c1 || !c2) return;
  const KvGeCurveCurveInt2d intersection(*c1, *c2, range1, range2, tolerance);
  geCciCollect(intersection, *this);
}

KvReplay::Verdict KvGeReplayCurveCurveInt2d::validate() { return geCciValidate<GeCci2d>(*this); }
