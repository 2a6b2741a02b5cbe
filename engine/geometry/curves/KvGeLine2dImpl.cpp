#include "KvGeLine2dImpl.h"

#include <cmath>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCurve2d.h"
#include "KvGeLine2d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix2d.h"
#include "KvGeNotImplemented.h"

// Equal as point sets: on one carrier, whatever origin and direction name it, as 3D lines are;
// segments and rays then compare their ends.
bool KvGeLinearEnt2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (!other.isOfKind(kLinearEnt2d)) return false;
  const auto& line = static_cast<const KvGeLinearEnt2dImpl&>(other);
  return isParallelTo(line, tol.equalVector) && distanceTo(line.origin_) <= tol.equalPoint;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::transformBy(const KvGeMatrix2d& m) {
  origin_.applyMatrix(m);
  direction_ = KvGeMatrix2d::transformVector(m, direction_);
  return *this;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::moveBy(const KvGeVector2d& v) {
  origin_ += v;
  return *this;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::rotateAbout(double angle, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::rotationMatrix(angle, point));
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::reflectIn(const KvGeLine2d& line) {
  return transformBy(KvGeMatrix2d::mirrorMatrix(line));
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::scaleAbout(double factor, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::uniformScaleMatrix(factor, point));
}

bool KvGeLinearEnt2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                               const KvGeTolerance& tol) const {
  return containsPoint(point, tol);
}

KvGeExtents2d KvGeLinearEnt2dImpl::calcExtents(const KvGeParamInterval* range) const {
  KvGeParamInterval own;
  getInterval(own);
  own.tolerance = 1e-12;
  KvGeParamInterval clipped = own;
  if (range && !own.overlapWith(*range, clipped)) throw KvError(eInvalidInput);
  if (!clipped.isBounded()) throw KvError(eInvalidInput);
  KvGeExtents2d box;
  box.include(evalPoint(clipped.lowerBound));
  box.include(evalPoint(clipped.upperBound));
  return box;
}

// A segment holds every point of its range: no further test between the points of parameters 0
// and 1, which would refuse points of a segment whose range was set wider.
bool KvGeLinearEnt2dImpl::containsPoint(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  KvGeVector2d u = direction_;
  if (!(u.normalizeReturnLength(1e-300) > 0.0)) return point.isEqualTo(origin_, tol);
  const KvGeVector2d v = point - origin_;
  return std::fabs(v.y * u.x - u.y * v.x) <= tol.equalPoint && withinRange(point, tol);
}

bool KvGeLinearEnt2dImpl::withinRange(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  KvGeParamInterval range;
  getInterval(range);
  const double t = projectionParam(point);
  if ((!range.boundedBelow || t >= range.lowerBound) &&
      (!range.boundedAbove || t <= range.upperBound))
    return true;
  KvGePoint2d end;
  return (startPointIfBounded(end) && end.isEqualTo(point, tol)) ||
         (endPointIfBounded(end) && end.isEqualTo(point, tol));
}

bool KvGeLinearEnt2dImpl::isPerpendicularTo(const KvGeLinearEnt2dImpl& other,
                                            const KvGeTolerance& tol) const {
  const double lengths = direction_.length() * other.direction_.length();
  if (!(lengths > 0.0)) return false;
  return std::fabs(direction_.dotProduct(other.direction_)) / lengths <= tol.equalVector;
}

void KvGeLinearEnt2dImpl::getTrimmedOffset(double distance,
                                           std::vector<std::shared_ptr<KvGeCurve2d>>& offsetCurves,
                                           const KvGeTolerance& tol) const {
  offsetCurves.clear();
  KvGeVector2d u = direction_;
  if (!(u.length() > tol.equalVector)) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  u = u * (1.0 / u.length());
  std::unique_ptr<KvGeLinearEnt2dImpl> moved(static_cast<KvGeLinearEnt2dImpl*>(copy()));
  if (!moved) return;
  // A positive distance moves to the left of the direction.
  moved->origin_ = origin_ + KvGeVector2d(-u.y, u.x) * distance;
  std::shared_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(moved.get()));
  moved.release();
  offsetCurves.push_back(std::move(wrapped));
}

void KvGeLinearEnt2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kLine3d) throw KvError(eNotThatKindOfClass);
  static_cast<KvGeLinearEnt3dImpl&>(target).set(KvGePoint3d(origin_.x, origin_.y, 0.0),
                                                KvGeVector3d(direction_.x, direction_.y, 0.0));
}

KvGeLinearEnt2dImpl& KvGeLinearEnt2dImpl::set(const KvGePoint2d& point,
                                              const KvGeVector2d& vector) {
  origin_ = point;
  direction_ = vector;
  return *this;
}

double KvGeLinearEnt2dImpl::distanceTo(const KvGePoint2d& point) const {
  return std::fabs(unitDirection().crossProduct(point - origin_));
}

bool KvGeLinearEnt2dImpl::isParallelTo(const KvGeLinearEnt2dImpl& other, double t) const {
  return direction_.parallelWithin(other.direction_, t);
}

