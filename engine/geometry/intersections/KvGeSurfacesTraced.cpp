// The two outer stages of the surfaces intersector: recognition of analytic surfaces in
// disguise ahead of the closed forms, and the traced fallback behind them.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticRecognizer.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCircArc3d.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRegion.h"
#include "KvGeRegionConstructions.h"
#include "KvGeRegionIndicator.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeSurfacesSeedSearch.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvGeVector2d.h"

using KvGeZeroCurveTracerNamespace::SurfacesIntersectionTracer;

namespace {

KvGeParamInterval tracedInterval(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

bool tracedBounded(const KvGeRange& range) {
  return range.lowerBound >= -1e99 && range.upperBound <= 1e99;
}

bool tracedPlanar(const KvGeSurface& surface) {
  const int32_t kind = surface.kind();
  return kind == kPlane || kind == kBoundedPlane || kind == kPlanarEnt;
}

// An open side of a working box: far enough out to hold any drawing, near enough for the
// surfaces to evaluate there.
constexpr double kTracedOpenSide = 1e98;

// Everything one side of the traced fallback works on.
struct TracedSide {
  const KvGeSurface* surface = nullptr;
  // The NURBS form the side is traced on, when it replaces the given surface.
  std::unique_ptr<KvGeNurbSurface> replacement;
  KvGeRange box[2] = {{1e100, -1e100}, {1e100, -1e100}};
  const KvGeRegionInterface* region = nullptr;
  // The region made for a side that has none, or the given one moved onto the replacement.
  std::unique_ptr<KvGeRegion> ownRegion;

  KvGeUvBox uvBox() const { return KvGeUvBox{tracedInterval(box[0]), tracedInterval(box[1])}; }
  bool boxBounded() const { return tracedBounded(box[0]) && tracedBounded(box[1]); }
};

// Whether the uv curve, evaluated on the surface, runs along the 3d curve within ten times eps
// at samples over its interval (both curves share the traced parameter).
bool tracedUvCurveFits(const KvGeCurve2d& uv, const KvGeSurface& surface,
                       const KvGeCurve3d& curve, double eps) {
  KvGeParamInterval interval;
  uv.getInterval(interval);
  if (!interval.isBounded()) return false;
  constexpr int32_t kSamples = 32;
  try {
    for (int32_t k = 0; k <= kSamples; ++k) {
      const double t =
          interval.lowerBound + (interval.upperBound - interval.lowerBound) * k / kSamples;
      const KvGePoint3d p = surface.evalPoint(uv.evalPoint(t));
      if (!(p.distanceTo(curve.evalPoint(t)) <= 10.0 * eps)) return false;
    }
  } catch (const KvError&) {
    return false;
  }
  return true;
}

// The uv box of a plane that covers the extents: a plane's parameters are affine in the point,
// so the images of the eight corners bound the image of the whole box.
bool tracedPlaneBoxCovering(const KvGeSurface& plane, const KvGeExtents3d& extents,
                            KvGeRange out[2]) {
  if (!extents.isValidExtents()) return false;
  out[0] = out[1] = KvGeRange{1e100, -1e100};
  for (int32_t k = 0; k < 8; ++k) {
    const KvGePoint3d corner((k & 1) ? extents.maxPoint.x : extents.minPoint.x,
                             (k & 2) ? extents.maxPoint.y : extents.minPoint.y,
                             (k & 4) ? extents.maxPoint.z : extents.minPoint.z);
    const KvGePoint2d uv = plane.paramOf(corner);
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return false;
    const double c[2] = {uv.x, uv.y};
    for (int32_t d = 0; d < 2; ++d) {
      out[d].lowerBound = std::min(out[d].lowerBound, c[d]);
      out[d].upperBound = std::max(out[d].upperBound, c[d]);
    }
  }
  return true;
}

// Within the working box, up to rounding of the parameters found for a point.
bool tracedInBox(const KvGeRange box[2], const KvGePoint2d& uv) {
  const double c[2] = {uv.x, uv.y};
  for (int32_t d = 0; d < 2; ++d) {
    const double slack = 1e-9 * std::max({1.0, std::fabs(box[d].lowerBound),
                                          std::fabs(box[d].upperBound)});
    if (!(c[d] >= box[d].lowerBound - slack && c[d] <= box[d].upperBound + slack)) return false;
  }
  return true;
}

// The region test of a start point: only a point classified outside fails.
bool tracedInsideRegion(const KvGeRegionInterface* region, const KvGePoint2d& uv,
                        const KvGeTolerance& tol) {
  if (!region) return true;
  KvGeRegionIndicator indicator;
  indicator.setRegion(region);
  indicator.setTolerance(tol);
  return indicator.classifyPoint(uv) != 1;
}

// A cylinder of a ring torus's tube radius whose axis touches the core circle lies against the
// torus all along the tube circle at the tangent point: every point of that circle is a
// tangency, which no subdivision can isolate. Put the tangent point at P with the unit
// directions T (the cylinder's axis), N (from the torus's centre) and A (the torus's axis); a
// point P + t T + r (cos a N + sin a A) of the cylinder lies at sqrt((R + r cos a)^2 + t^2)
// from the torus's axis, so it lies on the torus exactly when t = 0 (the circle) or
// t^2 = -4 R r cos a: one loop on the inner side, through the circle's points P +- r A, where
// it leaves along +-T. Every other part of the intersection within the faces therefore passes
// through those two points or ends on a face boundary.
struct TracedContactCircle {
  KvGePoint3d centre;
  KvGeVector3d along;
  KvGeVector3d outward;
  KvGeVector3d up;
  double radius = 0.0;
  double major = 0.0;

  // Owners of the seeds made here, one per point below.
  int32_t owners[4] = {0, 1, 2, 3};

  // The circle's points where the loop crosses it.
  KvGePoint3d crossing(int32_t k) const { return centre + up * (k == 0 ? radius : -radius); }
  // The loop's points farthest along the axis, t = +-2 sqrt(R r) on the outer equator, where
  // the surfaces cross.
  KvGePoint3d farPoint(int32_t k) const {
    const double t = 2.0 * std::sqrt(major * radius);
    return centre + along * (k == 0 ? t : -t) - outward * radius;
  }
  bool atCrossing(const KvGePoint3d& p, double eps) const {
    return p.distanceTo(crossing(0)) <= 10.0 * eps || p.distanceTo(crossing(1)) <= 10.0 * eps;
  }
  double distanceTo(const KvGePoint3d& p) const {
    const KvGeVector3d q = p - centre;
    const double axial = q.dotProduct(along);
    const double planar = (q - along * axial).length();
    return std::sqrt(axial * axial + (planar - radius) * (planar - radius));
  }
  // The circle's direction at a point of it (either sense).
  KvGeVector3d tangentAt(const KvGePoint3d& p) const {
    const KvGeVector3d q = p - centre;
    return along.cross(q - along * q.dotProduct(along));
  }
};

KvGeVector3d tracedUnit(const KvGeVector3d& v) {
  const double l = v.length();
  return l > 1e-300 ? v * (1.0 / l) : KvGeVector3d(0, 0, 0);
}

// The contact circle of a torus and a cylinder placed as above, within the tolerance: the radii
// agree, the axis line lies in the core plane at the major radius from the centre, and the axis
// is turned out of the core circle's tangent by no more than moves the circle by the tolerance.
bool tracedContactCircle(const KvGeSurface& s0, const KvGeSurface& s1, const KvGeTolerance& tol,
                         TracedContactCircle& out) {
  const KvGeSurface* torusSide = s0.kind() == kTorus ? &s0 : s1.kind() == kTorus ? &s1 : nullptr;
  const KvGeSurface* cylinderSide =
      s0.kind() == kCylinder ? &s0 : s1.kind() == kCylinder ? &s1 : nullptr;
  if (!torusSide || !cylinderSide) return false;
  const auto& torus = static_cast<const KvGeTorus&>(*torusSide);
  const auto& cylinder = static_cast<const KvGeCylinder&>(*cylinderSide);
  const double eps = tol.equalPoint;
  const double major = torus.majorRadius();
  const double minor = std::fabs(torus.minorRadius());
  if (!(minor > eps) || !(major > minor + eps)) return false;
  if (!(std::fabs(std::fabs(cylinder.radius()) - minor) <= eps)) return false;
  const KvGeVector3d up = tracedUnit(torus.axisOfSymmetry());
  const KvGeVector3d along = tracedUnit(cylinder.axisOfSymmetry());
  if (up.length() == 0.0 || along.length() == 0.0) return false;
  if (!(std::fabs(along.dotProduct(up)) * minor <= eps)) return false;
  const KvGePoint3d centre = torus.center();
  const KvGePoint3d origin = cylinder.origin();
  const KvGePoint3d foot = origin + along * (centre - origin).dotProduct(along);
  KvGeVector3d radial = foot - centre;
  if (!(std::fabs(radial.dotProduct(up)) <= eps)) return false;
  radial = radial - up * radial.dotProduct(up);
  if (!(std::fabs(radial.length() - major) <= eps)) return false;
  out.outward = tracedUnit(radial);
  out.up = up;
  out.along = tracedUnit(up.cross(out.outward));
  out.centre = centre + out.outward * major;
  out.radius = minor;
  out.major = major;
  return true;
}

// The parameter direction (du, dv) whose image on the surface at uv comes nearest the spatial
// direction (least squares on the first derivatives).
KvGeVector2d tracedParamDirection(const KvGeSurface& surface, const KvGePoint2d& uv,
                                  const KvGeVector3d& direction) {
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  surface.evalPoint(uv, 1, d, normal);
  if (d.length() < 2) return KvGeVector2d(0, 0);
  const double a = d[0].dotProduct(d[0]), b = d[0].dotProduct(d[1]), c = d[1].dotProduct(d[1]);
  const double det = a * c - b * b;
  if (!(std::fabs(det) > 1e-300)) return KvGeVector2d(0, 0);
  const double p = d[0].dotProduct(direction), q = d[1].dotProduct(direction);
  return KvGeVector2d((c * p - b * q) / det, (a * q - b * p) / det);
}

}  // namespace

void kvgeAppendDistinctPoint(const KvGePoint3d& point, double distance,
                             KvArray<KvGePoint3d>& points) {
  for (const KvGePoint3d& q : points)
    if (q.distanceTo(point) < distance) return;
  points.append(point);
}

bool kvgeCollectCurveSurfaceHits(const KvGeTolerance& tolerance, KvArray<KvGePoint3d>& points,
                                 const KvGeCurve3d& curve, const KvGeRange& range,
                                 const KvGeSurface& surface, const KvGeRegionInterface* region) {
  KvGeGeometryIntersector intersector;
  intersector.setTolerance(tolerance);
  intersector.setCurve(&curve, range, false);
  // The curve/surface intersector classifies against regions of the array form; any other
  // region is applied by the caller's start-point test, which classifies every hit again.
  intersector.setSurface(&surface, KvGeRange{-1e100, 1e100}, KvGeRange{-1e100, 1e100},
                         dynamic_cast<const KvGeRegion*>(region));
  if (!intersector.run()) return false;
  for (const KvGeCurveSurfaceIntersection& r : intersector.results()) {
    if (r.isOverlap()) continue;
    kvgeAppendDistinctPoint(curve.evalPoint(r.param), tolerance.equalPoint, points);
  }
  return true;
}

bool KvGeSurfacesIntersector::solveAnalytically() {
  if (!recognizeInput_ || !analyticCases_) return dispatchAnalyticCases();
  const double eps = tolerance_.equalPoint;
  KvGeAnalyticRecognizer recognizer;
  recognizer.setSampleCount(100);
  recognizer.setTolerance(eps);
  std::unique_ptr<KvGeSurface> recognised[2];
  // A recognised face's region, its edges drawn in the parameters of the recognised surface.
  std::unique_ptr<KvGeRegion> movedRegions[2];
  KvGeRange boxes[2][2];
  bool any = false;
  for (int32_t i = 0; i < 2; ++i) {
    boxes[i][0] = ranges_[i][0];
    boxes[i][1] = ranges_[i][1];
    const KvGeUvBox box{tracedInterval(ranges_[i][0]), tracedInterval(ranges_[i][1])};
    // The new box is found from the corners of the given one, which an open box does not have.
    if (!tracedBounded(ranges_[i][0]) || !tracedBounded(ranges_[i][1])) continue;
    recognised[i] = recognizer.recognizeSurface(surfaces_[i], &box);
    if (!recognised[i]) continue;
    const KvGeSurface& a = *recognised[i];
    KvGeRange corners[2] = {{1e20, -1e20}, {1e20, -1e20}};
    for (int32_t k = 0; k < 4; ++k) {
      const KvGePoint2d uv((k & 1) ? ranges_[i][0].upperBound : ranges_[i][0].lowerBound,
                           (k & 2) ? ranges_[i][1].upperBound : ranges_[i][1].lowerBound);
      const KvGePoint2d onA = a.parameterOf(surfaces_[i]->evalPoint(uv));
      const double c[2] = {onA.x, onA.y};
      for (int32_t d = 0; d < 2; ++d) {
        corners[d].lowerBound = std::min(corners[d].lowerBound, c[d]);
        corners[d].upperBound = std::max(corners[d].upperBound, c[d]);
      }
    }
    // The corners of a face that closes on itself (a whole turn of a cylinder) meet in one
    // parameter of the new surface: that direction takes the new surface's whole envelope.
    KvGeParamInterval envelope[2];
    a.getEnvelope(envelope[0], envelope[1]);
    for (int32_t d = 0; d < 2; ++d) {
      const bool givenWide = ranges_[i][d].upperBound - ranges_[i][d].lowerBound > eps;
      if (givenWide && corners[d].upperBound - corners[d].lowerBound <= eps)
        corners[d] = KvGeRange{envelope[d].boundedBelow ? envelope[d].lowerBound : -1e100,
                               envelope[d].boundedAbove ? envelope[d].upperBound : 1e100};
      boxes[i][d] = corners[d];
    }
    // The face keeps its region: every edge's 3d curve drawn anew on the recognised surface.
    // An edge that cannot be drawn there leaves the pair to the closed forms as given.
    if (regions_[i]) {
      try {
        movedRegions[i].reset(
            kvgeRegionOnSurface(regions_[i], recognised[i].get(), false, tolerance_));
      } catch (const KvError&) {
        movedRegions[i].reset();
      }
      if (!movedRegions[i]) return dispatchAnalyticCases();
    }
    any = true;
  }
  if (!any) return dispatchAnalyticCases();
  KvGeSurfacesIntersector nested;
  for (int32_t i = 0; i < 2; ++i)
    nested.setSurface(i, recognised[i] ? recognised[i].get() : surfaces_[i], boxes[i][0],
                      boxes[i][1], movedRegions[i] ? movedRegions[i].get() : regions_[i]);
  nested.setTolerance(tolerance_);
  nested.analyticCasesValidation_ = analyticCasesValidation_;
  nested.setUnboundedMode(unboundedMode_);
  nested.setAnalyticCases(true);
  nested.setRecognizeInput(false);
  // The nested intersector answers by its closed forms alone, never by tracing. Its
  // genericAlgorithm flag is this one's all the same: the flag also admits the overlap of
  // coincident planes, and a recognised pair that coincides must answer with that overlap.
  nested.setGenericAlgorithm(genericAlgorithm_);
  try {
    nested.checkInput();
    bool emptyBox = false;
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t d = 0; d < 2; ++d)
        emptyBox = emptyBox || nested.ranges_[i][d].lowerBound > nested.ranges_[i][d].upperBound;
    if (!emptyBox && !nested.dispatchAnalyticCases()) return false;
  } catch (...) {
    return false;
  }
  const KvGeSurface& side0 = recognised[0] ? *recognised[0] : *surfaces_[0];
  for (const KvGeSurfacesIntersection& r : nested.results()) {
    if (r.isOverlap()) {
      addOverlapResult();
      return true;
    }
    if (r.isCurve()) {
      std::unique_ptr<KvGeEntity3d> copy = r.curve->copy();
      if (!copy) kvgeRaiseWithText(eGeneralModelingFailure, "recognised curve copy failed");
      addCurveResult(static_cast<KvGeCurve3d*>(copy.release()), r.curveRange, true);
    } else {
      addPointResult(side0.evalPoint(r.uv0));
    }
  }
  return true;
}

