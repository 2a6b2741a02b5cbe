#include "KvGeCurveOnSurface.h"

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCoincidence.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeInterpSourceProjUV.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLinearCurves.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"
#include "KvGeRangeCorrespondence.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeReplayProjectCurveOnSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

// A finite value the unbounded sentinel could stand for; anything else is refused.
bool isUsable(double x) { return std::isfinite(x) && std::fabs(x) < 1e300; }

void checkInputs(const KvGeParamInterval& interval, const KvGeTolerance& tol) {
  if ((interval.boundedBelow && !isUsable(interval.lowerBound)) ||
      (interval.boundedAbove && !isUsable(interval.upperBound)) ||
      (interval.isBounded() && !(interval.lowerBound <= interval.upperBound)))
    kvgeRaiseWithText(eInvalidInput, "Invalid projection interval");
  if (!isUsable(tol.equalPoint) || !(tol.equalPoint > 0.0) || !isUsable(tol.equalVector) ||
      tol.equalVector < 0.0)
    kvgeRaiseWithText(eInvalidInput, "Invalid projection tolerance");
}

const KvGeTolerance kDefaultTol{1e-10, 1e-10};

bool parallel(const KvGeVector3d& a, const KvGeVector3d& b, double tol) {
  const double la = a.length(), lb = b.length();
  if (!(la > 0.0) || !(lb > 0.0)) return false;
  return a.cross(b).length() <= tol * la * lb;
}

KvGePoint2d uvOf(const KvGeSurface& surface, const KvGePoint3d& p, const KvGeTolerance& tol) {
  return surface.parameterOf(p, tol);
}

double knotToleranceOf(double a, double b) {
  return (std::fmax(std::fabs(a), std::fabs(b)) + 1.0) * 1e-14;
}

// Both ends: the same boundedness, bounded ends apart by at most the larger tolerance.
bool sameEnds(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  const double t = std::fmax(a.tolerance, b.tolerance);
  if (a.boundedBelow != b.boundedBelow || a.boundedAbove != b.boundedAbove) return false;
  if (a.boundedBelow && std::fabs(a.lowerBound - b.lowerBound) > t) return false;
  if (a.boundedAbove && std::fabs(a.upperBound - b.upperBound) > t) return false;
  return true;
}

// The surface point of the image at s, pulled back onto the 3D curve, must be the curve's point
// at s itself.
bool keepsParameter(const KvGeCurve3d& curve, const KvGeSurface& surface, const KvGeCurve2d& image,
                    double s, const KvGeTolerance& tol) {
  const KvGePoint3d q = surface.evalPoint(image.evalPoint(s));
  const KvGePoint3d c = curve.closestPointTo(q, kDefaultTol);
  return c.distanceTo(curve.evalPoint(s)) <= tol.equalPoint;
}

bool followsParametrization(const KvGeCurve3d& curve, const KvGeSurface& surface,
                            const KvGeCurve2d& image, const KvGeParamInterval& range,
                            const KvGeTolerance& tol) {
  switch (image.kind()) {
    case kNurbCurve2d: {
      if (!range.isBounded()) return false;
      const auto& nurbs = static_cast<const KvGeNurbCurve2d&>(image);
      const int32_t n = nurbs.numKnots();
      double previous = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        const double k = nurbs.knotAt(i);
        if (i > 0 && std::fabs(k - previous) <= 1e-9) continue;
        previous = k;
        if (k < range.lowerBound - range.tolerance || k > range.upperBound + range.tolerance)
          continue;
        if (!keepsParameter(curve, surface, image, k, tol)) return false;
      }
      return true;
    }
    default:
      // Straight images are tested too, not taken on trust: a curve along a parameter line at
      // uneven speed gets a segment at even speed, which keeps its points but not its parameters.
      if (!range.isBounded()) {
        // An unbounded line: straight in both spaces, so two points and the given end settle it.
        if (!image.isOfKind(kLinearEnt2d)) return false;
        const double base = range.boundedBelow ? range.lowerBound
                            : range.boundedAbove ? range.upperBound : 0.0;
        const double step = range.boundedAbove && !range.boundedBelow ? -1.0 : 1.0;
        for (const double s : {base, base + step, base + 2.0 * step})
          if (!keepsParameter(curve, surface, image, s, tol)) return false;
        return true;
      }
      for (int i = 1; i <= 7; ++i) {
        const double s = (1.0 - i / 8.0) * range.lowerBound + (i / 8.0) * range.upperBound;
        if (!keepsParameter(curve, surface, image, s, tol)) return false;
      }
      return true;
  }
}

