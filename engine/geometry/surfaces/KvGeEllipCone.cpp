#include "KvGeEllipCone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeConeImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipConeImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullTurnLimit = 2.0 * kPi + 1e-10;

}  // namespace

KvGeEllipConeImpl::KvGeEllipConeImpl() {
  set(std::cos(kPi / 4), -std::sin(kPi / 4), KvGePoint3d::kOrigin, 1.0, 1.0, KvGeVector3d::kYAxis,
      KvGeVector3d::kYAxis.anyPerpendicular(),
      KvGeParamInterval(0.0, 1.0 / std::fabs(std::sin(kPi / 4))), -kPi, kPi);
}

KvGeEllipConeImpl::KvGeEllipConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& center,
                                     double minorRadius, double majorRadius,
                                     const KvGeVector3d& axis, const KvGeVector3d& majorAxis,
                                     const KvGeParamInterval& height, double startAngle,
                                     double endAngle) {
  set(cosAngle, sinAngle, center, minorRadius, majorRadius, axis, majorAxis, height, startAngle,
      endAngle);
}

KvGeEllipConeImpl& KvGeEllipConeImpl::set(double cosAngle, double sinAngle,
                                          const KvGePoint3d& center, double minorRadius,
                                          double majorRadius, const KvGeVector3d& axis,
                                          const KvGeVector3d& majorAxis,
                                          const KvGeParamInterval& height, double startAngle,
                                          double endAngle) {
  cos_ = cosAngle;
  if (isNormalFlipped()) flipNormal();
  sin_ = sinAngle;
  center_ = center;
  minorRadius_ = minorRadius;  // kept as given, sign included
  setMajorRadius(majorRadius);
  setAngles(startAngle, endAngle);
  majorAxis_ = majorAxis;
  majorAxis_.makeUnit();
  KvGe::ErrorCondition status = KvGe::kOk;
  if (axis.parallelWithin(majorAxis_, kvgeDefaultTolerance, status))
    axis_ = majorAxis_.anyPerpendicular();
  else
    axis_ = majorAxis_.cross(axis).cross(majorAxis_);
  axis_.makeUnit();
  // The height rule reads the radius, the half angle and the scale set above.
  setHeight(height);
  return *this;
}

KvGeEllipConeImpl& KvGeEllipConeImpl::set(double cosAngle, double sinAngle,
                                          const KvGePoint3d& center, double minorRadius,
                                          double majorRadius, const KvGeVector3d& axis) {
  const double upper = sinAngle != 0.0 ? 1.0 / std::fabs(sinAngle) : 1.0;
  return set(cosAngle, sinAngle, center, minorRadius, majorRadius, axis, axis.anyPerpendicular(),
             KvGeParamInterval(0.0, upper), -kPi, kPi);
}

KvGeEllipConeImpl& KvGeEllipConeImpl::setMinorRadius(double radius) {
  minorRadius_ = std::fabs(radius);
  return *this;
}

KvGeEllipConeImpl& KvGeEllipConeImpl::setMajorRadius(double radius) {
  majorRadius_ = uScale_ = std::fabs(radius);
  if (height_.lowerBound > height_.upperBound) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  return *this;
}

KvGeEllipConeImpl& KvGeEllipConeImpl::setAngles(double start, double end) {
  kvgeOrderAngleRange(start, end, kFullTurnLimit, -kPi, kPi, startAngle_, endAngle_);
  return *this;
}

KvGeEllipConeImpl& KvGeEllipConeImpl::setHeight(const KvGeParamInterval& height) {
  kvgeApplyConeHeight(height_, height, majorRadius_, cos_, sin_, uScale_);
  return *this;
}

KvGeEllipConeImpl& KvGeEllipConeImpl::setUScale(double scale) {
  if (kvgeWithinTol(scale, 1e-10)) scale = majorRadius_;
  if (scale * uScale_ < 0.0) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  uScale_ = scale;
  return *this;
}

