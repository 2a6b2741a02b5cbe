#include "KvGePlaneImpl.h"

#include <cmath>

#include "KvGeLine3d.h"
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
  const KvGeVector3d d = linear.unitDirection();
  const KvGePoint3d& p = linear.originPoint();
  const double e = normal_.dotProduct(d);
  if (std::fabs(e) < tol.equalVector) return false;
  const KvGePoint3d hit = p + d * ((origin_ - p).dotProduct(normal_) / e);
  if (!isWithinBounds(hit, tol, true)) return false;
  point = hit;
  return true;
}

KvGePoint2d KvGePlanarEntImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                       const KvGePoint2d*, const KvGeTolerance&) const {
  return paramOf(point);
}

bool KvGePlanarEntImpl::isOn(const KvGeSurface&, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeTolerance& tol) const {
  if (!isWithinBounds(point, tol, false)) return false;
  if (uv) *uv = paramOf(point);
  return true;
}

KvGePoint3d KvGePlanarEntImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                              const KvGePoint2d*, KvGePoint2d* uv,
                                              const KvGeTolerance&) const {
  KvGeParamInterval uRange, vRange;
  getEnvelope(uRange, vRange);
  const auto clamp = [](const KvGeParamInterval& range, double value) {
    if (range.boundedBelow && value < range.lowerBound) return range.lowerBound;
    if (range.boundedAbove && value > range.upperBound) return range.upperBound;
    return value;
  };
  const KvGePoint2d raw = paramOf(point);
  const KvGePoint2d clamped(clamp(uRange, raw.x), clamp(vRange, raw.y));
  if (uv) *uv = clamped;
  return origin_ + uAxis_ * clamped.x + vAxis_ * clamped.y;
}

bool KvGePlanarEntImpl::setEnvelope(const KvGeParamInterval&, const KvGeParamInterval&) {
  return false;
}

void KvGePlanarEntImpl::evaluate(const KvGePoint2d& uv, int32_t order,
                                 KvGeVector3d* results) const {
  const KvGePoint3d point = origin_ + uAxis_ * uv.x + vAxis_ * uv.y;
  results[0] = KvGeVector3d(point.x, point.y, point.z);
  if (order < 1) return;
  results[1] = uAxis_;
  results[2] = vAxis_;
  for (int32_t i = 3; i < (order + 1) * (order + 2) / 2; ++i)
    results[i] = KvGeVector3d();
}

void KvGePlanarEntImpl::calcExtents(KvGeExtents3d& box, const KvGeUvBox& uvBox, bool) const {
  const KvGeParamInterval& u = uvBox.u;
  const KvGeParamInterval& v = uvBox.v;
  if (!u.boundedBelow || !u.boundedAbove || !v.boundedBelow || !v.boundedAbove) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  box = KvGeExtents3d();
  for (double s : {u.lowerBound, u.upperBound})
    for (double t : {v.lowerBound, v.upperBound})
      box.include(origin_ + uAxis_ * s + vAxis_ * t);
}

bool KvGePlanarEntImpl::project(const KvGeSurface&, const KvGePoint3d& point, KvGePoint3d& result,
                                const KvGeTolerance& tol) const {
  const KvGePoint3d projected = point - normal_ * signedDistanceTo(point);
  if (!isWithinBounds(projected, tol, true)) return false;
  result = projected;
  return true;
}

KvGeCurve3d* KvGePlanarEntImpl::makeIsoCurve(bool isU, double value,
                                             const KvGeParamInterval& range) const {
  // Constant u runs along the v axis from origin + value u, and the reverse.
  const KvGeVector3d along = isU ? vAxis_ : uAxis_;
  const KvGePoint3d base = origin_ + (isU ? uAxis_ : vAxis_) * value;
  if (range.boundedBelow && range.boundedAbove)
    return new KvGeLineSeg3d(base + along * range.lowerBound, base + along * range.upperBound);
  if (range.boundedBelow) return new KvGeRay3d(base + along * range.lowerBound, along);
  if (range.boundedAbove) return new KvGeRay3d(base + along * range.upperBound, -along);
  return new KvGeLine3d(base, along);
}
