#include "KvGeCircArc2dImpl.h"

#include <algorithm>
#include <cmath>

#include <limits>
#include <numbers>

#include "KvGeAngle.h"
#include "KvGeCurve2d.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& center, double radius,
                                          double startAngle, double endAngle,
                                          const KvGeVector2d& refVec, bool clockwise) {
  // A reference vector of no direction is refused through the error handler; when the handler
  // returns, the arc is built on it as given.
  KvGeVector2d major = refVec;
  major.normalize();
  const KvGeVector2d minor =
      clockwise ? KvGeVector2d(major.y, -major.x) : KvGeVector2d(-major.y, major.x);
  // A negative radius turns both axes around: the same circle, each angle naming the opposite
  // point, as changeCircleRadius does.
  setEllipse(center, major, minor, radius, radius, startAngle, endAngle);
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

double KvGeCircArc2dImpl::length(double from, double to, const KvGeTolerance&) const {
  return (to - from) * minorRadius_;
}

double KvGeCircArc2dImpl::paramAtLength(double datum, double length, bool forward,
                                        const KvGeTolerance&) const {
  if (!(minorRadius_ > 0.0)) return datum;
  const double turn = length / minorRadius_;
  return forward ? datum + turn : datum - turn;
}

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& center, double radius) {
  return set(center, radius, 0.0, kvgeTwoPi, KvGeVector2d::kXAxis, false);
}

KvGeCircArc2dImpl& KvGeCircArc2dImpl::set(const KvGePoint2d& p1, const KvGePoint2d& p2,
                                          const KvGePoint2d& p3) {
  KvGe::ErrorCondition status = KvGe::kOk;
  set(p1, p2, p3, status);
  if (status == KvGe::kOk) return *this;
  const double zero = kvgeDefaultTolerance.equalPoint * kvgeDefaultTolerance.equalPoint;
  KvGeVector2d h = p1 - p3;
  if (h.lengthSqrd() <= zero) h = p1 - p2;
  if (h.lengthSqrd() <= zero) return *this = KvGeCircArc2dImpl();
  // The diameter's own direction serves as the reference vector: half of a vector just above the
  // zero length might be too short to be made unit.
  const KvGeVector2d direction = h;
  h *= 0.5;
  return set(p1 - h, h.length(), 0.0, std::numbers::pi, direction, false);
}

KvGeCircArc2dImpl& KvGeCircArc2dImpl::complement() {
  KvGeVector2d major = majorAxis_;
  major.normalize();
  const double sense = majorAxis_.crossProduct(minorAxis_);
  majorAxis_ = major;
  minorAxis_ = KvGeVector2d(major.y, -major.x) * sense;
  minorAxis_.normalize();
  startParam_ = kvgeTwoPi - startParam_;
  endParam_ = kvgeNextAngleAtOrAfter(startParam_, kvgeTwoPi - endParam_);
  return *this;
}

bool KvGeCircArc2dImpl::tangentAt(const KvGePoint2d& point, KvGeLine2d& line,
                                  const KvGeTolerance& tol, KvGe::ErrorCondition& status) const {
  const KvGeVector2d radial = point - center_;
  const double fromCentre = radial.length();
  const double off = fromCentre - minorRadius_;
  if (off > tol.equalPoint || off < -tol.equalPoint) {
    status = fromCentre < minorRadius_ ? KvGe::kPointInsideCircle : KvGe::kPointOutsideCircle;
    return false;
  }
  line.set(point, KvGeVector2d(-radial.y, radial.x));
  status = KvGe::kPointOnCircle;
  return true;
}

bool KvGeCircArc2dImpl::intersectWith(const KvGeCircArc2dImpl& other, int32_t& count,
                                      KvGePoint2d& p1, KvGePoint2d& p2,
                                      const KvGeTolerance& tol) const {
  count = 0;
  p1 = p2 = KvGePoint2d::kOrigin;
  const KvGePoint2d c1 = center_;
  const double r1 = minorRadius_, r2 = other.minorRadius_;
  const KvGeVector2d d = other.center_ - c1;
  const double h = d.lengthSqrd(), eps = tol.equalVector;
  if (std::fabs(h) <= eps && std::fabs(r1 - r2) <= eps) return false;
  const double sum = r1 + r2;
  if (h - sum * sum > eps) return false;
  const double nested = (r1 - r2) * (r1 - r2);
  if (h - nested < -eps) return false;
  if (!(h > 0.0)) return false;
  KvGePoint2d candidates[2];
  int found = 0;
  if (h < sum * sum && h > nested) {
    const double f = ((r1 * r1 - r2 * r2) / h + 1.0) / 2.0;
    const KvGePoint2d foot = c1 + d * f;
    const double g = std::sqrt(std::max(0.0, r1 * r1 / h - f * f));
    candidates[found++] = foot + KvGeVector2d(d.y, -d.x) * g;
    candidates[found++] = foot + KvGeVector2d(-d.y, d.x) * g;
  } else {
    const double m = h >= sum * sum ? sum : r1 - r2;
    if (m == 0.0) return false;
    candidates[found++] = c1 + d * (r1 / m);
  }
  KvGePoint2d kept[2];
  for (int i = 0; i < found; ++i)
    if (isOnArc(candidates[i], tol) && other.isOnArc(candidates[i], tol))
      kept[count++] = candidates[i];
  if (count == 2 && kept[0].isEqualTo(kept[1], tol)) count = 1;
  if (count >= 1) p1 = kept[0];
  if (count == 2) p2 = kept[1];
  return count > 0;
}

