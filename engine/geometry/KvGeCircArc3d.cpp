#include "KvGeCircArc3d.h"

#include <cmath>

#include "KvGeCircArc3dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGePlane.h"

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

KvGeExtents3d& KvGeCircArc3d::geomExtents(KvGeExtents3d& extents) const {
  const KvGeCircArc3dImpl& arc = arcImpl();
  if (std::fabs(arc.radius()) <= 1e-10) return extents = KvGeExtents3d(arc.center(), arc.center());
  return extents = arc.computeExtents(nullptr, nullptr);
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

KvGeCircArc3d& KvGeCircArc3d::set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                  double radius, double& param1, double& param2, bool& success) {
  success = false;
  if (!curve1.isOfKind(kLinearEnt3d) || !curve2.isOfKind(kLinearEnt3d)) return *this;
  const auto& line1 = static_cast<const KvGeLinearEnt3d&>(curve1);
  const auto& line2 = static_cast<const KvGeLinearEnt3d&>(curve2);
  const KvGeVector3d d1 = line1.unitDirection(), d2 = line2.unitDirection();
  KvGeVector3d m = d1.cross(d2);
  const double r = std::fabs(radius);
  if (!(r > 0.0) || !std::isfinite(r) || m.length() <= kvgeDefaultTolerance.equalVector)
    return *this;
  m = m * (1.0 / m.length());
  const KvGePoint3d hint1 = curve1.evalPoint(param1), hint2 = curve2.evalPoint(param2);
  // Each offset points from its line towards the other line's hint.
  KvGeVector3d q1 = d1.cross(m), q2 = d2.cross(m);
  if ((hint2 - hint1).dotProduct(q1) < -1e-10) q1 = -q1;
  if ((hint1 - hint2).dotProduct(q2) < -1e-10) q2 = -q2;
  const KvGeLine3d offset1(line1.originPoint() + q1 * r, d1);
  const KvGeLine3d offset2(line2.originPoint() + q2 * r, d2);
  KvGePoint3d centre;
  if (!offset1.intersectWith(offset2, centre)) return *this;
  const KvGePoint3d t1 = centre - q1 * r, t2 = centre - q2 * r;
  if (!curve1.isOn(t1) || !curve2.isOn(t2)) return *this;
  // The arc from t1 to t2 on the corner's side: the turn between the two radii is below a half
  // turn, and the normal makes it run counter-clockwise whichever line came first.
  const KvGeVector3d a = t1 - centre, b = t2 - centre;
  KvGeVector3d normal = a.cross(b);
  if (normal.length() <= kvgeDefaultTolerance.equalVector) return *this;
  normal = normal * (1.0 / normal.length());
  const double sweep = std::atan2(a.cross(b).length(), a.dotProduct(b));
  const double p1 = curve1.parameterOf(t1), p2 = curve2.parameterOf(t2);
  set(centre, normal, a * (1.0 / r), r, 0.0, sweep);
  param1 = p1;
  param2 = p2;
  success = true;
  return *this;
}
