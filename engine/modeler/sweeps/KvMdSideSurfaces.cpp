#include "KvMdSideSurfaces.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;
// Strict revolution tests: a length across the axis and the sine of 0.1 degree.
constexpr double kStrictLength = 0.000524;
const double kStrictSine = std::sin(0.0017453292519943296);
// A point this close to the axis lies on it.
constexpr double kOnAxis = 1e-10;

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.parallelWithin(b, tol, status);
}

bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.sameDirectionWithin(b, tol, status);
}

bool perpendicular(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.perpendicularWithin(b, tol, status);
}

// The part of v across the unit direction s.
KvGeVector3d acrossAxis(const KvGeVector3d& v, const KvGeVector3d& s) {
  return v - s * v.dotProduct(s);
}

// The first derivative at param; callers rely on exactly one coming back.
KvGeVector3d firstDerivative(const KvGeCurve3d& curve, double param, KvGePoint3d* point) {
  KvArray<KvGeVector3d> derivatives;
  const KvGePoint3d at = curve.evaluate(param, 1, derivatives);
  if (derivatives.length() != 1) throw KvError(eEmptySet, "Size of derivatives array is not 1");
  if (point) *point = at;
  return derivatives[0];
}

KvGeParamInterval intervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  interval.tolerance = 1e-12;
  curve.getInterval(interval);
  return interval;
}

// The unit normal of the surface at the lower corner of its envelope.
KvGeVector3d normalAtLowerCorner(const KvGeSurface& surface) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  surface.evalPoint(KvGePoint2d(u.lowerBound, v.lowerBound), 1, derivatives, normal);
  return normal;
}

KvGeVector3d circleNormal(const KvGeCurve3d& curve) {
  return curve.kind() == kCircArc3d ? static_cast<const KvGeCircArc3d&>(curve).normal()
                                    : static_cast<const KvGeEllipArc3d&>(curve).normal();
}

std::unique_ptr<KvGeSurface> extrudeArcAsCylinder(const KvGeCurve3d& curve, bool forward,
                                                  const KvGeVector3d& direction, double start,
                                                  double end, const KvGeTolerance& tol,
                                                  bool& sense) {
  const bool same = sameDirection(direction, circleNormal(curve), tol);
  sense = forward == same;
  // The cylinder measures its height along the unit axis, while the distances count in lengths
  // of the direction, as the caps and the other side surfaces do.
  const double scale = direction.length();
  const KvGeParamInterval height(start * scale, end * scale, 1e-12);
  if (curve.kind() == kCircArc3d) {
    const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
    KvGePoint3d from;
    if (same)
      arc.pointAtStart(from);
    else
      arc.pointAtEnd(from);
    return std::make_unique<KvGeCylinder>(arc.radius(), arc.center(), direction,
                                          from - arc.center(), height, 0.0,
                                          arc.endAngle() - arc.startAngle());
  }
  const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
  const double a0 = same ? arc.startAngle() : kTwoPi - arc.endAngle();
  const double a1 = same ? arc.endAngle() : kTwoPi - arc.startAngle();
  auto cylinder =
      std::make_unique<KvGeEllipCylinder>(arc.minorRadius(), arc.majorRadius(), arc.center(),
                                          direction, arc.majorAxis(), height, a0, a1);
  cylinder->setOuterNormal(true);
  return cylinder;
}

std::unique_ptr<KvGeSurface> extrudeSegmentAsPlane(const KvGeCurve3d& curve, bool forward,
                                                   const KvGeVector3d& direction, double start,
                                                   const KvGeTolerance& tol, bool& sense) {
  const KvGeParamInterval interval = intervalOf(curve);
  KvGePoint3d point;
  KvGeVector3d t =
      firstDerivative(curve, forward ? interval.lowerBound : interval.upperBound, &point);
  if (!forward) t = -t;
  t = t.unitCopy(tol);
  if (parallel(t, direction, tol))
    throw KvError(eSingularPoint, "Extrusion along a curve tangent line is impossible");
  const KvGeVector3d n = t.cross(direction);
  const KvGeVector3d v = n.cross(t).unitCopy(tol);
  sense = true;
  return std::make_unique<KvGePlane>(point + direction * start, t, v);
}

