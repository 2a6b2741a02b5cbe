#include "KvGeCurve3dImpl.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairClosest.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeMinimize.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnCurve3d.h"

namespace {

// Subdivision depth of the adaptive sampler: 4096 pieces at most, so a deviation of 0 (read as
// 1e-15) still ends.
constexpr int kMaxSampleDepth = 12;
// Samples of the generic nearest-point search before the Newton refinement.
constexpr int kNearestSamples = 64;
// Seeds of the curve-to-curve searches along the first curve.
constexpr int kPairSeeds = 33;

double distanceToChord(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeVector3d chord = b - a;
  const double lengthSquared = chord.lengthSqrd();
  if (lengthSquared == 0.0) return p.distanceTo(a);
  return chord.cross(p - a).length() / std::sqrt(lengthSquared);
}

void subdivide(const KvGeCurve3dImpl& curve, double t0, const KvGePoint3d& p0, double t1,
               const KvGePoint3d& p1, double eps, int depth, KvArray<KvGePoint3d>& points,
               KvArray<double>* params) {
  const double tm = 0.5 * (t0 + t1);
  const KvGePoint3d pm = curve.evalPoint(tm);
  // The first two levels always split, so that a chord whose middle happens to lie on it (an
  // S-shaped piece) is not taken for straight.
  if (depth >= kMaxSampleDepth || (depth >= 2 && distanceToChord(pm, p0, p1) <= eps)) return;
  subdivide(curve, t0, p0, tm, pm, eps, depth + 1, points, params);
  points.pushBack(pm);
  if (params) params->pushBack(tm);
  subdivide(curve, tm, pm, t1, p1, eps, depth + 1, points, params);
}

}  // namespace

void kvgeAppendAdaptiveSamples(const KvGeCurve3dImpl& curve, double from, double to,
                               double approxEps, KvArray<KvGePoint3d>& points,
                               KvArray<double>* params) {
  const double eps = approxEps == 0.0 ? 1e-15 : std::fabs(approxEps);
  const KvGePoint3d p0 = curve.evalPoint(from);
  const KvGePoint3d p1 = curve.evalPoint(to);
  points.pushBack(p0);
  if (params) params->pushBack(from);
  if (from != to) subdivide(curve, from, p0, to, p1, eps, 0, points, params);
  points.pushBack(p1);
  if (params) params->pushBack(to);
}

double kvgeCurveNearestParam(const KvGeCurve3dImpl& curve, const KvGePoint3d& point, double lower,
                             double upper) {
  const auto distanceSquared = [&](double t) { return (curve.evalPoint(t) - point).lengthSqrd(); };
  return kvgeMinimizeSampled(distanceSquared, lower, upper, kNearestSamples);
}

KvGeEntity3dImpl* KvGeCurve3dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::copy", kind());
  return nullptr;
}

bool KvGeCurve3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                           const KvGeTolerance& tol) const {
  // owner may be a plain KvGeEntity3d, so the curve queries get a real curve over this object.
  const KvGeBorrowedOwner<KvGeCurve3d, KvGeCurve3dImpl> curve(*this);
  double param = 0.0;
  return isOn(curve, point, param, tol);
}

void KvGeCurve3dImpl::getInterval(KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::getInterval", kind());
}

void KvGeCurve3dImpl::getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                                  KvGePoint3d& end) const {
  getInterval(interval);
  if (interval.boundedBelow) start = evalPoint(interval.lowerBound);
  if (interval.boundedAbove) end = evalPoint(interval.upperBound);
}

void KvGeCurve3dImpl::reverseParam() {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::reverseParam", kind());
}

bool KvGeCurve3dImpl::setInterval(const KvGeParamInterval&) {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::setInterval", kind());
  return false;
}

bool KvGeCurve3dImpl::setInterval() {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::setInterval", kind());
  return false;
}

double KvGeCurve3dImpl::distanceTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) const {
  return point.distanceTo(closestPointTo(owner, point, tol));
}

