// The filler's geometry take-over: surfaces, edge curves and parameter curves in a form every
// builder accepts, corrected so that the builder's checks pass (closed curves start at their
// vertex, curves are trimmed to their vertices, ellipses keep the major radius the larger, and
// parameter curves run with their 3D curves over the same range).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvBrTraverser.h"
#include "KvBrepFillerCollector.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLoopOrientation.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"

namespace {

constexpr double kFillerPi = std::numbers::pi;

// A copy of a geometry object as the class of its kind: copies and wrapped results are plain
// base objects, so kind-specific operations need an object of the right class.
template <class T>
std::shared_ptr<T> fillerTypedCopy(const KvGeEntity3d& from) {
  auto to = std::make_shared<T>();
  static_cast<KvGeEntity3d&>(*to) = from;
  return to;
}

template <class T>
std::shared_ptr<T> fillerTypedCopy2d(const KvGeCurve2d& from) {
  auto to = std::make_shared<T>();
  static_cast<KvGeEntity2d&>(*to) = from;
  return to;
}

bool fillerIntervalWithin(const KvGeParamInterval& inner, const KvGeParamInterval& outer,
                          double tol) {
  return inner.lowerBound + tol >= outer.lowerBound && inner.upperBound - tol <= outer.upperBound;
}

bool fillerIntervalWithinNegated(const KvGeParamInterval& inner, const KvGeParamInterval& outer,
                                 double tol) {
  return inner.upperBound - tol <= -outer.lowerBound && inner.lowerBound + tol >= -outer.upperBound;
}

// The parameter point of a 3D point on the surface: NURBS surfaces by their own inversion.
KvGePoint2d fillerParamOnSurface(const KvGeSurface& surface, const KvGePoint3d& point) {
  if (surface.kind() == kNurbSurface) {
    KvGeNurbSurface nurbs;
    static_cast<KvGeEntity3d&>(nurbs) = surface;
    return nurbs.paramOf(point);
  }
  return surface.parameterOf(point);
}

std::shared_ptr<KvGeNurbCurve2d> fillerAsNurbs2d(const KvBrepFillerParamCurve& p) {
  if (!p || p->kind() != kNurbCurve2d) return nullptr;
  return fillerTypedCopy2d<KvGeNurbCurve2d>(*p);
}

bool fillerPerpendicular(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.perpendicularWithin(b, kvgeDefaultTolerance, status);
}

bool fillerSameDirection(const KvGeVector3d& a, const KvGeVector3d& b) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.sameDirectionWithin(b, kvgeDefaultTolerance, status);
}

}  // namespace

bool kvbrIsAnalyticSurfaceKind(int32_t kind) {
  switch (kind) {
    case kPlane:
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      return true;
    default:
      return false;
  }
}

KvBrepFillerSurface KvBrepFillerCollector::takeFaceSurface(const KvBrFace& face) const {
  auto fromNurbs = [&]() -> KvBrepFillerSurface {
    auto nurbs = std::make_shared<KvGeNurbSurface>();
    try {
      if (face.fillSurface(*nurbs) != kBrOk) return nullptr;
    } catch (const KvError& e) {
      if (e.resultCode() == eNotImplementedYet) return nullptr;
      throw;
    }
    return nurbs;
  };
  KvBrepFillerSurface surface(face.createSurface());
  if (!surface) return fromNurbs();
  if (surface->kind() == kExternalBoundedSurface) {
    const auto bounded = fillerTypedCopy<KvGeExternalBoundedSurface>(*surface);
    KvGeSurface* base = nullptr;
    bounded->getBaseSurface(base);
    if (!base) return surface;
    KvBrepFillerSurface owned(base);
    if (owned->kind() != kExternalSurface) return owned;
    surface = owned;
  }
  if (surface->kind() == kExternalSurface) {
    const auto external = fillerTypedCopy<KvGeExternalSurface>(*surface);
    KvGeSurface* native = nullptr;
    if (external->getGeSurface(native) && native) {
      // A wrapped surface the external one still holds is copied; a new one is the caller's.
      if (external->isOwnerOfSurface() || external->externalSurfaceKind() == 2) {
        auto copy = native->copy();
        return KvBrepFillerSurface(static_cast<KvGeSurface*>(copy.release()));
      }
      return KvBrepFillerSurface(native);
    }
    return fromNurbs();
  }
  return surface;
}

