#include "KvGeLine3dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePosition3d.h"

KvGeEntity3dImpl* KvGeLinearEnt3dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeLinearEnt3dImpl::copy", kind());
  return nullptr;
}

bool KvGeLinearEnt3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& line = static_cast<const KvGeLinearEnt3dImpl&>(other);
  return origin_.isEqualTo(line.origin_, tol) &&
         direction_.equalsComponentwise(line.direction_, tol.equalVector);
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::transformBy(const KvGeMatrix3d& m) {
  origin_.applyMatrix(m);
  direction_.applyMatrix(m);
  return *this;
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::moveBy(const KvGeVector3d& v) {
  origin_ += v;
  return *this;
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                   const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, point));
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, point));
}

bool KvGeLinearEnt3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                               const KvGeTolerance& tol) const {
  return containsPoint(point, tol);
}

void KvGeLinearEnt3dImpl::reverseParam() { direction_ = -direction_; }

KvGePoint3d KvGeLinearEnt3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                                double& param, const KvGeParamInterval* range,
                                                const KvGeTolerance& tol) const {
  param = nearestParamInRange(point, range, tol);
  return evalPoint(param);
}

KvGeExtents3d KvGeLinearEnt3dImpl::calcExtents(const KvGeParamInterval* range,
                                               const KvGeMatrix3d* matrix) const {
  const KvGeParamInterval over =
      range && range->boundedBelow && range->boundedAbove ? *range : interval();
  KvGePoint3d ends[2] = {evalPoint(over.lowerBound), evalPoint(over.upperBound)};
  KvGeExtents3d extents;
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  for (KvGePoint3d& p : ends) {
    if (matrix) p.applyMatrix(toFrame);
    extents.include(p);
  }
  return extents;
}

bool KvGeLinearEnt3dImpl::isOn(double, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeLinearEnt3dImpl::isOn", kind());
  return false;
}

bool KvGeLinearEnt3dImpl::isOn(const KvGeCurve3d&, const KvGePoint3d& point, double& param,
                               const KvGeTolerance& tol) const {
  const bool on = containsPoint(point, tol);
  param = on ? projectionParam(point, tol) : 0.0;
  return on;
}

double KvGeLinearEnt3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                    const KvGeParamInterval* range,
                                    const KvGeTolerance& tol) const {
  return nearestParamInRange(point, range, tol);
}

double KvGeLinearEnt3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                    const KvGeTolerance& tol) const {
  return projectionParam(point, tol);
}

double KvGeLinearEnt3dImpl::paramAtLength(double datum, double length, bool forward,
                                          const KvGeTolerance&) const {
  const double step = length / direction_.length();
  return forward ? datum + step : datum - step;
}

bool KvGeLinearEnt3dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  if (!direction_.equalsComponentwise(KvGeVector3d(), tol.equalVector)) return false;
  type = kPosition3d;
  return true;
}

void KvGeLinearEnt3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                         KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  KvGeParamInterval own(0.0, 0.0, 0.0);
  own.boundedAbove = own.boundedBelow = false;
  getInterval(own);
  if ((own.boundedBelow && param < own.lowerBound) || (own.boundedAbove && param > own.upperBound))
    return;
  if ((own.boundedBelow && std::fabs(param - own.lowerBound) <= 1e-10) ||
      (own.boundedAbove && std::fabs(param - own.upperBound) <= 1e-10))
    return;
  const KvGePoint3d at = evalPoint(param);
  if (own.boundedBelow && own.boundedAbove) {
    auto first = std::make_unique<KvGeLineSeg3d>(evalPoint(own.lowerBound), at);
    piece2 = new KvGeLineSeg3d(at, evalPoint(own.upperBound));
    piece1 = first.release();
    return;
  }
  auto first = std::make_unique<KvGeRay3d>(at, -direction_);
  first->reverseParam();
  piece2 = new KvGeRay3d(at, direction_);
  piece1 = first.release();
}

