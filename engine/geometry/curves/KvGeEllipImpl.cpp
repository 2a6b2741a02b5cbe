#include "KvGeEllipImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc2dImpl.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc2dImpl.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePolynomialRoots.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeSinCos.h"

namespace {

// The unit vector of v when it is longer than t; else v unchanged.
KvGeVector3d unitOrSame(KvGeVector3d v, double t) {
  v.normalizeGetLength(t);
  return v;
}

}  // namespace

KvGeExtents3d kvgeEllipArcExtents(const KvGePoint3d& center, const KvGeVector3d& major,
                                  const KvGeVector3d& minor, double a0, double a1,
                                  const KvGeMatrix3d* toFrame) {
  KvGePoint3d c = center;
  KvGeVector3d u = major, v = minor;
  if (toFrame) {
    c.applyMatrix(*toFrame);
    u.applyMatrix(*toFrame);
    v.applyMatrix(*toFrame);
  }
  const auto pointAt = [&](double a) { return c + u * std::cos(a) + v * std::sin(a); };
  KvGeExtents3d extents;
  extents.include(pointAt(a0));
  extents.include(pointAt(a1));
  // Coordinate i turns where -u_i sin a + v_i cos a = 0: at atan2(v_i, u_i) and half a turn on.
  for (int i = 0; i < 3; ++i) {
    if (u[i] == 0.0 && v[i] == 0.0) continue;
    const double base = std::atan2(v[i], u[i]);
    // Two turning points a turn cover every extreme; the count also bounds the loop for angles
    // too large for a half turn to change them.
    double a = base + std::ceil((a0 - base) / std::numbers::pi) * std::numbers::pi;
    for (int k = 0; k < 4 && a <= a1; ++k, a += std::numbers::pi)
      extents.include(pointAt(a));
  }
  return extents;
}

bool EllipImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& arc = static_cast<const EllipImpl&>(other);
  return center_.isEqualTo(arc.center_, tol) &&
         majorAxis_.equalsComponentwise(arc.majorAxis_, tol.equalVector) &&
         std::fabs(majorRadius() - arc.majorRadius()) <= tol.equalVector &&
         minorAxis_.equalsComponentwise(arc.minorAxis_, tol.equalVector) &&
         std::fabs(minorRadius_ - arc.minorRadius_) <= tol.equalVector &&
         std::fabs(startParam_ - arc.startParam_) <= tol.equalPoint &&
         std::fabs(endParam_ - arc.endParam_) <= tol.equalPoint &&
         std::fabs(paramToAngle_ - arc.paramToAngle_) <= tol.equalPoint;
}

KvGeEntity3dImpl& EllipImpl::transformBy(const KvGeMatrix3d& m) {
  transformWith(m, false);
  return *this;
}

KvGeEntity3dImpl& EllipImpl::moveBy(const KvGeVector3d& v) {
  center_ += v;
  return *this;
}

void EllipImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = startParam_;
  interval.upperBound = endParam_;
  interval.boundedBelow = interval.boundedAbove = true;
}

void EllipImpl::reverseParam() {
  majorAxis_ = -majorAxis_;
  paramToAngle_ = std::numbers::pi - startParam_ - endParam_ - paramToAngle_;
  normalizeAngleOffset();
}

bool EllipImpl::setInterval(const KvGeParamInterval& interval) {
  if (!interval.boundedBelow || !interval.boundedAbove) return false;
  startParam_ = interval.lowerBound;
  endParam_ = kvgeNextAngleAtOrAfter(startParam_, interval.upperBound);
  return true;
}

bool EllipImpl::setInterval() {
  startParam_ = 0.0;
  endParam_ = kvgeTwoPi;
  return true;
}

KvGeExtents3d EllipImpl::calcExtents(const KvGeParamInterval* range,
                                     const KvGeMatrix3d* matrix) const {
  return computeExtents(range, matrix);
}

bool EllipImpl::isOn(double param, const KvGeTolerance& tol) const {
  return KvGeCurve3dImpl::isOn(wrapParamToArc(param), tol);
}

bool EllipImpl::isOn(const KvGeCurve3d&, const KvGePoint3d& point, double& param,
                     const KvGeTolerance& tol) const {
  return isOnArc(point, param, tol);
}

double EllipImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                          const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  KvGeParamInterval r = range ? *range : interval();
  if (!r.boundedBelow) r.lowerBound = startParam_;
  if (!r.boundedAbove) r.upperBound = endParam_;
  double t =
      kvgeNearestEquivalentAngle(angularParamOf(point, tol), 0.5 * (r.lowerBound + r.upperBound));
  if (r.boundedAbove && t > r.upperBound) t = r.upperBound;
  if (r.boundedBelow && t < r.lowerBound) t = r.lowerBound;
  return t;
}

double EllipImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                          const KvGeTolerance& tol) const {
  return angularParamOf(point, tol);
}

bool EllipImpl::isClosedLoop(const KvGeTolerance& tol) const {
  return endParam_ - startParam_ >= kvgeTwoPi - tol.equalPoint;
}

bool EllipImpl::isPeriodic(double& period) const {
  period = kvgeTwoPi;
  return isClosedLoop(kvgeDefaultTolerance);
}

bool EllipImpl::area(const KvGeCurve3d&, double start, double end, double& value,
                     const KvGeTolerance&) const {
  // Equal parameters ask for the whole curve, as every 3D curve answers them.
  const double d = start == end ? endParam_ - startParam_ : end - start;
  if (!(std::fabs(d) <= kvgeTwoPi)) return false;
  value = (d - std::sin(d)) * 0.5 * majorRadius() * minorRadius_;
  return true;
}

