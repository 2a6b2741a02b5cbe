#include "KvMdVicinitySectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceSingularities.h"
#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double angleTo(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& n) {
  return a.angleAroundReference(b, n);
}

bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b, const KvGeTolerance& tol) {
  KvGe::ErrorCondition status = KvGe::kOk;
  return a.sameDirectionWithin(b, tol, status);
}

KvMdVicinitySector makeSector(KvMdFace* face, const KvGePoint3d& apex, const KvGeVector3d& normal,
                              const KvGeVector3d& start, double sweep) {
  KvMdVicinitySector sector;
  sector.face = face;
  sector.apex = apex;
  sector.normal = normal;
  sector.start = start;
  sector.sweep = sweep;
  sector.fullCircle = std::fabs(sweep - kTwoPi) <= 0.001;
  return sector;
}

KvGeVector3d unitDerivative(const KvGeCurve3d& curve, double at) {
  KvArray<KvGeVector3d> derivatives;
  curve.evaluate(at, 1, derivatives);
  return (derivatives.isEmpty() ? KvGeVector3d() : derivatives[0]).unitCopy();
}

bool startsAt(const KvMdCoedge& coedge, const KvMdVertex* vertex) {
  const bool second = coedge.isSecondInCopair();
  return (coedge.edge->start == vertex && !second) || (coedge.edge->end == vertex && second);
}

bool endsAt(const KvMdCoedge& coedge, const KvMdVertex* vertex) {
  const bool second = coedge.isSecondInCopair();
  return (coedge.edge->start == vertex && second) || (coedge.edge->end == vertex && !second);
}

bool edgeSectors(const KvMdIntersectionPoint& point, KvMdEdge& edge,
                 KvArray<KvMdVicinitySector>& sectors, const KvGeTolerance& tol) {
  const KvArray<KvMdFace*> faces = edge.collectFaces();
  if (faces.isEmpty() || !edge.curve3d) return false;
  const KvGeParamOfOptions options{0, &edge.domain};
  const double s = kvgeCurveParamOf(*edge.curve3d, point.position, tol, &options);
  const KvGeVector3d t = unitDerivative(*edge.curve3d, s);
  const KvArray<KvMdCoedge*> coedges = edge.collectCoedges();
  for (KvMdFace* face : faces) {
    // No normal without a surface: the point cannot be linearised.
    if (!face->surface) return false;
    KvMdCoedge* c1 = nullptr;
    KvMdCoedge* c2 = nullptr;
    for (KvMdCoedge* c : coedges)
      if (c->owningFace() == face) {
        if (!c1)
          c1 = c;
        else if (!c2)
          c2 = c;
      }
    const KvGeVector3d along = c1->isSecondInCopair() == edge.reversed ? t : -t;
    const KvGeVector3d n = kvmdFaceNormalAtPoint(*face, point.position, tol);
    const KvGeVector3d d = kvmdProjectOntoPlane(along, n);
    sectors.pushBack(makeSector(face, point.position, n, d, std::numbers::pi));
    if (c2) sectors.pushBack(makeSector(face, point.position, n, -d, std::numbers::pi));
  }
  return true;
}