double KvGeEllipConeImpl::halfAngle() const { return std::asin(std::clamp(sin_, -1.0, 1.0)); }
double KvGeEllipConeImpl::heightAt(double u) const { return std::fabs(cos_) * (uScale_ * u); }

KvGePoint3d KvGeEllipConeImpl::apex() const {
  if (sin_ == 0.0) return center_;
  return center_ - axis_ * (majorRadius_ * cos_ / sin_);
}

double KvGeEllipConeImpl::apexParam() const {
  if (sin_ == 0.0 || uScale_ == 0.0) return 0.0;
  return -(majorRadius_ * tau() / sin_) / uScale_;
}

bool KvGeEllipConeImpl::isClosed(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startAngle_, endAngle_, tol);
}

bool KvGeEllipConeImpl::hasOuterNormal() const {
  return isNormalFlipped() ? cos_ < 0.0 : cos_ >= 0.0;
}

bool KvGeEllipConeImpl::isLeftHanded() const { return hasOuterNormal() != (uScale_ < 0.0); }

void KvGeEllipConeImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  const double scale = uScale_ * std::fabs(cos_);
  uRange.tolerance = 1e-12;
  uRange.set(kvgeRangeQuotient(height_.lowerBound, scale),
             kvgeRangeQuotient(height_.upperBound, scale));
  vRange.set(startAngle_, endAngle_);
}

bool KvGeEllipConeImpl::setEnvelope(const KvGeParamInterval& uRange,
                                    const KvGeParamInterval& vRange) {
  const double scale = uScale_ * std::fabs(cos_);
  setHeight(KvGeParamInterval(uRange.lowerBound * scale, uRange.upperBound * scale));
  setAngles(vRange.lowerBound, vRange.upperBound);
  return true;
}

void KvGeEllipConeImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                                 KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  std::fill(m, m + w * w, KvGeVector3d());
  if (!kvgeCheckSurfaceParams(uv)) return;
  const double sp = sigma() * sin_, cp = std::fabs(cos_);
  const double q = radiusRatio();
  const KvGeVector3d minor = minorAxis();
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {sv, cv, -sv, -cv};
  const double rho = majorRadius_ + uv.x * uScale_ * sp;
  for (int32_t j = 0; j <= n; ++j) {
    const KvGeVector3d turn = majorAxis_ * cycle[(j + 1) & 3] + minor * (q * cycle[j & 3]);
    m[j] += turn * rho;
    if (j < n) m[w + j] += turn * (uScale_ * sp);
  }
  m[0] += center_.asVector() + axis_ * (uv.x * uScale_ * cp);
  if (n > 0) m[w] += axis_ * (uScale_ * cp);
  if (normal) {
    // c' (cos v M + (sin v / q) N) - s' A, scaled by |q| so that a zero minor radius divides
    // nothing; the direction is the same for q != 0.
    const double aq = std::fabs(q);
    *normal = (majorAxis_ * (aq * cv) + minor * (q < 0.0 ? -sv : sv)) * cp - axis_ * (aq * sp);
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
    if (!hasOuterNormal()) *normal = -*normal;
  }
}

KvGePoint2d KvGeEllipConeImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                       const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeVector3d d = point - center_;
  const double x = d.dotProduct(majorAxis_);
  const double y = minorRadius_ != 0.0 ? d.dotProduct(minorAxis()) * majorRadius_ / minorRadius_
                                       : 0.0;
  const double v = kvgeShiftIntoPeriod(startAngle_, endAngle_, std::atan2(y, x), kvgeTwoPi);
  const double r = std::hypot(x, y);
  const double u =
      uScale_ != 0.0
          ? sigma() * (d.dotProduct(axis_) * cos_ - (majorRadius_ - r) * sin_) / uScale_
          : 0.0;
  return KvGePoint2d(u, v);
}

KvGePoint2d KvGeEllipConeImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                       const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, false);
}

