#include "AcisRecordGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "AcisBspline.h"
#include "AcisCurve.h"
#include "AcisCurveGeometry.h"
#include "AcisOffsetTaperSubtypes.h"
#include "AcisEntity.h"
#include "AcisNamedDefinition.h"
#include "AcisNurbsMakers.h"
#include "AcisSubtype.h"
#include "AcisSurfaceAdapters.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvGePoint3d.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace ACIS {

namespace {

// Fields of the curve and surface records, after the option integer.
constexpr size_t kStraightRoot = 1, kStraightDirection = 2;
constexpr size_t kEllipseCentre = 1, kEllipseNormal = 2, kEllipseMajor = 3, kEllipseRatio = 4,
                 kEllipseRange = 5;
constexpr size_t kIntcurveReversal = 1, kIntcurveSubtype = 2;
constexpr size_t kPlaneRoot = 1, kPlaneNormal = 2, kPlaneU = 3, kPlaneReverseV = 4;
constexpr size_t kConeCentre = 1, kConeNormal = 2, kConeMajor = 3, kConeRatio = 4, kConeSine = 6,
                 kConeCosine = 7, kConeScale = 8, kConeReversal = 9;
constexpr size_t kSphereCentre = 1, kSphereRadius = 2, kSphereOrigin = 3, kSpherePole = 4,
                 kSphereReverseV = 5;
constexpr size_t kTorusCentre = 1, kTorusAxis = 2, kTorusMajor = 3, kTorusMinor = 4,
                 kTorusOrigin = 5, kTorusReverseV = 6;
constexpr size_t kSplineReversal = 2, kSplineSubtype = 3;
// The pcurve record's body.
constexpr size_t kPCurveBody = 0;

KvGePoint3d pointOf(const double v[3]) { return KvGePoint3d(v[0], v[1], v[2]); }
KvGeVector3d vectorOf(const double v[3]) { return KvGeVector3d(v[0], v[1], v[2]); }

bool finite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool named(const TableRecord& record, const char* typeName) {
  return std::strcmp(record.schema().typeName, typeName) == 0;
}

const SUBTYPE_OBJECT* subtypeOf(const FieldValue& v) {
  return v.extra ? v.extra->subtype : nullptr;
}

// The 2D B-spline with every control point moved by the offset; reversed, it runs backwards with
// its parameters negated, as reversed curves of the document do.
std::unique_ptr<KvGeNurbCurve2d> nurbsOf(const BS2_Curve& bspline, double du, double dv,
                                         bool reversed = false) {
  if (bspline.isNull() || bspline.degree < 1) return nullptr;
  const int32_t count = bspline.numControlPoints();
  const size_t stride = bspline.rational() ? 3 : 2;
  if (count < bspline.degree + 1 || bspline.points.size() != size_t(count) * stride) return nullptr;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  for (int32_t i = 0; i < count; ++i) {
    const double* p = &bspline.points[size_t(i) * stride];
    points.append(KvGePoint2d(p[0] + du, p[1] + dv));
    if (stride == 3) weights.append(p[2]);
  }
  const KvGeKnotSequence knots(int32_t(bspline.knots.size()), bspline.knots.data(),
                               bspline.knotTolerance);
  auto curve = weights.isEmpty()
                   ? std::make_unique<KvGeNurbCurve2d>(bspline.degree, knots, points)
                   : std::make_unique<KvGeNurbCurve2d>(bspline.degree, knots, points, weights);
  if (reversed) kvgeReverseNurbCurve2d(*curve);
  return curve;
}

// The spline's approximating B-spline surface. The file holds the control points v index by v
// index, each u index within; the library holds them u index by u index.
std::unique_ptr<KvGeNurbSurface> nurbsOf(const BS3_Surface& b) {
  if (b.isNull() || b.uDegree < 1 || b.vDegree < 1) return nullptr;
  const int64_t numU = int64_t(b.uKnots.size()) - b.uDegree - 1;
  const int64_t numV = int64_t(b.vKnots.size()) - b.vDegree - 1;
  const bool rational = b.name == "nurbs";
  const size_t stride = rational ? 4 : 3;
  if (numU < b.uDegree + 1 || numV < b.vDegree + 1 ||
      b.points.size() != size_t(numU * numV) * stride)
    return nullptr;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  points.resize(int32_t(numU * numV));
  if (rational) weights.resize(int32_t(numU * numV));
  for (int64_t v = 0; v < numV; ++v)
    for (int64_t u = 0; u < numU; ++u) {
      const double* p = &b.points[size_t(v * numU + u) * stride];
      const int32_t at = int32_t(u * numV + v);
      points.writableAt(at) = KvGePoint3d(p[0], p[1], p[2]);
      if (rational) weights.writableAt(at) = p[3];
    }
  // The file's forms and singularities are not made into the property words: the library
  // classifies closure, periodicity, rationality and poles from the net itself on every set.
  const int32_t props = KvGe::kOpen | (rational ? KvGe::kRational : 0);
  return std::make_unique<KvGeNurbSurface>(
      b.uDegree, b.vDegree, props, props, int32_t(numU), int32_t(numV), points, weights,
      KvGeKnotSequence(int32_t(b.uKnots.size()), b.uKnots.data(), 1e-9),
      KvGeKnotSequence(int32_t(b.vKnots.size()), b.vKnots.data(), 1e-9));
}

}  // namespace