void KvGeLinearEnt3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (!results) return;
  results[0] = origin_.asVector() + direction_ * param;
  if (count >= 1) results[1] = direction_;
  for (int32_t k = 2; k <= count; ++k)
    results[k] = KvGeVector3d();
}

void KvGeLinearEnt3dImpl::appendSamplePoints(double from, double to, double,
                                             KvArray<KvGePoint3d>& points,
                                             KvArray<double>* params) const {
  points.pushBack(evalPoint(from));
  points.pushBack(evalPoint(to));
  if (params) {
    params->pushBack(from);
    params->pushBack(to);
  }
}

double KvGeLinearEnt3dImpl::projectionParam(const KvGePoint3d& point,
                                            const KvGeTolerance& tol) const {
  const double lengthSquared = direction_.lengthSqrd();
  if (lengthSquared <= tol.equalVector * tol.equalVector) return 0.0;
  return (point - origin_).dotProduct(direction_) / lengthSquared;
}

double KvGeLinearEnt3dImpl::nearestParamInRange(const KvGePoint3d& point,
                                                const KvGeParamInterval* range,
                                                const KvGeTolerance& tol) const {
  double t = projectionParam(point, tol);
  const KvGeParamInterval r = range ? *range : interval();
  if (r.boundedAbove && t >= r.upperBound) t = r.upperBound;
  if (r.boundedBelow && t <= r.lowerBound) t = r.lowerBound;
  return t;
}

bool KvGeLinearEnt3dImpl::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (direction_.isNotLongerThan(tol.equalVector)) return point.isEqualTo(origin_, tol);
  if (point.isEqualTo(origin_, tol)) return true;
  // The distance from the carrier compared without dividing by the direction's length.
  return direction_.cross(point - origin_).lengthSqrd() <=
         direction_.lengthSqrd() * tol.equalPoint * tol.equalPoint;
}

KvGeLinearEnt3dImpl& KvGeLinearEnt3dImpl::set(const KvGePoint3d& point,
                                              const KvGeVector3d& vector) {
  origin_ = point;
  direction_ = vector;
  return *this;
}

double KvGeLinearEnt3dImpl::distanceTo(const KvGePoint3d& point) const {
  const KvGeVector3d d = unitDirection();
  const KvGeVector3d w = point - origin_;
  return (w - d * w.dotProduct(d)).length();
}

bool KvGeLinearEnt3dImpl::isParallelTo(const KvGeLinearEnt3dImpl& other,
                                       const KvGeTolerance& tol) const {
  // A direction too short to normalise has no sense to compare: never parallel, not even to
  // another such direction. The unit vectors are compared by their distance.
  KvGe::ErrorCondition status = KvGe::kOk;
  KvGeVector3d u1 = direction_;
  u1.normalizeChecked(tol, status);
  if (status != KvGe::kOk) return false;
  KvGeVector3d u2 = other.direction_;
  u2.normalizeChecked(tol, status);
  if (status != KvGe::kOk) return false;
  return (u1 - u2).length() <= tol.equalVector || (u1 + u2).length() <= tol.equalVector;
}