bool KvGeEllipConeImpl::project(const KvGeSurface&, const KvGePoint3d& point, KvGePoint3d& result,
                                const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return false;
  const KvGePoint3d top = apex();
  if (point.isEqualTo(top)) {
    result = point;
    return true;
  }
  const KvGeVector3d d = point - top;
  KvGeVector3d w = d - axis_ * d.dotProduct(axis_);
  if (w.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return false;
  KvGe::ErrorCondition status = KvGe::kOk;
  w.normalizeChecked(kvgeDefaultTolerance, status);
  const KvGeVector3d across = majorAxis_.cross(axis_).unitCopy();
  double x = w.dotProduct(majorAxis_), y = w.dotProduct(across);
  if (d.dotProduct(center_ - top) < 0.0) {
    x = -x;
    y = -y;
  }
  // The base ellipse's point in the point's own direction about the axis: every point of a
  // generator keeps its direction, so surface points project onto themselves. (Taking the ellipse
  // at the direction's angle as its parameter would do so only for equal radii.)
  const double ex = majorRadius_ != 0.0 ? x / majorRadius_ : 0.0;
  const double ey = minorRadius_ != 0.0 ? y / minorRadius_ : 0.0;
  const double stretch = std::hypot(ex, ey);
  const double scale = stretch > 0.0 ? 1.0 / stretch : 0.0;
  const KvGePoint3d base = center_ + majorAxis_ * (scale * x) + across * (scale * y);
  KvGeVector3d g = base - top;
  g.normalizeChecked(kvgeDefaultTolerance, status);
  result = top + g * g.dotProduct(d);
  return true;
}

KvGeExtents3d KvGeEllipConeImpl::calcExtents(const KvGeUvBox& box,
                                             const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicV(b, *this, box, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  const double sp = sigma() * sin_, cp = std::fabs(cos_);
  for (const double u : {b.u.lowerBound, b.u.upperBound}) {
    const double rho = majorRadius_ + u * uScale_ * sp;
    kvgeArcExtents(extents, center_ + axis_ * (cp * u * uScale_), majorAxis_, minorAxis(), rho,
                   rho * radiusRatio(), b.v.lowerBound, b.v.upperBound,
                   matrix ? &inverse : nullptr);
  }
  return extents;
}

void KvGeEllipConeImpl::isoEllipseFrom(double u, KvGePoint3d& centre, double& major,
                                       double& minor, const KvGePoint3d& base, double a,
                                       double b) const {
  centre = base + axis_ * (std::fabs(cos_) * (u * uScale_));
  major = u * uScale_ * sin_ * tau() + a;
  minor = a != 0.0 ? b * major / a : 0.0;
}

KvGeCurve3d* KvGeEllipConeImpl::makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                                               const KvGeParamInterval& range,
                                               const KvGePoint3d& base, double a, double b) const {
  if (!isU) {
    return range.isBounded() ? kvgeIsoLineBounded(surface, false, p, range)
                             : kvgeIsoLineUnbounded(surface, false, p);
  }
  if (!range.isBounded()) return nullptr;
  KvGePoint3d centre;
  double major = 0.0, minor = 0.0;
  isoEllipseFrom(p, centre, major, minor, base, a, b);
  return new KvGeEllipArc3d(centre, majorAxis_, minorAxis(), major, minor, range.lowerBound,
                            range.upperBound);
}

KvGeCurve3d* KvGeEllipConeImpl::makeIsoCurve(bool isU, double value,
                                             const KvGeParamInterval& range) const {
  return makeIsoCurveAt(*this, isU, value, range, center_, majorRadius_, minorRadius_);
}

bool KvGeEllipConeImpl::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>*,
                                                KvArray<KvGePoint3d>* uPoints,
                                                KvArray<KvGePoint3d>*,
                                                const KvGeTolerance&) const {
  if (uPoints) uPoints->append(apex());
  if (uParams) uParams->append(apexParam());
  return true;
}