std::unique_ptr<KvGeSurface> nurbsOfBsplineSurface(const BS3_Surface& bspline) {
  return nurbsOf(bspline);
}

bool bsplineOfNurbsSurface(const KvGeNurbSurface& surface, BS3_Surface& out) {
  const int32_t numU = surface.numControlPointsInU(), numV = surface.numControlPointsInV();
  if (numU < 1 || numV < 1) return false;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  surface.getControlPointArray(points);
  surface.getWeights(weights);
  const bool rational = weights.length() == numU * numV;
  KvGeKnotSequence uKnots, vKnots;
  surface.getKnotsInU(uKnots);
  surface.getKnotsInV(vKnots);
  out = BS3_Surface();
  out.name = rational ? "nurbs" : "nubs";
  out.uDegree = surface.degreeInU();
  out.vDegree = surface.degreeInV();
  out.uRational = out.vRational = rational;
  for (int32_t i = 0; i < uKnots.length(); ++i)
    out.uKnots.push_back(uKnots[i]);
  for (int32_t i = 0; i < vKnots.length(); ++i)
    out.vKnots.push_back(vKnots[i]);
  const size_t stride = rational ? 4 : 3;
  out.points.resize(size_t(numU) * size_t(numV) * stride);
  // The library holds the points u index by u index, the file v index by v index.
  for (int32_t v = 0; v < numV; ++v)
    for (int32_t u = 0; u < numU; ++u) {
      const int32_t at = u * numV + v;
      double* p = &out.points[(size_t(v) * size_t(numU) + size_t(u)) * stride];
      const KvGePoint3d& q = points[at];
      p[0] = q.x;
      p[1] = q.y;
      p[2] = q.z;
      if (rational) p[3] = weights[at];
    }
  return true;
}

bool curvePointAt(const TableRecord& curve, double t, KvGePoint3d& point) {
  if (!std::isfinite(t)) return false;
  if (named(curve, "straight-curve")) {
    // The direction is the parameter speed, so it is taken as it stands.
    point = pointOf(curve.field(kStraightRoot).numbers) +
            vectorOf(curve.field(kStraightDirection).numbers) * t;
    return finite(point);
  }
  if (named(curve, "ellipse-curve")) {
    EllipseAxes axes;
    if (!ellipseAxes(curve.field(kEllipseNormal).numbers, curve.field(kEllipseMajor).numbers,
                     curve.field(kEllipseRatio).numbers[0], axes))
      return false;
    const KvGeEllipArc3d ellipse(pointOf(curve.field(kEllipseCentre).numbers), axes.major,
                                 axes.minor, axes.majorRadius, axes.minorRadius);
    point = ellipse.evalPoint(t);
    return finite(point);
  }
  if (named(curve, "intcurve-curve")) {
    const SUBTYPE_OBJECT* subtype = subtypeOf(curve.field(kIntcurveSubtype));
    const BS3_Curve* approximation = subtype ? subtype->approximation() : nullptr;
    // Evaluated on its approximation, where the definition alone refuses a parameter (code 5):
    // every other query of the curve answers on the same approximation, so the points agree.
    // A reversed curve runs its approximation backwards, parameters negated.
    const std::unique_ptr<KvGeNurbCurve3d> nurbs =
        approximation ? nurbsOfBspline(*approximation, curve.field(kIntcurveReversal).logical)
                      : nullptr;
    if (!nurbs) return false;
    point = nurbs->evalPoint(t);
    return finite(point);
  }
  return false;
}

