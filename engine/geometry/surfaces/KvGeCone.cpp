#include "KvGeCone.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeConeImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePeriodicParams.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The widest angle range a setter keeps: a full turn and a hair.
constexpr double kFullTurnLimit = 2.0 * kPi + 1e-10;

// The fresh interval the height setters recognise as "unbounded, use the apex".
bool isFreshInterval(const KvGeParamInterval& range) {
  return range.equals(KvGeParamInterval());
}

// Closest point parameter on the segment a..b, limited to [0, 1].
double segmentParam(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& q) {
  const KvGeVector3d d = b - a;
  const double len2 = d.lengthSqrd();
  if (!(len2 > 0.0)) return 0.0;
  return std::clamp((q - a).dotProduct(d) / len2, 0.0, 1.0);
}

}  // namespace

bool kvgeIsFullTurn(double start, double end, const KvGeTolerance& tol) {
  return kvgeWithinTol(end - start - kvgeTwoPi, tol.equalPoint);
}

KvGePoint2d kvgeParamOfInBox(const KvGeSurfaceImpl& surface, const KvGeSurface& owner,
                             const KvGePoint3d& point, const KvGeUvBox* box,
                             const KvGeTolerance& tol, bool periodicU) {
  KvGeUvBox envelope;
  if (!box) {
    surface.getEnvelope(envelope.u, envelope.v);
    box = &envelope;
  }
  KvGePoint2d uv = surface.paramOf(owner, point, tol);
  const auto middle = [](const KvGeParamInterval& r, double value) {
    if (!r.isBounded()) return value;
    return kvgeWrapPeriodic(value, 0.5 * (r.lowerBound + r.upperBound), kvgeTwoPi);
  };
  uv.y = middle(box->v, uv.y);
  if (periodicU) uv.x = middle(box->u, uv.x);
  const auto clamp = [](const KvGeParamInterval& r, double& value) {
    if (r.boundedBelow && value < r.lowerBound) value = r.lowerBound;
    if (r.boundedAbove && value > r.upperBound) value = r.upperBound;
  };
  clamp(box->v, uv.y);
  clamp(box->u, uv.x);
  return uv;
}

KvGeConeImpl::KvGeConeImpl() {
  set(std::cos(kPi / 4), -std::sin(kPi / 4), KvGePoint3d::kOrigin, 2.0, KvGeVector3d::kYAxis,
      KvGeVector3d::kYAxis.anyPerpendicular(), KvGeParamInterval(), -kPi, kPi);
}

KvGeConeImpl::KvGeConeImpl(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                           double baseRadius, const KvGeVector3d& axis, const KvGeVector3d& refAxis,
                           const KvGeParamInterval& height, double startAngle, double endAngle) {
  set(cosAngle, sinAngle, baseCenter, baseRadius, axis, refAxis, height, startAngle, endAngle);
}

KvGeConeImpl& KvGeConeImpl::set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                                double baseRadius, const KvGeVector3d& axis,
                                const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                                double startAngle, double endAngle) {
  cos_ = cosAngle;
  sin_ = sinAngle;
  if (isNormalFlipped()) flipNormal();
  baseCenter_ = baseCenter;
  // setHeight reads the radius, the scale and the half angle, so it follows setBaseRadius.
  setBaseRadius(baseRadius);
  setHeight(height);
  setAngles(startAngle, endAngle);
  refAxis_ = refAxis;
  refAxis_.makeUnit();
  // The reference axis leads; the axis is adapted to be perpendicular to it.
  KvGe::ErrorCondition status = KvGe::kOk;
  if (axis.parallelWithin(refAxis_, kvgeDefaultTolerance, status))
    axis_ = refAxis_.anyPerpendicular();
  else
    axis_ = refAxis_.cross(axis).cross(refAxis_);
  axis_.makeUnit();
  return *this;
}

KvGeConeImpl& KvGeConeImpl::set(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                                double baseRadius, const KvGeVector3d& axis) {
  return set(cosAngle, sinAngle, baseCenter, baseRadius, axis, axis.anyPerpendicular(),
             KvGeParamInterval(), -kPi, kPi);
}

KvGeConeImpl& KvGeConeImpl::setBaseRadius(double radius) {
  baseRadius_ = uScale_ = std::fabs(radius);
  if (height_.lowerBound > height_.upperBound) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  return *this;
}