void KvGeSurfacesIntersector::runGeneric() {
  const double eps = tolerance_.equalPoint;
  const KvGeTolerance pointTol{eps, eps};
  TracedSide sides[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!surfaces_[i]) return;
  for (int32_t i = 0; i < 2; ++i) {
    TracedSide& side = sides[i];
    const KvGeSurface& surface = *surfaces_[i];
    side.surface = &surface;
    side.region = regions_[i];
    const bool bounded = tracedBounded(ranges_[i][0]) && tracedBounded(ranges_[i][1]);
    for (int32_t d = 0; d < 2; ++d) {
      side.box[d] = ranges_[i][d];
      if (side.box[d].lowerBound < -1e99) side.box[d].lowerBound = -kTracedOpenSide;
      if (side.box[d].upperBound > 1e99) side.box[d].upperBound = kTracedOpenSide;
    }
    if (tracedPlanar(surface) && !bounded) {
      // An open plane is traced only over the part that can meet the other surface.
      const int32_t o = 1 - i;
      KvGeRange other[2] = {ranges_[o][0], ranges_[o][1]};
      for (KvGeRange& r : other) {
        r.lowerBound = std::max(r.lowerBound, -kTracedOpenSide);
        r.upperBound = std::min(r.upperBound, kTracedOpenSide);
      }
      KvGeExtents3d extents;
      surfaces_[o]->calcExtents(extents,
                                KvGeUvBox{tracedInterval(other[0]), tracedInterval(other[1])});
      KvGeRange mapped[2];
      if (!tracedPlaneBoxCovering(surface, extents, mapped)) return;
      for (int32_t d = 0; d < 2; ++d) {
        if (tracedBounded(ranges_[i][d])) continue;
        const double c = 0.5 * (mapped[d].lowerBound + mapped[d].upperBound);
        const double w = mapped[d].upperBound - mapped[d].lowerBound;
        const double half = (tracedBounded(mapped[d]) ? w : -1.0) / 2.0 + 1.0;
        side.box[d] = KvGeRange{c - half, c + half};
      }
    }
    // Analytic surfaces are traced on their NURBS form over the working box: its parameters do
    // not wrap, so a seam is a box side where boundary hits start the curves. A face region is
    // moved onto the NURBS form with it (its edges projected into the new parameters); a region
    // that classifies in model space keeps its surface, and so does one that cannot be moved.
    const bool keepSurface = tracedPlanar(surface) || surface.kind() == kNurbSurface ||
                             (side.region && side.region->isPointInRegion3dEnabled());
    if (!keepSurface) {
      side.replacement.reset(
          kvgeConvertSurfaceBoxToNurbs(surface, side.uvBox(), tolerance_, false));
      if (side.replacement && side.region) {
        try {
          side.ownRegion.reset(
              kvgeRegionOnSurface(side.region, side.replacement.get(), false, pointTol));
        } catch (const KvError&) {
          side.ownRegion.reset();
        }
        if (side.ownRegion)
          side.region = side.ownRegion.get();
        else
          side.replacement.reset();
      }
      if (side.replacement) {
        side.surface = side.replacement.get();
        KvGeParamInterval envelope[2];
        side.surface->getEnvelope(envelope[0], envelope[1]);
        for (int32_t d = 0; d < 2; ++d)
          side.box[d] = KvGeRange{envelope[d].lowerBound, envelope[d].upperBound};
      }
    }
    if (side.region) {
      // Nothing of the face lies outside its region's parameter extents.
      KvGeExtents2d extents;
      side.region->getParamExtents(extents);
      if (!extents.isValidExtents()) return;
      const double low[2] = {extents.minPoint.x, extents.minPoint.y};
      const double high[2] = {extents.maxPoint.x, extents.maxPoint.y};
      for (int32_t d = 0; d < 2; ++d) {
        side.box[d].lowerBound = std::max(side.box[d].lowerBound, low[d]);
        side.box[d].upperBound = std::min(side.box[d].upperBound, high[d]);
        if (!(side.box[d].lowerBound <= side.box[d].upperBound)) return;
      }
    } else {
      // Without a face region the box is the face: its sides are then edges whose hits start
      // curves, also where the surface's own envelope is open (a plane with bounded ranges)
      // and the box sides are not intersected as sides of the envelope.
      const KvGeUvBox box = side.uvBox();
      side.ownRegion.reset(kvgeRegionFromSurfaceBox(side.surface, pointTol, &box));
      side.region = side.ownRegion.get();
    }
  }
  const bool replaced = sides[0].replacement || sides[1].replacement;

  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(eps);
  KvGeUvBox tracerBoxes[2] = {sides[0].uvBox(), sides[1].uvBox()};
  for (int32_t i = 0; i < 2; ++i)
    tracer.setSurface(i, sides[i].surface, &tracerBoxes[i], sides[i].region);

  // Boundary hits: the sides of each box and the edges of each region against the other
  // surface.
  KvArray<KvGePoint3d> hits;
  auto collect = [&](const KvGeCurve3d& curve, const KvGeRange& range, int32_t other) {
    if (!kvgeCollectCurveSurfaceHits(tolerance_, hits, curve, range, *sides[other].surface,
                                     sides[other].region))
      throw KvError(eGeneralModelingFailure, "curve-surface intersector failed");
  };
  for (int32_t i = 0; i < 2; ++i) {
    const TracedSide& side = sides[i];
    const KvGeSurface& surface = *side.surface;
    KvGeParamInterval envelope[2];
    surface.getEnvelope(envelope[0], envelope[1]);
    if (envelope[0].isBounded() && envelope[1].isBounded()) {
      KvGeSurfacePoles cache;
      KvGeSurfacePoleFinder finder;
      finder.attach(&surface, &cache);
      const KvGeRange& u = side.box[0];
      const KvGeRange& v = side.box[1];
      // (isU, value, corner tested for a pole, direction mask)
      struct BoxSide {
        bool isU;
        double value;
        KvGePoint2d corner;
        int32_t mask;
      };
      const BoxSide boxSides[4] = {
          {true, u.upperBound, KvGePoint2d(u.upperBound, v.upperBound), 1},
          {true, u.lowerBound, KvGePoint2d(u.lowerBound, v.lowerBound), 1},
          {false, v.upperBound, KvGePoint2d(u.upperBound, v.upperBound), 2},
          {false, v.lowerBound, KvGePoint2d(u.lowerBound, v.lowerBound), 2}};
      for (const BoxSide& b : boxSides) {
        if (finder.testPoles(b.corner, eps, b.mask) != 0) continue;
        const KvGeRange& along = b.isU ? v : u;
        std::unique_ptr<KvGeCurve3d> iso(
            surface.makeIsoCurve(b.isU, b.value, tracedInterval(along)));
        if (!iso) continue;
        KvGeParamInterval own;
        iso->getInterval(own);
        collect(*iso, KvGeRange{own.lowerBound, own.upperBound}, 1 - i);
      }
    }
    if (side.region) {
      std::vector<const KvGeCurve3d*> curves;
      KvArray<KvGeRange> ranges;
      kvgeCollectBoundaryCurves(*side.region, curves, ranges, nullptr);
      for (size_t k = 0; k < curves.size() && int32_t(k) < ranges.length(); ++k)
        collect(*curves[k], ranges[int32_t(k)], 1 - i);
    }
  }

  tracer.prepare();

  // A cylinder lying against a torus along a whole circle: the circle is exact and recorded as
  // it stands (cut to the faces); the tracer is kept off it and given the loop's directions.
  TracedContactCircle contact;
  const bool touching = tracedContactCircle(*surfaces_[0], *surfaces_[1], tolerance_, contact);
  // At the loop's crossings the two surfaces agree to second order in every direction, so a
  // boundary hit there is placed anywhere within the distance at which a point within the
  // tolerance of both cannot be told from the crossing (the tracer's own measure, with the tube
  // radius for the curvature radius): such a hit is the crossing.
  const double crossingReach =
      touching ? std::max(10.0 * eps, std::sqrt(eps * contact.radius)) : 0.0;
  if (touching)
    addCurveResult(new KvGeCircArc3d(contact.centre, contact.along, contact.radius),
                   KvGeRange{0.0, 6.283185307179586}, true);
  // A seed on the circle offers only the loop's directions, where it is one of the loop's
  // crossings; the circle's own two senses are blocked so that no curve closes into them. No
  // curve starts at a crossing (kind 0): there the surfaces touch along the loop's tangent as
  // well, so a step from it finds no crossing to follow; the loop's curves are traced towards
  // it from the boundaries or the far points and close there.
  const auto directSeedOnCircle = [&](int32_t index, const KvGePoint3d& p,
                                      const KvGePoint2d (&uv)[2]) {
    const KvGeVector3d along = tracedUnit(contact.tangentAt(p));
    const bool crossing = contact.atCrossing(p, eps);
    for (const double sense : {1.0, -1.0}) {
      if (along.length() > 0.0) {
        const KvGeVector3d d = along * sense;
        tracer.addSeedDirection(index, false, tracedParamDirection(*sides[0].surface, uv[0], d),
                                tracedParamDirection(*sides[1].surface, uv[1], d), d);
      }
      if (crossing) {
        const KvGeVector3d d = contact.along * sense;
        tracer.addSeedDirection(index, true, tracedParamDirection(*sides[0].surface, uv[0], d),
                                tracedParamDirection(*sides[1].surface, uv[1], d), d);
      }
    }
    tracer.markFixedDirections(index);
  };

  // Where the surfaces touch, the tracer may find no branch to follow: such a point is a result
  // of its own unless a traced curve passes through it. A boundary hit is one as well: a face
  // side or a seam that merely touches the other surface is where the seed search, which keeps
  // to the inside of the faces, cannot see the contact.
  std::vector<KvGePoint3d> touchPoints;

  // Registers the seeds of one point under one owner. A point on a box side starts a curve from
  // every position that holds it (its own uv, and the box sides sharing its u or v), so that a
  // seam crossing (one point at both ends of a closed direction) is seeded on both sides of the
  // seam and the curve leaving either way is traced, or closes on the side it arrives from.
  const auto registerPoint = [&](int32_t kind, const KvGePoint3d& p, const KvGePoint2d (&uv)[2],
                                 const void* owner) {
    const bool onCircle = touching && contact.distanceTo(p) <= 10.0 * eps;
    if (onCircle && contact.atCrossing(p, eps)) kind = 0;
    const auto add = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
      const int32_t index = tracer.addSeed(kind, a, b, p, owner);
      if (onCircle) directSeedOnCircle(index, p, {a, b});
    };
    KvGePoint2d positions[2][5];
    bool onBoxSide[2] = {false, false};
    for (int32_t i = 0; i < 2; ++i) {
      const KvGeRange& u = sides[i].box[0];
      const KvGeRange& v = sides[i].box[1];
      positions[i][0] = uv[i];
      positions[i][1] = KvGePoint2d(u.lowerBound, uv[i].y);
      positions[i][2] = KvGePoint2d(u.upperBound, uv[i].y);
      positions[i][3] = KvGePoint2d(uv[i].x, v.lowerBound);
      positions[i][4] = KvGePoint2d(uv[i].x, v.upperBound);
      for (int32_t k = 1; k < 5; ++k)
        onBoxSide[i] =
            onBoxSide[i] || sides[i].surface->evalPoint(positions[i][k]).distanceTo(p) < eps;
    }
    int32_t registered = 0;
    std::vector<std::pair<KvGePoint2d, KvGePoint2d>> used;
    if (onBoxSide[0] || onBoxSide[1]) {
      for (int32_t a = 0; a < 5; ++a)
        for (int32_t b = 0; b < 5; ++b) {
          if (a == 0 && b == 0) continue;
          const KvGePoint3d pa = sides[0].surface->evalPoint(positions[0][a]);
          const KvGePoint3d pb = sides[1].surface->evalPoint(positions[1][b]);
          if (pa.distanceTo(pb) >= 2.0 * eps || pa.distanceTo(p) >= eps || pb.distanceTo(p) >= eps)
            continue;
          bool seen = false;
          for (const auto& pair : used)
            seen = seen || (pair.first.distanceTo(positions[0][a]) <= 1e-12 &&
                            pair.second.distanceTo(positions[1][b]) <= 1e-12);
          if (seen) continue;
          used.emplace_back(positions[0][a], positions[1][b]);
          add(positions[0][a], positions[1][b]);
          ++registered;
        }
    }
    if (registered == 0) add(uv[0], uv[1]);
  };

  // Start points from the boundary hits; each hit owns the seeds made of it, so that the two
  // sides of a seam crossing belong to one point.
  for (int32_t h = 0; h < hits.length(); ++h) {
    KvGePoint3d p = hits[h];
    if (touching)
      for (int32_t k = 0; k < 2; ++k)
        if (p.distanceTo(contact.crossing(k)) <= crossingReach) p = contact.crossing(k);
    KvGePoint2d uv[2];
    bool ok = true;
    for (int32_t i = 0; i < 2 && ok; ++i)
      ok = sides[i].surface->isOn(p, uv[i], pointTol) &&
           tracedInsideRegion(sides[i].region, uv[i], pointTol);
    if (!ok) continue;
    touchPoints.push_back(p);
    registerPoint(1, p, uv, &hits[h]);
  }

  if (touching) {
    // The loop's crossings inside both faces, where its curves end, unless a boundary hit
    // stands there already; and its far points, where it crosses cleanly, so that a loop lying
    // wholly inside the faces (no boundary hit on it) is traced from there.
    for (int32_t k = 0; k < 4; ++k) {
      const KvGePoint3d p = k < 2 ? contact.crossing(k) : contact.farPoint(k - 2);
      bool seeded = false;
      for (int32_t h = 0; h < hits.length() && !seeded && k < 2; ++h)
        seeded = hits[h].distanceTo(p) <= crossingReach;
      if (seeded) continue;
      KvGePoint2d uv[2];
      bool inside = true;
      for (int32_t i = 0; i < 2 && inside; ++i)
        inside = sides[i].surface->isOn(p, uv[i], pointTol) && tracedInBox(sides[i].box, uv[i]) &&
                 tracedInsideRegion(sides[i].region, uv[i], pointTol);
      if (inside) registerPoint(k < 2 ? 0 : 3, p, uv, &contact.owners[k]);
    }
  }

  // Seeds inside the faces: closed loops and loops that touch no boundary start there.
  // Ruled and revolved surfaces give no second derivatives through their public evaluation,
  // which the search's Newton steps need: a side kept as such (its region classifies in model
  // space) is searched on its NURBS form over the working box, in the same parameters, so the
  // box and the region hold for it as they stand.
  std::unique_ptr<KvGeNurbSurface> searchForms[2];
  KvGeSurfacesSeedSearch search;
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t kind = sides[i].surface->kind();
    const KvGeSurface* searched = sides[i].surface;
    if (kind == KvGeRuledImpl::kKind || kind == KvGeRevolvedSurfaceImpl::kKind) {
      searchForms[i].reset(kvgeConvertSurfaceBoxToNurbs(*sides[i].surface, sides[i].uvBox(),
                                                        KvGeTolerance{1e-10, 1e-10}, true));
      if (searchForms[i]) searched = searchForms[i].get();
    }
    search.setSurface(i, searched, sides[i].box[0], sides[i].box[1], sides[i].region);
  }
  // A seed's parameters on a NURBS form are those of the working surface up to the
  // conversion's tolerance; where they miss the point, its own parameters are taken.
  const auto onWorkingSurface = [&](int32_t i, const KvGePoint2d& uv, const KvGePoint3d& point) {
    if (!searchForms[i] || sides[i].surface->evalPoint(uv).distanceTo(point) <= eps) return uv;
    return sides[i].surface->paramOf(point, sides[i].uvBox(), pointTol);
  };
  search.setTolerance(pointTol);
  search.setFlags(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  // Listed vertices where the surfaces touch or turn are points the caller knows already: the
  // search turns away the seeds they stand for.
  search.setKnownVertices(vertexList_);
  // A search that gave up has not shown that no loop lies inside the faces: the intersection
  // stays undecided rather than reported without those loops. With the contact circle known
  // there is nothing left to search for (and along the circle every pair holds a tangency): the
  // circle is recorded, and every other part passes through a crossing seeded above or ends on
  // a boundary.
  if (!touching && !search.run())
    throw KvError(eGeneralModelingFailure, "surfaces seed search gave up");
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds =
      touching ? KvArray<KvGeSurfacesSeedSearch::Seed>()
               : search.seeds(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  for (int32_t k = 0; k < seeds.length(); ++k) {
    const KvGeSurfacesSeedSearch::Seed& s = seeds[k];
    const int32_t kind = (s.flags & KvGeSurfacesSeedSearch::kTangency) ? 2 : 3;
    tracer.addSeed(kind, onWorkingSurface(0, KvGePoint2d(s.u1, s.v1), s.point),
                   onWorkingSurface(1, KvGePoint2d(s.u2, s.v2), s.point), s.point, &seeds[k]);
  }
  for (int32_t k = 0; k < seeds.length(); ++k)
    if (seeds[k].flags & KvGeSurfacesSeedSearch::kTangency) touchPoints.push_back(seeds[k].point);
  // A seed turned away for a known vertex still has its curve to be traced: the vertex starts
  // it, else a closed loop through the vertex and no boundary would be lost.
  const KvArray<KvGeSurfacesSeedSearch::Seed>& known = search.knownSeeds();
  for (int32_t k = 0; k < known.length(); ++k) {
    const KvGeSurfacesSeedSearch::Seed& s = known[k];
    // Negative flags: a point on a boundary line that collapses, which starts no curve.
    if (s.flags <= 0) continue;
    const KvGePoint2d uv[2] = {onWorkingSurface(0, KvGePoint2d(s.u1, s.v1), s.point),
                               onWorkingSurface(1, KvGePoint2d(s.u2, s.v2), s.point)};
    bool inside = true;
    for (int32_t i = 0; i < 2 && inside; ++i)
      inside = tracedInBox(sides[i].box, uv[i]) &&
               tracedInsideRegion(sides[i].region, uv[i], pointTol);
    if (!inside) continue;
    const int32_t kind = (s.flags & KvGeSurfacesSeedSearch::kTangency) ? 2 : 3;
    if (kind == 2) touchPoints.push_back(s.point);
    if (touching && contact.distanceTo(s.point) <= 10.0 * eps)
      registerPoint(kind, s.point, uv, &known[k]);
    else
      tracer.addSeed(kind, uv[0], uv[1], s.point, &known[k]);
  }

  tracer.run();
  // A tracer that ran out of steps left directions untraced: as with a seed search that gave
  // up, the curves it has are not known to be all, and the run stays undecided.
  if (tracer.runStepsSpent())
    throw KvError(eGeneralModelingFailure, "surfaces tracer ran out of steps");
  for (int32_t c = 0; c < tracer.curveCount(); ++c) {
    KvGeLightNurbCurve spatial, uvLight[2];
    if (!tracer.getCurve(c, &spatial, &uvLight[0], &uvLight[1])) continue;
    std::unique_ptr<KvGeCurve3d> curve(spatial.releaseToNurbCurve3d(1e-9));
    std::unique_ptr<KvGeCurve2d> uvCurves[2] = {
        std::unique_ptr<KvGeCurve2d>(uvLight[0].releaseToNurbCurve2d(1e-9)),
        std::unique_ptr<KvGeCurve2d>(uvLight[1].releaseToNurbCurve2d(1e-9))};
    if (!curve) continue;
    KvGeParamInterval own, uvOwn[2];
    curve->getInterval(own);
    bool kept = true;
    for (int32_t i = 0; i < 2 && kept; ++i) {
      if (replaced) {
        // The traced parameters are those of the NURBS forms; the results speak of the given
        // surfaces.
        std::unique_ptr<KvGeCurve2d> traced = std::move(uvCurves[i]);
        try {
          kept = kvgeProjectCurveOnSurface(*curve, own, *surfaces_[i], uvCurves[i], uvOwn[i],
                                           pointTol, 0);
        } catch (const KvError&) {
          kept = false;
        }
        // Where the projection fails, the traced curve serves when the NURBS form keeps the
        // given surface's parameters along it (a conversion over the box that does not
        // reparametrise): its points on the given surface then lie on the 3d curve.
        if (!(kept && uvCurves[i]) && traced &&
            tracedUvCurveFits(*traced, *surfaces_[i], *curve, tolerance_.equalPoint)) {
          uvCurves[i] = std::move(traced);
          uvCurves[i]->getInterval(uvOwn[i]);
          kept = true;
        }
      } else if (uvCurves[i]) {
        uvCurves[i]->getInterval(uvOwn[i]);
      }
      kept = kept && uvCurves[i];
    }
    if (!kept) continue;
    results_.append(KvGeSurfacesIntersection::makeCurve(
        curve.get(), KvGeRange{own.lowerBound, own.upperBound}, uvCurves[0].get(),
        KvGeRange{uvOwn[0].lowerBound, uvOwn[0].upperBound}, false, uvCurves[1].get(),
        KvGeRange{uvOwn[1].lowerBound, uvOwn[1].upperBound}, false));
    ownedCurves3d_.push_back(std::move(curve));
    ownedCurves2d_.push_back(std::move(uvCurves[0]));
    ownedCurves2d_.push_back(std::move(uvCurves[1]));
  }
  for (const KvGePoint3d& p : touchPoints) {
    bool onCurve = false;
    for (int32_t k = 0; k < results_.length() && !onCurve; ++k) {
      const KvGeSurfacesIntersection& r = results_[k];
      // A traced curve ends on a hit within the tracer's step tolerance, a few times eps.
      onCurve = r.isCurve() && r.curve->closestPointTo(p).distanceTo(p) <= 10.0 * eps;
    }
    if (!onCurve) addPointResult(p);
  }
}