std::unique_ptr<KvGeNurbSurface> splineApproxNurbs(const TableRecord& spline) {
  if (!named(spline, "spline-surface")) return nullptr;
  const SUBTYPE_OBJECT* subtype = subtypeOf(spline.field(kSplineSubtype));
  const BS3_Surface* approximation = subtype ? subtype->surfaceApproximation() : nullptr;
  if (!approximation) return nullptr;
  std::unique_ptr<KvGeNurbSurface> surface = nurbsOf(*approximation);
  // An offset surface's approximation faces its own way; where the record's reversal says the
  // other, the copy handed out is turned (a fresh copy each time, so the offset keeps its flag).
  const auto* offset = dynamic_cast<const Off_spl_sur*>(subtype);
  if (surface && offset && spline.field(kSplineReversal).logical != offset->isNormalFlipped())
    surface->flipNormal();
  return surface;
}

bool splineExactNurbs(const TableRecord& spline, KvGeNurbSurface& target) {
  if (!named(spline, "spline-surface")) return false;
  const SUBTYPE_OBJECT* subtype = subtypeOf(spline.field(kSplineSubtype));
  return subtype && subtype->exactNurbs(target);
}

namespace {

bool boundedBoth(const Interval& i) {
  return i.boundedBelow && i.boundedAbove && std::isfinite(i.lower) && std::isfinite(i.upper);
}

// The elliptical arc as the quadratic rational curve of the ellipse maker, over its angles.
ABc_NURBSEllipse ellipseNurbs(const KvGeEllipArc3d& ellipse, double start, double end) {
  ABc_EllipseSpec spec;
  spec.ellipse = &ellipse;
  spec.startAngle = start;
  spec.endAngle = end;
  return ABc_NURBSEllipse(spec);
}

// Degree 1 both ways through the four corners of the plane (root, u axis, v axis) over the
// ranges, the knots 0, 0, 1, 1 laid on each range.
bool planePatch(const KvGePoint3d& root, const KvGeVector3d& uAxis, const KvGeVector3d& vAxis,
                const Interval& u, const Interval& v, KvGeNurbSurface& target) {
  if (!boundedBoth(u) || !boundedBoth(v)) return false;
  KvArray<KvGePoint3d> points;
  for (const double pu : {u.lower, u.upper})
    for (const double pv : {v.lower, v.upper})
      points.append(root + uAxis * pu + vAxis * pv);
  const double uKnots[4] = {u.lower, u.lower, u.upper, u.upper};
  const double vKnots[4] = {v.lower, v.lower, v.upper, v.upper};
  constexpr int32_t kOpenNoPoles = KvGe::kOpen | KvGe::kNoPoles;
  target.set(1, 1, kOpenNoPoles, kOpenNoPoles, 2, 2, points, KvArray<double>(),
             KvGeKnotSequence(4, uKnots, 1e-9), KvGeKnotSequence(4, vKnots, 1e-9));
  return true;
}

// The cone from its base ellipse along its axis: linear in u between the sections at the two
// ends of the u range, which stops at the apex, where the radius would turn negative.
bool coneNurbs(const TableRecord& cone, const Interval& uRange, const Interval& vRange,
               KvGeNurbSurface& target) {
  const KvGePoint3d centre = pointOf(cone.field(kConeCentre).numbers);
  const KvGeVector3d normal = vectorOf(cone.field(kConeNormal).numbers);
  const KvGeVector3d major = vectorOf(cone.field(kConeMajor).numbers);
  const double radius = major.length();
  const double minorRadius = radius * std::fabs(cone.field(kConeRatio).numbers[0]);
  const double sine = cone.field(kConeSine).numbers[0];
  const double cosine = cone.field(kConeCosine).numbers[0];
  if (!(radius > 1e-10) || !(normal.length() > 1e-10) || !(minorRadius > 1e-10) ||
      !std::isfinite(radius) || !std::isfinite(minorRadius) || !std::isfinite(sine) ||
      !std::isfinite(cosine))
    return false;
  const KvGeVector3d axis = normal.unitCopy();
  const KvGeVector3d majorDirection = major * (1.0 / radius);
  const KvGeVector3d minorDirection = axis.cross(majorDirection).unitCopy();
  if (std::fabs(cosine) <= 1e-8)
    return planePatch(centre, majorDirection * radius, minorDirection * minorRadius, uRange,
                      vRange, target);
  if (!boundedBoth(uRange)) return false;
  double scale = cone.field(kConeScale).numbers[0];
  if (cone.field(kConeReversal).logical) scale = -scale;
  if (!std::isfinite(scale) || scale == 0.0) return false;
  const double g = cosine > 0.0 ? 1.0 : -1.0;
  // The apex parameter; a cylinder has none, and nothing is cut.
  const double f = cosine > 0.0 ? -1.0 : 1.0;
  const bool hasApex = std::fabs(sine) > 0.0;
  const double apex = hasApex ? radius * (f / sine) / scale : 0.0;
  double lower = uRange.lower, upper = uRange.upper;
  if (hasApex && apex < 0.0) {
    if (lower < apex) lower = apex;
    if (upper < apex) upper = apex;
  } else if (hasApex) {
    if (lower > apex) lower = apex;
    if (upper > apex) upper = apex;
  }
  // Both ends beyond the apex leave no surface.
  if (!(upper > lower)) return false;
  const auto sectionAt = [&](double u) {
    const double r = radius + sine * u * scale * g;
    return KvGeEllipArc3d(centre + axis * (std::fabs(cosine) * u * scale), majorDirection,
                          minorDirection, r, minorRadius * r / radius, -std::numbers::pi,
                          std::numbers::pi);
  };
  const ABc_NURBSEllipse profile = ellipseNurbs(sectionAt(0.0), -std::numbers::pi,
                                                std::numbers::pi);
  const int32_t n = profile.numControlPoints();
  const ABc_KnotVector* profileKnots = profile.knots();
  if (n < 3 || !profileKnots) return false;
  const KvGePoint3d apexPoint = centre - axis * (radius * cosine / sine);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  int32_t uProperties = 1;
  for (const double u : {lower, upper}) {
    const bool atApex = hasApex && std::fabs(u - apex) <= 1e-10;
    if (atApex) uProperties |= u == lower ? 0x20 : 0x40;
    const ABc_NURBSEllipse row = ellipseNurbs(sectionAt(u), -std::numbers::pi, std::numbers::pi);
    if (!atApex && row.numControlPoints() != n) return false;
    for (int32_t j = 0; j < n; ++j) {
      points.append(atApex ? apexPoint : row.controlPoints()[j].point());
      weights.append(profile.controlPoints()[j].w);
    }
  }
  if (!(uProperties & 0x60)) uProperties |= 0x10;
  const double uKnots[4] = {lower, lower, upper, upper};
  target.set(1, 2, uProperties, 30, 2, n, points, weights, KvGeKnotSequence(4, uKnots, 1e-9),
             KvGeKnotSequence(profileKnots->numKnots(), profileKnots->knots(), 1e-9));
  return true;
}

// The profile circle (u) revolved a full turn about the axis through the centre (v).
bool revolvedNurbs(const KvGePoint3d& centre, const KvGeVector3d& axis, const KvGeCircArc3d& circle,
                   double profileStart, double profileEnd, KvGeNurbSurface& target) {
  const ABc_NURBSEllipse profile = ellipseNurbs(KvGeEllipArc3d(circle), profileStart, profileEnd);
  if (profile.numControlPoints() == 0) return false;
  const ABc_NURBSSurface surface = ABc_NURBSSurface::revolution(
      centre, axis, profile, profileStart, profileEnd, -std::numbers::pi, std::numbers::pi);
  if (surface.numControlPointsU() == 0) return false;
  surface.getGeNurbSurface(target);
  return true;
}

}  // namespace

