#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeArcLengthContext.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurveSampling.h"
#include "KvGeExtents3d.h"
#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePosition3d.h"

double KvGeNurbCurve3dImpl::controlPolygonSize() const {
  makeCurrent();
  KvGeExtents3d box;
  for (const KvGePoint3d& p : controlPoints_)
    box.include(p);
  if (!box.isValidExtents()) return 0.0;
  const KvGeVector3d d = box.maxPoint - box.minPoint;
  return std::max({d.x, d.y, d.z});
}

bool KvGeNurbCurve3dImpl::isPlanar(KvGePlane& plane, const KvGeTolerance& tol) const {
  if (!threeD_) {
    plane.set(KvGePoint3d::kOrigin, KvGeVector3d(0, 0, 1));
    return true;
  }
  makeCurrent();
  return kvgeFitPlaneToArray(controlPoints_, plane, tol, true) == KvGe::kOk;
}

bool KvGeNurbCurve3dImpl::isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const {
  entity = nullptr;
  makeCurrent();
  if (controlPoints_.isEmpty()) return true;
  if (!(controlPolygonSize() < tol.equalPoint)) return false;
  entity = new KvGePosition3d(controlPoints_[0]);
  return true;
}

double KvGeNurbCurve3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  makeCurrent();
  if (knots_.isEmpty()) return 0.0;
  runPendingChecks();
  if (!std::isfinite(from) || !std::isfinite(to)) {
    kvgeErrorHandler(eInvalidInput);
    return 0.0;
  }
  if (from > to) std::swap(from, to);
  if (to - from < knots_.tolerance()) return 0.0;
  const double relative = std::max(std::fabs(tol.equalVector), 1e-6);
  // The speed is smooth inside a knot span, so each span is integrated on its own.
  double sum = 0.0, a = from;
  for (double knot : knots_.asArray()) {
    if (!(knot > a) || !(knot < to)) continue;
    sum += kvgeIntegrateArcLength(*this, a, knot, relative);
    a = knot;
  }
  return sum + kvgeIntegrateArcLength(*this, a, to, relative);
}

void KvGeNurbCurve3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                             KvArray<KvGePoint3d>& points,
                                             KvArray<double>* params) const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return;
  runPendingChecks();
  const double size = controlPolygonSize();
  const bool given = approxEps < 0.0;
  double e = std::fabs(approxEps);
  if (!given) {
    if (e == 0.0)
      e = size / 1000.0;
    else if (e < size * 1e-8)
      e = size * 1e-8;
    e = std::max(e, 5e-10);
  }
  const int32_t n = controlPoints_.length();
  if (!(knots_[n] - knots_[degree_] > 1e-10)) return;
  if (size == 0.0 && !given) {
    points.pushBack(evalPoint(from));
    points.pushBack(evalPoint(to));
    if (params) {
      params->pushBack(from);
      params->pushBack(to);
    }
    return;
  }
  const KvGeVector3d offset = controlPoints_[0].asVector();
  if (offset.lengthSqrd() <= 1e10) return kvgeAdaptiveSamples3d(points, *this, params, from, to, e);
  // Far from the origin the flatness tests lose their digits: a copy at the origin is sampled and
  // its points moved back.
  KvGeNurbCurve3dImpl moved(*this);
  moved.purgeFitData();
  moved.transformBy(KvGeMatrix3d::translationMatrix(-offset));
  const int32_t first = points.length();
  kvgeAdaptiveSamples3d(points, moved, params, from, to, e);
  for (int32_t i = first; i < points.length(); ++i)
    points.writableAt(i) = points[i] + offset;
}

KvGeBoundBlock3d& KvGeNurbCurve3dImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                          const KvGeParamInterval* range) const {
  const KvGeParamInterval over = range ? *range : interval();
  if (!over.boundedBelow || !over.boundedAbove) throw KvError(eInfinite);
  KvArray<KvGePoint3d> points;
  samplePointsBetween(over.lowerBound, over.upperBound, 1e-6, points, nullptr);
  if (points.isEmpty()) throw KvError_InvalidIndex();
  result.set(points[0], points[0]);
  for (const KvGePoint3d& p : points)
    result.includePoint(p);
  return result;
}