KvGeConeImpl& KvGeConeImpl::setAngles(double start, double end) {
  kvgeOrderAngleRange(start, end, kFullTurnLimit, -kPi, kPi, startAngle_, endAngle_);
  return *this;
}

KvGeConeImpl& KvGeConeImpl::setUScale(double scale) {
  if (kvgeWithinTol(scale, 1e-10)) scale = baseRadius_;
  if (scale * uScale_ < 0.0) {
    std::swap(height_.lowerBound, height_.upperBound);
    height_.boundedBelow = height_.boundedAbove = true;
  }
  uScale_ = scale;
  return *this;
}

void kvgeApplyConeHeight(KvGeParamInterval& stored, const KvGeParamInterval& given, double radius,
                         double cosAngle, double sinAngle, double uScale) {
  // A zero sine has no apex: the height is not cut (an infinite h would reach every bound).
  const double h = sinAngle != 0.0 ? -(radius * cosAngle / sinAngle) : 0.0;
  const bool hasApex = sinAngle != 0.0 && std::isfinite(h);
  if (isFreshInterval(given)) {
    const double apexHeight = hasApex ? h : 0.0;
    stored = KvGeParamInterval(std::min(apexHeight, 0.0), std::max(apexHeight, 0.0));
    return;
  }
  if (!given.isBounded()) return;  // bounded on one side only: ignored
  if ((given.upperBound > given.lowerBound) != (uScale > 0.0)) {
    stored.lowerBound = given.upperBound;
    stored.upperBound = given.lowerBound;
    stored.boundedBelow = stored.boundedAbove = true;
  } else {
    stored = given;
  }
  if (!hasApex) return;
  bool upperMoved = false;
  if (h < 0.0) {
    if (h > stored.lowerBound) {
      stored.lowerBound = h;
      stored.boundedBelow = true;
    }
    if (h > stored.upperBound) {
      stored.upperBound = h;
      stored.boundedAbove = true;
      upperMoved = true;
    }
  } else {
    if (h < stored.lowerBound) {
      stored.lowerBound = h;
      stored.boundedBelow = true;
    }
    if (h < stored.upperBound) {
      stored.upperBound = h;
      stored.boundedAbove = true;
      upperMoved = true;
    }
  }
  // The whole interval lay beyond the apex: the nappe from the base circle to u = 1 instead. The
  // height of u = 0 is the lower bound and that of u = 1 the upper one, whatever the sign of the
  // scale, so the u range runs from 0 to 1 (the other order would leave an empty range that no
  // point is on).
  if (upperMoved && stored.lowerBound == h)
    stored = KvGeParamInterval(0.0, std::fabs(cosAngle) * uScale);
}

KvGeConeImpl& KvGeConeImpl::setHeight(const KvGeParamInterval& given) {
  kvgeApplyConeHeight(height_, given, baseRadius_, cos_, sin_, uScale_);
  return *this;
}

double KvGeConeImpl::heightAt(double u) const { return std::fabs(cos_) * (uScale_ * u); }

double KvGeConeImpl::halfAngle() const { return std::fabs(std::asin(std::clamp(sin_, -1.0, 1.0))); }

void KvGeConeImpl::getHalfAngle(double& cosAngle, double& sinAngle) const {
  cosAngle = std::fabs(cos_);
  sinAngle = std::fabs(sin_);
}

KvGePoint3d KvGeConeImpl::apex() const {
  if (sin_ == 0.0) return baseCenter_;  // a cylinder-like cone: no apex at a finite place
  return baseCenter_ - axis_ * (baseRadius_ * cos_ / sin_);
}

double KvGeConeImpl::apexParam() const {
  if (sin_ == 0.0 || uScale_ == 0.0) return 0.0;
  return -(baseRadius_ * tau() / sin_) / uScale_;
}

bool KvGeConeImpl::isClosed(const KvGeTolerance& tol) const {
  return kvgeIsFullTurn(startAngle_, endAngle_, tol);
}

bool KvGeConeImpl::hasOuterNormal() const { return isNormalFlipped() ? cos_ < 0.0 : cos_ >= 0.0; }

bool KvGeConeImpl::isLeftHanded() const { return hasOuterNormal() != (uScale_ < 0.0); }

void KvGeConeImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  const double scale = uScale_ * std::fabs(cos_);
  uRange.tolerance = 1e-12;
  uRange.set(kvgeRangeQuotient(height_.lowerBound, scale),
             kvgeRangeQuotient(height_.upperBound, scale));
  vRange.set(startAngle_, endAngle_);
}

bool KvGeConeImpl::setEnvelope(const KvGeParamInterval& uRange, const KvGeParamInterval& vRange) {
  const double scale = uScale_ * std::fabs(cos_);
  setHeight(KvGeParamInterval(uRange.lowerBound * scale, uRange.upperBound * scale));
  setAngles(vRange.lowerBound, vRange.upperBound);
  return true;
}

void KvGeConeImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* m,
                            KvGeVector3d* normal) const {
  if (!m) return;
  const int32_t n = std::max(order, 0);
  const int32_t w = n + 1;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; i + j <= n; ++j) m[i * w + j] = KvGeVector3d();
  if (!kvgeCheckSurfaceParams(uv)) return;
  const double sigma = this->sigma();
  const double sp = sigma * sin_, cp = std::fabs(cos_);
  const double u = uv.x;
  const double sv = std::sin(uv.y), cv = std::cos(uv.y);
  const double cycle[4] = {sv, cv, -sv, -cv};
  const KvGeVector3d p = perpAxis();
  const double rho = baseRadius_ + u * uScale_ * sp;
  for (int32_t j = 0; j <= n; ++j) {
    const KvGeVector3d turn = p * cycle[j & 3] + refAxis_ * cycle[(j + 1) & 3];
    m[j] += turn * rho;
    if (j < n) m[w + j] += turn * (uScale_ * sp);
  }
  m[0] += baseCenter_.asVector() + axis_ * (u * uScale_ * cp);
  if (n > 0) m[w] += axis_ * (uScale_ * cp);
  if (normal) {
    *normal = axis_ * sp - (refAxis_ * cv + p * sv) * cp;
    if (hasOuterNormal()) *normal = -*normal;
    KvGe::ErrorCondition status = KvGe::kOk;
    normal->normalizeChecked(kvgeExactTolerance, status);
  }
}

KvGePoint2d KvGeConeImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                  const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint2d(0.0, 0.0);
  const KvGeVector3d d = point - baseCenter_;
  const double x = d.dotProduct(refAxis_), y = d.dotProduct(perpAxis());
  const double v = kvgeShiftIntoPeriod(startAngle_, endAngle_, std::atan2(y, x), kvgeTwoPi);
  const double rho = std::hypot(x, y);
  const double u = uScale_ != 0.0
                       ? sigma() * (d.dotProduct(axis_) * cos_ - (baseRadius_ - rho) * sin_) / uScale_
                       : 0.0;
  return KvGePoint2d(u, v);
}

KvGePoint2d KvGeConeImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                  const KvGeUvBox* box, const KvGeTolerance& tol) const {
  return kvgeParamOfInBox(*this, owner, point, box, tol, false);
}

KvGePoint3d KvGeConeImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                         KvGePoint2d* uv, const KvGeUvBox* box,
                                         const KvGeTolerance&) const {
  if (!kvgeCheckQueryPoint(point)) return KvGePoint3d();
  const KvGeVector3d d = point - baseCenter_;
  const KvGeVector3d w = d - axis_ * d.dotProduct(axis_);
  double theta = std::atan2(w.dotProduct(perpAxis()), w.dotProduct(refAxis_));
  KvGeUvBox range;
  if (box)
    range = *box;
  else
    getEnvelope(range.u, range.v);
  theta = kvgeShiftIntoPeriod(range.v.lowerBound, range.v.upperBound, theta, kvgeTwoPi);
  const double uLow = range.u.lowerBound, uHigh = range.u.upperBound;
  const auto generatorParam = [&](double angle) {
    return segmentParam(evalPoint(KvGePoint2d(uLow, angle)), evalPoint(KvGePoint2d(uHigh, angle)),
                        point);
  };
  double v = theta, t = 0.0;
  if (range.v.contains(theta)) {
    t = generatorParam(theta);
  } else {
    const double tLow = generatorParam(range.v.lowerBound);
    const double tHigh = generatorParam(range.v.upperBound);
    const auto at = [&](double s, double angle) {
      return evalPoint(KvGePoint2d((1.0 - s) * uLow + s * uHigh, angle)).distanceTo(point);
    };
    if (at(tHigh, range.v.upperBound) > at(tLow, range.v.lowerBound)) {
      v = range.v.lowerBound;
      t = tLow;
    } else {
      v = range.v.upperBound;
      t = tHigh;
    }
  }
  const KvGePoint2d found((1.0 - t) * uLow + t * uHigh, v);
  if (uv) *uv = found;
  return evalPoint(found);
}

