#include "KvGeFrameExtents.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeSurface.h"

namespace {

// The height of a parameter of a cylinder or cone: the scale that turns u into a length along
// the axis (1 for other kinds).
double heightScale(const KvGeSurface& surface) {
  switch (surface.kind()) {
    case kCylinder:
      return static_cast<const KvGeCylinder&>(surface).uScale();
    case kEllipCylinder:
      return static_cast<const KvGeEllipCylinder&>(surface).uScaled(1.0);
    case kCone: {
      const KvGeCone& cone = static_cast<const KvGeCone&>(surface);
      double c = 0.0, s = 0.0;
      cone.halfAngleCosSin(c, s);
      return cone.uScale() * std::fabs(c);
    }
    case kEllipCone:
      return static_cast<const KvGeEllipCone&>(surface).uScaled(1.0);
    default:
      return 1.0;
  }
}

bool isHeightKind(int32_t kind) {
  return kind == kCylinder || kind == kCone || kind == kEllipCone || kind == kEllipCylinder;
}

// The heights of the two parameters, ascending, as a bounded interval.
KvGeParamInterval heightsOf(const KvGeSurface& surface, const KvGeParamInterval& params) {
  const double k = heightScale(surface);
  const double a = k * params.lowerBound, b = k * params.upperBound;
  return KvGeParamInterval(std::min(a, b), std::max(a, b), 1e-12);
}

// The box grown to hold p (an empty box becomes p).
void include(KvGePoint3d& lo, KvGePoint3d& hi, const KvGePoint3d& p) {
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
    lo = hi = p;
    return;
  }
  lo = KvGePoint3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
  hi = KvGePoint3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

}  // namespace

double kvgeSnapValue(double a, double b, double c, double d) {
  return std::fabs(a - c) <= d ? c : a + b;
}

void KvGeFrameExtents::setSurface(const KvGeSurface& surface) {
  frame.setToIdentity();
  boxMin = KvGePoint3d(1e20, 1e20, 1e20);
  boxMax = KvGePoint3d(-1e20, -1e20, -1e20);
  hasFrame = false;
  invalid = false;
  switch (surface.kind()) {
    case kPlanarEnt:
    case kPlane:
    case kBoundedPlane: {
      KvGePoint3d origin;
      KvGeVector3d u, v;
      static_cast<const KvGePlanarEnt&>(surface).getOriginAndAxes(origin, u, v);
      frame.makeFromOriginAndAxes(origin, u, v, u.cross(v));
      break;
    }
    case kCylinder: {
      const KvGeCylinder& c = static_cast<const KvGeCylinder&>(surface);
      frame.makeAxisFrame(c.axisOfSymmetry(), c.refAxis(), c.origin());
      break;
    }
    case kCone: {
      const KvGeCone& c = static_cast<const KvGeCone&>(surface);
      frame.makeAxisFrame(c.axisOfSymmetry(), c.refAxis(), c.baseCenter());
      break;
    }
    case kEllipCone: {
      const KvGeEllipCone& c = static_cast<const KvGeEllipCone&>(surface);
      frame.makeAxisFrame(c.axisOfSymmetry(), c.majorAxis(), c.center());
      break;
    }
    case kEllipCylinder: {
      const KvGeEllipCylinder& c = static_cast<const KvGeEllipCylinder&>(surface);
      frame.makeAxisFrame(c.axisOfSymmetry(), c.majorAxis(), c.origin());
      break;
    }
    default:
      invalid = true;
      return;
  }
  hasFrame = true;
}

bool KvGeFrameExtents::isEmpty() const {
  return boxMin.x > boxMax.x || boxMin.y > boxMax.y || boxMin.z > boxMax.z;
}