bool ellipseMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target) {
  if (!named(curve, "ellipse-curve")) return false;
  EllipseAxes axes;
  if (!ellipseAxes(curve.field(kEllipseNormal).numbers, curve.field(kEllipseMajor).numbers,
                   curve.field(kEllipseRatio).numbers[0], axes))
    return false;
  const KvGePoint3d centre = pointOf(curve.field(kEllipseCentre).numbers);
  if (!finite(centre)) return false;
  const KvGeEllipArc3d ellipse(centre, axes.major, axes.minor, axes.majorRadius,
                               axes.minorRadius);
  const bool whole = !boundedBoth(range);
  const ABc_NURBSEllipse nurbs = ellipseNurbs(ellipse, whole ? -std::numbers::pi : range.lower,
                                              whole ? std::numbers::pi : range.upper);
  if (nurbs.numControlPoints() == 0) return false;
  nurbs.getGeNurbCurve(target);
  return true;
}

bool straightMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target) {
  if (!named(curve, "straight-curve") || !boundedBoth(range)) return false;
  const KvGePoint3d root = pointOf(curve.field(kStraightRoot).numbers);
  const KvGeVector3d direction = vectorOf(curve.field(kStraightDirection).numbers);
  const KvGePoint3d points[] = {root + direction * range.lower, root + direction * range.upper};
  const double knots[] = {range.lower, range.lower, range.upper, range.upper};
  target = KvGeNurbCurve3d(1, 4, knots, 2, points, nullptr);
  return true;
}

