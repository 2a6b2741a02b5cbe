#include "KvGeCurve3dImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurveSampling.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePointOnImpl.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"

namespace {

// The local closest-pair refinement gives up after this many steps, or after more than
// kMaxClamps steps pushed against a range end.
constexpr int kLocalIterations = 44;
constexpr int kMaxClamps = 4;
// The closest-pair search: a grid of kPairGrid values per curve, missing interval ends read as
// this far out.
constexpr int kPairGrid = 22;
constexpr double kPairSearchBound = 1e21;

// The solution of [m00 m01; m01 m11] x = (b0, b1): zero for a vanishing matrix, the transposed
// matrix over the sum of the squared entries (a short gradient step) when it is near singular.
void solveSymmetric2x2(double m00, double m01, double m11, double b0, double b1, double& x0,
                       double& x1) {
  const double sum = m00 * m00 + 2.0 * m01 * m01 + m11 * m11;
  x0 = x1 = 0.0;
  if (sum <= 1e-40) return;
  const double det = m00 * m11 - m01 * m01;
  if (std::fabs(det) <= 1.110223e-15 * sum) {
    x0 = (m00 * b0 + m01 * b1) / sum;
    x1 = (m01 * b0 + m11 * b1) / sum;
    return;
  }
  x0 = (m11 * b0 - m01 * b1) / det;
  x1 = (m00 * b1 - m01 * b0) / det;
}

// Moves step so that value + step stays within the bounded ends of range; counts each clamp. An
// unbounded side holds no meaningful bound, so it never clamps.
void clampStep(const KvGeParamInterval& range, double value, double& step, int& clamps) {
  if (range.boundedBelow && range.lowerBound >= value + step) {
    ++clamps;
    step = range.lowerBound - value;
  }
  if (range.boundedAbove && range.upperBound <= value + step) {
    ++clamps;
    step = range.upperBound - value;
  }
}

bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

void kvgeAdaptiveSamples3d(KvArray<KvGePoint3d>& points, const KvGeCurve3dImpl& curve,
                           KvArray<double>* params, double from, double to, double tolerance) {
  kvgeAppendAdaptiveSamplesOf(curve, from, to, tolerance, points, params);
}

double KvGeCurve3dImpl::distanceTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                   const KvGeTolerance& tol) const {
  KvGePoint3d onOther;
  double param = 0.0, otherParam = 0.0;
  return closestPointTo(owner, other, onOther, param, otherParam, tol).distanceTo(onOther);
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

// Answered from the one-argument form rather than refused: a class without an interval still
// reports "KvGeCurve3dImpl::getInterval" through it, and every other class gets its end points.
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

KvGePoint3d KvGeCurve3dImpl::closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                            double& param, const KvGeParamInterval* range,
                                            const KvGeTolerance& tol) const {
  const KvGeParamInterval searched = range ? *range : interval();
  const auto usable = [](double x) { return std::isfinite(x) && std::fabs(x) <= 1e299; };
  if (!usable(point.x) || !usable(point.y) || !usable(point.z) ||
      (searched.boundedBelow && !std::isfinite(searched.lowerBound)) ||
      (searched.boundedAbove && !std::isfinite(searched.upperBound))) {
    kvgeErrorHandler(eInvalidInput);
    return point;
  }
  // A point tolerance of 0 would ask the search for more than rounding allows.
  const KvGeTolerance searchTolerance{tol.equalVector, std::max(std::fabs(tol.equalPoint), 1e-12)};
  return kvgeCurveClosestPoint(owner, point, &searched, false, searchTolerance, param);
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
  KvGeExtents3d extents;
  return kvgeCurve3dExtentsBySampling(extents, *this, range, matrix);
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

bool KvGeCurve3dImpl::isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance&) const {
  entity = nullptr;
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::isDegenerate", kind());
  return false;
}