bool EllipImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  const bool majorSpan = !center_.isEqualTo(center_ + majorAxis_ * majorRadius(), tol);
  const bool minorSpan = !center_.isEqualTo(center_ + minorAxis_ * minorRadius_);
  if ((majorSpan || minorSpan) && std::fabs(startParam_ - endParam_) > tol.equalPoint) {
    if (majorSpan && minorSpan) return false;
    type = kLineSeg3d;
    return true;
  }
  type = kPosition3d;
  return true;
}

void EllipImpl::getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  if (std::fabs(param - startParam_) <= 1e-10 || std::fabs(param - endParam_) <= 1e-10) return;
  double d = kvgeNextAngleAtOrAfter(startParam_, param);
  if (d > endParam_) {
    const double turns = (d - endParam_) / kvgeTwoPi;
    const double whole = std::floor(turns);
    d -= kvgeTwoPi * (turns - whole <= 1e-10 ? whole : whole + 1.0);
  }
  if (!(std::min(startParam_, endParam_) < d && d < std::max(startParam_, endParam_))) return;
  std::unique_ptr<KvGeCurve3d> first(newPublicCopy());
  std::unique_ptr<KvGeCurve3d> second(newPublicCopy());
  first->setInterval(KvGeParamInterval(startParam_, d));
  second->setInterval(KvGeParamInterval(d, endParam_));
  piece1 = first.release();
  piece2 = second.release();
}

bool EllipImpl::startPointIfBounded(KvGePoint3d& point) const {
  point = evalPoint(startParam_);
  return true;
}

bool EllipImpl::endPointIfBounded(KvGePoint3d& point) const {
  point = evalPoint(endParam_);
  return true;
}

void EllipImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (!results) return;
  const double theta = param + paramToAngle_;
  double s, c;
  kvgeSinCos(theta, s, c);
  const KvGeVector3d major = majorAxis_ * majorRadius(), minor = minorAxis_ * minorRadius_;
  // The derivatives of (cos, sin) cycle through four sign patterns.
  const double cosines[4] = {c, -s, -c, s};
  const double sines[4] = {s, c, -s, -c};
  for (int32_t k = 0; k <= count; ++k)
    results[k] = major * cosines[k % 4] + minor * sines[k % 4];
  results[0] += center_.asVector();
}

void kvgeAppendArcSamples(const KvGePoint3d& center, const KvGeVector3d& major,
                          const KvGeVector3d& minor, double from, double paramToAngle, double step,
                          int64_t n, KvArray<KvGePoint3d>& points, KvArray<double>* params) {
  points.reserve(points.length() + int32_t(n) + 1);
  if (params) params->reserve(params->length() + int32_t(n) + 1);
  const double cosStep = std::cos(step), sinStep = std::sin(step);
  double c = std::cos(from + paramToAngle), s = std::sin(from + paramToAngle);
  for (int64_t i = 0; i <= n; ++i) {
    points.pushBack(center + major * c + minor * s);
    if (params) params->pushBack(from + double(i) * step);
    const double nextC = c * cosStep - s * sinStep;
    s = c * sinStep + s * cosStep;
    c = nextC;
  }
}

void EllipImpl::appendSamplePoints(double from, double to, double approxEps,
                                   KvArray<KvGePoint3d>& points, KvArray<double>* params) const {
  if (!std::isfinite(from) || !std::isfinite(to)) return kvgeErrorHandler(eInvalidInput);
  const int32_t n = sampleCount(approxEps, from, to);
  kvgeAppendArcSamples(center_, majorAxis_ * majorRadius(), minorAxis_ * minorRadius_, from,
                       paramToAngle_, (to - from) / n, n, points, params);
}

double EllipImpl::angularParamOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  if (isOnAxisLine(point, tol)) return 0.0;
  const KvGeVector3d d = point - center_;
  const double major = majorRadius();
  const double x = d.dotProduct(majorAxis_) / (major != 0.0 ? major : 1.0);
  const double y = d.dotProduct(minorAxis_) / (minorRadius_ != 0.0 ? minorRadius_ : 1.0);
  return kvgeShiftIntoPeriod(startParam_, endParam_, std::atan2(y, x) - paramToAngle_, kvgeTwoPi);
}

bool EllipImpl::isOnArc(const KvGePoint3d& point, double& param, const KvGeTolerance& tol) const {
  const double t = angularParamOf(point, tol);
  param = t;
  constexpr double kIntervalTolerance = 1e-12;
  if (t >= startParam_ - kIntervalTolerance && t <= endParam_ + kIntervalTolerance) {
    // Rounding grows with the size of the arc: never ask for less than the last bits of it.
    KvGeTolerance scaled = tol;
    scaled.equalPoint = std::max(scaled.equalPoint, minorRadius_ * 8.881784197001252e-16);
    return evalPoint(t).isEqualTo(point, scaled);
  }
  return evalPoint(startParam_).distanceTo(point) < tol.equalPoint ||
         evalPoint(endParam_).distanceTo(point) < tol.equalPoint;
}

bool EllipImpl::isOnArc(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  double param = 0.0;
  return isOnArc(point, param, tol);
}

void EllipImpl::setAxes(const KvGeVector3d& majorAxis, const KvGeVector3d& minorAxis) {
  majorAxis_ = unitOrSame(majorAxis, 1e-12);
  minorAxis_ = unitOrSame(minorAxis, 1e-12);
}

const EllipImpl* EllipImpl::arcOf(const KvGeCurve3d& curve) {
  const KvGeCurve3dImpl& impl = implOfCurve(curve);
  const int32_t kind = impl.kind();
  if (kind != kCircArc3d && kind != kEllipArc3d) return nullptr;
  return static_cast<const EllipImpl*>(&impl);
}

EllipImpl& EllipImpl::assign(const EllipImpl& other) {
  if (&other == this) return *this;
  center_ = other.center_;
  majorAxis_ = other.majorAxis_;
  minorAxis_ = other.minorAxis_;
  setMajorRadius(other.majorRadius());
  minorRadius_ = other.minorRadius_;
  startParam_ = other.startParam_;
  endParam_ = other.endParam_;
  paramToAngle_ = other.paramToAngle_;
  return *this;
}

