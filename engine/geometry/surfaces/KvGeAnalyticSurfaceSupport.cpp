#include "KvGeAnalyticSurfaceSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "KvError.h"
#include "KvRxObject.h"
#include "KvGeAnalyticSurfaceImpl.h"
#include "KvGeAngle.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTolerance.h"
#include "KvGeTorus.h"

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

void kvgeCurveDerivatives(const KvGeCurve3d& curve, double t, int32_t order, KvGeVector3d* out) {
  if (order > 3) {
    if (const KvGeCurve3dImpl* impl = curve.implOfKind<KvGeCurve3dImpl>(curve.kind())) {
      impl->evaluate(t, order, out);
      return;
    }
  }
  out[0] = curve.evaluate(t, order, out + 1).asVector();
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
      // Over a range wider than a turn this takes the lowest representative, not the highest:
      // the same point, found in one step however far the range reaches.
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
  const KvGeExtents3d box = kvgeEllipticalArcExtents3d(centre, a1, a2, r1, r2, start, end, matrix);
  extents.include(box.minPoint);
  extents.include(box.maxPoint);
}

KvGeExtents3d kvgeEllipticalArcExtents3d(const KvGePoint3d& centre, const KvGeVector3d& major,
                                         const KvGeVector3d& minor, double r1, double r2,
                                         double start, double end, const KvGeMatrix3d* matrix) {
  KvGePoint3d c = centre;
  KvGeVector3d m = major, n = minor;
  if (matrix) {
    c.applyMatrix(*matrix);
    m.applyMatrix(*matrix);
    n.applyMatrix(*matrix);
  }
  KvGeExtents3d box;
  box.include(kvgeEllipsePoint(c, m, n, r1, r2, start));
  box.include(kvgeEllipsePoint(c, m, n, r1, r2, end));
  if (!(end >= start) || !std::isfinite(start) || !std::isfinite(end)) return box;
  const double sa = std::sin(start), ca = std::cos(start);
  const double sb = std::sin(end), cb = std::cos(end);
  for (int k = 0; k < 3; ++k) {
    const double mk = m[k], nk = n[k];
    if (mk == 0.0 && nk == 0.0) continue;
    // Within half a turn the rate's zeros lie half a turn apart: the same sign at both ends
    // leaves no turn inside.
    const double rateA = -r1 * mk * sa + r2 * nk * ca;
    const double rateB = -r1 * mk * sb + r2 * nk * cb;
    if (end - start <= std::numbers::pi &&
        ((rateA >= 0.0 && rateB >= 0.0) || (rateA <= 0.0 && rateB <= 0.0)))
      continue;
    const double phi = std::atan2(r2 * nk, r1 * mk);
    for (const double candidate : {phi, phi + std::numbers::pi}) {
      const double t = kvgeShiftIntoPeriod(start, end, candidate, kvgeTwoPi);
      if (t >= start && t <= end) box.include(kvgeEllipsePoint(c, m, n, r1, r2, t));
    }
  }
  return box;
}

KvGeExtents2d kvgeEllipticalArcExtents2d(const KvGePoint2d& centre, const KvGeVector2d& major,
                                         const KvGeVector2d& minor, double r1, double r2,
                                         double start, double end, const KvGeMatrix2d* matrix) {
  KvGeMatrix3d embedded;
  if (matrix) {
    KvGePoint2d origin;
    KvGeVector2d x, y;
    matrix->getOriginAndAxes(origin, x, y);
    embedded.entry[0][0] = x.x;
    embedded.entry[1][0] = x.y;
    embedded.entry[0][1] = y.x;
    embedded.entry[1][1] = y.y;
    embedded.entry[0][3] = origin.x;
    embedded.entry[1][3] = origin.y;
  }
  const KvGeExtents3d box = kvgeEllipticalArcExtents3d(
      KvGePoint3d(centre.x, centre.y, 0.0), KvGeVector3d(major.x, major.y, 0.0),
      KvGeVector3d(minor.x, minor.y, 0.0), r1, r2, start, end, matrix ? &embedded : nullptr);
  return KvGeExtents2d(KvGePoint2d(box.minPoint.x, box.minPoint.y),
                       KvGePoint2d(box.maxPoint.x, box.maxPoint.y));
}

bool kvgeSurfacePatchExtremeParams(const KvGeSurface* surface, const KvGeUvBox& box,
                                   KvGePoint2d* params, int32_t room, int32_t& count,
                                   const KvGeMatrix3d* matrix) {
  count = 0;
  if (!surface) return false;
  switch (surface->kind()) {
    case kPlane: case kBoundedPlane: case kCylinder: case kCone: case kEllipCone:
    case kEllipCylinder:
      return true;
    default:
      break;
  }
  if (room < 64 || !params) return false;
  KvGeVector3d ref, axis;
  bool flip = false;
  if (surface->kind() == kSphere) {
    const auto& sphere = static_cast<const KvGeSphere&>(*surface);
    ref = sphere.refAxis();
    axis = sphere.northAxis();
    flip = sphere.radius() < 0.0;
  } else if (surface->kind() == kTorus) {
    const auto& torus = static_cast<const KvGeTorus&>(*surface);
    ref = torus.refAxis();
    axis = torus.axisOfSymmetry();
    flip = torus.majorRadius() < 0.0 &&
           std::fabs(torus.majorRadius()) < torus.minorRadius() + 1e-10;
  } else {
    return false;
  }
  // Longitudes where a coordinate of the circle around the axis turns, then on each such
  // meridian the latitudes where it turns: 8 x 8 pairs at most.
  const KvGeVector3d across = axis.cross(ref);
  double longitudes[8], latitudes[8];
  const int32_t nv = kvgeArcExtremeAngles(ref, across, box.v.lowerBound, box.v.upperBound,
                                          longitudes, 8, matrix);
  for (int32_t i = 0; i < nv; ++i) {
    KvGeVector3d meridian = ref * std::cos(longitudes[i]) + across * std::sin(longitudes[i]);
    if (flip) meridian = -meridian;
    const int32_t nu = kvgeArcExtremeAngles(meridian, axis, box.u.lowerBound, box.u.upperBound,
                                            latitudes, 8, matrix);
    for (int32_t j = 0; j < nu && count < room; ++j)
      params[count++] = KvGePoint2d(latitudes[j], longitudes[i]);
  }
  return true;
}

KvGeCurve3d* kvgeIsoLineBounded(const KvGeSurfaceImpl& surface, bool isU, double p,
                                const KvGeParamInterval& range) {
  return KvGePlanarEntImpl::makeIsoCurveAt(surface, isU, p, range);
}

KvGeCurve3d* kvgeIsoLineUnbounded(const KvGeSurfaceImpl& surface, bool isU, double p) {
  return KvGePlanarEntImpl::makeIsoCurveAt(surface, isU, p, KvGeParamInterval());
}

void kvgeTransformAxialHeight(KvGeParamInterval& height, double scale, bool mirror) {
  height.lowerBound *= scale;
  height.upperBound *= scale;
  if (!mirror) return;
  height.lowerBound = -height.lowerBound;
  height.upperBound = -height.upperBound;
  if (height.boundedBelow != height.boundedAbove) {
    std::swap(height.lowerBound, height.upperBound);
    std::swap(height.boundedBelow, height.boundedAbove);
  }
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
