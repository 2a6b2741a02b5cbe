#include "KvGeEllipArc3dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeEllipArc3d.h"

namespace {

// Adaptive Gauss-Legendre integration of the speed |P'(t)|.
class ArcLengthIntegrator {
 public:
  ArcLengthIntegrator(const EllipImpl& arc, double tolerance) : arc_(arc), tol_(tolerance) {}

  double integrate(double from, double to) {
    run(from, 0.5 * (from + to), to, 0.0, 0);
    return total_ + corrections_;
  }

 private:
  static constexpr int32_t kMaxEvaluations = 500000;

  double speed(double t) const {
    KvGeVector3d r[2];
    arc_.evaluate(t, 1, r);
    return r[1].length();
  }

  // The 4-point rule over [a, b].
  double rule(double a, double b) const {
    const double width = b - a, middle = 0.5 * (a + b);
    const double inner = 0.169990521792427 * width, outer = 0.430568155797026 * width;
    return width * (0.326072577431272 * (speed(middle - inner) + speed(middle + inner)) +
                    0.173927422568727 * (speed(middle - outer) + speed(middle + outer)));
  }

  void run(double a, double b, double c, double previous, int depth) {
    if (depth >= 31 || evaluations_ >= kMaxEvaluations) throw KvError(eNotImplementedYet);
    evaluations_ += 8;
    const double divisions = std::ldexp(1.0, depth + 1);
    const double left = rule(a, b), right = rule(b, c);
    // The rule's error falls by 2^8 per halving: the difference estimates what is still missing.
    const double correction = (left + right - previous) / 256.0;
    total_ += left + right - previous;
    if (std::fabs(correction) <= tol_ * std::fabs(total_) / divisions) {
      corrections_ += correction;
      return;
    }
    if (depth + 1 >= 32) throw KvError(eNotImplementedYet);
    run(b, 0.5 * (b + c), c, right, depth + 1);
    run(a, 0.5 * (a + b), b, left, depth + 1);
  }

  const EllipImpl& arc_;
  double tol_;
  double total_ = 0.0;
  double corrections_ = 0.0;
  int32_t evaluations_ = 0;
};

}  // namespace

KvGeEllipArc3dImpl::KvGeEllipArc3dImpl(const KvGeCircArc3dImpl& arc) { assign(arc); }

KvGePoint3d KvGeEllipArc3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                               double& param, const KvGeParamInterval* range,
                                               const KvGeTolerance&) const {
  KvGeParamInterval r = range ? *range : interval();
  const double lower = r.boundedBelow ? r.lowerBound : startParam_;
  const double upper = r.boundedAbove ? r.upperBound : endParam_;
  const KvGeVector3d d = point - center_;
  const double angle =
      kvgeEllipseClosestAngle(d.dotProduct(majorAxis_), d.dotProduct(minorAxis_), majorRadius_,
                              minorRadius_, lower + paramToAngle_, upper + paramToAngle_);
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
  return ArcLengthIntegrator(*this, tol.equalVector).integrate(from, to);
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

KvGeCurve3d* KvGeEllipArc3dImpl::newPublicCopy() const {
  auto copied = std::make_unique<KvGeEllipArc3dImpl>(*this);
  KvGeCurve3d* wrapped = new KvGeEllipArc3d(copied.get());
  copied.release();
  return wrapped;
}