KvGeVector3d KvGeLinearEnt3dImpl::unitDirection() const {
  if (direction_.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return direction_;
  return direction_.unitCopy();
}

KvGeVector3d KvGeLineSeg3dImpl::unitDirection() const {
  KvGeVector3d u = direction();
  u.normalizeGetLength(0.0);
  return u;
}

KvGeBoundBlock3d& KvGeLinearEnt3dImpl::axisAlignedBlock(KvGeBoundBlock3d& result,
                                                        const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  result = KvGeBoundBlock3d(evalPoint(r.lowerBound), evalPoint(r.upperBound));
  return result.grow(1e-8);
}

bool KvGeLinearEnt3dImpl::intersectWith(const KvGeCurve3d& owner, const KvGeCurve3d& otherOwner,
                                        const KvGeLinearEnt3dImpl& other, KvGePoint3d& point,
                                        const KvGeTolerance& tol) const {
  const KvGeVector3d u1 = unitDirection(), u2 = other.unitDirection();
  const KvGeVector3d w = origin_ - other.origin_;
  const double b = u1.dotProduct(u2), d = u1.dotProduct(w), e = u2.dotProduct(w);
  const double denominator = 1.0 - b * b;
  KvGe::ErrorCondition status;
  if (!u1.parallelWithin(u2, tol, status) && denominator > 0.0) {
    const KvGePoint3d p1 = origin_ + u1 * ((b * e - d) / denominator);
    const KvGePoint3d p2 = other.origin_ + u2 * ((e - b * d) / denominator);
    if (!p1.isEqualTo(p2, tol)) return false;
    const KvGePoint3d middle = p1 + (p2 - p1) * 0.5;
    const std::pair<const KvGeLinearEnt3dImpl*, const KvGeCurve3d*> lines[] = {
        {this, &owner}, {&other, &otherOwner}};
    for (const auto& [line, publicLine] : lines)
      if (line->kind() != kLine3d && !line->isOn(publicLine->parameterOf(middle, tol), tol))
        return false;
    point = middle;
    return true;
  }
  // Parallel: only carriers that coincide can share a point.
  if (!KvGeLinearEnt3dImpl::containsPoint(other.origin_, tol)) return false;
  KvGePoint3d s1, e1, s2, e2;
  if (!startPointIfBounded(s1) || !endPointIfBounded(e1) || !other.startPointIfBounded(s2) ||
      !other.endPointIfBounded(e2))
    return false;
  const double sense = b;
  if (s1.isEqualTo(s2, tol) && sense < -tol.equalVector)
    point = s1;
  else if (s1.isEqualTo(e2, tol) && sense > tol.equalVector)
    point = s1;
  else if (e1.isEqualTo(e2, tol) && sense < -tol.equalVector)
    point = e1;
  else if (e1.isEqualTo(s2, tol) && sense > tol.equalVector)
    point = e1;
  else
    return false;
  return true;
}

void KvGeLinearEnt3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                            KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                            const KvGeTolerance& tol) const {
  onThis.attachCurve(owner);
  onOther.attachCurve(other);
  const KvGeCurve3dImpl& otherImpl = implOfCurve(other);
  if (!otherImpl.isOfKind(kLinearEnt3d)) {
    KvGeCurve3dImpl::getClosestPointTo(owner, other, onThis, onOther, tol);
    return;
  }
  const auto& that = static_cast<const KvGeLinearEnt3dImpl&>(otherImpl);
  const auto parallelCase = [&] {
    KvGePoint3d p1, p2;
    double s = 0.0, t = 0.0;
    if (kvgeClosestEndPointPair(owner, other, p1, p2, s, t, tol)) {
      onThis.setCurveParameter(s);
      onOther.setCurveParameter(t);
    } else if (that.unitDirection().length() > tol.equalVector) {
      onThis.setCurveParameter(0.0);
      other.getClosestPointTo(origin_, onOther, tol);
    } else {
      onOther.setCurveParameter(0.0);
      owner.getClosestPointTo(that.origin_, onThis, tol);
    }
  };
  const KvGeVector3d d1 = evalPoint(1.0) - origin_, d2 = that.evalPoint(1.0) - that.origin_;
  if (direction_.length() <= tol.equalVector || that.direction_.length() <= tol.equalVector ||
      isParallelTo(that, tol)) {
    parallelCase();
    return;
  }
  const KvGeVector3d w = that.origin_ - origin_;
  const double a = d1.dotProduct(d1), c = d1.dotProduct(d2), f = -d2.dotProduct(d2), d = -c;
  const double g = f * a - d * c;
  if (std::fabs(g) < 1e-16) {
    parallelCase();
    return;
  }
  const double dw1 = d1.dotProduct(w), dw2 = d2.dotProduct(w);
  const double s = (dw1 * f - dw2 * d) / g;
  const double t = (dw2 * a - dw1 * c) / g;
  const double sClamped = nearestInRange(s, interval());
  const double tClamped = nearestInRange(t, that.interval());
  if (sClamped == s && tClamped == t) {
    onThis.setCurveParameter(s);
    onOther.setCurveParameter(t);
    return;
  }
  const KvGePoint3d p = evalPoint(sClamped), q = that.evalPoint(tClamped);
  double t1 = 0.0, s2 = 0.0;
  const double dist1 = other.closestPointTo(p, t1, nullptr, tol).distanceTo(p);
  const double dist2 = owner.closestPointTo(q, s2, nullptr, tol).distanceTo(q);
  if (dist1 < dist2) {
    onThis.setCurveParameter(sClamped);
    onOther.setCurveParameter(t1);
  } else {
    onThis.setCurveParameter(s2);
    onOther.setCurveParameter(tClamped);
  }
}

