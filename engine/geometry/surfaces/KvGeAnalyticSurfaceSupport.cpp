#include "KvGeAnalyticSurfaceSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvRxObject.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeAngle.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTolerance.h"

namespace {

// An error carrying a geometry routine's own text under a given code.
class KvGeTextErrorContext : public KvErrorContext {
 public:
  KvGeTextErrorContext(KvResult code, const char* text) : code_(code), text_(text) {}
  KvString messageText() const override {
    KvString text;
    text = text_;
    return text;
  }
  KvResult resultCode() const override { return code_; }

 private:
  KvResult code_;
  const char* text_;
};

}  // namespace

void kvgeRaiseWithText(KvResult code, const char* text) {
  throw KvError(KvRxObjectImpl<KvGeTextErrorContext>::createObject(code, text));
}

bool kvgeCheckSurfaceParams(const KvGePoint2d& uv) {
  if (kvgeIsSaneValue(uv.x) && kvgeIsSaneValue(uv.y)) return true;
  kvgeErrorHandler(eInvalidInput);
  return false;
}

bool kvgeCheckQueryPoint(const KvGePoint3d& point) {
  if (kvgeIsSaneValue(point.x) && kvgeIsSaneValue(point.y) && kvgeIsSaneValue(point.z))
    return true;
  kvgeErrorHandler(eInvalidInput);
  return false;
}

void kvgeOrderAngleRange(double a, double b, double limit, double fallbackLower,
                         double fallbackUpper, double& lower, double& upper) {
  if (b < a) std::swap(a, b);
  if (b - a > limit) {
    lower = fallbackLower;
    upper = fallbackUpper;
  } else {
    lower = a;
    upper = b;
  }
}

int32_t kvgeArcExtremeAngles(const KvGeVector3d& x, const KvGeVector3d& y, double lower,
                             double upper, double* angles, int32_t room,
                             const KvGeMatrix3d* matrix) {
  if (room < 8 || !angles) return 0;
  KvGeVector3d mx = x, my = y;
  if (matrix) {
    mx.applyMatrix(*matrix);
    my.applyMatrix(*matrix);
  }
  int32_t count = 0;
  angles[count++] = lower;
  angles[count++] = upper;
  if (!(upper >= lower) || !std::isfinite(lower) || !std::isfinite(upper)) return count;
  for (int k = 0; k < 3; ++k) {
    if (mx[k] == 0.0 && my[k] == 0.0) continue;
    const double base = std::atan2(my[k], mx[k]);
    for (const double candidate : {base, base + std::numbers::pi}) {
      const double t = kvgeShiftIntoPeriod(lower, upper, candidate, kvgeTwoPi);
      if (t < lower || t > upper) continue;
      if (std::find(angles, angles + count, t) != angles + count) continue;
      if (count < room) angles[count++] = t;
    }
  }
  return count;
}

KvGePoint3d kvgeEllipsePoint(const KvGePoint3d& centre, const KvGeVector3d& x,
                             const KvGeVector3d& y, double a, double b, double t) {
  return centre + x * (a * std::cos(t)) + y * (b * std::sin(t));
}

void kvgeArcExtents(KvGeExtents3d& extents, const KvGePoint3d& centre, const KvGeVector3d& a1,
                    const KvGeVector3d& a2, double r1, double r2, double start, double end,
                    const KvGeMatrix3d* matrix) {
  KvGePoint3d c = centre;
  KvGeVector3d x = a1 * r1, y = a2 * r2;
  if (matrix) {
    c.applyMatrix(*matrix);
    x.applyMatrix(*matrix);
    y.applyMatrix(*matrix);
  }
  // The radii are folded into the axes, so the extremes are those of cos t x + sin t y.
  double angles[8];
  const int32_t count = kvgeArcExtremeAngles(x, y, start, end, angles, 8, nullptr);
  for (int32_t i = 0; i < count; ++i) extents.include(kvgeEllipsePoint(c, x, y, 1.0, 1.0, angles[i]));
}

KvGeCurve3d* kvgeIsoLineBounded(const KvGeSurfaceImpl& surface, bool isU, double p,
                                const KvGeParamInterval& range) {
  return KvGePlanarEntImpl::makeIsoCurveAt(surface, isU, p, range);
}

KvGeCurve3d* kvgeIsoLineUnbounded(const KvGeSurfaceImpl& surface, bool isU, double p) {
  return KvGePlanarEntImpl::makeIsoCurveAt(surface, isU, p, KvGeParamInterval());
}

KvGeParamInterval kvgeTorusTubeRange(double majorRadius, double minorRadius, double t) {
  const double m = std::fabs(minorRadius);
  if (m + t <= majorRadius || minorRadius == 0.0) return KvGeParamInterval();
  constexpr double kPi = std::numbers::pi;
  if (std::fabs(majorRadius - m) < t) return KvGeParamInterval(-kPi, kPi, t);
  const double g = std::acos(std::min(1.0, std::fabs(majorRadius / minorRadius)));
  if (majorRadius <= 0.0) return KvGeParamInterval(-g, g, t);
  return KvGeParamInterval(g - kPi, kPi - g, t);
}

double kvgeArcClosestAngle(const KvGeVector3d& d, const KvGeVector3d& x, const KvGeVector3d& y,
                           double radius, const KvGeParamInterval& range) {
  const double lower = range.boundedBelow ? range.lowerBound : -std::numbers::pi;
  const double upper = range.boundedAbove ? range.upperBound : std::numbers::pi;
  const double px = d.dotProduct(x), py = d.dotProduct(y);
  const double angle = kvgeShiftIntoPeriod(lower, upper, std::atan2(py, px), kvgeTwoPi);
  if (angle >= lower - range.tolerance && angle <= upper + range.tolerance) return angle;
  const auto distance2 = [&](double t) {
    const double ex = px - radius * std::cos(t), ey = py - radius * std::sin(t);
    return ex * ex + ey * ey;
  };
  return distance2(upper) <= distance2(lower) ? upper : lower;
}

// --- KvGeAnalyticSurfaceImpl ------------------------------------------------------------------

KvGeEntity3dImpl& KvGeAnalyticSurfaceImpl::moveBy(const KvGeVector3d& v) {
  return transformBy(KvGeMatrix3d::translationMatrix(v));
}

KvGeEntity3dImpl& KvGeAnalyticSurfaceImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                       const KvGePoint3d& center) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, center));
}

KvGeEntity3dImpl& KvGeAnalyticSurfaceImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGeAnalyticSurfaceImpl::scaleAbout(double factor, const KvGePoint3d& center) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, center));
}
