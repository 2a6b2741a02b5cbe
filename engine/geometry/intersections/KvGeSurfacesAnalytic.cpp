#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeConicPrimitives.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtrusionClassifier.h"
#include "KvGeLine3d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kSurfacesTwoPi = 6.283185307179586;
constexpr double kSurfacesHalfPi = 1.5707963267948966;
// A meridian or ruling over an open range is built over this much of it: far beyond any
// drawing, yet small enough for the closed forms to keep their precision.
constexpr double kSurfacesOpenReach = 1e6;

constexpr int32_t kSurfacesRevolvedKind = 83;
constexpr int32_t kSurfacesRuledKind = 84;

bool surfacesIsPlanar(int32_t k) { return k == kBoundedPlane || k == kPlane; }
bool surfacesIsExtrusionCandidate(int32_t k) {
  return surfacesIsPlanar(k) || k == kCylinder || k == kNurbSurface || k == kEllipCylinder ||
         k == kSurfacesRevolvedKind || k == kSurfacesRuledKind;
}
bool surfacesIsRevolutionFirst(int32_t k) {
  return k == kCylinder || k == kTorus || k == kCone || k == kSurfacesRevolvedKind;
}
bool surfacesIsRevolutionSecond(int32_t k) { return k == kSphere || surfacesIsRevolutionFirst(k); }

KvGeParamInterval surfacesBoundsInterval(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

KvGeRange surfacesOwnRange(const KvGeCurve3d& curve) {
  KvGeParamInterval own;
  curve.getInterval(own);
  return {own.boundedBelow ? own.lowerBound : -1e100, own.boundedAbove ? own.upperBound : 1e100};
}

bool surfacesBounded(const KvGeRange& r) { return r.lowerBound >= -1e99 && r.upperBound <= 1e99; }

// The range with each open end brought in to the reach of the closed forms.
KvGeParamInterval surfacesReachable(const KvGeRange& r) {
  return KvGeParamInterval(std::max(r.lowerBound, -kSurfacesOpenReach),
                           std::min(r.upperBound, kSurfacesOpenReach));
}

// The interval's reference parameter: the upper bound when bounded above, else the lower bound
// when bounded below, else 0.
double surfacesReferenceParam(const KvGeCurve3d& curve) {
  KvGeParamInterval own;
  curve.getInterval(own);
  if (own.boundedAbove) return own.upperBound;
  if (own.boundedBelow) return own.lowerBound;
  return 0.0;
}

// The angle from `from` to `to` about axis, in [0, 2 pi).
double surfacesAngleAbout(const KvGeVector3d& from, const KvGeVector3d& to,
                          const KvGeVector3d& axis) {
  const double a = from.angleBetween(to);
  return from.cross(to).dotProduct(axis) < -1e-10 ? kSurfacesTwoPi - a : a;
}

bool surfacesParallel(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status;
  return a.parallelWithin(b, tol, status);
}
bool surfacesPerpendicular(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status;
  return a.perpendicularWithin(b, tol, status);
}

KvGeVector3d surfacesUnit(const KvGeVector3d& v) {
  const double len = v.length();
  if (!(len > 1e-300)) throw KvError(eInvalidInput, "analytic surfaces intersection: zero vector");
  return KvGeVector3d(v.x / len, v.y / len, v.z / len);
}

// Exchanges the sides for the life of a case and back on every exit, exceptions included.
class SwapBackGuard {
 public:
  explicit SwapBackGuard(KvGeSurfacesIntersector& owner) : owner_(owner) { owner_.swapSides(); }
  ~SwapBackGuard() { owner_.swapSides(); }
  SwapBackGuard(const SwapBackGuard&) = delete;
  SwapBackGuard& operator=(const SwapBackGuard&) = delete;

 private:
  KvGeSurfacesIntersector& owner_;
};

template <class Case>
bool surfacesSwapped(KvGeSurfacesIntersector& owner, Case&& run) {
  SwapBackGuard guard(owner);
  return run();
}

}  // namespace