bool intcurveMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target) {
  if (!named(curve, "intcurve-curve")) return false;
  const SUBTYPE_OBJECT* subtype = subtypeOf(curve.field(kIntcurveSubtype));
  const BS3_Curve* approximation = subtype ? subtype->approximation() : nullptr;
  const std::unique_ptr<KvGeNurbCurve3d> nurbs =
      approximation ? nurbsOfBspline(*approximation, curve.field(kIntcurveReversal).logical)
                    : nullptr;
  if (!nurbs) return false;
  target = *nurbs;
  if (boundedBoth(range)) target.setInterval(KvGeParamInterval(range.lower, range.upper, 1e-12));
  return true;
}

std::unique_ptr<KvGeNurbCurve3d> ellipseNurbsCurve(const TableRecord& curve) {
  auto nurbs = std::make_unique<KvGeNurbCurve3d>();
  if (!ellipseMakeNurbs(curve, curve.field(kEllipseRange).interval, *nurbs)) return nullptr;
  return nurbs;
}

bool analyticNurbs(const TableRecord& surface, const Interval& u, const Interval& v,
                   KvGeNurbSurface& target) {
  if (named(surface, "cone-surface")) return coneNurbs(surface, u, v, target);
  if (named(surface, "plane-surface")) {
    // The axes of the plane's own surface (surfaceOfRecord): u as the record holds it, v the
    // normal x u, negated for "reverse_v".
    const KvGeVector3d normal = vectorOf(surface.field(kPlaneNormal).numbers);
    const KvGeVector3d uAxis = vectorOf(surface.field(kPlaneU).numbers);
    KvGeVector3d vAxis = normal.cross(uAxis);
    if (!(uAxis.length() > 1e-10) || !(vAxis.length() > 1e-10)) return false;
    if (surface.field(kPlaneReverseV).logical) vAxis = -vAxis;
    return planePatch(pointOf(surface.field(kPlaneRoot).numbers), uAxis, vAxis, u, v, target);
  }
  constexpr double halfPi = std::numbers::pi / 2;
  if (named(surface, "sphere-surface")) {
    const double radius = std::fabs(surface.field(kSphereRadius).numbers[0]);
    const KvGeVector3d pole = vectorOf(surface.field(kSpherePole).numbers);
    const KvGeVector3d origin = vectorOf(surface.field(kSphereOrigin).numbers);
    const KvGeVector3d across = origin.cross(pole);
    if (!std::isfinite(radius) || !(radius > 1e-10) || !(across.length() > 1e-10)) return false;
    const KvGePoint3d centre = pointOf(surface.field(kSphereCentre).numbers);
    const KvGeCircArc3d circle(centre, across, origin, radius);
    const KvGeVector3d axis = surface.field(kSphereReverseV).logical ? -pole : pole;
    return revolvedNurbs(centre, axis, circle, -halfPi, halfPi, target);
  }
  if (named(surface, "torus-surface")) {
    const double major = surface.field(kTorusMajor).numbers[0];
    const double minor = std::fabs(surface.field(kTorusMinor).numbers[0]);
    const KvGeVector3d axis = vectorOf(surface.field(kTorusAxis).numbers);
    const KvGeVector3d origin = vectorOf(surface.field(kTorusOrigin).numbers);
    const KvGeVector3d across = origin.cross(axis);
    if (!std::isfinite(major) || !std::isfinite(minor) || !(minor > 1e-10) ||
        !(across.length() > 1e-10))
      return false;
    const KvGePoint3d centre = pointOf(surface.field(kTorusCentre).numbers);
    const KvGeCircArc3d circle(centre + origin.unitCopy() * major, across, origin, minor);
    const KvGeVector3d turn = surface.field(kTorusReverseV).logical ? -axis : axis;
    return revolvedNurbs(centre, turn, circle, -std::numbers::pi, std::numbers::pi, target);
  }
  return false;
}

