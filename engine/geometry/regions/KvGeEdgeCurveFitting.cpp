#include "KvGeEdgeCurveFitting.h"

#include <cmath>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeEdgeVertex.h"
#include "KvGeGeometryExtension.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeUvBox.h"

namespace {

using Type = KvGeEdgeCurveType;
using Flags = KvGeEdgeCurveFlags;

bool fitIsExactVertex(const KvGeEdgeVertexData* v) {
  return v && v->mode == KvGeEdgeVertexData::kExact;
}

// The length along the 3D curve between two parameters, as two chords through the middle.
double fitChordLength(const KvGeCurve3d& curve, double a, double b) {
  const KvGePoint3d pa = curve.evalPoint(a);
  const KvGePoint3d pm = curve.evalPoint(0.5 * (a + b));
  const KvGePoint3d pb = curve.evalPoint(b);
  return pa.distanceTo(pm) + pm.distanceTo(pb);
}

// The edge parameter of point refined on the record's exact geometry from start; false when
// the iteration fails or the evaluation there is not exact.
bool fitRefineParam(const KvGeEdgeCurveData& record, const KvGePoint3d& point, double start,
                    double& t) {
  bool exact = false;
  double q[1] = {start};
  double residual = 0.0;
  const uint32_t status =
      kvgeEdgeNewtonSolve(1, q, residual, kvgeEdgeNewtonSettings(point),
                          [&](const double* at, double& m, double* step) -> uint32_t {
                            KvGeVector3d r[2];
                            exact = record.evaluate(at[0], 1, r);
                            const KvGeVector3d d = r[0] - point.asVector();
                            m = d.dotProduct(d);
                            const double tt = r[1].dotProduct(r[1]);
                            step[0] = tt <= 1e-40 ? 0.0 : r[1].dotProduct(d) / tt;
                            return 0;
                          });
  t = q[0];
  return !kvgeEdgeNewtonFailed(status) && exact && std::isfinite(t);
}

// One end of an intersection edge as the tracer takes it.
struct FitBoundaryPoint {
  KvGePoint3d point;
  KvGeVector3d tangent;
  KvGePoint2d uv[2];
  KvGeVector2d duv[2];
};

// Step 5.1 for one end; false when the end cannot be placed.
bool fitIntersectionEnd(const KvGeEdgeCurveData& record, double t, const KvGeEdgeVertexData* vertex,
                        bool singular, FitBoundaryPoint& out) {
  KvGeVector3d r[2];
  KvGeVector2d uv0[2], uv1[2];
  const bool exact = record.evaluate(t, 1, r, uv0, uv1);
  out.point = KvGePoint3d::kOrigin + r[0];
  out.tangent = r[1];
  out.uv[0] = KvGePoint2d(uv0[0].x, uv0[0].y);
  out.uv[1] = KvGePoint2d(uv1[0].x, uv1[0].y);
  out.duv[0] = uv0[1];
  out.duv[1] = uv1[1];
  const bool exactVertex = fitIsExactVertex(vertex);
  if (exactVertex) {
    out.point = vertex->point;
    if (!singular) {
      for (int32_t k = 0; k < 2; ++k) {
        KvGePoint2d given;
        if (!vertex->findSurfaceParam(record.links[k].surface, given))
          throw KvError(eInvalidInput, "EdgeCurve: bad vertex");
        KvGePoint2d wrapped;
        kvgeWrapUvNear(wrapped, given, out.uv[k], record.links[k].surface, 1e-10);
        out.uv[k] = wrapped;
      }
    }
  } else if (!exact && !singular) {
    return false;
  }
  if (singular) return true;
  const KvGeSurfaceFrame f0 = kvgeSurfaceFrameAt(*record.links[0].surface, out.uv[0]);
  const KvGeSurfaceFrame f1 = kvgeSurfaceFrameAt(*record.links[1].surface, out.uv[1]);
  KvGeVector3d n = f0.normal.cross(f1.normal);
  const double length = n.length();
  // Surfaces tangent at the end give the trace no direction to leave by: the edge is not fitted.
  if (!(length > 1e-12)) return false;
  n = n * (1.0 / length);
  if (record.flags & Flags::kIntersectReverse) n = -n;
  out.tangent = n;
  const KvGeSurfaceFrame* frames[2] = {&f0, &f1};
  for (int32_t k = 0; k < 2; ++k) {
    KvGeVector3d ra, rb;
    kvgePseudoInverse3x2(frames[k]->su, frames[k]->sv, ra, rb);
    out.duv[k] = KvGeVector2d(ra.dotProduct(n), rb.dotProduct(n));
  }
  return true;
}

// The surface's envelope with every range bounded on both sides widened by its width each way,
// so that the trace may run past a seam or an end of the stored parametrisation.
KvGeUvBox fitTracerBox(const KvGeSurface& surface) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  for (KvGeParamInterval* range : {&box.u, &box.v}) {
    if (!range->isBounded()) continue;
    const double width = range->upperBound - range->lowerBound;
    range->set(range->lowerBound - width, range->upperBound + width);
  }
  return box;
}

