#include "KvGeLine3dImpl.h"

#include <cmath>

#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"

bool KvGeLinearEnt3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (!other.isOfKind(kLinearEnt3d)) return false;
  const auto& line = static_cast<const KvGeLinearEnt3dImpl&>(other);
  return isParallelTo(line, tol) && distanceTo(line.origin_) <= tol.equalPoint;
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::transformBy(const KvGeMatrix3d& m) {
  origin_.applyMatrix(m);
  direction_.applyMatrix(m);
  return *this;
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::moveBy(const KvGeVector3d& v) {
  origin_ += v;
  return *this;
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                   const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, point));
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGeLinearEnt3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, point));
}

bool KvGeLinearEnt3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                               const KvGeTolerance& tol) const {
  return distanceTo(point) <= tol.equalPoint;
}

KvGeLinearEnt3dImpl& KvGeLinearEnt3dImpl::set(const KvGePoint3d& point,
                                              const KvGeVector3d& vector) {
  origin_ = point;
  direction_ = vector;
  return *this;
}

double KvGeLinearEnt3dImpl::distanceTo(const KvGePoint3d& point) const {
  const KvGeVector3d d = unitDirection();
  const KvGeVector3d w = point - origin_;
  return (w - d * w.dotProduct(d)).length();
}

bool KvGeLinearEnt3dImpl::isParallelTo(const KvGeLinearEnt3dImpl& other,
                                       const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return direction_.parallelWithin(other.direction_, tol, status);
}

bool KvGeLinearEnt3dImpl::intersectWith(const KvGeLinearEnt3dImpl& other, KvGePoint3d& point,
                                        const KvGeTolerance& tol) const {
  for (const KvGeLinearEnt3dImpl* line : {this, &other}) {
    if (line->kind() != kLine3d) {
      kvgeRaiseNotImplemented(u"KvGeLinearEnt3dImpl::intersectWith", line->kind());
      return false;
    }
  }
  if (isParallelTo(other, tol)) return false;
  // The nearest points of the two lines; they must coincide within tol.equalPoint.
  const KvGeVector3d d1 = unitDirection(), d2 = other.unitDirection();
  const KvGeVector3d w = origin_ - other.origin_;
  const double b = d1.dotProduct(d2), d = d1.dotProduct(w), e = d2.dotProduct(w);
  const double denominator = 1.0 - b * b;
  if (denominator <= 0.0) return false;
  const KvGePoint3d p1 = origin_ + d1 * ((b * e - d) / denominator);
  const KvGePoint3d p2 = other.origin_ + d2 * ((e - b * d) / denominator);
  if (!p1.isEqualTo(p2, tol)) return false;
  point = p1;
  return true;
}
