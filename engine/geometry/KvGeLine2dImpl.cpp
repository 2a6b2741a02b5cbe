#include "KvGeLine2dImpl.h"

#include <cmath>

#include "KvGeLine2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeNotImplemented.h"

bool KvGeLinearEnt2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (!other.isOfKind(kLinearEnt2d)) return false;
  const auto& line = static_cast<const KvGeLinearEnt2dImpl&>(other);
  return isParallelTo(line, tol.equalVector) && distanceTo(line.origin_) <= tol.equalPoint;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::transformBy(const KvGeMatrix2d& m) {
  origin_.applyMatrix(m);
  direction_ = KvGeMatrix2d::transformVector(m, direction_);
  return *this;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::moveBy(const KvGeVector2d& v) {
  origin_ += v;
  return *this;
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::rotateAbout(double angle, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::rotationMatrix(angle, point));
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::reflectIn(const KvGeLine2d& line) {
  return transformBy(KvGeMatrix2d::mirrorMatrix(line));
}

KvGeEntity2dImpl& KvGeLinearEnt2dImpl::scaleAbout(double factor, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::uniformScaleMatrix(factor, point));
}

bool KvGeLinearEnt2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d& point,
                               const KvGeTolerance& tol) const {
  return distanceTo(point) <= tol.equalPoint;
}

KvGeLinearEnt2dImpl& KvGeLinearEnt2dImpl::set(const KvGePoint2d& point,
                                              const KvGeVector2d& vector) {
  origin_ = point;
  direction_ = vector;
  return *this;
}

double KvGeLinearEnt2dImpl::distanceTo(const KvGePoint2d& point) const {
  return std::fabs(unitDirection().crossProduct(point - origin_));
}

bool KvGeLinearEnt2dImpl::isParallelTo(const KvGeLinearEnt2dImpl& other, double t) const {
  return direction_.parallelWithin(other.direction_, t);
}

bool KvGeLinearEnt2dImpl::intersectWith(const KvGeLinearEnt2dImpl& other, KvGePoint2d& point,
                                        const KvGeTolerance& tol) const {
  for (const KvGeLinearEnt2dImpl* line : {this, &other}) {
    if (line->kind() != kLine2d) {
      kvgeRaiseNotImplemented(u"KvGeLinearEnt2dImpl::intersectWith", line->kind());
      return false;
    }
  }
  if (isParallelTo(other, tol.equalVector)) return false;
  const KvGeVector2d d1 = unitDirection(), d2 = other.unitDirection();
  const double denominator = d1.crossProduct(d2);
  if (denominator == 0.0) return false;
  point = origin_ + d1 * ((other.origin_ - origin_).crossProduct(d2) / denominator);
  return true;
}

KvGeVector2d KvGeLinearEnt2dImpl::perpendicularDirection() const {
  const KvGeVector2d d = unitDirection();
  return {d.y, -d.x};
}