KvGePoint3d KvGeCurve3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                            double& param, const KvGeParamInterval* range,
                                            const KvGeTolerance&) const {
  KvGeParamInterval searched = range ? *range : interval();
  if (!searched.boundedBelow || !searched.boundedAbove) {
    kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::closestPointTo", kind());
    return point;
  }
  param = kvgeCurveNearestParam(*this, point, searched.lowerBound, searched.upperBound);
  return evalPoint(param);
}

double KvGeCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  if (!range) return paramOf(owner, point, tol);
  double param = 0.0;
  closestPointTo(owner, point, param, range, tol);
  return param;
}

double KvGeCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, nullptr, tol);
  return param;
}

KvGeExtents3d KvGeCurve3dImpl::calcExtents(const KvGeParamInterval* range,
                                           const KvGeMatrix3d* matrix) const {
  KvGeParamInterval own = interval();
  KvGeParamInterval clipped = own;
  if (range && !own.clipTo(*range, clipped)) {
    kvgeErrorHandler(eInvalidInput);
    return {};
  }
  KvGeExtents3d extents;
  if (!clipped.boundedBelow || !clipped.boundedAbove) return extents;
  KvArray<KvGePoint3d> points;
  appendSamplePoints(clipped.lowerBound, clipped.upperBound, 1e-5, points, nullptr);
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  for (const KvGePoint3d& p : points) {
    KvGePoint3d q = p;
    if (matrix) q.applyMatrix(toFrame);
    extents.include(q);
  }
  return extents;
}

bool KvGeCurve3dImpl::isOn(double param, const KvGeTolerance& tol) const {
  const KvGeParamInterval own = interval();
  const double e = own.tolerance;
  if ((!own.boundedBelow || param >= own.lowerBound - e) &&
      (!own.boundedAbove || param <= own.upperBound + e))
    return true;
  // A parameter a period away on a closed curve still names an end point.
  const KvGePoint3d p = evalPoint(param);
  if (own.boundedBelow && p.isEqualTo(evalPoint(own.lowerBound), tol)) return true;
  return own.boundedAbove && p.isEqualTo(evalPoint(own.upperBound), tol);
}

bool KvGeCurve3dImpl::isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                           const KvGeTolerance& tol) const {
  param = paramOf(owner, point, kvgeDefaultTolerance);
  KvGePoint3d end;
  if (startPointIfBounded(end) && end.isEqualTo(point, tol)) return true;
  if (endPointIfBounded(end) && end.isEqualTo(point, tol)) return true;
  if (!isOn(param, tol)) return false;
  return evalPoint(param).isEqualTo(point, tol);
}

bool KvGeCurve3dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  KvGePoint3d start, end;
  return startPointIfBounded(start) && endPointIfBounded(end) && start.isEqualTo(end, tol);
}

bool KvGeCurve3dImpl::isPeriodic(double&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::isPeriodic", kind());
  return false;
}

double KvGeCurve3dImpl::length(const KvGeTolerance& tol) const {
  const KvGeParamInterval own = interval();
  if (!own.boundedBelow || !own.boundedAbove) {
    kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::length", kind());
    return 0.0;
  }
  return length(own.lowerBound, own.upperBound, tol);
}

double KvGeCurve3dImpl::length(double from, double to, const KvGeTolerance&) const {
  KvArray<KvGePoint3d> points;
  samplePointsBetween(from, to, 0.0, points, nullptr);
  double sum = 0.0;
  for (int32_t i = 1; i < points.length(); ++i)
    sum += points[i].distanceTo(points[i - 1]);
  return sum;
}