bool KvGeSurfacesIntersector::dispatchAnalyticCases() {
  if (!analyticCases_) return false;
  const int32_t k0 = surfaces_[0]->kind();
  const int32_t k1 = surfaces_[1]->kind();
  auto swapped = [&](bool (KvGeSurfacesIntersector::*method)()) {
    return surfacesSwapped(*this, [&] { return (this->*method)(); });
  };
  using S = KvGeSurfacesIntersector;
  // Two planes are settled here: coincident ones left undecided must reach the caller as undecided,
  // not be taken up by the extrusion case below.
  if (surfacesIsPlanar(k0) && surfacesIsPlanar(k1)) return intersectPlanes();
  if (k0 == kSphere && k1 == kSphere && intersectSpheres()) return true;
  if (surfacesIsPlanar(k0) && k1 == kSphere && intersectPlaneSphere()) return true;
  if (surfacesIsPlanar(k1) && k0 == kSphere && swapped(&S::intersectPlaneSphere)) return true;
  if (k0 == kSphere && k1 == kCone && swapped(&S::intersectConeSphere)) return true;
  if (k0 == kCone && k1 == kSphere && intersectConeSphere()) return true;
  if (surfacesIsPlanar(k0) && k1 == kCylinder && intersectPlaneCylinder()) return true;
  if (surfacesIsPlanar(k1) && k0 == kCylinder && swapped(&S::intersectPlaneCylinder)) return true;
  if (k0 == kCylinder && k1 == kCylinder && swapped(&S::intersectCylinders)) return true;
  if (k0 == kSphere && k1 == kCylinder && swapped(&S::intersectCylinderSphere)) return true;
  if (k0 == kCylinder && k1 == kSphere && intersectCylinderSphere()) return true;
  if (surfacesIsExtrusionCandidate(k0) && surfacesIsExtrusionCandidate(k1) && intersectExtrusions())
    return true;
  if (k0 == kSphere && surfacesIsRevolutionSecond(k1) && swapped(&S::intersectRevolutions))
    return true;
  if (k1 == kSphere && surfacesIsRevolutionFirst(k0) && intersectRevolutions()) return true;
  if (surfacesIsPlanar(k0) && surfacesIsRevolutionSecond(k1) && swapped(&S::intersectRevolutions))
    return true;
  if (surfacesIsRevolutionFirst(k0)) {
    if ((surfacesIsPlanar(k1) || surfacesIsRevolutionSecond(k1)) && intersectRevolutions())
      return true;
    if (surfacesIsExtrusionCandidate(k1) && intersectRevolutionExtrusion()) return true;
  }
  if (surfacesIsExtrusionCandidate(k0) && surfacesIsRevolutionSecond(k1) &&
      swapped(&S::intersectRevolutionExtrusion))
    return true;
  return false;
}

bool KvGeSurfacesIntersector::intersectPlanes() {
  const auto& p0 = static_cast<const KvGePlanarEnt&>(*surfaces_[0]);
  const auto& p1 = static_cast<const KvGePlanarEnt&>(*surfaces_[1]);
  return intersectPlanesGiven(p0.originPoint(), p1.originPoint(), p0.unitNormal(), p1.unitNormal());
}

bool KvGeSurfacesIntersector::intersectPlanesGiven(const KvGePoint3d& origin0,
                                                   const KvGePoint3d& origin1,
                                                   const KvGeVector3d& normal0,
                                                   const KvGeVector3d& normal1) {
  bool coplanar = false;
  KvGePoint3d point;
  KvGeVector3d direction;
  if (!kvgeIntersectPlanes(origin0, normal0, origin1, normal1, tolerance_, coplanar, point,
                           direction)) {
    // Parallel and apart; input the closed form cannot take was refused before the cases.
    return true;
  }
  if (coplanar) {
    if (!genericAlgorithm_) return false;
    addOverlapResult();
    return true;
  }
  addCurveResult(new KvGeLine3d(point, surfacesUnit(direction)), {-1e100, 1e100}, true);
  return true;
}

bool KvGeSurfacesIntersector::intersectSpheres() {
  const auto* s0 = &static_cast<const KvGeSphere&>(*surfaces_[0]);
  const auto* s1 = &static_cast<const KvGeSphere&>(*surfaces_[1]);
  const KvGeSphere* small = std::fabs(s1->radius()) < std::fabs(s0->radius()) ? s1 : s0;
  const KvGeSphere* big = small == s0 ? s1 : s0;
  const KvGePoint3d cr = small->center();
  const KvGePoint3d cR = big->center();
  const double a = std::fabs(small->radius());
  const double b = std::fabs(big->radius());
  const double eps = tolerance_.equalPoint;
  if (cr.isEqualTo(cR, tolerance_)) {
    if (std::fabs(a - b) <= eps) addOverlapResult();
    return true;
  }
  const double d = (cR - cr).length();
  const KvGeVector3d e = surfacesUnit(cR - cr);
  if (std::fabs((a + b) - d) <= eps) {
    addPointResult(cr + e * a);
    return true;
  }
  if (std::fabs(b - (d + a)) <= eps) {
    addPointResult(cr - e * a);
    return true;
  }
  if (d > a + b || d < std::fabs(a - b)) return true;
  const double x = (a * a + d * d - b * b) / (2.0 * d);
  addCurveResult(new KvGeCircArc3d(cr + e * x, e, std::sqrt(std::max(0.0, a * a - x * x))),
                 {0.0, kSurfacesTwoPi}, true);
  return true;
}