bool KvGeLinearEnt2dImpl::intersectWith(const KvGeLinearEnt2dImpl& other, KvGePoint2d& point,
                                        const KvGeTolerance& tol) const {
  const KvGeVector2d& d1 = direction_;
  const KvGeVector2d& d2 = other.direction_;
  const double c = d1.y * d2.x - d1.x * d2.y;
  if (!(c * c > d1.lengthSqrd() * tol.equalVector * tol.equalVector * d2.lengthSqrd()))
    return false;
  const KvGePoint2d& o1 = origin_;
  const KvGePoint2d& o2 = other.origin_;
  const double t = (d2.x * (o2.y - o1.y) - d2.y * (o2.x - o1.x)) / c;
  point = o1 + d1 * t;
  return withinRange(point, tol) && other.withinRange(point, tol);
}

KvGeVector2d KvGeLinearEnt2dImpl::perpendicularDirection() const {
  const KvGeVector2d d = unitDirection();
  return {d.y, -d.x};
}

void KvGeLinearEnt2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  if (!results) return;
  results[0] = origin_.asVector() + direction_ * param;
  if (count >= 1) results[1] = direction_;
  for (int32_t k = 2; k <= count; ++k)
    results[k] = KvGeVector2d();
}

double KvGeLinearEnt2dImpl::projectionParam(const KvGePoint2d& point) const {
  const double dd = direction_.lengthSqrd();
  if (dd == 0.0) return 0.0;
  return (point - origin_).dotProduct(direction_) / dd;
}

KvGePoint2d KvGeLinearEnt2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                                double& param, const KvGeParamInterval* range,
                                                const KvGeTolerance&) const {
  double t = projectionParam(point);
  const KvGeParamInterval r = range ? *range : interval();
  if (r.boundedAbove && t >= r.upperBound) t = r.upperBound;
  if (r.boundedBelow && t <= r.lowerBound) t = r.lowerBound;
  param = t;
  return evalPoint(t);
}

bool KvGeLinearEnt2dImpl::isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                               const KvGeTolerance& tol) const {
  return closestPointTo(owner, point, param, nullptr, tol).isEqualTo(point, tol);
}

bool KvGeLinearEnt2dImpl::isStraight(KvGeLine2dImpl* line, const KvGeTolerance&) const {
  if (line) line->set(origin_, direction_);
  return true;
}

double KvGeLinearEnt2dImpl::length(double from, double to, const KvGeTolerance&) const {
  return (to - from) * direction_.length();
}

void KvGeLinearEnt2dImpl::samplePointsBetween(double from, double to, double,
                                              KvArray<KvGePoint2d>& points,
                                              KvArray<double>* params) const {
  // A straight piece needs its two ends only; a piece of no length is its one point.
  points.clear();
  if (params) params->clear();
  points.pushBack(evalPoint(from));
  if (params) params->pushBack(from);
  if (from == to) return;
  points.pushBack(evalPoint(to));
  if (params) params->pushBack(to);
}

void KvGeLine2dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.boundedBelow = interval.boundedAbove = false;
  interval.lowerBound = interval.upperBound = 0.0;
}

void KvGeLine2dImpl::reverseParam() { set(originPoint(), -direction()); }

KvGeCurve3dImpl* KvGeLine2dImpl::makeEmbedded3dCurve() const {
  auto embedded = std::make_unique<KvGeLine3dImpl>();
  convertTo3d(*embedded);
  return embedded.release();
}

KvGeCurve3dImpl* KvGeLineSeg2dImpl::makeEmbedded3dCurve() const {
  auto embedded = std::make_unique<KvGeLineSeg3dImpl>();
  convertTo3d(*embedded);
  return embedded.release();
}

void KvGeLineSeg2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kLineSeg3d) throw KvError(eNotThatKindOfClass);
  auto& segment = static_cast<KvGeLineSeg3dImpl&>(target);
  segment.set(KvGePoint3d(originPoint().x, originPoint().y, 0.0),
              KvGeVector3d(direction().x, direction().y, 0.0));
  segment.setInterval(KvGeParamInterval(startParam_, endParam_));
}

void KvGeLineSeg2dImpl::bisectorLine(KvGeLine2dImpl& line) const {
  const KvGeVector2d u = unitDirection();
  line.set(pointAtRatio(0.5), KvGeVector2d(-u.y, u.x));
}

KvGeCurve3dImpl* KvGeRay2dImpl::makeEmbedded3dCurve() const {
  auto embedded = std::make_unique<KvGeRay3dImpl>();
  convertTo3d(*embedded);
  return embedded.release();
}

void KvGeRay2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kRay3d) throw KvError(eNotThatKindOfClass);
  auto& ray = static_cast<KvGeRay3dImpl&>(target);
  // The 3D ray starts at its origin: the start is the point of the bound, and a
  // reversed ray runs from there against its direction, then takes the same parameter sense.
  const KvGePoint2d start = evalPoint(boundParam_);
  const KvGeVector2d along = reversed_ ? -direction() : direction();
  ray.set(KvGePoint3d(start.x, start.y, 0.0), KvGeVector3d(along.x, along.y, 0.0));
  if (reversed_) ray.reverseParam();
}