bool finish(std::unique_ptr<KvGeCurve2d>& out, KvGeParamInterval& outRange, KvGeCurve2d* made) {
  out.reset(made);
  if (!made) return false;
  made->getInterval(outRange);
  return true;
}

// A plane's parameters are affine in space, so every curve maps exactly control point by control
// point, and an arc onto an ellipse through the images of its axes.
bool projectOnPlane(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                    const KvGeSurface& plane, std::unique_ptr<KvGeCurve2d>& out,
                    KvGeParamInterval& outRange, const KvGeTolerance& tol,
                    bool sameParametrization) {
  const int32_t kind = curve.kind();
  bool pieceByPiece = kind == kCompositeCrv3d;
  if (pieceByPiece && sameParametrization) {
    // Only a curve in a plane parallel to the surface maps with its parametrisation intact.
    KvGePlane own;
    pieceByPiece = curve.liesInPlane(own, kDefaultTol) &&
                   parallel(own.unitNormal(), static_cast<const KvGePlanarEnt&>(plane).unitNormal(),
                            kDefaultTol.equalVector);
  }
  if (pieceByPiece) {
    KvGeCurve2dList images;
    for (const auto& component : static_cast<const KvGeCompositeCurve3d&>(curve).curveList()) {
      KvGeParamInterval own;
      component->getInterval(own);
      std::unique_ptr<KvGeCurve2d> image;
      KvGeParamInterval imageRange;
      if (!kvgeProjectCurveOnSurface(*component, own, plane, image, imageRange, tol,
                                     kParametrize)) {
        pieceByPiece = false;
        break;
      }
      images.push_back(std::shared_ptr<KvGeCurve2d>(image.release()));
    }
    if (pieceByPiece) return finish(out, outRange, new KvGeCompositeCurve2d(images));
    // No image piece by piece: the composite is still a curve the NURBS form below maps.
  }
  if (curve.isOfKind(kLinearEnt3d)) {
    const KvGePoint2d uv0 = uvOf(plane, curve.evalPoint(0.0), kDefaultTol);
    const KvGePoint2d uv1 = uvOf(plane, curve.evalPoint(1.0), kDefaultTol);
    return finish(out, outRange, kvgeMakeLinearCurve2d(uv0, uv1 - uv0, interval));
  }
  if ((kind == kCircArc3d || kind == kEllipArc3d) && interval.isBounded()) {
    const KvGePoint3d c = kind == kCircArc3d
                              ? static_cast<const KvGeCircArc3d&>(curve).center()
                              : static_cast<const KvGeEllipArc3d&>(curve).center();
    // The axes come from the arc's own points at the parameters 0 and a quarter turn: an arc
    // whose parameterisation was reversed counts its parameter from another axis and in the
    // other sense than its stored reference and normal say.
    const KvGePoint2d uvC = uvOf(plane, c, kDefaultTol);
    const KvGeVector2d axisA = uvOf(plane, curve.evalPoint(0.0), kDefaultTol) - uvC;
    const KvGeVector2d axisB =
        uvOf(plane, curve.evalPoint(0.5 * std::numbers::pi), kDefaultTol) - uvC;
    const double la = axisA.length(), lb = axisB.length();
    if (la > tol.equalPoint && lb > tol.equalPoint) {
      // A circle parallel to the plane on axes of equal length at right angles stays a circle.
      // The arcs here carry no angle offset of their own: the interval's angles are the arc's.
      KvGePoint3d origin;
      KvGeVector3d uAxis, vAxis;
      const auto& planar = static_cast<const KvGePlanarEnt&>(plane);
      planar.getOriginAndAxes(origin, uAxis, vAxis);
      const double lu = uAxis.length(), lv = vAxis.length();
      if (kind == kCircArc3d && lu > 0.0 &&
          parallel(static_cast<const KvGeCircArc3d&>(curve).normal(), planar.unitNormal(),
                   kDefaultTol.equalVector) &&
          std::fabs(lu - lv) <= tol.equalPoint &&
          std::fabs(uAxis.dotProduct(vAxis)) <= kDefaultTol.equalVector * lu * lv) {
        const double radius = static_cast<const KvGeCircArc3d&>(curve).radius() / lu;
        const bool clockwise = axisA.x * axisB.y - axisA.y * axisB.x < 0.0;
        return finish(out, outRange,
                      new KvGeCircArc2d(uvC, radius, interval.lowerBound, interval.upperBound,
                                        axisA * (1.0 / la), clockwise));
      }
      // The arc's parameter is its angle, which the ellipse through the axes' images keeps.
      return finish(out, outRange,
                    new KvGeEllipArc2d(uvC, axisA * (1.0 / la), axisB * (1.0 / lb), la, lb,
                                       interval.lowerBound, interval.upperBound));
    }
  }
  if (!interval.isBounded()) return false;
  // Converted with the curve's own parametrisation over the interval, not converted freely and
  // trimmed by the parameters of its end points: the image is then parametrised as the curve is,
  // and the interval means the same on both.
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(&curve, interval, tol, true));
  if (!nurbs) return false;
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> controlPoints;
  KvArray<double> weights;
  nurbs->getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  KvArray<KvGePoint2d> uvPoints;
  uvPoints.reserve(controlPoints.length());
  for (int32_t i = 0; i < controlPoints.length(); ++i)
    uvPoints.pushBack(uvOf(plane, controlPoints[i], tol));
  if (!rational) weights.clear();
  return finish(out, outRange, new KvGeNurbCurve2d(degree, knots, uvPoints, weights, periodic));
}