std::unique_ptr<KvGeSurface> surfaceOfRecord(const TableRecord& surface) {
  if (named(surface, "plane-surface")) {
    const KvGeVector3d normal = vectorOf(surface.field(kPlaneNormal).numbers);
    const KvGeVector3d u = vectorOf(surface.field(kPlaneU).numbers);
    KvGeVector3d v = normal.cross(u);
    if (!(u.length() > 1e-10) || !(v.length() > 1e-10)) return nullptr;
    // A reversed v runs the parameters the other way round the record's normal, which stays
    // the surface's: the plane is left-handed, not turned over.
    const bool reverseV = surface.field(kPlaneReverseV).logical;
    if (reverseV) v = -v;
    // Set, not constructed: the constructor makes the axes unit, and the record's u keeps the
    // parameter speed its faces' parameter curves were written in. Handed out as the library's
    // own plane, not an external surface over one: the same points, and callers see a plane.
    auto plane = std::make_unique<KvGePlane>();
    plane->set(pointOf(surface.field(kPlaneRoot).numbers), u, v);
    if (reverseV) plane->flipNormal();
    return plane;
  }
  if (named(surface, "sphere-surface")) {
    // u is the latitude from the equator towards the pole, v the longitude from the origin
    // direction; a negative radius only turns the normal inward.
    const double radius = surface.field(kSphereRadius).numbers[0];
    const KvGeVector3d pole = vectorOf(surface.field(kSpherePole).numbers);
    const KvGeVector3d origin = vectorOf(surface.field(kSphereOrigin).numbers);
    if (!std::isfinite(radius) || !(std::fabs(radius) > 1e-10) || !(pole.length() > 1e-10) ||
        !(pole.cross(origin).length() > 1e-10))
      return nullptr;
    auto sphere = std::make_unique<KvGeSphere>(radius, pointOf(surface.field(kSphereCentre).numbers),
                                               pole, origin, -std::numbers::pi / 2,
                                               std::numbers::pi / 2, -std::numbers::pi,
                                               std::numbers::pi);
    sphere->setReverseV(surface.field(kSphereReverseV).logical);
    return sphere;
  }
  if (named(surface, "torus-surface")) {
    const double major = surface.field(kTorusMajor).numbers[0];
    const double minor = surface.field(kTorusMinor).numbers[0];
    const KvGeVector3d axis = vectorOf(surface.field(kTorusAxis).numbers);
    const KvGeVector3d origin = vectorOf(surface.field(kTorusOrigin).numbers);
    if (!std::isfinite(major) || !std::isfinite(minor) || !(std::fabs(minor) > 1e-10) ||
        !(axis.cross(origin).length() > 1e-10))
      return nullptr;
    auto torus = std::make_unique<KvGeTorus>(major, minor, pointOf(surface.field(kTorusCentre).numbers),
                                             axis, origin, -std::numbers::pi, std::numbers::pi,
                                             -std::numbers::pi, std::numbers::pi);
    torus->setReverseV(surface.field(kTorusReverseV).logical);
    return torus;
  }
  if (named(surface, "spline-surface")) {
    // A member that evaluates itself answers first; the rest are their approximation, handed
    // over through the general adapter on a private copy.
    const SUBTYPE_OBJECT* subtype = subtypeOf(surface.field(kSplineSubtype));
    if (subtype)
      if (std::unique_ptr<KvGeSurface> own = subtype->geSurface()) return own;
    const std::unique_ptr<KvGeNurbSurface> nurbs = splineApproxNurbs(surface);
    if (!nurbs) return nullptr;
    ABSurface_ExternalImpl adapter;
    adapter.set(nurbs.get(), nullptr, true);
    return std::make_unique<KvGeExternalBoundedSurface>(static_cast<KvIGeExtSurface*>(&adapter),
                                                        int32_t(kExternalInterface), true);
  }
  if (!named(surface, "cone-surface")) return nullptr;
  const KvGeVector3d normal = vectorOf(surface.field(kConeNormal).numbers);
  const KvGeVector3d major = vectorOf(surface.field(kConeMajor).numbers);
  const double radius = major.length();
  const double minorRadius = radius * std::fabs(surface.field(kConeRatio).numbers[0]);
  const double sine = surface.field(kConeSine).numbers[0];
  const double cosine = surface.field(kConeCosine).numbers[0];
  if (!(radius > 1e-10) || !(normal.length() > 1e-10) || !(minorRadius > 1e-10) ||
      !std::isfinite(radius) || !std::isfinite(minorRadius) || !std::isfinite(sine) ||
      !std::isfinite(cosine))
    return nullptr;
  const KvGePoint3d centre = pointOf(surface.field(kConeCentre).numbers);
  double scale = surface.field(kConeScale).numbers[0];
  if (surface.field(kConeReversal).logical) scale = -scale;
  // The record's u runs along the axis in units of its u scale, which the library takes as its
  // own where it differs from the major radius (its default).
  const bool scaled = std::fabs(radius - scale) > 1e-10;
  const KvGeParamInterval height;
  constexpr double pi = std::numbers::pi;
  switch (Surface::geKind(surface)) {
    case kPlane: {
      // A cone of no height is the plane of its base ellipse.
      const KvGeVector3d minor = normal.unitCopy().cross(major) * (minorRadius / radius);
      return std::make_unique<KvGePlane>(centre, major, minor);
    }
    case kCylinder: {
      auto cylinder = std::make_unique<KvGeCylinder>(radius, centre, normal, major, height, -pi, pi);
      cylinder->setOuterNormal(cosine >= 0);
      if (scaled) cylinder->setUScale(scale);
      return cylinder;
    }
    case kEllipCylinder: {
      auto cylinder = std::make_unique<KvGeEllipCylinder>(minorRadius, radius, centre, normal, major,
                                                          height, -pi, pi);
      cylinder->setOuterNormal(cosine >= 0);
      if (scaled) cylinder->setUScale(scale);
      return cylinder;
    }
    case kCone: {
      auto cone =
          std::make_unique<KvGeCone>(cosine, sine, centre, radius, normal, major, height, -pi, pi);
      if (scaled) cone->setUScale(scale);
      return cone;
    }
    case kEllipCone: {
      auto cone = std::make_unique<KvGeEllipCone>(cosine, sine, centre, minorRadius, radius, normal,
                                                  major, height, -pi, pi);
      if (scaled) cone->setUScale(scale);
      return cone;
    }
    default:
      return nullptr;
  }
}