bool KvGeLineSeg2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kLineSeg2d || !KvGeLinearEnt2dImpl::isEqualTo(other, tol)) return false;
  const auto& segment = static_cast<const KvGeLineSeg2dImpl&>(other);
  return evalPoint(startParam_).isEqualTo(segment.evalPoint(segment.startParam_), tol) &&
         evalPoint(endParam_).isEqualTo(segment.evalPoint(segment.endParam_), tol);
}

void KvGeLineSeg2dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = startParam_;
  interval.upperBound = endParam_;
  interval.boundedBelow = interval.boundedAbove = true;
}

bool KvGeLineSeg2dImpl::setInterval(const KvGeParamInterval& interval) {
  startParam_ = interval.lowerBound;
  endParam_ = interval.upperBound;
  return true;
}

void KvGeLineSeg2dImpl::reverseParam() {
  // The point of parameter t moves to startParam + endParam - t.
  KvGeLinearEnt2dImpl::set(evalPoint(startParam_ + endParam_), -direction());
}

KvGeLineSeg2dImpl& KvGeLineSeg2dImpl::set(const KvGePoint2d& start, const KvGePoint2d& end) {
  return set(start, end - start);
}

KvGeLineSeg2dImpl& KvGeLineSeg2dImpl::set(const KvGePoint2d& origin,
                                          const KvGeVector2d& direction) {
  KvGeLinearEnt2dImpl::set(origin, direction);
  startParam_ = 0.0;
  endParam_ = 1.0;
  return *this;
}

bool KvGeRay2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kRay2d || !KvGeLinearEnt2dImpl::isEqualTo(other, tol)) return false;
  const auto& ray = static_cast<const KvGeRay2dImpl&>(other);
  KvGeParamInterval mine, theirs;
  getInterval(mine);
  ray.getInterval(theirs);
  const KvGePoint2d start = evalPoint(boundParam_), otherStart = ray.evalPoint(ray.boundParam_);
  // The same start and the same side of it: a ray whose bound moved covers other points than one
  // on the same carrier that did not, so origin and direction alone cannot make them equal.
  const KvGeVector2d ahead = mine.boundedAbove ? -direction() : direction();
  const KvGeVector2d otherAhead = theirs.boundedAbove ? -ray.direction() : ray.direction();
  return start.isEqualTo(otherStart, tol) && ahead.dotProduct(otherAhead) > 0.0;
}

void KvGeRay2dImpl::getInterval(KvGeParamInterval& interval) const {
  // The open side reads 0; the tolerance stays the caller's.
  interval.lowerBound = interval.upperBound = 0.0;
  interval.boundedBelow = !reversed_;
  interval.boundedAbove = reversed_;
  (reversed_ ? interval.upperBound : interval.lowerBound) = boundParam_;
}

bool KvGeRay2dImpl::setInterval(const KvGeParamInterval& interval) {
  // Only the bound can move: the ray keeps its open side.
  if (reversed_) {
    if (!interval.boundedAbove || interval.boundedBelow) return false;
    boundParam_ = interval.upperBound;
  } else {
    if (!interval.boundedBelow || interval.boundedAbove) return false;
    boundParam_ = interval.lowerBound;
  }
  return true;
}

void KvGeRay2dImpl::reverseParam() {
  KvGeLinearEnt2dImpl::set(originPoint(), -direction());
  boundParam_ = -boundParam_;
  reversed_ = !reversed_;
}

KvGeRay2dImpl& KvGeRay2dImpl::set(const KvGePoint2d& origin, const KvGeVector2d& direction) {
  KvGeLinearEnt2dImpl::set(origin, direction);
  boundParam_ = 0.0;
  reversed_ = false;
  return *this;
}

KvGeBoundBlock2d& KvGeLinearEnt2dImpl::orientedBoundBlock(KvGeBoundBlock2d& result,
                                                          const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  const KvGePoint2d start = evalPoint(r.lowerBound);
  const KvGeVector2d chord = evalPoint(r.upperBound) - start;
  // unitCopy reports a piece without length through the error handler.
  const KvGeVector2d along = chord.unitCopy();
  const KvGeVector2d across = KvGeVector2d(-chord.y, chord.x).unitCopy();
  constexpr double kGrow = 1e-8;
  result = KvGeBoundBlock2d(start - (along + across) * kGrow, along * (chord.length() + 2 * kGrow),
                            across * (2 * kGrow));
  return result;
}

double KvGeLinearEnt2dImpl::paramAtLength(double datum, double length, bool forward,
                                          const KvGeTolerance&) const {
  const double speed = direction_.length();
  if (!(speed > 0.0)) return datum;
  return forward ? datum + length / speed : datum - length / speed;
}

KvGeBoundBlock2d& KvGeLinearEnt2dImpl::axisAlignedBlock(KvGeBoundBlock2d& result,
                                                        const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  result = KvGeBoundBlock2d(evalPoint(r.lowerBound), evalPoint(r.upperBound));
  return result.grow(1e-8);
}

bool KvGeLinearEnt2dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  if (direction_.length() > tol.equalVector) return false;
  type = kPosition2d;
  return true;
}
