#include "KvGeArc2dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <memory>

#include "KvError.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeCurve2d.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeEllipImpl.h"
#include "KvGeEllipseNearestPoint.h"
#include "KvGeLine2dImpl.h"
#include "KvGeMatrix2d.h"

namespace {

// In the plane two axes agree when their difference is short, not each component apart.
bool sameAxis(const KvGeVector2d& a, const KvGeVector2d& b, double t) {
  return (a - b).length() <= t;
}

KvGeVector2d unitOrSame(KvGeVector2d v, double t) {
  const double length = v.length();
  if (length > t) v *= 1.0 / length;
  return v;
}

}  // namespace

void KvGeArc2dImpl::getInterval(KvGeParamInterval& interval) const {
  interval.lowerBound = startParam_;
  interval.upperBound = endParam_;
  interval.boundedBelow = interval.boundedAbove = true;
}

void KvGeArc2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  if (!results) return;
  const double theta = param + paramToAngle_;
  const double c = std::cos(theta), s = std::sin(theta);
  const KvGeVector2d major = majorAxis_ * majorRadius(), minor = minorAxis_ * minorRadius_;
  const double cosines[4] = {c, -s, -c, s};
  const double sines[4] = {s, c, -s, -c};
  for (int32_t k = 0; k <= count; ++k)
    results[k] = major * cosines[k % 4] + minor * sines[k % 4];
  results[0] += center_.asVector();
}

void KvGeArc2dImpl::changeCircleRadius(double radius) {
  if (radius < 0.0) {
    majorAxis_ = -majorAxis_;
    minorAxis_ = -minorAxis_;
  }
  minorRadius_ = std::fabs(radius);
  setMajorRadius(minorRadius_);
}

void KvGeArc2dImpl::changeAngles(double startAngle, double endAngle) {
  const double end = kvgeNextAngleAtOrAfter(startAngle, endAngle);
  startParam_ = startAngle - paramToAngle_;
  endParam_ = end - paramToAngle_;
}

KvGeExtents2d KvGeArc2dImpl::boxOver(const KvGeParamInterval* range) const {
  double a0 = startParam_, a1 = endParam_;
  if (range && range->boundedBelow) a0 = range->lowerBound;
  if (range && range->boundedAbove) a1 = range->upperBound;
  if (a0 > a1) std::swap(a0, a1);
  KvGeExtents2d box;
  box.include(evalPoint(a0));
  box.include(evalPoint(a1));
  // Each coordinate turns where its derivative vanishes: at atan2(r b_i, R a_i) and half a turn
  // on; two a turn, so four cover any span up to two turns and end the loop for huge angles.
  const double major = majorRadius();
  const double u[2] = {major * majorAxis_.x, major * majorAxis_.y};
  const double v[2] = {minorRadius_ * minorAxis_.x, minorRadius_ * minorAxis_.y};
  const double lower = a0 + paramToAngle_, upper = a1 + paramToAngle_;
  for (int i = 0; i < 2; ++i) {
    if (u[i] == 0.0 && v[i] == 0.0) continue;
    const double base = std::atan2(v[i], u[i]);
    double a = base + std::ceil((lower - base) / std::numbers::pi) * std::numbers::pi;
    for (int k = 0; k < 4 && a <= upper; ++k, a += std::numbers::pi)
      box.include(evalPoint(a - paramToAngle_));
  }
  return box;
}

void KvGeArc2dImpl::setEllipse(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                               const KvGeVector2d& minorAxis, double majorRadius,
                               double minorRadius, double startAngle, double endAngle) {
  center_ = center;
  majorAxis_ = unitOrSame(majorRadius < 0.0 ? -majorAxis : majorAxis, 1e-12);
  minorAxis_ = unitOrSame(minorRadius < 0.0 ? -minorAxis : minorAxis, 1e-12);
  setMajorRadius(std::fabs(majorRadius));
  minorRadius_ = std::fabs(minorRadius);
  paramToAngle_ = 0.0;
  startParam_ = startAngle;
  endParam_ = kvgeNextAngleAtOrAfter(startAngle, endAngle);
}

void KvGeArc2dImpl::copyFields(const KvGeArc2dImpl& other) {
  center_ = other.center_;
  majorAxis_ = other.majorAxis_;
  minorAxis_ = other.minorAxis_;
  setMajorRadius(other.majorRadius());
  minorRadius_ = other.minorRadius_;
  startParam_ = other.startParam_;
  endParam_ = other.endParam_;
  paramToAngle_ = other.paramToAngle_;
}