bool KvGeCurve3dImpl::getNormalPoint(const KvGePoint3d&, KvGePointOnCurve3d&,
                                     const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::getNormalPoint", kind());
  return false;
}

void KvGeCurve3dImpl::getTrimmedOffset(double, const KvGeVector3d&,
                                       std::vector<std::shared_ptr<KvGeCurve3d>>&, int32_t,
                                       const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve3dImpl::getTrimmedOffset", kind());
}

// The bases have no explode: no curve class overrides its not-implemented default, and no
// public curve offers it.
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

void KvGeCurve3dImpl::appendSamplePointsOver(const KvGeParamInterval* range, double approxEps,
                                             KvArray<KvGePoint3d>& points,
                                             KvArray<double>* params) const {
  const KvGeParamInterval over = range ? *range : interval();
  if (over.boundedBelow && over.boundedAbove)
    appendSamplePoints(over.lowerBound, over.upperBound, approxEps, points, params);
}

void KvGeCurve3dImpl::resamplePointsBetween(double from, double to, double approxEps,
                                            KvArray<KvGePoint3d>& points, KvArray<double>& params,
                                            KvArray<double>*) const {
  points.clear();
  params.clear();
  appendSamplePoints(from, to, approxEps, points, &params);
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
  kvgeAdaptiveSamples3d(points, *this, params, from, to, approxEps);
}

KvGeExtents3d KvGeCurve3dImpl::sampleExtents(double from, double to, double approxEps) const {
  KvArray<KvGePoint3d> points;
  appendSamplePoints(from, to, approxEps, points, nullptr);
  KvGeExtents3d box;
  for (const KvGePoint3d& p : points) box.include(p);
  return box;
}

KvGePoint3d KvGeCurve3dImpl::closestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                            KvGePoint3d& pointOnOther, double& param,
                                            double& otherParam, const KvGeTolerance& tol) const {
  KvGePointOnCurve3d onThis, onOther;
  onThis.attachCurve(owner);
  onOther.attachCurve(other);
  getClosestPointTo(owner, other, onThis, onOther, tol);
  param = onThis.curveParameter();
  otherParam = onOther.curveParameter();
  pointOnOther = other.evalPoint(otherParam);
  return evalPoint(param);
}

KvGePoint3d KvGeCurve3dImpl::projClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                                const KvGeVector3d& direction, double& param,
                                                const KvGeTolerance& tol) const {
  KvGePointOnCurve3d onThis;
  getProjClosestPointTo(owner, point, direction, onThis, tol);
  param = onThis.curveParameter();
  return evalPoint(param);
}

KvGePoint3d KvGeCurve3dImpl::projClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                                const KvGeVector3d& direction,
                                                KvGePoint3d& pointOnOther, double& param,
                                                double& otherParam,
                                                const KvGeTolerance& tol) const {
  KvGePointOnCurve3d onThis, onOther;
  getProjClosestPointTo(owner, other, direction, onThis, onOther, tol);
  param = onThis.curveParameter();
  otherParam = onOther.curveParameter();
  pointOnOther = other.evalPoint(otherParam);
  return evalPoint(param);
}

bool KvGeCurve3dImpl::area(const KvGeCurve3d& owner, double start, double end, double& value,
                           const KvGeTolerance& tol) const {
  const KvGePolyline3d polyline(owner, tol.equalPoint);
  double from = start, to = end;
  if (start != end) {
    from = polyline.parameterOf(evalPoint(start), tol);
    to = polyline.parameterOf(evalPoint(end), tol);
  }
  return implOfCurve(polyline).area(polyline, from, to, value, tol);
}

