// The closed-form and reduction cases of the curve/surface intersector: lines and circular arcs
// against planes, spheres, cylinders, cones, tori and extruded surfaces. The cases hand points
// and curve ranges to the recording services, which apply the range, face and duplicate tests.
#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeConicPrimitives.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExtrusionClassifier.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersection.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

bool isLinearKind(int32_t kind) { return kind == kLine3d || kind == kLineSeg3d || kind == kRay3d; }

// Closed forms square and multiply their data: anything not finite, or large enough to
// overflow there, is refused before it can make NaN points or pass a test by accident.
void requireTame(bool tame) {
  if (!tame)
    throw KvError(eInvalidInput, "Curve-surface intersector: geometry is not finite or too large");
}

// Unit vectors a and b.
bool nearlyParallel(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  return a.cross(b).length() <= tol;
}
bool nearlyPerpendicular(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  return std::fabs(a.dotProduct(b)) <= tol;
}

KvGeVector3d unitOf(const KvGeVector3d& v) {
  const double length = v.length();
  return length > 0.0 ? v * (1.0 / length) : v;
}

}  // namespace

bool KvGeGeometryIntersector::dispatchAnalyticCases() {
  if (!analyticCases_) return false;
  const int32_t curveKind = curve_->kind();
  const int32_t surfaceKind = surface_->kind();
  if (isLinearKind(curveKind)) {
    switch (surfaceKind) {
      case kPlane:
      case kBoundedPlane:
        if (intersectLinePlane()) return true;
        break;
      case kSphere:
        if (intersectLineSphere()) return true;
        break;
      case kCone:
        if (intersectLineCone()) return true;
        break;
      case kCylinder:
        if (intersectLineCylinder()) return true;
        break;
      case kTorus:
        if (intersectLineTorus()) return true;
        break;
      default:
        break;
    }
    // Revolved (83) and ruled (84) surfaces have no name in the kind table.
    if (surfaceKind == kCylinder || surfaceKind == kNurbSurface || surfaceKind == kEllipCylinder ||
        surfaceKind == 83 || surfaceKind == 84)
      return intersectLineExtrusion();
    return false;
  }
  if (curveKind == kCircArc3d) {
    switch (surfaceKind) {
      case kPlane:
      case kBoundedPlane:
        return intersectCirclePlane();
      case kSphere:
        return intersectCircleSphere();
      case kCone:
        return intersectCircleCone();
      case kCylinder:
        return intersectCircleCylinder();
      case kTorus:
        return intersectCircleTorus();
      default:
        return false;
    }
  }
  return false;
}

void KvGeGeometryIntersector::lineAgainstPlane(const KvGePoint3d& origin,
                                               const KvGeVector3d& normal) {
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  const KvGePoint3d o = line.originPoint();
  KvGeVector3d d = line.unitDirection();
  requireTame(kvgeIsTame(o) && kvgeIsTame(d) && kvgeIsTame(origin) && kvgeIsTame(normal));
  const double tolP = tolerance_.equalPoint;
  const double length = d.length();
  if (length > tolP) {
    d = d * (1.0 / length);
    bool inPlane = false;
    KvGePoint3d point;
    if (kvgeIntersectLinePlane(origin, normal, o, d, KvGeTolerance{tolP, tolP}, inPlane, point)) {
      if (inPlane)
        addOverlapResult(curveRange_);
      else
        addPointResult(point);
    }
    return;
  }
  if (kvgeIsPointOnPlane(o, origin, unitOf(normal), tolP)) addPointResult(o);
}

bool KvGeGeometryIntersector::intersectLinePlane() {
  const auto& plane = static_cast<const KvGePlanarEnt&>(*surface_);
  lineAgainstPlane(plane.originPoint(), plane.unitNormal());
  return true;
}