// The axis line of a surface of revolution, or false for other kinds.
bool axisOf(const KvGeSurface& surface, KvGePoint3d& origin, KvGeVector3d& axis) {
  switch (surface.kind()) {
    case kCylinder: {
      const auto& s = static_cast<const KvGeCylinder&>(surface);
      origin = s.origin();
      axis = s.axisOfSymmetry();
      return true;
    }
    case kCone: {
      const auto& s = static_cast<const KvGeCone&>(surface);
      origin = s.baseCenter();
      axis = s.axisOfSymmetry();
      return true;
    }
    case kSphere: {
      const auto& s = static_cast<const KvGeSphere&>(surface);
      origin = s.center();
      axis = s.northAxis();
      return true;
    }
    case kTorus: {
      const auto& s = static_cast<const KvGeTorus&>(surface);
      origin = s.center();
      axis = s.axisOfSymmetry();
      return true;
    }
    default:
      return false;
  }
}

// A circular arc whose image is a parameter line: around the axis (v runs), a sphere's meridian
// or a torus tube's meridian (u runs).
bool projectArcOnRevolution(const KvGeCircArc3d& arc, const KvGeParamInterval& interval,
                            const KvGeSurface& surface, std::unique_ptr<KvGeCurve2d>& out,
                            KvGeParamInterval& outRange, const KvGeTolerance& tol) {
  KvGePoint3d origin;
  KvGeVector3d axis;
  if (!interval.isBounded() || !axisOf(surface, origin, axis)) return false;
  const double e = tol.equalPoint;
  const KvGePoint3d c = arc.center();
  const KvGeVector3d n = arc.normal();
  const double lo = interval.lowerBound, hi = interval.upperBound, half = (hi - lo) / 2.0;
  const KvGePoint2d m = uvOf(surface, arc.evalPoint((lo + hi) / 2.0), kDefaultTol);
  std::unique_ptr<KvGeCurve2d> made;
  if (kvgeIsPointOnLine(c, origin, axis, e) && parallel(n, axis, kDefaultTol.equalVector)) {
    made.reset(new KvGeLineSeg2d(KvGePoint2d(m.x, m.y - half), KvGePoint2d(m.x, m.y + half)));
  } else if (surface.kind() == kSphere) {
    const auto& sphere = static_cast<const KvGeSphere&>(surface);
    if (c.distanceTo(sphere.center()) > e ||
        !kvgeIsPointOnPlane(sphere.center() + sphere.northAxis().unitCopy() * sphere.radius(), c, n,
                            e))
      return false;
    const KvGePoint2d a(m.x - half, m.y), b(m.x + half, m.y);
    const double limit = std::numbers::pi / 2.0;
    if (a.x < -limit || a.x > limit || b.x < -limit || b.x > limit) return false;
    // Latitude runs one way or the other along a meridian: the end nearer the arc's start leads.
    const KvGePoint3d start = arc.evalPoint(lo);
    const bool fromB = surface.evalPoint(b).distanceTo(start) < surface.evalPoint(a).distanceTo(start);
    return finish(out, outRange, fromB ? new KvGeLineSeg2d(b, a) : new KvGeLineSeg2d(a, b));
  } else if (surface.kind() == kTorus) {
    const auto& torus = static_cast<const KvGeTorus&>(surface);
    const KvGeVector3d unitAxis = torus.axisOfSymmetry().unitCopy();
    const KvGePoint3d centre = torus.center();
    // On the spine circle: in the equatorial plane at the major radius from the centre.
    const KvGeVector3d radial = c - centre;
    const double height = radial.dotProduct(unitAxis);
    const double reach = (radial - unitAxis * height).length();
    const double major = std::fabs(torus.majorRadius());
    if (std::hypot(height, reach - major) > e ||
        !kvgeIsPointOnPlane(centre + unitAxis * major, c, n, e) ||
        !kvgeIsPointOnPlane(centre - unitAxis * major, c, n, e))
      return false;
    made.reset(new KvGeLineSeg2d(KvGePoint2d(m.x - half, m.y), KvGePoint2d(m.x + half, m.y)));
  } else {
    return false;
  }
  KvGeParamInterval madeRange;
  made->getInterval(madeRange);
  if (kvgeIsCurveOnSurfaceReversed(arc, interval, surface, *made, madeRange)) made->reverseParam();
  return finish(out, outRange, made.release());
}