bool KvGeSurfacesIntersector::intersectPlaneSphere() {
  const auto& plane = static_cast<const KvGePlanarEnt&>(*surfaces_[0]);
  const auto& sphere = static_cast<const KvGeSphere&>(*surfaces_[1]);
  const KvGePoint3d c = sphere.center();
  const double radius = std::fabs(sphere.radius());
  const KvGeVector3d n = plane.unitNormal().unitCopy(kvgeDefaultTolerance);
  const double s = (c - plane.originPoint()).dotProduct(n);
  const double d = std::fabs(s);
  const double eps = tolerance_.equalPoint;
  if (d > radius + eps) return true;
  const KvGePoint3d foot = c - n * s;
  if (d >= radius - eps) {
    addPointResult(foot);
    return true;
  }
  const double r = std::sqrt(radius * radius - d * d);
  KvGeCircArc3d* circle = nullptr;
  if (surfacesPerpendicular(n, sphere.northAxis(), tolerance_))
    circle = new KvGeCircArc3d(foot, n, sphere.northAxis(), r, 0.0, kSurfacesTwoPi);
  else if (surfacesPerpendicular(n, sphere.refAxis(), tolerance_))
    circle = new KvGeCircArc3d(foot, n, sphere.refAxis(), r, 0.0, kSurfacesTwoPi);
  else
    circle = new KvGeCircArc3d(foot, n, r);
  addCurveResult(circle, {0.0, kSurfacesTwoPi}, true);
  return true;
}

bool KvGeSurfacesIntersector::intersectPlaneCylinder() {
  const auto& plane = static_cast<const KvGePlanarEnt&>(*surfaces_[0]);
  const auto& cylinder = static_cast<const KvGeCylinder&>(*surfaces_[1]);
  const KvGeVector3d n = plane.unitNormal();
  const KvGeVector3d a = cylinder.axisOfSymmetry();
  const double radius = std::fabs(cylinder.radius());
  const KvGePoint3d c = cylinder.origin();
  const KvGePoint3d q = plane.originPoint();
  const double eps = tolerance_.equalPoint;
  KvGeParamInterval height;
  cylinder.getHeight(height);
  const double h = height.isBounded() ? height.upperBound - height.lowerBound : -1.0;
  // A long cylinder must hold its axis parallel more tightly: the far end is what drifts.
  const double axisTol =
      (h > 0.0 && tolerance_.equalVector <= eps / h) ? eps / h : tolerance_.equalVector;
  if (surfacesPerpendicular(a, n, KvGeTolerance{axisTol, axisTol})) {
    const double dist = std::fabs((c - q).dotProduct(n.unitCopy(kvgeDefaultTolerance)));
    if (dist > eps + radius) return true;
    if (dist < radius - eps) {
      bool inPlane = false;
      KvGePoint3d points[2];
      int32_t count = 0;
      if (!kvgeIntersectPlaneCircle(q, n, c, a, radius, tolerance_, inPlane, points, count) ||
          inPlane || count != 2)
        return false;
      for (const KvGePoint3d& p : points)
        addCurveResult(new KvGeLine3d(p, a), {-1e100, 1e100}, true);
      return true;
    }
    bool inPlane = false;
    KvGePoint3d touch;
    if (!kvgeIntersectLinePlane(q, n, c, n, tolerance_, inPlane, touch) || inPlane) return false;
    addCurveResult(new KvGeLine3d(touch, a), {-1e100, 1e100}, true);
    return true;
  }
  const double cs = a.dotProduct(n);
  const double ev = tolerance_.equalVector;
  if (surfacesParallel(a, n, tolerance_) || std::fabs(std::fabs(cs) - 1.0) <= ev * ev / 2.0) {
    const KvGePoint2d uv = cylinder.parameterOf(q);
    KvGeCurve3d* circle = cylinder.makeIsoCurve(true, uv.x, surfacesBoundsInterval(ranges_[1][1]));
    if (!circle) return false;
    addCurveResult(circle, surfacesOwnRange(*circle), true);
    return true;
  }
  const double t = (q - c).dotProduct(n) / cs;
  const KvGePoint3d centre = c + a * t;
  KvGeVector3d major = a - n * cs;
  major = surfacesUnit(major);
  const KvGeVector3d minor = major.cross(n);
  const double majorRadius = radius / cs;
  const KvGeRange& ur = ranges_[1][0];
  const double u0 = surfacesBounded(ur)      ? ur.lowerBound
                    : ur.upperBound <= 1e99  ? ur.upperBound
                    : ur.lowerBound >= -1e99 ? ur.lowerBound
                                             : 0.0;
  // An open angle range has no lower end to evaluate at; the arc then starts at angle 0.
  const double v0 = ranges_[1][1].lowerBound >= -1e99 ? ranges_[1][1].lowerBound : 0.0;
  // The cylinder's point at the start of its box, carried along the axis into the plane.
  const KvGePoint3d p = cylinder.evalPoint(KvGePoint2d(u0, v0));
  const KvGePoint3d inPlane = p + a * ((q - p).dotProduct(n) / cs);
  const KvGeVector3d rel = inPlane - centre;
  double start = std::atan2(rel.dotProduct(minor) / radius, rel.dotProduct(major) / majorRadius);
  if (std::fabs(start - std::numbers::pi) <= ev) start = std::numbers::pi;
  addCurveResult(
      new KvGeEllipArc3d(centre, major, minor, majorRadius, radius, start, start + kSurfacesTwoPi),
      {start, start + kSurfacesTwoPi}, true);
  return true;
}