bool KvGeGeometryIntersector::intersectLineSphere() {
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  const auto& sphere = static_cast<const KvGeSphere&>(*surface_);
  const KvGePoint3d o = line.originPoint();
  const KvGeVector3d d = line.unitDirection();
  const KvGePoint3d c = sphere.center();
  const double r = sphere.radius();
  requireTame(kvgeIsTame(o) && kvgeIsTame(d) && kvgeIsTame(c) && kvgeIsTame(r));
  const double tolP = tolerance_.equalPoint;
  const KvGeVector3d v = o - c;
  const double dv = d.dotProduct(v);
  // A squared length against a length: lines missing by less than sqrt(tolP) count as tangent.
  const double e = dv * dv - (v.lengthSqrd() - r * r);
  if (e <= -tolP) return true;
  if (e > tolP) {
    const double s = std::sqrt(e);
    addPointResult(o + d * (s - dv));
    addPointResult(o + d * (-dv - s));
    return true;
  }
  addPointResult(o - d * dv);
  return true;
}

bool KvGeGeometryIntersector::intersectLineCylinder() {
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  const auto& cylinder = static_cast<const KvGeCylinder&>(*surface_);
  KvGePoint3d points[2];
  int32_t count = 0;
  bool onCylinder = false;
  if (!kvgeIntersectLineCylinder(line.originPoint(), line.unitDirection(), cylinder.origin(),
                                 cylinder.axisOfSymmetry(), cylinder.radius(), tolerance_, points,
                                 count, onCylinder))
    return false;
  if (onCylinder) addOverlapResult(curveRange_);
  for (int32_t i = 0; i < std::min(count, int32_t(2)); ++i)
    addPointResult(points[i]);
  return true;
}

bool KvGeGeometryIntersector::intersectLineCone() {
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  const auto& cone = static_cast<const KvGeCone&>(*surface_);
  double cosAngle = 0.0, sinAngle = 0.0;
  // A cone that narrows along its axis has its apex beyond the base: the primitive finds that
  // apex from a negative sine.
  cone.halfAngleCosSinAlongAxis(cosAngle, sinAngle);
  const KvGeVector3d axis = cone.axisOfSymmetry();
  const KvGeVector3d ref = cone.refAxis();
  KvGePoint3d points[2];
  int32_t count = 0;
  bool onCone = false;
  // A primitive that cannot decide (data it refuses) says nothing about the intersection: the
  // case is undecided, not empty.
  if (!kvgeIntersectLineCone(line.originPoint(), line.unitDirection(), cone.baseCenter(), axis, ref,
                             axis.cross(ref), cone.baseRadius(), cosAngle, sinAngle, tolerance_,
                             points, count, onCone))
    return false;
  if (onCone) {
    addOverlapResult(curveRange_);
    return true;
  }
  for (int32_t i = 0; i < std::min(count, int32_t(2)); ++i)
    addPointResult(points[i]);
  return true;
}

bool KvGeGeometryIntersector::intersectLineTorus() {
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  const auto& torus = static_cast<const KvGeTorus&>(*surface_);
  const KvGeVector3d axis = torus.axisOfSymmetry();
  const KvGeVector3d ref = torus.refAxis();
  KvGePoint3d points[4];
  int32_t count = 0;
  // The primitive refuses non-finite data and a zero direction: undecided rather than empty.
  if (!kvgeIntersectLineTorus(line.originPoint(), line.unitDirection(), torus.center(), ref,
                              axis.cross(ref), axis, torus.majorRadius(), torus.minorRadius(),
                              points, count))
    return false;
  for (int32_t i = 0; i < std::min(count, int32_t(4)); ++i)
    addPointResult(points[i]);
  return true;
}