enum class Ruling { kNone, kFailed, kMade };

// A line along a ruling of a cylinder or a cone keeps one angle; the apex of a cone has every
// angle, so it takes the one of the other end.
Ruling projectRuling(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                     const KvGeSurface& surface, std::unique_ptr<KvGeCurve2d>& out,
                     KvGeParamInterval& outRange, const KvGeTolerance& tol) {
  const int32_t kind = surface.kind();
  const bool isCone = kind == kCone || kind == kEllipCone;
  KvGeVector3d axis;
  KvGePoint3d apex;
  switch (kind) {
    case kCylinder:
      axis = static_cast<const KvGeCylinder&>(surface).axisOfSymmetry();
      break;
    case kEllipCylinder:
      axis = static_cast<const KvGeEllipCylinder&>(surface).axisOfSymmetry();
      break;
    case kCone:
      axis = static_cast<const KvGeCone&>(surface).axisOfSymmetry();
      apex = static_cast<const KvGeCone&>(surface).apex();
      break;
    case kEllipCone:
      axis = static_cast<const KvGeEllipCone&>(surface).axisOfSymmetry();
      static_cast<const KvGeEllipCone&>(surface).apexPoint(apex);
      break;
    default:
      return Ruling::kNone;
  }
  const KvGePoint3d p = curve.evalPoint(0.0);
  const KvGeVector3d d = curve.evalPoint(1.0) - p;
  bool accepted = parallel(d, axis, tol.equalVector);
  // A line off the axis direction lies on a cone only through its apex: that is where it meets
  // the axis, and a line that meets the axis anywhere else is no ruling.
  if (isCone) accepted = accepted || kvgeIsPointOnLine(apex, p, d, tol.equalPoint);
  if (!accepted) return Ruling::kNone;
  if (interval.isBounded()) {
    const KvGePoint3d a = curve.evalPoint(interval.lowerBound);
    const KvGePoint3d b = curve.evalPoint(interval.upperBound);
    KvGePoint2d uvA = uvOf(surface, a, kDefaultTol), uvB = uvOf(surface, b, kDefaultTol);
    if (isCone && b.distanceTo(apex) <= tol.equalPoint) uvB.y = uvA.y;
    else uvA.y = uvB.y;
    out.reset(kvgeMakeLinearCurveThroughPoints2d(uvA, uvB, interval.lowerBound,
                                                 interval.upperBound));
    out->getInterval(outRange);
    return Ruling::kMade;
  }
  if (curve.kind() != kLine3d) return Ruling::kFailed;
  KvGePoint2d uvP = uvOf(surface, p, tol);
  const KvGePoint2d uvQ = uvOf(surface, p + d, tol);
  if (isCone && (p + d).distanceTo(apex) <= tol.equalPoint) {
    // The apex end has every angle; p's keeps the line on its ruling.
  } else {
    uvP.y = uvQ.y;
  }
  out.reset(kvgeMakeLinearCurve2d(uvP, KvGeVector2d(uvQ.x - uvP.x, 0.0), interval));
  outRange = interval;
  return Ruling::kMade;
}

}  // namespace