bool KvGeSurfacesIntersector::intersectCylinders() {
  const KvGeCylinder* cyl[2] = {&static_cast<const KvGeCylinder&>(*surfaces_[0]),
                                &static_cast<const KvGeCylinder&>(*surfaces_[1])};
  KvGePoint3d c[2];
  KvGeVector3d a[2], ref[2], m[2];
  double r[2];
  for (int32_t i = 0; i < 2; ++i) {
    c[i] = cyl[i]->origin();
    a[i] = surfacesUnit(cyl[i]->axisOfSymmetry());
    ref[i] = cyl[i]->refAxis();
    m[i] = a[i].cross(ref[i]);
    r[i] = std::fabs(cyl[i]->radius());
  }
  const double eps = tolerance_.equalPoint;
  double spread = 0.0;
  for (int32_t i = 0; i < 2; ++i) {
    const double cross = a[i].cross(a[1 - i]).length();
    for (double hEnd : {ranges_[i][0].lowerBound, ranges_[i][0].upperBound})
      spread = std::max(spread, std::fabs(hEnd) * cross);
  }
  const bool radiiDiffer = std::fabs(r[0] * r[0] - r[1] * r[1]) >= eps * eps;
  if (spread <= eps) {
    const double s = a[0].dotProduct(a[1]) >= 0.0 ? 1.0 : -1.0;
    const KvGeVector3d mean = (a[0] + a[1] * s) * 0.5;
    if (mean.cross(c[0] - c[1]).length() <= eps) return radiiDiffer;
    KvGeCircleFrame f0{c[0], ref[0], m[0], a[0], r[0]};
    KvGeCircleFrame f1{kvgeProjectPointOnLine(c[0], c[1], a[1], eps), ref[1], m[1], a[1], r[1]};
    KvGePoint3d points[2];
    int32_t count = 0;
    bool coincident = false;
    if (!kvgeIntersectCircles(f0, f1, tolerance_, points, count, coincident) || coincident)
      return false;
    for (int32_t k = 0; k < count && k < 2; ++k) {
      KvGeCurve3d* ruling = nullptr;
      if (surfacesBounded(ranges_[0][0])) {
        const KvGePoint2d uv = cyl[0]->parameterOf(points[k]);
        ruling = cyl[0]->makeIsoCurve(false, uv.y, surfacesBoundsInterval(ranges_[0][0]));
      }
      // An open height range makes no iso-curve; the ruling is then the whole line.
      if (!ruling) ruling = new KvGeLine3d(points[k], a[0]);
      addCurveResult(ruling, surfacesOwnRange(*ruling), true);
    }
    return true;
  }
  if (radiiDiffer) return false;
  const KvGeVector3d w = surfacesUnit(a[0].cross(a[1]));
  if (std::fabs((c[0] - c[1]).dotProduct(w)) > eps) return false;
  KvGePoint3d on0, on1;
  kvgeClosestPointsOfLines(c[0], a[0], c[1], a[1], eps, on0, on1);
  const KvGePoint3d x = on0 + (on1 - on0) * 0.5;
  const double radius = (r[0] + r[1]) / 2.0;
  const double phi = a[0].angleBetween(a[1]) / 2.0;
  addPointResult(x - w * radius);
  addPointResult(x + w * radius);
  const KvGeVector3d majors[2] = {surfacesUnit(a[0] + a[1]), surfacesUnit(a[0] - a[1])};
  const double majorRadii[2] = {radius / std::sin(phi), radius / std::cos(phi)};
  for (int32_t e = 0; e < 2; ++e)
    for (double sigma : {1.0, -1.0})
      addCurveResult(new KvGeEllipArc3d(x, majors[e] * sigma, w, majorRadii[e], radius,
                                        -kSurfacesHalfPi, kSurfacesHalfPi),
                     {-kSurfacesHalfPi, kSurfacesHalfPi}, true);
  return true;
}