bool KvGeGeometryIntersector::intersectLineExtrusion() {
  if (!kvgeIsSaneRange(uRange_) || !kvgeIsSaneRange(vRange_)) return false;
  KvGeUvBox box;
  box.u.set(uRange_.lowerBound, uRange_.upperBound);
  box.v.set(vRange_.lowerBound, vRange_.upperBound);
  KvGeVector3d direction;
  KvGePoint3d point;
  std::unique_ptr<KvGeCurve3d> profile;
  bool normalSection = true;
  const int32_t code =
      kvgeClassifyExtrusion(*surface_, box, direction, point, &profile, normalSection, tolerance_);
  if (code == kvgeNotExtruded || code < 0) return false;
  if (code == kvgePlanar) {
    lineAgainstPlane(point, direction);
    return true;
  }
  if (!profile) return false;
  requireTame(kvgeIsTame(direction) && direction.length() > 0.0);
  const KvGeVector3d e = unitOf(direction);
  KvGePlane profilePlane;
  const bool planar = profile->liesInPlane(profilePlane, tolerance_);
  if (planar && nearlyPerpendicular(unitOf(profilePlane.unitNormal()), e, tolerance_.equalVector)) {
    // The profile's plane contains the sweep direction: the whole surface lies in that plane.
    lineAgainstPlane(profilePlane.originPoint(), profilePlane.unitNormal());
    return true;
  }
  const KvGePlane plane = planar ? profilePlane : KvGePlane();
  const std::unique_ptr<KvGeEntity3d> projected(curve_->projectOnPlane(plane, e, tolerance_));
  // A projection the kernel cannot make (the sweep lies in the plane) leaves the case undecided.
  if (!projected) return false;
  const auto& line = static_cast<const KvGeLinearEnt3d&>(*curve_);
  if (!isLinearKind(projected->kind())) {
    // The line runs along the sweep and projects to a point: it lies on the surface or misses.
    // Where that point cannot be found in the plane the case is undecided, not empty.
    KvGePoint3d onPlane;
    bool parallel = false;
    if (!kvgeIntersectLinePlane(plane.originPoint(), unitOf(plane.unitNormal()), line.originPoint(),
                                e, tolerance_, parallel, onPlane) ||
        parallel)
      return false;
    double param = 0.0;
    if (profile->isOn(onPlane, param, tolerance_)) addOverlapResult(curveRange_);
    return true;
  }
  const auto* projectedCurve = static_cast<const KvGeCurve3d*>(projected.get());
  KvGeCurvePairIntersector pair;
  pair.setTolerance(tolerance_);
  pair.setGenericAlgorithm(true);
  pair.setAnalyticCases(true);
  pair.setCurve(0, profile.get(), KvGeRange{-1e100, 1e100}, false);
  pair.setCurve(1, projectedCurve, KvGeRange{-1e100, 1e100}, false);
  if (!pair.run()) return false;
  const KvGeVector3d d = unitOf(line.unitDirection());
  for (const KvGeCurvesIntersection& r : pair.results()) {
    if (r.isOverlap) {
      addOverlapResult(curveRange_);
      continue;
    }
    const KvGePoint3d onProjection = projectedCurve->evalPoint(r.param1);
    bool parallel = false;
    KvGePoint3d point3d;
    if (kvgeIntersectLines(onProjection, e, line.originPoint(), d, tolerance_, parallel, point3d) &&
        !parallel)
      addPointResult(point3d);
  }
  return true;
}

bool KvGeGeometryIntersector::intersectCirclePlane() {
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve_);
  const auto& plane = static_cast<const KvGePlanarEnt&>(*surface_);
  requireTame(kvgeIsTame(arc.center()) && kvgeIsTame(arc.normal()) && kvgeIsTame(arc.radius()) &&
              kvgeIsTame(plane.originPoint()) && kvgeIsTame(plane.unitNormal()));
  KvGePoint3d points[2];
  int32_t count = 0;
  bool inPlane = false;
  if (!kvgeIntersectPlaneCircle(plane.originPoint(), plane.unitNormal(), arc.center(), arc.normal(),
                                arc.radius(), tolerance_, inPlane, points, count))
    return true;
  if (inPlane) {
    addOverlapResult(curveRange_);
    return true;
  }
  for (int32_t i = 0; i < std::min(count, int32_t(2)); ++i)
    addPointResult(points[i]);
  return true;
}