void EllipImpl::set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                    const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
                    double startAngle, double endAngle, bool keepSigns) {
  center_ = center;
  KvGeVector3d major = majorAxis, minor = minorAxis;
  if (!keepSigns) {
    if (majorRadius < 0.0) major = -major;
    if (minorRadius < 0.0) minor = -minor;
    majorRadius = std::fabs(majorRadius);
    minorRadius = std::fabs(minorRadius);
  }
  majorAxis_ = unitOrSame(major, 1e-12);
  minorAxis_ = unitOrSame(minor, 1e-12);
  setMajorRadius(majorRadius);
  minorRadius_ = minorRadius;
  paramToAngle_ = 0.0;
  startParam_ = startAngle;
  endParam_ = kvgeNextAngleAtOrAfter(startAngle, endAngle);
}

void EllipImpl::setRaw(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                       const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
                       double startParam, double endParam, double paramToAngle) {
  center_ = center;
  majorAxis_ = majorAxis;
  minorAxis_ = minorAxis;
  setMajorRadius(std::fabs(majorRadius));
  minorRadius_ = std::fabs(minorRadius);
  startParam_ = startParam;
  endParam_ = endParam;
  paramToAngle_ = paramToAngle;
}

void EllipImpl::transformWith(const KvGeMatrix3d& m, bool keepSigns) {
  const double major = majorRadius(), minor = minorRadius_;
  center_.applyMatrix(m);
  KvGeVector3d a = majorAxis_ * (major == 0.0 ? 1.0 : std::fabs(major));
  KvGeVector3d b = minorAxis_ * (minor == 0.0 ? 1.0 : std::fabs(minor));
  a = KvGeMatrix3d::transformVector(m, a);
  b = KvGeMatrix3d::transformVector(m, b);
  if (major != 0.0) {
    const double length = a.normalizeGetLength(1e-300);
    setMajorRadius(keepSigns && major < 0.0 ? -length : length);
  }
  if (minor != 0.0) {
    const double length = b.normalizeGetLength(1e-300);
    minorRadius_ = keepSigns && minor < 0.0 ? -length : length;
  }
  majorAxis_ = a;
  minorAxis_ = b;
}

void EllipImpl::normalizeAngleOffset() {
  // One remainder rather than a loop of turns: an offset from huge parameters must not hang.
  if (std::fabs(paramToAngle_) > std::numbers::pi)
    paramToAngle_ = std::remainder(paramToAngle_, kvgeTwoPi);
}

double EllipImpl::wrapParamToArc(double param) const {
  double x = kvgeNearestEquivalentAngle(param, 0.5 * (startParam_ + endParam_));
  // x lies within half a turn of the middle, so a few turns reach the arc; the bound also ends
  // the loops for parameters so large that a turn does not change them.
  for (int i = 0; i < 4 && x < startParam_; ++i)
    x += kvgeTwoPi;
  const double above = x;
  for (int i = 0; i < 4 && x > endParam_; ++i)
    x -= kvgeTwoPi;
  if (x < startParam_ && above > endParam_ && startParam_ - x > above - endParam_) return above;
  return x;
}

bool EllipImpl::isOnAxisLine(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const KvGeVector3d n = normal();
  const KvGePoint3d q = center_ + n * (point - center_).dotProduct(n);
  return q.asVector().equalsComponentwise(point.asVector(), tol.equalVector);
}

KvGeExtents3d EllipImpl::computeExtents(const KvGeParamInterval* range,
                                        const KvGeMatrix3d* matrix) const {
  KvGeParamInterval r = range ? *range : interval();
  if (r.equals(KvGeParamInterval())) r = interval();
  if (!r.boundedBelow) r.lowerBound = startParam_;
  if (!r.boundedAbove) r.upperBound = endParam_;
  if (r.lowerBound > r.upperBound) std::swap(r.lowerBound, r.upperBound);
  const double span = r.upperBound - r.lowerBound;
  double lower = kvgeShiftIntoPeriod(startParam_, endParam_, r.lowerBound, kvgeTwoPi);
  if (std::fabs(lower - endParam_) < 1e-13 && span > 1e-13) lower -= kvgeTwoPi;
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  return kvgeEllipArcExtents(center_, majorAxis_ * majorRadius(), minorAxis_ * minorRadius_,
                             lower + paramToAngle_, lower + span + paramToAngle_,
                             matrix ? &toFrame : nullptr);
}

int32_t EllipImpl::sampleCount(double approxEps, double from, double to) const {
  const double m = std::max(majorRadius(), minorRadius_);
  double e = approxEps;
  if (e < 0.0 || e > 2.0 * m) e = m / 2.0;
  if (std::fabs(m) <= 1e-10) return 32;
  const double step = kvgeArcAngleStep(e / m);
  if (!(step > 1e-10)) return 32;
  const double count = std::fabs(to - from) / step + 1.0;
  return count < 1500.0 ? int32_t(count) : 1500;
}

KvGeVector3d& kvgeArcMajorAxis(const EllipImpl& arc, KvGeVector3d& axis) {
  return axis = arc.majorAxis();
}

KvGeVector3d& kvgeArcMinorAxis(const EllipImpl& arc, KvGeVector3d& axis) {
  return axis = arc.minorAxis();
}

void kvgeArcPlane(const EllipImpl& arc, KvGePlane& plane) {
  plane.set(arc.center(), arc.majorAxis(), arc.minorAxis());
}

void EllipImpl::setMinorRadiusSigned(double radius) {
  if (radius < 0.0) minorAxis_ = -minorAxis_;
  minorRadius_ = std::fabs(radius);
}