bool KvGeConeImpl::project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
                           const KvGeTolerance& tol) const {
  if (!kvgeCheckQueryPoint(point)) return false;
  const KvGePoint3d top = apex();
  if (point.isEqualTo(top)) {
    result = point;
    return true;
  }
  KvGePoint3d foot = evalPoint(paramOf(owner, point, tol));
  KvGeVector3d g = foot - top;
  if (g.isNotLongerThan(kvgeDefaultTolerance.equalVector)) {
    const KvGeVector3d w = (point - baseCenter_) * (baseRadius_ != 0.0 ? 1.0 / baseRadius_ : 1.0);
    double angle = 0.0;
    if (!w.isNotLongerThan(kvgeDefaultTolerance.equalVector))
      angle = std::atan2(w.dotProduct(perpAxis()), w.dotProduct(refAxis_));
    foot = evalPoint(KvGePoint2d(0.0, angle));
    g = foot - top;
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  g.normalizeChecked(kvgeDefaultTolerance, status);
  const double t = (point - top).dotProduct(g);
  if (t < 0.0) return false;
  result = top + g * t;
  return true;
}

KvGeExtents3d KvGeConeImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  KvGeUvBox b;
  kvgeClipUvBoxPeriodicV(b, *this, box, kvgeTwoPi);
  KvGeExtents3d extents;
  if (!b.u.isBounded() || !b.v.isBounded()) return extents;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  const double sp = sigma() * sin_, cp = std::fabs(cos_);
  for (const double u : {b.u.lowerBound, b.u.upperBound}) {
    const KvGePoint3d centre = baseCenter_ + axis_ * (u * uScale_ * cp);
    const double r = u * uScale_ * sp + baseRadius_;
    kvgeArcExtents(extents, centre, refAxis_, perpAxis(), r, r, b.v.lowerBound, b.v.upperBound,
                   matrix ? &inverse : nullptr);
  }
  return extents;
}

void KvGeConeImpl::isoCircleFrom(double u, KvGePoint3d& centre, double& radius,
                                 const KvGePoint3d& base, double baseRadius) const {
  centre = base + axis_ * (std::fabs(cos_) * (u * uScale_));
  radius = baseRadius + u * sin_ * uScale_ * tau();
}

KvGeCurve3d* KvGeConeImpl::makeIsoCurveAt(const KvGeSurfaceImpl& surface, bool isU, double p,
                                          const KvGeParamInterval& range, const KvGePoint3d& base,
                                          double baseRadius) const {
  if (!isU) {
    return range.isBounded() ? kvgeIsoLineBounded(surface, false, p, range)
                             : kvgeIsoLineUnbounded(surface, false, p);
  }
  if (!range.isBounded()) return nullptr;
  KvGePoint3d centre;
  double radius = 0.0;
  isoCircleFrom(p, centre, radius, base, baseRadius);
  return new KvGeCircArc3d(centre, axis_, refAxis_, radius, range.lowerBound, range.upperBound);
}

KvGeCurve3d* KvGeConeImpl::makeIsoCurve(bool isU, double value,
                                        const KvGeParamInterval& range) const {
  return makeIsoCurveAt(*this, isU, value, range, baseCenter_, baseRadius_);
}

bool KvGeConeImpl::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>*,
                                           KvArray<KvGePoint3d>* uPoints, KvArray<KvGePoint3d>*,
                                           const KvGeTolerance&) const {
  if (uPoints) uPoints->append(apex());
  if (uParams) uParams->append(apexParam());
  return true;
}