bool KvGeCurve3dImpl::isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    // The approximating polyline needs both ends; without them it stays empty.
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  // The adaptive polyline keeps every bend wider than tolP, which fixed samples could step over.
  const KvGeBorrowedOwner<KvGeCurve3d, KvGeCurve3dImpl> curve(*this);
  const KvGePolyline3d polyline(curve, tol.equalPoint);
  return implOfCurve(polyline).isStraight(line, tol);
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
  const KvGeCurve3dImpl& that = implOfCurve(other);
  // A composite knows its members: it answers with the roles exchanged.
  if (that.isOfKind(kCompositeCrv3d) && !isOfKind(kCompositeCrv3d)) {
    other.getClosestPointTo(owner, onOther, onThis, tol);
    return;
  }
  const KvGeParamInterval own = interval(), theirs = that.interval();
  const auto searchRange = [](const KvGeParamInterval& r) {
    return KvGeParamInterval(r.boundedBelow ? r.lowerBound : -kPairSearchBound,
                             r.boundedAbove ? r.upperBound : kPairSearchBound, r.tolerance);
  };
  KvGeParamInterval ranges[2] = {searchRange(own), searchRange(theirs)};
  for (const KvGeParamInterval& r : ranges)
    if (!std::isfinite(r.lowerBound) || !std::isfinite(r.upperBound)) {
      kvgeErrorHandler(eInvalidInput);
      return;
    }

  // One straight curve: only the part of its carrier that passes near the other curve's box is
  // searched, and a carrier whose near part lies wholly beyond one end is answered at that end.
  const bool thisStraight = isOfKind(kLinearEnt3d);
  if (thisStraight || that.isOfKind(kLinearEnt3d)) {
    const int straightIndex = thisStraight ? 0 : 1;
    const KvGeCurve3d& straight = thisStraight ? owner : other;
    const KvGeCurve3d& general = thisStraight ? other : owner;
    KvGePointOnCurve3d& onStraight = thisStraight ? onThis : onOther;
    KvGePointOnCurve3d& onGeneral = thisStraight ? onOther : onThis;
    const KvGeExtents3d extents = implOfCurve(general).calcExtents(nullptr, nullptr);
    if (extents.isValidExtents()) {
      const KvGeBoundBlock3d box(extents.minPoint, extents.maxPoint);
      // The carrier keeps the straight curve's own origin and direction, so the corners'
      // parameters are in the straight curve's units whatever its direction's length.
      const auto& linear = static_cast<const KvGeLinearEnt3dImpl&>(implOfCurve(straight));
      const KvGeLine3d carrier(linear.originPoint(), linear.direction());
      KvGeParamInterval near;
      implOfCurve(carrier).paramRangeOverBlock(carrier, box, near, kvgeDefaultTolerance);
      const double width = near.upperBound - near.lowerBound;
      const KvGeParamInterval widened(near.lowerBound - width, near.upperBound + width);
      const KvGeParamInterval& straightRange = thisStraight ? own : theirs;
      KvGeParamInterval clipped = straightRange;
      if (straightRange.clipTo(widened, clipped)) {
        ranges[straightIndex] = searchRange(clipped);
      } else {
        const bool below =
            straightRange.boundedBelow && widened.upperBound < straightRange.lowerBound;
        const bool above =
            straightRange.boundedAbove && widened.lowerBound > straightRange.upperBound;
        if (below || above) {
          const double end = below ? straightRange.lowerBound : straightRange.upperBound;
          onStraight.setCurveParameter(end);
          general.getClosestPointTo(straight.evalPoint(end), onGeneral, kvgeDefaultTolerance);
          return;
        }
      }
    }
  }

  // A coarse grid over both ranges; each value is indexed from the lower end, so a step that
  // vanishes against huge bounds cannot stall the walk.
  double steps[2];
  for (int i = 0; i < 2; ++i)
    steps[i] = (ranges[i].upperBound - ranges[i].lowerBound) / (kPairGrid - 1);
  const auto gridValue = [&](int curve, int index) {
    return std::min(ranges[curve].lowerBound + index * steps[curve], ranges[curve].upperBound);
  };
  KvGePoint3d otherPoints[kPairGrid];
  for (int j = 0; j < kPairGrid; ++j)
    otherPoints[j] = that.evalPoint(gridValue(1, j));
  double best = std::numeric_limits<double>::max();
  int bestIndex[2] = {0, 0};
  bool found = false;
  for (int i = 0; i < kPairGrid; ++i) {
    const KvGePoint3d p = evalPoint(gridValue(0, i));
    for (int j = 0; j < kPairGrid; ++j) {
      const double d = (p - otherPoints[j]).lengthSqrd();
      if (d < best) {
        best = d;
        bestIndex[0] = i;
        bestIndex[1] = j;
        found = true;
      }
    }
  }
  if (!found) {
    // Every pair was not a number or beyond the largest double.
    kvgeErrorHandler(eInvalidInput);
    return;
  }

  const KvGeCurve3dImpl* impls[2] = {this, &that};
  KvGePointOnCurve3d* points[2] = {&onThis, &onOther};
  KvGeParamInterval brackets[2];
  for (int c = 0; c < 2; ++c) {
    points[c]->setCurveParameter(gridValue(c, bestIndex[c]));
    KvGeParamInterval bracket(ranges[c].lowerBound + (bestIndex[c] - 2) * steps[c],
                              ranges[c].lowerBound + (bestIndex[c] + 1) * steps[c]);
    double period = 0.0;
    if (impls[c]->isPeriodic(period) && period > 0.0) {
      if (bracket.upperBound - bracket.lowerBound > period)
        bracket.upperBound = bracket.lowerBound + period;
    } else {
      bracket.lowerBound = std::max(bracket.lowerBound, ranges[c].lowerBound);
      bracket.upperBound = std::min(bracket.upperBound, ranges[c].upperBound);
    }
    brackets[c] = bracket;
  }
  getLocalClosestPoints(owner, other, onThis, onOther, &brackets[0], &brackets[1], tol);

  // A refinement that ran off to the search bounds is undone; one that stopped against its
  // bracket may have been held away from a better pair: the other curve answers that point.
  const KvGeCurve3d* curves[2] = {&owner, &other};
  for (int c = 0; c < 2; ++c) {
    const double p = points[c]->curveParameter();
    if (!(p > -kPairSearchBound && p < kPairSearchBound))
      points[c]->setCurveParameter(gridValue(c, bestIndex[c]));
    if (p == brackets[c].lowerBound || p == brackets[c].upperBound)
      curves[1 - c]->getClosestPointTo(impls[c]->evalPoint(points[c]->curveParameter()),
                                       *points[1 - c], tol);
  }
}

