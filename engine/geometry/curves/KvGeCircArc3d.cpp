#include "KvGeCircArc3d.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "KvGeCircArc3dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGePlane.h"
#include "KvGeArcIntersections.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeCircArc3d::KvGeCircArc3d() : KvGeCurve3d(new KvGeCircArc3dImpl) {}

KvGeCircArc3d::KvGeCircArc3d(const KvGeCircArc3d& other)
    : KvGeCurve3d(new KvGeCircArc3dImpl(other.arcImpl())) {}

KvGeCircArc3d::KvGeCircArc3d(const KvGePoint3d& center, const KvGeVector3d& normal, double radius)
    : KvGeCurve3d(new KvGeCircArc3dImpl) {
  arcImpl().set(center, normal, radius, false);
}

KvGeCircArc3d::KvGeCircArc3d(const KvGePoint3d& center, const KvGeVector3d& normal,
                             const KvGeVector3d& refVec, double radius, double startAngle,
                             double endAngle)
    : KvGeCurve3d(new KvGeCircArc3dImpl) {
  arcImpl().set(center, normal, refVec, radius, startAngle, endAngle, false);
}

KvGeCircArc3d::KvGeCircArc3d(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3)
    : KvGeCurve3d(new KvGeCircArc3dImpl(p1, p2, p3)) {}

KvGeCircArc3d::KvGeCircArc3d(KvGeCircArc3dImpl* adopted) : KvGeCurve3d(adopted) {}

KvGeCircArc3dImpl& KvGeCircArc3d::arcImpl() const {
  return *static_cast<KvGeCircArc3dImpl*>(implOfFamily(*this, kCircArc3d));
}

KvGePoint3d KvGeCircArc3d::center() const { return arcImpl().center(); }

KvGeVector3d KvGeCircArc3d::normal() const { return arcImpl().normal(); }

KvGeVector3d KvGeCircArc3d::refVec() const { return arcImpl().majorAxis(); }

double KvGeCircArc3d::radius() const { return arcImpl().radius(); }

double KvGeCircArc3d::startAng() const { return arcImpl().paramToAngle() + arcImpl().startParam(); }

double KvGeCircArc3d::endAng() const { return arcImpl().paramToAngle() + arcImpl().endParam(); }

KvGeCircArc3d& KvGeCircArc3d::set(const KvGePoint3d& center, const KvGeVector3d& normal,
                                  double radius) {
  arcImpl().set(center, normal, radius, false);
  return *this;
}

KvGeCircArc3d& KvGeCircArc3d::set(const KvGePoint3d& center, const KvGeVector3d& normal,
                                  const KvGeVector3d& refVec, double radius, double startAngle,
                                  double endAngle) {
  arcImpl().set(center, normal, refVec, radius, startAngle, endAngle, false);
  return *this;
}

KvGeCircArc3d& KvGeCircArc3d::set(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                  const KvGePoint3d& p3) {
  int32_t status = KvGe::kOk;
  arcImpl().set(p1, p2, p3, status);
  if (status != KvGe::kOk) kvgeErrorHandler(eInvalidInput);
  return *this;
}

KvGeCircArc3d& KvGeCircArc3d::operator=(const KvGeCircArc3d& other) {
  assignSameKind<KvGeCircArc3dImpl>(other, kCircArc3d);
  return *this;
}

KvGePoint3d& KvGeCircArc3d::pointAtStart(KvGePoint3d& point) const {
  return point = arcImpl().evalPoint(arcImpl().startParam());
}

KvGePoint3d& KvGeCircArc3d::pointAtEnd(KvGePoint3d& point) const {
  return point = arcImpl().evalPoint(arcImpl().endParam());
}

void KvGeCircArc3d::getPlane(KvGePlane& plane) const { kvgeArcPlane(arcImpl(), plane); }

KvGeExtents3d& KvGeCircArc3d::includeInExtents(KvGeExtents3d& extents) const {
  const KvGeCircArc3dImpl& arc = arcImpl();
  if (std::fabs(arc.radius()) <= 1e-10) return extents = KvGeExtents3d(arc.center(), arc.center());
  return extents.includeExtents(arc.computeExtents(nullptr, nullptr));
}

