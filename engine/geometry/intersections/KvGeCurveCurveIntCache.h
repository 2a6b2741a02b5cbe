#ifndef KV_GE_CURVE_CURVE_INT_CACHE_H
#define KV_GE_CURVE_CURVE_INT_CACHE_H

#include <algorithm>
#include <cstdint>
#include <utility>

#include "KvArray.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEdgeCurve.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

// The input and the cached answer of a curve-curve intersection entity, shared by the 3D and
// the 2D entity: Curve is KvGeCurve3d or KvGeCurve2d and Point its point type. The curves are
// referred to, never owned or copied. The answer is computed by the entity on the first query
// that needs it and kept until new input arrives; copies share the three arrays until one of
// them writes.
template <class Curve, class Point>
class KvGeCurveCurveIntCache {
 public:
  struct PointRecord {
    Point point;
    double param1 = 0.0;
    double param2 = 0.0;
  };

  // New input drops an answer; an entity not computed keeps its (empty) arrays.
  void set(const Curve* c1, const Curve* c2, const KvGeParamInterval& r1,
           const KvGeParamInterval& r2, const KvGeTolerance& tol) {
    curve1 = c1;
    curve2 = c2;
    range1 = r1;
    range2 = r2;
    tolerance = tol;
    if (computed) {
      points.clear();
      overlapCurve1Interval.clear();
      overlapCurve2Interval.clear();
      computed = false;
    }
  }

  // Each curve's own interval is its range.
  void setWholeCurves(const Curve* c1, const Curve* c2, const KvGeTolerance& tol) {
    KvGeParamInterval r1, r2;
    if (c1) c1->getInterval(r1);
    if (c2) c2->getInterval(r2);
    set(c1, c2, r1, r2, tol);
  }

  // The copy constructor's form: the source's input, and its answer shared when it has one.
  void copyFrom(const KvGeCurveCurveIntCache& source) {
    set(source.curve1, source.curve2, source.range1, source.range2, source.tolerance);
    if (source.computed) {
      computed = true;
      points = source.points;
      overlapCurve1Interval = source.overlapCurve1Interval;
      overlapCurve2Interval = source.overlapCurve2Interval;
    }
  }

  bool validIndex(int32_t index, int32_t count) const { return index >= 0 && index < count; }
  int32_t pointCount() const { return computed ? points.length() : 0; }
  int32_t overlapCount() const { return computed ? overlapCurve1Interval.length() : 0; }
  // Null for a bad index or while nothing is computed.
  const PointRecord* pointRecord(int32_t index) const {
    return computed && validIndex(index, points.length()) ? &points[index] : nullptr;
  }

  void swapCurves() {
    std::swap(curve1, curve2);
    std::swap(range1, range2);
    if (!computed) return;
    // The points stay where they were computed, on the curve that was the first one.
    for (PointRecord *r = points.beginWritable(), *end = points.endWritable(); r != end; ++r)
      std::swap(r->param1, r->param2);
    std::swap(overlapCurve1Interval, overlapCurve2Interval);
  }

  // Sorting never computes; equal parameters end in no defined order.
  void sortPointsByParam(bool byFirst) {
    if (!computed || points.isEmpty()) return;
    if (byFirst)
      std::sort(points.beginWritable(), points.endWritable(),
                [](const PointRecord& a, const PointRecord& b) { return a.param1 < b.param1; });
    else
      std::sort(points.beginWritable(), points.endWritable(),
                [](const PointRecord& a, const PointRecord& b) { return a.param2 < b.param2; });
  }

  // Runs the intersector once for the current input (nothing without both curves) and keeps its
  // answer. A failed run goes to the error handler with eGeneralModelingFailure: the default
  // handler throws and nothing is kept, so the next query tries again; a handler that returns
  // lets the answer be whatever the intersector found. Scope is the replay scope of the
  // entity's operator (KvGeReplayScope), which makeOp builds when the call of family is
  // recorded.
  template <class Intersector, class Scope, class Factory>
  void compute(const char* family, Factory&& makeOp) const {
    if (computed || !curve1 || !curve2) return;
    Scope scope(family, nullptr, std::forward<Factory>(makeOp));
    KvArray<PointRecord> foundPoints;
    KvArray<KvGeParamInterval> found1, found2;
    {
      Intersector intersector;
      intersector.setTolerance(tolerance);
      // Points at the ends of an overlap are part of the overlap, and a self-crossing curve's
      // crossings inside a stretch it shares with the other are points of their own.
      intersector.setSkipEndPointsFromResult(true);
      intersector.setDetectSelfIntersections(true);
      intersector.setCurve(0, curve1, intersectorRange(range1), true);
      intersector.setCurve(1, curve2, intersectorRange(range2), true);
      if (!intersector.run()) kvgeErrorHandler(eGeneralModelingFailure);
      for (const KvGeCurvesIntersection& r : intersector.results()) {
        if (r.isOverlap) {
          found1.pushBack(overlapInterval(r.range0));
          found2.pushBack(overlapInterval(r.range1));
        } else {
          foundPoints.pushBack({curve1->evalPoint(r.param0), r.param0, r.param1});
        }
      }
    }
    points = std::move(foundPoints);
    overlapCurve1Interval = std::move(found1);
    overlapCurve2Interval = std::move(found2);
    computed = true;
    if (auto* op = scope.op()) {
      for (const PointRecord& r : points) {
        op->points.push_back(r.point);
        op->curve1Params.push_back(r.param1);
        op->curve2Params.push_back(r.param2);
      }
      op->overlapCurve1Interval.assign(overlapCurve1Interval.begin(), overlapCurve1Interval.end());
      op->overlapCurve2Interval.assign(overlapCurve2Interval.begin(), overlapCurve2Interval.end());
    }
    scope.end();
  }

  // A cached overlap range: a bound beyond 1e99 in size is an open side, and the range is
  // compared at the entity's point tolerance.
  KvGeParamInterval overlapInterval(const KvGeRange& range) const {
    const double bounds[2] = {range.lowerBound, range.upperBound};
    KvGeParamInterval interval = kvgeIntervalFromBounds(bounds);
    interval.tolerance = tolerance.equalPoint;
    return interval;
  }

  // The pair the intersector takes unchanged: an open side is -1e100 or 1e100.
  static KvGeRange intersectorRange(const KvGeParamInterval& range) {
    return {range.boundedBelow ? range.lowerBound : -1e100,
            range.boundedAbove ? range.upperBound : 1e100};
  }

  const Curve* curve1 = nullptr;
  const Curve* curve2 = nullptr;
  KvGeParamInterval range1;
  KvGeParamInterval range2;
  KvGeTolerance tolerance{1e-10, 1e-10};
  // The queries are const; the answer is filled on the first one that needs it.
  mutable bool computed = false;
  mutable KvArray<PointRecord> points;
  mutable KvArray<KvGeParamInterval> overlapCurve1Interval;
  mutable KvArray<KvGeParamInterval> overlapCurve2Interval;
};

#endif  // KV_GE_CURVE_CURVE_INT_CACHE_H