void KvBrepFillerCollector::normalizeSurface(KvBrepFillerSurface& surface) const {
  if (!params.has(KvBrepBuilderFillerParams::kNormalizeEllipses) || !surface) return;
  // Both redefinitions keep the surface's points: the old minor axis becomes the major one with
  // the radii exchanged and the angles a quarter turn back, so that the point at the new angle
  // is the point at the old one.
  if (surface->kind() == kEllipCylinder) {
    const auto cylinder = fillerTypedCopy<KvGeEllipCylinder>(*surface);
    const KvGeVector3d axis = cylinder->axisOfSymmetry();
    const KvGeVector3d major = cylinder->majorAxis();
    const KvGeVector3d minor = axis.cross(major);
    const double majorRadius = cylinder->majorRadius();
    const double minorRadius = cylinder->minorRadius();
    if (std::fabs(majorRadius) <= zeroTolerance || !fillerPerpendicular(major, minor))
      throw KvError(eNotImplementedYet);
    if (minorRadius / majorRadius <= 1.0 + pointTolerance) return;
    double start = 0, end = 0;
    cylinder->getAngles(start, end);
    KvGeParamInterval height;
    cylinder->getHeight(height);
    cylinder->redefine(majorRadius, minorRadius, cylinder->origin(), axis, minor, height,
                       start - kFillerPi / 2, end - kFillerPi / 2);
    surface = cylinder;
    return;
  }
  if (surface->kind() == kEllipCone) {
    const auto cone = fillerTypedCopy<KvGeEllipCone>(*surface);
    const KvGeVector3d axis = cone->axisOfSymmetry();
    const KvGeVector3d major = cone->majorAxis();
    const KvGeVector3d minor = axis.cross(major);
    const double majorRadius = cone->majorRadius();
    const double minorRadius = cone->minorRadius();
    if (std::fabs(majorRadius) <= zeroTolerance || !fillerPerpendicular(major, minor))
      throw KvError(eNotImplementedYet);
    if (minorRadius / majorRadius <= 1.0 + pointTolerance) return;
    double cosine = 0, sine = 0;
    cone->getHalfAngle(cosine, sine);
    // The half angle belongs to the major radius: with the radii exchanged it is taken again
    // from the new major radius and the apex, which stays where it is. The height range is
    // measured along the axis and stays.
    KvGePoint3d apex;
    cone->apexPoint(apex);
    const double along = std::fabs((apex - cone->center()).dotProduct(axis));
    const double slant = std::hypot(minorRadius, along);
    if (!(slant > zeroTolerance) || !(along > zeroTolerance)) throw KvError(eNotImplementedYet);
    const double newCosine = along / slant;
    const double newSine = std::copysign(minorRadius / slant, sine);
    double start = 0, end = 0;
    cone->getAngles(start, end);
    KvGeParamInterval height;
    cone->getHeight(height);
    cone->redefine(newCosine, newSine, cone->center(), majorRadius, minorRadius, axis, minor,
                   height, start - kFillerPi / 2, end - kFillerPi / 2);
    surface = cone;
  }
}

KvBrepFillerCurve KvBrepFillerCollector::takeEdgeCurve(const KvBrEdge& edge) const {
  KvBrepFillerCurve curve(edge.createCurve());
  if (curve && curve->kind() == kExternalCurve3d) {
    const auto external = fillerTypedCopy<KvGeExternalCurve3d>(*curve);
    KvGeCurve3d* nativeRaw = nullptr;
    if (external->getNativeCurve(nativeRaw) && nativeRaw) {
      KvBrepFillerCurve native(nativeRaw);
      KvGeParamInterval n, x;
      native->getInterval(n);
      curve->getInterval(x);
      if (fillerIntervalWithin(n, x, zeroTolerance) ||
          fillerIntervalWithinNegated(n, x, zeroTolerance) ||
          params.has(KvBrepBuilderFillerParams::kIgnoreSourceParamCurves) ||
          native->kind() == kLineSeg3d)
        curve = native;
    }
  }
  if (!curve) {
    auto nurbs = std::make_shared<KvGeNurbCurve3d>();
    if (edge.fillNurbCurve(*nurbs)) curve = nurbs;
  }
  return curve;
}

