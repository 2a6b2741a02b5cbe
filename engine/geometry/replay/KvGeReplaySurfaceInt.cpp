#include "KvGeReplaySurfaceInt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveSurfInt.h"
#include "KvGeSurfSurfInt.h"
#include "KvGeSurface.h"

namespace {

constexpr int32_t kGeSiDeviationSamples = 20;

KvReplay::Verdict geSiFail(const char16_t* message) { return {false, KvString(message)}; }

const KvGeCurve3d* geSiCurve3d(const KvGeReplayEntityRef& o) {
  return o.kind() == KvGeReplayEntityRef::kCurve3d ? static_cast<const KvGeCurve3d*>(o.entity3d())
                                                   : nullptr;
}
const KvGeSurface* geSiSurface(const KvGeReplayEntityRef& o) {
  return o.kind() == KvGeReplayEntityRef::kSurface ? static_cast<const KvGeSurface*>(o.entity3d())
                                                   : nullptr;
}
const KvGeCurve2d* geSiCurve2d(const KvGeReplayEntityRef* o) {
  return o ? static_cast<const KvGeCurve2d*>(o->entity2d()) : nullptr;
}

// How far the surface's image of the parameter-space curve strays from the 3D curve: the largest
// distance of the images of evenly spaced samples to their closest points on the curve. A curve
// unbounded on a side has no span to sample and gives 0.
double geSiCurveOnSurfaceDeviation(const KvGeCurve3d& curve, const KvGeCurve2d& uvCurve,
                                   const KvGeSurface& surface) {
  KvGeParamInterval range;
  uvCurve.getInterval(range);
  if (!range.boundedBelow || !range.boundedAbove) return 0.0;
  double worst = 0.0;
  for (int32_t k = 0; k < kGeSiDeviationSamples; ++k) {
    const double s = range.lowerBound + (range.upperBound - range.lowerBound) * double(k) /
                                            double(kGeSiDeviationSamples - 1);
    const KvGePoint3d p = surface.evalPoint(uvCurve.evalPoint(s));
    worst = std::max(worst, p.distanceTo(curve.closestPointTo(p, kvgeDefaultTolerance)));
  }
  return worst;
}

}  // namespace

void KvGeReplayCurveSurfInt::run() {
  ranWhole = false;
  const KvGeCurve3d* c = geSiCurve3d(curve);
  const KvGeSurface* s = geSiSurface(surface);
  if (!c || !s) return;
  KvGeCurveSurfInt intersection(*c, *s, tolerance);
  int32_t status = 0;
  const int32_t n = intersection.pointCount(status);
  if (status != 0 || n < 0) return;
  points.reserve(points.size() + size_t(n));
  curveParams.reserve(curveParams.size() + size_t(n));
  surfaceParams.reserve(surfaceParams.size() + size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint3d p = intersection.pointAt(i, status);
    if (status != 0) return;
    double t = 0.0;
    KvGePoint2d uv(0.0, 0.0);
    intersection.paramsAt(i, t, uv, status);
    if (status != 0) return;
    points.push_back(p);
    curveParams.push_back(t);
    surfaceParams.push_back(uv);
  }
  const int32_t m = intersection.overlapCount(status);
  if (status != 0 || m < 0) return;
  overlapCurveInterval.reserve(overlapCurveInterval.size() + size_t(m));
  overlapCurve2d.reserve(overlapCurve2d.size() + size_t(m));
  // The entity numbers its results points first: overlap j sits at n + j.
  for (int32_t j = 0; j < m; ++j) {
    const KvGeParamInterval range = intersection.overlapRangeAt(n + j, status);
    if (status != 0) return;
    overlapCurveInterval.push_back(range);
    KvGeCurve2d* uvCurve = intersection.takeOverlapCurve2d(n + j, status);
    if (status != 0) {
      delete uvCurve;
      return;
    }
    addOverlapCurve2d(uvCurve, true);
  }
  ranWhole = true;
}