double KvGeCurve3dImpl::paramAtLength(double datum, double length, bool forward,
                                      const KvGeTolerance& tol) const {
  const KvGeParamInterval own = interval();
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  if (forward) {
    samplePointsBetween(datum, own.upperBound, tol.equalPoint, points, &params);
    double acc = 0.0;
    for (int32_t i = 1; i < points.length(); ++i) {
      const double prev = acc;
      acc += points[i].distanceTo(points[i - 1]);
      if (acc > length)
        return params[i - 1] + (params[i] - params[i - 1]) * (length - prev) / (acc - prev);
    }
    return own.upperBound;
  }
  samplePointsBetween(own.lowerBound, datum, 0.0, points, &params);
  double acc = 0.0;
  for (int32_t i = points.length() - 2; i >= 0; --i) {
    const double prev = acc;
    acc += points[i + 1].distanceTo(points[i]);
    if (acc > length)
      return params[i + 1] - (params[i + 1] - params[i]) * (length - prev) / (acc - prev);
  }
  if (length > acc + tol.equalPoint) kvgeErrorHandler(eInvalidInput);
  return own.lowerBound;
}

bool KvGeCurve3dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  KvGePoint3d start, end;
  if (!startPointIfBounded(start) || !endPointIfBounded(end)) return false;
  const KvGePoint3d middle = pointAtFraction(0.5);
  const double t2 = tol.equalPoint * tol.equalPoint;
  if ((middle - start).lengthSqrd() > t2 || (middle - end).lengthSqrd() > t2) return false;
  type = kPosition3d;
  return true;
}

void KvGeCurve3dImpl::getSplitCurves(double, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::getSplitCurves", kind());
}

bool KvGeCurve3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  const KvGeParamInterval own = interval();
  if (!own.boundedBelow) return false;
  point = evalPoint(own.lowerBound);
  return true;
}

bool KvGeCurve3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  const KvGeParamInterval own = interval();
  if (!own.boundedAbove) return false;
  point = evalPoint(own.upperBound);
  return true;
}

bool KvGeCurve3dImpl::pointAtFraction(KvGePoint3d& point, double t) const {
  if (t < 0.0 || t > 1.0) return false;
  const KvGeParamInterval own = interval();
  if (!own.boundedBelow || !own.boundedAbove) return false;
  point = evalPoint((1.0 - t) * own.lowerBound + t * own.upperBound);
  return true;
}

KvGePoint3d KvGeCurve3dImpl::pointAtFraction(double t) const {
  if (t < 0.0 || t > 1.0) throw KvError(eNotApplicable);
  const KvGeParamInterval own = interval();
  if (!own.boundedBelow || !own.boundedAbove) throw KvError(eCurveEndsMissed);
  return evalPoint((1.0 - t) * own.lowerBound + t * own.upperBound);
}

KvGePoint3d KvGeCurve3dImpl::evaluate(double param, int32_t count,
                                      KvArray<KvGeVector3d>& derivatives) const {
  derivatives.clear();
  KvGeVector3d results[4];
  evaluate(param, std::clamp(count, 0, 3), results);
  for (int32_t k = 1; k <= count && k <= 3; ++k)
    derivatives.pushBack(results[k]);
  return KvGePoint3d::kOrigin + results[0];
}

KvGePoint3d KvGeCurve3dImpl::evalPoint(double param) const {
  KvGeVector3d result;
  evaluate(param, 0, &result);
  return KvGePoint3d::kOrigin + result;
}

void KvGeCurve3dImpl::evaluate(double, int32_t, KvGeVector3d*) const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::evaluate", kind());
}

void KvGeCurve3dImpl::samplePointsBetween(double from, double to, double approxEps,
                                          KvArray<KvGePoint3d>& points,
                                          KvArray<double>* params) const {
  points.clear();
  if (params) params->clear();
  appendSamplePoints(from, to, approxEps, points, params);
}

void KvGeCurve3dImpl::samplePointsOver(const KvGeParamInterval* range, double approxEps,
                                       KvArray<KvGePoint3d>& points,
                                       KvArray<double>* params) const {
  const KvGeParamInterval over = range ? *range : interval();
  if (over.boundedBelow && over.boundedAbove) {
    samplePointsBetween(over.lowerBound, over.upperBound, approxEps, points, params);
    return;
  }
  points.clear();
  if (params) params->clear();
}