const KvGeArc2dImpl* KvGeArc2dImpl::arcOf(const KvGeCurve2d& curve) {
  const KvGeCurve2dImpl& impl = implOfCurve(curve);
  const int32_t kind = impl.kind();
  if (kind != kCircArc2d && kind != kEllipArc2d) return nullptr;
  return static_cast<const KvGeArc2dImpl*>(&impl);
}

namespace {

// The least and greatest of P(t) . axis over the angles [lower, upper] of the arc
// P = center + a cos + b sin: at the ends and where the derivative -a.axis sin + b.axis cos
// vanishes.
void spanAlong(const KvGePoint2d& center, const KvGeVector2d& a, const KvGeVector2d& b,
               double lower, double upper, const KvGeVector2d& axis, double& least,
               double& greatest) {
  const double c = (center - KvGePoint2d::kOrigin).dotProduct(axis);
  const double u = a.dotProduct(axis), v = b.dotProduct(axis);
  const auto at = [&](double angle) { return c + u * std::cos(angle) + v * std::sin(angle); };
  least = std::min(at(lower), at(upper));
  greatest = std::max(at(lower), at(upper));
  if (u == 0.0 && v == 0.0) return;
  const double base = std::atan2(v, u);
  double angle = base + std::ceil((lower - base) / std::numbers::pi) * std::numbers::pi;
  for (int k = 0; k < 4 && angle <= upper; ++k, angle += std::numbers::pi) {
    least = std::min(least, at(angle));
    greatest = std::max(greatest, at(angle));
  }
}

}  // namespace

KvGeBoundBlock2d& KvGeArc2dImpl::orientedBoundBlock(KvGeBoundBlock2d& result,
                                                    const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval();
  if (!r.isBounded()) throw KvError(eInfinite);
  const double lower = std::min(r.lowerBound, r.upperBound);
  const double upper = std::max(r.lowerBound, r.upperBound);
  KvGeVector2d along = evalPoint(upper) - evalPoint(lower);
  // Ends that meet leave no chord to lie along (a point of the arc, or whole turns): the block
  // takes the major axis instead of failing on an arc that still has extents.
  if (upper - lower >= kvgeTwoPi - 1e-10 || along.length() <= 1e-12) along = majorAxis_;
  along = along * (1.0 / along.length());
  const KvGeVector2d across(-along.y, along.x);
  const KvGeVector2d a = majorAxis_ * majorRadius(), b = minorAxis_ * minorRadius_;
  double x0, x1, y0, y1;
  spanAlong(center_, a, b, lower + paramToAngle_, upper + paramToAngle_, along, x0, x1);
  spanAlong(center_, a, b, lower + paramToAngle_, upper + paramToAngle_, across, y0, y1);
  constexpr double kGrow = 1e-8;
  result = KvGeBoundBlock2d(KvGePoint2d::kOrigin + along * (x0 - kGrow) + across * (y0 - kGrow),
                            along * (x1 - x0 + 2 * kGrow), across * (y1 - y0 + 2 * kGrow));
  return result;
}

bool KvGeArc2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& arc = static_cast<const KvGeArc2dImpl&>(other);
  return center_.isEqualTo(arc.center_, tol) &&
         sameAxis(majorAxis_, arc.majorAxis_, tol.equalVector) &&
         std::fabs(majorRadius() - arc.majorRadius()) <= tol.equalVector &&
         sameAxis(minorAxis_, arc.minorAxis_, tol.equalVector) &&
         std::fabs(minorRadius_ - arc.minorRadius_) <= tol.equalVector &&
         std::fabs(startParam_ - arc.startParam_) <= tol.equalPoint &&
         std::fabs(endParam_ - arc.endParam_) <= tol.equalPoint &&
         std::fabs(paramToAngle_ - arc.paramToAngle_) <= tol.equalPoint;
}

KvGeEntity2dImpl& KvGeArc2dImpl::transformBy(const KvGeMatrix2d& m) {
  const double major = majorRadius();
  KvGeVector2d u = majorAxis_ * (major != 0.0 ? std::fabs(major) : 1.0);
  KvGeVector2d v = minorAxis_ * (minorRadius_ != 0.0 ? std::fabs(minorRadius_) : 1.0);
  u.applyMatrix(m);
  v.applyMatrix(m);
  center_.applyMatrix(m);
  if (major != 0.0) {
    const double length = u.normalizeReturnLength(1e-300);
    setMajorRadius(length);
  }
  if (minorRadius_ != 0.0) minorRadius_ = v.normalizeReturnLength(1e-300);
  majorAxis_ = u;
  minorAxis_ = v;
  // A circle keeps one radius: the mapped minor axis' length stands for both.
  if (kind() == kCircArc2d) setMajorRadius(minorRadius_);
  return *this;
}

