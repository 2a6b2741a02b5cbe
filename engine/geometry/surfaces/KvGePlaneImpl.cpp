#include "KvGePlaneImpl.h"

#include <cmath>
#include <utility>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"

namespace {

// A range that a query fills or stores starts like this.
KvGeParamInterval freshRange() {
  KvGeParamInterval range;
  range.tolerance = 1e-12;
  range.lowerBound = 0.0;
  range.upperBound = 0.0;
  range.boundedBelow = range.boundedAbove = false;
  return range;
}

double clampInto(const KvGeParamInterval& range, double value) {
  if (range.boundedAbove && !(value < range.upperBound)) return range.upperBound;
  if (range.boundedBelow && !(value > range.lowerBound)) return range.lowerBound;
  return value;
}

}  // namespace

KvGeEntity3dImpl* KvGePlanarEntImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGePlanarEntImpl::copy", kind());
  return nullptr;
}

bool KvGePlanarEntImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGePlanarEntImpl&>(other);
  return origin_.isEqualTo(that.origin_, tol) &&
         uAxis_.equalsComponentwise(that.uAxis_, tol.equalVector) &&
         vAxis_.equalsComponentwise(that.vAxis_, tol.equalVector) &&
         normal_.equalsComponentwise(that.normal_, tol.equalVector);
}

KvGeEntity3dImpl& KvGePlanarEntImpl::transformBy(const KvGeMatrix3d& m) {
  const bool wasLeftHanded = isLeftHanded();
  origin_.applyMatrix(m);
  uAxis_ = KvGeMatrix3d::transformVector(m, uAxis_);
  vAxis_ = KvGeMatrix3d::transformVector(m, vAxis_);
  normal_ = uAxis_.cross(vAxis_);
  normal_.normalizeGetLength(kvgeDefaultTolerance.equalVector);
  // U x V already follows a mirror; negating by the earlier handedness keeps it, so a flipped
  // plane stays flipped through every transform.
  if (wasLeftHanded) normal_ = -normal_;
  return *this;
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

bool KvGePlanarEntImpl::isLeftHanded() const {
  return uAxis_.cross(vAxis_).dotProduct(normal_) < 0.0;
}

KvGePoint2d KvGePlanarEntImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                       const KvGeUvBox* box, const KvGeTolerance&) const {
  const KvGePoint2d uv = paramOfPoint(point);
  const KvGeParamInterval& u = box ? box->u : uRange_;
  const KvGeParamInterval& v = box ? box->v : vRange_;
  return {clampInto(u, uv.x), clampInto(v, uv.y)};
}

KvGePoint2d KvGePlanarEntImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                       const KvGeTolerance&) const {
  return paramOfPoint(point);
}

bool KvGePlanarEntImpl::isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                             const KvGeTolerance& tol) const {
  if (!uv) return isOnBounded(point, tol, false);
  return KvGeSurfaceImpl::isOn(owner, point, uv, tol);
}

KvGePoint3d KvGePlanarEntImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                              const KvGeTolerance&) const {
  KvGePoint3d result;
  projectAlongNormal(point, result);
  return result;
}

KvGePoint3d KvGePlanarEntImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                              KvGePoint2d* uv, const KvGeUvBox* box,
                                              const KvGeTolerance& tol) const {
  const KvGePoint2d found = paramOf(owner, point, box, tol);
  if (uv) *uv = found;
  return origin_ + uAxis_ * found.x + vAxis_ * found.y;
}

double KvGePlanarEntImpl::distanceTo(const KvGeSurface&, const KvGePoint3d& point,
                                     const KvGeTolerance&) const {
  KvGePoint3d foot;
  projectAlongNormal(point, foot);
  return point.distanceTo(foot);
}

KvGeSurfaceImpl& KvGePlanarEntImpl::flipNormal() {
  normal_ = -normal_;
  return *this;
}

void KvGePlanarEntImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange = uRange_;
  vRange = vRange_;
}

void KvGePlanarEntImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                                 KvGeVector3d* normal) const {
  if (!matrix || order < 0) return;
  const int32_t side = order + 1;
  for (int32_t i = 0; i <= order; ++i)
    for (int32_t j = 0; i + j <= order; ++j)
      matrix[i * side + j] = KvGeVector3d(0.0, 0.0, 0.0);
  matrix[0] = (origin_ + uAxis_ * uv.x + vAxis_ * uv.y).asVector();
  if (order >= 1) {
    matrix[side] = uAxis_;  // (1, 0)
    matrix[1] = vAxis_;     // (0, 1)
  }
  if (normal) *normal = normal_;
}

KvGeExtents3d KvGePlanarEntImpl::calcExtents(const KvGeUvBox& box,
                                             const KvGeMatrix3d* matrix) const {
  KvGeExtents3d extents;
  KvGeUvBox completed = box;
  const auto complete = [](KvGeParamInterval& range, const KvGeParamInterval& own) {
    if (!range.boundedBelow) {
      if (!own.boundedBelow) throw KvError(eInvalidInput);
      range.lowerBound = own.lowerBound;
      range.boundedBelow = true;
    }
    if (!range.boundedAbove) {
      if (!own.boundedAbove) throw KvError(eInvalidInput);
      range.upperBound = own.upperBound;
      range.boundedAbove = true;
    }
  };
  complete(completed.u, uRange_);
  complete(completed.v, vRange_);
  KvGeUvBox clipped;
  if (!completed.u.overlapWith(uRange_, clipped.u) || !completed.v.overlapWith(vRange_, clipped.v))
    throw KvError(eInvalidInput);
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (double u : {clipped.u.lowerBound, clipped.u.upperBound}) {
    for (double v : {clipped.v.lowerBound, clipped.v.upperBound}) {
      KvGePoint3d corner = evalPoint(KvGePoint2d(u, v));
      if (matrix) corner.applyMatrix(inverse);
      extents.include(corner);
    }
  }
  return extents;
}

bool KvGePlanarEntImpl::project(const KvGeSurface&, const KvGePoint3d& point, KvGePoint3d& result,
                                const KvGeTolerance&) const {
  projectAlongNormal(point, result);
  return true;
}

bool KvGePlanarEntImpl::setEnvelope(const KvGeParamInterval& uRange,
                                    const KvGeParamInterval& vRange) {
  const auto stored = [](const KvGeParamInterval& range) {
    // Only a two-sided range has an order; a one-sided range keeps its single bound (its other
    // field means nothing) and must not be closed into a finite one.
    if (!range.isBounded() || range.upperBound >= range.lowerBound) return range;
    // Reversed or not comparable (NaN): the bounds exchanged, bounded on both sides.
    KvGeParamInterval ordered = freshRange();
    ordered.lowerBound = range.upperBound;
    ordered.upperBound = range.lowerBound;
    ordered.boundedBelow = ordered.boundedAbove = true;
    return ordered;
  };
  uRange_ = stored(uRange);
  vRange_ = stored(vRange);
  return true;
}

KvGeCurve3d* KvGePlanarEntImpl::makeIsoCurve(bool isU, double value,
                                             const KvGeParamInterval& range) const {
  return makeIsoCurveAt(*this, isU, value, range);
}

KvGeCurve3d* KvGePlanarEntImpl::makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU,
                                               double value, const KvGeParamInterval& range) {
  KvGeVector3d m[4];
  surface.evaluate(isU ? KvGePoint2d(value, 0.0) : KvGePoint2d(0.0, value), 1, m, nullptr);
  const KvGePoint3d base = KvGePoint3d::kOrigin + m[0];
  // Constant u runs along Sv (entry (0, 1)), constant v along Su (entry (1, 0)).
  const KvGeVector3d along = isU ? m[1] : m[2];
  if (range.isBounded()) {
    auto* segment = new KvGeLineSeg3d(base, along);
    segment->setInterval(range);
    return segment;
  }
  return new KvGeLine3d(base, along);
}

bool KvGePlanarEntImpl::isOnBounded(const KvGePoint3d& point, const KvGeTolerance& tol,
                                    bool skipDistance) const {
  if (!skipDistance && !(std::fabs(signedDistanceTo(point)) <= tol.equalPoint)) return false;
  if (!uRange_.boundedBelow && !uRange_.boundedAbove && !vRange_.boundedBelow &&
      !vRange_.boundedAbove)
    return true;
  const KvGePoint2d uv = paramOfPoint(point);
  // The point tolerance widens the parameter ranges directly, whatever the axes' lengths.
  const auto within = [&](const KvGeParamInterval& range, double value) {
    return !(range.boundedBelow && value < range.lowerBound - tol.equalPoint) &&
           !(range.boundedAbove && value > range.upperBound + tol.equalPoint);
  };
  return within(uRange_, uv.x) && within(vRange_, uv.y);
}