KvReplay::Verdict KvGeReplayCurveSurfInt::validate() {
  const KvGeTolerance& tol = tolerance;
  if (tol.equalVector < 0.0 || tol.equalPoint < 0.0) return geSiFail(u"Negative tolerance");
  const KvGeCurve3d* c = geSiCurve3d(curve);
  const KvGeSurface* s = geSiSurface(surface);
  if (!c || !s) return geSiFail(u"NULL input geometry");
  if (curveParams.size() != points.size() || surfaceParams.size() != points.size())
    return geSiFail(u"Wrong number of intersection parameters");
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint3d& p = points[i];
    // A record's parameters are outside input: one that is not finite matches no point, and the
    // analytic curves and surfaces refuse to evaluate it.
    if (!std::isfinite(curveParams[i]) || !p.isEqualTo(c->evalPoint(curveParams[i]), tol))
      return geSiFail(u"Intersection point doesn't match with curve parameter");
    if (!std::isfinite(surfaceParams[i].x) || !std::isfinite(surfaceParams[i].y) ||
        !p.isEqualTo(s->evalPoint(surfaceParams[i]), tol))
      return geSiFail(u"Intersection point doesn't match with surface parameter");
    if (!c->isOn(p, tol)) return geSiFail(u"Intersection point doesn't lie on curve");
    if (!s->isOn(p, tol)) return geSiFail(u"Intersection point doesn't lie on surface");
  }
  if (overlapCurve2d.size() != overlapCurveInterval.size())
    return geSiFail(u"Wrong number of overlap parameters");
  for (size_t j = 0; j < overlapCurve2d.size(); ++j) {
    const KvGeParamInterval& range = overlapCurveInterval[j];
    const KvGeCurve2d* uvCurve = geSiCurve2d(overlapCurve2d[j].get());
    if (!uvCurve) return geSiFail(u"NULL 2d intersection curve");
    KvGePoint2d uv;
    if (uvCurve->startPointIfBounded(uv)) {
      if (!range.boundedBelow || !c->evalPoint(range.lowerBound).isEqualTo(s->evalPoint(uv), tol))
        return geSiFail(
            u"Start point of 2d intersection curve doesn't match 3d start point of the overlap");
    } else if (range.boundedBelow) {
      return geSiFail(u"No start point for 2d intersection curve");
    }
    if (uvCurve->endPointIfBounded(uv)) {
      if (!range.boundedAbove || !c->evalPoint(range.upperBound).isEqualTo(s->evalPoint(uv), tol))
        return geSiFail(
            u"End point of 2d intersection curve doesn't match 3d end point of the overlap");
    } else if (range.boundedAbove) {
      return geSiFail(u"No end point for 2d intersection curve");
    }
    const double d = geSiCurveOnSurfaceDeviation(*c, *uvCurve, *s);
    if (!kvgeWithinTol(d, tol.equalPoint))
      return geSiFail(u"2d intersection curve doesn't match the 3d curve");
  }
  return {true, KvString()};
}

namespace {

// One side of an intersection curve: the parameter-space curve must start and end where the 3D
// curve does, and trace it in between.
KvReplay::Verdict geSiCheckCurveSide(const KvGeCurve3d& curve, const KvGeCurve2d* uvCurve,
                                     const KvGeSurface& surface, const KvGeTolerance& tol) {
  if (!uvCurve) return geSiFail(u"NULL 2d intersection curve");
  KvGeParamInterval range;
  curve.getInterval(range);
  KvGePoint2d uv;
  bool ends = false;
  if (uvCurve->startPointIfBounded(uv))
    ends = range.boundedBelow &&
           curve.evalPoint(range.lowerBound).isEqualTo(surface.evalPoint(uv), tol);
  else
    ends = !range.boundedBelow;
  if (!ends) return geSiFail(u"Beginnings of the 2d and 3d curves doesn't match!");
  if (uvCurve->endPointIfBounded(uv))
    ends = range.boundedAbove &&
           curve.evalPoint(range.upperBound).isEqualTo(surface.evalPoint(uv), tol);
  else
    ends = !range.boundedAbove;
  if (!ends) return geSiFail(u"Ends of the 2d and 3d curves doesn't match!");
  const double d = geSiCurveOnSurfaceDeviation(curve, *uvCurve, surface);
  if (!kvgeWithinTol(d, tol.equalPoint))
    return geSiFail(u"Sample point of the 2d and 3d curves doesn't match");
  return {true, KvString()};
}

}  // namespace