void EllipImpl::setMajorRadiusSigned(double radius) {
  if (radius < 0.0) majorAxis_ = -majorAxis_;
  setMajorRadius(std::fabs(radius));
}

void EllipImpl::setCircleRadiusSigned(double radius) {
  if (radius < 0.0) {
    majorAxis_ = -majorAxis_;
    minorAxis_ = -minorAxis_;
  }
  minorRadius_ = std::fabs(radius);
  setMajorRadius(minorRadius_);
}

void EllipImpl::setAngles(double startAngle, double endAngle) {
  const double end = kvgeNextAngleAtOrAfter(startAngle, endAngle);
  startParam_ = startAngle - paramToAngle_;
  endParam_ = end - paramToAngle_;
}

bool EllipImpl::isCircular(const KvGeTolerance& tol) const {
  return std::fabs(majorAxis_.dotProduct(minorAxis_)) <= tol.equalVector &&
         std::fabs(majorRadius() - minorRadius_) <= tol.equalPoint;
}

bool EllipImpl::isWithinEllipse(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const double e = tol.equalPoint;
  const double major = majorRadius();
  const KvGeVector3d d = point - center_;
  const double distance = d.length();
  // Inside the inscribed circle or outside the circumscribed one nothing more is needed.
  if (distance < minorRadius_ + e) return true;
  if (major + e <= distance) return false;
  const double theta = majorAxis_.angleBetween(d);
  const double t = kvgeCircleToEllipseAngle(theta, minorRadius_ / major);
  const KvGeVector3d q =
      majorAxis_ * (major * std::cos(t)) + minorAxis_ * (minorRadius_ * std::sin(t));
  return q.length() + e > distance;
}

KvGeVector3d EllipImpl::unitTangentAt(double param) const {
  const double t = paramToAngle_ + param;
  KvGeVector3d v =
      minorAxis_ * (minorRadius_ * std::cos(t)) - majorAxis_ * (majorRadius() * std::sin(t));
  if (v.length() > kvgeDefaultTolerance.equalVector) v.normalizeGetLength(0.0);
  return v;
}

bool EllipImpl::liesInPlane(KvGePlane& plane, const KvGeTolerance&) const {
  plane = KvGePlane(center_, majorAxis_, minorAxis_);
  return true;
}

void EllipImpl::orthogonalizeAxes(const KvGeTolerance& tol, KvGe::ErrorCondition& status) {
  const double e = tol.equalPoint, e2 = e * e;
  const double major = majorRadius(), minor = minorRadius_;
  // p and q are conjugate semi-diameters: P(t) = centre + p cos t + q sin t.
  const KvGeVector3d p = majorAxis_ * major, q = minorAxis_ * minor;
  KvGeVector3d n = p.cross(q);
  const double spanned = n.length();
  const double pp = p.lengthSqrd(), qq = q.lengthSqrd();
  if (std::fabs(spanned) <= e2 * pp * qq || pp <= e2 || qq <= e2) {
    status = KvGe::kDegenerateGeometry;
    return;
  }
  n.normalizeGetLength(0.0);
  const KvGePoint3d start = evalPoint(startParam_);
  KvGeVector3d p1, q1;
  const double pq = p.dotProduct(q);
  if (std::fabs(pq) <= major * e * minor) {
    if (major >= minor - 1e-10) {
      // Already principal and ordered: nothing may change, not even by rounding.
      status = KvGe::kOk;
      return;
    }
    p1 = p;
    q1 = q;
  } else if (std::fabs(major - minor) <= e) {
    p1 = (p + q) * (1.0 / std::sqrt(2.0));
    q1 = (q - p) * (1.0 / std::sqrt(2.0));
  } else {
    // The principal axes lie at the parameter t0 with tan 2 t0 = X.
    const double x = 2.0 * pq / (pp - qq);
    const double root = std::sqrt(x * x + 1.0);
    const double c = std::sqrt(0.5 / root + 0.5);
    double s = std::sqrt(0.5 - 0.5 / root);
    if (x < 0.0) s = -s;
    p1 = p * c + q * s;
    q1 = q * c - p * s;
  }
  if (q1.lengthSqrd() > p1.lengthSqrd()) std::swap(p1, q1);
  KvGeVector3d cross = p1.cross(q1);
  if (spanned * spanned > e2 && cross.lengthSqrd() > e2) {
    KvGe::ErrorCondition ignored = KvGe::kOk;
    if (n.sameDirectionWithin(-cross, tol, ignored)) {
      q1 = -q1;
      cross = -cross;
    }
  }
  const double pp1 = p1.lengthSqrd(), qq1 = q1.lengthSqrd();
  if (std::fabs(cross.lengthSqrd()) <= e2 * pp1 * qq1 || pp1 <= e2 || qq1 <= e2) {
    status = KvGe::kDegenerateGeometry;
    return;
  }
  const double newMajor = p1.normalizeGetLength(e);
  setMajorRadius(newMajor);
  minorRadius_ = std::sqrt(qq1);
  majorAxis_ = p1;
  minorAxis_ = n.cross(majorAxis_);
  // The start point keeps its place: the offset absorbs the turn of the axes.
  const double t = angularParamOf(start, tol);
  paramToAngle_ = t - startParam_ + paramToAngle_;
  // Whole turns taken off in one step, however large the offset.
  normalizeAngleOffset();
  status = KvGe::kOk;
}