namespace {

// A projection as a curve or a point: curve is set for a curve, else point holds the point.
struct ProjectedShape {
  const KvGeCurve3d* curve = nullptr;
  KvGePoint3d point;
};

ProjectedShape shapeOf(const KvGeEntity3d* projection) {
  ProjectedShape shape;
  if (!projection) throw KvError(eGeneralModelingFailure);
  if (projection->isOfKind(kCurve3d)) {
    shape.curve = static_cast<const KvGeCurve3d*>(projection);
  } else if (const auto* position = projection->implOfKind<KvGePosition3dImpl>(kPosition3d)) {
    shape.point = position->point3d();
  } else {
    throw KvError(eGeneralModelingFailure);
  }
  return shape;
}

bool isUsableDirection(const KvGeVector3d& direction) {
  const double squared = direction.lengthSqrd();
  return std::isfinite(squared) && squared > 0.0;
}

}  // namespace

void KvGeCurve3dImpl::getProjClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                            const KvGeVector3d& direction,
                                            KvGePointOnCurve3d& result,
                                            const KvGeTolerance& tol) const {
  result.attachCurve(owner);
  if (!isFinitePoint(point) || !std::isfinite(direction.lengthSqrd())) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  // Seen along no direction at all, the nearest point is the plain one.
  if (!isUsableDirection(direction)) {
    getClosestPointTo(owner, point, result, tol);
    return;
  }
  const std::unique_ptr<KvGeEntity3d> projection(
      projectOnPlaneAlongNormal(owner, KvGePlane(point, direction), tol));
  const ProjectedShape shape = shapeOf(projection.get());
  double t = std::numeric_limits<double>::infinity();
  const KvGePoint3d onProjection =
      shape.curve ? shape.curve->closestPointTo(point, t, nullptr, tol) : shape.point;
  kvgeRecoverProjectedParam(onProjection, t, direction, result, tol, owner, *projection);
}

