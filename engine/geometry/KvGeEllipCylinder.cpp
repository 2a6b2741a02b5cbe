#include "KvGeEllipCylinder.h"

#include <numbers>
#include <utility>

#include "KvGeEllipCylinderImpl.h"

KvGeEllipCylinderImpl::KvGeEllipCylinderImpl()
    : KvGeEllipCylinderImpl(1.0, 1.0, KvGePoint3d::kOrigin, KvGeVector3d::kZAxis,
                            KvGeVector3d::kXAxis, KvGeParamInterval(0.0, 1.0), 0.0,
                            2 * std::numbers::pi) {}

KvGeEllipCylinderImpl::KvGeEllipCylinderImpl(double minorRadius, double majorRadius,
                                             const KvGePoint3d& origin, const KvGeVector3d& axis,
                                             const KvGeVector3d& majorAxis,
                                             const KvGeParamInterval& height, double startAngle,
                                             double endAngle)
    : minorRadius_(minorRadius),
      majorRadius_(majorRadius),
      origin_(origin),
      axis_(axis),
      majorAxis_(majorAxis),
      height_(height),
      startAngle_(startAngle),
      endAngle_(endAngle) {}

void KvGeEllipCylinderImpl::set(double minorRadius, double majorRadius, const KvGePoint3d& origin,
                                const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                                const KvGeParamInterval& height, double startAngle,
                                double endAngle) {
  minorRadius_ = minorRadius;
  majorRadius_ = majorRadius;
  origin_ = origin;
  axis_ = axis;
  majorAxis_ = majorAxis;
  height_ = height;
  startAngle_ = startAngle;
  endAngle_ = endAngle;
}

void KvGeEllipCylinderImpl::setHeightRange(const KvGeParamInterval& height) {
  height_ = height;
  if (!height.boundedBelow || !height.boundedAbove) return;
  // A negative u scale runs the heights downwards, so its range is kept from high to low.
  const bool descending = height.lowerBound > height.upperBound;
  if (descending != (uScale_ < 0.0)) std::swap(height_.lowerBound, height_.upperBound);
}

KvGeEllipCylinder::KvGeEllipCylinder() : KvGeSurface(new KvGeEllipCylinderImpl) {}

KvGeEllipCylinder::KvGeEllipCylinder(const KvGeEllipCylinder& other)
    : KvGeSurface(new KvGeEllipCylinderImpl(other.cylinder())) {}

KvGeEllipCylinder::KvGeEllipCylinder(double minorRadius, double majorRadius,
                                     const KvGePoint3d& origin, const KvGeVector3d& axisOfSymmetry,
                                     const KvGeVector3d& majorAxis, const KvGeParamInterval& height,
                                     double startAngle, double endAngle)
    : KvGeSurface(new KvGeEllipCylinderImpl(minorRadius, majorRadius, origin, axisOfSymmetry,
                                            majorAxis, height, startAngle, endAngle)) {}

KvGeEllipCylinder& KvGeEllipCylinder::operator=(const KvGeEllipCylinder& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinder::cylinder() const {
  return implAs<KvGeEllipCylinderImpl>(*this, kEllipCylinder);
}

double KvGeEllipCylinder::minorRadius() const { return cylinder().minorRadius(); }
double KvGeEllipCylinder::majorRadius() const { return cylinder().majorRadius(); }
KvGePoint3d KvGeEllipCylinder::origin() const { return cylinder().origin(); }
void KvGeEllipCylinder::getAngles(double& startAngle, double& endAngle) const {
  cylinder().getAngles(startAngle, endAngle);
}
void KvGeEllipCylinder::getHeight(KvGeParamInterval& height) const { height = cylinder().height(); }
KvGeVector3d KvGeEllipCylinder::axisOfSymmetry() const { return cylinder().axisOfSymmetry(); }
KvGeVector3d KvGeEllipCylinder::majorAxis() const { return cylinder().majorAxis(); }
bool KvGeEllipCylinder::hasOuterNormal() const { return cylinder().hasOuterNormal(); }
double KvGeEllipCylinder::uScale() const { return cylinder().uScale(); }
KvGeEllipCylinder& KvGeEllipCylinder::setUScale(double scale) {
  cylinder().setUScale(scale);
  return *this;
}
KvGeEllipCylinder& KvGeEllipCylinder::setOuterNormal(bool outer) {
  cylinder().setOuterNormal(outer);
  return *this;
}
double KvGeEllipCylinder::uScaled(double u) const { return cylinder().uScaled(u); }

KvGeEllipCylinder& KvGeEllipCylinder::redefine(double minorRadius, double majorRadius,
                                               const KvGePoint3d& origin,
                                               const KvGeVector3d& axisOfSymmetry,
                                               const KvGeVector3d& majorAxis,
                                               const KvGeParamInterval& height, double startAngle,
                                               double endAngle) {
  cylinder().set(minorRadius, majorRadius, origin, axisOfSymmetry, majorAxis, height, startAngle,
                 endAngle);
  return *this;
}

KvGeEllipCylinder& KvGeEllipCylinder::setHeightRange(const KvGeParamInterval& height) {
  cylinder().setHeightRange(height);
  return *this;
}
