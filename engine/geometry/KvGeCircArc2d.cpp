#include "KvGeCircArc2d.h"

#include <cmath>

#include "KvGeCircArc2dImpl.h"
#include "KvGeLine2d.h"

KvGeCircArc2d::KvGeCircArc2d() : KvGeCurve2d(new KvGeCircArc2dImpl) {}

KvGeCircArc2d::KvGeCircArc2d(const KvGeCircArc2d& other)
    : KvGeCurve2d(new KvGeCircArc2dImpl(other.arcImpl())) {}

KvGeCircArc2d::KvGeCircArc2d(const KvGePoint2d& start, const KvGePoint2d& point,
                             const KvGePoint2d& end)
    : KvGeCurve2d(new KvGeCircArc2dImpl) {
  set(start, point, end);
}

KvGeCircArc2d::KvGeCircArc2d(const KvGePoint2d& start, const KvGePoint2d& end, double value,
                             bool valueIsHeight)
    : KvGeCurve2d(new KvGeCircArc2dImpl) {
  arcImpl().set(start, end, value, valueIsHeight);
}

KvGeCircArc2d& KvGeCircArc2d::setFromBulge(const KvGePoint2d& start, const KvGePoint2d& end,
                                           double value, bool valueIsHeight) {
  arcImpl().set(start, end, value, valueIsHeight);
  return *this;
}

KvGeCircArc2d::KvGeCircArc2d(const KvGePoint2d& center, double radius, double startAngle,
                             double endAngle, const KvGeVector2d& refVec, bool clockwise)
    : KvGeCurve2d(new KvGeCircArc2dImpl) {
  arcImpl().set(center, radius, startAngle, endAngle, refVec, clockwise);
}

KvGeCircArc2dImpl& KvGeCircArc2d::arcImpl() const {
  return *static_cast<KvGeCircArc2dImpl*>(implOfFamily(*this, kCircArc2d));
}

KvGePoint2d KvGeCircArc2d::center() const { return arcImpl().center(); }

KvGeVector2d KvGeCircArc2d::refVec() const { return arcImpl().majorAxis(); }

KvGeVector2d KvGeCircArc2d::minorAxis() const { return arcImpl().minorAxis(); }

double KvGeCircArc2d::radius() const { return arcImpl().radius(); }

double KvGeCircArc2d::startAngle() const { return arcImpl().startAngle(); }

double KvGeCircArc2d::endAngle() const { return arcImpl().endAngle(); }

bool KvGeCircArc2d::isClockwise() const {
  return arcImpl().majorAxis().crossProduct(arcImpl().minorAxis()) < 0.0;
}

double KvGeCircArc2d::startAngleFromWorldX() const {
  const KvGeCircArc2dImpl& arc = arcImpl();
  const double a = arc.majorAxis().polarAngle() + arc.paramToAngle() + arc.startParam();
  return a - std::floor(a / kvgeTwoPi) * kvgeTwoPi;
}

double KvGeCircArc2d::endAngleFromWorldX() const {
  return startAngleFromWorldX() + (arcImpl().endParam() - arcImpl().startParam());
}

KvGePoint2d& KvGeCircArc2d::pointAtStart(KvGePoint2d& point) const {
  return point = arcImpl().evalPoint(arcImpl().startParam());
}

KvGePoint2d& KvGeCircArc2d::pointAtEnd(KvGePoint2d& point) const {
  return point = arcImpl().evalPoint(arcImpl().endParam());
}

bool KvGeCircArc2d::tangentAt(const KvGePoint2d& point, KvGeLine2d& line,
                              const KvGeTolerance& tol) const {
  const KvGeCircArc2dImpl& arc = arcImpl();
  const KvGeVector2d radial = point - arc.center();
  if (std::fabs(radial.length() - arc.radius()) > tol.equalPoint) return false;
  line.set(point, KvGeVector2d(-radial.y, radial.x));
  return true;
}

KvGeCircArc2d& KvGeCircArc2d::moveCenterTo(const KvGePoint2d& center) {
  arcImpl().moveCenterTo(center);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::changeRadius(double radius) {
  arcImpl().changeCircleRadius(radius);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::changeAngles(double startAngle, double endAngle) {
  arcImpl().changeAngles(startAngle, endAngle);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::set(const KvGePoint2d& center, double radius, double startAngle,
                                  double endAngle, const KvGeVector2d& refVec, bool clockwise) {
  arcImpl().set(center, radius, startAngle, endAngle, refVec, clockwise);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::set(const KvGePoint2d& start, const KvGePoint2d& point,
                                  const KvGePoint2d& end) {
  KvGe::ErrorCondition status = KvGe::kOk;
  arcImpl().set(start, point, end, status);
  if (status != KvGe::kOk) kvgeErrorHandler(eInvalidInput);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::setCircle(const KvGePoint2d& center, double radius) {
  arcImpl().set(center, radius, 0.0, kvgeTwoPi, KvGeVector2d::kXAxis, false);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::operator=(const KvGeCircArc2d& other) {
  assignSameKind<KvGeCircArc2dImpl>(other, kCircArc2d);
  return *this;
}