bool KvGeSurfacesIntersector::intersectCylinderSphere() {
  const auto& cylinder = static_cast<const KvGeCylinder&>(*surfaces_[0]);
  const auto& sphere = static_cast<const KvGeSphere&>(*surfaces_[1]);
  const KvGePoint3d c = cylinder.origin();
  const KvGeVector3d a = surfacesUnit(cylinder.axisOfSymmetry());
  const double rc = std::fabs(cylinder.radius());
  const KvGePoint3d s = sphere.center();
  const double rs = std::fabs(sphere.radius());
  const KvGeVector3d sc = s - c;
  const KvGeVector3d w = sc - a * sc.dotProduct(a);
  const double d = w.length();
  const double eps = tolerance_.equalPoint;
  if (d <= eps && std::fabs(rc - rs) <= eps) {
    addCurveResult(new KvGeCircArc3d(s, a, rs), {0.0, kSurfacesTwoPi}, true);
    return true;
  }
  bool recorded = false;
  if (std::fabs(d - (rc - rs)) <= eps) {
    addPointResult(s + surfacesUnit(w) * rs);
    recorded = true;
  }
  if (std::fabs(d - (rc + rs)) <= eps) {
    addPointResult(s - surfacesUnit(w) * rs);
    recorded = true;
  }
  return recorded;
}

bool KvGeSurfacesIntersector::intersectConeSphere() {
  const auto& cone = static_cast<const KvGeCone&>(*surfaces_[0]);
  const auto& sphere = static_cast<const KvGeSphere&>(*surfaces_[1]);
  const KvGeVector3d a = surfacesUnit(cone.axisOfSymmetry());
  const KvGePoint3d apex = cone.apex();
  const KvGePoint3d b = cone.baseCenter();
  const KvGePoint3d s = sphere.center();
  const double radius = std::fabs(sphere.radius());
  const double eps = tolerance_.equalPoint;
  if (!kvgeIsPointOnLine(s, b, a, eps)) {
    const KvGePoint3d p = cone.closestPointTo(s, KvGeTolerance{eps, eps});
    addPointResult(p);
    if (!results_.isEmpty()) return true;
    return !(radius - eps > p.distanceTo(s));
  }
  const KvGeVector3d g = surfacesUnit(cone.evalPoint(KvGePoint2d(0.0, 0.0)) - apex);
  KvGePoint3d tangentPoint;
  bool tangent = false;
  KvGePoint3d points[2];
  int32_t count = 0;
  if (!kvgeIntersectLineEllipse(apex, g, s, surfacesUnit(cone.refAxis()), a, radius, 1.0,
                                tolerance_, &tangentPoint, tangent, points, count))
    return true;
  std::vector<KvGePoint3d> solutions;
  if (tangent)
    solutions.push_back(tangentPoint);
  else
    for (int32_t k = 0; k < count && k < 2; ++k)
      solutions.push_back(points[k]);
  for (const KvGePoint3d& p : solutions) {
    if (p.isEqualTo(apex, tolerance_)) {
      addPointResult(apex);
      continue;
    }
    // The generator's line runs on past the apex, where the cone has no points: a crossing
    // there is no latitude of this cone.
    KvGePoint2d uv;
    if (!cone.isOn(p, uv, KvGeTolerance{eps, eps})) continue;
    KvGeCurve3d* circle = cone.makeIsoCurve(true, uv.x, surfacesBoundsInterval(ranges_[0][1]));
    if (!circle) continue;
    addCurveResult(circle, surfacesOwnRange(*circle), true);
  }
  return true;
}