KvGeEntity2dImpl& KvGeArc2dImpl::moveBy(const KvGeVector2d& v) {
  center_ += v;
  return *this;
}

void KvGeArc2dImpl::reverseParam() {
  majorAxis_ = -majorAxis_;
  paramToAngle_ = std::numbers::pi - startParam_ - endParam_ - paramToAngle_;
  // One remainder rather than a loop of turns: huge parameters must not hang.
  if (std::fabs(paramToAngle_) > std::numbers::pi)
    paramToAngle_ = std::remainder(paramToAngle_, kvgeTwoPi);
}

bool KvGeArc2dImpl::setInterval(const KvGeParamInterval& interval) {
  if (!interval.boundedBelow || !interval.boundedAbove) return false;
  startParam_ = interval.lowerBound;
  endParam_ = kvgeNextAngleAtOrAfter(startParam_, interval.upperBound);
  return true;
}

double KvGeArc2dImpl::angleParamOf(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  if (point.isEqualTo(center_, tol)) return 0.0;
  const KvGeVector2d d = point - center_;
  const double major = majorRadius();
  // Coordinates along the axes, which need not be perpendicular after a shearing transform.
  const double det = majorAxis_.crossProduct(minorAxis_);
  double x = 0.0, y = 0.0;
  if (std::fabs(det) > 1e-300) {
    x = d.crossProduct(minorAxis_) / det;
    y = majorAxis_.crossProduct(d) / det;
  }
  x /= major != 0.0 ? major : 1.0;
  y /= minorRadius_ != 0.0 ? minorRadius_ : 1.0;
  return kvgeShiftIntoPeriod(startParam_, endParam_, std::atan2(y, x) - paramToAngle_, kvgeTwoPi);
}

bool KvGeArc2dImpl::isOnArc(const KvGePoint2d& point, double& param,
                            const KvGeTolerance& tol) const {
  const double t = angleParamOf(point, tol);
  param = t;
  constexpr double kIntervalTolerance = 1e-12;
  if (t >= startParam_ - kIntervalTolerance && t <= endParam_ + kIntervalTolerance) {
    // Rounding grows with the size of the arc: never ask for less than its last bits.
    KvGeTolerance scaled = tol;
    scaled.equalPoint = std::max(scaled.equalPoint, minorRadius_ * 8.881784197001252e-16);
    return evalPoint(t).isEqualTo(point, scaled);
  }
  return evalPoint(startParam_).distanceTo(point) < tol.equalPoint ||
         evalPoint(endParam_).distanceTo(point) < tol.equalPoint;
}

bool KvGeArc2dImpl::isOnArc(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  double param = 0.0;
  return isOnArc(point, param, tol);
}

bool KvGeArc2dImpl::isOn(const KvGeCurve2d&, const KvGePoint2d& point, double& param,
                         const KvGeTolerance& tol) const {
  return isOnArc(point, param, tol);
}

double KvGeArc2dImpl::paramOf(const KvGeCurve2d&, const KvGePoint2d& point,
                              const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  const double angle = angleParamOf(point, tol);
  if (!range) return angle;
  const KvGeParamInterval& r = *range;
  const double lower = r.boundedBelow ? r.lowerBound : startParam_;
  const double upper = r.boundedAbove ? r.upperBound : endParam_;
  // The image in the window [middle - pi, middle + pi).
  const double window = 0.5 * (lower + upper) - std::numbers::pi;
  double t = angle - std::floor((angle - window) / kvgeTwoPi) * kvgeTwoPi;
  if (r.boundedAbove && t >= r.upperBound) t = r.upperBound;
  if (r.boundedBelow && t <= r.lowerBound) t = r.lowerBound;
  return t;
}