double KvGeLinearEnt3dImpl::nearestInRange(double t, const KvGeParamInterval& range) {
  if (range.boundedAbove && t >= range.upperBound) t = range.upperBound;
  if (range.boundedBelow && t <= range.lowerBound) t = range.lowerBound;
  return t;
}

bool KvGeLinearEnt3dImpl::overlap(const KvGeLinearEnt3dImpl& other, KvGeLinearEnt3d*& result,
                                  const KvGeTolerance& tol) const {
  result = nullptr;
  if (other.direction_.length() <= tol.equalVector || direction_.length() <= tol.equalVector)
    return false;
  const KvGeVector3d u1 = unitDirection(), u2 = other.unitDirection();
  KvGe::ErrorCondition status;
  if (!u1.parallelWithin(u2, tol, status)) return false;
  if (!KvGeLine3dImpl(origin_, u1).containsPoint(other.origin_, tol)) return false;
  const bool same = u1.sameDirectionWithin(u2, tol, status);
  const KvGeParamInterval own = interval(), theirs = other.interval();
  const auto mapped = [&](double b) {
    return projectionParam(other.evalPoint(b), kvgeDefaultTolerance);
  };
  KvGeParamInterval onThis;
  const auto setSide = [&](bool lower, double value) {
    if (lower) {
      onThis.lowerBound = value;
      onThis.boundedBelow = true;
    } else {
      onThis.upperBound = value;
      onThis.boundedAbove = true;
    }
  };
  if (theirs.boundedBelow) setSide(same, mapped(theirs.lowerBound));
  if (theirs.boundedAbove) setSide(!same, mapped(theirs.upperBound));
  KvGeParamInterval common;
  if (!own.clipTo(onThis, common)) return false;
  if (common.isBounded())
    result = new KvGeLineSeg3d(evalPoint(common.lowerBound), evalPoint(common.upperBound));
  else if (common.boundedBelow)
    result = new KvGeRay3d(evalPoint(common.lowerBound), u1);
  else if (common.boundedAbove)
    result = new KvGeRay3d(evalPoint(common.upperBound), u2);
  else
    result = new KvGeLine3d(origin_, u1);
  return true;
}

bool KvGeLinearEnt3dImpl::isParallelToPlane(const KvGeVector3d& planeNormal,
                                            const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return direction_.perpendicularWithin(planeNormal, tol, status);
}

bool KvGeLinearEnt3dImpl::isPerpendicularToPlane(const KvGeVector3d& planeNormal,
                                                 const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return direction_.parallelWithin(planeNormal, tol, status);
}

bool KvGeLinearEnt3dImpl::isPerpendicularTo(const KvGeLinearEnt3dImpl& other,
                                            const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return direction_.perpendicularWithin(other.unitDirection(), tol, status);
}

