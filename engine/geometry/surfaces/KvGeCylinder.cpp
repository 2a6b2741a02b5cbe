#include "KvGeCylinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeConeImpl.h"
#include "KvGeCylinderImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullTurnLimit = 2.0 * kPi + 1e-10;

}  // namespace

KvGeCylinderImpl::KvGeCylinderImpl()
    : radius_(2.0),
      startAngle_(-kPi),
      endAngle_(kPi),
      uScale_(2.0),
      axis_(KvGeVector3d::kYAxis),
      refAxis_(KvGeVector3d::kXAxis),
      origin_(KvGePoint3d::kOrigin) {}

KvGeCylinderImpl::KvGeCylinderImpl(double radius, const KvGePoint3d& origin,
                                   const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                                   const KvGeParamInterval& height, double startAngle,
                                   double endAngle) {
  set(radius, origin, axis, refAxis, height, startAngle, endAngle);
}

KvGeCylinderImpl& KvGeCylinderImpl::set(double radius, const KvGePoint3d& origin,
                                        const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                                        const KvGeParamInterval& height, double startAngle,
                                        double endAngle) {
  if (isNormalFlipped()) flipNormal();
  origin_ = origin;
  setRadius(radius);
  setHeight(height);
  setAngles(startAngle, endAngle);
  refAxis_ = refAxis;
  refAxis_.makeUnit();
  KvGe::ErrorCondition status = KvGe::kOk;
  if (axis.parallelWithin(refAxis_, kvgeDefaultTolerance, status))
    axis_ = refAxis_.anyPerpendicular();
  else
    axis_ = refAxis_.cross(axis).cross(refAxis_);
  axis_.makeUnit();
  return *this;
}

KvGeCylinderImpl& KvGeCylinderImpl::set(double radius, const KvGePoint3d& origin,
                                        const KvGeVector3d& axis) {
  return set(radius, origin, axis, axis.anyPerpendicular(), KvGeParamInterval(), -kPi, kPi);
}

double KvGeCylinderImpl::radius() const { return std::fabs(radius_); }

bool KvGeCylinderImpl::hasOuterNormal() const {
  return isNormalFlipped() ? radius_ < 0.0 : radius_ >= 0.0;
}

bool KvGeCylinderImpl::isLeftHanded() const { return hasOuterNormal() != (uScale_ < 0.0); }

bool KvGeCylinderImpl::isClosed(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startAngle_, endAngle_, tol);
}

KvGeCylinderImpl& KvGeCylinderImpl::setRadius(double radius) {
  radius_ = radius_ < 0.0 ? -std::fabs(radius) : std::fabs(radius);
  uScale_ = std::fabs(radius);
  // Only a two-sided height has an order to restore; a one-sided one keeps its single bound
  // (its other field means nothing).
  if (height_.isBounded() && height_.lowerBound > height_.upperBound) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  return *this;
}

KvGeCylinderImpl& KvGeCylinderImpl::setAngles(double start, double end) {
  kvgeOrderAngleRange(start, end, kFullTurnLimit, -kPi, kPi, startAngle_, endAngle_);
  return *this;
}

KvGeCylinderImpl& KvGeCylinderImpl::setHeight(const KvGeParamInterval& height) {
  if (height.isBounded() && (height.upperBound > height.lowerBound) != (uScale_ > 0.0)) {
    height_.lowerBound = height.upperBound;
    height_.upperBound = height.lowerBound;
    height_.boundedBelow = height_.boundedAbove = true;
  } else {
    height_ = height;
  }
  return *this;
}

KvGeCylinderImpl& KvGeCylinderImpl::setUScale(double scale) {
  if (kvgeWithinTol(scale, 1e-10)) scale = radius();
  if (scale * uScale_ < 0.0 && height_.isBounded()) std::swap(height_.lowerBound, height_.upperBound);
  uScale_ = scale;
  return *this;
}

KvGeCylinderImpl& KvGeCylinderImpl::setOuterNormal(bool outer) {
  radius_ = outer ? radius() : -radius();
  return *this;
}

void KvGeCylinderImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  if (height_.isBounded()) {
    uRange.set(kvgeRangeQuotient(height_.lowerBound, uScale_),
               kvgeRangeQuotient(height_.upperBound, uScale_));
  } else {
    uRange = KvGeParamInterval();
  }
  vRange.set(startAngle_, endAngle_);
}

bool KvGeCylinderImpl::setEnvelope(const KvGeParamInterval& uRange,
                                   const KvGeParamInterval& vRange) {
  setHeight(KvGeParamInterval(uRange.lowerBound * uScale_, uRange.upperBound * uScale_));
  setAngles(vRange.lowerBound, vRange.upperBound);
  return true;
}

void KvGeCylinderImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                                KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  const double r = radius();
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {r * sv, r * cv, -r * sv, -r * cv};
  const KvGeVector3d p = perpAxis();
  for (int32_t j = 0; j <= n; ++j) m[j] = p * cycle[j & 3] + refAxis_ * cycle[(j + 1) & 3];
  m[0] += origin_.asVector() + axis_ * (uv.x * uScale_);
  if (n > 0) m[w] = axis_ * uScale_;
  if (normal) {
    *normal = (p * sv + refAxis_ * cv) * r;
    if (!hasOuterNormal()) *normal = -*normal;
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
  }
}

KvGePoint2d KvGeCylinderImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                      const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeVector3d d = point - origin_;
  const double v = kvgeShiftIntoPeriod(
      startAngle_, endAngle_, std::atan2(d.dotProduct(perpAxis()), d.dotProduct(refAxis_)),
      kvgeTwoPi);
  const double u = uScale_ != 0.0 ? d.dotProduct(axis_) / uScale_ : 0.0;
  return KvGePoint2d(u, v);
}

KvGePoint2d KvGeCylinderImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                      const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, false);
}

KvGePoint3d KvGeCylinderImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                             KvGePoint2d* uv, const KvGeUvBox* box,
                                             const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint3d();
  const KvGeVector3d d = point - origin_;
  const KvGeVector3d w = d - axis_ * d.dotProduct(axis_);
  double theta = std::atan2(w.dotProduct(perpAxis()), w.dotProduct(refAxis_));
  KvGeUvBox range;
  if (box)
    range = *box;
  else
    getEnvelope(range.u, range.v);
  theta = kvgeShiftIntoPeriod(range.v.lowerBound, range.v.upperBound, theta, kvgeTwoPi);
  // The generator at an angle: the line through O + r R(angle) along k A, its parameter u.
  const auto generatorParam = [&](double angle) {
    const KvGePoint3d base = origin_ + kvgeTurnedRadial(axis_, refAxis_, angle) * radius();
    double u = uScale_ != 0.0 ? (point - base).dotProduct(axis_) / uScale_ : 0.0;
    if (range.u.boundedBelow && u < range.u.lowerBound) u = range.u.lowerBound;
    if (range.u.boundedAbove && u > range.u.upperBound) u = range.u.upperBound;
    return u;
  };
  KvGePoint2d found(0.0, theta);
  if (range.v.contains(theta)) {
    found.x = generatorParam(theta);
  } else {
    const KvGePoint2d low(generatorParam(range.v.lowerBound), range.v.lowerBound);
    const KvGePoint2d high(generatorParam(range.v.upperBound), range.v.upperBound);
    found = evalPoint(high).distanceTo(point) > evalPoint(low).distanceTo(point) ? low : high;
  }
  if (uv) *uv = found;
  return evalPoint(found);
}

bool KvGeCylinderImpl::project(const KvGeSurface&, const KvGePoint3d& point, KvGePoint3d& result,
                               const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return false;
  KvGeParamInterval h = height_;
  if (h.isBounded() && h.lowerBound > h.upperBound) h = KvGeParamInterval(h.upperBound, h.lowerBound);
  const double m = (point - origin_).dotProduct(axis_);
  if ((h.boundedBelow && m < h.lowerBound - h.tolerance) ||
      (h.boundedAbove && m > h.upperBound + h.tolerance))
    return false;
  const KvGeVector3d w = (point - origin_) - axis_ * m;
  if (w.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return false;
  result = origin_ + axis_ * m + w * (radius() / w.length());
  return true;
}

KvGeExtents3d KvGeCylinderImpl::calcExtents(const KvGeUvBox& box,
                                            const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicV(b, *this, box, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (const double u : {b.u.lowerBound, b.u.upperBound}) {
    kvgeArcExtents(extents, origin_ + axis_ * (u * uScale_), refAxis_, perpAxis(), radius(),
                   radius(), b.v.lowerBound, b.v.upperBound, matrix ? &inverse : nullptr);
  }
  return extents;
}

void KvGeCylinderImpl::getIsoCircle(double u, KvGePoint3d& centre, double& radius) const {
  centre = origin_ + axis_ * (uScale_ * u);
  radius = this->radius();
}

KvGeCurve3d* KvGeCylinderImpl::makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                                              const KvGeParamInterval& range, double rho) const {
  if (!isU) {
    return range.isBounded() ? kvgeIsoLineBounded(surface, false, p, range)
                             : kvgeIsoLineUnbounded(surface, false, p);
  }
  if (!range.isBounded()) return nullptr;
  return new KvGeCircArc3d(origin_ + axis_ * (p * uScale_), axis_, refAxis_, rho,
                           range.lowerBound, range.upperBound);
}

KvGeCurve3d* KvGeCylinderImpl::makeIsoCurve(bool isU, double value,
                                            const KvGeParamInterval& range) const {
  return makeIsoCurveAt(*this, isU, value, range, radius());
}

bool KvGeCylinderImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kCylinder) return false;
  const auto& o = static_cast<const KvGeCylinderImpl&>(other);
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
  return kvgeEqualWithinTol(radius_, o.radius_, t) && sameRange(u1, u2) && sameRange(v1, v2) &&
         kvgeEqualWithinTol(uScale_, o.uScale_, t) &&
         axis_.equalsComponentwiseByDefault(o.axis_) &&
         refAxis_.equalsComponentwiseByDefault(o.refAxis_) && origin_.isEqualTo(o.origin_);
}