void KvGeFrameExtents::addPoints(const KvGePoint3d* points, int32_t count) {
  KvGeMatrix3d toFrame;
  if (!frame.invertAffine(toFrame, 1e-300)) {
    invalid = true;
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    include(boxMin, boxMax, toFrame * points[i]);
}

void KvGeFrameExtents::addPoint(const KvGePoint3d& point) { addPoints(&point, 1); }

void KvGeFrameExtents::addEntity(const KvGeCurve3d& curve) {
  KvGeExtents3d box;
  try {
    const KvGeParamInterval whole;
    // The surface is bounded by the curve itself, not by a bound of it.
    box = kvgeCurve3dTightExtents(curve, &whole, &frame);
  } catch (const KvError&) {
    invalid = true;
    return;
  }
  // The query's box is in frame coordinates already.
  if (!box.isValidExtents()) return;
  include(boxMin, boxMax, box.minPoint);
  include(boxMin, boxMax, box.maxPoint);
}

void KvGeFrameExtents::planeUvRange(const KvGePlanarEnt& plane, double fraction,
                                    KvGeParamInterval& u, KvGeParamInterval& v) const {
  u = KvGeParamInterval(0.0, 0.0, 1e-12);
  v = KvGeParamInterval(0.0, 0.0, 1e-12);
  if (invalid || isEmpty()) return;
  const KvGePoint2d pa = plane.paramOf(frame * boxMin), pb = plane.paramOf(frame * boxMax);
  for (int32_t d = 0; d < 2; ++d) {
    const double x = d == 0 ? pa.x : pa.y, y = d == 0 ? pb.x : pb.y;
    const double lo = std::min(x, y), hi = std::max(x, y), o = fraction * (hi - lo);
    (d == 0 ? u : v) = KvGeParamInterval(lo - o, hi + o, 1e-12);
  }
}

KvGeParamInterval KvGeFrameExtents::heightRange(const KvGeSurface& surface, double fraction) const {
  const int32_t kind = surface.kind();
  if (invalid || isEmpty() || !isHeightKind(kind)) return KvGeParamInterval(0.0, 0.0, 1e-12);
  const double z0 = boxMin.z, z1 = boxMax.z, o = fraction * (z1 - z0);
  double lower = z0 - o, upper = z1 + o;
  if (kind == kCone || kind == kEllipCone) {
    const double apex = kind == kCone ? static_cast<const KvGeCone&>(surface).apexParam()
                                      : static_cast<const KvGeEllipCone&>(surface).apexParam();
    const double h = heightScale(surface) * apex;
    lower = kvgeSnapValue(z0, -o, h, o);
    upper = kvgeSnapValue(z1, o, h, o);
  }
  return kvgeHeightRangeToParamRange(surface, KvGeParamInterval(lower, upper, 1e-12));
}

void KvGeFrameExtents::boundSurface(KvGeSurface& surface, double fraction) const {
  const int32_t kind = surface.kind();
  if (kind == kPlanarEnt || kind == kPlane || kind == kBoundedPlane) {
    KvGeParamInterval u, v;
    planeUvRange(static_cast<const KvGePlanarEnt&>(surface), fraction, u, v);
    surface.setEnvelope(u, v);
  } else if (isHeightKind(kind)) {
    kvgeSetSurfaceHeight(surface, heightRange(surface, fraction));
  }
}

KvGeParamInterval kvgeHeightRangeToParamRange(const KvGeSurface& surface,
                                              const KvGeParamInterval& heights) {
  if (!isHeightKind(surface.kind())) return heights;
  const double k = heightScale(surface);
  KvGeParamInterval params = heights;
  if (heights.boundedBelow) params.lowerBound = heights.lowerBound / k;
  if (heights.boundedAbove) params.upperBound = heights.upperBound / k;
  if (k < 0) {
    std::swap(params.lowerBound, params.upperBound);
    std::swap(params.boundedBelow, params.boundedAbove);
  }
  return params;
}

void kvgeSetCylinderHeight(KvGeCylinder& cylinder, const KvGeParamInterval& params) {
  cylinder.setHeightRange(heightsOf(cylinder, params));
}
void kvgeSetConeHeight(KvGeCone& cone, const KvGeParamInterval& params) {
  cone.setHeightRange(heightsOf(cone, params));
}
void kvgeSetEllipConeHeight(KvGeEllipCone& cone, const KvGeParamInterval& params) {
  cone.setHeightRange(heightsOf(cone, params));
}
void kvgeSetEllipCylinderHeight(KvGeEllipCylinder& cylinder, const KvGeParamInterval& params) {
  cylinder.setHeightRange(heightsOf(cylinder, params));
}

void kvgeSetSurfaceHeight(KvGeSurface& surface, const KvGeParamInterval& params) {
  switch (surface.kind()) {
    case kCylinder:
      kvgeSetCylinderHeight(static_cast<KvGeCylinder&>(surface), params);
      break;
    case kCone:
      kvgeSetConeHeight(static_cast<KvGeCone&>(surface), params);
      break;
    case kEllipCone:
      kvgeSetEllipConeHeight(static_cast<KvGeEllipCone&>(surface), params);
      break;
    case kEllipCylinder:
      kvgeSetEllipCylinderHeight(static_cast<KvGeEllipCylinder&>(surface), params);
      break;
    default:
      break;
  }
}