KvGeBoundBlock3d& EllipImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  const double lower = std::min(r.lowerBound, r.upperBound);
  const double upper = std::max(r.lowerBound, r.upperBound);
  KvGeVector3d normal = majorAxis_.cross(minorAxis_);
  normal.normalizeGetLength(1e-300);
  // The frame the block is square in: the chord and its perpendicular in the plane for a piece,
  // the major axis for a whole turn (or a piece whose chord is too short to give a direction).
  // The arc's extents in that frame hold it for conjugate axes too, so the axes are not first
  // turned onto the principal ones, and circle and ellipse need no separate constructions.
  KvGePoint3d origin = evalPoint(lower);
  KvGeVector3d along = evalPoint(upper) - origin;
  if (upper - lower >= kvgeTwoPi - 1e-10 || along.length() <= 1e-12) {
    origin = center_;
    along = majorAxis_;
  }
  along.normalizeGetLength(1e-300);
  KvGeVector3d across = normal.cross(along);
  across.normalizeGetLength(1e-300);
  KvGeMatrix3d frame;
  const KvGeVector3d axes[3] = {along, across, normal};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      frame.entry[row][col] = axes[col][row];
    frame.entry[row][3] = origin[row];
  }
  const KvGeParamInterval piece(lower, upper);
  const KvGeExtents3d box = computeExtents(&piece, &frame);
  constexpr double kGrow = 1e-8;
  const KvGePoint3d base = origin + along * (box.minPoint.x - kGrow) +
                           across * (box.minPoint.y - kGrow) + normal * (box.minPoint.z - kGrow);
  result = KvGeBoundBlock3d(base, along * (box.maxPoint.x - box.minPoint.x + 2 * kGrow),
                            across * (box.maxPoint.y - box.minPoint.y + 2 * kGrow),
                            normal * (box.maxPoint.z - box.minPoint.z + 2 * kGrow));
  return result;
}

KvGeCurve2dImpl* EllipImpl::convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                                        const KvGeTolerance& tol) const {
  KvGeVector3d n = normal();
  const double length = n.length();
  if (!(length > kvgeDefaultTolerance.equalVector))
    return KvGeCurve3dImpl::convertTo2d(owner, flag, tol);
  const auto flatArc = [](const EllipImpl& arc) -> KvGeCurve2dImpl* {
    std::unique_ptr<KvGeArc2dImpl> flat;
    if (arc.kind() == kCircArc3d)
      flat = std::make_unique<KvGeCircArc2dImpl>();
    else
      flat = std::make_unique<KvGeEllipArc2dImpl>();
    const KvGePoint3d& c = arc.center_;
    flat->setRaw(KvGePoint2d(c.x, c.y), KvGeVector2d(arc.majorAxis_.x, arc.majorAxis_.y),
                 KvGeVector2d(arc.minorAxis_.x, arc.minorAxis_.y), arc.majorRadius(),
                 arc.minorRadius_, arc.startParam_, arc.endParam_, arc.paramToAngle_);
    return flat.release();
  };
  if (std::hypot(n.x, n.y) <= kvgeDefaultTolerance.equalVector * length) return flatArc(*this);
  // Seen from above the arc is either its edge (a segment) or an ellipse over the same
  // parameters.
  const std::unique_ptr<KvGeEntity3d> image(
      projectOnPlane(owner, KvGePlane::worldXYPlane, KvGeVector3d::kZAxis, tol));
  if (!image) return KvGeCurve3dImpl::convertTo2d(owner, flag, tol);
  if (image->kind() == kLineSeg3d) {
    const auto& segment = static_cast<const KvGeLineSeg3d&>(*image);
    KvGePoint3d start, end;
    segment.startPointIfBounded(start);
    segment.endPointIfBounded(end);
    return new KvGeLineSeg2dImpl(KvGePoint2d(start.x, start.y),
                                 KvGeVector2d(end.x - start.x, end.y - start.y));
  }
  if (const EllipImpl* arc = arcOf(static_cast<const KvGeCurve3d&>(*image))) {
    // The projection of an arc that is not flat in XY is an ellipse, never a circle.
    std::unique_ptr<KvGeEllipArc2dImpl> flat(new KvGeEllipArc2dImpl);
    const KvGePoint3d& c = arc->center_;
    flat->setRaw(KvGePoint2d(c.x, c.y), KvGeVector2d(arc->majorAxis_.x, arc->majorAxis_.y),
                 KvGeVector2d(arc->minorAxis_.x, arc->minorAxis_.y), arc->majorRadius(),
                 arc->minorRadius_, arc->startParam_, arc->endParam_, arc->paramToAngle_);
    return flat.release();
  }
  return KvGeCurve3dImpl::convertTo2d(owner, flag, tol);
}