KvGePoint2d KvGeArc2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                          double& param, const KvGeParamInterval* range,
                                          const KvGeTolerance&) const {
  double lower = startParam_, upper = endParam_;
  if (range && range->boundedBelow) lower = range->lowerBound;
  if (range && range->boundedAbove) upper = range->upperBound;
  if (lower > upper) std::swap(lower, upper);
  const KvGeVector2d d = point - center_;
  const double det = majorAxis_.crossProduct(minorAxis_);
  if (std::fabs(std::fabs(det) - 1.0) > 1e-10 || !std::isfinite(d.x + d.y)) {
    // Oblique axes or a point beyond reach: the generic search over the range.
    KvGeParamInterval searched(lower, upper);
    return KvGeCurve2dImpl::closestPointTo(KvGeBorrowedOwner<KvGeCurve2d, KvGeCurve2dImpl>(*this),
                                           point, param, &searched, kvgeDefaultTolerance);
  }
  // In the arc's own frame the axes are orthonormal; the sense lies in the minor axis.
  const double x = d.dotProduct(majorAxis_), y = d.dotProduct(minorAxis_);
  const double angle = kvgeEllipseClosestParam(majorRadius(), minorRadius_, x, y,
                                               lower + paramToAngle_, upper + paramToAngle_);
  param = std::clamp(angle - paramToAngle_, lower, upper);
  return evalPoint(param);
}

bool KvGeArc2dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  return endParam_ - startParam_ >= kvgeTwoPi - tol.equalPoint;
}

bool KvGeArc2dImpl::isPeriodic(double& period) const {
  period = kvgeTwoPi;
  return isClosedLoop(kvgeDefaultTolerance);
}

bool KvGeArc2dImpl::areaBetween(const KvGeCurve2d&, double from, double to, double& value,
                                const KvGeTolerance&) const {
  const double d = to - from;
  if (!(std::fabs(d) <= kvgeTwoPi)) return false;
  value = (d - std::sin(d)) * 0.5 * majorRadius() * minorRadius_;
  return true;
}

bool KvGeArc2dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  const bool majorFlat = center_.isEqualTo(center_ + majorAxis_ * majorRadius(), tol);
  const bool minorFlat = center_.isEqualTo(center_ + minorAxis_ * minorRadius_);
  if ((majorFlat && minorFlat) || std::fabs(startParam_ - endParam_) <= tol.equalPoint) {
    type = kPosition2d;
    return true;
  }
  if (majorFlat || minorFlat) {
    type = kLineSeg2d;
    return true;
  }
  return false;
}

void KvGeArc2dImpl::getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const {
  piece1 = piece2 = nullptr;
  if (!std::isfinite(param)) return;
  if (std::fabs(param - startParam_) <= 1e-10 || std::fabs(param - endParam_) <= 1e-10) return;
  double t = kvgeNextAngleAtOrAfter(startParam_, param);
  if (t > endParam_) {
    const double turns = (t - endParam_) / kvgeTwoPi;
    const double whole = std::floor(turns);
    t -= kvgeTwoPi * (turns - whole <= 1e-10 ? whole : whole + 1.0);
  }
  if (!(std::min(startParam_, endParam_) < t && t < std::max(startParam_, endParam_))) return;
  const auto piece = [this](double lower, double upper) {
    std::unique_ptr<KvGeCurve2dImpl> copied(static_cast<KvGeCurve2dImpl*>(copy()));
    copied->setInterval(KvGeParamInterval(lower, upper));
    std::unique_ptr<KvGeCurve2d> wrapped(kvgeWrapImpl(copied.get()));
    copied.release();
    return wrapped;
  };
  std::unique_ptr<KvGeCurve2d> first = piece(startParam_, t);
  std::unique_ptr<KvGeCurve2d> second = piece(t, endParam_);
  piece1 = first.release();
  piece2 = second.release();
}

bool KvGeArc2dImpl::startPointIfBounded(KvGePoint2d& point) const {
  point = evalPoint(startParam_);
  return true;
}

bool KvGeArc2dImpl::endPointIfBounded(KvGePoint2d& point) const {
  point = evalPoint(endParam_);
  return true;
}

void KvGeArc2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  const int32_t targetKind = target.kind();
  const bool fits = targetKind == kEllipArc3d || (targetKind == kCircArc3d && kind() == kCircArc2d);
  if (!fits) throw KvError(eNotThatKindOfClass);
  auto& arc = static_cast<EllipImpl&>(target);
  arc.setRaw(KvGePoint3d(center_.x, center_.y, 0.0), KvGeVector3d(majorAxis_.x, majorAxis_.y, 0.0),
             KvGeVector3d(minorAxis_.x, minorAxis_.y, 0.0), majorRadius(), minorRadius_,
             startParam_, endParam_, paramToAngle_);
}