bool fitIntersectionEdge(KvGeEdgeCurveData& record, double x, bool keepOnlyClosed,
                         const KvGeEdgeVertexData* vertices[2], const double newT[2],
                         KvGeCurve3dOwner* owner3d, KvGeCurve2dOwner* ownerUv) {
  if (!owner3d || !ownerUv) return false;
  if (!record.links[0].surface || !record.links[1].surface) return false;
  FitBoundaryPoint ends[2];
  const int32_t singular[2] = {Flags::kSingularityAtStart, Flags::kSingularityAtEnd};
  for (int32_t e = 0; e < 2; ++e)
    if (!fitIntersectionEnd(record, newT[e], vertices[e], (record.flags & singular[e]) != 0,
                            ends[e]))
      return false;
  if ((record.flags & Flags::kClosed) && !keepOnlyClosed) ends[1].point = ends[0].point;

  using namespace KvGeZeroCurveTracerNamespace;
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(x);
  KvGeUvBox boxes[2];
  for (int32_t k = 0; k < 2; ++k) {
    boxes[k] = fitTracerBox(*record.links[k].surface);
    tracer.setSurface(k, record.links[k].surface, &boxes[k], nullptr);
  }
  tracer.prepare();
  // The owners only tell the two ends apart.
  static const char kOwners[2] = {0, 1};
  // Coinciding ends are one boundary point holding both directions: the trace leaves along the
  // first and closes into the second.
  const bool single = ends[0].point == ends[1].point;
  int32_t seed = -1;
  for (int32_t e = 0; e < 2; ++e) {
    const double sign = e == 0 ? 1.0 : -1.0;
    const FitBoundaryPoint& b = ends[e];
    if (e == 0 || !single) seed = tracer.addSeed(1, b.uv[0], b.uv[1], b.point, &kOwners[e]);
    tracer.addSeedDirection(seed, true, b.duv[0] * sign, b.duv[1] * sign, b.tangent * sign);
    // Only the edge's own directions: a direction the tracer found at an end would leave the
    // edge and, round a closed direction, come back as a second curve.
    tracer.markFixedDirections(seed);
  }
  tracer.run();
  if (tracer.curveCount() != 1) return false;
  KvGeLightNurbCurve spatial, uv0, uv1;
  if (!tracer.getCurve(0, &spatial, &uv0, &uv1)) return false;
  const void* startOwner = nullptr;
  const void* endOwner = nullptr;
  tracer.getCurveEndOwners(0, startOwner, endOwner);
  const bool reversed = !single && startOwner == &kOwners[1];
  std::unique_ptr<KvGeCurve3d> curve(spatial.releaseToNurbCurve3d(1e-9));
  std::unique_ptr<KvGeCurve2d> uvCurves[2] = {
      std::unique_ptr<KvGeCurve2d>(uv0.releaseToNurbCurve2d(1e-9)),
      std::unique_ptr<KvGeCurve2d>(uv1.releaseToNurbCurve2d(1e-9))};
  if (!curve || !uvCurves[0] || !uvCurves[1]) return false;
  if (reversed) {
    curve->reverseParam();
    uvCurves[0]->reverseParam();
    uvCurves[1]->reverseParam();
  }
  KvGeParamInterval range;
  curve->getInterval(range);
  if (!range.isBounded()) return false;
  record.curve3d = curve.get();
  owner3d->push_back(std::move(curve));
  record.lower = range.lowerBound;
  record.upper = range.upperBound;
  for (int32_t k = 0; k < 2; ++k) {
    KvGeEdgeFaceLink& link = record.links[k];
    link.uvCurve = uvCurves[k].get();
    ownerUv->push_back(std::move(uvCurves[k]));
    link.reversed = false;
    link.lower = range.lowerBound;
    link.upper = range.upperBound;
  }
  record.tolerance = x;
  return true;
}

