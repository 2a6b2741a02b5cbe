#include "KvGeCurve2dImpl.h"

#include <algorithm>
#include <cmath>

#include "KvGeBorrowedOwner.h"
#include "KvGeCurve2d.h"
#include "KvGeCurvePairClosest.h"
#include "KvGeLine2dImpl.h"
#include "KvGeMinimize.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnCurve2d.h"

namespace {

// Samples of the generic searches before their refinement, as for the 3D curves.
constexpr int kNearestSamples = 64;
// Seeds of the curve-to-curve search along the first curve.
constexpr int kPairSeeds = 33;
// Halvings of the adaptive sampler: 4096 pieces at most.
constexpr int kMaxSampleDepth = 12;

double distanceToChord(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  const KvGeVector2d chord = b - a;
  const double lengthSquared = chord.lengthSqrd();
  if (lengthSquared == 0.0) return p.distanceTo(a);
  return std::fabs(chord.crossProduct(p - a)) / std::sqrt(lengthSquared);
}

void subdivide(const KvGeCurve2dImpl& curve, double t0, const KvGePoint2d& p0, double t1,
               const KvGePoint2d& p1, double eps, int depth, KvArray<KvGePoint2d>& points,
               KvArray<double>* params) {
  const double tm = 0.5 * (t0 + t1);
  const KvGePoint2d pm = curve.evalPoint(tm);
  // The first two levels always split, so that an S-shaped piece is not taken for straight.
  if (depth >= kMaxSampleDepth || (depth >= 2 && distanceToChord(pm, p0, p1) <= eps)) return;
  subdivide(curve, t0, p0, tm, pm, eps, depth + 1, points, params);
  points.pushBack(pm);
  if (params) params->pushBack(tm);
  subdivide(curve, tm, pm, t1, p1, eps, depth + 1, points, params);
}

}  // namespace

bool KvGeCurve2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                           const KvGeTolerance& tol) const {
  // owner may be a plain KvGeEntity2d, so the curve queries get a real curve over this object.
  const KvGeBorrowedOwner<KvGeCurve2d, KvGeCurve2dImpl> curve(*this);
  double param = 0.0;
  return isOn(curve, point, param, tol);
}

void KvGeCurve2dImpl::getInterval(KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getInterval", kind());
}

void KvGeCurve2dImpl::reverseParam() {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::reverseParam", kind());
}

bool KvGeCurve2dImpl::startPointIfBounded(KvGePoint2d& point) const {
  const KvGeParamInterval range = interval();
  if (!range.boundedBelow) return false;
  point = evalPoint(range.lowerBound);
  return true;
}

bool KvGeCurve2dImpl::endPointIfBounded(KvGePoint2d& point) const {
  const KvGeParamInterval range = interval();
  if (!range.boundedAbove) return false;
  point = evalPoint(range.upperBound);
  return true;
}

void KvGeCurve2dImpl::evaluate(double, int32_t, KvGeVector2d*) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::evaluate", kind());
}

KvGePoint2d KvGeCurve2dImpl::evalPoint(double param) const {
  KvGeVector2d result[1];
  evaluate(param, 0, result);
  return KvGePoint2d::kOrigin + result[0];
}

KvGePoint2d KvGeCurve2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                            double& param, const KvGeParamInterval* range,
                                            const KvGeTolerance&) const {
  const KvGeParamInterval searched = range ? *range : interval();
  if (!searched.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::closestPointTo", kind());
    return point;
  }
  const auto distanceSquared = [&](double t) { return (evalPoint(t) - point).lengthSqrd(); };
  param = kvgeMinimizeSampled(distanceSquared, searched.lowerBound, searched.upperBound,
                              kNearestSamples);
  return evalPoint(param);
}

KvGePoint2d KvGeCurve2dImpl::closestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                            KvGePoint2d& pointOnOther, double& param,
                                            double& otherParam, const KvGeTolerance& tol) const {
  const KvGeCurve2dImpl& that = implOfCurve(other);
  const auto nearThis = [&](const KvGePoint2d& p) {
    double t = 0.0;
    closestPointTo(owner, p, t, nullptr, tol);
    return t;
  };
  const auto nearThat = [&](const KvGePoint2d& p) {
    double t = 0.0;
    that.closestPointTo(other, p, t, nullptr, tol);
    return t;
  };
  const auto evalThis = [&](double t) { return evalPoint(t); };
  const auto evalThat = [&](double t) { return that.evalPoint(t); };
  const auto distance = [](const KvGePoint2d& a, const KvGePoint2d& b) { return a.distanceTo(b); };
  const KvGeParamInterval mine = interval(), theirs = that.interval();
  double seeds[kPairSeeds];
  int seedCount = 1;
  seeds[0] = mine.boundedBelow ? mine.lowerBound : (mine.boundedAbove ? mine.upperBound : 0.0);
  if (mine.isBounded()) {
    seedCount = kPairSeeds;
    for (int i = 0; i < kPairSeeds; ++i)
      seeds[i] = mine.lowerBound + (mine.upperBound - mine.lowerBound) * i / (kPairSeeds - 1);
  } else if (theirs.isBounded()) {
    // Seed along the bounded curve: the search then starts from the best of its samples.
    for (int i = 0; i < kPairSeeds; ++i)
      seeds[i] = theirs.lowerBound + (theirs.upperBound - theirs.lowerBound) * i / (kPairSeeds - 1);
    kvgeAlternateClosest(evalThat, evalThis, nearThat, nearThis, distance, seeds, kPairSeeds,
                         otherParam, param);
    pointOnOther = evalThat(otherParam);
    return evalThis(param);
  }
  kvgeAlternateClosest(evalThis, evalThat, nearThis, nearThat, distance, seeds, seedCount, param,
                       otherParam);
  pointOnOther = evalThat(otherParam);
  return evalThis(param);
}