bool KvGeCircArc2dImpl::intersectWith(const KvGeLinearEnt2dImpl& line, int32_t& count,
                                      KvGePoint2d& p1, KvGePoint2d& p2,
                                      const KvGeTolerance& tol) const {
  count = 0;
  p1 = p2 = KvGePoint2d::kOrigin;
  if (!(line.direction().length() > 0.0)) return false;
  return intersectWithLinear(line, count, p1, p2, tol);
}

namespace {

KvGeVector2d unitOf(const KvGeVector2d& v) {
  const double length = v.length();
  return length > 1e-300 ? v * (1.0 / length) : v;
}

// The point where the circle about centre with radius touches a fillet circle about x found on
// the offset circle of signed radius rho (radius - fillet radius: inside; radius + fillet radius:
// outside): towards x, or away from it when the fillet circle encloses this one.
KvGePoint2d touchPoint(const KvGePoint2d& centre, double radius, double rho, const KvGePoint2d& x) {
  return centre + unitOf(x - centre) * (rho < 0.0 ? -radius : radius);
}

struct Fillet {
  KvGePoint2d centre, onFirst, onSecond;
};

bool filletOfLines(const KvGeLinearEnt2dImpl& line1, const KvGeLinearEnt2dImpl& line2, double r,
                   const KvGePoint2d& e1, const KvGePoint2d& e2, Fillet& out) {
  if (line1.isParallelTo(line2, kvgeDefaultTolerance.equalVector)) return false;
  const KvGeVector2d d1 = unitOf(line1.direction()), d2 = unitOf(line2.direction());
  // Each offset points towards the other line's hint point.
  KvGeVector2d q1(-d1.y, d1.x), q2(-d2.y, d2.x);
  if ((e2 - e1).dotProduct(q1) < -1e-10) q1 = -q1;
  if ((e1 - e2).dotProduct(q2) < -1e-10) q2 = -q2;
  const KvGeLine2dImpl offset1(line1.originPoint() + q1 * r, d1);
  const KvGeLine2dImpl offset2(line2.originPoint() + q2 * r, d2);
  if (!offset1.intersectWith(offset2, out.centre, kvgeDefaultTolerance)) return false;
  out.onFirst = out.centre - q1 * r;
  out.onSecond = out.centre - q2 * r;
  return line1.containsPoint(out.onFirst, kvgeDefaultTolerance) &&
         line2.containsPoint(out.onSecond, kvgeDefaultTolerance);
}

bool filletOfArcs(const KvGeCircArc2dImpl& arc1, const KvGeCircArc2dImpl& arc2, double r,
                  const KvGePoint2d& e1, const KvGePoint2d& e2, Fillet& out) {
  double best = std::numeric_limits<double>::max();
  // The fillet circle touches each circle from inside or from outside; the hints decide.
  for (const double rho1 : {arc1.radius() - r, arc1.radius() + r}) {
    for (const double rho2 : {arc2.radius() - r, arc2.radius() + r}) {
      if (std::fabs(rho1) <= 1e-10 || std::fabs(rho2) <= 1e-10) continue;
      KvGeCircArc2dImpl offset1, offset2;
      offset1.set(arc1.center(), std::fabs(rho1));
      offset2.set(arc2.center(), std::fabs(rho2));
      int32_t count = 0;
      KvGePoint2d found[2];
      if (!offset1.intersectWith(offset2, count, found[0], found[1], kvgeDefaultTolerance))
        continue;
      for (int32_t i = 0; i < count; ++i) {
        const KvGePoint2d t1 = touchPoint(arc1.center(), arc1.radius(), rho1, found[i]);
        const KvGePoint2d t2 = touchPoint(arc2.center(), arc2.radius(), rho2, found[i]);
        if (!arc1.isOnArc(t1, kvgeDefaultTolerance) || !arc2.isOnArc(t2, kvgeDefaultTolerance))
          continue;
        const double score = t1.distanceTo(e1) + t2.distanceTo(e2);
        if (!(score < best)) continue;
        best = score;
        out = {found[i], t1, t2};
      }
    }
  }
  return best < std::numeric_limits<double>::max();
}

// out.onFirst is the point on the arc, out.onSecond the one on the line.
bool filletOfArcAndLine(const KvGeCircArc2dImpl& arc, const KvGeLinearEnt2dImpl& line, double r,
                        const KvGePoint2d& onArcHint, const KvGePoint2d& onLineHint, Fillet& out) {
  const KvGeVector2d d = unitOf(line.direction());
  if (d.isZeroLength()) return false;
  // n points from the line to the arc's side.
  KvGeVector2d n(-d.y, d.x);
  if ((onArcHint - line.originPoint()).dotProduct(n) < -1e-10) n = -n;
  const KvGeLine2dImpl moved(line.originPoint() + n * r, d);
  const KvGePoint2d c = arc.center();
  double best = std::numeric_limits<double>::max();
  for (const double rho : {arc.radius() - r, arc.radius() + r}) {
    if (std::fabs(rho) <= 1e-10) continue;
    KvGeCircArc2dImpl offset;
    offset.set(c, std::fabs(rho));
    int32_t count = 0;
    KvGePoint2d found[2];
    if (!offset.intersectWith(moved, count, found[0], found[1], kvgeDefaultTolerance)) continue;
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint2d onArc = touchPoint(c, arc.radius(), rho, found[i]);
      const KvGePoint2d onLine = found[i] - n * r;
      if (!arc.isOnArc(onArc, kvgeDefaultTolerance) ||
          !line.containsPoint(onLine, kvgeDefaultTolerance))
        continue;
      const double score = onArc.distanceTo(onArcHint) + onLine.distanceTo(onLineHint);
      if (!(score < best)) continue;
      best = score;
      out = {found[i], onArc, onLine};
    }
  }
  return best < std::numeric_limits<double>::max();
}

}  // namespace