bool KvGeGeometryIntersector::intersectCircleBySection(int32_t quadric) {
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve_);
  const KvGePoint3d centre = arc.center();
  const KvGeVector3d n = unitOf(arc.normal());
  const KvGeVector3d x = unitOf(arc.refVec());
  const double radius = arc.radius();
  requireTame(kvgeIsTame(centre) && kvgeIsTame(n) && kvgeIsTame(x) && kvgeIsTame(radius));
  const double tolP = tolerance_.equalPoint;
  // The arc's plane with its origin at the centre, so that a square about the origin holds it.
  const KvGePlane plane(centre, x, n.cross(x));
  const bool sphere = quadric == kSphere, cone = quadric == kCone;
  const KvGeRange square{-(radius + tolP), radius + tolP};
  const KvGeRange planeBox = cone ? square : KvGeRange{-1e100, 1e100};

  KvGeSurfacesIntersector section;
  section.setTolerance(tolerance_);
  section.setUnboundedMode(unboundedMode_);
  section.setSkipEndPointsFromResult(sphere ? skipEndPointsFromResult_ : cone);
  if (!sphere) section.setGenericAlgorithm(false);
  section.setSurface(0, &plane, planeBox, planeBox, nullptr);
  section.setSurface(1, surface_, uRange_, vRange_, region_);
  if (!section.run()) return false;

  KvArray<KvGeRange> sphereOverlaps;
  for (const KvGeSurfacesIntersection& r : section.results()) {
    if (r.isOverlap()) {
      // A coincidence of the arc's plane with the quadric: skipped for the cone, whose other
      // records carry the answer; for the sphere and the cylinder the case is not solved here.
      if (cone) continue;
      throw KvError(eNotImplementedYet,
                    "Curve-surface intersector: the arc's plane lies on the surface");
    }
    if (r.isPoint()) {
      if (sphere) {
        addPointResult(surface_->evalPoint(r.uv1));
      } else if (cone) {
        const KvGePoint3d p = plane.evalPoint(r.uv0);
        double param = 0.0;
        if (arc.isOn(p, param, tolerance_)) addPointResult(p);
      } else {
        return false;
      }
      continue;
    }
    KvGeCurvePairIntersector pair;
    pair.setTolerance(tolerance_);
    pair.setUnboundedMode(unboundedMode_);
    if (sphere)
      pair.setSkipEndPointsFromResult(skipEndPointsFromResult_);
    else if (cone)
      pair.setSkipEndPointsFromResult(true);
    if (sphere)
      pair.setCurve(0, &arc, curveRange_, false);
    else if (cone)
      pair.setCurve(0, &arc, curveRange_, true);
    else
      pair.setCurve(0, &arc, KvGeRange{-1e100, 1e100}, false);
    pair.setCurve(1, r.curve, r.curveRange, true);
    // An undecided pair leaves the arc's meeting with this section curve unknown: so is the
    // whole case, for the cone and the cylinder as for the sphere.
    if (!pair.run()) return false;
    for (const KvGeCurvesIntersection& c : pair.results()) {
      if (!c.isOverlap)
        addPointResult(arc.evalPoint(c.param0));
      else if (sphere)
        sphereOverlaps.append(c.range0);
      else
        addOverlapResult(c.range0);
    }
  }
  // The section circle of a sphere may come in pieces whose stretches on the arc meet end to
  // end: they are joined before they are recorded. Each pass removes at least one range.
  KvArray<KvGeRange> ranges = sphereOverlaps;
  for (int32_t i = 0; i < ranges.length(); ++i) {
    KvGeRange joined = ranges[i];
    for (int32_t j = i + 1; j < ranges.length();) {
      const KvGeRange other = ranges[j];
      if (std::fabs(other.upperBound - joined.lowerBound) <= 1e-10) {
        joined.lowerBound = other.lowerBound;
      } else if (std::fabs(other.lowerBound - joined.upperBound) <= 1e-10) {
        joined.upperBound = other.upperBound;
      } else {
        ++j;
        continue;
      }
      ranges.removeAt(j);
      j = i + 1;
    }
    addOverlapResult(joined);
  }
  return true;
}

bool KvGeGeometryIntersector::intersectCircleSphere() { return intersectCircleBySection(kSphere); }

bool KvGeGeometryIntersector::intersectCircleCone() { return intersectCircleBySection(kCone); }

bool KvGeGeometryIntersector::intersectCircleCylinder() {
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve_);
  const auto& cylinder = static_cast<const KvGeCylinder&>(*surface_);
  const KvGePoint3d c = arc.center();
  const KvGeVector3d n = unitOf(arc.normal());
  const double r = arc.radius();
  const KvGePoint3d origin = cylinder.origin();
  const KvGeVector3d axis = unitOf(cylinder.axisOfSymmetry());
  requireTame(kvgeIsTame(c) && kvgeIsTame(n) && kvgeIsTame(r) && kvgeIsTame(origin) &&
              kvgeIsTame(axis) && kvgeIsTame(cylinder.radius()));
  const double tolP = tolerance_.equalPoint;
  if (std::fabs(r - cylinder.radius()) <= tolP && kvgeIsPointOnLine(c, origin, axis, tolP) &&
      nearlyParallel(n, axis, tolP / std::max(r, 0.001))) {
    addOverlapResult(curveRange_);
    return true;
  }
  return intersectCircleBySection(kCylinder);
}