void KvGeCurve3dImpl::samplePoints(int32_t count, KvArray<KvGePoint3d>& points,
                                   KvArray<double>* params) const {
  points.clear();
  if (params) params->clear();
  sampleUniform(count, points, params);
}

void KvGeCurve3dImpl::sampleUniform(int32_t count, KvArray<KvGePoint3d>& points,
                                    KvArray<double>* params) const {
  const KvGeParamInterval own = interval();
  if (!own.boundedBelow || !own.boundedAbove || count < 1) return;
  points.reserve(points.length() + count);
  if (params) params->reserve(params->length() + count);
  const double lower = own.lowerBound, upper = own.upperBound;
  points.pushBack(evalPoint(lower));
  if (params) params->pushBack(lower);
  if (count == 1) return;
  const double step = (upper - lower) / (count - 1);
  double t = lower;
  for (int32_t i = 1; i < count - 1; ++i) {
    t += step;
    points.pushBack(evalPoint(t));
    if (params) params->pushBack(t);
  }
  const auto appendEnd = [&] {
    points.pushBack(evalPoint(upper));
    if (params) params->pushBack(upper);
  };
  if (!isClosedLoop(kvgeDefaultTolerance)) return appendEnd();
  double period = 0.0;
  try {
    if (isPeriodic(period)) return;
  } catch (const KvError& e) {
    if (e.resultCode() == eNotImplementedYet) return;
    throw;
  }
  KvGeVector3d atLower[2], atUpper[2];
  evaluate(lower, 1, atLower);
  evaluate(upper, 1, atUpper);
  if (atLower[1].equalsComponentwise(atUpper[1], kvgeDefaultTolerance.equalVector)) return;
  appendEnd();
}

void KvGeCurve3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                         KvArray<KvGePoint3d>& points,
                                         KvArray<double>* params) const {
  kvgeAppendAdaptiveSamples(*this, from, to, approxEps, points, params);
}

namespace {

// Runs the pair search of a and b with the given nearest-point queries, seeded along whichever
// curve is bounded (b's samples when only b is; one seed at a's finite end or 0 otherwise).
template <class NearA, class NearB, class Distance>
void closestPair(const KvGeCurve3dImpl& a, const KvGeCurve3dImpl& b, NearA&& nearA, NearB&& nearB,
                 Distance&& distance, double& s, double& t) {
  const auto evalA = [&](double u) { return a.evalPoint(u); };
  const auto evalB = [&](double u) { return b.evalPoint(u); };
  KvGeParamInterval rangeA, rangeB;
  a.getInterval(rangeA);
  b.getInterval(rangeB);
  double seeds[kPairSeeds];
  const auto spread = [&](const KvGeParamInterval& r) {
    for (int i = 0; i < kPairSeeds; ++i)
      seeds[i] = r.lowerBound + (r.upperBound - r.lowerBound) * i / (kPairSeeds - 1);
  };
  if (rangeA.isBounded()) {
    spread(rangeA);
    kvgeAlternateClosest(evalA, evalB, nearA, nearB, distance, seeds, kPairSeeds, s, t);
  } else if (rangeB.isBounded()) {
    spread(rangeB);
    kvgeAlternateClosest(evalB, evalA, nearB, nearA, distance, seeds, kPairSeeds, t, s);
  } else {
    seeds[0] =
        rangeA.boundedBelow ? rangeA.lowerBound : (rangeA.boundedAbove ? rangeA.upperBound : 0.0);
    kvgeAlternateClosest(evalA, evalB, nearA, nearB, distance, seeds, 1, s, t);
  }
}

}  // namespace

KvGePoint3d KvGeCurve3dImpl::closestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                            KvGePoint3d& pointOnOther, double& param,
                                            double& otherParam, const KvGeTolerance& tol) const {
  const KvGeCurve3dImpl& that = KvGeCurve3d::curveImplOf(other);
  const auto nearThis = [&](const KvGePoint3d& p) {
    double u = 0.0;
    closestPointTo(owner, p, u, nullptr, tol);
    return u;
  };
  const auto nearThat = [&](const KvGePoint3d& p) {
    double u = 0.0;
    that.closestPointTo(other, p, u, nullptr, tol);
    return u;
  };
  const auto distance = [](const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b); };
  closestPair(*this, that, nearThis, nearThat, distance, param, otherParam);
  pointOnOther = that.evalPoint(otherParam);
  return evalPoint(param);
}