KvGeExtents3d& KvGeCircArc3d::geomExtents(KvGeExtents3d& extents) const {
  extents = KvGeExtents3d();
  return includeInExtents(extents);
}

KvGeCircArc3d& KvGeCircArc3d::setRadius(double radius) {
  arcImpl().setCircleRadiusSigned(radius);
  return *this;
}

KvGeCircArc3d& KvGeCircArc3d::setAngles(double startAngle, double endAngle) {
  arcImpl().setAngles(startAngle, endAngle);
  return *this;
}

bool KvGeCircArc3d::intersectWith(const KvGeLinearEnt3d& line, int32_t& count, KvGePoint3d& p1,
                                  KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return arcImpl().intersectWithLine(
      *static_cast<const KvGeLinearEnt3dImpl*>(implOfFamily(line, kLinearEnt3d)), count, p1, p2,
      tol);
}

namespace {

// A fillet found: its centre and its two tangent points, on the first and the second curve.
struct FilletPoints {
  KvGePoint3d centre, onFirst, onSecond;
};

KvGeVector3d unitOrZero(const KvGeVector3d& v) {
  const double length = v.length();
  return length > 0.0 ? v * (1.0 / length) : v;
}

// The point where a circle about centre and radius touches the fillet circle about x that was
// found on the offset circle of signed radius offsetRadius (radius - fillet radius inside the
// circle, radius + fillet radius outside): on the ray from the centre through x, or opposite it
// when the fillet circle encloses this one.
KvGePoint3d touchPoint(const KvGePoint3d& centre, double radius, double offsetRadius,
                       const KvGePoint3d& x) {
  const KvGeVector3d u = unitOrZero(x - centre);
  return centre + u * (offsetRadius < 0.0 ? -radius : radius);
}

// The common points of two coplanar full circles: none, the one where they touch, or two.
int circleCircle(const KvGePoint3d& c1, double r1, const KvGePoint3d& c2, double r2,
                 const KvGeVector3d& normal, KvGePoint3d points[2]) {
  const KvGeVector3d between = c2 - c1;
  const double d = between.length();
  const double eps = kvgeDefaultTolerance.equalPoint;
  if (d <= eps || d > r1 + r2 + eps || d < std::fabs(r1 - r2) - eps) return 0;
  const KvGeVector3d u = between * (1.0 / d);
  const double along = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
  const double h2 = r1 * r1 - along * along;
  const KvGePoint3d foot = c1 + u * along;
  if (h2 <= eps * eps) {
    points[0] = foot;
    return 1;
  }
  const KvGeVector3d side = unitOrZero(normal.cross(u)) * std::sqrt(h2);
  points[0] = foot + side;
  points[1] = foot - side;
  return 2;
}

bool filletOfTwoLines(const KvGeLinearEnt3d& line1, const KvGeLinearEnt3d& line2, double r,
                      const KvGePoint3d& hint1, const KvGePoint3d& hint2, FilletPoints& out) {
  const KvGeVector3d d1 = line1.unitDirection(), d2 = line2.unitDirection();
  KvGeVector3d m = d1.cross(d2);
  if (m.length() <= kvgeDefaultTolerance.equalVector) return false;
  m = m * (1.0 / m.length());
  // Each offset points from its line towards the other line's hint.
  KvGeVector3d q1 = d1.cross(m), q2 = d2.cross(m);
  if ((hint2 - hint1).dotProduct(q1) < -1e-10) q1 = -q1;
  if ((hint1 - hint2).dotProduct(q2) < -1e-10) q2 = -q2;
  const KvGeLine3d offset1(line1.originPoint() + q1 * r, d1);
  const KvGeLine3d offset2(line2.originPoint() + q2 * r, d2);
  if (!offset1.intersectWith(offset2, out.centre)) return false;
  out.onFirst = out.centre - q1 * r;
  out.onSecond = out.centre - q2 * r;
  return line1.isOn(out.onFirst) && line2.isOn(out.onSecond);
}

bool filletOfTwoArcs(const KvGeCircArc3d& arc1, const KvGeCircArc3d& arc2, double r,
                     const KvGePoint3d& hint1, const KvGePoint3d& hint2, FilletPoints& out) {
  // Both in one plane: parallel normals and the second centre in the first plane.
  const KvGePoint3d c1 = arc1.center(), c2 = arc2.center();
  KvGe::ErrorCondition status;
  if (!arc1.normal().parallelWithin(arc2.normal(), kvgeDefaultTolerance, status) ||
      std::fabs((c2 - c1).dotProduct(arc1.normal())) > kvgeDefaultTolerance.equalPoint)
    return false;
  const double rho1 = arc1.radius() - r, rho2 = arc2.radius() - r;
  KvGePoint3d found[2];
  const int count = circleCircle(c1, std::fabs(rho1), c2, std::fabs(rho2), arc1.normal(), found);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i < count; ++i) {
    const KvGePoint3d t1 = touchPoint(c1, arc1.radius(), rho1, found[i]);
    const KvGePoint3d t2 = touchPoint(c2, arc2.radius(), rho2, found[i]);
    if (!arc1.isOn(t1) || !arc2.isOn(t2)) continue;
    const double score = t1.distanceTo(hint1) + t2.distanceTo(hint2);
    if (!(score < best)) continue;
    best = score;
    out = {found[i], t1, t2};
  }
  return best < std::numeric_limits<double>::max();
}