KvResult KvBrepFillerCollector::prepareEdgeCurve(const KvBrEdge& edge, KvBrepFillerCurve& curve) {
  curve = takeEdgeCurve(edge);
  if (!curve) return eNullEdgeCurve;
  switch (curve->kind()) {
    case kCircArc3d:
      return correctArc(edge, curve, false);
    case kEllipArc3d: {
      const KvResult r = correctArc(edge, curve, true);
      if (r != eOk) return r;
      if (curve->kind() == kEllipArc3d) normalizeEllipticalArc(curve);
      return eOk;
    }
    case kNurbCurve3d:
      return correctNurbs(edge, curve);
    default:
      return eOk;
  }
}

int32_t KvBrepFillerCollector::startCheck(const KvBrEdge& edge, const KvGeCurve3d& curve,
                                          KvGePoint3d& s, KvGePoint3d& e) const {
  KvBrVertex start, end;
  if (!edge.getStartVertex(start) || !edge.getEndVertex(end)) return 1;
  if (!edge.isSameSenseAsCurve()) std::swap(start, end);
  s = start.position();
  e = end.position();
  KvGePoint3d curveStart, curveEnd;
  if (!curve.hasStartPoint(curveStart) || !curve.hasEndPoint(curveEnd)) return -1;
  if (s.distanceTo(curveStart) <= pointTolerance) return 1;
  return 0;
}

KvResult KvBrepFillerCollector::correctArc(const KvBrEdge& edge, KvBrepFillerCurve& curve,
                                           bool elliptical) {
  KvGePoint3d s, e;
  const int32_t check = startCheck(edge, *curve, s, e);
  if (check < 0) return eCurveEndsMissed;
  if (check > 0) return eOk;
  const bool closed = s.distanceTo(e) <= pointTolerance;
  if (closed && (!elliptical || fillerTypedCopy<KvGeEllipArc3d>(*curve)->isCircleShaped())) {
    alignClosedArc(curve, s);
    return eOk;
  }
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const double length = interval.upperBound - interval.lowerBound;
  const double t = curve->parameterOf(s);
  std::shared_ptr<KvGeEllipArc3d> ellipse =
      elliptical ? fillerTypedCopy<KvGeEllipArc3d>(*curve)
                 : std::make_shared<KvGeEllipArc3d>(*fillerTypedCopy<KvGeCircArc3d>(*curve));
  ellipse->setInterval(KvGeParamInterval(t, t + length));
  auto nurbs = std::make_shared<KvGeNurbCurve3d>(*ellipse);
  curve = nurbs;
  modifiedCurves.insert(curve.get());
  return eOk;
}

void KvBrepFillerCollector::alignClosedArc(KvBrepFillerCurve& curve, const KvGePoint3d& s) {
  KvGePoint3d center;
  KvGeVector3d major, normal;
  if (curve->kind() == kCircArc3d) {
    const auto arc = fillerTypedCopy<KvGeCircArc3d>(*curve);
    center = arc->center();
    major = arc->refVec();
    normal = arc->normal();
  } else {
    const auto arc = fillerTypedCopy<KvGeEllipArc3d>(*curve);
    center = arc->center();
    major = arc->majorAxis();
    normal = arc->normal();
  }
  const KvGeVector3d v = s - center;
  if (!fillerSameDirection(v, major)) {
    double angle = major.angleBetween(v);
    if (major.cross(v).dotProduct(normal) < -1e-10) angle = 2 * kFillerPi - angle;
    if (std::fabs(angle) <= 1e-10) return;
    curve->rotateAbout(angle, normal, center);
  }
  KvGeParamInterval interval;
  curve->getInterval(interval);
  if (interval.lowerBound < -1e-10) {
    curve->setInterval(KvGeParamInterval(0.0, interval.upperBound - interval.lowerBound));
    modifiedCurves.insert(curve.get());
  }
}

