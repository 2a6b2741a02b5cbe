#include "KvGeEllipCylinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeConeImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinderImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullTurnLimit = 2.0 * kPi + 1e-10;

}  // namespace

KvGeEllipCylinderImpl::KvGeEllipCylinderImpl()
    : minorRadius_(2.0),
      majorRadius_(2.0),
      startAngle_(-kPi),
      endAngle_(kPi),
      uScale_(2.0),
      axis_(KvGeVector3d::kYAxis),
      majorAxis_(KvGeVector3d::kXAxis),
      origin_(KvGePoint3d::kOrigin) {}

KvGeEllipCylinderImpl::KvGeEllipCylinderImpl(double minorRadius, double majorRadius,
                                             const KvGePoint3d& origin, const KvGeVector3d& axis,
                                             const KvGeVector3d& majorAxis,
                                             const KvGeParamInterval& height, double startAngle,
                                             double endAngle) {
  set(minorRadius, majorRadius, origin, axis, majorAxis, height, startAngle, endAngle);
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::set(double minorRadius, double majorRadius,
                                                  const KvGePoint3d& origin,
                                                  const KvGeVector3d& axis,
                                                  const KvGeVector3d& majorAxis,
                                                  const KvGeParamInterval& height,
                                                  double startAngle, double endAngle) {
  if (isNormalFlipped()) flipNormal();
  origin_ = origin;
  setMinorRadius(minorRadius);
  setMajorRadius(majorRadius);
  setHeight(height);
  setAngles(startAngle, endAngle);
  majorAxis_ = majorAxis;
  majorAxis_.makeUnit();
  KvGe::ErrorCondition status = KvGe::kOk;
  if (axis.parallelWithin(majorAxis_, kvgeDefaultTolerance, status))
    axis_ = majorAxis_.anyPerpendicular();
  else
    axis_ = majorAxis_.cross(axis).cross(majorAxis_);
  axis_.makeUnit();
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::set(double minorRadius, double majorRadius,
                                                  const KvGePoint3d& origin,
                                                  const KvGeVector3d& axis) {
  return set(minorRadius, majorRadius, origin, axis, axis.anyPerpendicular(), KvGeParamInterval(),
             -kPi, kPi);
}

double KvGeEllipCylinderImpl::majorRadius() const { return std::fabs(majorRadius_); }
double KvGeEllipCylinderImpl::radiusRatio() const {
  return majorRadius_ != 0.0 ? minorRadius_ / majorRadius() : 0.0;
}

bool KvGeEllipCylinderImpl::hasOuterNormal() const {
  return isNormalFlipped() ? majorRadius_ < 0.0 : majorRadius_ >= 0.0;
}

bool KvGeEllipCylinderImpl::isLeftHanded() const { return hasOuterNormal() != (uScale_ < 0.0); }

bool KvGeEllipCylinderImpl::isClosed(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startAngle_, endAngle_, tol);
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setMajorRadius(double radius) {
  majorRadius_ = majorRadius_ < 0.0 ? -std::fabs(radius) : std::fabs(radius);
  uScale_ = std::fabs(radius);
  // Only a two-sided height has an order to restore; a one-sided one keeps its single bound
  // (its other field means nothing).
  if (height_.isBounded() && height_.lowerBound > height_.upperBound) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setMinorRadius(double radius) {
  minorRadius_ = std::fabs(radius);
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setAngles(double start, double end) {
  kvgeOrderAngleRange(start, end, kFullTurnLimit, -kPi, kPi, startAngle_, endAngle_);
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setHeight(const KvGeParamInterval& height) {
  if (height.isBounded() && (height.upperBound > height.lowerBound) != (uScale_ > 0.0)) {
    height_.lowerBound = height.upperBound;
    height_.upperBound = height.lowerBound;
    height_.boundedBelow = height_.boundedAbove = true;
  } else {
    height_ = height;
  }
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setUScale(double scale) {
  if (kvgeWithinTol(scale, 1e-10)) scale = majorRadius();
  if (scale * uScale_ < 0.0 && height_.isBounded()) std::swap(height_.lowerBound, height_.upperBound);
  uScale_ = scale;
  return *this;
}

KvGeEllipCylinderImpl& KvGeEllipCylinderImpl::setOuterNormal(bool outer) {
  majorRadius_ = outer ? majorRadius() : -majorRadius();
  return *this;
}

void KvGeEllipCylinderImpl::getEnvelope(KvGeParamInterval& uRange,
                                        KvGeParamInterval& vRange) const {
  if (height_.isBounded())
    uRange.set(kvgeRangeQuotient(height_.lowerBound, uScale_),
               kvgeRangeQuotient(height_.upperBound, uScale_));
  else
    uRange = KvGeParamInterval();
  vRange.set(startAngle_, endAngle_);
}

bool KvGeEllipCylinderImpl::setEnvelope(const KvGeParamInterval& uRange,
                                        const KvGeParamInterval& vRange) {
  setHeight(KvGeParamInterval(uRange.lowerBound * uScale_, uRange.upperBound * uScale_));
  setAngles(vRange.lowerBound, vRange.upperBound);
  return true;
}

void KvGeEllipCylinderImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                                     KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  const double a = majorRadius(), b = minorRadius_;
  const KvGeVector3d minor = minorAxis();
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {sv, cv, -sv, -cv};
  for (int32_t j = 0; j <= n; ++j)
    m[j] = minor * (b * cycle[j & 3]) + majorAxis_ * (a * cycle[(j + 1) & 3]);
  m[0] += origin_.asVector() + axis_ * (uv.x * uScale_);
  if (n > 0) m[w] = axis_ * uScale_;
  if (normal) {
    const KvGeVector3d sVec = minor * (b * cv) - majorAxis_ * (a * sv);
    *normal = (hasOuterNormal() ? -axis_ : axis_).cross(sVec);
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
  }
}

KvGePoint2d KvGeEllipCylinderImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                           const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeVector3d d = point - origin_;
  // atan2((d.N) / b, (d.M) / a) with both sides multiplied by a b > 0: no division by a radius.
  const double angle =
      std::atan2(d.dotProduct(minorAxis()) * majorRadius(), d.dotProduct(majorAxis_) * minorRadius_);
  const double v = kvgeShiftIntoPeriod(startAngle_, endAngle_, angle, kvgeTwoPi);
  const double u = uScale_ != 0.0 ? d.dotProduct(axis_) / uScale_ : 0.0;
  return KvGePoint2d(u, v);
}

KvGePoint2d KvGeEllipCylinderImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                           const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, false);
}

bool KvGeEllipCylinderImpl::project(const KvGeSurface& owner, const KvGePoint3d& point,
                                    KvGePoint3d& result, const KvGeTolerance& tol) const {
  if (!kvgeCheckQueryPoint(point)) return false;
  const KvGePoint2d uv = paramOf(owner, point, tol);
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  if ((u.boundedBelow && uv.x < u.lowerBound - u.tolerance) ||
      (u.boundedAbove && uv.x > u.upperBound + u.tolerance))
    return false;
  result = evalPoint(uv);
  return true;
}

KvGeExtents3d KvGeEllipCylinderImpl::calcExtents(const KvGeUvBox& box,
                                                 const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicV(b, *this, box, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (const double u : {b.u.lowerBound, b.u.upperBound}) {
    kvgeArcExtents(extents, origin_ + axis_ * (u * uScale_), majorAxis_, minorAxis(),
                   majorRadius(), minorRadius_, b.v.lowerBound, b.v.upperBound,
                   matrix ? &inverse : nullptr);
  }
  return extents;
}

void KvGeEllipCylinderImpl::getIsoEllipse(double u, KvGePoint3d& centre, double& major,
                                          double& minor) const {
  centre = origin_ + axis_ * (uScale_ * u);
  major = majorRadius();
  minor = minorRadius_;
}

KvGeCurve3d* KvGeEllipCylinderImpl::makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU,
                                                   double p, const KvGeParamInterval& range,
                                                   double a, double b) const {
  if (!isU) {
    return range.isBounded() ? kvgeIsoLineBounded(surface, false, p, range)
                             : kvgeIsoLineUnbounded(surface, false, p);
  }
  if (!range.isBounded()) return nullptr;
  return new KvGeEllipArc3d(origin_ + axis_ * (p * uScale_), majorAxis_, minorAxis(), a, b,
                            range.lowerBound, range.upperBound);
}

KvGeCurve3d* KvGeEllipCylinderImpl::makeIsoCurve(bool isU, double value,
                                                 const KvGeParamInterval& range) const {
  return makeIsoCurveAt(*this, isU, value, range, majorRadius(), minorRadius_);
}

bool KvGeEllipCylinderImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                      const KvGeTolerance& tol) const {
  if (other.kind() != kEllipCylinder) return false;
  const auto& o = static_cast<const KvGeEllipCylinderImpl&>(other);
  KvGeParamInterval u1, v1, u2, v2;
  getEnvelope(u1, v1);
  o.getEnvelope(u2, v2);
  const double t = tol.equalPoint;
  // The bounded flags count too: an unbounded height reads as the bounds 0 and 0, which would
  // otherwise equal a height bounded at 0 on both sides.
  const auto sameRange = [t](const KvGeParamInterval& a, const KvGeParamInterval& b) {
    return a.boundedBelow == b.boundedBelow && a.boundedAbove == b.boundedAbove &&
           (!a.boundedBelow || kvgeEqualWithinTol(a.lowerBound, b.lowerBound, t)) &&
           (!a.boundedAbove || kvgeEqualWithinTol(a.upperBound, b.upperBound, t));
  };
  return kvgeEqualWithinTol(minorRadius_, o.minorRadius_, t) &&
         kvgeEqualWithinTol(majorRadius_, o.majorRadius_, t) && sameRange(u1, u2) &&
         sameRange(v1, v2) && kvgeEqualWithinTol(uScale_, o.uScale_, t) &&
         axis_.equalsComponentwiseByDefault(o.axis_) &&
         majorAxis_.equalsComponentwiseByDefault(o.majorAxis_) && origin_.isEqualTo(o.origin_);
}

KvGeEntity3dImpl& KvGeEllipCylinderImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  origin_.applyMatrix(m);
  const double f = m.largestAxisScale();
  majorRadius_ *= f;
  minorRadius_ *= f;
  uScale_ *= f;
  const bool mirror = m.determinant3x3() < 0.0;
  kvgeTransformAxialHeight(height_, f, mirror);
  axis_.applyMatrix(m);
  axis_.makeUnit();
  majorAxis_.applyMatrix(m);
  majorAxis_.makeUnit();
  if (mirror) {
    uScale_ = -uScale_;
    axis_ = -axis_;
  }
  return *this;
}

// --- public elliptical cylinder -------------------------------------------------------------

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
double KvGeEllipCylinder::radiusRatio() const { return cylinder().radiusRatio(); }
KvGePoint3d KvGeEllipCylinder::origin() const { return cylinder().origin(); }
void KvGeEllipCylinder::getAngles(double& startAngle, double& endAngle) const {
  cylinder().getAngles(startAngle, endAngle);
}
void KvGeEllipCylinder::getHeight(KvGeParamInterval& height) const {
  height = cylinder().getHeight();
}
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
double KvGeEllipCylinder::uScaled(double u) const { return cylinder().heightAt(u); }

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
  cylinder().setHeight(height);
  return *this;
}
KvGeEllipCylinder& KvGeEllipCylinder::setMajorRadius(double radius) {
  cylinder().setMajorRadius(radius);
  return *this;
}
KvGeEllipCylinder& KvGeEllipCylinder::setMinorRadius(double radius) {
  cylinder().setMinorRadius(radius);
  return *this;
}
KvGeEllipCylinder& KvGeEllipCylinder::setAngles(double startAngle, double endAngle) {
  cylinder().setAngles(startAngle, endAngle);
  return *this;
}