namespace {

// The record the definition's word names, holding the definition's fields: the record's fields
// less those only a record carries. Null for "null_surface" and a word of no record.
std::unique_ptr<TableRecord> recordOfDefinition(File* document, const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() == "null_surface") return nullptr;
  const RecordSchema* schema = findSchema(definition.word() + "-surface");
  if (!schema) return nullptr;
  auto record = std::make_unique<TableRecord>(document, *schema);
  size_t at = 0;
  for (size_t i = 0; i < schema->fields.size() && at < fields->schema().fields.size(); ++i) {
    const FieldKind kind = schema->fields[i].kind;
    if (kind == FieldKind::OptionInt || kind == FieldKind::ConstantInt) continue;
    record->field(i).assignFrom(fields->field(at++));
  }
  return record;
}

}  // namespace

std::unique_ptr<KvGeSurface> surfaceOfDefinition(File* document,
                                                const NamedDefinition& definition) {
  const std::unique_ptr<TableRecord> record = recordOfDefinition(document, definition);
  return record ? surfaceOfRecord(*record) : nullptr;
}

std::unique_ptr<KvGeNurbSurface> splineNurbsOfDefinition(File* document,
                                                         const NamedDefinition& definition) {
  const std::unique_ptr<TableRecord> record = recordOfDefinition(document, definition);
  if (!record || !named(*record, "spline-surface")) return nullptr;
  if (std::unique_ptr<KvGeNurbSurface> approximation = splineApproxNurbs(*record))
    return approximation;
  auto exact = std::make_unique<KvGeNurbSurface>();
  return splineExactNurbs(*record, *exact) ? std::move(exact) : nullptr;
}

