#include "KvMdFaceQueries.h"

#include <algorithm>
#include <cmath>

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
#include "KvMdInnerPointGenerator.h"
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
    // An open side has no end point: its placeholder value is not a place on the curve.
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

namespace {

// The kernel's generator scans between the loops' parameter curves, which says nothing about a
// face whose loops stay open in the parameter plane (a seamless band, a cap cut off a sphere) or
// that has none (a whole sphere): it finds no point there, or one on the face's rim. Such a face
// takes the first cell centre of its parameter box, coarse grids before fine ones, that the face
// classifies as inside by a small margin and the callback accepts. A cell's centre is never a
// centre of the coarser grid, so no point is tried twice.
constexpr int32_t kWrappedInnerLevels = 6;
constexpr double kWrappedInnerMargin = 1e-7;

bool wrappedFaceInnerPoint(KvMdFace& face, KvGePoint2d& uv,
                           KvGeInnerPointGenerator::AcceptFunc accept, void* data) {
  const KvGeUvBox& box = face.getUvBox();
  if (!box.u.isBounded() || !box.v.isBounded()) return false;
  const double u0 = box.u.lowerBound, du = box.u.upperBound - box.u.lowerBound;
  const double v0 = box.v.lowerBound, dv = box.v.upperBound - box.v.lowerBound;
  if (!(du > 0.0) || !(dv > 0.0)) return false;
  for (int32_t level = 0; level < kWrappedInnerLevels; ++level) {
    const int32_t cells = 1 << level;
    for (int32_t i = 0; i < cells; ++i)
      for (int32_t j = 0; j < cells; ++j) {
        const KvGePoint2d p(u0 + du * (i + 0.5) / cells, v0 + dv * (j + 0.5) / cells);
        if (face.classifyUvPoint(p, kWrappedInnerMargin) != kMdInside) continue;
        if (accept && !accept(p, data)) continue;
        uv = p;
        return true;
      }
  }
  return false;
}

}  // namespace

bool kvmdFaceInnerPoint(KvMdFace* face, KvGePoint2d& uv, KvGeInnerPointGenerator::AcceptFunc accept,
                        void* data, const KvGeTolerance& tol) {
  if (!face) throw KvError(eGeneralModelingFailure, "NULL face");
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  if (kvmdFaceWrapsClosedDirection(face)) return wrappedFaceInnerPoint(*face, uv, accept, data);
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

namespace {

// The oriented normal of the face at the point of its surface nearest the given one.
bool faceNormalNear(KvMdFace* face, const KvGePoint3d& point, const KvGeTolerance& tol,
                    KvGeVector3d& normal) {
  if (!face || !face->surface) return false;
  const KvGePoint2d uv = face->surface->paramOf(point, tol);
  KvGePoint3d at;
  kvmdFaceNormalAt(face, uv, 1, at, normal);
  if (at.distanceTo(point) > 1e3 * tol.equalPoint + 1e-9) return false;
  return normal.length() > 1e-12;
}

// The direction a coedge runs along its edge at the edge parameter: slot 1 of a pair runs
// against the edge.
KvGeVector3d coedgeDirection(const KvMdCoedge& coedge, const KvGeVector3d& edgeDirection) {
  return coedge.isSecondInCopair() ? -edgeDirection : edgeDirection;
}

// Loops run counter-clockwise seen from outside, so a face lies to the left of its coedges.
KvGeVector3d intoFace(const KvGeVector3d& normal, const KvGeVector3d& coedgeDir,
                      const KvGeVector3d& axis) {
  KvGeVector3d into = normal.cross(coedgeDir);
  into -= axis * into.dotProduct(axis);
  return into;
}

double angleAbout(const KvGeVector3d& v, const KvGeVector3d& e1, const KvGeVector3d& e2) {
  double angle = std::atan2(v.dotProduct(e2), v.dotProduct(e1));
  if (angle < 0.0) angle += 2.0 * M_PI;
  return angle;
}

}  // namespace

bool kvmdClassifyFaceAtEdge(KvMdFace* face, const KvMdEdge* otherEdge, const KvGeTolerance& tol,
                            bool& inside) {
  if (!face || !otherEdge || !otherEdge->curve3d) return false;
  const double middle = 0.5 * (otherEdge->domain.lowerBound + otherEdge->domain.upperBound);
  KvGeVector3d tangent;
  const KvGePoint3d point = kvmdEdgeEvaluate(*otherEdge, middle, 1, &tangent);
  if (tangent.length() < 1e-12) return false;
  const KvGeVector3d axis = tangent.unitCopy();
  const double near = 1e3 * tol.equalPoint + 1e-9;

  // The face's own coedge through the point.
  KvGeVector3d faceDir;
  bool found = false;
  for (const KvMdLoop* loop : face->loops) {
    if (!loop) continue;
    for (const KvMdCoedge* coedge : loop->coedges) {
      if (!coedge || !coedge->edge || !coedge->edge->curve3d) continue;
      const KvMdEdge& edge = *coedge->edge;
      const KvGePoint3d nearest = edge.closestPointTo(point, tol);
      if (nearest.distanceTo(point) > near) continue;
      KvGeVector3d normal;
      if (!faceNormalNear(face, point, tol, normal)) return false;
      const double t = edge.curve3d->parameterOf(point, edge.domain, tol);
      KvGeVector3d curveDir;
      edge.curve3d->evaluate(t, 1, &curveDir);
      if (edge.reversed) curveDir = -curveDir;
      faceDir = intoFace(normal, coedgeDirection(*coedge, curveDir), axis);
      found = true;
      break;
    }
    if (found) break;
  }
  if (!found || faceDir.length() < 1e-12) return false;

  struct Around {
    double angle;
    bool materialAhead;
  };
  KvArray<Around> around;
  KvGeVector3d e1, e2;
  for (const KvMdCopair& pair : otherEdge->copairs)
    for (int32_t slot = 0; slot < 2; ++slot) {
      const KvMdCoedge* coedge = pair[slot];
      if (!coedge) continue;
      KvMdFace* other = coedge->owningFace();
      KvGeVector3d normal;
      if (!faceNormalNear(other, point, tol, normal)) return false;
      const KvGeVector3d into = intoFace(normal, coedgeDirection(*coedge, tangent), axis);
      if (into.length() < 1e-12) return false;
      if (around.isEmpty()) {
        e1 = into.unitCopy();
        e2 = axis.cross(e1);
      }
      const double angle = angleAbout(into, e1, e2);
      // The body's material lies behind each of its faces.
      const bool ahead = (-normal).dotProduct(axis.cross(into.unitCopy())) > 0.0;
      around.pushBack(Around{angle, ahead});
    }
  if (around.isEmpty()) return false;

  const double angle = angleAbout(faceDir, e1, e2);
  const double angularTol = std::max(tol.equalVector, 1e-8);
  int32_t before = -1;
  for (int32_t i = 0; i < around.length(); ++i) {
    double gap = std::fabs(angle - around[i].angle);
    gap = std::min(gap, 2.0 * M_PI - gap);
    if (gap <= angularTol) return false;
    if (around[i].angle < angle && (before < 0 || around[i].angle > around[before].angle))
      before = i;
  }
  // Below every face's angle: the sector that wraps past 2 pi begins at the largest one.
  if (before < 0)
    for (int32_t i = 0; i < around.length(); ++i)
      if (before < 0 || around[i].angle > around[before].angle) before = i;
  inside = around[before].materialAhead;
  return true;
}
