#include "KvGeCurveDeviation.h"

#include <cmath>
#include <memory>
#include <vector>

#include "KvGeCompositeCurveNurbs.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"

namespace {

constexpr double kUnbounded = KvGeParamInterval::kUnboundedParam;

double lowerOf(const KvGeParamInterval& range) {
  return range.boundedBelow ? range.lowerBound : -kUnbounded;
}

double upperOf(const KvGeParamInterval& range) {
  return range.boundedAbove ? range.upperBound : kUnbounded;
}

// The polyline through the curve's samples over the range, as a curve of its own parameters
// (a degree-1 spline whose knots are the sample parameters).
std::unique_ptr<KvGeNurbCurve3d> samplePolyline(const KvGeCurve3d& curve,
                                                const KvGeParamInterval& range) {
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  curve.getSamplePoints(range.lowerBound, range.upperBound, 0.0, points, &params);
  KvArray<KvGePoint3d> kept;
  KvArray<double> knots;
  for (int32_t i = 0; i < points.length() && i < params.length(); ++i) {
    if (!knots.isEmpty() && params[i] <= knots.last()) continue;
    if (knots.isEmpty()) knots.append(params[i]);
    knots.append(params[i]);
    kept.append(points[i]);
  }
  if (kept.length() < 2) return nullptr;
  knots.append(knots.last());
  return std::make_unique<KvGeNurbCurve3d>(1, KvGeKnotSequence(knots, 0.0), kept,
                                           KvArray<double>());
}

}  // namespace

double kvgeCurveSurfaceDeviation(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                 KvGePoint3d& curvePoint, KvGePoint3d& surfacePoint,
                                 const KvGeTolerance& tol) {
  KvGeParamInterval range;
  curve.getInterval(range);
  // Sampling needs both ends; an unbounded curve is not handled yet rather than "no deviation".
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"kvgeCurveSurfaceDeviation", curve.kind());
    return 0.0;
  }
  KvArray<KvGePoint3d> samples;
  curve.getSamplePoints(range.lowerBound, range.upperBound, 0.0, samples, nullptr);
  // A NURBS surface projects through its own recorded form. The surface may be a plain
  // KvGeSurface holding a NURBS implementation, so it is copied into a NURBS object (the
  // assignment copies only the implementation) rather than cast.
  std::unique_ptr<KvGeNurbSurface> nurbs;
  if (surface.isOfKind(kNurbSurface)) {
    nurbs = std::make_unique<KvGeNurbSurface>();
    *nurbs = surface;
  }
  double largest = 0.0;
  for (int32_t i = 0; i < samples.length(); ++i) {
    const KvGePoint3d& p = samples[i];
    const KvGePoint2d uv = nurbs ? nurbs->paramOf(p, tol) : surface.parameterOf(p, tol);
    const KvGePoint3d q = surface.evalPoint(uv);
    const double d2 = (p - q).lengthSqrd();
    // The first pair is always reported, so that a curve on the surface names a point too.
    if (i == 0 || d2 > largest) {
      largest = std::max(largest, d2);
      curvePoint = p;
      surfacePoint = q;
    }
  }
  return std::sqrt(largest);
}

double kvgeParamCurveDeviation(const KvGeCurve3d& curve, const KvGeCurve2d& paramCurve,
                               const KvGeSurface& surface, KvGePoint3d& curvePoint,
                               KvGePoint3d& surfacePoint, const KvGeTolerance& tol,
                               const KvGeParamInterval* interval) {
  constexpr int32_t kSamples = 20;
  KvArray<KvGePoint2d> uvs;
  // An interval open on a side has no length to step along (stepping by -1 from a bound that is
  // not there would sample arbitrary parameters), so it samples the curve's own interval instead.
  if (interval && interval->isBounded()) {
    const double lower = interval->lowerBound;
    const double length = interval->upperBound - lower;
    for (int32_t k = 0; k < kSamples; ++k) {
      const double t =
          k == kSamples - 1 ? interval->upperBound : lower + k * length / (kSamples - 1);
      uvs.append(paramCurve.evalPoint(t));
    }
  } else {
    paramCurve.sampleUniform(kSamples, uvs);
    // An unbounded parameter curve has no samples to measure: no deviation can be claimed.
    if (uvs.isEmpty()) {
      kvgeErrorHandler(eInvalidInput);
      return 0.0;
    }
  }
  double largest = 0.0;
  for (int32_t i = 0; i < uvs.length(); ++i) {
    const KvGePoint3d s = surface.evalPoint(uvs[i]);
    const KvGePoint3d c = curve.evalPoint(curve.parameterOf(s, tol));
    const double d2 = (c - s).lengthSqrd();
    if (i == 0 || d2 > largest) {
      largest = std::max(largest, d2);
      curvePoint = c;
      surfacePoint = s;
    }
  }
  return std::sqrt(largest);
}