bool kvgeProjectCurveOnSurfaceAnalytic(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                       const KvGeSurface& surface,
                                       std::unique_ptr<KvGeCurve2d>& curveOut,
                                       KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                       bool sameParametrization) {
  curveOut.reset();
  // A case that finds no image hands on to the next; only the ruling of an unbounded curve that
  // is no line and a curve on another surface end the search.
  if (surface.isOfKind(kPlanarEnt) &&
      projectOnPlane(curve, interval, surface, curveOut, intervalOut, tol, sameParametrization))
    return true;
  curveOut.reset();
  if (curve.kind() == kCircArc3d &&
      projectArcOnRevolution(static_cast<const KvGeCircArc3d&>(curve), interval, surface,
                             curveOut, intervalOut, tol))
    return true;
  if (curve.isOfKind(kLinearEnt3d)) {
    const Ruling ruling = projectRuling(curve, interval, surface, curveOut, intervalOut, tol);
    if (ruling != Ruling::kNone) return ruling == Ruling::kMade;
  }
  if (curve.kind() == kSurfaceCurve2dTo3d) {
    const auto& onSurface = static_cast<const KvGeSurfaceCurve2dTo3d&>(curve);
    const auto* base = onSurface.baseSurface();
    const auto* param = onSurface.paramCurve();
    if (!base || !param || !base->isEqualTo(surface, kDefaultTol)) return false;
    std::unique_ptr<KvGeEntity2d> copy = param->copy();
    curveOut.reset(static_cast<KvGeCurve2d*>(copy.release()));
    intervalOut = interval;
    return true;
  }
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  return kvgeProjectIsoCurveOnSurface(surface, curve, envelope, interval, curveOut, intervalOut,
                                      tol, 100);
}