void KvGeNurbCurve3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                         KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  makeCurrent();
  if (knots_.isEmpty()) return;
  runPendingChecks();
  const int32_t p = degree_, n = controlPoints_.length();
  if (knots_.length() != n + p + 1) return;
  const double e = knots_.tolerance();
  const double lower = knots_[p], upper = knots_[n];
  if (!(param >= lower - e && param <= upper + e)) return kvgeErrorHandler(eInvalidInput);
  KvGeLightNurbCurve light;
  light.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(), n,
                weights_.data(), weights_.length());
  // At an end the whole curve lies on the other side.
  const auto whole = [&]() -> KvGeCurve3d* {
    KvGeNurbCurve3d* copy = light.makeNurbCurve3d(1e-9);
    if (copy && periodic_) static_cast<KvGeNurbCurve3dImpl&>(implOfCurve(*copy)).periodic_ = true;
    return copy;
  };
  if (std::fabs(param - lower) <= e) {
    piece2 = whole();
    return;
  }
  if (std::fabs(param - upper) <= e) {
    piece1 = whole();
    return;
  }
  // Each side as the part over its range: a curve broken at param (a stored one keeps its
  // breaks) is cut there as well.
  KvGeLightNurbCurve before, after;
  before.allocator = after.allocator = &kvgeTheArrayBufferAllocator;
  if (!light.getSubCurve(lower, param, before, false, e) ||
      !light.getSubCurve(param, upper, after, false, e))
    return;
  std::unique_ptr<KvGeCurve3d> first(before.releaseToNurbCurve3d(e));
  std::unique_ptr<KvGeCurve3d> second(after.releaseToNurbCurve3d(e));
  piece1 = first.release();
  piece2 = second.release();
}

namespace {

// t moved by whole periods to lie at or above lower, below lower + period.
double wrapIntoRange(double t, double lower, double period) {
  if (!(period > 0.0) || !std::isfinite(t)) return t;
  double r = std::fmod(t - lower, period);
  if (r < 0.0) r += period;
  return lower + r;
}

}  // namespace

bool KvGeNurbCurve3dImpl::projectParam(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                       double& param, const KvGeParamInterval* range,
                                       const KvGeTolerance& tol) const {
  makeCurrent();
  runPendingChecks();
  param = 0.0;
  const int32_t p = degree_, n = controlPoints_.length();
  if (n == 0 || knots_.length() != n + p + 1) return false;
  const double lower = knots_[p], upper = knots_[n], period = upper - lower;
  const double e = knots_.tolerance();
  const auto nearestOn = [&](double a, double b, double& t) {
    const KvGeParamInterval over(a, b, 1e-12);
    return KvGeCurve3dImpl::closestPointTo(owner, point, t, &over, tol).distanceTo(point);
  };
  if (!range) return nearestOn(lower, upper, param) <= tol.equalPoint;
  if (!range->boundedBelow || !range->boundedAbove) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  if (range->upperBound - range->lowerBound >= period)
    return nearestOn(lower, upper, param) <= tol.equalPoint;
  const double a = wrapParam(range->lowerBound), b = wrapParam(range->upperBound);
  if (b < a) {
    // Across the seam: the stretch up to it and the stretch after it.
    double t1 = 0.0, t2 = 0.0;
    const double d1 = nearestOn(lower, b, t1);
    const double d2 = d1 < tol.equalPoint ? d1 : nearestOn(a, upper, t2);
    double best = t2, distance = d2;
    if (d1 < tol.equalPoint || (!(d2 < tol.equalPoint) && d1 < d2)) {
      best = t1;
      distance = d1;
    }
    param = wrapIntoRange(best, range->lowerBound, period);
    return distance < tol.equalPoint;
  }
  const bool on = nearestOn(a, b, param) <= tol.equalPoint;
  if ((range->lowerBound < lower - e || range->upperBound > upper + e) && endsCoincide())
    param = wrapIntoRange(param, range->lowerBound, period);
  return on;
}

double KvGeNurbCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                    const KvGeTolerance& tol) const {
  double param = 0.0;
  projectParam(owner, point, param, nullptr, tol);
  return param;
}

double KvGeNurbCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                    const KvGeParamInterval* range,
                                    const KvGeTolerance& tol) const {
  double param = 0.0;
  const KvGeParamInterval own = interval();
  projectParam(owner, point, param, range ? range : own.isBounded() ? &own : nullptr, tol);
  return param;
}

bool KvGeNurbCurve3dImpl::isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                               const KvGeTolerance& tol) const {
  KvGeParamInterval own = interval();
  own.tolerance = 1e-12;
  return projectParam(owner, point, param, own.isBounded() ? &own : nullptr, tol);
}