bool filletOfArcAndLine(const KvGeCircArc3d& arc, const KvGeLinearEnt3d& line, double r,
                        const KvGePoint3d& lineHint, FilletPoints& out) {
  const KvGeVector3d n = arc.normal(), d = line.unitDirection();
  KvGe::ErrorCondition status;
  if (!d.perpendicularWithin(n, kvgeDefaultTolerance, status)) return false;
  const KvGePoint3d c = arc.center();
  // Y points from the line towards the arc's centre.
  KvGeVector3d y = unitOrZero(n.cross(d));
  if ((c - line.originPoint()).dotProduct(y) < -1e-10) y = -y;
  std::unique_ptr<KvGeEntity3d> moved = line.copy();
  if (!moved) return false;
  moved->moveBy(y * r);
  const auto& offsetLine = static_cast<const KvGeLinearEnt3d&>(*moved);
  double best = std::numeric_limits<double>::max();
  // The fillet circle touches the arc's circle from inside (offset r - R) or from outside
  // (r + R); where the line cuts the circle both have corners, so both are tried and the hint
  // decides.
  for (const double rho : {arc.radius() - r, arc.radius() + r}) {
    if (std::fabs(rho) <= kvgeDefaultTolerance.equalPoint) continue;
    const KvGeCircArc3d offsetCircle(c, n, std::fabs(rho));
    int32_t count = 0;
    KvGePoint3d found[2];
    if (!offsetCircle.intersectWith(offsetLine, count, found[0], found[1])) continue;
    for (int32_t i = 0; i < count && i < 2; ++i) {
      const KvGePoint3d onArc = touchPoint(c, arc.radius(), rho, found[i]);
      if (!arc.isOn(onArc)) continue;
      const double score = found[i].distanceTo(lineHint);
      if (!(score < best)) continue;
      best = score;
      out = {found[i], onArc, found[i] - y * r};
    }
  }
  return best < std::numeric_limits<double>::max();
}

}  // namespace

KvGePoint3d KvGeCircArc3d::closestPointToPlane(const KvGePlanarEnt& plane,
                                               KvGePoint3d& pointOnPlane,
                                               const KvGeTolerance& tol) const {
  return arcImpl().closestPointToPlane(plane, pointOnPlane, tol);
}

bool KvGeCircArc3d::projIntersectWith(const KvGeLinearEnt3d& line, const KvGeVector3d& projDir,
                                      int32_t& count, KvGePoint3d& onArc1, KvGePoint3d& onArc2,
                                      KvGePoint3d& onLine1, KvGePoint3d& onLine2,
                                      const KvGeTolerance& tol) const {
  return arcImpl().projIntersectWith(line, projDir, count, onArc1, onArc2, onLine1, onLine2, tol);
}

KvGeCircArc3d& KvGeCircArc3d::set(const KvGeCurve3d&, const KvGeCurve3d&, const KvGeCurve3d&,
                                  double&, double&, double&, bool& success) {
  success = false;
  return *this;
}