KvGeEntity3d* EllipImpl::projectOnPlane(const KvGeCurve3d&, const KvGePlane& plane,
                                        const KvGeVector3d& direction,
                                        const KvGeTolerance& tol) const {
  const KvGeVector3d planeNormal = plane.unitNormal();
  KvGe::ErrorCondition status = KvGe::kOk;
  // A direction within the plane reaches it nowhere: no image, as for every other curve.
  if (direction.perpendicularWithin(planeNormal, kvgeDefaultTolerance, status)) return nullptr;
  const KvGeVector3d n = normal();
  const auto onPlane = [&](const KvGePoint3d& p) { return p.projectOnPlane(plane, direction); };
  if (!direction.perpendicularWithin(n, tol, status)) {
    // An affine image: the centre, and the two semi-diameters as conjugate ones.
    const KvGePoint3d c = onPlane(center_);
    KvGeVector3d a = majorAxis_.projectOnPlane(planeNormal, direction) * majorRadius();
    KvGeVector3d b = minorAxis_.projectOnPlane(planeNormal, direction) * minorRadius_;
    const KvGePoint3d angleZero = c + a;
    if (kind() == kEllipArc3d && b.length() > a.length()) {
      std::swap(a, b);
      b = -b;
    }
    if (kind() == kCircArc3d && n.parallelWithin(planeNormal, tol, status)) {
      // Onto a plane parallel to its own a circle only moves.
      KvGeVector3d major = a, axis = a.cross(b);
      const double radius = major.normalizeGetLength(1e-300);
      axis.normalizeGetLength(1e-300);
      std::unique_ptr<KvGeCircArc3dImpl> circle(new KvGeCircArc3dImpl);
      circle->setRaw(c, major, axis.cross(major), radius, radius, startParam_, endParam_,
                     paramToAngle_);
      KvGeCurve3d* result = kvgeWrapImpl(circle.get());
      circle.release();
      return result;
    }
    std::unique_ptr<KvGeEllipArc3dImpl> ellipse(new KvGeEllipArc3dImpl);
    ellipse->set(c, a, b, a.length(), b.length(), startParam_, endParam_, false);
    KvGe::ErrorCondition principal = KvGe::kOk;
    ellipse->orthogonalizeAxes(tol, principal);
    if (principal == KvGe::kOk) {
      // The parameters stay this arc's: the offset carries the image of angle 0 over.
      ellipse->paramToAngle_ = 0.0;
      ellipse->paramToAngle_ = ellipse->angularParamOf(angleZero, tol) + paramToAngle_;
      KvGeCurve3d* result = kvgeWrapImpl(ellipse.get());
      ellipse.release();
      return result;
    }
  }
  // Seen edge-on the arc is a segment; its ends are where the tangent runs along the direction,
  // when the arc holds such points. In the (possibly oblique) frame of the axes the direction is
  // alpha majorAxis + beta minorAxis.
  const double g11 = majorAxis_.lengthSqrd(), g12 = majorAxis_.dotProduct(minorAxis_),
               g22 = minorAxis_.lengthSqrd();
  const double det = g11 * g22 - g12 * g12;
  double extremes[2];
  int found = 0;
  if (det > 1e-300) {
    const double da = direction.dotProduct(majorAxis_), db = direction.dotProduct(minorAxis_);
    const double alpha = (g22 * da - g12 * db) / det, beta = (g11 * db - g12 * da) / det;
    const double x = majorRadius() * beta, y = -minorRadius_ * alpha;
    if (std::hypot(x, y) > 1e-10 * direction.length()) {
      const double angle = std::atan2(y, x);
      for (const double theta : {angle, angle + std::numbers::pi}) {
        const double t =
            kvgeShiftIntoPeriod(startParam_, endParam_, theta - paramToAngle_, kvgeTwoPi);
        if (t >= startParam_ && t <= endParam_) extremes[found++] = t;
      }
    }
  }
  const KvGePoint3d start = onPlane(evalPoint(startParam_)), end = onPlane(evalPoint(endParam_));
  KvGePoint3d from = start, to = end;
  if (found == 1) {
    const KvGePoint3d p = onPlane(evalPoint(extremes[0]));
    if (p.distanceTo(end) <= p.distanceTo(start)) {
      to = p;
    } else {
      from = p;
    }
  } else if (found == 2) {
    from = onPlane(evalPoint(extremes[0]));
    to = onPlane(evalPoint(extremes[1]));
  }
  return new KvGeLineSeg3d(from, to);
}

// In closed form: the line carried along the direction into the arc's plane meets the ellipse
// there. The points are those that projecting the arc and the line onto a plane, intersecting
// them and carrying the crossings back would give, without the temporary curves.
bool EllipImpl::projIntersectWith(const KvGeLinearEnt3d& line, const KvGeVector3d& projDir,
                                  int32_t& count, KvGePoint3d& onArc1, KvGePoint3d& onArc2,
                                  KvGePoint3d& onLine1, KvGePoint3d& onLine2,
                                  const KvGeTolerance& tol) const {
  count = 0;
  onArc1 = onArc2 = onLine1 = onLine2 = KvGePoint3d::kOrigin;
  KvGeVector3d n = normal();
  const double normalLength = n.length();
  const double along = projDir.length();
  if (!(normalLength > 1e-300) || !(along > 1e-300)) return false;
  n = n * (1.0 / normalLength);
  const double pn = projDir.dotProduct(n);
  // Seen edge-on, the arc shows no area for the line to cross.
  if (!(std::fabs(pn) > tol.equalVector * along)) return false;
  const KvGePoint3d origin = line.evalPoint(0.0);
  const KvGeVector3d d = line.evalPoint(1.0) - origin;
  // The point of parameter s on the line, carried along projDir into the arc's plane, is
  // center + y0 + s y1.
  const KvGeVector3d toOrigin = origin - center_;
  const KvGeVector3d y0 = toOrigin - projDir * (toOrigin.dotProduct(n) / pn);
  const KvGeVector3d y1 = d - projDir * (d.dotProduct(n) / pn);
  // Its coordinates (cos, sin) against the radius-scaled axes, which may be conjugate.
  const KvGeVector3d a = majorAxis_ * majorRadius(), b = minorAxis_ * minorRadius_;
  const double g11 = a.dotProduct(a), g12 = a.dotProduct(b), g22 = b.dotProduct(b);
  const double det = g11 * g22 - g12 * g12;
  if (!(det > 1e-300 * std::max(1.0, g11 * g22))) return false;
  const auto coords = [&](const KvGeVector3d& y, double& c, double& sn) {
    const double ya = a.dotProduct(y), yb = b.dotProduct(y);
    c = (g22 * ya - g12 * yb) / det;
    sn = (g11 * yb - g12 * ya) / det;
  };
  double c0, s0, c1, s1;
  coords(y0, c0, s0);
  coords(y1, c1, s1);
  double roots[4];
  int32_t found = kvgeUnitCircleCrossings(c0, s0, c1, s1, roots);
  if (found == 2 && roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  for (int32_t i = 0; i < found; ++i) {
    const double s = roots[i];
    const KvGePoint3d arcPoint = center_ + y0 + y1 * s;
    if (!isOnArc(arcPoint, tol) || !line.isOn(s, tol)) continue;
    const KvGePoint3d linePoint = line.evalPoint(s);
    if (count == 0) {
      onArc1 = arcPoint;
      onLine1 = linePoint;
    } else {
      onArc2 = arcPoint;
      onLine2 = linePoint;
    }
    ++count;
  }
  return count >= 1;
}

namespace {

bool withinInterval(const KvGeParamInterval& range, double param) {
  return (!range.boundedBelow || param >= range.lowerBound - range.tolerance) &&
         (!range.boundedAbove || param <= range.upperBound + range.tolerance);
}

// The answer of the closed forms, or the nearest pair with an end point when a parameter found
// falls off its curve.
void settlePair(const KvGeCurve3d& owner, const KvGeCurve3d& other, double param, double otherParam,
                bool onBoth, KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                const KvGeTolerance& tol) {
  if (!onBoth) {
    KvGePoint3d p1, p2;
    if (!kvgeClosestEndPointPair(owner, other, p1, p2, param, otherParam, tol)) return;
  }
  onThis.setCurveParameter(param);
  onOther.setCurveParameter(otherParam);
}

}  // namespace

void EllipImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                  KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                  const KvGeTolerance& tol) const {
  onThis.attachCurve(owner);
  onOther.attachCurve(other);
  if (other.isOfKind(kLinearEnt3d)) {
    if (closestPointsToLinearEnt(owner, other, onThis, onOther, tol)) return;
  } else if (const EllipImpl* arc = arcOf(other)) {
    const bool done = other.isOfKind(kEllipArc3d)
                          ? closestPointsToEllipArc(owner, other, *arc, onThis, onOther, tol)
                          : closestPointsToCircArc(owner, other, *arc, onThis, onOther, tol);
    if (done) return;
  }
  KvGeCurve3dImpl::getClosestPointTo(owner, other, onThis, onOther, tol);
}