bool KvGeEllipConeImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kEllipCone) return false;
  const auto& o = static_cast<const KvGeEllipConeImpl&>(other);
  KvGeParamInterval u1, v1, u2, v2;
  getEnvelope(u1, v1);
  o.getEnvelope(u2, v2);
  const double t = tol.equalPoint;
  return kvgeEqualWithinTol(sin_, o.sin_, t) && kvgeEqualWithinTol(cos_, o.cos_, t) &&
         kvgeEqualWithinTol(majorRadius_, o.majorRadius_, t) &&
         kvgeEqualWithinTol(minorRadius_, o.minorRadius_, t) &&
         kvgeEqualWithinTol(u1.lowerBound, u2.lowerBound, t) &&
         kvgeEqualWithinTol(u1.upperBound, u2.upperBound, t) &&
         kvgeEqualWithinTol(v1.lowerBound, v2.lowerBound, t) &&
         kvgeEqualWithinTol(v1.upperBound, v2.upperBound, t) &&
         kvgeEqualWithinTol(uScale_, o.uScale_, t) &&
         axis_.equalsComponentwise(o.axis_, tol.equalVector) &&
         majorAxis_.equalsComponentwise(o.majorAxis_, tol.equalVector) &&
         center_.isEqualTo(o.center_, tol);
}

KvGeEntity3dImpl& KvGeEllipConeImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  const double f = m.largestAxisScale();
  minorRadius_ *= f;
  majorRadius_ *= f;
  uScale_ *= f;
  height_.lowerBound *= f;
  height_.upperBound *= f;
  height_.boundedBelow = height_.boundedAbove = true;
  axis_.applyMatrix(m);
  axis_.makeUnit();
  majorAxis_.applyMatrix(m);
  majorAxis_.makeUnit();
  center_.applyMatrix(m);
  if (m.determinant3x3() < 0.0) {
    uScale_ = -uScale_;
    height_.lowerBound = -height_.lowerBound;
    height_.upperBound = -height_.upperBound;
    axis_ = -axis_;
    sin_ = -sin_;
  }
  return *this;
}

// --- public elliptical cone ----------------------------------------------------------------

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
double KvGeEllipCone::radiusRatio() const { return cone().radiusRatio(); }
KvGePoint3d KvGeEllipCone::center() const { return cone().center(); }
void KvGeEllipCone::getAngles(double& startAngle, double& endAngle) const {
  cone().getAngles(startAngle, endAngle);
}
void KvGeEllipCone::getHalfAngle(double& cosAngle, double& sinAngle) const {
  cone().getHalfAngle(cosAngle, sinAngle);
}
double KvGeEllipCone::halfAngle() const { return cone().halfAngle(); }
void KvGeEllipCone::getHeight(KvGeParamInterval& height) const { height = cone().getHeight(); }
KvGeVector3d KvGeEllipCone::axisOfSymmetry() const { return cone().axisOfSymmetry(); }
KvGeVector3d KvGeEllipCone::majorAxis() const { return cone().majorAxis(); }
double KvGeEllipCone::uScale() const { return cone().uScale(); }
KvGeEllipCone& KvGeEllipCone::setUScale(double scale) {
  cone().setUScale(scale);
  return *this;
}
double KvGeEllipCone::apexParam() const { return cone().apexParam(); }
double KvGeEllipCone::uScaled(double u) const { return cone().heightAt(u); }
bool KvGeEllipCone::hasOuterNormal() const { return cone().hasOuterNormal(); }
KvGeVector3d& KvGeEllipCone::crossAxis(KvGeVector3d& axis) const {
  axis = cone().minorAxis();
  return axis;
}
KvGePoint3d& KvGeEllipCone::apexPoint(KvGePoint3d& apex) const {
  apex = cone().apex();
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
  cone().setHeight(height);
  return *this;
}
KvGeEllipCone& KvGeEllipCone::setMinorRadius(double radius) {
  cone().setMinorRadius(radius);
  return *this;
}
KvGeEllipCone& KvGeEllipCone::setMajorRadius(double radius) {
  cone().setMajorRadius(radius);
  return *this;
}
KvGeEllipCone& KvGeEllipCone::setAngles(double startAngle, double endAngle) {
  cone().setAngles(startAngle, endAngle);
  return *this;
}