bool KvGeLinearEnt3dImpl::isCollinearWith(const KvGeLinearEnt3dImpl& other,
                                          const KvGeTolerance& tol) const {
  if (!KvGeLine3dImpl(origin_, unitDirection()).containsPoint(other.origin_, tol)) return false;
  KvGe::ErrorCondition status;
  return unitDirection().parallelWithin(other.unitDirection(), kvgeDefaultTolerance, status);
}

KvGeCurve2dImpl* KvGeLinearEnt3dImpl::convertTo2d(const KvGeCurve3d&, int32_t,
                                                 const KvGeTolerance&) const {
  const KvGePoint2d p(origin_.x, origin_.y);
  const KvGeVector2d v(direction_.x, direction_.y);
  const KvGeParamInterval range = interval();
  if (range.isBounded()) {
    auto segment = std::make_unique<KvGeLineSeg2dImpl>(p, v);
    segment->setInterval(range);
    return segment.release();
  }
  if (v.isZeroLength()) return new KvGeLineSeg2dImpl(p, v);
  if (range.boundedBelow) return new KvGeRay2dImpl(p, v);
  if (range.boundedAbove) {
    auto ray = std::make_unique<KvGeRay2dImpl>(p, -v);
    ray->reverseParam();
    return ray.release();
  }
  return new KvGeLine2dImpl(p, v);
}

void KvGeLinearEnt3dImpl::getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                           std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                           const KvGeTolerance& tol) const {
  offsetCurves.clear();
  KvGe::ErrorCondition status = KvGe::kOk;
  KvGeVector3d side = planeNormal.cross(direction_);
  side.normalizeChecked(tol, status);
  if (status != KvGe::kOk) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  std::unique_ptr<KvGeLinearEnt3dImpl> moved(static_cast<KvGeLinearEnt3dImpl*>(copy()));
  moved->origin_ = origin_ + side * distance;
  std::shared_ptr<KvGeCurve3d> wrapped(kvgeWrapImpl(moved.get()));
  moved.release();
  offsetCurves.push_back(std::move(wrapped));
}

void KvGeLinearEnt3dImpl::getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                           std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                           int32_t, const KvGeTolerance& tol) const {
  getTrimmedOffset(distance, planeNormal, offsetCurves, tol);
}

KvGePoint3d KvGeLinearEnt3dImpl::nearestPointInRange(const KvGePoint3d& point, double& paramOut,
                                                     const KvGeParamInterval* range,
                                                     const KvGeTolerance& tol) const {
  paramOut = nearestParamInRange(point, range, tol);
  return evalPoint(paramOut);
}

void KvGeLinearEnt3dImpl::perpendicularPlane(const KvGePoint3d& point, KvGePlane& planeOut) const {
  planeOut.set(point, direction_);
}

bool KvGeLinearEnt3dImpl::getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                                         const KvGeTolerance& tol) const {
  const double t = projectionParam(point, tol);
  if (!isOn(t, tol)) return false;
  pntOnCurve.setCurveParameter(t);
  return true;
}

bool KvGeLinearEnt3dImpl::projIntersectWith(const KvGeLinearEnt3d&, const KvGeVector3d&,
                                            KvGePoint3d&, KvGePoint3d&,
                                            const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeLinearEnt3dImpl::projIntersectWith", kind());
  return false;
}

// An unbounded line is its point set alone, so lines on one carrier are equal whatever origin and
// direction name them, unlike segments and rays, whose parameters bound them.
bool KvGeLine3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kLine3d) return false;
  const auto& line = static_cast<const KvGeLinearEnt3dImpl&>(other);
  return isParallelTo(line, tol) && distanceTo(line.originPoint()) <= tol.equalPoint;
}

void KvGeLine3dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = interval.upperBound = 0.0;
  interval.boundedBelow = interval.boundedAbove = false;
}

bool KvGeLine3dImpl::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const KvGeVector3d u = direction().unitCopy();
  return u.cross(point - originPoint()).lengthSqrd() <= tol.equalPoint * tol.equalPoint;
}