bool fitOnSurfaceEdge(KvGeEdgeCurveData& record, double x, bool keepOnlyClosed,
                      const double newT[2], KvGeCurve3dOwner* owner3d) {
  const int32_t side = (record.flags & Flags::kOnSecondSurface) ? 1 : 0;
  KvGeEdgeCurveData copy = record;
  KvGeEdgeFaceLink& link = copy.links[side];
  // A link parametrised like the edge keeps being so over the new ends.
  if (link.lower == record.lower && link.upper == record.upper) {
    link.lower = newT[0];
    link.upper = newT[1];
  }
  copy.lower = newT[0];
  copy.upper = newT[1];
  if (!owner3d) return false;
  if (!kvgeEdgeBuildCurve3d(copy, side, x, owner3d, true)) return false;
  record.links[side] = copy.links[side];
  record.curve3d = copy.curve3d;
  record.lower = copy.lower;
  record.upper = copy.upper;
  record.tolerance = x;
  if (keepOnlyClosed) record.flags &= Flags::kClosed;
  return true;
}

bool fitExactEdge(KvGeEdgeCurveData& record, const double newT[2], KvGeCurve3dOwner* owner3d,
                  KvGeCurve2dOwner* ownerUv) {
  const double oldT[2] = {record.lower, record.upper};
  bool moved[2] = {false, false};
  for (int32_t e = 0; e < 2; ++e)
    moved[e] = fitChordLength(*record.curve3d, oldT[e], newT[e]) > 3e-12;
  if (!moved[0] && !moved[1]) return true;
  if (record.type == Type::kTolerant) return true;
  if (!owner3d || !ownerUv) return false;

  std::unique_ptr<KvGeCurve3d> extended3d;
  const int32_t made3d = kvgeExtendCurve3d(*record.curve3d, {newT[0], newT[1]}, extended3d);
  if (made3d == kExtensionFailed) return true;
  const KvGeCurve3d& curve = extended3d ? *extended3d : *record.curve3d;

  KvGeEdgeFaceLink links[2] = {record.links[0], record.links[1]};
  std::unique_ptr<KvGeCurve2d> extendedUv[2];
  for (int32_t k = 0; k < 2; ++k) {
    KvGeEdgeFaceLink& link = links[k];
    if (!link.surface || !link.uvCurve) continue;
    for (int32_t e = 0; e < 2; ++e) {
      if (!moved[e]) continue;
      const int32_t own = link.reversed ? 1 - e : e;
      const KvGePoint3d target = curve.evalPoint(newT[e]);
      // The side alone, as an onsurface edge over its own parameter.
      KvGeEdgeCurveData single;
      single.curve3d = record.curve3d;
      single.lower = record.links[k].lower;
      single.upper = record.links[k].upper;
      single.links[0] = record.links[k];
      single.links[0].reversed = false;
      single.type = Type::kOnSurface;
      single.tolerance = record.tolerance;
      double s = 0.0;
      if (!fitRefineParam(single, target, own == 0 ? single.lower : single.upper, s)) return true;
      (own == 0 ? link.lower : link.upper) = s;
    }
    if (link.lower == record.links[k].lower && link.upper == record.links[k].upper) continue;
    const int32_t madeUv = kvgeExtendCurve2d(
        *link.uvCurve, {std::fmin(link.lower, link.upper), std::fmax(link.lower, link.upper)},
        extendedUv[k]);
    if (madeUv == kExtensionFailed) return true;
  }
  // Nothing failed: the record takes the new curves and domains.
  if (extended3d) {
    record.curve3d = extended3d.get();
    owner3d->push_back(std::move(extended3d));
  }
  record.lower = newT[0];
  record.upper = newT[1];
  for (int32_t k = 0; k < 2; ++k) {
    if (extendedUv[k]) {
      links[k].uvCurve = extendedUv[k].get();
      ownerUv->push_back(std::move(extendedUv[k]));
    }
    record.links[k] = links[k];
  }
  return true;
}

}  // namespace

