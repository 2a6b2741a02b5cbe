#include "KvGeEllipArc3d.h"

#include "KvGeCircArc3d.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeArcIntersections.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"

KvGeEllipArc3d::KvGeEllipArc3d() : KvGeCurve3d(new KvGeEllipArc3dImpl) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGeEllipArc3d& other)
    : KvGeCurve3d(new KvGeEllipArc3dImpl(other.arcImpl())) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGeCircArc3d& arc)
    : KvGeCurve3d(new KvGeEllipArc3dImpl(
          *static_cast<const KvGeCircArc3dImpl*>(implOfFamily(arc, kCircArc3d)))) {}

KvGeEllipArc3d::KvGeEllipArc3d(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                               const KvGeVector3d& minorAxis, double majorRadius,
                               double minorRadius, double startAngle, double endAngle)
    : KvGeCurve3d(new KvGeEllipArc3dImpl) {
  set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

KvGeEllipArc3d::KvGeEllipArc3d(KvGeEllipArc3dImpl* adopted) : KvGeCurve3d(adopted) {}

KvGeEllipArc3dImpl& KvGeEllipArc3d::arcImpl() const {
  return *static_cast<KvGeEllipArc3dImpl*>(implOfFamily(*this, kEllipArc3d));
}

KvGePoint3d KvGeEllipArc3d::center() const { return arcImpl().center(); }

KvGeVector3d KvGeEllipArc3d::majorAxis() const { return arcImpl().majorAxis(); }

KvGeVector3d KvGeEllipArc3d::minorAxis() const { return arcImpl().minorAxis(); }

double KvGeEllipArc3d::majorRadius() const { return arcImpl().majorRadius(); }

double KvGeEllipArc3d::minorRadius() const { return arcImpl().minorRadius(); }

KvGeVector3d KvGeEllipArc3d::normal() const { return arcImpl().normal(); }

double KvGeEllipArc3d::startAng() const {
  return arcImpl().paramToAngle() + arcImpl().startParam();
}

double KvGeEllipArc3d::endAng() const { return arcImpl().paramToAngle() + arcImpl().endParam(); }

bool KvGeEllipArc3d::isCircleShaped(const KvGeTolerance& tol) const {
  return arcImpl().isCircleShaped(tol);
}

KvGeEllipArc3d& KvGeEllipArc3d::set(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
                                    const KvGeVector3d& minorAxis, double majorRadius,
                                    double minorRadius, double startAngle, double endAngle) {
  arcImpl().EllipImpl::set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle,
                           endAngle, false);
  return *this;
}

KvGeEllipArc3d& KvGeEllipArc3d::operator=(const KvGeEllipArc3d& other) {
  assignSameKind<KvGeEllipArc3dImpl>(other, kEllipArc3d);
  return *this;
}

KvGePoint3d& KvGeEllipArc3d::pointAtStart(KvGePoint3d& point) const {
  return point = arcImpl().evalPoint(arcImpl().startParam());
}

KvGePoint3d& KvGeEllipArc3d::pointAtEnd(KvGePoint3d& point) const {
  return point = arcImpl().evalPoint(arcImpl().endParam());
}

void KvGeEllipArc3d::getPlane(KvGePlane& plane) const { kvgeArcPlane(arcImpl(), plane); }

// The arc's own box over its range, also for flat or degenerate axes: points at critical angles
// taken whatever the range would reach beyond a partial arc.
KvGeExtents3d& KvGeEllipArc3d::includeInExtents(KvGeExtents3d& extents) const {
  return extents.includeExtents(arcImpl().computeExtents(nullptr, nullptr));
}

KvGeExtents3d& KvGeEllipArc3d::geomExtents(KvGeExtents3d& extents) const {
  extents = KvGeExtents3d();
  return includeInExtents(extents);
}

bool KvGeEllipArc3d::isWithinEllipse(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return arcImpl().isWithinEllipse(point, tol);
}

KvGeVector3d& KvGeEllipArc3d::unitTangentAt(KvGeVector3d& tangent, double param) const {
  return tangent = arcImpl().unitTangentAt(param);
}

void KvGeEllipArc3d::orthogonalizeAxes(const KvGeTolerance& tol, KvGe::ErrorCondition& status) {
  arcImpl().orthogonalizeAxes(tol, status);
}

KvGeEllipArc3d& KvGeEllipArc3d::joinWith(const KvGeEllipArc3d& other, const KvGeTolerance& tol) {
  KvGeReplayScope<KvGeReplayJoinWith> scope(
      "joinwith", nullptr, [&] { return KvGeReplayJoinWith::createCurve3d(*this, other, tol); });
  arcImpl().joinWith(other.arcImpl(), tol);
  if (KvGeReplayJoinWith* op = scope.op()) op->joined.setCurve3d(this, false);
  scope.end();
  return *this;
}

void KvGeEllipArc3d::orthogonalizeAxes(const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  arcImpl().orthogonalizeAxes(tol, status);
  if (status != KvGe::kOk) kvgeErrorHandler(eDegenerateGeometry);
}

KvGeEllipArc3d& KvGeEllipArc3d::setMajorRadius(double radius) {
  arcImpl().setMajorRadiusSigned(radius);
  return *this;
}

KvGeEllipArc3d& KvGeEllipArc3d::setMinorRadius(double radius) {
  arcImpl().setMinorRadiusSigned(radius);
  return *this;
}

KvGeEllipArc3d& KvGeEllipArc3d::setAngles(double startAngle, double endAngle) {
  arcImpl().setAngles(startAngle, endAngle);
  return *this;
}

KvGeEllipArc3d& KvGeEllipArc3d::set(const KvGeEllipArc3d& other) {
  arcImpl().setFromEllipArc(other.arcImpl());
  return *this;
}

KvGePoint3d KvGeEllipArc3d::closestPointToPlane(const KvGePlanarEnt& plane,
                                                KvGePoint3d& pointOnPlane,
                                                const KvGeTolerance& tol) const {
  return arcImpl().closestPointToPlane(plane, pointOnPlane, tol);
}

bool KvGeEllipArc3d::projIntersectWith(const KvGeLinearEnt3d& line, const KvGeVector3d& projDir,
                                       int32_t& count, KvGePoint3d& onArc1, KvGePoint3d& onArc2,
                                       KvGePoint3d& onLine1, KvGePoint3d& onLine2,
                                       const KvGeTolerance& tol) const {
  return arcImpl().projIntersectWith(line, projDir, count, onArc1, onArc2, onLine1, onLine2, tol);
}

bool KvGeEllipArc3d::intersectWith(const KvGeCurve3d& other, int32_t& count, KvGePoint3d& p1,
                                   KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return kvgeArcMeetsCurve(*this, other, count, p1, p2, tol);
}

bool KvGeEllipArc3d::intersectWith(const KvGeLinearEnt3d& line, int32_t& count, KvGePoint3d& p1,
                                   KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return kvgeArcMeetsCurve(*this, line, count, p1, p2, tol);
}

bool KvGeEllipArc3d::intersectWith(const KvGePlanarEnt& plane, int32_t& count, KvGePoint3d& p1,
                                   KvGePoint3d& p2, const KvGeTolerance& tol) const {
  return kvgeArcMeetsPlane(*this, plane, count, p1, p2, tol);
}