bool KvGeConeImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kCone) return false;
  const auto& o = static_cast<const KvGeConeImpl&>(other);
  KvGeParamInterval u1, v1, u2, v2;
  getEnvelope(u1, v1);
  o.getEnvelope(u2, v2);
  const double t = tol.equalPoint;
  return kvgeEqualWithinTol(sin_, o.sin_, t) && kvgeEqualWithinTol(cos_, o.cos_, t) &&
         kvgeEqualWithinTol(baseRadius_, o.baseRadius_, t) &&
         kvgeEqualWithinTol(u1.lowerBound, u2.lowerBound, t) &&
         kvgeEqualWithinTol(u1.upperBound, u2.upperBound, t) &&
         kvgeEqualWithinTol(v1.lowerBound, v2.lowerBound, t) &&
         kvgeEqualWithinTol(v1.upperBound, v2.upperBound, t) &&
         kvgeEqualWithinTol(uScale_, o.uScale_, t) &&
         axis_.equalsComponentwise(o.axis_, tol.equalVector) &&
         refAxis_.equalsComponentwise(o.refAxis_, tol.equalVector) &&
         baseCenter_.isEqualTo(o.baseCenter_, tol);
}

KvGeEntity3dImpl& KvGeConeImpl::transformBy(const KvGeMatrix3d& m) {
  if (!m.isUniformOrthogonal() || m.isPerspective()) return *this;
  const double f = m.largestAxisScale();
  baseRadius_ *= f;
  uScale_ *= f;
  height_.lowerBound *= f;
  height_.upperBound *= f;
  height_.boundedBelow = height_.boundedAbove = true;
  axis_.applyMatrix(m);
  axis_.makeUnit();
  refAxis_.applyMatrix(m);
  refAxis_.makeUnit();
  baseCenter_.applyMatrix(m);
  if (m.determinant3x3() < 0.0) {
    // The mirrored frame turns A x R around; negating A (with k, the heights and s) keeps every
    // point the mirror image of the point before.
    uScale_ = -uScale_;
    height_.lowerBound = -height_.lowerBound;
    height_.upperBound = -height_.upperBound;
    axis_ = -axis_;
    sin_ = -sin_;
  }
  return *this;
}

KvGeEntity3dImpl& KvGeConeImpl::moveBy(const KvGeVector3d& v) {
  baseCenter_ += v;
  return *this;
}

// --- public cone ---------------------------------------------------------------------------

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
void KvGeCone::heightRange(KvGeParamInterval& height) const { height = cone().getHeight(); }
KvGeVector3d KvGeCone::axisOfSymmetry() const { return cone().axisOfSymmetry(); }
KvGeVector3d KvGeCone::refAxis() const { return cone().refAxis(); }
void KvGeCone::halfAngleCosSin(double& cosAngle, double& sinAngle) const {
  cone().getHalfAngle(cosAngle, sinAngle);
}
void KvGeCone::halfAngleCosSinAlongAxis(double& cosAngle, double& sinAngle) const {
  // (s, c) and (-s, -c) are the same point set; the pair with the cosine made positive is the
  // one the surface is evaluated from.
  double c = 0.0, s = 0.0;
  cone().getSignedHalfAngle(c, s);
  const double sigma = c < 0.0 ? -1.0 : 1.0;
  cosAngle = sigma * c;
  sinAngle = sigma * s;
}
double KvGeCone::halfAngle() const { return cone().halfAngle(); }
double KvGeCone::uScale() const { return cone().uScale(); }
KvGeCone& KvGeCone::setUScale(double scale) {
  cone().setUScale(scale);
  return *this;
}
double KvGeCone::apexParam() const { return cone().apexParam(); }
KvGePoint3d KvGeCone::apex() const { return cone().apex(); }
bool KvGeCone::hasOuterNormal() const { return cone().hasOuterNormal(); }
bool KvGeCone::isClosed(const KvGeTolerance& tol) const { return cone().isClosed(tol); }

KvGeCone& KvGeCone::redefine(double cosAngle, double sinAngle, const KvGePoint3d& baseCenter,
                             double baseRadius, const KvGeVector3d& axisOfSymmetry,
                             const KvGeVector3d& refAxis, const KvGeParamInterval& height,
                             double startAngle, double endAngle) {
  cone().set(cosAngle, sinAngle, baseCenter, baseRadius, axisOfSymmetry, refAxis, height,
             startAngle, endAngle);
  return *this;
}

KvGeCone& KvGeCone::setBaseRadius(double radius) {
  cone().setBaseRadius(radius);
  return *this;
}
KvGeCone& KvGeCone::setAngles(double startAngle, double endAngle) {
  cone().setAngles(startAngle, endAngle);
  return *this;
}
KvGeCone& KvGeCone::setHeightRange(const KvGeParamInterval& height) {
  cone().setHeight(height);
  return *this;
}
