#include "KvGeSphere.h"

#include <numbers>

#include "KvGeSphereImpl.h"

KvGeSphereImpl::KvGeSphereImpl()
    : KvGeSphereImpl(1.0, KvGePoint3d::kOrigin, KvGeVector3d::kZAxis, KvGeVector3d::kXAxis,
                     -std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi,
                     std::numbers::pi) {}

KvGeSphereImpl::KvGeSphereImpl(double radius, const KvGePoint3d& center,
                               const KvGeVector3d& northAxis, const KvGeVector3d& refAxis,
                               double startU, double endU, double startV, double endV)
    : radius_(radius),
      center_(center),
      northAxis_(northAxis),
      refAxis_(refAxis),
      startU_(startU),
      endU_(endU),
      startV_(startV),
      endV_(endV) {}

void KvGeSphereImpl::set(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                         const KvGeVector3d& refAxis, double startU, double endU, double startV,
                         double endV) {
  radius_ = radius;
  center_ = center;
  northAxis_ = northAxis;
  refAxis_ = refAxis;
  startU_ = startU;
  endU_ = endU;
  startV_ = startV;
  endV_ = endV;
}

KvGeSphere::KvGeSphere() : KvGeSurface(new KvGeSphereImpl) {}

KvGeSphere::KvGeSphere(const KvGeSphere& other) : KvGeSurface(new KvGeSphereImpl(other.sphere())) {}

KvGeSphere::KvGeSphere(double radius, const KvGePoint3d& center, const KvGeVector3d& northAxis,
                       const KvGeVector3d& refAxis, double startAngleU, double endAngleU,
                       double startAngleV, double endAngleV)
    : KvGeSurface(new KvGeSphereImpl(radius, center, northAxis, refAxis, startAngleU, endAngleU,
                                     startAngleV, endAngleV)) {}

KvGeSphere& KvGeSphere::operator=(const KvGeSphere& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeSphereImpl& KvGeSphere::sphere() const { return implAs<KvGeSphereImpl>(*this, kSphere); }

double KvGeSphere::radius() const { return sphere().radius(); }
KvGePoint3d KvGeSphere::center() const { return sphere().center(); }
void KvGeSphere::getAnglesInU(double& start, double& end) const {
  sphere().getAnglesInU(start, end);
}
void KvGeSphere::getAnglesInV(double& start, double& end) const {
  sphere().getAnglesInV(start, end);
}
KvGeVector3d KvGeSphere::northAxis() const { return sphere().northAxis(); }
KvGeVector3d KvGeSphere::refAxis() const { return sphere().refAxis(); }
bool KvGeSphere::hasOuterNormal() const { return sphere().hasOuterNormal(); }
bool KvGeSphere::hasReversedV() const { return sphere().hasReversedV(); }

KvGeSphere& KvGeSphere::redefine(double radius, const KvGePoint3d& center,
                                 const KvGeVector3d& northAxis, const KvGeVector3d& refAxis,
                                 double startAngleU, double endAngleU, double startAngleV,
                                 double endAngleV) {
  sphere().set(radius, center, northAxis, refAxis, startAngleU, endAngleU, startAngleV, endAngleV);
  return *this;
}

KvGeSphere& KvGeSphere::setRadiusCenter(double radius, const KvGePoint3d& center) {
  sphere().setRadiusCenter(radius, center);
  return *this;
}
