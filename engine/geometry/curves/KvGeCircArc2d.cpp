#include "KvGeCircArc2d.h"

#include <cmath>

#include "KvGeCircArc2dImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLine2dImpl.h"
#include "KvGeNotImplemented.h"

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
  KvGe::ErrorCondition status = KvGe::kOk;
  return arcImpl().tangentAt(point, line, tol, status);
}

bool KvGeCircArc2d::tangentAt(const KvGePoint2d& point, KvGeLine2d& line, const KvGeTolerance& tol,
                              KvGe::ErrorCondition& status) const {
  return arcImpl().tangentAt(point, line, tol, status);
}

bool KvGeCircArc2d::intersectWith(const KvGeCircArc2d& other, int32_t& count, KvGePoint2d& p1,
                                  KvGePoint2d& p2, const KvGeTolerance& tol) const {
  return arcImpl().intersectWith(other.arcImpl(), count, p1, p2, tol);
}

bool KvGeCircArc2d::intersectWith(const KvGeLinearEnt2d& line, int32_t& count, KvGePoint2d& p1,
                                  KvGePoint2d& p2, const KvGeTolerance& tol) const {
  return arcImpl().intersectWith(
      *static_cast<const KvGeLinearEnt2dImpl*>(implOfFamily(line, kLinearEnt2d)), count, p1, p2,
      tol);
}

KvGeCircArc2d& KvGeCircArc2d::complement() {
  arcImpl().complement();
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                                  double radius, double& param1, double& param2, bool& success) {
  arcImpl().setFillet(curve1, curve2, radius, param1, param2, success);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::set(const KvGeCurve2d&, const KvGeCurve2d&, const KvGeCurve2d&,
                                  double&, double&, double&, bool& success) {
  success = false;
  kvgeRaiseNotImplemented(u"KvGeCircArc2dImpl::set", kind());
  return *this;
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
  arcImpl().set(start, point, end);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::set(const KvGePoint2d& start, const KvGePoint2d& point,
                                  const KvGePoint2d& end, KvGe::ErrorCondition& status) {
  arcImpl().set(start, point, end, status);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::setCircle(const KvGePoint2d& center, double radius) {
  arcImpl().set(center, radius);
  return *this;
}

KvGeCircArc2d& KvGeCircArc2d::operator=(const KvGeCircArc2d& other) {
  assignSameKind<KvGeCircArc2dImpl>(other, kCircArc2d);
  return *this;
}