std::unique_ptr<KvGeSurface> extrudeAsNurbs(const KvGeCurve3d& curve, bool forward,
                                            const KvGeVector3d& direction, double start, double end,
                                            const KvGeTolerance& tol, bool& sense) {
  std::unique_ptr<KvGeCurve3d> moved = curve.copyCurve();
  moved->moveBy(direction * start);
  std::unique_ptr<KvGeNurbCurve3d> converted;
  const KvGeNurbCurve3d* nurbs = nullptr;
  if (moved->kind() == kNurbCurve3d) {
    nurbs = static_cast<const KvGeNurbCurve3d*>(moved.get());
  } else {
    converted.reset(kvgeConvertCurve3dToNurbs(*moved, kvgeDefaultTolerance, false));
    nurbs = converted.get();
  }
  auto surface = std::make_unique<KvGeNurbSurface>();
  if (!nurbs || !kvgeExtrudeNurbCurve(nurbs, direction * (end - start), *surface, tol))
    throw KvError(eGeneralModelingFailure, "Failed creating extrusion surface");
  const KvGeVector3d t = firstDerivative(*nurbs, intervalOf(*nurbs).lowerBound, nullptr);
  const KvGeVector3d normal = normalAtLowerCorner(*surface);
  sense = forward == (t.cross(direction).dotProduct(normal) > 0);
  return surface;
}

// The torus or sphere a circular arc sweeps about the axis (P, s).
std::unique_ptr<KvGeSurface> revolveCircularArc(const KvGeCircArc3d& arc, bool forward,
                                                const KvGePoint3d& p, const KvGeVector3d& s,
                                                double startAngle, double endAngle, bool& sense,
                                                const KvGeParamInterval* interval) {
  KvGePoint3d p0, p1;
  if (interval) {
    p0 = arc.evalPoint(interval->lowerBound);
    p1 = arc.evalPoint(interval->upperBound);
  } else {
    arc.pointAtStart(p0);
    arc.pointAtEnd(p1);
  }
  KvArray<KvGePoint3d> samples;
  arc.samplePoints(10, samples);
  KvGeVector3d sum(0, 0, 0);
  for (int32_t i = 0; i < samples.length(); ++i)
    sum += samples[i].asVector();
  const KvGePoint3d mean = KvGePoint3d::kOrigin + sum * (1.0 / samples.length());
  const KvGeVector3d r = acrossAxis(mean - p, s).unitCopy();
  const KvGePoint3d centre = arc.center();
  const double d = (centre - p).dotProduct(r);
  const KvGePoint3d foot = p + s * (centre - p).dotProduct(s);
  // The signed angle of a point about the given centre, measured from r towards s.
  auto tubeAngle = [&](const KvGePoint3d& point, const KvGePoint3d& from) {
    const KvGeVector3d w = point - from;
    const double a = w.angleBetween(r);
    return w.dotProduct(s) < 0 ? -a : a;
  };
  if (std::fabs(d) > kOnAxis) {
    const bool same = arc.normal().dotProduct(r.cross(s).unitCopy()) > 0;
    const double a0 = tubeAngle(p0, centre), a1 = tubeAngle(p1, centre);
    double t0 = same ? a0 : a1, t1 = same ? a1 : a0;
    if (t1 <= t0 + 1e-10) t1 += kTwoPi;
    if (std::fabs(t0 - kPi) <= 1e-10) {
      t0 -= kTwoPi;
      t1 -= kTwoPi;
    }
    // A whole tube that reaches the axis is cut where the surface exists.
    if (t1 - t0 >= 6.283185307079586 && std::fabs(d) <= arc.radius() + 1e-10) {
      t0 = -kPi;
      t1 = kPi;
    }
    sense = forward == same;
    return std::make_unique<KvGeTorus>(d, arc.radius(), foot, s, r, t0, t1, startAngle, endAngle);
  }
  double g0 = tubeAngle(p0, foot), g1 = tubeAngle(p1, foot);
  bool ordered = true;
  if (g0 > g1) {
    std::swap(g0, g1);
    ordered = false;
  }
  sense = forward == ordered;
  return std::make_unique<KvGeSphere>(arc.radius(), foot, s, r, g0, g1, startAngle, endAngle);
}