void KvGeCurve3dImpl::getProjClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                            const KvGeVector3d& direction,
                                            KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                            const KvGeTolerance& tol) const {
  onThis.attachCurve(owner);
  onOther.attachCurve(other);
  if (!std::isfinite(direction.lengthSqrd())) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  if (!isUsableDirection(direction)) {
    getClosestPointTo(owner, other, onThis, onOther, tol);
    return;
  }
  const KvGePlane plane(KvGePoint3d::kOrigin, direction);
  const std::unique_ptr<KvGeEntity3d> mine(projectOnPlaneAlongNormal(owner, plane, tol));
  const std::unique_ptr<KvGeEntity3d> theirs(other.projectOnPlaneAlongNormal(plane, tol));
  const ProjectedShape first = shapeOf(mine.get()), second = shapeOf(theirs.get());
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double t1 = kNone, t2 = kNone;
  KvGePoint3d p1 = first.point, p2 = second.point;
  if (first.curve && second.curve) {
    KvGePointOnCurve3d a, b;
    first.curve->getClosestPointTo(*second.curve, a, b, tol);
    t1 = a.curveParameter();
    t2 = b.curveParameter();
    p1 = first.curve->evalPoint(t1);
    p2 = second.curve->evalPoint(t2);
  } else if (first.curve) {
    p1 = first.curve->closestPointTo(p2, t1, nullptr, tol);
  } else if (second.curve) {
    p2 = second.curve->closestPointTo(p1, t2, nullptr, tol);
  }
  kvgeRecoverProjectedParam(p1, t1, direction, onThis, tol, owner, *mine);
  kvgeRecoverProjectedParam(p2, t2, direction, onOther, tol, other, *theirs);
}

void kvgeRecoverProjectedParam(const KvGePoint3d& projected, double param,
                               const KvGeVector3d& direction, KvGePointOnCurve3d& onCurve,
                               const KvGeTolerance& tol, const KvGeCurve3d& curve,
                               const KvGeEntity3d& projection) {
  const int32_t kind = curve.kind();
  const bool sameKind = kind == projection.kind();
  // These projections keep the curve's parameterisation (an affine map moves the definition).
  const bool carriesOver = (sameKind && (kind == kCircArc3d || kind == kEllipArc3d ||
                                         kind == kNurbCurve3d || curve.isOfKind(kLinearEnt3d))) ||
                           (kind == kCircArc3d && projection.kind() == kEllipArc3d);
  if (carriesOver && std::isfinite(param)) {
    onCurve.setCurveParameter(param);
    return;
  }
  // Otherwise the curve meets the line through the projected point along the direction.
  KvGeVector3d along = direction;
  if (along.normalizeGetLength(1e-300) == 0.0) throw KvError(eGeneralModelingFailure);
  const KvGeLine3d line(projected, along);
  KvGeCurvePairIntersector intersector;
  intersector.setCurve(0, &curve, {-1e100, 1e100}, false);
  intersector.setCurve(1, &line, {-1e100, 1e100}, false);
  intersector.setTolerance(tol);
  if (!intersector.run()) throw KvError(eGeneralModelingFailure);
  // The crossing of lowest parameter rather than the intersector's first, whose order is no
  // property of the curve; failing one, the upper end of the first shared stretch.
  const KvArray<KvGeCurvesIntersection>& found = intersector.results();
  bool havePoint = false;
  double lowest = 0.0;
  for (const KvGeCurvesIntersection& r : found) {
    if (r.isOverlap || (havePoint && r.param0 >= lowest)) continue;
    lowest = r.param0;
    havePoint = true;
  }
  if (havePoint) {
    onCurve.setCurveParameter(lowest);
    return;
  }
  for (const KvGeCurvesIntersection& r : found) {
    const KvGeRange& range = r.range0;
    onCurve.setCurveParameter(range.upperBound < 1e99
                                  ? range.upperBound
                                  : (range.lowerBound > -1e99 ? range.lowerBound : 0.0));
    return;
  }
  throw KvError(eGeneralModelingFailure);
}