bool kvgeProjectIsoCurveOnSurface(const KvGeSurface& surface, const KvGeCurve3d& curve,
                                  const KvGeUvBox& box, const KvGeParamInterval& interval,
                                  std::unique_ptr<KvGeCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                  int32_t sampleCount) {
  curveOut.reset();
  if (!interval.isBounded() || !box.isBounded() || sampleCount < 2) return false;
  const double lo = interval.lowerBound, hi = interval.upperBound;
  if (!(hi > lo)) return false;
  const double e = tol.equalPoint;
  KvGeVector3d tangent[1];
  const KvGePoint3d middle = curve.evaluate((lo + hi) / 2.0, 1, tangent);
  const KvGePoint2d m = uvOf(surface, middle, tol);
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  surface.evalPoint(m, 1, d, normal);
  // An external surface may fill in fewer derivatives than asked for, or none: without both
  // there is no running direction to find, so no isoline image, and the caller falls back.
  if (d.length() < 2) return false;
  // The direction the curve runs in, and whether it runs with the parameter or against it.
  auto along = [&](const KvGeVector3d& s, int& sense) {
    if (!(tangent[0].length() > 0.0) || !(s.length() > 0.0)) return false;
    // From the sine and the cosine together: an arc cosine near 1 cannot resolve 1e-9.
    const double angle =
        std::atan2(tangent[0].cross(s).length(), tangent[0].dotProduct(s));
    if (angle <= tol.equalVector) sense = 1;
    else if (std::numbers::pi - angle <= tol.equalVector) sense = -1;
    else return false;
    return true;
  };
  int sense = 0, k = 0;
  if (along(d[0], sense)) k = 0;
  else if (along(d[1], sense)) k = 1;
  else return false;
  const int j = 1 - k;
  const KvGeParamInterval& rangeK = k == 0 ? box.u : box.v;
  double periodK = 0.0, periodJ = 0.0;
  const bool periodicK = kvgeIsSurfacePeriodic(k == 0, &surface, e, &periodK);
  const bool periodicJ = kvgeIsSurfacePeriodic(j == 0, &surface, e, &periodJ);
  // The points where parameter lines across the run collapse: there the constant parameter is
  // any, so the middle's is taken.
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  const KvGeSurfacePole* degenerate = k == 0 ? poles.uPoles : poles.vPoles;
  const int32_t degenerateCount = k == 0 ? poles.uCount : poles.vCount;
  auto coordinate = [](KvGePoint2d& p, int c) -> double& { return c == 0 ? p.x : p.y; };
  const double mk = k == 0 ? m.x : m.y, mj = j == 0 ? m.x : m.y;
  KvGePoint2d ends[2];
  for (int end = 0; end < 2; ++end) {
    const KvGePoint3d p = curve.evalPoint(end == 0 ? lo : hi);
    KvGePoint2d uv = uvOf(surface, p, tol);
    bool onPole = false;
    for (int32_t i = 0; i < degenerateCount && !onPole; ++i)
      onPole = p.distanceTo(degenerate[i].centre) <= e;
    if (onPole) {
      coordinate(uv, j) = mj;
    } else {
      if (periodicJ) coordinate(uv, j) = kvgeWrapPeriodic(coordinate(uv, j), mj, periodJ);
      KvGePoint2d onLine = uv;
      coordinate(onLine, j) = mj;
      if (surface.evalPoint(onLine).distanceTo(p) > e) return false;
    }
    if (periodicK) {
      double& uk = coordinate(uv, k);
      uk = kvgeWrapPeriodic(uk, mk, periodK);
      // A run of more than half a period wraps to the near side of the middle: move it back to
      // the side the curve runs to.
      const double gap = end == 0 ? mk - uk : uk - mk;
      if (gap > 0.0 && sense < 0) uk += end == 0 ? periodK : -periodK;
      else if (gap < 0.0 && sense > 0) uk += end == 0 ? -periodK : periodK;
    }
    ends[end] = uv;
  }
  // A closed curve must run a real stretch, not collapse onto a point of the line.
  if (curve.evalPoint(lo).distanceTo(curve.evalPoint(hi)) <= e &&
      0.1 * (rangeK.upperBound - rangeK.lowerBound) - 1e-10 >
          std::fabs(coordinate(ends[1], k) - coordinate(ends[0], k)))
    return false;
  std::unique_ptr<KvGeCurve2d> candidate(kvgeMakeLinearCurveThroughPoints2d(ends[0], ends[1], lo, hi));
  KvArray<KvGePoint3d> mapped;
  for (int32_t i = 0; i < sampleCount; ++i)
    mapped.pushBack(surface.evalPoint(candidate->evalPoint(lo + (hi - lo) * i / (sampleCount - 1))));
  if (!kvgePointsOnCurve(mapped, &curve, &interval, e)) return false;
  intervalOut = interval;
  curveOut = std::move(candidate);
  return true;
}

void kvgeSplineFromProjectionData(KvGeLightNurbCurve& data, std::unique_ptr<KvGeCurve2d>& curveOut,
                                  KvGeParamInterval& intervalOut, bool reverse) {
  curveOut.reset();
  if (data.numControlPoints == 0) {
    data.clear();
    return;
  }
  const int32_t n = data.numControlPoints;
  const double a = data.knots[data.numKnots - n - 1], b = data.knots[n];
  std::unique_ptr<KvGeCurve2d> made(data.releaseToNurbCurve2d(knotToleranceOf(a, b)));
  if (!made) return;
  if (reverse) made->reverseParam();
  made->getInterval(intervalOut);
  curveOut = std::move(made);
}

int32_t kvgeRunProjectionInterpolation(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                       const KvGeSurface& surface, KvGeLightNurbCurve& data,
                                       const KvGeTolerance& tol, bool parametrize, bool reverse) {
  using namespace KvGeHermiteCurveInterpolation;
  KvGeInterpSourceCurve_ProjUV source(curve, interval, surface, tol, parametrize, reverse);
  Interpolator<3> driver;
  driver.setSource(&source);
  // The 3d curve's own breakpoints (a spline's knots) bend the image between the quarter points,
  // where it strays beyond the tolerance unless each segment is probed more finely.
  driver.setSegmentProbeCount(kvgeProjectionSegmentProbes);
  const int32_t status = driver.run();
  if (status != kHermiteOk) return status;
  return driver.getResult(data, 0, 1, -1) == 0 ? 0 : -1;
}

