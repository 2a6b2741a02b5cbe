#include "KvGeEllipArc3dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeArcLengthContext.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipseNearestPoint.h"

KvGeEllipArc3dImpl::KvGeEllipArc3dImpl(const KvGeCircArc3dImpl& arc) { assign(arc); }

KvGePoint3d KvGeEllipArc3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                               double& param, const KvGeParamInterval* range,
                                               const KvGeTolerance&) const {
  KvGeParamInterval r = range ? *range : interval();
  const double lower = r.boundedBelow ? r.lowerBound : startParam_;
  const double upper = r.boundedAbove ? r.upperBound : endParam_;
  const KvGeVector3d d = point - center_;
  const double angle =
      kvgeEllipseClosestParam(majorRadius_, minorRadius_, d.dotProduct(majorAxis_),
                              d.dotProduct(minorAxis_), lower + paramToAngle_,
                              upper + paramToAngle_);
  param = angle - paramToAngle_;
  if (r.boundedAbove && param > r.upperBound) param = r.upperBound;
  if (r.boundedBelow && param < r.lowerBound) param = r.lowerBound;
  return evalPoint(param);
}

double KvGeEllipArc3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  if (from > to) std::swap(from, to);
  if (std::fabs(majorAxis_.dotProduct(minorAxis_)) <= tol.equalVector &&
      std::fabs(majorRadius_ - minorRadius_) <= tol.equalVector)
    return minorRadius_ * (to - from);
  if (from == to) return 0.0;
  return kvgeIntegrateArcLength(*this, from, to, tol.equalVector);
}

double KvGeEllipArc3dImpl::angularParamOf(const KvGePoint3d& point,
                                          const KvGeTolerance& tol) const {
  const KvGeVector3d a = majorAxis_ * majorRadius_, b = minorAxis_ * minorRadius_;
  if (std::fabs(b.dotProduct(majorAxis_)) <= 1e-10) return EllipImpl::angularParamOf(point, tol);
  // Oblique coordinates along the conjugate axes: M is perpendicular to B, N to A.
  const KvGeVector3d n = normal();
  const KvGeVector3d m = minorAxis_.cross(n), nn = majorAxis_.cross(n);
  const KvGeVector3d d = point - center_;
  const double ma = m.dotProduct(a), nb = nn.dotProduct(b);
  double angle = 0.0;
  if (std::fabs(ma) > 1e-10 && std::fabs(nb) > 1e-10)
    angle = std::atan2(nn.dotProduct(d) / nb, m.dotProduct(d) / ma);
  return kvgeShiftIntoPeriod(startParam_, endParam_, angle - paramToAngle_, kvgeTwoPi);
}

bool KvGeEllipArc3dImpl::isOnArc(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const KvGePoint3d start = evalPoint(startParam_), end = evalPoint(endParam_);
  if (point.isEqualTo(start, tol) || point.isEqualTo(end, tol)) return true;
  KvGeVector3d n = normal();
  n.normalizeGetLength(0.0);
  const KvGeVector3d d = point - center_;
  if (std::fabs(d.dotProduct(n)) > tol.equalPoint) return false;
  const KvGeVector3d a = majorAxis_ * majorRadius_, b = minorAxis_ * minorRadius_;
  double theta = 0.0;
  if (std::fabs(b.dotProduct(majorAxis_)) > tol.equalPoint) {
    const KvGeVector3d m = minorAxis_.cross(normal()), nn = majorAxis_.cross(normal());
    const double ma = m.dotProduct(a), nb = nn.dotProduct(b);
    if (std::fabs(ma) > 1e-10 && std::fabs(nb) > 1e-10)
      theta = std::atan2(nn.dotProduct(d) / nb, m.dotProduct(d) / ma);
  } else {
    theta = std::atan2(d.dotProduct(minorAxis_) / minorRadius_,
                       d.dotProduct(majorAxis_) / majorRadius_);
  }
  theta -= paramToAngle_;
  if (!evalPoint(theta).isEqualTo(point, tol)) return false;
  // In the gap of a partial arc only the end points, already tested, count.
  theta = kvgeShiftIntoPeriod(startParam_, endParam_, theta, kvgeTwoPi);
  return theta >= startParam_ && theta <= endParam_;
}