// The sectors of one face at the vertex; false when they cannot be told.
bool faceSectorsAtVertex(const KvMdIntersectionPoint& point, int32_t side, KvMdVertex& vertex,
                         KvMdFace* face, KvArray<KvMdVicinitySector>& sectors,
                         const KvGeTolerance& tol) {
  if (!face->surface) return false;
  const KvArray<KvMdPointParamRep>& reps = point.params(side);
  KvGeSurfaceSingularities poles;
  bool polesComputed = false;
  for (const KvMdPointParamRep& rep : reps) {
    if (rep.base != face) continue;
    if (!polesComputed) {
      KvGeSurfaceSingularities::compute(face->surface, poles);
      polesComputed = true;
    }
    if (!poles.hasNone() &&
        poles.hitMask(KvGePoint2d(rep.params[0], rep.params[1]), tol.equalPoint,
                      KvGeSurfaceSingularities::kU | KvGeSurfaceSingularities::kV) != 0)
      return false;
  }
  const KvGeVector3d n = kvmdFaceNormalAtPoint(*face, point.position, tol);
  KvArray<KvMdCoedge*> around;
  for (KvMdEdge* edge : vertex.incidentEdges)
    if (edge)
      for (KvMdCoedge* c : edge->collectCoedges())
        if (c->owningFace() == face) {
          // An edge without a curve has no direction at the vertex to order by.
          if (!edge->curve3d) return false;
          around.pushBack(c);
        }
  KvMdCoedge* k0 = nullptr;
  for (KvMdCoedge* c : around)
    if (startsAt(*c, &vertex)) {
      k0 = c;
      break;
    }
  // Without a coedge that leaves the vertex there is no ray to measure the angles from.
  if (!k0) return false;
  std::vector<KvMdVertexRay> rays;
  rays.push_back({k0, kvmdCoedgeDirectionAtVertex(*k0, true, n), false, 0.0});
  auto addRay = [&](KvMdCoedge* c, bool incoming) {
    const KvGeVector3d d = kvmdCoedgeDirectionAtVertex(*c, !incoming, n);
    rays.push_back({c, d, incoming, angleTo(rays[0].direction, d, n)});
  };
  for (KvMdCoedge* c : around) {
    const bool leaves = startsAt(*c, &vertex);
    if (c != k0) addRay(c, !leaves);
    if (leaves && endsAt(*c, &vertex)) addRay(c, true);
  }
  std::stable_sort(
      rays.begin() + 1, rays.end(),
      [](const KvMdVertexRay& a, const KvMdVertexRay& b) { return a.angle < b.angle; });
  if (rays.size() > 2 && rays[1].coedge->edge == rays[0].coedge->edge) {
    KvMdVertexRay moved = rays[1];
    moved.angle = kTwoPi;
    rays.erase(rays.begin() + 1);
    rays.push_back(moved);
  }
  const size_t m = rays.size();
  for (size_t j = 1; j + 1 < m; ++j)
    if (sameDirection(rays[j].direction, rays[j - 1].direction, tol) &&
        sameDirection(rays[j].direction, rays[j + 1].direction, tol))
      return false;
  for (size_t j = 1; j < m; ++j) {
    const bool wantIncoming = (j % 2) == 1;
    if (rays[j].incoming == wantIncoming) continue;
    if (j + 1 == m) return false;
    if (!sameDirection(rays[j].direction, rays[j + 1].direction, tol)) return false;
    std::swap(rays[j], rays[j + 1]);
    if (rays[j].incoming != wantIncoming) return false;
  }
  for (size_t k = 0; 2 * k + 1 < m; ++k) {
    const KvMdVertexRay& out = rays[2 * k];
    const KvMdVertexRay& in = rays[2 * k + 1];
    if (sameDirection(out.direction, in.direction, tol)) {
      if (out.coedge != in.coedge && out.coedge->edge == in.coedge->edge) {
        sectors.pushBack(makeSector(face, point.position, n, KvGeVector3d(), kTwoPi));
        continue;
      }
      return false;
    }
    sectors.pushBack(makeSector(face, point.position, n, out.direction,
                                angleTo(out.direction, in.direction, n)));
  }
  return true;
}

bool vertexSectors(const KvMdIntersectionPoint& point, int32_t side, KvMdVertex& vertex,
                   KvArray<KvMdVicinitySector>& sectors, const KvGeTolerance& tol) {
  const KvArray<KvMdFace*> faces = vertex.collectFaces();
  if (faces.isEmpty()) return false;
  for (KvMdFace* face : faces)
    if (!faceSectorsAtVertex(point, side, vertex, face, sectors, tol)) return false;
  return true;
}

}  // namespace

bool KvMdVicinitySector::contains(const KvGeVector3d& v, const KvGeTolerance& tol,
                                  bool& onBoundary) const {
  onBoundary = false;
  KvGe::ErrorCondition status = KvGe::kOk;
  if (!v.perpendicularWithin(normal, tol, status)) return false;
  if (start.isNotLongerThan(kvgeDefaultTolerance.equalVector) && fullCircle) return true;
  const double d = tol.equalVector;
  double theta = angleTo(start, v, normal);
  if (std::fabs(theta - kTwoPi) <= d) theta -= kTwoPi;
  onBoundary = std::fabs(theta) < d || std::fabs(theta - sweep) < d;
  return theta > -d && theta - sweep < d;
}

KvGeVector3d kvmdProjectOntoPlane(const KvGeVector3d& v, const KvGeVector3d& n) {
  return n.cross(v.cross(n)).unitCopy();
}

KvGeVector3d kvmdFaceNormalAtPoint(const KvMdFace& face, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) {
  const KvGePoint2d uv = kvgeSurfaceParamOf(*face.surface, point, tol, nullptr);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  face.surface->evalPoint(uv, 1, derivatives, normal);
  return face.reversed ? -normal : normal;
}

KvGeVector3d kvmdCoedgeDirectionAtVertex(const KvMdCoedge& coedge, bool atStart,
                                         const KvGeVector3d& n) {
  const KvMdEdge& edge = *coedge.edge;
  const bool second = coedge.isSecondInCopair();
  const double t =
      ((atStart != second) != edge.reversed) ? edge.domain.lowerBound : edge.domain.upperBound;
  KvArray<KvGeVector3d> derivatives;
  edge.curve3d->evaluate(t, 1, derivatives);
  const KvGeVector3d d = derivatives.isEmpty() ? KvGeVector3d() : derivatives[0];
  const KvGeVector3d v = ((edge.reversed == second) == atStart) ? d : -d;
  return kvmdProjectOntoPlane(v, n);
}

