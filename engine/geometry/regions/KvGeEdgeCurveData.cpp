#include "KvGeEdgeCurveData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeExtents3d.h"
#include "KvGeNewtonResidualIteration.h"
#include "KvGeParamInterval.h"
#include "KvGeParamOf.h"
#include "KvGeSurface.h"

namespace {

using Type = KvGeEdgeCurveType;
using Flags = KvGeEdgeCurveFlags;

// The unknowns of one run; minus and sameBits are found by argument-dependent lookup from the
// shared residual loop.
struct Unknowns {
  std::array<double, 6> x{};
  int32_t count = 0;
  friend Unknowns minus(const Unknowns& a, const Unknowns& b) {
    Unknowns r = a;
    for (int32_t i = 0; i < a.count; ++i) r.x[i] = a.x[i] - b.x[i];
    return r;
  }
  friend bool sameBits(const Unknowns& a, const Unknowns& b) {
    for (int32_t i = 0; i < a.count; ++i)
      if (std::bit_cast<uint64_t>(a.x[i]) != std::bit_cast<uint64_t>(b.x[i])) return false;
    return true;
  }
};

// A surface point with its first partials and unit normal.
struct SurfacePoint {
  KvGePoint3d p;
  KvGeVector3d su, sv, normal;
};

SurfacePoint evalSurface(const KvGeSurface& surface, double u, double v) {
  KvArray<KvGeVector3d> d;
  SurfacePoint r;
  r.p = surface.evalPoint(KvGePoint2d(u, v), 1, d, r.normal);
  r.su = d[0];
  r.sv = d[1];
  return r;
}

// Tangent surfaces or a degenerate parametrisation at a solution: the intersection tangent is
// then not to be trusted.
bool degenerateAt(const SurfacePoint& s) {
  const double lu = s.su.length(), lv = s.sv.length();
  return lu <= 1e-4 || lv <= 1e-4 || s.su.cross(s.sv).length() <= 0.001 * lu * lv;
}

bool usable(double x) { return kvgeIsUsableInversionInput(x); }

}  // namespace

// --- record operations ----------------------------------------------------------------------

void KvGeEdgeCurveData::reset() {
  curve3d = nullptr;
  type = Type::kUnknown;
  flags = 0;
  tolerance = -1.0;
}

void KvGeEdgeCurveData::setFaceLink(int32_t side, const KvGeEdgeFaceLink& link) {
  if (side != 0 && side != 1) throw KvError(eInvalidIndex);
  links[side] = link;
}

void KvGeEdgeCurveData::setClassification(int32_t newType, int32_t newFlags,
                                          double newTolerance) {
  type = newType;
  flags = newFlags;
  tolerance = newTolerance;
}

void KvGeEdgeCurveData::setCurve3d(KvGeCurve3d* curve, double newLower, double newUpper) {
  curve3d = curve;
  lower = newLower;
  upper = newUpper;
}

double KvGeEdgeCurveData::linkParam(int32_t side, double t) const {
  const KvGeEdgeFaceLink& link = links[side];
  if (!link.uvCurve || !link.reversed) return t;
  return link.upper - t > t - link.lower ? link.upper - (t - link.lower)
                                         : (link.upper - t) + link.lower;
}