KvGePoint3d KvGeCurve3dImpl::projClosestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                                const KvGeVector3d& direction, double& param,
                                                const KvGeTolerance&) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::projClosestPointTo", kind());
    return point;
  }
  KvGeVector3d along = direction;
  along.normalizeGetLength(1e-300);
  const auto acrossSquared = [&](double t) {
    const KvGeVector3d d = evalPoint(t) - point;
    return (d - along * d.dotProduct(along)).lengthSqrd();
  };
  param = kvgeMinimizeSampled(acrossSquared, range.lowerBound, range.upperBound, kNearestSamples);
  return evalPoint(param);
}

KvGePoint3d KvGeCurve3dImpl::projClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                                const KvGeVector3d& direction,
                                                KvGePoint3d& pointOnOther, double& param,
                                                double& otherParam,
                                                const KvGeTolerance& tol) const {
  const KvGeCurve3dImpl& that = KvGeCurve3d::curveImplOf(other);
  KvGeVector3d along = direction;
  along.normalizeGetLength(1e-300);
  const auto nearThis = [&](const KvGePoint3d& p) {
    double u = 0.0;
    projClosestPointTo(owner, p, direction, u, tol);
    return u;
  };
  const auto nearThat = [&](const KvGePoint3d& p) {
    double u = 0.0;
    that.projClosestPointTo(other, p, direction, u, tol);
    return u;
  };
  const auto distance = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvGeVector3d d = b - a;
    return (d - along * d.dotProduct(along)).length();
  };
  closestPair(*this, that, nearThis, nearThat, distance, param, otherParam);
  pointOnOther = that.evalPoint(otherParam);
  return evalPoint(param);
}

bool KvGeCurve3dImpl::isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::isStraight", kind());
    return false;
  }
  const KvGePoint3d start = evalPoint(range.lowerBound), end = evalPoint(range.upperBound);
  if (start.isEqualTo(end, tol)) return false;
  constexpr int kChecks = 32;
  for (int i = 1; i < kChecks; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / kChecks;
    if (distanceToChord(evalPoint(t), start, end) > tol.equalPoint) return false;
  }
  if (line) line->set(start, end);
  return true;
}

KvGeCurve3dImpl& KvGeCurve3dImpl::implOfCurve(const KvGeCurve3d& curve) {
  return KvGeCurve3d::curveImplOf(curve);
}

void KvGeCurve3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                        KvGePointOnCurve3d& result,
                                        const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, nullptr, tol);
  result.setCurveParameter(param);
}

void KvGeCurve3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                        KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                        const KvGeTolerance& tol) const {
  double param = 0.0, otherParam = 0.0;
  KvGePoint3d pointOnOther;
  closestPointTo(owner, other, pointOnOther, param, otherParam, tol);
  onThis.setCurveParameter(param);
  onOther.setCurveParameter(otherParam);
}

void KvGeCurve3dImpl::getProjClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                            const KvGeVector3d& direction,
                                            KvGePointOnCurve3d& result,
                                            const KvGeTolerance& tol) const {
  double param = 0.0;
  projClosestPointTo(owner, point, direction, param, tol);
  result.setCurveParameter(param);
}

void KvGeCurve3dImpl::getProjClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                            const KvGeVector3d& direction,
                                            KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                            const KvGeTolerance& tol) const {
  double param = 0.0, otherParam = 0.0;
  KvGePoint3d pointOnOther;
  projClosestPointTo(owner, other, direction, pointOnOther, param, otherParam, tol);
  onThis.setCurveParameter(param);
  onOther.setCurveParameter(otherParam);
}