std::unique_ptr<KvGeSurface> revolveSegmentAsCone(const KvGeLineSeg3d& segment, bool forward,
                                                  const KvGePoint3d& p, const KvGeVector3d& s,
                                                  const KvGeVector3d& axisDirection,
                                                  double startAngle, double endAngle, bool& sense) {
  KvGePoint3d s0, s1;
  segment.pointAtStart(s0);
  segment.pointAtEnd(s1);
  const KvGeVector3d d = (s1 - s0).unitCopy();
  const KvGeVector3d u = d.dotProduct(s) < 0 ? -d : d;
  const KvGeVector3d r = acrossAxis(segment.pointAtFraction(0.5) - p, s).unitCopy();
  const double j0 = (s0 - p).dotProduct(s), j1 = (s1 - p).dotProduct(s);
  const double r0 = (s0 - p).dotProduct(r), r1 = (s1 - p).dotProduct(r);
  if (r0 < -kOnAxis || r1 < -kOnAxis)
    throw KvError(eGeneralModelingFailure,
                  "Segment intersects axis, cannot create revolved surface");
  const KvGePoint3d base = p + s * (r0 > r1 ? j0 : j1);
  const double baseRadius = std::max(r0, r1);
  const double cosine = s.dotProduct(u), sine = r.dotProduct(u);
  const double rise = std::fabs(j0 - j1);
  const KvGeParamInterval height =
      sine < 0 ? KvGeParamInterval(0.0, rise, 1e-12) : KvGeParamInterval(-rise, 0.0, 1e-12);
  sense = forward == (axisDirection.dotProduct(d) > 0);
  return std::make_unique<KvGeCone>(cosine, sine, base, baseRadius, s, r, height, startAngle,
                                    endAngle);
}

std::unique_ptr<KvGeSurface> revolveAsNurbs(const KvGeCurve3d& curve, bool forward,
                                            const KvGePoint3d& p, const KvGeVector3d& s,
                                            double startAngle, double endAngle,
                                            const KvGeTolerance& tol, bool& sense,
                                            const KvGeParamInterval* interval) {
  std::unique_ptr<KvGeCurve3d> turned = curve.copyCurve();
  turned->rotateAbout(startAngle, s, p);
  std::unique_ptr<KvGeNurbCurve3d> converted;
  const KvGeNurbCurve3d* nurbs = nullptr;
  if (turned->kind() == kNurbCurve3d) {
    nurbs = static_cast<const KvGeNurbCurve3d*>(turned.get());
  } else {
    if (interval) turned->setInterval(*interval);
    converted.reset(kvgeConvertCurve3dToNurbs(*turned, kvgeDefaultTolerance, false));
    if (!converted) throw KvError(eGeneralModelingFailure, "Failed creating NURBS curve");
    nurbs = converted.get();
  }
  KvGeNurbSurface* revolved = nullptr;
  const bool made = kvgeRevolveNurbCurve(*nurbs, p, s, 0.0, endAngle - startAngle, revolved, tol);
  std::unique_ptr<KvGeSurface> surface(revolved);
  if (!made || !surface)
    throw KvError(eGeneralModelingFailure, "Failed creating revolution surface");
  sense = forward;
  return surface;
}

}  // namespace

std::unique_ptr<KvGeSurface> kvmdMakeExtrusionSideSurface(const KvGeCurve3d& curve, bool forward,
                                                          const KvGeVector3d& direction,
                                                          double start, double end,
                                                          const KvGeTolerance& tol, bool& sense) {
  const int32_t kind = curve.kind();
  if ((kind == kCircArc3d || kind == kEllipArc3d) && parallel(circleNormal(curve), direction, tol))
    return extrudeArcAsCylinder(curve, forward, direction, start, end, tol, sense);
  if (kind == kLineSeg3d)
    return extrudeSegmentAsPlane(curve, forward, direction, start, tol, sense);
  return extrudeAsNurbs(curve, forward, direction, start, end, tol, sense);
}