bool EllipImpl::closestPointsToLinearEnt(const KvGeCurve3d& owner, const KvGeCurve3d& line,
                                         KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                         const KvGeTolerance& tol) const {
  const double bigR = majorRadius(), smallR = minorRadius_;
  // The closed form needs the principal axes and a true ellipse.
  if (std::fabs(majorAxis_.dotProduct(minorAxis_)) > tol.equalVector || !(bigR > tol.equalPoint) ||
      !(smallR > tol.equalPoint))
    return false;
  const KvGePoint3d origin = line.evalPoint(0.0);
  KvGeVector3d d = line.evalPoint(1.0) - origin;
  const double speed = d.length();
  if (!(speed > 1e-300)) return false;
  d = d * (1.0 / speed);
  KvGeVector3d n = normal();
  n = n * (1.0 / n.length());
  if (std::fabs(n.dotProduct(d)) > tol.equalPoint) return false;
  // In the arc's plane: the line o + s dd, and w the point of the ellipse whose tangent runs
  // along the line, on the side the ellipse's normal there points to.
  const double dx = d.dotProduct(majorAxis_), dy = d.dotProduct(minorAxis_);
  const double scale = std::sqrt(dy * dy * bigR * bigR + dx * dx * smallR * smallR);
  if (!(scale > 1e-300)) return false;
  const double wx = -dy * bigR * bigR / scale, wy = dx * smallR * smallR / scale;
  const KvGeVector3d rel = origin - center_;
  const double ox = rel.dotProduct(majorAxis_), oy = rel.dotProduct(minorAxis_);
  const double det = wx * dy - wy * dx;
  if (!(std::fabs(det) > 1e-300)) return false;
  double k = (ox * dy - oy * dx) / det;
  const auto inPlane = [&](double x, double y) {
    return center_ + majorAxis_ * x + minorAxis_ * y;
  };
  const KvGeParamInterval mine = interval();
  KvGeParamInterval theirs;
  line.getInterval(theirs);
  if (k >= 1.0 - 1e-15 || k <= -1.0 + 1e-15) {
    // The line misses or touches the ellipse: the nearest point is where its tangent runs along
    // the line, on the line's side.
    k = k > 0.0 ? 1.0 : -1.0;
    const KvGePoint3d m = inPlane(k * wx, k * wy);
    const double param = angularParamOf(m, tol), otherParam = line.parameterOf(m);
    settlePair(owner, line, param, otherParam,
               withinInterval(mine, param) && withinInterval(theirs, otherParam), onThis, onOther,
               tol);
    return true;
  }
  // The line crosses the ellipse seen along the normal: each crossing is a nearest pair.
  const double px = k * wx, py = k * wy;
  const double a = dx * dx / (bigR * bigR) + dy * dy / (smallR * smallR);
  const double b = 2.0 * (px * dx / (bigR * bigR) + py * dy / (smallR * smallR));
  const double c = px * px / (bigR * bigR) + py * py / (smallR * smallR) - 1.0;
  const double half = std::sqrt(std::max(0.0, b * b - 4.0 * a * c)) / (2.0 * a);
  const double mid = -b / (2.0 * a);
  double param = 0.0, otherParam = 0.0;
  bool found = false;
  for (const double lambda : {mid - half, mid + half}) {
    const KvGePoint3d m = inPlane(px + lambda * dx, py + lambda * dy);
    param = angularParamOf(m, tol);
    otherParam = line.parameterOf(m);
    if (withinInterval(mine, param) && withinInterval(theirs, otherParam)) {
      found = true;
      break;
    }
  }
  settlePair(owner, line, param, otherParam, found, onThis, onOther, tol);
  return true;
}

