#include "KvGePlaneImpl.h"

#include <cmath>

#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"

KvGePlanarEntImpl::KvGePlanarEntImpl()
    : uAxis_(KvGeVector3d::kXAxis), vAxis_(KvGeVector3d::kYAxis), normal_(KvGeVector3d::kZAxis) {}

bool KvGePlanarEntImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (!other.isOfKind(kPlanarEnt)) return false;
  return isCoplanarTo(static_cast<const KvGePlanarEntImpl&>(other), tol);
}

KvGeEntity3dImpl& KvGePlanarEntImpl::transformBy(const KvGeMatrix3d& m) {
  // The normal follows the transformed axes, which keeps it perpendicular under any affine map.
  return set(KvGePoint3d(origin_).applyMatrix(m), KvGeMatrix3d::transformVector(m, uAxis_),
             KvGeMatrix3d::transformVector(m, vAxis_));
}

KvGeEntity3dImpl& KvGePlanarEntImpl::moveBy(const KvGeVector3d& v) {
  origin_ += v;
  return *this;
}

KvGeEntity3dImpl& KvGePlanarEntImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                 const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, point));
}

KvGeEntity3dImpl& KvGePlanarEntImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGePlanarEntImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, point));
}

bool KvGePlanarEntImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const {
  return isWithinBounds(point, tol, false);
}

void KvGePlanarEntImpl::getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                         KvGeVector3d& vAxis) const {
  origin = origin_;
  uAxis = uAxis_;
  vAxis = vAxis_;
}

void KvGePlanarEntImpl::planeEquation(double& a, double& b, double& c, double& d) const {
  a = normal_.x;
  b = normal_.y;
  c = normal_.z;
  d = -normal_.dotProduct(origin_.asVector());
}

void KvGePlanarEntImpl::getUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                    KvGeVector3d& vAxis) const {
  origin = origin_;
  uAxis = uAxis_.unitCopy();
  vAxis = vAxis_.unitCopy();
}

KvGePlanarEntImpl& KvGePlanarEntImpl::set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                                          const KvGeVector3d& vAxis) {
  origin_ = origin;
  uAxis_ = uAxis;
  vAxis_ = vAxis;
  normal_ = uAxis.cross(vAxis).makeUnit();
  return *this;
}

KvGePlanarEntImpl& KvGePlanarEntImpl::set(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3) {
  return set(p2, p1 - p2, p3 - p2);
}

KvGePlanarEntImpl& KvGePlanarEntImpl::set(const KvGePoint3d& origin, const KvGeVector3d& normal) {
  const KvGeVector3d n = normal.unitCopy();
  const KvGeVector3d u = n.anyPerpendicular();
  return set(origin, u, n.cross(u));
}

KvGePoint2d KvGePlanarEntImpl::paramOf(const KvGePoint3d& point) const {
  // Solves (point - origin) = s u + t v in the least-squares sense, which also serves axes that
  // are not perpendicular; the axes are independent (the normal exists).
  const KvGeVector3d w = point - origin_;
  const double uu = uAxis_.dotProduct(uAxis_), uv = uAxis_.dotProduct(vAxis_);
  const double vv = vAxis_.dotProduct(vAxis_);
  const double wu = w.dotProduct(uAxis_), wv = w.dotProduct(vAxis_);
  const double det = uu * vv - uv * uv;
  if (det == 0.0) return KvGePoint2d();
  return {(wu * vv - wv * uv) / det, (wv * uu - wu * uv) / det};
}

void KvGePlanarEntImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange = KvGeParamInterval();
  vRange = KvGeParamInterval();
}

bool KvGePlanarEntImpl::isWithinBounds(const KvGePoint3d& point, const KvGeTolerance& tol,
                                       bool skipDistance) const {
  if (!skipDistance && !(std::fabs(signedDistanceTo(point)) <= tol.equalPoint)) return false;
  KvGeParamInterval uRange, vRange;
  getEnvelope(uRange, vRange);
  if (!uRange.boundedAbove && !uRange.boundedBelow && !vRange.boundedAbove &&
      !vRange.boundedBelow) {
    return true;
  }
  const KvGePoint2d uv = paramOf(point);
  const auto within = [&](const KvGeParamInterval& range, double value) {
    return (!range.boundedBelow || value >= range.lowerBound - tol.equalPoint) &&
           (!range.boundedAbove || value <= range.upperBound + tol.equalPoint);
  };
  return within(uRange, uv.x) && within(vRange, uv.y);
}

bool KvGePlanarEntImpl::isParallelTo(const KvGePlanarEntImpl& other,
                                     const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return normal_.parallelWithin(other.normal_, tol, status);
}

bool KvGePlanarEntImpl::isParallelTo(const KvGeLinearEnt3dImpl& linear,
                                     const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return normal_.perpendicularWithin(linear.direction(), tol, status);
}

bool KvGePlanarEntImpl::isCoplanarTo(const KvGePlanarEntImpl& other,
                                     const KvGeTolerance& tol) const {
  return isParallelTo(other, tol) && std::fabs(signedDistanceTo(other.origin_)) <= tol.equalPoint;
}

bool KvGePlanarEntImpl::intersectWithLinear(const KvGeLinearEnt3dImpl& linear, KvGePoint3d& point,
                                            const KvGeTolerance& tol) const {
  if (linear.kind() != kLine3d) {
    kvgeRaiseNotImplemented(u"KvGePlanarEntImpl::intersectWithLinear", linear.kind());
    return false;
  }
  const KvGeVector3d d = linear.unitDirection();
  const KvGePoint3d& p = linear.originPoint();
  const double e = normal_.dotProduct(d);
  if (std::fabs(e) < tol.equalVector) return false;
  const KvGePoint3d hit = p + d * ((origin_ - p).dotProduct(normal_) / e);
  if (!isWithinBounds(hit, tol, true)) return false;
  point = hit;
  return true;
}
