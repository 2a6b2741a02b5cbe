// The fallback of the curve/surface intersector: the problem is made finite (a bounded uv box and
// a bounded curve range), the hits on its border (curve ends, box corners, boundary iso-curves)
// are found exactly and handed to the subdivision engine as known points, and the engine's
// results come back through the recording services.
#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kUnboundedMarker = 1e99;
// What an open side of a uv range or a curve range becomes in the finite problem.
constexpr double kOpenSide = 5e98;
// Open curve ranges are sampled over this span when only their extents are wanted.
constexpr double kSampledSide = 1000.0;
constexpr double kParamTolerance = 1e-9;

bool isPlanarKind(int32_t kind) { return kind == kPlane || kind == kBoundedPlane; }
bool isLinearKind(int32_t kind) { return kind == kLine3d || kind == kLineSeg3d || kind == kRay3d; }

KvGeRange finiteRange(const KvGeRange& r) {
  return {r.lowerBound < -kUnboundedMarker ? -kOpenSide : r.lowerBound,
          r.upperBound > kUnboundedMarker ? kOpenSide : r.upperBound};
}

bool isOpen(const KvGeRange& r) {
  return r.lowerBound < -kUnboundedMarker || r.upperBound > kUnboundedMarker;
}

double widthOf(const KvGeRange& r) { return isOpen(r) ? -1.0 : r.upperBound - r.lowerBound; }

bool isUsable(const KvGePoint3d& p) {
  return std::fabs(p.x) <= 1e100 && std::fabs(p.y) <= 1e100 && std::fabs(p.z) <= 1e100;
}

// A known point outside the engine's problem would only be refused there; the few border hits
// that land beyond it by rounding are brought back.
bool insideBox(const KvGePoint2d& uv, const KvGeRange& u, const KvGeRange& v, double slack) {
  return uv.x >= u.lowerBound - slack && uv.x <= u.upperBound + slack &&
         uv.y >= v.lowerBound - slack && uv.y <= v.upperBound + slack;
}

}  // namespace

bool kvgeRecordBoundaryHit(const KvGeCurve3d& curve, const KvGeSurface& surface,
                           const KvGePoint3d& point, double param, const KvGePoint2d& uv,
                           double tolP, KvGeCurveSurfaceGenericIntersector& engine,
                           KvGeBoundaryHits& hits, int32_t& vertexId) {
  vertexId = 0;
  KvGePoint3d p = point;
  double t = param;
  for (int32_t i = 0; i < hits.points.length(); ++i) {
    if (!(hits.points[i].distanceTo(p) < tolP)) continue;
    if (vertexId == 0) vertexId = i + 1;
    p = hits.points[i];
    const KvGeRange between{std::min(t, hits.params[i]), std::max(t, hits.params[i])};
    if (kvgeApproxArcLength(curve, between, 3) < tolP) {
      t = hits.params[i];
      if (kvgeSurfacePathLength(uv, hits.uvs[i], surface, 3) < tolP) return false;
    }
  }
  hits.points.append(p);
  hits.params.append(t);
  hits.uvs.append(uv);
  if (vertexId == 0) vertexId = hits.points.length();
  engine.addKnownPoint(t, uv, p, vertexId);
  return true;
}