std::unique_ptr<KvGeSurface> kvmdMakeRuledSideSurface(const KvGeCurve3d& curve, bool forward,
                                                      const KvGeVector3d& direction, double start,
                                                      double end, const KvGeTolerance& tol,
                                                      bool& sense) {
  (void)tol;
  const KvGeParamInterval interval = intervalOf(curve);
  firstDerivative(curve, forward ? interval.lowerBound : interval.upperBound, nullptr);
  std::unique_ptr<KvGeCurve3d> a = curve.copyCurve();
  a->moveBy(direction * start);
  std::unique_ptr<KvGeCurve3d> b = a->copyCurve();
  b->moveBy(direction * (end - start));
  auto ruled = std::make_unique<KvGeRuled>(*a, *b);
  const KvGeVector3d t = firstDerivative(*a, intervalOf(*a).lowerBound, nullptr);
  const KvGeVector3d normal = normalAtLowerCorner(*ruled);
  sense = forward == (t.cross(direction).dotProduct(normal) > 0);
  return ruled;
}

std::unique_ptr<KvGeSurface> kvmdMakeRevolutionSideSurface(const KvGeCurve3d& curve, bool forward,
                                                           const KvGePoint3d& axisPoint,
                                                           const KvGeVector3d& axisDirection,
                                                           double startAngle, double endAngle,
                                                           const KvGeTolerance& tol, bool& sense,
                                                           const KvGeParamInterval* interval) {
  const KvGeVector3d s = axisDirection.unitCopy();
  switch (curve.kind()) {
    case kEllipArc3d: {
      const auto& ellipse = static_cast<const KvGeEllipArc3d&>(curve);
      if (!ellipse.isCircleShaped(tol)) break;
      const KvGeCircArc3d arc(ellipse.center(), ellipse.normal(), ellipse.majorAxis(),
                              ellipse.minorRadius(), ellipse.startAngle(), ellipse.endAngle());
      return kvmdMakeRevolutionSideSurface(arc, forward, axisPoint, axisDirection, startAngle,
                                           endAngle, tol, sense, interval);
    }
    case kCircArc3d:
      return revolveCircularArc(static_cast<const KvGeCircArc3d&>(curve), forward, axisPoint, s,
                                startAngle, endAngle, sense, interval);
    case kLineSeg3d: {
      const auto& segment = static_cast<const KvGeLineSeg3d&>(curve);
      if (auto cylinder = kvmdMakeRevolutionCylinder(segment, forward, axisPoint, axisDirection,
                                                     startAngle, endAngle, tol, sense, false))
        return cylinder;
      if (auto plane = kvmdMakeRevolutionPlane(segment, forward, axisPoint, axisDirection,
                                               startAngle, endAngle, tol, sense, false))
        return plane;
      return revolveSegmentAsCone(segment, forward, axisPoint, s, axisDirection, startAngle,
                                  endAngle, sense);
    }
    default:
      break;
  }
  return revolveAsNurbs(curve, forward, axisPoint, s, startAngle, endAngle, tol, sense, interval);
}

std::unique_ptr<KvGeSurface> kvmdMakeRevolvedSideSurface(const KvGeCurve3d& curve, bool forward,
                                                         const KvGePoint3d& axisPoint,
                                                         const KvGeVector3d& axisDirection,
                                                         double startAngle, double endAngle,
                                                         const KvGeTolerance& tol, bool& sense,
                                                         bool strict) {
  if (curve.kind() == kLineSeg3d) {
    const auto& segment = static_cast<const KvGeLineSeg3d&>(curve);
    if (auto plane = kvmdMakeRevolutionPlane(segment, forward, axisPoint, axisDirection, startAngle,
                                             endAngle, tol, sense, strict))
      return plane;
    if (auto cylinder = kvmdMakeRevolutionCylinder(segment, forward, axisPoint, axisDirection,
                                                   startAngle, endAngle, tol, sense, strict))
      return cylinder;
  }
  KvArray<KvGePoint3d> samples;
  curve.samplePoints(10, samples);
  KvGeVector3d sum(0, 0, 0);
  for (int32_t i = 0; i < samples.length(); ++i)
    sum += samples[i].asVector();
  const KvGePoint3d mean = KvGePoint3d::kOrigin + sum * (1.0 / samples.length());
  const KvGeVector3d s = axisDirection.unitCopy();
  const KvGeVector3d y = s.cross(mean - axisPoint).unitCopy();
  const KvGeVector3d x = y.cross(s).unitCopy();
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(axisPoint, x, y, s);
  // The profile is held in the axis's own frame: x away from the axis, z along it.
  std::unique_ptr<KvGeCurve3d> profile = curve.copyCurve();
  profile->transformBy(frame.inverted());
  auto surface = std::make_unique<KvGeRevolvedSurface>(*profile, axisPoint, s, x);
  surface->setAngles(startAngle, endAngle);
  sense = forward;
  return surface;
}