bool kvgeProjectCurveOnSurfaceGeneric(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                      const KvGeSurface& surface,
                                      std::unique_ptr<KvGeCurve2d>& curveOut,
                                      KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                      bool parametrize) {
  curveOut.reset();
  // An open end has no last sample to interpolate towards.
  if (!interval.isBounded()) return false;
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  bool startAtPole = false, endAtPole = false;
  if (!(poles.complete && poles.uCount == 0 && poles.vCount == 0)) {
    const KvGePoint2d uvStart = surface.parameterOf(curve.evalPoint(interval.lowerBound), tol);
    const KvGePoint2d uvEnd = surface.parameterOf(curve.evalPoint(interval.upperBound), tol);
    startAtPole = finder.testPoles(uvStart, tol.equalPoint, 3) > 0;
    endAtPole = finder.testPoles(uvEnd, tol.equalPoint, 3) > 0;
  }
  if (!(startAtPole && endAtPole)) {
    // The interpolation leaves from a regular point: a start on a pole runs the curve backwards.
    KvGeLightNurbCurve data;
    const int32_t status = kvgeRunProjectionInterpolation(curve, interval, surface, data, tol,
                                                          parametrize, startAtPole);
    if (status == 0) {
      kvgeSplineFromProjectionData(data, curveOut, intervalOut, startAtPole);
      return curveOut != nullptr;
    }
    data.clear();
    if (status != KvGeHermiteCurveInterpolation::kHermiteStepTooSmall) return false;
  }
  // Both halves leave the middle, a regular point, towards their poles.
  const double mid = (interval.lowerBound + interval.upperBound) / 2.0;
  KvGeLightNurbCurve first, second;
  if (kvgeRunProjectionInterpolation(curve, KvGeParamInterval(interval.lowerBound, mid), surface,
                                     first, tol, parametrize, true) != 0 ||
      kvgeRunProjectionInterpolation(curve, KvGeParamInterval(mid, interval.upperBound), surface,
                                     second, tol, parametrize, false) != 0)
    return false;
  const int32_t p = first.numControlPoints, q = second.numControlPoints;
  if (p < 2 || q < 2) return false;
  KvArray<KvGePoint2d> firstPoints, secondPoints;
  for (int32_t i = 0; i < p; ++i)
    firstPoints.pushBack(KvGePoint2d(first.controlPoints[i].x, first.controlPoints[i].y));
  for (int32_t i = 0; i < q; ++i)
    secondPoints.pushBack(KvGePoint2d(second.controlPoints[i].x, second.controlPoints[i].y));
  // The second half joins the first on the same sheet of a periodic direction.
  for (int direction = 0; direction < 2; ++direction) {
    double period = 0.0;
    if (!kvgeIsSurfacePeriodic(direction == 0, &surface, tol.equalPoint, &period)) continue;
    const double own = direction == 0 ? secondPoints[0].x : secondPoints[0].y;
    const double centre = direction == 0 ? firstPoints[0].x : firstPoints[0].y;
    const double shift = kvgeWrapPeriodic(own, centre, period) - own;
    if (shift == 0.0) continue;
    for (int32_t i = 0; i < q; ++i) {
      KvGePoint2d& point = secondPoints.writableAt(i);
      (direction == 0 ? point.x : point.y) += shift;
    }
  }
  // The first half runs backwards from mid: its knots mirror within its own domain.
  const double a = first.knots[3], b = first.knots[p];
  KvArray<double> knots;
  for (int32_t i = first.numKnots - 1; i >= 2; --i) knots.pushBack(a + b - first.knots[i]);
  for (int32_t i = 4; i < second.numKnots; ++i) knots.pushBack(second.knots[i]);
  KvArray<KvGePoint2d> points;
  for (int32_t i = p - 1; i >= 1; --i) points.pushBack(firstPoints[i]);
  for (int32_t i = 1; i < q; ++i) points.pushBack(secondPoints[i]);
  first.clear();
  second.clear();
  const int32_t count = points.length();
  const double lower = knots[3], upper = knots[count];
  auto made = std::make_unique<KvGeNurbCurve2d>(
      3, KvGeKnotSequence(knots, knotToleranceOf(lower, upper)), points);
  made->getInterval(intervalOut);
  curveOut = std::move(made);
  return true;
}