bool kvmdIntersectSectors(const KvMdVicinitySector& a, const KvMdVicinitySector& b,
                          const KvGeTolerance& tol, KvArray<KvGeVector3d>& directions,
                          KvArray<bool>& onBoundary, bool& tangent) {
  tangent = false;
  if (!a.face || !b.face) return false;
  const double d = tol.equalVector;
  const bool rayA = std::fabs(a.sweep) <= d, rayB = std::fabs(b.sweep) <= d;
  bool edgeA = false, edgeB = false;
  if (rayA && rayB) {
    if (!sameDirection(a.start, b.start, tol)) return false;
    directions.pushBack(a.start);
    onBoundary.pushBack(true);
    return true;
  }
  if (rayA || rayB) {
    const KvMdVicinitySector& ray = rayA ? a : b;
    const KvMdVicinitySector& wide = rayA ? b : a;
    if (!wide.contains(ray.start, tol, edgeA)) return false;
    directions.pushBack(ray.start);
    onBoundary.pushBack(true);
    return true;
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  if (a.normal.parallelWithin(b.normal, tol, status)) {
    tangent = true;
    return false;
  }
  const KvGeVector3d line = a.normal.cross(b.normal).unitCopy();
  for (const KvGeVector3d& w : {line, -line})
    if (a.contains(w, tol, edgeA) && b.contains(w, tol, edgeB)) {
      directions.pushBack(w);
      onBoundary.pushBack(edgeA || edgeB);
    }
  return !directions.isEmpty();
}

bool collectVicinitySectors(const KvMdIntersectionPoint& point,
                            KvArray<KvMdVicinitySector>& sectors0,
                            KvArray<KvMdVicinitySector>& sectors1, const KvGeTolerance& tol) {
  for (int32_t side = 0; side < 2; ++side) {
    KvArray<KvMdVicinitySector>& sectors = side == 0 ? sectors0 : sectors1;
    KvMdTopology* g = point.generatorOf(side);
    if (!g) return false;
    switch (g->type()) {
      case kMdFace: {
        auto* face = static_cast<KvMdFace*>(g);
        if (!face->surface) return false;
        sectors.pushBack(makeSector(face, point.position,
                                    kvmdFaceNormalAtPoint(*face, point.position, tol),
                                    KvGeVector3d(), kTwoPi));
        break;
      }
      case kMdEdge:
        if (!edgeSectors(point, *static_cast<KvMdEdge*>(g), sectors, tol)) return false;
        break;
      case kMdVertex:
        if (!vertexSectors(point, side, *static_cast<KvMdVertex*>(g), sectors, tol)) {
          sectors0.clear();
          sectors1.clear();
          return false;
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

KvArray<KvGeVector3d> curveDirectionsAtPoint(const KvMdIntersectionCurve& curve,
                                             const KvMdIntersectionPoint& point) {
  KvArray<KvGeVector3d> directions;
  if (!curve.curve3d) return directions;
  const bool r = curve.reversed;
  const double lower = curve.range[0], upper = curve.range[1];
  if (curve.endpoints[0] == &point) {
    const KvGeVector3d d = unitDerivative(*curve.curve3d, r ? upper : lower);
    directions.pushBack(r ? -d : d);
  }
  if (curve.endpoints[1] == &point) {
    const KvGeVector3d d = unitDerivative(*curve.curve3d, r ? lower : upper);
    directions.pushBack(r ? d : -d);
  }
  return directions;
}

bool kvmdElementOnFacePair(const KvMdIntersectionCurve& curve, const KvMdFace* f0,
                           const KvMdFace* f1) {
  for (int32_t side = 0; side < 2; ++side) {
    const KvMdFace* face = side == 0 ? f0 : f1;
    const KvMdTopology* g = curve.generatorOf(side);
    if (!g) return false;
    if (g->type() == kMdFace && g != face) return false;
    if (g->type() == kMdEdge) {
      const KvArray<KvMdFace*> faces = static_cast<const KvMdEdge*>(g)->collectFaces();
      if (faces.isEmpty() ? face != nullptr
                          : std::find(faces.begin(), faces.end(), face) == faces.end())
        return false;
    }
  }
  return true;
}

KvArray<KvMdFace*> kvmdGeneratorFaces(const KvMdIntersectionCurve& curve, int32_t side) {
  KvMdTopology* g = curve.generatorOf(side);
  if (g && g->type() == kMdFace) return KvArray<KvMdFace*>{static_cast<KvMdFace*>(g)};
  if (g && g->type() == kMdEdge) return static_cast<KvMdEdge*>(g)->collectFaces();
  return {};
}