void KvBrepFillerCollector::normalizeEllipticalArc(KvBrepFillerCurve& curve) {
  if (!params.has(KvBrepBuilderFillerParams::kNormalizeEllipses)) return;
  const auto arc = fillerTypedCopy<KvGeEllipArc3d>(*curve);
  const KvGeVector3d major = arc->majorAxis();
  const KvGeVector3d minor = arc->minorAxis();
  const double majorRadius = arc->majorRadius();
  const double minorRadius = arc->minorRadius();
  if (std::fabs(majorRadius) <= zeroTolerance || !fillerPerpendicular(major, minor))
    throw KvError(eNotImplementedYet);
  if (minorRadius / majorRadius <= 1.0 + zeroTolerance) return;
  arc->set(arc->center(), minor, -major, minorRadius, majorRadius, arc->startAng() - kFillerPi / 2,
           arc->endAng() - kFillerPi / 2);
  curve = arc;
  modifiedCurves.insert(curve.get());
}

KvResult KvBrepFillerCollector::correctNurbs(const KvBrEdge& edge, KvBrepFillerCurve& curve) {
  KvGePoint3d s, e;
  const int32_t check = startCheck(edge, *curve, s, e);
  if (check < 0) return eCurveEndsMissed;
  if (check > 0) return eOk;
  const auto nurbs = fillerTypedCopy<KvGeNurbCurve3d>(*curve);
  KvGeParamInterval interval;
  nurbs->getInterval(interval);
  if (s.distanceTo(e) <= pointTolerance) {
    const double t = nurbs->parameterOf(s);
    if (t - interval.lowerBound <= pointTolerance || interval.upperBound - t <= pointTolerance)
      return eOk;
    KvGeCurve3d* first = nullptr;
    KvGeCurve3d* second = nullptr;
    nurbs->getSplitCurves(t, first, second);
    std::unique_ptr<KvGeCurve3d> a(first), b(second);
    if (!a || !b) return eOk;
    auto joined = fillerTypedCopy<KvGeNurbCurve3d>(*b);
    const auto tail = fillerTypedCopy<KvGeNurbCurve3d>(*a);
    joined->joinWith(tail.get());
    curve = joined;
    modifiedCurves.insert(curve.get());
    return eOk;
  }
  const double t1 = nurbs->parameterOf(s);
  const double t2 = nurbs->parameterOf(e);
  if (std::fabs(t1 - interval.lowerBound) <= pointTolerance &&
      std::fabs(t2 - interval.upperBound) <= pointTolerance)
    return eOk;
  const double sp = nurbs->startParam();
  const double ep = nurbs->endParam();
  if (!(sp < t1 && t1 < ep && sp < t2 && t2 < ep)) return eOk;
  if (t1 > t2 && nurbs->isClosed()) {
    auto first = std::make_shared<KvGeNurbCurve3d>(*nurbs);
    auto second = std::make_shared<KvGeNurbCurve3d>(*nurbs);
    first->hardTrimByParams(t1, ep);
    second->hardTrimByParams(sp, t2);
    first->joinWith(second.get());
    curve = first;
  } else {
    auto trimmed = std::make_shared<KvGeNurbCurve3d>(*nurbs);
    trimmed->hardTrimByParams(t1, t2);
    curve = trimmed;
  }
  modifiedCurves.insert(curve.get());
  return eOk;
}

std::shared_ptr<KvGeNurbCurve2d> KvBrepFillerCollector::takeParamCurve(
    const KvBrLoopEdgeTraverser& coedges) const {
  auto nurbs = std::make_shared<KvGeNurbCurve2d>();
  if (coedges.currentParamCurveAsNurb(*nurbs) == kBrOk) return nurbs;
  std::unique_ptr<KvGeCurve2d> own(coedges.currentParamCurve());
  if (!own) return nullptr;
  if (own->kind() == kNurbCurve2d) return fillerTypedCopy2d<KvGeNurbCurve2d>(*own);
  // An arc has an exact rational form over its angles, and only that form keeps it on its edge:
  // the interpolation that keeps the angular parameter stays only within fitTolerance, which the
  // body checks of the target (at the equal-point value) find off the edge. The form's ends lie
  // at the arc's ends and its interval is the arc's, so the range and direction fitting below
  // treats it as it would the interpolated one.
  const bool exactForm = own->kind() == kCircArc2d || own->kind() == kEllipArc2d;
  std::shared_ptr<KvGeNurbCurve2d> converted(
      kvgeCurve2dToNurbs(own.get(), KvGeTolerance{fitTolerance, fitTolerance}, !exactForm));
  return converted;
}