bool KvGeLineSeg3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (!KvGeLinearEnt3dImpl::isEqualTo(other, tol)) return false;
  const auto& segment = static_cast<const KvGeLineSeg3dImpl&>(other);
  return startParam_ == segment.startParam_ && endParam_ == segment.endParam_;
}

KvGeEntity3dImpl& KvGeLineSeg3dImpl::transformBy(const KvGeMatrix3d& m) {
  KvGePoint3d origin = originPoint();
  setOrigin(origin.applyMatrix(m));
  if (!direction().isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
    KvGeVector3d d = direction();
    setDirection(d.applyMatrix(m));
  }
  return *this;
}

void KvGeLineSeg3dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.set(startParam_, endParam_);
}

void KvGeLineSeg3dImpl::reverseParam() {
  setOrigin(originPoint() + direction() * (startParam_ + endParam_));
  setDirection(-direction());
}

bool KvGeLineSeg3dImpl::setInterval(const KvGeParamInterval& interval) {
  startParam_ = interval.lowerBound;
  endParam_ = interval.upperBound;
  return true;
}

bool KvGeLineSeg3dImpl::setInterval() {
  startParam_ = 0.0;
  endParam_ = 1.0;
  return true;
}

double KvGeLineSeg3dImpl::distanceTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                     const KvGeTolerance&) const {
  return distanceToPoint(point);
}

bool KvGeLineSeg3dImpl::isOn(double param, const KvGeTolerance& tol) const {
  return startParam_ - tol.equalVector <= param && param <= endParam_ + tol.equalVector;
}

double KvGeLineSeg3dImpl::length(const KvGeTolerance&) const {
  return direction().length() * (endParam_ - startParam_);
}

double KvGeLineSeg3dImpl::length(double from, double to, const KvGeTolerance&) const {
  return direction().length() * (to - from);
}

bool KvGeLineSeg3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  point = pointAtStart();
  return true;
}

bool KvGeLineSeg3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  point = pointAtEnd();
  return true;
}

bool KvGeLineSeg3dImpl::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (!KvGeLinearEnt3dImpl::containsPoint(point, tol)) return false;
  const KvGePoint3d start = pointAtStart(), end = pointAtEnd();
  if (point.isEqualTo(start, tol) || point.isEqualTo(end, tol)) return true;
  return (point - start).dotProduct(point - end) < 0.0;
}

KvGePoint3d KvGeLineSeg3dImpl::pointAtStart() const {
  return startParam_ != 0.0 ? evalPoint(startParam_) : originPoint();
}

KvGePoint3d KvGeLineSeg3dImpl::pointAtEnd() const {
  return endParam_ != 1.0 ? evalPoint(endParam_) : originPoint() + direction();
}

KvGeLineSeg3dImpl& KvGeLineSeg3dImpl::set(const KvGePoint3d& start, const KvGePoint3d& end) {
  return set(start, end - start);
}

KvGeLineSeg3dImpl& KvGeLineSeg3dImpl::set(const KvGePoint3d& origin,
                                          const KvGeVector3d& direction) {
  KvGeLinearEnt3dImpl::set(origin, direction);
  setInterval();
  return *this;
}

double KvGeLineSeg3dImpl::distanceToPoint(const KvGePoint3d& point) const {
  const double t = (point - originPoint()).dotProduct(direction()) / direction().lengthSqrd();
  if (t < startParam_) return point.distanceTo(pointAtStart());
  if (t > endParam_) return point.distanceTo(pointAtEnd());
  return point.distanceTo(originPoint() + direction() * t);
}

void KvGeRay3dImpl::getInterval(KvGeParamInterval& interval) const {
  if (reversed_) {
    interval.upperBound = startParam_;
    interval.boundedAbove = true;
    interval.boundedBelow = false;
  } else {
    interval.lowerBound = interval.upperBound = startParam_;
    interval.boundedBelow = true;
    interval.boundedAbove = false;
  }
}