bool KvGeGeometryIntersector::intersectCircleTorus() {
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve_);
  const auto& torus = static_cast<const KvGeTorus&>(*surface_);
  const KvGePoint3d c = arc.center();
  const KvGeVector3d n = unitOf(arc.normal());
  const double r = arc.radius();
  const KvGePoint3d centre = torus.center();
  const KvGeVector3d axis = unitOf(torus.axisOfSymmetry());
  const double major = torus.majorRadius(), minor = torus.minorRadius();
  requireTame(kvgeIsTame(c) && kvgeIsTame(n) && kvgeIsTame(r) && kvgeIsTame(centre) &&
              kvgeIsTame(axis) && kvgeIsTame(major) && kvgeIsTame(minor));
  const double tolP = tolerance_.equalPoint;
  const double absMinor = std::fabs(minor), absMajor = std::fabs(major);

  // A meridian plane: the torus meets it in two tube circles.
  if (std::fabs((c - centre).dotProduct(n)) <= tolP &&
      nearlyPerpendicular(n, axis, tolerance_.equalVector)) {
    KvGePoint3d spine[2];
    int32_t spineCount = 0;
    bool inPlane = false;
    if (!kvgeIntersectPlaneCircle(c, n, centre, axis, absMajor, tolerance_, inPlane, spine,
                                  spineCount) ||
        inPlane)
      return true;
    KvGeCircleFrame arcFrame;
    arcFrame.center = c;
    arcFrame.normal = n;
    arcFrame.xAxis = unitOf(arc.refVec());
    arcFrame.yAxis = n.cross(arcFrame.xAxis);
    arcFrame.radius = r;
    for (int32_t i = 0; i < std::min(spineCount, int32_t(2)); ++i) {
      KvGeCircleFrame tube;
      tube.center = spine[i];
      tube.normal = n;
      tube.xAxis = unitOf(spine[i] - centre);
      tube.yAxis = n.cross(tube.xAxis);
      tube.radius = absMinor;
      KvGePoint3d points[2];
      int32_t count = 0;
      bool coincident = false;
      if (!kvgeIntersectCircles(arcFrame, tube, tolerance_, points, count, coincident)) continue;
      if (coincident) {
        addOverlapResult(curveRange_);
        return true;
      }
      for (int32_t k = 0; k < std::min(count, int32_t(2)); ++k)
        addPointResult(points[k]);
    }
    return true;
  }

  if (std::fabs(r - absMinor) > tolP) {
    // A parallel circle: about the axis, at the height and radius where the tube passes.
    if (nearlyParallel(n, axis, kvgeDefaultTolerance.equalVector) &&
        kvgeIsPointOnLine(c, centre, axis, tolP)) {
      const double e = c.distanceTo(centre);
      if (std::fabs(e * e + (major - r) * (major - r) - minor * minor) < 6.0 * tolP) {
        addOverlapResult(curveRange_);
        return true;
      }
    }
    return false;
  }

  // A tube circle: centred on the spine circle, in a meridian plane.
  const KvGeVector3d w = c - centre;
  const KvGeVector3d across = w - axis * w.dotProduct(axis);
  if (across.length() <= tolP) return false;
  const KvGePoint3d onSpine = centre + unitOf(across) * absMajor;
  // Perpendicular to the radial direction alone would also pass the horizontal circle about a
  // spine point, which only touches the torus: the normal must follow the spine's tangent.
  const KvGeVector3d radial = unitOf(onSpine - centre);
  if (onSpine.isEqualTo(c, tolerance_) && nearlyPerpendicular(radial, n, tolerance_.equalVector) &&
      nearlyParallel(n, unitOf(axis.cross(radial)), tolerance_.equalVector)) {
    addOverlapResult(curveRange_);
    return true;
  }
  return false;
}