bool kvgeFitEdgeCurveToVertices(KvGeEdgeCurveData& record, double x, const KvGeRange* newDomain,
                                bool keepOnlyClosed, const KvGeEdgeVertexData* startVertex,
                                const KvGeEdgeVertexData* endVertex, KvGeCurve3dOwner* owner3d,
                                KvGeCurve2dOwner* ownerUv) {
  // 1. Nothing to fit against.
  if (!(std::isfinite(x) && x < 1e100)) return false;
  if (record.type == Type::kUnknown || x < 1e-11) return false;
  if (record.type == Type::kTolerant && x < record.tolerance) return false;
  if (!record.curve3d) return false;
  if (!(std::isfinite(record.lower) && std::isfinite(record.upper))) return false;
  if (newDomain && !(std::isfinite(newDomain->lowerBound) && std::isfinite(newDomain->upperBound) &&
                     newDomain->lowerBound <= newDomain->upperBound))
    return false;

  // 2. Which ends meet their vertices.
  const KvGeEdgeVertexData* vertices[2] = {startVertex, endVertex};
  for (const KvGeEdgeVertexData* v : vertices)
    if (v && !(std::fabs(v->point.x) < 1e99 && std::fabs(v->point.y) < 1e99 &&
               std::fabs(v->point.z) < 1e99))
      return false;
  const double domain[2] = {record.lower, record.upper};
  bool examined[2] = {false, false};
  bool fine[2] = {false, false};
  for (int32_t e = 0; e < 2; ++e) {
    const KvGeEdgeVertexData* v = vertices[e];
    if (!v) {
      examined[e] = true;
      fine[e] = !newDomain;
      continue;
    }
    const bool usable = v->mode == KvGeEdgeVertexData::kExact ||
                        (v->mode == KvGeEdgeVertexData::kTolerant && v->tolerance <= 0.5 * x);
    if (!usable) continue;
    examined[e] = true;
    KvGeVector3d r[1];
    (void)record.evaluate(domain[e], 0, r);
    fine[e] = (KvGePoint3d::kOrigin + r[0]).distanceTo(v->point) <= 0.5 * x;
  }

  // 3. Nothing to do.
  if (x >= record.tolerance && fine[0] && fine[1]) return true;

  // 4. The new end parameters.
  double newT[2] = {newDomain ? newDomain->lowerBound : record.lower,
                    newDomain ? newDomain->upperBound : record.upper};
  const bool intersection = record.type == Type::kIntersection;
  for (int32_t e = 0; e < 2; ++e) {
    const KvGeEdgeVertexData* v = vertices[e];
    if (!v || fine[e] || (intersection && examined[e])) continue;
    const KvGePoint3d p = record.curve3d->evalPoint(domain[e]);
    const double d = p.distanceTo(v->point);
    const double limit =
        (std::fmax(v->tolerance, 0.0) + std::fmax(record.tolerance, 0.0) + x) * 1000.0 + 2.0 * d;
    double t = domain[e];
    bool keep = fitRefineParam(record, v->point, domain[e], t);
    if (keep && t != domain[e]) {
      const double middle = 0.5 * (newT[0] + newT[1]);
      keep = fitChordLength(*record.curve3d, domain[e], t) <= limit &&
             (e == 0 ? t <= middle : t >= middle);
    }
    if (!keep) {
      vertices[0] = vertices[1] = nullptr;
      break;
    }
    newT[e] = t;
  }

  switch (record.type) {
    case Type::kIntersection:
      return fitIntersectionEdge(record, x, keepOnlyClosed, vertices, newT, owner3d, ownerUv);
    case Type::kOnSurface:
      return fitOnSurfaceEdge(record, x, keepOnlyClosed, newT, owner3d);
    default:
      return fitExactEdge(record, newT, owner3d, ownerUv);
  }
}