KvResult KvBrepFillerCollector::collectParamCurve(const KvBrLoopEdgeTraverser& coedges,
                                                  const KvGeSurface& surface,
                                                  const KvBrepFillerCurve& curve,
                                                  KvBrepFillerParamCurve& out) {
  out = nullptr;
  const bool analytic = kvbrIsAnalyticSurfaceKind(surface.kind());
  if (params.has(KvBrepBuilderFillerParams::kIgnoreSourceParamCurves)) {
    if ((params.targetKind == kDbKindDesignFile || params.targetKind == kDbKindDrawing) &&
        !analytic)
      return projectParamCurve(surface, *curve, out);
    return eOk;
  }
  out = takeParamCurve(coedges);
  if (!out && !analytic) {
    out = projectToParamSpace(*curve, surface, fitTolerance);
    if (!out) return eCreateFailed;
  }
  const KvResult r = fitParamCurve(surface, *curve, out);
  if (r == eOk) return eOk;
  if (analytic) {
    out = nullptr;
    return eOk;
  }
  if (r == eCreateFailed) return r;
  return projectParamCurve(surface, *curve, out);
}

KvBrepFillerParamCurve KvBrepFillerCollector::projectToParamSpace(const KvGeCurve3d& curve,
                                                                  const KvGeSurface& surface,
                                                                  double tolerance) const {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  std::unique_ptr<KvGeCurve2d> projected;
  KvGeParamInterval projectedInterval;
  try {
    if (!kvgeProjectCurveOnSurface(curve, interval, surface, projected, projectedInterval,
                                   KvGeTolerance{1e-10, tolerance}, kParametrize))
      return nullptr;
  } catch (const KvError&) {
    return nullptr;
  }
  if (!projected) return nullptr;
  if (projected->kind() == kNurbCurve2d) return fillerTypedCopy2d<KvGeNurbCurve2d>(*projected);
  return KvBrepFillerParamCurve(
      kvgeCurve2dToNurbs(projected.get(), KvGeTolerance{1e-10, tolerance}, false));
}

KvResult KvBrepFillerCollector::projectParamCurve(const KvGeSurface& surface,
                                                  const KvGeCurve3d& curve,
                                                  KvBrepFillerParamCurve& out) const {
  KvArray<KvGePoint3d> samples;
  curve.getSamplePoints(21, samples);
  double d = 0;
  for (const KvGePoint3d& p : samples) {
    const KvGePoint2d uv = fillerParamOnSurface(surface, p);
    d = std::max(d, surface.evalPoint(uv).distanceTo(p));
  }
  out = projectToParamSpace(curve, surface, std::max(1.1 * d, fitTolerance));
  return out ? eOk : eCreateFailed;
}

KvResult KvBrepFillerCollector::reparameterize(KvBrepFillerParamCurve& p, double a3, double b3) {
  std::shared_ptr<KvGeNurbCurve2d> nurbs = fillerAsNurbs2d(p);
  if (!nurbs) return eNotImplementedYet;
  KvGeParamInterval i2;
  nurbs->getInterval(i2);
  const double a2 = i2.lowerBound, b2 = i2.upperBound;
  // A curve over a single parameter (or a target range of none) has no scale to map by.
  if (!(b2 - a2 > 0) || !(b3 - a3 > 0) || !std::isfinite(a3) || !std::isfinite(b3))
    return eInvalidCurve;
  const double c = (b3 - a3) / (b2 - a2);
  const int32_t knots = nurbs->numKnots();
  for (int32_t i = 0; i < knots; ++i)
    nurbs->setKnotAt(i, nurbs->knotAt(i) * c + (a3 - a2 * c));
  if (nurbs->knotAt(0) > a3)
    for (int32_t i = 0; i <= nurbs->degree() && i < knots; ++i)
      nurbs->setKnotAt(i, a3);
  if (nurbs->knotAt(knots - 1) < b3)
    for (int32_t i = nurbs->numControlPoints(); i < knots; ++i)
      nurbs->setKnotAt(i, b3);
  nurbs->setInterval(KvGeParamInterval(a3, b3));
  p = nurbs;
  return eOk;
}

