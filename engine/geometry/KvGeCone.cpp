#include "KvGeCone.h"

#include <cmath>
#include <numbers>

#include "KvGeConeImpl.h"
#include "KvGeNotImplemented.h"

KvGeConeImpl::KvGeConeImpl()
    : KvGeConeImpl(std::sqrt(0.5), std::sqrt(0.5), KvGePoint3d::kOrigin, 1.0, KvGeVector3d::kZAxis,
                   KvGeVector3d::kXAxis, KvGeParamInterval(0.0, 1.0), 0.0, 2 * std::numbers::pi) {}

KvGeConeImpl::KvGeConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                           double baseRadius, const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                           const KvGeParamInterval& height, double startAngle, double endAngle)
    : cosAngle_(cosAngle),
      sinAngle_(sinAngle),
      baseCenter_(baseCenter),
      baseRadius_(baseRadius),
      axis_(axis),
      refAxis_(refAxis),
      height_(height),
      startAngle_(startAngle),
      endAngle_(endAngle) {}

void KvGeConeImpl::set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                       double baseRadius, const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                       const KvGeParamInterval& height, double startAngle, double endAngle) {
  cosAngle_ = cosAngle;
  sinAngle_ = sinAngle;
  baseCenter_ = baseCenter;
  baseRadius_ = baseRadius;
  axis_ = axis;
  refAxis_ = refAxis;
  height_ = height;
  startAngle_ = startAngle;
  endAngle_ = endAngle;
}

double KvGeConeImpl::apexParam() const {
  kvgeRaiseNotImplemented(u"KvGeConeImpl::apexParam", kind());
  return 0.0;
}

KvGeCone::KvGeCone() : KvGeSurface(new KvGeConeImpl) {}

KvGeCone::KvGeCone(const KvGeCone& other) : KvGeSurface(new KvGeConeImpl(other.cone())) {}

KvGeCone::KvGeCone(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                   double baseRadius, const KvGeVector3d& axisOfSymmetry,
                   const KvGeVector3d& refAxis, const KvGeParamInterval& height, double startAngle,
                   double endAngle)
    : KvGeSurface(new KvGeConeImpl(cosAngle, sinAngle, baseCenter, baseRadius, axisOfSymmetry,
                                   refAxis, height, startAngle, endAngle)) {}

KvGeCone& KvGeCone::operator=(const KvGeCone& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeConeImpl& KvGeCone::cone() const { return implAs<KvGeConeImpl>(*this, kCone); }

double KvGeCone::baseRadius() const { return cone().baseRadius(); }
KvGePoint3d KvGeCone::baseCenter() const { return cone().baseCenter(); }
void KvGeCone::getAngles(double& startAngle, double& endAngle) const {
  cone().getAngles(startAngle, endAngle);
}
void KvGeCone::heightRange(KvGeParamInterval& height) const { height = cone().heightRange(); }
KvGeVector3d KvGeCone::axisOfSymmetry() const { return cone().axisOfSymmetry(); }
KvGeVector3d KvGeCone::refAxis() const { return cone().refAxis(); }
void KvGeCone::halfAngleCosSin(double& cosAngle, double& sinAngle) const {
  cone().getHalfAngle(cosAngle, sinAngle);
}
double KvGeCone::uScale() const { return cone().uScale(); }
KvGeCone& KvGeCone::setUScale(double scale) {
  cone().setUScale(scale);
  return *this;
}
double KvGeCone::apexParam() const { return cone().apexParam(); }

KvGeCone& KvGeCone::redefine(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                             double baseRadius, const KvGeVector3d& axisOfSymmetry,
                             const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                             double startAngle, double endAngle) {
  cone().set(cosAngle, sinAngle, baseCenter, baseRadius, axisOfSymmetry, refAxis, height,
             startAngle, endAngle);
  return *this;
}

KvGeCone& KvGeCone::setHeightRange(const KvGeParamInterval& height) {
  cone().setHeightRange(height);
  return *this;
}