void KvGeCurve2dImpl::getClosestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                        KvGePointOnCurve2d& result,
                                        const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, nullptr, tol);
  result.setParameter(param);
}

void KvGeCurve2dImpl::getClosestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                        KvGePointOnCurve2d& onThis, KvGePointOnCurve2d& onOther,
                                        const KvGeTolerance& tol) const {
  double param = 0.0, otherParam = 0.0;
  KvGePoint2d pointOnOther;
  closestPointTo(owner, other, pointOnOther, param, otherParam, tol);
  onThis.setParameter(param);
  onOther.setParameter(otherParam);
}

double KvGeCurve2dImpl::paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, range, tol);
  return param;
}

double KvGeCurve2dImpl::distanceTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                   const KvGeTolerance& tol) const {
  double param = 0.0;
  return point.distanceTo(closestPointTo(owner, point, param, nullptr, tol));
}

bool KvGeCurve2dImpl::isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                           const KvGeTolerance& tol) const {
  return closestPointTo(owner, point, param, nullptr, tol).isEqualTo(point, tol);
}

bool KvGeCurve2dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  KvGePoint2d start, end;
  return startPointIfBounded(start) && endPointIfBounded(end) && start.isEqualTo(end, tol);
}

bool KvGeCurve2dImpl::isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::isStraight", kind());
    return false;
  }
  const KvGePoint2d start = evalPoint(range.lowerBound), end = evalPoint(range.upperBound);
  if (start.isEqualTo(end, tol)) return false;
  constexpr int kChecks = 32;
  for (int i = 1; i < kChecks; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / kChecks;
    if (distanceToChord(evalPoint(t), start, end) > tol.equalPoint) return false;
  }
  if (line) line->set(start, end);
  return true;
}

bool KvGeCurve2dImpl::isPeriodic(double&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::isPeriodic", kind());
  return false;
}

double KvGeCurve2dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  KvArray<KvGePoint2d> points;
  samplePointsBetween(std::min(from, to), std::max(from, to), tol.equalPoint, points, nullptr);
  double total = 0.0;
  for (int32_t i = 1; i < points.length(); ++i)
    total += points[i].distanceTo(points[i - 1]);
  return total;
}

double KvGeCurve2dImpl::length(const KvGeTolerance& tol) const {
  const KvGeParamInterval range = interval();
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::length", kind());
    return 0.0;
  }
  return length(range.lowerBound, range.upperBound, tol);
}

double KvGeCurve2dImpl::paramAtLength(double datum, double, bool, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::paramAtLength", kind());
  return datum;
}

bool KvGeCurve2dImpl::area(const KvGeCurve2d&, double, double, double&,
                           const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::area", kind());
  return false;
}

void KvGeCurve2dImpl::getSplitCurves(double, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const {
  piece1 = piece2 = nullptr;
  kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::getSplitCurves", kind());
}

KvGeCurve3dImpl* KvGeCurve2dImpl::makeEmbedded3dCurve() const { return nullptr; }

KvGeExtents2d KvGeCurve2dImpl::calcExtents(const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  KvGeExtents2d box;
  if (!r.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::calcExtents", kind());
    return box;
  }
  KvArray<KvGePoint2d> points;
  samplePointsBetween(r.lowerBound, r.upperBound, 1e-5, points, nullptr);
  for (int32_t i = 0; i < points.length(); ++i)
    box.include(points[i]);
  return box;
}

void KvGeCurve2dImpl::sampleUniform(int32_t count, KvArray<KvGePoint2d>& points) const {
  const KvGeParamInterval range = interval();
  if (count <= 0) return;
  if (!range.isBounded()) {
    kvgeRaiseNotImplemented(u"KvGeCurve2dImpl::sampleUniform", kind());
    return;
  }
  if (count == 1) {
    points.pushBack(evalPoint(range.lowerBound));
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    points.pushBack(
        evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / (count - 1)));
}

void KvGeCurve2dImpl::samplePointsBetween(double from, double to, double approxEps,
                                          KvArray<KvGePoint2d>& points,
                                          KvArray<double>* params) const {
  points.clear();
  if (params) params->clear();
  const double eps = approxEps == 0.0 ? 1e-15 : std::fabs(approxEps);
  const KvGePoint2d p0 = evalPoint(from), p1 = evalPoint(to);
  points.pushBack(p0);
  if (params) params->pushBack(from);
  if (from == to) return;
  subdivide(*this, from, p0, to, p1, eps, 0, points, params);
  points.pushBack(p1);
  if (params) params->pushBack(to);
}

KvGeCurve2dImpl& KvGeCurve2dImpl::implOfCurve(const KvGeCurve2d& curve) {
  return KvGeCurve2d::curveImplOf(curve);
}
