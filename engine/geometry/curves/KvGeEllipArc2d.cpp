#include "KvGeEllipArc2d.h"

#include "KvGeCircArc2d.h"
#include "KvGeCircArc2dImpl.h"
#include "KvGeEllipArc2dImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"

KvGeEllipArc2d::KvGeEllipArc2d() : KvGeCurve2d(new KvGeEllipArc2dImpl) {}

KvGeEllipArc2d::KvGeEllipArc2d(const KvGeEllipArc2d& other)
    : KvGeCurve2d(new KvGeEllipArc2dImpl(other.arcImpl())) {}

KvGeEllipArc2d::KvGeEllipArc2d(const KvGeCircArc2d& arc) : KvGeCurve2d(new KvGeEllipArc2dImpl) {
  arcImpl().set(arc.arcImpl());
}

KvGeEllipArc2d::KvGeEllipArc2d(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                               const KvGeVector2d& minorAxis, double majorRadius,
                               double minorRadius, double startAngle, double endAngle)
    : KvGeCurve2d(new KvGeEllipArc2dImpl) {
  arcImpl().set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

KvGeEllipArc2dImpl& KvGeEllipArc2d::arcImpl() const {
  return *static_cast<KvGeEllipArc2dImpl*>(implOfFamily(*this, kEllipArc2d));
}

KvGePoint2d KvGeEllipArc2d::center() const { return arcImpl().center(); }

KvGeVector2d KvGeEllipArc2d::majorAxis() const { return arcImpl().majorAxis(); }

KvGeVector2d KvGeEllipArc2d::minorAxis() const { return arcImpl().minorAxis(); }

double KvGeEllipArc2d::majorRadius() const { return arcImpl().majorRadius(); }

double KvGeEllipArc2d::minorRadius() const { return arcImpl().minorRadius(); }

double KvGeEllipArc2d::startAngle() const { return arcImpl().startAngle(); }

double KvGeEllipArc2d::endAngle() const { return arcImpl().endAngle(); }

KvGePoint2d& KvGeEllipArc2d::pointAtStart(KvGePoint2d& point) const {
  return point = arcImpl().evalPoint(arcImpl().startParam());
}

KvGePoint2d& KvGeEllipArc2d::pointAtEnd(KvGePoint2d& point) const {
  return point = arcImpl().evalPoint(arcImpl().endParam());
}

KvGeExtents2d& KvGeEllipArc2d::boundingBox2d(KvGeExtents2d& extents) const {
  KvGeParamInterval interval;
  arcImpl().getInterval(interval);
  return extents = arcImpl().boxOver(&interval);
}

KvGeEllipArc2d& KvGeEllipArc2d::redefine(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                                         const KvGeVector2d& minorAxis, double majorRadius,
                                         double minorRadius, double startAngle, double endAngle) {
  arcImpl().set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
  return *this;
}

KvGeEllipArc2d& KvGeEllipArc2d::operator=(const KvGeEllipArc2d& other) {
  assignSameKind<KvGeEllipArc2dImpl>(other, kEllipArc2d);
  return *this;
}

bool KvGeEllipArc2d::intersectWith(const KvGeLinearEnt2d& line, int32_t& count, KvGePoint2d& p1,
                                   KvGePoint2d& p2, const KvGeTolerance& tol) const {
  return arcImpl().intersectWithLinear(
      *static_cast<const KvGeLinearEnt2dImpl*>(implOfFamily(line, kLinearEnt2d)), count, p1, p2,
      tol);
}

bool KvGeEllipArc2d::isOnArc(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  return arcImpl().isOnArc(point, tol);
}

KvGeEllipArc2d& KvGeEllipArc2d::set(const KvGePoint2d& center, const KvGeVector2d& majorAxis,
                                    const KvGeVector2d& minorAxis, double majorRadius,
                                    double minorRadius) {
  arcImpl().set(center, majorAxis, minorAxis, majorRadius, minorRadius);
  return *this;
}