void KvGeCurve3dImpl::getLocalClosestPoints(const KvGeCurve3d&, const KvGeCurve3d& other,
                                            KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                            const KvGeParamInterval* range1,
                                            const KvGeParamInterval* range2,
                                            const KvGeTolerance& tol) const {
  const KvGeCurve3dImpl& that = implOfCurve(other);
  const KvGeParamInterval r1 = range1 ? *range1 : interval();
  const KvGeParamInterval r2 = range2 ? *range2 : that.interval();
  double t1 = onThis.curveParameter(), t2 = onOther.curveParameter();
  const double tol2 = tol.equalPoint * tol.equalPoint;
  int clamps = 0;
  for (int iteration = 0; iteration < kLocalIterations; ++iteration) {
    // Newton on F = |P(t1) - Q(t2)|^2 / 2: its gradient is (P'.D, -Q'.D), D = P - Q.
    KvGeVector3d p[3], q[3];
    evaluate(t1, 2, p);
    that.evaluate(t2, 2, q);
    const KvGeVector3d d = p[0] - q[0];
    double dt1 = 0.0, dt2 = 0.0;
    solveSymmetric2x2(p[1].dotProduct(p[1]) + p[2].dotProduct(d), -p[1].dotProduct(q[1]),
                      q[1].dotProduct(q[1]) - q[2].dotProduct(d), -p[1].dotProduct(d),
                      q[1].dotProduct(d), dt1, dt2);
    clampStep(r1, t1, dt1, clamps);
    clampStep(r2, t2, dt2, clamps);
    if (clamps > kMaxClamps) break;
    t1 += dt1;
    t2 += dt2;
    const KvGePoint3d p1 = evalPoint(t1), q1 = that.evalPoint(t2);
    // The new pair is tested, not the previous point against the new one, which could stop with
    // t1 already moved away from where the curves meet.
    if ((p1 - q1).lengthSqrd() < tol2) break;
    if ((KvGePoint3d::kOrigin + p[0] - p1).lengthSqrd() < tol2 &&
        (KvGePoint3d::kOrigin + q[0] - q1).lengthSqrd() < tol2)
      break;
  }
  onThis.setCurveParameter(t1);
  onOther.setCurveParameter(t2);
}

void KvGeCurve3dImpl::getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                            const KvGeParamInterval* range,
                                            const KvGeTolerance& tol) const {
  const KvGeParamInterval r = range ? *range : interval();
  double t = result.curveParameter();
  if (!std::isfinite(t) || !isFinitePoint(point)) return kvgeErrorHandler(eInvalidInput);
  if (r.boundedBelow && t < r.lowerBound) t = r.lowerBound;
  if (r.boundedAbove && t > r.upperBound) t = r.upperBound;
  const double tol2 = tol.equalPoint * tol.equalPoint;
  int clamps = 0;
  for (int iteration = 0; iteration < kLocalIterations; ++iteration) {
    // Newton on F = |P(t) - Q|^2 / 2: F' = P'.D and F'' = P'.P' + P''.D with D = P - Q. Where
    // F'' is not positive (a point beyond the centre of curvature) the step falls back to the
    // Gauss-Newton one, which still goes downhill.
    KvGeVector3d p[3];
    evaluate(t, 2, p);
    const KvGeVector3d d = p[0] - point.asVector();
    const double slope = p[1].dotProduct(d);
    double curvature = p[1].dotProduct(p[1]) + p[2].dotProduct(d);
    if (!(curvature > 0.0)) curvature = p[1].dotProduct(p[1]);
    if (!(curvature > 1e-300)) break;
    double dt = -slope / curvature;
    if (!std::isfinite(dt)) break;
    clampStep(r, t, dt, clamps);
    if (clamps > kMaxClamps) break;
    t += dt;
    if ((evalPoint(t) - (KvGePoint3d::kOrigin + p[0])).lengthSqrd() < tol2) break;
  }
  result.setCurveParameter(t);
}

