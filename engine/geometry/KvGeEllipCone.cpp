#include "KvGeEllipCone.h"

#include <cmath>
#include <numbers>

#include "KvGeEllipConeImpl.h"
#include "KvGeNotImplemented.h"

KvGeEllipConeImpl::KvGeEllipConeImpl()
    : KvGeEllipConeImpl(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d::kOrigin, 1.0, 1.0,
                        KvGeVector3d::kZAxis, KvGeVector3d::kXAxis, KvGeParamInterval(0.0, 1.0),
                        0.0, 2 * std::numbers::pi) {}

KvGeEllipConeImpl::KvGeEllipConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& center,
                                     double minorRadius, double majorRadius,
                                     const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                                     const KvGeParamInterval& height, double startAngle,
                                     double endAngle)
    : cosAngle_(cosAngle),
      sinAngle_(sinAngle),
      center_(center),
      minorRadius_(minorRadius),
      majorRadius_(majorRadius),
      axis_(axis),
      majorAxis_(majorAxis),
      height_(height),
      startAngle_(startAngle),
      endAngle_(endAngle) {}

void KvGeEllipConeImpl::set(double cosAngle, double sinAngle, const KvGePoint3d& center,
                            double minorRadius, double majorRadius, const KvGeVector3d& axis,
                            const KvGeVector3d& majorAxis, const KvGeParamInterval& height,
                            double startAngle, double endAngle) {
  cosAngle_ = cosAngle;
  sinAngle_ = sinAngle;
  center_ = center;
  minorRadius_ = minorRadius;
  majorRadius_ = majorRadius;
  axis_ = axis;
  majorAxis_ = majorAxis;
  height_ = height;
  startAngle_ = startAngle;
  endAngle_ = endAngle;
}

double KvGeEllipConeImpl::uScaled(double u) const { return u * uScale_ * std::fabs(cosAngle_); }

KvGePoint3d KvGeEllipConeImpl::apexPoint() const {
  kvgeRaiseNotImplemented(u"KvGeEllipConeImpl::apexPoint", kind());
  return center_;
}

double KvGeEllipConeImpl::apexParam() const {
  kvgeRaiseNotImplemented(u"KvGeEllipConeImpl::apexParam", kind());
  return 0.0;
}

KvGeEllipCone::KvGeEllipCone() : KvGeSurface(new KvGeEllipConeImpl) {}

KvGeEllipCone::KvGeEllipCone(const KvGeEllipCone& other)
    : KvGeSurface(new KvGeEllipConeImpl(other.cone())) {}

KvGeEllipCone::KvGeEllipCone(double cosAngle, double sinAngle, const KvGePoint3d& center,
                             double minorRadius, double majorRadius,
                             const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& majorAxis,
                             const KvGeParamInterval& height, double startAngle, double endAngle)
    : KvGeSurface(new KvGeEllipConeImpl(cosAngle, sinAngle, center, minorRadius, majorRadius,
                                        axisOfSymmetry, majorAxis, height, startAngle, endAngle)) {}

KvGeEllipCone& KvGeEllipCone::operator=(const KvGeEllipCone& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeEllipConeImpl& KvGeEllipCone::cone() const {
  return implAs<KvGeEllipConeImpl>(*this, kEllipCone);
}

double KvGeEllipCone::minorRadius() const { return cone().minorRadius(); }
double KvGeEllipCone::majorRadius() const { return cone().majorRadius(); }
KvGePoint3d KvGeEllipCone::center() const { return cone().center(); }
void KvGeEllipCone::getAngles(double& startAngle, double& endAngle) const {
  cone().getAngles(startAngle, endAngle);
}
void KvGeEllipCone::getHalfAngle(double& cosAngle, double& sinAngle) const {
  cone().getHalfAngle(cosAngle, sinAngle);
}
void KvGeEllipCone::getHeight(KvGeParamInterval& height) const { height = cone().height(); }
KvGeVector3d KvGeEllipCone::axisOfSymmetry() const { return cone().axisOfSymmetry(); }
KvGeVector3d KvGeEllipCone::majorAxis() const { return cone().majorAxis(); }
double KvGeEllipCone::uScale() const { return cone().uScale(); }
KvGeEllipCone& KvGeEllipCone::setUScale(double scale) {
  cone().setUScale(scale);
  return *this;
}
double KvGeEllipCone::apexParam() const { return cone().apexParam(); }
double KvGeEllipCone::uScaled(double u) const { return cone().uScaled(u); }
KvGeVector3d& KvGeEllipCone::crossAxis(KvGeVector3d& axis) const {
  axis = cone().crossAxis();
  return axis;
}
KvGePoint3d& KvGeEllipCone::apexPoint(KvGePoint3d& apex) const {
  apex = cone().apexPoint();
  return apex;
}

KvGeEllipCone& KvGeEllipCone::redefine(double cosAngle, double sinAngle, const KvGePoint3d& center,
                                       double minorRadius, double majorRadius,
                                       const KvGeVector3d& axisOfSymmetry,
                                       const KvGeVector3d& majorAxis,
                                       const KvGeParamInterval& height, double startAngle,
                                       double endAngle) {
  cone().set(cosAngle, sinAngle, center, minorRadius, majorRadius, axisOfSymmetry, majorAxis,
             height, startAngle, endAngle);
  return *this;
}

KvGeEllipCone& KvGeEllipCone::setHeightRange(const KvGeParamInterval& height) {
  cone().setHeightRange(height);
  return *this;
}