std::unique_ptr<KvGeSurface> kvmdMakeRevolutionPlane(const KvGeLineSeg3d& segment, bool forward,
                                                     const KvGePoint3d& axisPoint,
                                                     const KvGeVector3d& axisDirection,
                                                     double startAngle, double endAngle,
                                                     const KvGeTolerance& tol, bool& sense,
                                                     bool strict) {
  (void)startAngle;
  (void)endAngle;
  const KvGeVector3d b = axisDirection.unitCopy();
  KvGePoint3d s0, s1;
  segment.pointAtStart(s0);
  segment.pointAtEnd(s1);
  const KvGeVector3d along = s1 - s0;
  const bool qualifies =
      strict ? std::fabs(along.dotProduct(b)) < kStrictLength : perpendicular(b, along, tol);
  if (!qualifies) return nullptr;
  const KvGePoint3d q = segment.pointAtFraction(0.5);
  const KvGeVector3d x = acrossAxis(q - axisPoint, b).unitCopy();
  const KvGePoint3d origin = axisPoint + b * (q - axisPoint).dotProduct(b);
  const KvGeVector3d n = forward == (along.dotProduct(x) > 0) ? -b : b;
  const KvGeVector3d v = n.cross(x).unitCopy();
  sense = true;
  return std::make_unique<KvGePlane>(origin, x, v);
}

std::unique_ptr<KvGeSurface> kvmdMakeRevolutionCylinder(const KvGeLineSeg3d& segment, bool forward,
                                                        const KvGePoint3d& axisPoint,
                                                        const KvGeVector3d& axisDirection,
                                                        double startAngle, double endAngle,
                                                        const KvGeTolerance& tol, bool& sense,
                                                        bool strict) {
  const KvGeVector3d s = axisDirection.unitCopy();
  KvGePoint3d s0, s1;
  segment.pointAtStart(s0);
  segment.pointAtEnd(s1);
  const KvGeVector3d along = s1 - s0;
  const KvGeVector3d d = along.unitCopy();
  const bool qualifies =
      strict ? s.cross(along).length() < kStrictLength && s.cross(d).length() < kStrictSine
             : parallel(s, d, tol);
  if (!qualifies) return nullptr;
  const KvGePoint3d q = segment.pointAtFraction(0.5);
  const KvGeVector3d r = acrossAxis(q - axisPoint, s).unitCopy();
  const double radius = s.cross(q - axisPoint).length();
  const double h0 = (s0 - axisPoint).dotProduct(s), h1 = (s1 - axisPoint).dotProduct(s);
  const KvGeParamInterval height(std::min(h0, h1), std::max(h0, h1), 1e-12);
  sense = forward == (d.dotProduct(s) > 0);
  return std::make_unique<KvGeCylinder>(radius, axisPoint, s, r, height, startAngle, endAngle);
}

KvGeCircArc3d& kvmdMakeRotationArc(KvGeCircArc3d& arc, const KvGePoint3d& point,
                                   const KvGeVector3d& axisDirection, const KvGePoint3d& axisPoint,
                                   double startAngle, double endAngle, bool fullCircle) {
  if (fullCircle) {
    const KvGeVector3d s = axisDirection.unitCopy();
    const KvGePoint3d centre = axisPoint + s * (point - axisPoint).dotProduct(s);
    const KvGeVector3d r = acrossAxis(point - axisPoint, s).unitCopy();
    const double radius = (point - axisPoint).dotProduct(r);
    arc.set(centre, axisDirection, r, radius, 0.0, kTwoPi);
    return arc;
  }
  const double sweep = endAngle - startAngle;
  KvGePoint3d endPoint = point, halfway = point;
  endPoint.rotateAbout(sweep, axisDirection, axisPoint);
  halfway.rotateAbout(sweep * 0.5, axisDirection, axisPoint);
  arc.set(point, halfway, endPoint);
  return arc;
}