KvGeEntity3dImpl& KvGeCylinderImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  origin_.applyMatrix(m);
  const double f = m.largestAxisScale();
  radius_ *= f;
  uScale_ *= f;
  const bool mirror = m.determinant3x3() < 0.0;
  kvgeTransformAxialHeight(height_, f, mirror);
  axis_.applyMatrix(m);
  axis_.makeUnit();
  refAxis_.applyMatrix(m);
  refAxis_.makeUnit();
  if (mirror) {
    uScale_ = -uScale_;
    axis_ = -axis_;
  }
  return *this;
}

KvGeEntity3dImpl& KvGeCylinderImpl::moveBy(const KvGeVector3d& v) {
  origin_ += v;
  return *this;
}

// --- public cylinder -----------------------------------------------------------------------

KvGeCylinder::KvGeCylinder() : KvGeSurface(new KvGeCylinderImpl) {}
KvGeCylinder::KvGeCylinder(const KvGeCylinder& other)
    : KvGeSurface(new KvGeCylinderImpl(other.cylinder())) {}
KvGeCylinder::KvGeCylinder(double radius, const KvGePoint3d& origin,
                           const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
                           const KvGeParamInterval& height, double startAngle, double endAngle)
    : KvGeSurface(new KvGeCylinderImpl(radius, origin, axisOfSymmetry, refAxis, height, startAngle,
                                       endAngle)) {}
KvGeCylinder& KvGeCylinder::operator=(const KvGeCylinder& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}
KvGeCylinderImpl& KvGeCylinder::cylinder() const {
  return implAs<KvGeCylinderImpl>(*this, kCylinder);
}
double KvGeCylinder::radius() const { return cylinder().radius(); }
KvGePoint3d KvGeCylinder::origin() const { return cylinder().origin(); }
void KvGeCylinder::getAngles(double& startAngle, double& endAngle) const {
  cylinder().getAngles(startAngle, endAngle);
}
void KvGeCylinder::getHeight(KvGeParamInterval& height) const { height = cylinder().getHeight(); }
KvGeVector3d KvGeCylinder::axisOfSymmetry() const { return cylinder().axisOfSymmetry(); }
KvGeVector3d KvGeCylinder::refAxis() const { return cylinder().refAxis(); }
bool KvGeCylinder::hasOuterNormal() const { return cylinder().hasOuterNormal(); }
bool KvGeCylinder::isClosed(const KvGeTolerance& tol) const { return cylinder().isClosed(tol); }
double KvGeCylinder::uScale() const { return cylinder().uScale(); }
KvGeCylinder& KvGeCylinder::set(double radius, const KvGePoint3d& origin,
                                const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& refAxis,
                                const KvGeParamInterval& height, double startAngle,
                                double endAngle) {
  cylinder().set(radius, origin, axisOfSymmetry, refAxis, height, startAngle, endAngle);
  return *this;
}
KvGeCylinder& KvGeCylinder::setRadius(double radius) {
  cylinder().setRadius(radius);
  return *this;
}
KvGeCylinder& KvGeCylinder::setAngles(double startAngle, double endAngle) {
  cylinder().setAngles(startAngle, endAngle);
  return *this;
}
KvGeCylinder& KvGeCylinder::setHeightRange(const KvGeParamInterval& height) {
  cylinder().setHeight(height);
  return *this;
}
KvGeCylinder& KvGeCylinder::setUScale(double scale) {
  cylinder().setUScale(scale);
  return *this;
}
KvGeCylinder& KvGeCylinder::setOuterNormal(bool outer) {
  cylinder().setOuterNormal(outer);
  return *this;
}