std::unique_ptr<KvGeNurbCurve2d> nurbsOfBs2(const BS2_Curve& bspline) {
  return nurbsOf(bspline, 0.0, 0.0);
}

std::unique_ptr<KvGeNurbCurve2d> pcurveOf(const TableRecord& pcurve) {
  if (pcurve.recordClass() != RecordClass::PCurve) return nullptr;
  const FieldValue& body = pcurve.field(kPCurveBody);
  const double du = body.numbers[0], dv = body.numbers[1];
  if (body.integer == 0) {
    // The pcurve's own definition: a parameter curve, reversed as its definition says.
    const SUBTYPE_OBJECT* subtype = subtypeOf(body);
    const BS2_Curve* curve = subtype ? subtype->parameterCurve(0) : nullptr;
    return curve ? nurbsOf(*curve, du, dv, body.logical) : nullptr;
  }
  ENTITY* linked = body.ref.get();
  if (!linked) return nullptr;
  if (!linked->isA(RecordClass::Curve)) throw ABException(13, "pcurve link to no curve");
  const auto* curve = dynamic_cast<const TableRecord*>(linked);
  if (!curve || !named(*curve, "intcurve-curve")) return nullptr;
  const int which = body.integer == 1 || body.integer == -1 ? 1
                    : body.integer == 2 || body.integer == -2 ? 2
                                                              : 0;
  const SUBTYPE_OBJECT* subtype = which ? subtypeOf(curve->field(kIntcurveSubtype)) : nullptr;
  const BS2_Curve* bs2 = subtype ? subtype->parameterCurve(which) : nullptr;
  // An intersection curve's 2D curve moves only by an offset of some length.
  const bool moved = !KvGeVector2d(du, dv).isZeroLength();
  return bs2 ? nurbsOf(*bs2, moved ? du : 0.0, moved ? dv : 0.0) : nullptr;
}

}  // namespace ACIS