void KvGeRay3dImpl::reverseParam() {
  setDirection(-direction());
  startParam_ = -startParam_;
  reversed_ = !reversed_;
}

bool KvGeRay3dImpl::setInterval(const KvGeParamInterval& interval) {
  if (!reversed_ && interval.boundedBelow && !interval.boundedAbove) {
    startParam_ = interval.lowerBound;
    return true;
  }
  if (reversed_ && interval.boundedAbove && !interval.boundedBelow) {
    startParam_ = interval.upperBound;
    return true;
  }
  return false;
}

bool KvGeRay3dImpl::isOn(double param, const KvGeTolerance& tol) const {
  return reversed_ ? param <= startParam_ + tol.equalVector
                   : param >= startParam_ - tol.equalVector;
}

bool KvGeRay3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  if (reversed_) return false;
  point = evalPoint(startParam_);
  return true;
}

bool KvGeRay3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  if (!reversed_) return false;
  point = evalPoint(startParam_);
  return true;
}

bool KvGeRay3dImpl::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (!KvGeLinearEnt3dImpl::containsPoint(point, tol)) return false;
  const KvGePoint3d bound = evalPoint(startParam_);
  if (point.isEqualTo(bound, tol)) return true;
  const double along = (point - bound).dotProduct(direction());
  return reversed_ ? along <= 0.0 : along >= 0.0;
}

void KvGeRay3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  KvGeParamInterval own;
  getInterval(own);
  if ((own.boundedBelow && param < own.lowerBound - 1e-12) ||
      (own.boundedAbove && param > own.upperBound + 1e-12) ||
      std::fabs(param - startParam_) <= 1e-10)
    return;
  const KvGePoint3d at = evalPoint(param), bound = evalPoint(startParam_);
  const KvGeVector3d unit = unitDirection();
  if (!reversed_) {
    auto first = std::make_unique<KvGeLineSeg3d>(bound, at);
    piece2 = new KvGeRay3d(at, unit);
    piece1 = first.release();
    return;
  }
  auto first = std::make_unique<KvGeRay3d>(at, -unit);
  first->reverseParam();
  piece2 = new KvGeLineSeg3d(at, bound);
  piece1 = first.release();
}

KvGeRay3dImpl& KvGeRay3dImpl::set(const KvGePoint3d& origin, const KvGeVector3d& direction) {
  KvGeLinearEnt3dImpl::set(origin, direction);
  startParam_ = 0.0;
  reversed_ = false;
  return *this;
}

KvGePoint3d KvGeLinearEnt3dImpl::projClosestPointTo(const KvGeCurve3d& owner,
                                                    const KvGePoint3d& point,
                                                    const KvGeVector3d& direction, double& param,
                                                    const KvGeTolerance& tol) const {
  KvGeVector3d along = direction;
  if (along.normalizeGetLength(1e-300) == 0.0)
    return closestPointTo(owner, point, param, nullptr, tol);
  // Both the offset and the direction seen across the projection direction.
  const KvGeVector3d w = origin_ - point;
  const KvGeVector3d wAcross = w - along * w.dotProduct(along);
  const KvGeVector3d dAcross = direction_ - along * direction_.dotProduct(along);
  const double dd = dAcross.lengthSqrd();
  // A line along the projection direction is seen as a point: every parameter is as near.
  double t = dd <= tol.equalVector * tol.equalVector * direction_.lengthSqrd()
                 ? projectionParam(point, tol)
                 : -wAcross.dotProduct(dAcross) / dd;
  const KvGeParamInterval r = interval();
  if (r.boundedAbove && t >= r.upperBound) t = r.upperBound;
  if (r.boundedBelow && t <= r.lowerBound) t = r.lowerBound;
  param = t;
  return evalPoint(t);
}