KvGeEllipArc3dImpl& KvGeEllipArc3dImpl::set(const KvGePoint3d& center,
                                            const KvGeVector3d& majorAxis,
                                            const KvGeVector3d& minorAxis, double majorRadius,
                                            double minorRadius) {
  EllipImpl::set(center, majorAxis, minorAxis, majorRadius, minorRadius, 0.0, kvgeTwoPi, false);
  return *this;
}

bool KvGeEllipArc3dImpl::isCircleShaped(const KvGeTolerance& tol) const {
  return std::fabs(majorAxis_.dotProduct(minorAxis_)) <= tol.equalVector &&
         std::fabs(majorRadius_ - minorRadius_) <= tol.equalPoint;
}

KvGeEllipArc3dImpl& KvGeEllipArc3dImpl::joinWith(const KvGeEllipArc3dImpl& other,
                                                  const KvGeTolerance& tol) {
  const KvGePoint3d ps = evalPoint(startParam_), pe = evalPoint(endParam_);
  const KvGePoint3d qs = other.evalPoint(other.startParam_), qe = other.evalPoint(other.endParam_);
  KvGe::ErrorCondition status = KvGe::kOk;
  bool fits = center_.isEqualTo(other.center_, tol) &&
              normal().sameDirectionWithin(other.normal(), tol, status) && pe.isEqualTo(qs, tol);
  if (fits && !ps.isEqualTo(qe, tol) && !isClosedLoop(tol)) {
    const bool overlaps = (isOnArc(qe, tol) && !qe.isEqualTo(pe)) ||
                          (other.isOnArc(ps, tol) && !ps.isEqualTo(qs));
    fits = !overlaps;
  }
  // The other may name the same ellipse with its axes exchanged: its minor axis then lies along
  // this major one.
  const KvGeVector3d* compared = nullptr;
  if (std::fabs(majorRadius_ - other.majorRadius_) <= tol.equalVector &&
      std::fabs(minorRadius_ - other.minorRadius_) <= tol.equalVector)
    compared = &other.majorAxis_;
  else if (std::fabs(majorRadius_ - other.minorRadius_) <= tol.equalVector &&
           std::fabs(minorRadius_ - other.majorRadius_) <= tol.equalVector)
    compared = &other.minorAxis_;
  fits = fits && compared;
  if (fits && !isCircleShaped(tol)) {
    const double angle = majorAxis_.angleBetween(*compared);
    fits = std::fabs(angle) <= tol.equalVector ||
           std::fabs(angle - std::numbers::pi) <= tol.equalVector ||
           std::fabs(angle - kvgeTwoPi) <= tol.equalVector;
  }
  if (!fits) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  const double a = paramToAngle_ + startParam_;
  double b = paramToAngle_ + endParam_ + (other.endParam_ - other.startParam_);
  // A closed arc joined by more would run over itself: a full turn is the most there is.
  if (b - a > kvgeTwoPi + tol.equalVector) b = a + kvgeTwoPi;
  b = kvgeNextAngleAtOrAfter(a, b);
  startParam_ = a - paramToAngle_;
  endParam_ = b - paramToAngle_;
  return *this;
}

KvGeCurve3d* KvGeEllipArc3dImpl::newPublicCopy() const {
  auto copied = std::make_unique<KvGeEllipArc3dImpl>(*this);
  KvGeCurve3d* wrapped = new KvGeEllipArc3d(copied.get());
  copied.release();
  return wrapped;
}

int32_t kvgeSolveQuadratic(double a, double b, double c, double roots[2]) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return -2;
  if (a == 0.0) {
    if (b == 0.0) return c == 0.0 ? -3 : -2;
    roots[0] = -c / b;
    return -1;
  }
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant == 0.0) {
    roots[0] = roots[1] = -b / (2.0 * a);
    return 1;
  }
  if (discriminant < 0.0) {
    roots[0] = -b * (0.5 / a);
    roots[1] = std::sqrt(4.0 * a * c - b * b) * (0.5 / a);
    return 0;
  }
  // q has the sign of b, so b + sqrt never cancels; the second root follows from the product.
  const double root = std::sqrt(discriminant);
  const double q = b >= 0.0 ? b + root : b - root;
  roots[0] = -q / (2.0 * a);
  roots[1] = c / (-q / 2.0);
  return 2;
}
