#include "KvGeCircArc2dImpl.h"

#include <algorithm>
#include <cmath>

#include "KvGeAngle.h"

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& center, double radius,
                                          double startAngle, double endAngle,
                                          const KvGeVector2d& refVec, bool clockwise) {
  KvGeVector2d major = refVec;
  const double length = major.length();
  if (length > 1e-12) major *= 1.0 / length;
  const KvGeVector2d minor =
      clockwise ? KvGeVector2d(major.y, -major.x) : KvGeVector2d(-major.y, major.x);
  setEllipse(center, major, minor, std::fabs(radius), std::fabs(radius), startAngle, endAngle);
  return *this;
}

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& start, const KvGePoint2d& end,
                                          double value, bool valueIsHeight) {
  if (start.isEqualTo(end, kvgeDefaultTolerance)) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  const KvGeVector2d half = (start - end) * 0.5;
  const double bulge = valueIsHeight ? value / half.length() : value;
  if (std::fabs(bulge) <= 1e-10) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  // The centre lies on the chord's bisector, k half-chords off the chord's middle.
  const double k = (1.0 / bulge - bulge) / 2.0;
  const KvGeVector2d fromCenter = half + KvGeVector2d(-half.y, half.x) * k;
  const double radius = fromCenter.length();
  center_ = start - fromCenter;
  minorRadius_ = radius;
  majorAxis_ = radius > 1e-300 ? fromCenter * (1.0 / radius) : KvGeVector2d::kXAxis;
  minorAxis_ = KvGeVector2d(-majorAxis_.y, majorAxis_.x);
  if (bulge < -1e-10) minorAxis_ = -minorAxis_;
  startParam_ = 0.0;
  paramToAngle_ = 0.0;
  endParam_ = std::fabs(4.0 * std::atan(bulge));
  return *this;
}

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& p1, const KvGePoint2d& p2,
                                          const KvGePoint2d& p3, KvGe::ErrorCondition& status) {
  const KvGeVector2d u = p2 - p1, v = p3 - p1;
  const double turn = u.crossProduct(v);
  if (std::fabs(turn) <= 1e-10 * std::max(1.0, u.length() * v.length())) {
    status = KvGe::kLinearlyDependentPoints;
    return *this;
  }
  // The circumcentre: p1 + (|u|^2 perp(v) - |v|^2 perp(u)) / (2 u x v), perp(w) = (w.y, -w.x).
  const double uu = u.lengthSqrd(), vv = v.lengthSqrd();
  const KvGePoint2d center =
      p1 + KvGeVector2d(uu * v.y - vv * u.y, vv * u.x - uu * v.x) * (0.5 / turn);
  const bool clockwise = turn < 0.0;
  const KvGeVector2d from = p1 - center, to = p3 - center;
  double sweep = to.polarAngle() - from.polarAngle();
  if (clockwise) sweep = -sweep;
  if (sweep < 0.0) sweep += kvgeTwoPi;
  set(center, from.length(), 0.0, sweep, from, clockwise);
  status = KvGe::kOk;
  return *this;
}

KvGePoint2d KvGeCircArc2dImpl::closestPointTo(const KvGeCurve2d&, const KvGePoint2d& point,
                                              double& param, const KvGeParamInterval* range,
                                              const KvGeTolerance&) const {
  double lower = startParam_, upper = endParam_;
  if (range && range->boundedBelow) lower = range->lowerBound;
  if (range && range->boundedAbove) upper = range->upperBound;
  if (lower > upper) std::swap(lower, upper);
  // The angle in the arc's own frame: the minor axis carries the sense.
  const KvGeVector2d d = point - center_;
  const double angle = std::atan2(d.dotProduct(minorAxis_), d.dotProduct(majorAxis_));
  const double t = kvgeShiftIntoPeriod(lower, upper, angle - paramToAngle_, kvgeTwoPi);
  if (t >= lower && t <= upper) {
    param = t;
  } else {
    param =
        evalPoint(lower).distanceTo(point) <= evalPoint(upper).distanceTo(point) ? lower : upper;
  }
  return evalPoint(param);
}