KvGePoint3d KvGePlanarEntImpl::closestPointTo(const KvGePlanarEntImpl& other,
                                              KvGePoint3d& pointOnOther,
                                              const KvGeTolerance& tol) const {
  double a1, b1, c1, d1, a2, b2, c2, d2;
  getCoefficients(a1, b1, c1, d1);
  other.getCoefficients(a2, b2, c2, d2);
  const KvGeVector3d n1(a1, b1, c1), n2(a2, b2, c2);
  const double n11 = n1.dotProduct(n1), n22 = n2.dotProduct(n2), n12 = n1.dotProduct(n2);
  const double g = n22 * n11 - n12 * n12;
  if (std::fabs(g) > tol.equalPoint) {
    // The point of the common line nearest the world origin.
    const double alpha = (n22 * d1 - n12 * d2) / g;
    const double beta = (n11 * d2 - n12 * d1) / g;
    const KvGePoint3d meet = KvGePoint3d::kOrigin - (n2 * beta + n1 * alpha);
    pointOnOther = meet;
    return meet;
  }
  const double a = std::fabs(signedDistanceTo(other.origin_));
  const double b = std::fabs(other.signedDistanceTo(origin_));
  if (a < b - tol.equalPoint) {
    other.projectAlongNormal(origin_, pointOnOther);
    return origin_;
  }
  pointOnOther = other.origin_;
  KvGePoint3d result;
  projectAlongNormal(other.origin_, result);
  return result;
}

bool KvGePlanarEntImpl::isParallelTo(const KvGePlanarEntImpl& other,
                                     const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return normal_.parallelWithin(other.normal_, tol, status);
}

bool KvGePlanarEntImpl::isParallelTo(const KvGeLinearEnt3dImpl& linear,
                                     const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return linear.unitDirection().perpendicularWithin(normal_, tol, status);
}

bool KvGePlanarEntImpl::isPerpendicularTo(const KvGePlanarEntImpl& other,
                                          const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return normal_.perpendicularWithin(other.normal_, tol, status);
}

bool KvGePlanarEntImpl::isPerpendicularTo(const KvGeLinearEnt3dImpl& linear,
                                          const KvGeTolerance& tol) const {
  KvGe::ErrorCondition status;
  return linear.unitDirection().parallelWithin(normal_, tol, status);
}

bool KvGePlanarEntImpl::isCoplanarTo(const KvGePlanarEntImpl& other,
                                     const KvGeTolerance& tol) const {
  return isParallelTo(other, tol) &&
         std::fabs((origin_ - other.origin_).dotProduct(normal_)) <= tol.equalPoint;
}

void KvGePlanarEntImpl::get(KvGePoint3d& uPoint, KvGePoint3d& origin, KvGePoint3d& vPoint) const {
  uPoint = origin_ + uAxis_;
  origin = origin_;
  vPoint = origin_ + vAxis_;
}

void KvGePlanarEntImpl::getOriginAndAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                         KvGeVector3d& vAxis) const {
  origin = origin_;
  uAxis = uAxis_;
  vAxis = vAxis_;
}

void KvGePlanarEntImpl::getCoefficients(double& a, double& b, double& c, double& d) const {
  a = normal_.x;
  b = normal_.y;
  c = normal_.z;
  d = -normal_.dotProduct(origin_.asVector());
}

void KvGePlanarEntImpl::getOriginAndUnitAxes(KvGePoint3d& origin, KvGeVector3d& uAxis,
                                             KvGeVector3d& vAxis) const {
  origin = origin_;
  uAxis = uAxis_.unitCopy();
  vAxis = vAxis_.unitCopy();
}

bool KvGePlanarEntImpl::intersectLine(const KvGePoint3d& linePoint,
                                      const KvGeVector3d& lineDirection, KvGePoint3d& result,
                                      const KvGeTolerance& tol) const {
  const double e = normal_.dotProduct(lineDirection);
  if (std::fabs(e) < tol.equalVector) return false;
  result = linePoint + lineDirection * ((origin_ - linePoint).dotProduct(normal_) / e);
  return true;
}

