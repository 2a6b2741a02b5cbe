#include "KvGeParametrizeNurbs.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotUtilities.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGePeriodicParams.h"

namespace {

// Subdivision bounds: the depth halves a piece 40 times, far below any tolerance that matters,
// and the visits bound the work on a curve that nears the point everywhere.
constexpr int32_t kMaxDepth = 39;
constexpr int32_t kMaxVisits = 10000;
constexpr int32_t kNewtonSteps = 10;
// The part of the knot range within which a split parameter moves onto a knot.
constexpr double kSnapFraction = 0.001;

bool holdsWithin(const KvGeExtents3d& box, const KvGePoint3d& p, double tol) {
  return box.isValidExtents() && p.x >= box.minPoint.x - tol && p.x <= box.maxPoint.x + tol &&
         p.y >= box.minPoint.y - tol && p.y <= box.maxPoint.y + tol &&
         p.z >= box.minPoint.z - tol && p.z <= box.maxPoint.z + tol;
}

// Whether the control points' projections on n span c within tol.
bool spansLevel(const KvGeLightNurbCurve& piece, const KvGeVector3d& n, double c, double tol) {
  if (piece.numControlPoints == 0) return false;
  double lo = 1e300, hi = -1e300;
  for (int32_t i = 0; i < piece.numControlPoints; ++i) {
    const double s = n.dotProduct(piece.controlPoints[i].asVector());
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  return lo - tol <= c && c <= hi + tol;
}

bool spansLevel(const KvGeLightNurbSurface& piece, const KvGeVector3d& n, double c, double tol) {
  const int64_t count = int64_t(piece.numControlPointsU) * piece.numControlPointsV;
  if (piece.controlPoints == nullptr || count == 0) return false;
  double lo = 1e300, hi = -1e300;
  for (int64_t i = 0; i < count; ++i) {
    const double s = n.dotProduct(piece.controlPoints[i].asVector());
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  return lo - tol <= c && c <= hi + tol;
}

}  // namespace

void KvGeParametrizeNurbsCurve::set(const KvGeLightNurbCurve& curve, const KvGePoint3d& point,
                                    double tol, double lower, double upper, bool periodic) {
  problem.set(curve, point, lower, upper, periodic);
  tolerance = tol;
}

KvGePoint3d KvGeParametrizeNurbsCurve::tryParam(double u) {
  if (problem.periodic) u = kvgeWrapIntoPeriodRange(u, problem.lower, problem.upper);
  KvGePoint3d p;
  problem.curve.evaluate(u, &p, 1, 1e-9);
  const double d = p.distanceTo(problem.target);
  if (d <= bestDistance) {
    bestDistance = d;
    bestParam = u;
    bestPoint = p;
    if (d <= tolerance) found = true;
  }
  return p;
}

bool KvGeParametrizeNurbsCurve::solve() {
  if (solved_ || bestDistance != 1e100)
    throw KvError(eGeneralModelingFailure, "solve can't be called twice");
  if (!(tolerance > 0.0))
    throw KvError(eInvalidInput, "KvGeParametrizeNurbsCurve needs positive tolerance");
  solved_ = true;
  const KvGeLightNurbCurve& curve = problem.curve;
  double u = 0.0;
  if (startParam >= problem.lower && startParam <= problem.upper) {
    kvgeNewtonLightCurve(problem, startParam, u, tolerance, kNewtonSteps);
    tryParam(u);
    if (found) return true;
  }
  const double guess = kvgeCurveParameterGuess(curve.controlPoints, curve.numControlPoints,
                                               curve.knots, curve.numKnots, problem.target);
  kvgeNewtonLightCurve(problem, guess, u, tolerance, kNewtonSteps);
  tryParam(u);
  if (found) return true;
  // The pieces of one level live in the stack allocator, the first of them in this frame.
  alignas(8) unsigned char firstPage[KvGeStackAllocator::kDefaultBlockSize];
  KvGeStackAllocator allocator;
  allocator.addBuffer(firstPage, sizeof firstPage);
  pieceAllocator = &allocator;
  {
    KvGeLightNurbCurve piece;
    piece.allocator = &allocator;
    if (curve.getSubCurve(problem.lower, problem.upper, piece, true, 1e-9)) subdivide(piece, 0);
  }
  pieceAllocator = nullptr;
  return found;
}

void KvGeParametrizeNurbsCurve::subdivide(const KvGeLightNurbCurve& piece, int32_t depth) {
  if (found || depth > kMaxDepth || numVisits > kMaxVisits || !piece.isWellFormed()) return;
  KvGeStackAllocator& allocator = *static_cast<KvGeStackAllocator*>(pieceAllocator);
  const KvGeStackAllocatorMark mark = allocator.mark();
  ++numVisits;
  const KvGePoint3d& target = problem.target;
  const KvGeExtents3d box = piece.controlPointsExtents();
  if (holdsWithin(box, target, tolerance)) {
    const double middle = 0.5 * (piece.startParam() + piece.endParam());
    if (box.minPoint.distanceTo(box.maxPoint) <= tolerance) {
      tryParam(middle);
    } else {
      ++numNewtonRuns;
      double u = middle;
      kvgeNewtonLightCurve(problem, middle, u, tolerance, kNewtonSteps);
      const KvGePoint3d q = tryParam(u);
      if (!found) {
        const double t = kvgeSnapToKnot(piece.knots, piece.numKnots, middle, kSnapFraction);
        ++numSplits;
        KvGeLightNurbCurve lower, upper;
        lower.allocator = upper.allocator = &allocator;
        try {
          piece.split(t, lower, upper, 0.0);
        } catch (const KvError&) {
          // No split there: both halves stay empty and are dropped below.
          lower.clear();
          upper.clear();
        }
        // The point's level along the direction from the Newton foot towards it: a half whose
        // control points all lie on one side of that level, beyond the tolerance, cannot reach
        // the point.
        KvGeVector3d n = target - q;
        const double length = n.length();
        if (length > 1e-300) n = n * (1.0 / length);
        const double c = n.dotProduct(target.asVector());
        if (spansLevel(lower, n, c, tolerance)) subdivide(lower, depth + 1);
        if (spansLevel(upper, n, c, tolerance)) subdivide(upper, depth + 1);
      }
    }
  }
  allocator.rewindTo(mark);
}

void KvGeParametrizeNurbsSurface::set(const KvGeLightNurbSurface& surface,
                                      const KvGePoint3d& point, double tol, double lowerU,
                                      double upperU, double lowerV, double upperV,
                                      bool periodicU, bool periodicV) {
  view_.setView(surface.uKnots, surface.numUKnots, surface.vKnots, surface.numVKnots,
                surface.controlPoints, surface.numControlPointsU, surface.numControlPointsV,
                surface.weights, surface.numWeightsU, surface.numWeightsV);
  problem.set(view_, point, lowerU, upperU, lowerV, upperV, periodicU, periodicV);
  tolerance = tol;
}

KvGePoint3d KvGeParametrizeNurbsSurface::tryParam(const KvGePoint2d& uv) {
  KvGePoint2d at = uv;
  if (problem.periodicU) at.x = kvgeWrapIntoPeriodRange(at.x, problem.lowerU, problem.upperU);
  if (problem.periodicV) at.y = kvgeWrapIntoPeriodRange(at.y, problem.lowerV, problem.upperV);
  KvGePoint3d p;
  view_.evaluate(at.x, at.y, &p, 1, 1, 1e-9, 1e-9);
  const double d = p.distanceTo(problem.target);
  if (d <= bestDistance) {
    bestDistance = d;
    bestParam = at;
    bestPoint = p;
    if (d <= tolerance) found = true;
  }
  return p;
}

bool KvGeParametrizeNurbsSurface::solve() {
  if (solved_ || bestDistance != 1e100)
    throw KvError(eGeneralModelingFailure, "solve can't be called twice");
  if (!(tolerance > 0.0))
    throw KvError(eInvalidInput, "KvGeParametrizeNurbsSurface needs positive tolerance");
  solved_ = true;
  const KvGeLightNurbSurface& s = view_;
  KvGePoint2d uv;
  if (startParam.x >= problem.lowerU && startParam.x <= problem.upperU &&
      startParam.y >= problem.lowerV && startParam.y <= problem.upperV) {
    kvgeNewtonLightSurface(problem, startParam, uv, tolerance, kNewtonSteps);
    tryParam(uv);
    if (found) return true;
  }
  KvGePoint2d guess;
  kvgeSurfaceParameterGuess(guess, s.controlPoints, s.numControlPointsU, s.numControlPointsV,
                            s.uKnots, s.numUKnots, s.vKnots, s.numVKnots, problem.target);
  kvgeNewtonLightSurface(problem, guess, uv, tolerance, kNewtonSteps);
  tryParam(uv);
  if (found) return true;
  // Lines along u run across the rows (fixed v index: a column of the u-major net).
  const double alongU = std::max(
      kvgeNetMaxLineLength(false, s.controlPoints, s.numControlPointsU, s.numControlPointsV),
      1e-50);
  const double alongV = std::max(
      kvgeNetMaxLineLength(true, s.controlPoints, s.numControlPointsU, s.numControlPointsV),
      1e-50);
  splitBias = int32_t(std::clamp(std::floor(std::log2(alongU / alongV) + 0.5), -10.0, 10.0));
  alignas(8) unsigned char firstPage[KvGeStackAllocator::kDefaultBlockSize];
  KvGeStackAllocator allocator;
  allocator.addBuffer(firstPage, sizeof firstPage);
  pieceAllocator = &allocator;
  {
    KvGeLightNurbSurface piece;
    piece.allocator = &allocator;
    if (s.getSubSurface(problem.lowerU, problem.upperU, problem.lowerV, problem.upperV, piece,
                        true, 1e-9, 1e-9))
      subdivide(piece, 0, 0);
  }
  pieceAllocator = nullptr;
  return found;
}

void KvGeParametrizeNurbsSurface::subdivide(const KvGeLightNurbSurface& piece, int32_t depthU,
                                            int32_t depthV) {
  if (found || std::max(depthU, depthV) > kMaxDepth || numVisits > kMaxVisits ||
      !piece.isValid())
    return;
  KvGeStackAllocator& allocator = *static_cast<KvGeStackAllocator*>(pieceAllocator);
  const KvGeStackAllocatorMark mark = allocator.mark();
  ++numVisits;
  const KvGePoint3d& target = problem.target;
  const KvGeExtents3d box = piece.controlPointsExtents();
  if (holdsWithin(box, target, tolerance)) {
    const int32_t p = piece.degreeU(), q = piece.degreeV();
    const KvGePoint2d middle(0.5 * (piece.uKnots[p] + piece.uKnots[piece.numControlPointsU]),
                             0.5 * (piece.vKnots[q] + piece.vKnots[piece.numControlPointsV]));
    if (box.minPoint.distanceTo(box.maxPoint) <= tolerance) {
      tryParam(middle);
    } else {
      ++numNewtonRuns;
      KvGePoint2d uv = middle;
      kvgeNewtonLightSurface(problem, middle, uv, tolerance, kNewtonSteps);
      const KvGePoint3d foot = tryParam(uv);
      if (!found) {
        const bool acrossV = depthV < depthU - splitBias;
        const double t = acrossV
                             ? kvgeSnapToKnot(piece.vKnots, piece.numVKnots, middle.y, kSnapFraction)
                             : kvgeSnapToKnot(piece.uKnots, piece.numUKnots, middle.x, kSnapFraction);
        ++numSplits;
        KvGeLightNurbSurface lower, upper;
        lower.allocator = upper.allocator = &allocator;
        try {
          piece.split(acrossV ? 1 : 0, t, lower, upper, 0.0);
        } catch (const KvError&) {
          lower.clear();
          upper.clear();
        }
        KvGeVector3d n = target - foot;
        const double length = n.length();
        if (length > 1e-300) n = n * (1.0 / length);
        const double c = n.dotProduct(target.asVector());
        const int32_t nextU = acrossV ? depthU : depthU + 1;
        const int32_t nextV = acrossV ? depthV + 1 : depthV;
        if (spansLevel(lower, n, c, tolerance)) subdivide(lower, nextU, nextV);
        if (spansLevel(upper, n, c, tolerance)) subdivide(upper, nextU, nextV);
      }
    }
  }
  allocator.rewindTo(mark);
}