KvGeBoundBlock3d& KvGeCurve3dImpl::axisAlignedBlock(KvGeBoundBlock3d& result,
                                                    const KvGeParamInterval* range) const {
  const KvGeExtents3d extents = calcExtents(range, nullptr);
  result = KvGeBoundBlock3d();
  if (!extents.isValidExtents()) return result;
  result.set(extents.minPoint, extents.maxPoint);
  return result.grow(1e-8);
}

KvGeBoundBlock3d& KvGeCurve3dImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                      const KvGeParamInterval* range) const {
  return axisAlignedBlock(result, range).setBoxMode(false);
}

bool KvGeCurve3dImpl::liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    // The approximating polyline needs both ends; without them it stays empty.
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  // The samples are those of the approximating polyline within tolP; the plane is fitted to all
  // of them rather than taken through the first, and a straight curve along z gets a normal off z,
  // since the plane of normal z through its first sample would not hold it.
  KvArray<KvGePoint3d> points;
  appendSamplePoints(range.lowerBound, range.upperBound, tol.equalPoint, points, nullptr);
  KvGePlane fitted;
  const KvGe::ErrorCondition status = kvgeFitPlaneToArray(points, fitted, tol, true);
  if (status == KvGe::kOk) {
    plane = fitted;
    return true;
  }
  if (status != KvGe::kDegenerateGeometry && status != KvGe::kSingularPoint) return false;
  // Every sample lies on one line (or one point): any plane through that line holds the curve.
  const KvGePoint3d start = points[0];
  KvGeVector3d along = points[points.length() - 1] - start;
  for (int32_t i = 1; i < points.length(); ++i)
    if ((points[i] - start).lengthSqrd() > along.lengthSqrd()) along = points[i] - start;
  setPlaneHoldingLine(plane, start, along, tol);
  return true;
}

void KvGeCurve3dImpl::setPlaneHoldingLine(KvGePlane& plane, const KvGePoint3d& point,
                                          const KvGeVector3d& direction, const KvGeTolerance& tol) {
  // The world's z direction serves as the normal where it can, as for the usual flat drawing.
  KvGeVector3d normal = KvGeVector3d::kZAxis;
  KvGeVector3d along = direction;
  if (along.length() > tol.equalPoint) {
    along.normalizeGetLength(1e-300);
    if (std::fabs(along.dotProduct(normal)) > tol.equalVector) normal = along.anyPerpendicular();
  }
  plane.set(point, normal);
}

bool KvGeCurve3dImpl::sharesPlaneWith(const KvGeCurve3d& other, KvGePlane& plane,
                                      const KvGeTolerance& tol) const {
  KvGePlane mine, theirs;
  if (!liesInPlane(mine, tol) || !implOfCurve(other).liesInPlane(theirs, tol)) return false;
  if (!mine.isCoplanarTo(theirs, tol)) return false;
  plane = mine;
  return true;
}