bool kvgeIntersectCurvesRobust(const KvGeCurve3d& first, const KvGeParamInterval& firstRange,
                               const KvGeCurve3d& second, const KvGeParamInterval& secondRange,
                               const KvGeTolerance& tol, KvArray<KvGePoint3d>& points,
                               bool skipSharedEnds, bool firstOnly) {
  points.clear();
  const KvGeParamInterval ra(lowerOf(firstRange), upperOf(firstRange));
  const KvGeParamInterval rb(lowerOf(secondRange), upperOf(secondRange));
  KvGeCurvePairIntersector intersector;
  intersector.setCurve(0, &first, {ra.lowerBound, ra.upperBound}, false);
  intersector.setCurve(1, &second, {rb.lowerBound, rb.upperBound}, false);
  intersector.setTolerance(tol);
  intersector.setStopAtFirstIntersection(firstOnly);
  const KvGeCurve3d* a = &first;
  std::unique_ptr<KvGeNurbCurve3d> polyA;
  std::unique_ptr<KvGeNurbCurve3d> polyB;
  bool ok = intersector.run();
  if (!ok) {
    // Polylines need both ends of both curves.
    if (!firstRange.isBounded() || !secondRange.isBounded()) return false;
    const KvGeExtents3d boxA = first.calcExtents(&ra);
    const KvGeExtents3d boxB = second.calcExtents(&rb);
    if (boxA.isFartherThan(boxB, tol)) return false;
    polyA = samplePolyline(first, ra);
    polyB = samplePolyline(second, rb);
    if (!polyA || !polyB) return false;
    KvGeParamInterval pa;
    KvGeParamInterval pb;
    polyA->getInterval(pa);
    polyB->getInterval(pb);
    intersector.setCurve(0, polyA.get(), {pa.lowerBound, pa.upperBound}, false);
    intersector.setCurve(1, polyB.get(), {pb.lowerBound, pb.upperBound}, false);
    a = polyA.get();
    ok = intersector.run();
  }
  if (!ok || intersector.results().isEmpty()) return false;
  const KvGePoint3d endsA[2] = {first.evalPoint(ra.lowerBound), first.evalPoint(ra.upperBound)};
  const KvGePoint3d endsB[2] = {second.evalPoint(rb.lowerBound), second.evalPoint(rb.upperBound)};
  bool shared[2];
  for (int i = 0; i < 2; ++i)
    shared[i] = endsA[i].isEqualTo(endsB[0], tol) || endsA[i].isEqualTo(endsB[1], tol);
  for (const KvGeCurvesIntersection& r : intersector.results()) {
    const double t = r.isOverlap ? 0.5 * (r.range0.lowerBound + r.range0.upperBound) : r.param0;
    const KvGePoint3d p = a->evalPoint(t);
    bool skip = false;
    for (const KvGePoint3d& q : points)
      skip = skip || q.isEqualTo(p, tol);
    for (int i = 0; i < 2 && skipSharedEnds; ++i)
      skip = skip || (shared[i] && p.isEqualTo(endsA[i], tol));
    if (skip) continue;
    points.append(p);
    if (firstOnly) break;
  }
  return !points.isEmpty();
}

bool kvgeJoinCurveChain(const KvGeCurve3d* const* curves, int32_t count, KvGeCurve3d*& joined,
                        const KvGeTolerance& tol, bool& flag, int32_t /*reserved*/) {
  joined = nullptr;
  flag = false;
  if (count <= 0 || !curves) return false;
  // The chain becomes one NURBS curve; flag tells that a closed piece stopped the join.
  KvGeNurbCurve3d* nurbs = nullptr;
  const bool ok = kvgeCurveChainToNurbs(curves, count, nurbs, tol, &flag);
  joined = nurbs;
  return ok && joined;
}

bool kvgeCurveSelfIntersections(const KvGeCurve3d* const* curves, int32_t count,
                                const KvGeParamInterval* interval, const KvGeTolerance& tol,
                                KvArray<KvGeSelfIntersection>& results, bool /*unusedFlag*/,
                                bool firstOnly) {
  results.clear();
  if (count <= 0 || !curves) return false;
  const KvGeCurve3d* curve = curves[0];
  std::unique_ptr<KvGeCurve3d> joinedOwner;
  if (count > 1) {
    KvGeCurve3d* joined = nullptr;
    bool flag = false;
    const bool ok = kvgeJoinCurveChain(curves, count, joined, tol, flag, 0);
    joinedOwner.reset(joined);
    if (!ok || !joined) return flag;
    curve = joined;
  }
  if (!curve) return false;
  KvGeParamInterval range;
  if (interval)
    range = *interval;
  else
    curve->getInterval(range);
  KvGeSelfIntersectionFinder finder;
  finder.setCurve(curve, lowerOf(range), upperOf(range));
  finder.setTolerance(tol);
  if (finder.run()) {
    for (const KvGeSelfIntersection& r : finder.results()) {
      results.append(r);
      if (firstOnly) break;
    }
  }
  return !results.isEmpty();
}

bool kvgeCurveSelfIntersectionsOf(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                  const KvGeTolerance& tol, KvArray<KvGeSelfIntersection>& results,
                                  bool unusedFlag, bool firstOnly) {
  const KvGeCurve3d* one = &curve;
  return kvgeCurveSelfIntersections(&one, 1, &interval, tol, results, unusedFlag, firstOnly);
}

bool kvgeCurveChainSelfIntersections(const KvArray<const KvGeCurve3d*>& curves,
                                     KvArray<KvGeSelfIntersection>& results,
                                     const KvGeTolerance& tol) {
  return kvgeCurveSelfIntersections(curves.data(), curves.length(), nullptr, tol, results, false,
                                    false);
}

bool kvgeCurveChainSelfIntersects(const KvArray<const KvGeCurve3d*>& curves,
                                  const KvGeTolerance& tol) {
  KvArray<KvGeSelfIntersection> results;
  return kvgeCurveSelfIntersections(curves.data(), curves.length(), nullptr, tol, results, false,
                                    true);
}