namespace {

// The iso-curve over the box's range of the other parameter, an open end brought within reach.
std::unique_ptr<KvGeCurve3d> surfacesIso(const KvGeSurface& surface, bool isU, double value,
                                         const KvGeRange& otherRange) {
  return std::unique_ptr<KvGeCurve3d>(
      surface.makeIsoCurve(isU, value, surfacesReachable(otherRange)));
}

}  // namespace

bool KvGeSurfacesIntersector::intersectRevolutions() {
  KvGePoint3d origin[2];
  KvGeVector3d axis[2], ref[2];
  bool found0 = false;
  if (!kvgeSurfaceAxisFrame(*surfaces_[0], origin[0], axis[0], ref[0], found0) || !found0)
    return false;
  axis[0] = surfacesUnit(axis[0]);
  const int32_t k1 = surfaces_[1]->kind();
  std::unique_ptr<KvGeCurve3d> section;
  bool found1 = false;
  if (surfacesIsPlanar(k1) || k1 == kSphere) {
    KvGeVector3d normal, direction;
    if (!kvgeSurfaceSectionCurve(*surfaces_[1], origin[0], axis[0], ref[0], tolerance_, origin[1],
                                 normal, direction, &section))
      return false;
    axis[1] = normal;
    ref[1] = direction;
    found1 = true;
  } else if (!kvgeSurfaceAxisFrame(*surfaces_[1], origin[1], axis[1], ref[1], found1) || !found1) {
    return false;
  }
  if (kvgeLinesCoincide(origin[0], origin[1], axis[1], axis[0], tolerance_)) {
    const double phi = surfacesAngleAbout(ref[0], ref[1], axis[0]);
    std::unique_ptr<KvGeCurve3d> meridian = surfacesIso(*surfaces_[0], false, phi, ranges_[0][0]);
    std::unique_ptr<KvGeCurve3d> profile =
        section ? std::move(section) : surfacesIso(*surfaces_[1], false, 0.0, ranges_[1][0]);
    if (!meridian || !profile) return false;
    KvGeCurvePairIntersector pair;
    pair.setTolerance(tolerance_);
    pair.setCurve(0, meridian.get(), surfacesOwnRange(*meridian), false);
    pair.setCurve(1, profile.get(), surfacesOwnRange(*profile), false);
    if (!pair.run()) return false;
    for (const KvGeCurvesIntersection& r : pair.results()) {
      if (r.isOverlap) return false;
      KvGeCurve3d* latitude =
          surfaces_[0]->makeIsoCurve(true, r.param0, surfacesReachable(ranges_[0][1]));
      if (!latitude) continue;
      addCurveResult(latitude, surfacesOwnRange(*latitude), true);
    }
    return true;
  }
  if (!surfacesIsPlanar(k1)) return false;
  const auto& plane = static_cast<const KvGePlanarEnt&>(*surfaces_[1]);
  const KvGeVector3d n = plane.unitNormal();
  if (!kvgeIsPointOnPlane(origin[0], plane.originPoint(), n, tolerance_.equalPoint) ||
      !surfacesPerpendicular(n, axis[0], tolerance_))
    return false;
  const double phi = surfacesAngleAbout(ref[0], n.cross(axis[0]), axis[0]);
  for (double v : {phi, phi + std::numbers::pi}) {
    std::unique_ptr<KvGeCurve3d> meridian = surfacesIso(*surfaces_[0], false, v, ranges_[0][0]);
    if (!meridian) return false;
    const KvGeRange range = surfacesOwnRange(*meridian);
    addCurveResult(meridian.release(), range, true);
  }
  return true;
}