// The fillet rounds the corner: the short arc from the tangent point on the first curve to the
// one on the second, in either order of the curves, and of the candidates the one whose tangent
// points lie nearest the hints. Measured as a turn from the first curve's radius instead, one
// order of the curves would give the long way round the fillet circle.
KvGeCircArc2dImpl& KvGeCircArc2dImpl::setFillet(const KvGeCurve2d& curve1,
                                                const KvGeCurve2d& curve2, double radius,
                                                double& param1, double& param2, bool& success) {
  success = false;
  const double r = std::fabs(radius);
  if (!(r > 1e-10) || !std::isfinite(r) || !std::isfinite(param1) || !std::isfinite(param2))
    return *this;
  const KvGeCurve2dImpl& impl1 = implOfCurve(curve1);
  const KvGeCurve2dImpl& impl2 = implOfCurve(curve2);
  const bool line1 = impl1.isOfKind(kLinearEnt2d), line2 = impl2.isOfKind(kLinearEnt2d);
  const bool arc1 = impl1.kind() == kCircArc2d, arc2 = impl2.kind() == kCircArc2d;
  if (!(line1 || arc1) || !(line2 || arc2)) return *this;
  const KvGePoint2d e1 = impl1.evalPoint(param1), e2 = impl2.evalPoint(param2);
  const auto asLine = [](const KvGeCurve2dImpl& c) -> const KvGeLinearEnt2dImpl& {
    return static_cast<const KvGeLinearEnt2dImpl&>(c);
  };
  const auto asArc = [](const KvGeCurve2dImpl& c) -> const KvGeCircArc2dImpl& {
    return static_cast<const KvGeCircArc2dImpl&>(c);
  };
  Fillet f;
  bool found = false;
  if (line1 && line2) {
    found = filletOfLines(asLine(impl1), asLine(impl2), r, e1, e2, f);
  } else if (arc1 && arc2) {
    found = filletOfArcs(asArc(impl1), asArc(impl2), r, e1, e2, f);
  } else if (arc1) {
    found = filletOfArcAndLine(asArc(impl1), asLine(impl2), r, e1, e2, f);
  } else {
    found = filletOfArcAndLine(asArc(impl2), asLine(impl1), r, e2, e1, f);
    std::swap(f.onFirst, f.onSecond);
  }
  if (!found) return *this;
  // From the first tangent point to the second around the corner: the turn between the two
  // radii is below half a turn, its sign gives the sense whichever curve came first.
  const KvGeVector2d a = f.onFirst - f.centre, b = f.onSecond - f.centre;
  const double turn = a.crossProduct(b);
  const double sweep = std::atan2(std::fabs(turn), a.dotProduct(b));
  const double p1 = impl1.paramOf(curve1, f.onFirst, nullptr, kvgeDefaultTolerance);
  const double p2 = impl2.paramOf(curve2, f.onSecond, nullptr, kvgeDefaultTolerance);
  set(f.centre, r, 0.0, sweep, a, turn < 0.0);
  param1 = p1;
  param2 = p2;
  success = true;
  return *this;
}