bool KvGeGeometryIntersector::runGeneric() {
  const double tolP = tolerance_.equalPoint;
  const int32_t surfaceKind = surface_->kind();

  // 1. The uv box.
  KvGeRange u = finiteRange(uRange_), v = finiteRange(vRange_);
  if (isPlanarKind(surfaceKind) && (isOpen(uRange_) || isOpen(vRange_))) {
    KvGeRange sampled = curveRange_;
    if (sampled.lowerBound < -kUnboundedMarker) sampled.lowerBound = -kSampledSide;
    if (sampled.upperBound > kUnboundedMarker) sampled.upperBound = kSampledSide;
    if (sampled.lowerBound > sampled.upperBound) return true;
    const KvGeParamInterval sampledInterval(sampled.lowerBound, sampled.upperBound);
    const KvGeExtents3d extents = curve_->calcExtents(&sampledInterval);
    if (!extents.isWithin(1e100))
      throw KvError(eInvalidInput, "Curve-surface intersector: curve extents are not finite");
    const auto& plane = static_cast<const KvGePlanarEnt&>(*surface_);
    // A box wholly on one side of the plane holds no crossing.
    int32_t below = 0, above = 0;
    for (int32_t corner = 0; corner < 8; ++corner) {
      const KvGePoint3d p((corner & 1) ? extents.maxPoint.x : extents.minPoint.x,
                          (corner & 2) ? extents.maxPoint.y : extents.minPoint.y,
                          (corner & 4) ? extents.maxPoint.z : extents.minPoint.z);
      const double side = plane.signedDistanceTo(p);
      below += side < -tolP;
      above += side > tolP;
    }
    if (below == 8 || above == 8) return true;
    KvGeUvBox planeBox;
    // Nothing is searched without a box: the intersection is then undecided, not empty.
    if (!kvgePlaneUvBoxInBox(plane, extents, planeBox, tolerance_)) return false;
    const KvGeRange derived[2] = {{planeBox.u.boundedBelow ? planeBox.u.lowerBound : -1e100,
                                   planeBox.u.boundedAbove ? planeBox.u.upperBound : 1e100},
                                  {planeBox.v.boundedBelow ? planeBox.v.lowerBound : -1e100,
                                   planeBox.v.boundedAbove ? planeBox.v.upperBound : 1e100}};
    KvGeRange* sides[2] = {&u, &v};
    for (int32_t i = 0; i < 2; ++i) {
      const KvGeRange& d = derived[i];
      const double w = widthOf(d);
      const double m = isOpen(d) ? 0.0 : 0.5 * (d.lowerBound + d.upperBound);
      *sides[i] = {m - (w + 10.0), m + (w + 10.0)};
    }
  }
  if (!(u.lowerBound <= u.upperBound && v.lowerBound <= v.upperBound)) return true;

  // 2. The region's extents.
  if (region_) {
    KvGeExtents2d extents;
    region_->getParamExtents(extents);
    if (!extents.isValidExtents()) return true;
    u = {std::max(u.lowerBound, extents.minPoint.x), std::min(u.upperBound, extents.maxPoint.x)};
    v = {std::max(v.lowerBound, extents.minPoint.y), std::min(v.upperBound, extents.maxPoint.y)};
    if (!(u.lowerBound <= u.upperBound && v.lowerBound <= v.upperBound)) return true;
  }

  KvGeCurveSurfaceGenericIntersector engine;
  engine.setSurface(surface_, KvGeParamInterval(u.lowerBound, u.upperBound),
                    KvGeParamInterval(v.lowerBound, v.upperBound), region_);

  // 4. The curve range: an open line is cut to the part near the surface's box. Rays and open
  // segments are cut too: their open side would otherwise be searched out to 5e98.
  KvGeRange range = finiteRange(curveRange_);
  if (isLinearKind(curve_->kind()) && isOpen(curveRange_)) {
    range = lineRangeNearSurface(curveRange_, u, v);
    if (!(range.upperBound - range.lowerBound >= 1e-10)) return true;
  }
  if (!(range.lowerBound <= range.upperBound)) return true;
  if (!(std::fabs(range.lowerBound) < 1e99 && std::fabs(range.upperBound) < 1e99))
    throw KvError(eInvalidInput, "Curve-surface intersector: the curve range is not finite");
  // Geometry that is not finite over the problem is refused before any search starts.
  if (!isUsable(curve_->evalPoint(range.lowerBound)) ||
      !isUsable(curve_->evalPoint(range.upperBound)) ||
      !isUsable(surface_->evalPoint(KvGePoint2d(u.lowerBound, v.lowerBound))) ||
      !isUsable(surface_->evalPoint(KvGePoint2d(u.upperBound, v.upperBound))))
    throw KvError(eInvalidInput, "Curve-surface intersector: geometry is not finite");
  engine.setCurve(curve_, range);
  engine.setTolerance(tolerance_, kParamTolerance);

  KvGeBoundaryHits hits;
  int32_t id = 0;
  const double uvSlack = 1e-9 * std::max({1.0, std::fabs(u.lowerBound), std::fabs(u.upperBound),
                                          std::fabs(v.lowerBound), std::fabs(v.upperBound)});
  const auto record = [&](const KvGePoint3d& p, double t, const KvGePoint2d& uv) {
    id = 0;
    if (!insideBox(uv, u, v, uvSlack) || t < range.lowerBound || t > range.upperBound) return false;
    return kvgeRecordBoundaryHit(*curve_, *surface_, p, t, uv, tolP, engine, hits, id);
  };

  // 6. End hits.
  for (const double t : {range.lowerBound, range.upperBound}) {
    const KvGePoint3d p = curve_->evalPoint(t);
    KvGePoint2d uv;
    if (surface_->isOn(p, uv, tolerance_)) record(p, t, uv);
  }

  // 7. Corner hits.
  for (const double cu : {u.lowerBound, u.upperBound})
    for (const double cv : {v.lowerBound, v.upperBound}) {
      const KvGePoint3d s = surface_->evalPoint(KvGePoint2d(cu, cv));
      const KvGeParamInterval curveInterval(range.lowerBound, range.upperBound);
      const double t = curve_->parameterOf(s, curveInterval, tolerance_);
      const KvGePoint3d c = curve_->evalPoint(t);
      if (c.distanceTo(s) <= tolP) record(c, t, KvGePoint2d(cu, cv));
    }

  // 8. Boundary hits: the constant-v sides first, then the constant-u sides.
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder poleFinder;
  poleFinder.attach(surface_, &poles);
  KvGeParamInterval envelopeU, envelopeV;
  surface_->getEnvelope(envelopeU, envelopeV);
  for (int32_t pass = 0; pass < 2; ++pass) {
    const bool constantU = pass == 1;
    const KvGeRange& fixed = constantU ? u : v;
    const KvGeRange& along = constantU ? v : u;
    const KvGeParamInterval& envelope = constantU ? envelopeU : envelopeV;
    const double envelopeWidth =
        envelope.isBounded() ? envelope.upperBound - envelope.lowerBound : -1.0;
    const bool closed =
        constantU ? surface_->isClosedInU(tolerance_) : surface_->isClosedInV(tolerance_);
    const bool periodic = closed && std::fabs(widthOf(fixed) - envelopeWidth) <= 1e-10;
    for (int32_t side = 0; side < 2; ++side) {
      const KvGePoint2d corner = side == 0 ? KvGePoint2d(u.lowerBound, v.lowerBound)
                                           : KvGePoint2d(u.upperBound, v.upperBound);
      if (poleFinder.testPoles(corner, tolP, constantU ? 1 : 2) != 0) continue;
      const double value = side == 0 ? fixed.lowerBound : fixed.upperBound;
      const std::unique_ptr<KvGeCurve3d> iso(surface_->makeIsoCurve(
          constantU, value, KvGeParamInterval(along.lowerBound, along.upperBound)));
      if (!iso) continue;
      KvGeCurvePairIntersector pair;
      pair.setTolerance(tolerance_);
      pair.setCurve(0, curve_, range, true);
      pair.setCurve(1, iso.get(), KvGeRange{-1e100, 1e100}, false);
      // A boundary the pair intersector cannot decide contributes no hits.
      if (!pair.run()) continue;
      for (const KvGeCurvesIntersection& r : pair.results()) {
        if (r.isOverlap) {
          int32_t ids[2] = {0, 0};
          const double ends[2] = {r.range0.lowerBound, r.range0.upperBound};
          for (int32_t k = 0; k < 2; ++k) {
            const KvGePoint3d p = curve_->evalPoint(ends[k]);
            const KvGePoint2d uv = surface_->parameterOf(p, tolerance_);
            record(p, ends[k], uv);
            ids[k] = id;
          }
          if (ids[0] > 0 && ids[1] > 0 && ids[0] != ids[1]) engine.linkKnownPoints(ids[0], ids[1]);
          if (!(periodic && side == 1)) addOverlapResult(r.range0);
          continue;
        }
        const KvGePoint3d p = curve_->evalPoint(r.param0);
        record(p, r.param0, surface_->parameterOf(p, tolerance_));
      }
    }
  }

  // 9 - 12. The engine's search; its points, the border hits, its overlaps.
  engine.run();
  for (int32_t i = 0; i < engine.pointResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    engine.getPointResult(i, r);
    addPointResult(curve_->evalPoint(r.param));
  }
  for (const KvGePoint3d& p : hits.points)
    addPointResult(p);
  for (int32_t i = 0; i < engine.overlapResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    int32_t id0 = 0, id1 = 0;
    engine.takeOverlapResult(i, r, id0, id1, false);
    addOverlapResult(r.range);
  }
  return true;
}
