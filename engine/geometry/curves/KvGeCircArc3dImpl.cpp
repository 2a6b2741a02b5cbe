#include "KvGeCircArc3dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3dImpl.h"

KvGeCircArc3dImpl::KvGeCircArc3dImpl(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                     const KvGePoint3d& p3) {
  int32_t status = KvGe::kOk;
  set(p1, p2, p3, status);
  if (status == KvGe::kOk) return;
  KvGeVector3d h = p1 - p3;
  if (h.length() <= 1e-10) h = p1 - p2;
  if (h.length() <= 1e-10) return;
  h *= 0.5;
  set(p1 - h, h.anyPerpendicular(), h, h.length(), 0.0, std::numbers::pi, false);
}

KvGePoint3d KvGeCircArc3dImpl::closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                              double& param, const KvGeParamInterval* range,
                                              const KvGeTolerance& tol) const {
  param = EllipImpl::paramOf(owner, point, range, tol);
  return evalPoint(param);
}

double KvGeCircArc3dImpl::length(double from, double to, const KvGeTolerance&) const {
  return (to - from) * minorRadius_;
}

double KvGeCircArc3dImpl::paramAtLength(double datum, double length, bool forward,
                                        const KvGeTolerance&) const {
  return forward ? datum + length / minorRadius_ : datum - length / minorRadius_;
}

void KvGeCircArc3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                           KvArray<KvGePoint3d>& points,
                                           KvArray<double>* params) const {
  if (!std::isfinite(from) || !std::isfinite(to) || std::isnan(approxEps))
    return kvgeErrorHandler(eInvalidInput);
  const double r = minorRadius_;
  int64_t n = 0;
  double step = to - from;
  if (r != 0.0) {
    const double count = std::ceil(std::fabs(to - from) / kvgeArcAngleStep(approxEps / r));
    // The template's cap: a deviation far below the rounding of the radius, or a span of many
    // turns, would otherwise ask for more points than memory holds.
    n = count < 1500.0 ? int64_t(count) : int64_t(1500);
    if (n != 0) step = (to - from) / double(n);
  }
  kvgeAppendArcSamples(center_, majorAxis_ * r, minorAxis_ * r, from, paramToAngle_, step, n,
                       points, params);
}

double KvGeCircArc3dImpl::angularParamOf(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  const KvGeVector3d n = normal();
  const KvGeVector3d d = point - center_;
  const KvGeVector3d v = d - n * n.dotProduct(d);
  if (v.length() <= tol.equalVector) return 0.0;
  const double a = majorAxis_.angleAroundReference(v, n);
  return kvgeShiftIntoPeriod(startParam_, endParam_, a - paramToAngle_, kvgeTwoPi);
}

void KvGeCircArc3dImpl::setAxes(const KvGeVector3d& normal, const KvGeVector3d& refVec) {
  EllipImpl::setAxes(refVec, normal.cross(refVec));
}

KvGeCircArc3dImpl& KvGeCircArc3dImpl::set(const KvGePoint3d& center, const KvGeVector3d& normal,
                                          double radius, bool keepSign) {
  center_ = center;
  KvGeVector3d n = normal;
  if (n.normalizeGetLength(1e-12) == 0.0) {
    majorAxis_ = minorAxis_ = KvGeVector3d();
  } else {
    majorAxis_ = n.anyPerpendicular();
    minorAxis_ = n.cross(majorAxis_);
  }
  minorRadius_ = keepSign ? radius : std::fabs(radius);
  paramToAngle_ = startParam_ = 0.0;
  endParam_ = kvgeTwoPi;
  return *this;
}

KvGeCircArc3dImpl& KvGeCircArc3dImpl::set(const KvGePoint3d& center, const KvGeVector3d& normal,
                                          const KvGeVector3d& refVec, double radius,
                                          double startAngle, double endAngle, bool keepSign) {
  EllipImpl::set(center, refVec, normal.cross(refVec), radius, radius, startAngle, endAngle,
                 keepSign);
  return *this;
}