namespace {

// A side of an extrusion case: a plane (class 1) or a profile swept along a direction.
struct SurfacesExtrusion {
  int32_t code = 0;
  KvGeVector3d direction;
  KvGePoint3d point;
  std::unique_ptr<KvGeCurve3d> profile;
};

// False when the side is no extrusion the closed forms take.
bool surfacesClassify(const KvGeSurface& surface, const KvGeRange& u, const KvGeRange& v,
                      const KvGeTolerance& tol, SurfacesExtrusion& out) {
  const KvGeUvBox box{surfacesBoundsInterval(u), surfacesBoundsInterval(v)};
  bool normalSection = true;
  out.code =
      kvgeClassifyExtrusion(surface, box, out.direction, out.point, nullptr, normalSection, tol);
  if (out.code == kvgePlanar) return true;
  if (out.code != kvgeSweptAlongU && out.code != kvgeSweptAlongV) return false;
  // A profile is asked for only over a box it can be built on.
  if (!box.isBounded()) return false;
  normalSection = true;
  out.code = kvgeClassifyExtrusion(surface, box, out.direction, out.point, &out.profile,
                                   normalSection, tol);
  if ((out.code != kvgeSweptAlongU && out.code != kvgeSweptAlongV) || !out.profile) return false;
  if (!normalSection) {
    KvGePlane plane;
    if (!out.profile->liesInPlane(plane, tol)) return false;
    const KvGeVector3d n = plane.unitNormal();
    if (surfacesPerpendicular(n, out.direction, tol)) {
      out.code = kvgePlanar;
      out.direction = n;
      out.point = plane.originPoint();
      out.profile.reset();
      return true;
    }
    if (!surfacesParallel(n, out.direction, tol)) return false;
  }
  return true;
}

}  // namespace