void KvGeReplaySurfSurfInt::run() {
  ranWhole = false;
  const KvGeSurface* s1 = geSiSurface(surface1);
  const KvGeSurface* s2 = geSiSurface(surface2);
  if (!s1 || !s2) return;
  KvGeSurfSurfInt intersection(*s1, *s2, tolerance);
  int32_t status = 0;
  const int32_t n = intersection.pointCount(status);
  if (status != 0 || n < 0) return;
  points.reserve(points.size() + size_t(n));
  surface1Params.reserve(surface1Params.size() + size_t(n));
  surface2Params.reserve(surface2Params.size() + size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint3d p = intersection.pointAt(i, status);
    if (status != 0) return;
    KvGePoint2d uv1(0.0, 0.0), uv2(0.0, 0.0);
    intersection.pointParamsAt(i, uv1, uv2, status);
    if (status != 0) return;
    points.push_back(p);
    surface1Params.push_back(uv1);
    surface2Params.push_back(uv2);
  }
  const int32_t m = intersection.curveCount(status);
  if (status != 0 || m < 0) return;
  intCurve3d.reserve(intCurve3d.size() + size_t(m));
  intCurve2d1.reserve(intCurve2d1.size() + size_t(m));
  intCurve2d2.reserve(intCurve2d2.size() + size_t(m));
  // The entity numbers its results points first: curve j sits at n + j.
  for (int32_t j = 0; j < m; ++j) {
    std::unique_ptr<KvGeCurve3d> curve(intersection.takeIntCurve3d(n + j, status));
    if (status != 0) return;
    addIntCurve3d(curve.release(), true);
    for (const bool onFirst : {true, false}) {
      std::unique_ptr<KvGeCurve2d> uvCurve(intersection.takeIntCurve2d(n + j, onFirst, status));
      if (status != 0) return;
      addIntCurve2d(onFirst, uvCurve.release(), true);
    }
  }
  haveOverlap = intersection.haveOverlap(status);
  if (status != 0) return;
  ranWhole = true;
}

KvReplay::Verdict KvGeReplaySurfSurfInt::validate() {
  const KvGeTolerance& tol = tolerance;
  if (tol.equalVector < 0.0 || tol.equalPoint < 0.0) return geSiFail(u"Negative tolerance");
  const KvGeSurface* s1 = geSiSurface(surface1);
  const KvGeSurface* s2 = geSiSurface(surface2);
  if (!s1 || !s2) return geSiFail(u"NULL input geometry");
  // Entries are read by position across the arrays: a short one gives a verdict, not an index
  // error, as validation of a hostile record must not raise.
  if (surface1Params.size() != points.size() || surface2Params.size() != points.size())
    return geSiFail(u"Wrong number of intersection parameters");
  if (intCurve2d1.size() != intCurve3d.size() || intCurve2d2.size() != intCurve3d.size())
    return geSiFail(u"Wrong number of intersection curves");
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint3d& p = points[i];
    if (!s1->isOn(p, tol)) return geSiFail(u"Point doesn't lie on 1 surface");
    if (!s2->isOn(p, tol)) return geSiFail(u"Point doesn't lie on 2 surface");
    if (!p.isEqualTo(s1->evalPoint(surface1Params[i]), tol))
      return geSiFail(u"Intersection point doesn't match with 1 surface parameter");
    if (!p.isEqualTo(s2->evalPoint(surface2Params[i]), tol))
      return geSiFail(u"Intersection point doesn't match with 2 surface parameter");
  }
  for (size_t j = 0; j < intCurve3d.size(); ++j) {
    const KvGeCurve3d* c = intCurve3d[j] ? geSiCurve3d(*intCurve3d[j]) : nullptr;
    if (!c) return geSiFail(u"NULL 3d intersection curve");
    KvReplay::Verdict v = geSiCheckCurveSide(*c, geSiCurve2d(intCurve2d1[j].get()), *s1, tol);
    if (!v.ok) return v;
    v = geSiCheckCurveSide(*c, geSiCurve2d(intCurve2d2[j].get()), *s2, tol);
    if (!v.ok) return v;
  }
  return {true, KvString()};
}
