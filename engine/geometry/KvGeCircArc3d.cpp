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