KvGeEntity3d* KvGeCurve3dImpl::projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                                              const KvGeVector3d& direction,
                                              const KvGeTolerance& tol) const {
  const KvGeVector3d normal = plane.unitNormal();
  if (std::fabs(normal.dotProduct(direction)) <= tol.equalVector * direction.length())
    return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeConvertCurve3dToNurbs(owner, tol, true));
  if (!nurbs) return nullptr;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> controlPoints;
  KvArray<double> weights;
  nurbs->getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  // A projection along a direction is affine, so moving the control points moves the curve.
  KvArray<KvGePoint3d> projected;
  projected.reserve(controlPoints.length());
  for (int32_t i = 0; i < controlPoints.length(); ++i)
    projected.pushBack(controlPoints[i].projectOnPlane(plane, direction));
  if (!rational) weights.clear();
  return new KvGeNurbCurve3d(degree, knots, projected, weights, periodic);
}

KvGeEntity3d* KvGeCurve3dImpl::projectOnPlaneAlongNormal(const KvGeCurve3d& owner,
                                                         const KvGePlane& plane,
                                                         const KvGeTolerance& tol) const {
  return projectOnPlane(owner, plane, plane.unitNormal(), tol);
}

void KvGeCurve3dImpl::paramRangeOverBlock(const KvGeCurve3d& owner, const KvGeBoundBlock3d& block,
                                          KvGeParamInterval& result,
                                          const KvGeTolerance& tol) const {
  KvGePoint3d base;
  KvGeVector3d sides[3];
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (int corner = 0; corner < 8; ++corner) {
    KvGePoint3d p = base;
    for (int i = 0; i < 3; ++i)
      if (corner & (1 << i)) p = p + sides[i];
    double param = 0.0;
    closestPointTo(owner, p, param, nullptr, tol);
    lowest = std::min(lowest, param);
    highest = std::max(highest, param);
  }
  result = KvGeParamInterval(lowest, highest, result.tolerance);
}

bool kvgeClosestEndPointPair(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                             KvGePoint3d& point1, KvGePoint3d& point2, double& param1,
                             double& param2, const KvGeTolerance& tol) {
  const KvGeCurve3d* curves[2] = {&curve1, &curve2};
  KvGeParamInterval ranges[2];
  curve1.getInterval(ranges[0]);
  curve2.getInterval(ranges[1]);
  double best = std::numeric_limits<double>::max();
  bool examined = false;
  for (int i = 0; i < 2; ++i) {
    const KvGeCurve3d& own = *curves[i];
    const KvGeCurve3d& other = *curves[1 - i];
    for (int side = 0; side < 2; ++side) {
      const bool bounded = side == 0 ? ranges[i].boundedBelow : ranges[i].boundedAbove;
      if (!bounded) continue;
      const double b = side == 0 ? ranges[i].lowerBound : ranges[i].upperBound;
      const KvGePoint3d end = own.evalPoint(b);
      double c = 0.0;
      other.closestPointTo(end, c, nullptr, tol);
      const KvGePoint3d near = other.evalPoint(c);
      examined = true;
      const double d = (end - near).lengthSqrd();
      if (!(d < best)) continue;
      best = d;
      (i == 0 ? point1 : point2) = end;
      (i == 0 ? param1 : param2) = b;
      (i == 0 ? point2 : point1) = near;
      (i == 0 ? param2 : param1) = c;
    }
  }
  return examined;
}

KvGeCurve2dImpl* KvGeCurve3dImpl::convertTo2d(const KvGeCurve3d& owner, int32_t,
                                              const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  // An unbounded curve has no NURBS form, so there is no 2D image to give.
  if (!range.isBounded()) return nullptr;
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(&owner, range, tol, true));
  if (!nurbs) return nullptr;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  nurbs->getDefinition(degree, rational, periodic, knots, points, weights);
  // The 2D curve is the NURBS curve at z = 0.
  if (!rational) weights.clear();
  auto flat = std::make_unique<KvGeNurbCurve2dImpl>();
  flat->set3d(degree, knots, points, weights, periodic);
  return flat.release();
}