void KvGeEdgeCurveData::evaluateApproximations(double t, double t0, double t1, int32_t count,
                                               KvGeVector3d* results, KvGeVector2d* uv0,
                                               KvGeVector2d* uv1) const {
  if (!curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
  results[0] = curve3d->evaluate(t, count, results + 1).asVector();
  KvGeVector2d* outs[2] = {uv0, uv1};
  const double params[2] = {t0, t1};
  for (int32_t k = 0; k < 2; ++k) {
    KvGeVector2d* out = outs[k];
    if (!out) continue;
    const KvGeEdgeFaceLink& link = links[k];
    if (!link.uvCurve) {
      for (int32_t i = 0; i <= count; ++i) out[i] = KvGeVector2d();
      continue;
    }
    KvGePoint2d uv;
    // The 2D curves give at most three derivatives.
    const int32_t n = std::min(count, 3);
    link.uvCurve->evaluate(uv, params[k], n, out + 1);
    for (int32_t i = n + 1; i <= count; ++i) out[i] = KvGeVector2d();
    out[0] = uv.asVector();
    // The chain rule of t -> lower + upper - t flips the odd orders.
    if (link.reversed)
      for (int32_t i = 1; i <= count; i += 2) out[i] = -out[i];
  }
}

bool KvGeEdgeCurveData::evaluate(double t, int32_t count, KvGeVector3d* results,
                                 KvGeVector2d* uv0, KvGeVector2d* uv1) const {
  if (!usable(t) || count < 0) throw KvError(eInvalidInput);
  if (type == Type::kUnknown || type == Type::kTolerant || type == Type::kExact) {
    if (!curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
    results[0] = curve3d->evaluate(t, count, results + 1).asVector();
    return type == Type::kExact;
  }
  const double t0 = linkParam(0, t), t1 = linkParam(1, t);
  if (count > 1) evaluateApproximations(t, t0, t1, count, results, uv0, uv1);
  KvGeVector2d* uvOut[2] = {uv0, uv1};
  const auto approximations = [&] {
    evaluateApproximations(t, t0, t1, count, results, uv0, uv1);
    return false;
  };

  if (type == Type::kOnSurface) {
    const int32_t j = (flags & Flags::kOnSecondSurface) ? 1 : 0;
    const KvGeEdgeFaceLink& link = links[j];
    if (!link.surface || !link.uvCurve) return approximations();
    const int32_t n = std::min(count, 1);
    KvGeVector2d d;
    KvGePoint2d uv;
    link.uvCurve->evaluate(uv, j == 0 ? t0 : t1, n, &d);
    if (n == 0) {
      results[0] = link.surface->evalPoint(uv).asVector();
    } else {
      if (link.reversed) d = -d;
      const SurfacePoint s = evalSurface(*link.surface, uv.x, uv.y);
      results[0] = s.p.asVector();
      results[1] = d.x * s.su + d.y * s.sv;
    }
    for (KvGeVector2d* out : uvOut) {
      if (!out) continue;
      out[0] = uv.asVector();
      if (count >= 1) out[1] = d;
    }
    return true;
  }
  if (type != Type::kIntersection) {
    // A type this record does not know still fills the outputs, from the stored curves, rather
    // than leaving them undefined for the caller.
    if (count <= 1) evaluateApproximations(t, t0, t1, count, results, uv0, uv1);
    return false;
  }

  // Intersection: the two surface points from the stored UV curves, then Newton on both (u, v)
  // pairs towards one point in the plane through their midpoint normal to the edge.
  const KvGeEdgeFaceLink& l0 = links[0];
  const KvGeEdgeFaceLink& l1 = links[1];
  if (!l0.surface || !l1.surface || !l0.uvCurve || !l1.uvCurve) return approximations();
  KvGePoint2d uvStart[2];
  KvGeVector2d uvDeriv[2];
  SurfacePoint start[2];
  KvGeVector3d approxTangent[2];
  for (int32_t k = 0; k < 2; ++k) {
    links[k].uvCurve->evaluate(uvStart[k], k == 0 ? t0 : t1, 1, &uvDeriv[k]);
    if (links[k].reversed) uvDeriv[k] = -uvDeriv[k];
    start[k] = evalSurface(*links[k].surface, uvStart[k].x, uvStart[k].y);
    approxTangent[k] = uvDeriv[k].x * start[k].su + uvDeriv[k].y * start[k].sv;
  }
  const KvGePoint3d centre = start[0].p + 0.5 * (start[1].p - start[0].p);
  KvGeVector3d normal = 0.5 * (approxTangent[0] + approxTangent[1]);
  const double length = normal.length();
  if (length > 1e-300) normal = (1.0 / length) * normal;

  const KvGeSurface& s0 = *l0.surface;
  const KvGeSurface& s1 = *l1.surface;
  double x[4] = {uvStart[0].x, uvStart[0].y, uvStart[1].x, uvStart[1].y};
  double residual = 0.0;
  const uint32_t status = kvgeEdgeNewtonSolve(
      4, x, residual, kvgeEdgeNewtonSettings(centre),
      [&](const double* q, double& m, double* step) -> uint32_t {
        const SurfacePoint a = evalSurface(s0, q[0], q[1]);
        const SurfacePoint b = evalSurface(s1, q[2], q[3]);
        const KvGeVector3d diff = b.p - a.p;
        const double f[4] = {diff.x, diff.y, diff.z,
                             (a.p.asVector() + b.p.asVector() - 2.0 * centre.asVector())
                                 .dotProduct(normal)};
        m = f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3];
        double j[16];
        for (int32_t i = 0; i < 3; ++i) {
          j[4 * i + 0] = -a.su[i];
          j[4 * i + 1] = -a.sv[i];
          j[4 * i + 2] = b.su[i];
          j[4 * i + 3] = b.sv[i];
        }
        j[12] = normal.dotProduct(a.su);
        j[13] = normal.dotProduct(a.sv);
        j[14] = normal.dotProduct(b.su);
        j[15] = normal.dotProduct(b.sv);
        kvgeSolve4x4(j, f, step);
        return 0;
      });
  const double span = upper - lower;
  const double s = span != 0.0 ? (t - lower) / span : 0.0;
  const SurfacePoint a = evalSurface(s0, x[0], x[1]);
  const SurfacePoint b = evalSurface(s1, x[2], x[3]);
  // Near a singular vertex the Newton solution may slide along a degenerate direction; it is
  // kept only when it stayed within the tolerance of where the stored curves put it.
  const bool nearSingularity = ((flags & Flags::kSingularityAtStart) && 13.0 * s < 0.8) ||
                               ((flags & Flags::kSingularityAtEnd) && 13.0 * (1.0 - s) < 0.8);
  if (nearSingularity && (a.p.distanceTo(start[0].p) > tolerance ||
                          b.p.distanceTo(start[1].p) > tolerance))
    return approximations();
  if (kvgeEdgeNewtonFailed(status)) return approximations();

  results[0] = (a.p + 0.5 * (b.p - a.p)).asVector();
  const KvGePoint2d solved[2] = {KvGePoint2d(x[0], x[1]), KvGePoint2d(x[2], x[3])};
  for (int32_t k = 0; k < 2; ++k)
    if (uvOut[k]) uvOut[k][0] = solved[k].asVector();
  if (count == 0) return true;

  const KvGeVector3d cross = a.normal.cross(b.normal);
  const double crossLength = cross.length();
  if (crossLength <= 0.001 || degenerateAt(a) || degenerateAt(b)) {
    results[1] = 0.5 * (approxTangent[0] + approxTangent[1]);
    for (int32_t k = 0; k < 2; ++k)
      if (uvOut[k]) uvOut[k][1] = uvDeriv[k];
    return false;
  }
  KvGeVector3d tangent = (length / crossLength) * cross;
  if (flags & Flags::kIntersectReverse) tangent = -tangent;
  results[1] = tangent;
  const SurfacePoint* at[2] = {&a, &b};
  for (int32_t k = 0; k < 2; ++k) {
    if (!uvOut[k]) continue;
    KvGeVector3d ra, rb;
    kvgePseudoInverse3x2(at[k]->su, at[k]->sv, ra, rb);
    uvOut[k][1] = KvGeVector2d(ra.dotProduct(tangent), rb.dotProduct(tangent));
  }
  return true;
}

bool KvGeEdgeCurveData::paramOf(const KvGePoint3d& point, double& t) const {
  if (!kvgeIsUsableInversionInput(point)) throw KvError(eInvalidInput);
  if (!curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
  // An unknown tolerance asks for the default point tolerance.
  const KvGeTolerance tol{1e-10, tolerance > 0.0 ? tolerance : 1e-10};
  KvGeParamOfOptions options;
  options.flags = kParamOfRefine;
  t = kvgeCurveParamOf(*curve3d, point, tol, &options);
  if (type == Type::kExact) return true;
  if (type == Type::kTolerant) return false;
  bool exact = false;
  double x[1] = {t};
  double residual = 0.0;
  const uint32_t status = kvgeEdgeNewtonSolve(
      1, x, residual, kvgeEdgeNewtonSettings(point),
      [&](const double* q, double& m, double* step) -> uint32_t {
        KvGeVector3d r[2];
        exact = evaluate(q[0], 1, r);
        const KvGeVector3d d = r[0] - point.asVector();
        m = d.dotProduct(d);
        const double tt = r[1].dotProduct(r[1]);
        step[0] = tt <= 1e-40 ? 0.0 : r[1].dotProduct(d) / tt;
        return 0;
      });
  t = x[0];
  return !kvgeEdgeNewtonFailed(status) && exact;
}

void KvGeEdgeCurveData::extents(KvGeExtents3d& box, const KvGeParamInterval* interval) const {
  if (!curve3d) throw KvError(eInvalidInput, "EdgeCurve: no curve set");
  KvGeParamInterval own(lower, upper);
  const KvGeParamInterval& range = interval ? *interval : own;
  const KvGeExtents3d curveBox = curve3d->calcExtents(&range);
  const double diagonal = curveBox.isValidExtents()
                              ? curveBox.minPoint.distanceTo(curveBox.maxPoint)
                              : 0.0;
  const double grow = std::max(tolerance, 0.0);
  const auto grown = [](const KvGeExtents3d& b, double by) {
    const KvGeVector3d g(by, by, by);
    return KvGeExtents3d(b.minPoint - g, b.maxPoint + g);
  };
  if (diagonal <= tolerance && (type == Type::kIntersection || type == Type::kOnSurface) &&
      range.isBounded()) {
    // An edge shorter than its tolerance: the stored curve's box grown by the tolerance would
    // be far larger than the edge; a few exact samples, grown by their spacing, bound it.
    const double spacing = std::max(0.1 * diagonal, 1e-10);
    const int32_t intervals =
        std::clamp(static_cast<int32_t>(std::ceil(diagonal / spacing)), 1, 10);
    KvGeExtents3d exactBox;
    bool allExact = true;
    for (int32_t i = 0; i <= intervals && allExact; ++i) {
      const double t = range.lowerBound +
                       (range.upperBound - range.lowerBound) * i / static_cast<double>(intervals);
      KvGeVector3d r[1];
      allExact = evaluate(t, 0, r);
      exactBox.include(KvGePoint3d::kOrigin + r[0]);
    }
    if (allExact) {
      box = grown(exactBox, 2.0 * spacing);
      return;
    }
  }
  box = grown(curveBox, grow);
}

// --- tolerances and Newton ------------------------------------------------------------------

KvGeEdgeCurveTolerances kvgeEdgeCurveTolerancesWithDefaults(const KvGeEdgeCurveTolerances& tol) {
  KvGeEdgeCurveTolerances r = tol;
  if (r.accept < 0.0) r.accept = 0.1 * r.base;
  if (r.rebuild < 0.0) r.rebuild = 1000.0 * r.base;
  return r;
}

KvGeNewtonSettings kvgeEdgeNewtonSettings(const KvGePoint3d& reference) {
  KvGeNewtonSettings s;
  s.tolerance = 1e-11;
  // Ten machine epsilons of the reference's size.
  s.exactTolerance = (reference.asVector().length() + 1.0) * 2.220446e-15;
  s.improvementFactor = 2.0;
  s.maxIterations = 10;
  s.maxNearSteps = 2;
  s.divergenceFactor = 100000.0;
  return s;
}

uint32_t kvgeEdgeNewtonSolve(int32_t count, double* unknowns, double& bestResidual,
                             const KvGeNewtonSettings& settings,
                             const KvGeEdgeNewtonEvaluate& evaluate) {
  if (count != 1 && count != 4 && count != 6) throw KvError(eInvalidInput);
  Unknowns param, best;
  param.count = best.count = count;
  for (int32_t i = 0; i < count; ++i) {
    if (!usable(unknowns[i])) throw KvError(eInvalidInput);
    param.x[i] = unknowns[i];
  }
  const uint32_t status = kvgeNewtonResidualIterate(
      param, best, bestResidual, settings,
      [&](const Unknowns& q, double& m, Unknowns& step) -> uint32_t {
        step.count = count;
        const uint32_t r = evaluate(q.x.data(), m, step.x.data());
        // A step that is not a number would freeze nothing and wander: an evaluation failure.
        for (int32_t i = 0; i < count; ++i)
          if (!std::isfinite(step.x[i])) return kNewtonEvalError;
        return r;
      },
      [](const Unknowns& q, const Unknowns&) { return q; });
  for (int32_t i = 0; i < count; ++i) unknowns[i] = best.x[i];
  return status;
}

KvGeSurfaceFrame kvgeSurfaceFrameAt(const KvGeSurface& surface, const KvGePoint2d& uv) {
  KvArray<KvGeVector3d> d;
  KvGeSurfaceFrame f;
  f.p = surface.evalPoint(uv, 1, d, f.normal);
  f.su = d[0];
  f.sv = d[1];
  return f;
}