KvGePlanarEntImpl& KvGePlanarEntImpl::set(const KvGePoint3d& origin, const KvGeVector3d& uAxis,
                                          const KvGeVector3d& vAxis) {
  if (KvGeSurfaceImpl::isNormalFlipped()) KvGeSurfaceImpl::flipNormal();
  origin_ = origin;
  KvGeVector3d u = uAxis, v = vAxis;
  u.normalizeGetLength(kvgeDefaultTolerance.equalVector);
  v.normalizeGetLength(kvgeDefaultTolerance.equalVector);
  normal_ = u.cross(v);
  normal_.normalizeGetLength(kvgeDefaultTolerance.equalVector);
  uAxis_ = uAxis;
  vAxis_ = vAxis;
  return *this;
}

KvGePoint2d KvGePlanarEntImpl::paramOfPoint(const KvGePoint3d& point) const {
  // Cramer's rule on d = u U + v V + w N, dropping w: exact for skewed and scaled axes.
  const KvGeVector3d d = point - origin_;
  const KvGeVector3d vn = vAxis_.cross(normal_);
  const KvGeVector3d nu = normal_.cross(uAxis_);
  const double t = uAxis_.dotProduct(vn);
  if (!(std::fabs(t) > 1e-300)) {
    kvgeErrorHandler(eInvalidAxis);
    return KvGePoint2d(0.0, 0.0);
  }
  return {d.dotProduct(vn) / t, d.dotProduct(nu) / t};
}

void KvGePlanarEntImpl::projectAlongNormal(const KvGePoint3d& point, KvGePoint3d& result) const {
  result = point + normal_ * (origin_ - point).dotProduct(normal_);
}

bool KvGePlanarEntImpl::isOnPlane(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return std::fabs(signedDistanceTo(point)) <= tol.equalPoint;
}

KvGePlaneImpl::KvGePlaneImpl() {
  // The XY plane, as the static one.
  KvGePlanarEntImpl::set(KvGePoint3d::kOrigin, KvGeVector3d::kXAxis, KvGeVector3d::kYAxis);
}

KvGeBoundedPlaneImpl::KvGeBoundedPlaneImpl() {
  KvGePlanarEntImpl::set(KvGePoint3d::kOrigin, KvGeVector3d::kXAxis, KvGeVector3d::kYAxis);
}

// The coefficients describe a x + b y + c z + d = 0, the equation getCoefficients gives back, so
// the origin is the plane's point nearest the world origin.
KvGePlaneImpl& KvGePlaneImpl::set(double a, double b, double c, double d) {
  const KvGeVector3d normal(a, b, c);
  const double squared = normal.dotProduct(normal);
  const KvGePoint3d origin =
      squared > 0.0 ? KvGePoint3d::kOrigin + normal * (-d / squared) : KvGePoint3d::kOrigin;
  return set(origin, normal);
}

KvGePlaneImpl& KvGePlaneImpl::set(const KvGePoint3d& uPoint, const KvGePoint3d& origin,
                                  const KvGePoint3d& vPoint) {
  KvGePlanarEntImpl::set(origin, uPoint - origin, vPoint - origin);
  return *this;
}

KvGePlaneImpl& KvGePlaneImpl::set(const KvGePoint3d& origin, const KvGeVector3d& normal) {
  const double limit = kvgeDefaultTolerance.equalPoint;
  KvGeVector3d n = normal;
  const double length = n.normalizeGetLength(limit);
  if (length >= -limit && length <= limit) {
    // Degenerate: the passed normal is kept as it is and the axes are zero.
    KvGePlanarEntImpl::set(origin, KvGeVector3d(0.0, 0.0, 0.0), KvGeVector3d(0.0, 0.0, 0.0));
    setRawNormal(normal);
    return *this;
  }
  KvGeVector3d u = n.anyPerpendicular();
  KvGe::ErrorCondition status;
  u.normalizeChecked(kvgeDefaultTolerance, status);
  KvGeVector3d v = n.cross(u);
  v.normalizeChecked(kvgeDefaultTolerance, status);
  KvGePlanarEntImpl::set(origin, u, v);
  return *this;
}