KvGeCurve3dImpl* KvGeArc2dImpl::makeEmbedded3dCurve() const {
  std::unique_ptr<KvGeCurve3dImpl> embedded;
  if (kind() == kCircArc2d)
    embedded = std::make_unique<KvGeCircArc3dImpl>();
  else
    embedded = std::make_unique<KvGeEllipArc3dImpl>();
  convertTo3d(*embedded);
  return embedded.release();
}

bool KvGeArc2dImpl::intersectWithLinear(const KvGeLinearEnt2dImpl& line, int32_t& count,
                                        KvGePoint2d& p1, KvGePoint2d& p2,
                                        const KvGeTolerance& tol) const {
  const double major = majorRadius();
  if (std::fabs(endParam_ - startParam_) <= 1e-10 || majorAxis_.isZeroLength(tol.equalVector) ||
      minorAxis_.isZeroLength(tol.equalVector) || std::fabs(major) <= tol.equalVector ||
      std::fabs(minorRadius_) <= tol.equalVector)
    return false;
  count = 0;
  const KvGeVector2d direction = line.direction();
  const double dirLength = direction.length();
  if (!(dirLength > tol.equalPoint) || !std::isfinite(dirLength)) {
    // A line of no direction is its origin.
    if (isOnArc(line.originPoint(), tol) && line.containsPoint(line.originPoint(), tol)) {
      count = 1;
      p1 = line.originPoint();
    }
    return count > 0;
  }
  // The line in the arc's frame (coordinates along the possibly oblique axes), scaled so that
  // the ellipse becomes the unit circle: |o + s e|^2 = 1.
  const double det = majorAxis_.crossProduct(minorAxis_);
  if (!(std::fabs(det) > 1e-300)) return false;
  const KvGeVector2d d = line.originPoint() - center_;
  const KvGeVector2d u = direction * (1.0 / dirLength);
  const KvGeVector2d o(d.crossProduct(minorAxis_) / det / major,
                       majorAxis_.crossProduct(d) / det / minorRadius_);
  const KvGeVector2d e(u.crossProduct(minorAxis_) / det / major,
                       majorAxis_.crossProduct(u) / det / minorRadius_);
  double roots[2] = {0.0, 0.0};
  const int32_t crossings = kvgeUnitCircleCrossings(o.x, o.y, e.x, e.y, roots);
  KvGePoint2d candidates[2];
  int32_t found = 0;
  const auto at = [&](double s) { return line.originPoint() + u * s; };
  for (int32_t i = 0; i < crossings; ++i) candidates[found++] = at(roots[i]);
  if (crossings == 0 && e.lengthSqrd() > 1e-300) {
    // A near tangency that misses: the nearest approach, kept when it touches within tol (a
    // fixed band on the discriminant would be wider or narrower with the radius).
    candidates[found++] = at(-o.dotProduct(e) / e.lengthSqrd());
  }
  KvGePoint2d kept[2];
  for (int32_t i = 0; i < found; ++i) {
    double param = 0.0;
    if (!isOnArc(candidates[i], param, tol) || !line.containsPoint(candidates[i], tol)) continue;
    kept[count++] = evalPoint(param);
  }
  if (count == 2 && kept[0].isEqualTo(kept[1], tol)) count = 1;
  if (count == 2) {
    // Smaller x first; of two with one x, the larger y first.
    const bool equalX = std::fabs(kept[0].x - kept[1].x) <= tol.equalPoint;
    if ((!equalX && kept[1].x < kept[0].x) || (equalX && kept[0].y < kept[1].y))
      std::swap(kept[0], kept[1]);
  }
  if (count >= 1) p1 = kept[0];
  if (count == 2) p2 = kept[1];
  return count > 0;
}

void KvGeArc2dImpl::setRaw(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                           const KvGeVector2d& minorAxis, double majorRadius, double minorRadius,
                           double startParam, double endParam, double paramToAngle) {
  center_ = center;
  majorAxis_ = majorAxis;
  minorAxis_ = minorAxis;
  minorRadius_ = std::fabs(minorRadius);
  // A circle's one radius: its minor radius.
  if (kind() != kCircArc2d) setMajorRadius(std::fabs(majorRadius));
  startParam_ = startParam;
  endParam_ = endParam;
  paramToAngle_ = paramToAngle;
}