KvGeCircArc3dImpl& KvGeCircArc3dImpl::set(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3, int32_t& status) {
  KvGeVector3d n = (p2 - p1).cross(p3 - p2);
  if (n.length() <= 1e-10) {
    status = KvGe::kLinearlyDependentPoints;
    return *this;
  }
  n.normalizeGetLength(0.0);
  // The circumcentre of the triangle: a + (|u|^2 (v x w) + |v|^2 (w x u)) / (2 |w|^2).
  const KvGeVector3d u = p2 - p1, v = p3 - p1, w = u.cross(v);
  const KvGePoint3d center =
      p1 + (v.cross(w) * u.lengthSqrd() + w.cross(u) * v.lengthSqrd()) * (0.5 / w.lengthSqrd());
  const KvGeVector3d refVec = p1 - center;
  const double end = refVec.angleAroundReference(p3 - center, n);
  set(center, n, refVec, refVec.length(), 0.0, end, false);
  status = KvGe::kOk;
  return *this;
}

KvGeCurve3d* KvGeCircArc3dImpl::newPublicCopy() const {
  auto copied = std::make_unique<KvGeCircArc3dImpl>(*this);
  KvGeCurve3d* wrapped = new KvGeCircArc3d(copied.get());
  copied.release();
  return wrapped;
}

bool KvGeCircArc3dImpl::intersectWithLine(const KvGeLinearEnt3dImpl& line, int32_t& count,
                                          KvGePoint3d& p1, KvGePoint3d& p2,
                                          const KvGeTolerance& tol) const {
  count = 0;
  KvGeVector3d d = line.direction(), n = normal();
  if (d.normalizeGetLength(1e-300) == 0.0 || n.normalizeGetLength(1e-300) == 0.0) return false;
  const KvGePoint3d& o = line.originPoint();
  KvGePoint3d candidates[2];
  int found = 0;
  const double e = n.dotProduct(d);
  if (std::fabs(e) > tol.equalVector) {
    const KvGePoint3d x = o + d * ((center_ - o).dotProduct(n) / e);
    if (std::fabs(x.distanceTo(center_) - minorRadius_) <= tol.equalPoint) candidates[found++] = x;
  } else if (std::fabs((o - center_).dotProduct(n)) <= tol.equalPoint) {
    const KvGePoint3d foot = o + d * (center_ - o).dotProduct(d);
    const double offCentre = foot.distanceTo(center_);
    if (offCentre <= minorRadius_ + tol.equalPoint) {
      const double half =
          std::sqrt(std::max(0.0, minorRadius_ * minorRadius_ - offCentre * offCentre));
      if (half <= tol.equalPoint) {
        candidates[found++] = foot;
      } else {
        // The point further along the line's direction comes first.
        candidates[found++] = foot + d * half;
        candidates[found++] = foot - d * half;
      }
    }
  }
  KvGePoint3d* outputs[2] = {&p1, &p2};
  for (int i = 0; i < found; ++i) {
    if (!isOnArc(candidates[i], tol) || !line.containsPoint(candidates[i], tol)) continue;
    *outputs[count++] = candidates[i];
  }
  return count != 0;
}

KvGeCircArc3dImpl& KvGeCircArc3dImpl::joinWith(const KvGeCircArc3dImpl& other,
                                               const KvGeTolerance& tol) {
  const KvGePoint3d ps = evalPoint(startParam_), pe = evalPoint(endParam_);
  const KvGePoint3d qs = other.evalPoint(other.startParam_), qe = other.evalPoint(other.endParam_);
  KvGe::ErrorCondition status = KvGe::kOk;
  const bool follows = center_.isEqualTo(other.center_, tol) &&
                       normal().sameDirectionWithin(other.normal(), tol, status) &&
                       std::fabs(radius() - other.radius()) <= tol.equalVector &&
                       pe.isEqualTo(qs, tol);
  if (!follows) {
    kvgeErrorHandler(eInvalidInput);
    return *this;
  }
  if (!ps.isEqualTo(qe, tol) && !isClosedLoop(tol)) {
    const bool overlaps =
        (isOnArc(qe, tol) && !qe.isEqualTo(pe)) || (other.isOnArc(ps, tol) && !ps.isEqualTo(qs));
    if (overlaps) {
      kvgeErrorHandler(eInvalidInput);
      return *this;
    }
  }
  const double a = paramToAngle_ + startParam_;
  double b = endAngle() + (other.endAngle() - other.startAngle());
  if (b - a > tol.equalVector + kvgeTwoPi) b = a + kvgeTwoPi;
  b = kvgeNextAngleAtOrAfter(a, b);
  startParam_ = a - paramToAngle_;
  endParam_ = b - paramToAngle_;
  return *this;
}