KvGePoint2d KvBrepFillerCollector::intoPeriodicRange(const KvGeSurface& surface,
                                                     const KvGeCurve2d& p,
                                                     KvGePoint2d point) const {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  KvGeParamInterval range;
  p.getInterval(range);
  if (!range.isBounded()) return point;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  constexpr int32_t kSamples = 33;
  for (int32_t i = 0; i < kSamples; ++i) {
    const double t = range.lowerBound + (range.upperBound - range.lowerBound) * i / (kSamples - 1);
    const KvGePoint2d q = p.evalPoint(t);
    lo[0] = std::min(lo[0], q.x), hi[0] = std::max(hi[0], q.x);
    lo[1] = std::min(lo[1], q.y), hi[1] = std::max(hi[1], q.y);
  }
  const bool closed[2] = {surface.isClosedInU(), surface.isClosedInV()};
  const KvGeParamInterval* envelope[2] = {&u, &v};
  double* coordinate[2] = {&point.x, &point.y};
  for (int32_t k = 0; k < 2; ++k) {
    if (!closed[k] || !envelope[k]->isBounded()) continue;
    const double period = envelope[k]->upperBound - envelope[k]->lowerBound;
    // Only a bounded period above zero tolerance moves the point: whole periods counted at once,
    // so that a tiny period against a far point cannot make the shift run on.
    if (!(period > zeroTolerance) || !std::isfinite(period)) continue;
    double& x = *coordinate[k];
    if (!std::isfinite(x)) continue;
    if (x > hi[k] + zeroTolerance) x -= std::ceil((x - hi[k] - zeroTolerance) / period) * period;
    if (x < lo[k] - zeroTolerance) x += std::ceil((lo[k] - zeroTolerance - x) / period) * period;
    if (x > hi[k] + zeroTolerance && (lo[k] - (x - period)) < (x - hi[k])) x -= period;
  }
  return point;
}