KvGeCircArc3d& KvGeCircArc3d::set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                  double radius, double& param1, double& param2, bool& success) {
  success = false;
  const double r = std::fabs(radius);
  if (!(r > 1e-10) || !std::isfinite(r)) return *this;
  const KvGePoint3d hint1 = curve1.evalPoint(param1), hint2 = curve2.evalPoint(param2);
  const bool linear1 = curve1.isOfKind(kLinearEnt3d), linear2 = curve2.isOfKind(kLinearEnt3d);
  const bool arc1 = curve1.kind() == kCircArc3d, arc2 = curve2.kind() == kCircArc3d;
  const auto asLine = [](const KvGeCurve3d& c) -> const KvGeLinearEnt3d& {
    return static_cast<const KvGeLinearEnt3d&>(c);
  };
  const auto asArc = [](const KvGeCurve3d& c) -> const KvGeCircArc3d& {
    return static_cast<const KvGeCircArc3d&>(c);
  };
  FilletPoints f;
  bool found = false;
  if (linear1 && linear2) {
    found = filletOfTwoLines(asLine(curve1), asLine(curve2), r, hint1, hint2, f);
  } else if (arc1 && arc2) {
    found = filletOfTwoArcs(asArc(curve1), asArc(curve2), r, hint1, hint2, f);
  } else if (arc1 && linear2) {
    found = filletOfArcAndLine(asArc(curve1), asLine(curve2), r, hint2, f);
  } else if (linear1 && arc2) {
    found = filletOfArcAndLine(asArc(curve2), asLine(curve1), r, hint1, f);
    if (found) std::swap(f.onFirst, f.onSecond);
  }
  if (!found) return *this;
  // The arc from the first tangent point to the second on the side facing the two curves: the
  // turn between the two radii is below a half turn, and the normal makes it run
  // counter-clockwise whichever curve came first. Measured as a turn from the first curve's
  // radius about that curve's normal instead, it would go the long way round the fillet circle.
  const KvGeVector3d a = f.onFirst - f.centre, b = f.onSecond - f.centre;
  KvGeVector3d normal = a.cross(b);
  if (normal.length() <= kvgeDefaultTolerance.equalVector) return *this;
  normal = normal * (1.0 / normal.length());
  const double sweep = std::atan2(a.cross(b).length(), a.dotProduct(b));
  const double p1 = curve1.parameterOf(f.onFirst), p2 = curve2.parameterOf(f.onSecond);
  set(f.centre, normal, a * (1.0 / r), r, 0.0, sweep);
  param1 = p1;
  param2 = p2;
  success = true;
  return *this;
}

bool KvGeCircArc3d::tangentAt(const KvGePoint3d& point, KvGeLine3d& line, const KvGeTolerance& tol,
                              KvGe::ErrorCondition& status) const {
  const KvGePoint3d c = center();
  const double fromCentre = point.distanceTo(c);
  const double off = fromCentre - radius();
  if (off > tol.equalPoint || off < -tol.equalPoint) {
    status = fromCentre < radius() ? KvGe::kPointInsideCircle : KvGe::kPointOutsideCircle;
    return false;
  }
  // The radius turned a quarter about the normal; its length is the radius'.
  line = KvGeLine3d(point, normal().cross(point - c));
  status = KvGe::kPointOnCircle;
  return true;
}

bool KvGeCircArc3d::tangentAt(const KvGePoint3d& point, KvGeLine3d& line,
                              const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status = KvGe::kOk;
  return tangentAt(point, line, tol, status);
}

KvGeCircArc3d& KvGeCircArc3d::joinWith(const KvGeCircArc3d& other, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope(
      "joinwith", nullptr, [&] { return KvGeReplayJoinWith::createCurve3d(*this, other, tol); });
  arcImpl().joinWith(other.arcImpl(), tol);
  if (KvGeReplayJoinWith* op = scope.op()) op->joined.setCurve3d(this, false);
  scope.end();
  return *this;
}

bool KvGeCircArc3d::intersectWith(const KvGeCurve3d& other, int32_t& count, KvGePoint3d& p1,
                                  KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return kvgeArcMeetsCurve(*this, other, count, p1, p2, tol);
}

bool KvGeCircArc3d::intersectWith(const KvGePlanarEnt& plane, int32_t& count, KvGePoint3d& p1,
                                  KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return kvgeArcMeetsPlane(*this, plane, count, p1, p2, tol);
}