bool KvGeLinearEnt3dImpl::isStraight(KvGeLine3dImpl* line, const KvGeTolerance&) const {
  // The line keeps this entity's parameterisation, so a parameter means the same point on both.
  if (line) line->set(origin_, direction_);
  return true;
}

// Wider than extending by a segment that starts at this one's end: any collinear segment that
// touches or overlaps merges, either way round, because the edge merging of the modeller and of
// the filler joins pieces in whatever order and sense they come. The narrow case gives the same.
bool KvGeLineSeg3dImpl::joinWith(const KvGeLineSeg3dImpl& other, const KvGeTolerance& tol) {
  const KvGePoint3d start = pointAtStart(), end = pointAtEnd();
  const KvGePoint3d otherStart = other.pointAtStart(), otherEnd = other.pointAtEnd();
  const KvGeVector3d d = end - start;
  const double dd = d.lengthSqrd();
  if (dd <= tol.equalPoint * tol.equalPoint) return false;
  // Both ends of the other on this carrier.
  for (const KvGePoint3d& p : {otherStart, otherEnd}) {
    if (d.cross(p - start).lengthSqrd() > dd * tol.equalPoint * tol.equalPoint) return false;
  }
  // Positions along this segment, 0 at its start and 1 at its end.
  const double a = (otherStart - start).dotProduct(d) / dd;
  const double b = (otherEnd - start).dotProduct(d) / dd;
  const double slack = tol.equalPoint / std::sqrt(dd);
  if (std::max(0.0, std::min(a, b)) > std::min(1.0, std::max(a, b)) + slack) return false;
  const double lower = std::min({0.0, a, b}), upper = std::max({1.0, a, b});
  set(start + d * lower, start + d * upper);
  return true;
}

KvGeEntity3d* KvGeLinearEnt3dImpl::projectOnPlane(const KvGeCurve3d&, const KvGePlane& plane,
                                                  const KvGeVector3d& direction,
                                                  const KvGeTolerance& tol) const {
  // A direction within the plane takes no point into it: null rather than eInvalidAxis, since
  // callers (the analytic curve-surface cases, the composite) read null as "no projection here"
  // and go on another way.
  if (std::fabs(plane.unitNormal().dotProduct(direction)) <= tol.equalVector * direction.length())
    return nullptr;
  const KvGePoint3d origin = origin_.projectOnPlane(plane, direction);
  const KvGeVector3d along = (origin_ + direction_).projectOnPlane(plane, direction) - origin;
  // Seen along itself the entity is a single point.
  if (along.length() <= tol.equalPoint) return new KvGePosition3d(origin);
  std::unique_ptr<KvGeLinearEnt3dImpl> moved(static_cast<KvGeLinearEnt3dImpl*>(copy()));
  moved->setOrigin(origin);
  moved->setDirection(along);
  KvGeCurve3d* result = kvgeWrapImpl(moved.get());
  moved.release();
  return result;
}

KvGeBoundBlock3d& KvGeLinearEnt3dImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                          const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  const KvGePoint3d start = evalPoint(r.lowerBound);
  const KvGeVector3d chord = evalPoint(r.upperBound) - start;
  // unitCopy reports a piece without length through the error handler.
  const KvGeVector3d along = chord.unitCopy();
  const KvGeVector3d perpendicular = chord.anyPerpendicular().unitCopy();
  const KvGeVector3d binormal = chord.cross(perpendicular).unitCopy();
  constexpr double kGrow = 1e-8;
  result = KvGeBoundBlock3d(start - (along + perpendicular + binormal) * kGrow,
                            along * (chord.length() + 2 * kGrow), perpendicular * (2 * kGrow),
                            binormal * (2 * kGrow));
  return result;
}

bool KvGeLinearEnt3dImpl::liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const {
  // Normal z wherever the carrier allows, not anyPerpendicular of the direction: a flat
  // drawing's lines then name the drawing's own plane, as its arcs and splines do.
  setPlaneHoldingLine(plane, origin_, direction_, tol);
  return true;
}