bool EllipImpl::closestPointsToEllipArc(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                        const EllipImpl& arc, KvGePointOnCurve3d& onThis,
                                        KvGePointOnCurve3d& onOther,
                                        const KvGeTolerance& tol) const {
  KvGePlane plane;
  if (!isCircular(tol) || !arc.isCircular(tol) || !sharesPlaneWith(other, plane, tol)) return false;
  const KvGeParamInterval mine = interval(), theirs = arc.interval();
  const KvGePoint3d c1 = center_, c2 = arc.center_;
  const double r1 = minorRadius_, r2 = arc.minorRadius_;
  const auto settleAt = [&](const KvGePoint3d& p1, const KvGePoint3d& p2) {
    const double t1 = angularParamOf(p1, tol), t2 = arc.angularParamOf(p2, tol);
    if (!withinInterval(mine, t1) || !withinInterval(theirs, t2)) return false;
    settlePair(owner, other, t1, t2, true, onThis, onOther, tol);
    return true;
  };
  if (c1.isEqualTo(c2, tol)) {
    // Concentric: every pair along a ray is as near as any other; an end point decides.
    settlePair(owner, other, 0.0, 0.0, false, onThis, onOther, tol);
    return true;
  }
  KvGeVector3d u = c2 - c1;
  const double gap = u.length();
  u = u * (1.0 / gap);
  if (gap <= r1 + r2 + tol.equalPoint && gap >= std::fabs(r1 - r2) - tol.equalPoint) {
    // The full circles cross (or touch): the crossings, the second first.
    const double along = std::clamp((gap * gap + r1 * r1 - r2 * r2) / (2.0 * gap), -r1, r1);
    const double across = std::sqrt(std::max(0.0, r1 * r1 - along * along));
    KvGeVector3d v = normal().cross(u);
    v = v * (1.0 / v.length());
    const KvGePoint3d second = c1 + u * along - v * across, first = c1 + u * along + v * across;
    for (const KvGePoint3d& x : {second, first})
      if (settleAt(x, x)) return true;
    settlePair(owner, other, 0.0, 0.0, false, onThis, onOther, tol);
    return true;
  }
  // Apart or nested: the pair lies on the line of the centres, each point on the side the other
  // circle is seen from.
  KvGePoint3d p1 = c1 + u * r1, p2 = c2 - u * r2;
  if ((p1 - c2).length() < r2) p1 = c1 - u * r1;
  if ((p2 - c1).length() < r1) p2 = c2 + u * r2;
  if (!settleAt(p1, p2)) settlePair(owner, other, 0.0, 0.0, false, onThis, onOther, tol);
  return true;
}

// In closed form over the signed distance along the arc, for every pair of radii. An arc parallel
// to the plane answers with its start point, a point of the arc, rather than with its centre.
KvGePoint3d EllipImpl::closestPointToPlane(const KvGePlanarEnt& plane, KvGePoint3d& pointOnPlane,
                                           const KvGeTolerance& tol) const {
  const KvGeVector3d n = plane.unitNormal();
  const auto project = [&](const KvGePoint3d& p) { return p - n * plane.signedDistanceTo(p); };
  // The signed distance along the arc: h + A cos(t + offset) + B sin(t + offset).
  const double h = plane.signedDistanceTo(center_);
  const double a = majorRadius() * majorAxis_.dotProduct(n);
  const double b = minorRadius_ * minorAxis_.dotProduct(n);
  const double amplitude = std::hypot(a, b);
  KvGePoint3d start;
  startPointIfBounded(start);
  if (!(amplitude > tol.equalPoint * 1e-3)) {
    pointOnPlane = project(start);
    return start;
  }
  const double phase = std::atan2(b, a);
  const double lower = startParam_, upper = endParam_;
  // The parameter of an angle brought into [lower, lower + 2 pi); false when it misses the arc.
  const auto onArc = [&](double angle, double& param) {
    double t = std::fmod(angle - paramToAngle_ - lower, kvgeTwoPi);
    if (t < 0.0) t += kvgeTwoPi;
    param = lower + t;
    if (param <= upper + 1e-12) return true;
    // Just short of a whole turn counts as the start.
    if (lower + kvgeTwoPi - param <= 1e-12) {
      param = lower;
      return true;
    }
    return false;
  };
  const auto distanceAt = [&](double t) {
    return h + amplitude * std::cos(t + paramToAngle_ - phase);
  };
  double best = lower, bestDistance = std::fabs(distanceAt(lower));
  const auto consider = [&](double t) {
    const double d = std::fabs(distanceAt(t));
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  };
  if (std::fabs(h) <= amplitude) {
    // The full ellipse crosses the plane: the first crossing along the arc, when it holds one.
    const double spread = std::acos(std::clamp(-h / amplitude, -1.0, 1.0));
    double first = 0.0, t = 0.0;
    bool found = false;
    for (const double angle : {phase - spread, phase + spread})
      if (onArc(angle, t) && (!found || t < first)) {
        first = t;
        found = true;
      }
    if (found) {
      const KvGePoint3d p = evalPoint(first);
      pointOnPlane = p;
      return p;
    }
  } else {
    // Clear of the plane: the distance turns where the ellipse comes nearest.
    double t = 0.0;
    if (onArc(h > 0.0 ? phase + std::numbers::pi : phase, t)) consider(t);
  }
  consider(upper);
  const KvGePoint3d p = evalPoint(best);
  pointOnPlane = project(p);
  return p;
}

int32_t kvgeUnitCircleCrossings(double x0, double y0, double x1, double y1, double roots[2]) {
  // In the arc length of the scaled line, sigma = s |(x1, y1)|, the equation is monic and of the
  // size of the unit circle, so the solvers' fixed margins mean the same for every arc.
  const double length = std::hypot(x1, y1);
  if (!(length > 1e-300)) return 0;
  const double b = (x0 * x1 + y0 * y1) / length;
  const double c = x0 * x0 + y0 * y0 - 1.0;
  double sigma[4];
  const int32_t n = kvgeSolveQuadratic(2.0 * b, c, false, sigma);
  for (int32_t i = 0; i < n; ++i) roots[i] = sigma[i] / length;
  return n;
}