KvResult KvBrepFillerCollector::adjustParamCurve(const KvGeSurface& surface,
                                                 const KvGeCurve3d& curve,
                                                 KvBrepFillerParamCurve& p) const {
  std::shared_ptr<KvGeNurbCurve2d> nurbs = fillerAsNurbs2d(p);
  if (!nurbs) return eNotImplementedYet;
  KvGePoint3d p0, p1;
  if (!curve.hasStartPoint(p0) || !curve.hasEndPoint(p1)) return eCurveEndsMissed;
  KvGeParamInterval range;
  nurbs->getInterval(range);
  // A parameter curve over no parameter range has neither ends to compare nor a place to split.
  if (!range.isBounded() || !(range.upperBound - range.lowerBound > zeroTolerance))
    return eInvalidCurve;
  const KvGePoint3d f0 = surface.evalPoint(nurbs->evalPoint(range.lowerBound));
  const KvGePoint3d f1 = surface.evalPoint(nurbs->evalPoint(range.upperBound));
  if ((f0.distanceTo(p0) <= pointTolerance && f1.distanceTo(p1) <= pointTolerance) ||
      (f0.distanceTo(p1) <= pointTolerance && f1.distanceTo(p0) <= pointTolerance))
    return eOk;
  const KvGePoint2d q0 = fillerParamOnSurface(surface, p0);
  const KvGePoint2d q1 = fillerParamOnSurface(surface, p1);
  if (surface.evalPoint(q0).distanceTo(p0) > pointTolerance ||
      surface.evalPoint(q1).distanceTo(p1) > pointTolerance)
    return ePointNotOnCurve;
  auto endsMatch = [&](const KvGeNurbCurve2d& c) {
    KvGeParamInterval r;
    c.getInterval(r);
    return surface.evalPoint(c.evalPoint(r.lowerBound)).distanceTo(p0) <= pointTolerance &&
           surface.evalPoint(c.evalPoint(r.upperBound)).distanceTo(p1) <= pointTolerance;
  };
  const KvGeTolerance onTol{pointTolerance, pointTolerance};
  if (q0.distanceTo(q1) <= pointTolerance) {
    const KvGePoint2d s = nurbs->evalPoint(range.lowerBound);
    const KvGePoint2d e = nurbs->evalPoint(range.upperBound);
    if (q0.distanceTo(s) <= pointTolerance || q0.distanceTo(e) <= pointTolerance)
      return ePointNotOnCurve;
    KvGePoint2d at = q0;
    double t = 0;
    if (!nurbs->isOn(at, t, onTol)) {
      at = intoPeriodicRange(surface, *nurbs, at);
      if (!nurbs->isOn(at, t, onTol)) return ePointNotOnCurve;
    }
    KvGeCurve2d* first = nullptr;
    KvGeCurve2d* second = nullptr;
    nurbs->getSplitCurves(t, first, second);
    std::unique_ptr<KvGeCurve2d> a(first), b(second);
    if (!a || !b) return eInvalidCurve;
    auto head = fillerTypedCopy2d<KvGeNurbCurve2d>(*b);
    auto tail = fillerTypedCopy2d<KvGeNurbCurve2d>(*a);
    KvGeParamInterval hr, tr;
    head->getInterval(hr);
    tail->getInterval(tr);
    const KvGeVector2d shift = tail->evalPoint(tr.lowerBound) - head->evalPoint(hr.upperBound);
    head->moveBy(shift);
    head->joinWith(tail.get());
    p = head;
    return endsMatch(*head) ? eOk : ePointNotOnCurve;
  }
  double t0 = 0, t1 = 0;
  if (!nurbs->isOn(q0, t0, onTol) || !nurbs->isOn(q1, t1, onTol)) return ePointNotOnCurve;
  const double s = range.lowerBound, e = range.upperBound;
  if (!(s < t0 && t0 < e && s < t1 && t1 < e)) return eInvalidCurve;
  if (t0 > t1 && nurbs->isClosedLoop()) {
    auto first = std::make_shared<KvGeNurbCurve2d>(*nurbs);
    auto second = std::make_shared<KvGeNurbCurve2d>(*nurbs);
    first->hardTrimByParams(t0, e);
    second->hardTrimByParams(s, t1);
    first->joinWith(second.get());
    p = first;
    return endsMatch(*first) ? eOk : ePointNotOnCurve;
  }
  auto trimmed = std::make_shared<KvGeNurbCurve2d>(*nurbs);
  try {
    trimmed->hardTrimByParams(t0, t1);
  } catch (const KvError&) {
  }
  p = trimmed;
  return endsMatch(*trimmed) ? eOk : ePointNotOnCurve;
}

KvResult KvBrepFillerCollector::fitParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                                              KvBrepFillerParamCurve& p) const {
  if (!p) return eOk;
  if (modifiedCurves.count(&curve)) {
    if (p->kind() != kNurbCurve2d) return eNotImplementedYet;
    const KvResult r = adjustParamCurve(surface, curve, p);
    if (r != eOk) return r;
  }
  const bool match = params.has(KvBrepBuilderFillerParams::kMatchParamCurveRanges);
  const bool analytic = kvbrIsAnalyticSurfaceKind(surface.kind());
  KvGeParamInterval i3, i2;
  curve.getInterval(i3);
  p->getInterval(i2);
  if (match) {
    if (fillerIntervalWithin(i3, i2, zeroTolerance) ||
        fillerIntervalWithinNegated(i3, i2, zeroTolerance)) {
      if (std::fabs(i3.lowerBound - i2.lowerBound) > zeroTolerance ||
          std::fabs(i3.upperBound - i2.upperBound) > zeroTolerance)
        return analytic ? eCreateFailed : projectParamCurve(surface, curve, p);
    } else {
      const KvResult r = reparameterize(p, i3.lowerBound, i3.upperBound);
      if (r != eOk) return r;
      p->getInterval(i2);
    }
  }
  bool sameDirection = false;
  if (kvgeEdgeMatchesParamCurve(&surface, &curve, p.get(), sameDirection,
                                KvGeTolerance{matchTolerance, matchTolerance}) != eOk) {
    p = projectToParamSpace(curve, surface, fitTolerance);
    if (!p) return eCreateFailed;
  } else if (!sameDirection) {
    p->reverseParam();
  }
  if (match) {
    p->getInterval(i2);
    if (!fillerIntervalWithin(i3, i2, zeroTolerance))
      return reparameterize(p, i3.lowerBound, i3.upperBound);
  }
  return eOk;
}
