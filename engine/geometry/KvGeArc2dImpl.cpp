#include "KvGeArc2dImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeEllipImpl.h"

namespace {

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