bool KvGeSurfacesIntersector::intersectRevolutionExtrusion() {
  KvGePoint3d axisPoint;
  KvGeVector3d axis, ref;
  bool found = false;
  if (!kvgeSurfaceAxisFrame(*surfaces_[0], axisPoint, axis, ref, found) || !found) return false;
  axis = surfacesUnit(axis);
  SurfacesExtrusion side;
  if (!surfacesClassify(*surfaces_[1], ranges_[1][0], ranges_[1][1], tolerance_, side))
    return false;
  std::unique_ptr<KvGeCurve3d> profile;
  KvGeVector3d direction = side.direction;
  if (side.code == kvgePlanar) {
    if (!surfacesPerpendicular(side.direction, axis, kvgeDefaultTolerance)) return false;
    profile = std::make_unique<KvGeLine3d>(side.point, surfacesUnit(side.direction.cross(axis)));
    direction = axis;
  } else {
    if (!surfacesParallel(side.direction, axis, tolerance_)) return false;
    profile = std::move(side.profile);
  }
  const double eps = tolerance_.equalPoint;
  const KvGePoint3d closest = profile->closestPointTo(axisPoint, tolerance_);
  KvGeLine3d touching(closest, surfacesUnit(direction));
  const KvGePoint3d foot = kvgeProjectPointOnLine(closest, axisPoint, axis, eps);
  const double rho = closest.distanceTo(foot);
  {
    // The touching line is the whole answer only when the profile meets the circle of radius
    // rho about the axis at C alone: a profile that runs at rho elsewhere too (a circle about
    // the axis, as when the two surfaces coincide) touches along more than one line.
    KvGeParamInterval own;
    profile->getInterval(own);
    const double t0 = own.boundedBelow ? own.lowerBound : -kSurfacesOpenReach;
    const double t1 = own.boundedAbove ? own.upperBound : kSurfacesOpenReach;
    const double away = 1e-3 * (1.0 + rho);
    for (int32_t k = 0; k <= 32; ++k) {
      const KvGePoint3d p = profile->evalPoint(t0 + (t1 - t0) * k / 32.0);
      if (p.distanceTo(closest) <= away) continue;
      if (p.distanceTo(kvgeProjectPointOnLine(p, axisPoint, axis, eps)) <= rho + eps) return false;
    }
  }
  const KvGeCircArc3d unit(axisPoint, axis, 1.0);
  const double phi = unit.paramOf(closest, KvGeParamInterval(0.0, kSurfacesTwoPi));
  std::unique_ptr<KvGeCurve3d> meridian = surfacesIso(*surfaces_[0], false, phi, ranges_[0][0]);
  if (!meridian) return false;
  KvGeCurvePairIntersector pair;
  pair.setTolerance(tolerance_);
  const KvGeRange meridianRange = surfacesOwnRange(*meridian);
  pair.setCurve(0, meridian.get(), meridianRange, false);
  pair.setCurve(1, &touching, {-1e100, 1e100}, false);
  if (!pair.run() || pair.results().isEmpty()) return false;
  std::vector<double> starts, ends;
  for (const KvGeCurvesIntersection& r : pair.results()) {
    starts.push_back(r.isOverlap ? r.range0.lowerBound : r.param0);
    ends.push_back(r.isOverlap ? r.range0.upperBound : r.param0);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  std::vector<double> tests;
  tests.push_back(meridianRange.lowerBound >= -1e99 ? meridianRange.lowerBound
                                                    : starts.front() - 1.0);
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    tests.push_back((ends[k] + starts[k + 1]) / 2.0);
  tests.push_back(meridianRange.upperBound <= 1e99 ? meridianRange.upperBound : ends.back() + 1.0);
  for (double t : tests) {
    const KvGePoint3d p = meridian->evalPoint(t);
    if (p.distanceTo(kvgeProjectPointOnLine(p, axisPoint, axis, eps)) > rho + eps) return false;
  }
  for (const KvGeCurvesIntersection& r : pair.results()) {
    if (!r.isOverlap) {
      addPointResult(touching.evalPoint(r.param1));
      continue;
    }
    addCurveResult(new KvGeLine3d(touching), r.range1, true);
  }
  return true;
}

bool KvGeSurfacesIntersector::intersectExtrusions() {
  SurfacesExtrusion sides[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!surfacesClassify(*surfaces_[i], ranges_[i][0], ranges_[i][1], tolerance_, sides[i]))
      return false;
  if (sides[0].code == kvgePlanar && sides[1].code == kvgePlanar)
    return intersectPlanesGiven(sides[0].point, sides[1].point, sides[0].direction,
                                sides[1].direction);
  std::unique_ptr<SwapBackGuard> guard;
  if (sides[0].code == kvgePlanar) {
    guard = std::make_unique<SwapBackGuard>(*this);
    std::swap(sides[0], sides[1]);
  }
  SurfacesExtrusion& ext = sides[0];
  SurfacesExtrusion& other = sides[1];
  if (other.code == kvgePlanar) {
    const KvGeVector3d n = other.direction;
    const KvGeVector3d d = ext.direction;
    if (surfacesParallel(d, n, tolerance_)) {
      const KvGePoint3d m = ext.profile->evalPoint(surfacesReferenceParam(*ext.profile));
      ext.profile->moveBy(d * (other.point - m).dotProduct(d));
      const KvGeRange range = surfacesOwnRange(*ext.profile);
      addCurveResult(ext.profile.release(), range, true);
      return true;
    }
    if (!surfacesPerpendicular(d, n, tolerance_)) return false;
    other.profile = std::make_unique<KvGeLine3d>(other.point, surfacesUnit(n.cross(d)));
    other.direction = d;
    other.code = ext.code;
  }
  if (!surfacesParallel(ext.direction, other.direction, tolerance_)) return false;
  const KvGePoint3d m0 = ext.profile->evalPoint(surfacesReferenceParam(*ext.profile));
  const KvGePoint3d m1 = other.profile->evalPoint(surfacesReferenceParam(*other.profile));
  const KvGeVector3d d0 = surfacesUnit(ext.direction);
  ext.profile->moveBy(d0 * (m1 - m0).dotProduct(d0));
  KvGeCurvePairIntersector pair;
  pair.setTolerance(tolerance_);
  pair.setCurve(0, ext.profile.get(), surfacesOwnRange(*ext.profile), false);
  pair.setCurve(1, other.profile.get(), surfacesOwnRange(*other.profile), false);
  if (!pair.run()) return false;
  for (const KvGeCurvesIntersection& r : pair.results())
    if (r.isOverlap) return false;
  const KvGeRange own = surfacesOwnRange(*ext.profile);
  for (const KvGeCurvesIntersection& r : pair.results()) {
    double t = r.param0;
    if (surfaces_[0]->kind() == kSurfacesRuledKind) {
      // A ruled surface runs its rails over [0, 1]; an open profile has no such measure.
      if (!surfacesBounded(own) || own.upperBound <= own.lowerBound) return false;
      t = (t - own.lowerBound) / (own.upperBound - own.lowerBound);
    }
    const bool alongU = ext.code == kvgeSweptAlongU;
    std::unique_ptr<KvGeCurve3d> ruling(surfaces_[0]->makeIsoCurve(
        !alongU, t, surfacesReachable(alongU ? ranges_[0][0] : ranges_[0][1])));
    if (!ruling) return false;
    const KvGeRange range = surfacesOwnRange(*ruling);
    addCurveResult(ruling.release(), range, true);
  }
  return true;
}