bool kvgeProjectCurveOnSurfaceCore(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                   const KvGeSurface& surface,
                                   std::unique_ptr<KvGeCurve2d>& curveOut,
                                   KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                                   uint32_t flags) {
  checkInputs(interval, tol);
  curveOut.reset();
  const bool same = (flags & kSameParametrization) != 0;
  if (!(flags & kNoAnalytic)) {
    std::unique_ptr<KvGeCurve2d> made;
    KvGeParamInterval madeRange;
    if (kvgeProjectCurveOnSurfaceAnalytic(curve, interval, surface, made, madeRange, tol, same)) {
      if (!same || (sameEnds(madeRange, interval) &&
                    followsParametrization(curve, surface, *made, madeRange, tol))) {
        curveOut = std::move(made);
        intervalOut = madeRange;
        return true;
      }
    }
  }
  if (!(flags & kNoGeneric))
    return kvgeProjectCurveOnSurfaceGeneric(curve, interval, surface, curveOut, intervalOut, tol,
                                            (flags & kParametrize) != 0);
  return false;
}

bool kvgeProjectCurveOnSurface(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                               const KvGeSurface& surface, std::unique_ptr<KvGeCurve2d>& curveOut,
                               KvGeParamInterval& intervalOut, const KvGeTolerance& tol,
                               uint32_t flags) {
  KvGeReplayScope<KvGeReplayProjectCurveOnSurface> scope("ProjectCurveOnSurface", nullptr, [&] {
    return KvGeReplayProjectCurveOnSurface::create(curve, interval, surface, tol, flags);
  });
  const bool success = kvgeProjectCurveOnSurfaceCore(curve, interval, surface, curveOut,
                                                     intervalOut, tol, flags);
  if (KvGeReplayProjectCurveOnSurface* op = scope.op()) {
    op->success = success;
    op->curve2d.reset(curveOut.get(), false);
    op->range2d = intervalOut;
  }
  scope.end();
  return success;
}

bool kvgeSurfaceCurveTo3d(const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                          const KvGeParamInterval* range, std::unique_ptr<KvGeCurve3d>& curveOut,
                          KvGeParamInterval& rangeOut) {
  curveOut.reset();
  KvGeParamInterval own;
  curve2d.getInterval(own);
  double lower = own.lowerBound, upper = own.upperBound;
  bool boundedBelow = own.boundedBelow, boundedAbove = own.boundedAbove;
  if (range && range->boundedBelow) lower = range->lowerBound, boundedBelow = true;
  if (range && range->boundedAbove) upper = range->upperBound, boundedAbove = true;
  if ((boundedBelow && !std::isfinite(lower)) || (boundedAbove && !std::isfinite(upper)) ||
      (boundedBelow && boundedAbove && lower > upper))
    return false;
  rangeOut = KvGeParamInterval();
  rangeOut.tolerance = own.tolerance;
  rangeOut.lowerBound = boundedBelow ? lower : 0.0;
  rangeOut.upperBound = boundedAbove ? upper : 0.0;
  rangeOut.boundedBelow = boundedBelow;
  rangeOut.boundedAbove = boundedAbove;
  // Exact at every parameter, whatever the kinds: the plane's transformed copy or a surface's
  // isoline would give the same points.
  curveOut = std::make_unique<KvGeSurfaceCurve2dTo3d>(curve2d, surface);
  return true;
}

KvGeNurbCurve2d* kvgeCurveToParamCurve(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                       const KvGeTolerance& tol) {
  if (!curve || !surface) throw KvError(eInvalidInput);
  KvGeParamInterval whole;
  curve->getInterval(whole);
  whole.tolerance = 1e-12;
  std::unique_ptr<KvGeCurve2d> result;
  KvGeParamInterval resultInterval;
  if (!kvgeProjectCurveOnSurface(*curve, whole, *surface, result, resultInterval, tol, 0))
    return nullptr;
  if (result->kind() == kNurbCurve2d) return static_cast<KvGeNurbCurve2d*>(result.release());
  return new KvGeNurbCurve2d(*result);
}

KvGeCurve2d* kvgeParamCurveOfCurveOnSurface(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                            const KvGeTolerance& tol) {
  if (!curve || !surface) throw KvError(eInvalidInput);
  KvGeParamInterval interval;
  curve->getInterval(interval);
  std::unique_ptr<KvGeCurve2d> result;
  KvGeParamInterval unused;
  kvgeProjectCurveOnSurface(*curve, interval, *surface, result, unused, tol, 0);
  return result.release();
}
