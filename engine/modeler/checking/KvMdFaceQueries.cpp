#include "KvMdFaceQueries.h"

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeUvBox.h"
#include "KvMdEdgeParameters.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"

namespace {

KvGeRange openAsMarkers(const KvGeParamInterval& range) {
  return KvGeRange{range.boundedBelow ? range.lowerBound : -1e100,
                   range.boundedAbove ? range.upperBound : 1e100};
}

// The surface over its envelope against the face's surface over the face's parameter box,
// restricted to the face's region when one is given.
bool cutFace(KvGeSurfacesIntersector& intersector, KvMdFace& face, const KvGeSurface& surface,
             const KvGeTolerance& tol, const KvMdFaceRegion* region) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  intersector.setSurface(0, &surface, openAsMarkers(u), openAsMarkers(v));
  const KvGeUvBox& box = face.getUvBox();
  intersector.setSurface(1, face.surface, openAsMarkers(box.u), openAsMarkers(box.v), region);
  intersector.setTolerance(tol);
  return intersector.run();
}

KvGeParamInterval intervalOf(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

// The first curve result that begins or ends at the point, detached.
KvGeCurve3d* curveEndingAt(KvGeSurfacesIntersector& intersector, const KvGePoint3d& point,
                           double tol) {
  for (const KvGeSurfacesIntersection& result : intersector.results()) {
    if (!result.isCurve()) continue;
    KvGeCurve3d* curve = result.curve;
    const KvGeParamInterval interval = intervalOf(result.curveRange);
    curve->setInterval(interval);
    const bool atLower =
        interval.boundedBelow && curve->evalPoint(interval.lowerBound).distanceTo(point) <= tol;
    const bool atUpper =
        interval.boundedAbove && curve->evalPoint(interval.upperBound).distanceTo(point) <= tol;
    if (!atLower && !atUpper) continue;
    intersector.releaseCurve3d(curve);
    return curve;
  }
  return nullptr;
}

}  // namespace

KvGeCurve3d* kvmdFaceSectionThroughPoint(KvMdFace* face, const KvGeSurface& surface,
                                         const KvGePoint3d& point, const KvGeTolerance& tol) {
  if (!face || !face->surface) return nullptr;
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  {
    const KvMdFaceRegion region(face);
    KvGeSurfacesIntersector intersector;
    if (cutFace(intersector, *face, surface, tol, &region))
      if (KvGeCurve3d* curve = curveEndingAt(intersector, point, tol.equalPoint)) return curve;
  }
  KvGeSurfacesIntersector intersector;
  if (!cutFace(intersector, *face, surface, tol, nullptr)) return nullptr;
  for (const KvGeSurfacesIntersection& result : intersector.results()) {
    if (!result.isCurve()) continue;
    KvGeCurve3d* curve = result.curve;
    const double lower = result.curveRange.lowerBound, upper = result.curveRange.upperBound;
    const double t = curve->parameterOf(point);
    const KvGePoint3d probe = curve->evalPoint(t + 10.0 * tol.equalPoint);
    const bool entersAfter = kvmdPointInFace(probe, tol.equalPoint, face);
    curve->setInterval(entersAfter ? KvGeParamInterval(t, upper, 1e-12)
                                   : KvGeParamInterval(lower, t, 1e-12));
    intersector.releaseCurve3d(curve);
    return curve;
  }
  return nullptr;
}

bool kvmdPointInFace(const KvGePoint3d& point, double tol, KvMdFace* face) {
  if (!face || !face->surface) return false;
  const KvGeTolerance pair{tol, tol};
  KvGePoint2d uv;
  if (!face->surface->isOn(point, uv, pair)) return false;
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  const KvMdFaceRegion region(face);
  KvGeRegionIndicator indicator;
  indicator.setRegion(&region);
  indicator.setTolerance(pair);
  indicator.setTolerance2d(tol);
  return indicator.classifyPoint(uv) == KvGeRegionIndicator::kInside;
}

bool kvmdFaceInnerPoint(KvMdFace* face, KvGePoint2d& uv, KvGeInnerPointGenerator::AcceptFunc accept,
                        void* data, const KvGeTolerance& tol) {
  if (!face) throw KvError(eGeneralModelingFailure, "NULL face");
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  const KvMdFaceRegion region(face);
  KvGeInnerPointGenerator generator;
  generator.setUseAbsoluteWinding(false).setTolerances(tol, kvgeDefaultTolerance);
  generator.setRegion(&region);
  return generator.generateInnerPoint(uv, accept, data);
}

KvGePlane* kvmdEdgePlaneAtMidpoint(const KvMdEdge& edge) {
  const double middle = 0.5 * (edge.domain.lowerBound + edge.domain.upperBound);
  KvGeVector3d derivative;
  const KvGePoint3d at = kvmdEdgeEvaluate(edge, middle, 1, &derivative);
  return new KvGePlane(at, -derivative.unitCopy());
}

bool kvmdEdgesRunOpposite(const KvMdEdge& edge, const KvMdEdge& other) {
  if (edge.start != edge.end) {
    const KvGePoint3d a0 = kvmdEdgeEndPoint(edge, 0), a1 = kvmdEdgeEndPoint(edge, 1);
    const KvGePoint3d b0 = kvmdEdgeEndPoint(other, 0), b1 = kvmdEdgeEndPoint(other, 1);
    const double crossed = (a0 - b1).lengthSqrd() + (a1 - b0).lengthSqrd();
    const double straight = (a0 - b0).lengthSqrd() + (a1 - b1).lengthSqrd();
    return crossed < straight;
  }
  KvGeVector3d a, b;
  kvmdEdgeEvaluate(edge, edge.domain.upperBound, 1, &a);
  kvmdEdgeEvaluate(other, other.domain.upperBound, 1, &b);
  return a.dotProduct(b) < 0.0;
}
