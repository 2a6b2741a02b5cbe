#include "KvGeNewtonIteration.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurvePiece.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNewtonResidualIteration.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeSurfacePiece.h"

namespace {

// Squares of values beyond this overflow, and a loop on them would only spin.
constexpr double kLargestInput = 1e300;
// The relative difference of two objective values that rounding cannot tell apart.
constexpr double kFlatObjective = 1e-14;
// How far beyond its interval a piece still evaluates.
constexpr double kPieceTolerance = 1e-9;

template <class T>
bool usable(const T& x) {
  return kvgeIsUsableInversionInput(x);
}

void requireUsable(bool ok) {
  if (!ok) throw KvError(eInvalidInput, "Newton iteration needs finite input");
}

using kvgenewtondetail::minus;
using kvgenewtondetail::sameBits;

double clampInto(double x, double lower, double upper) {
  // An empty interval (the default [1e100, -1e100]) clamps nothing.
  return lower <= upper ? std::clamp(x, lower, upper) : x;
}

double normalizeCurveParam(double u, double lower, double upper, bool periodic) {
  if (periodic) u = kvgeWrapIntoPeriodRange(u, lower, upper);
  return clampInto(u, lower, upper);
}

// The box test, the projection back into the box and the periodic wrap that the light and the
// generic surface problems share; tangents gives Su, Sv at the previous parameter.
template <class Tangents>
KvGePoint2d normalizeSurfaceParam(const KvGePoint2d& uv, const KvGePoint2d& previous,
                                  double lowerU, double upperU, double lowerV, double upperV,
                                  bool periodicU, bool periodicV, Tangents&& tangents) {
  const double boxLowerU = periodicU ? -1e100 : lowerU, boxUpperU = periodicU ? 1e100 : upperU;
  const double boxLowerV = periodicV ? -1e100 : lowerV, boxUpperV = periodicV ? 1e100 : upperV;
  KvGePoint2d result = uv;
  const bool outside = (boxLowerU <= boxUpperU && (uv.x < boxLowerU || uv.x > boxUpperU)) ||
                       (boxLowerV <= boxUpperV && (uv.y < boxLowerV || uv.y > boxUpperV));
  // A step that left one coordinate on its side of the box (the generic problem's step along a
  // side it presses against) runs along that side and must stay on it: the projection in the
  // tangent metric would move that coordinate off the side again and the loop would swing
  // between the ends of the other one.
  const auto onSide = [](double x, double previousX, double lower, double upper) {
    return sameBits(x, previousX) && lower <= upper && (x == lower || x == upper);
  };
  const bool alongSide = onSide(uv.x, previous.x, boxLowerU, boxUpperU) ||
                         onSide(uv.y, previous.y, boxLowerV, boxUpperV);
  if (outside && alongSide) {
    result = KvGePoint2d(clampInto(uv.x, boxLowerU, boxUpperU), clampInto(uv.y, boxLowerV, boxUpperV));
  } else if (outside) {
    KvGeVector3d su, sv;
    tangents(previous, su, sv);
    result = kvgeProjectUvIntoBox(uv, boxLowerU, boxUpperU, boxLowerV, boxUpperV, su, sv);
  }
  if (periodicU) result.x = kvgeWrapIntoPeriodRange(result.x, lowerU, upperU);
  if (periodicV) result.y = kvgeWrapIntoPeriodRange(result.y, lowerV, upperV);
  return result;
}

bool hasGeometry(const KvGeLightCurvePointProblem&) { return true; }
bool hasGeometry(const KvGeLightSurfacePointProblem& p) { return p.surface != nullptr; }
bool hasGeometry(const KvGeCurvePointProblem& p) { return p.curve != nullptr; }
bool hasGeometry(const KvGeSurfacePointProblem& p) { return p.surface != nullptr; }


double normalized(const KvGeLightCurvePointProblem& p, double u, double) {
  return p.normalize(u);
}
double normalized(const KvGeCurvePointProblem& p, double u, double) { return p.normalize(u); }
KvGePoint2d normalized(const KvGeLightSurfacePointProblem& p, const KvGePoint2d& uv,
                       const KvGePoint2d& previous) {
  return p.normalize(uv, previous);
}
KvGePoint2d normalized(const KvGeSurfacePointProblem& p, const KvGePoint2d& uv,
                       const KvGePoint2d& previous) {
  return p.normalize(uv, previous);
}

template <class Problem, class Param>
uint32_t residualLoop(const Problem& problem, Param& param, Param& bestParam,
                      double& bestDistance, const KvGeNewtonSettings& settings) {
  requireUsable(hasGeometry(problem) && usable(param) && usable(problem.target) &&
                usable(settings.tolerance) &&
                usable(settings.exactTolerance) && std::isfinite(settings.improvementFactor) &&
                std::isfinite(settings.divergenceFactor));
  return kvgeNewtonResidualIterate(
      param, bestParam, bestDistance, settings,
      [&](const Param& at, double& squared, Param& step) {
        KvGeVector3d residual;
        const uint32_t status = problem.evaluate(at, residual, step);
        squared = residual.lengthSqrd();
        return status;
      },
      [&](const Param& candidate, const Param& previous) {
        return normalized(problem, candidate, previous);
      });
}

template <class Problem, class Param>
uint32_t objectiveLoop(const Problem& problem, Param& param, Param& bestParam,
                       double& bestObjective, double decreaseTolerance, int32_t maxSteps,
                       int32_t maxNearSteps) {
  requireUsable(hasGeometry(problem) && usable(param) && usable(problem.target) &&
                std::isfinite(decreaseTolerance));
  param = normalized(problem, param, param);
  const double scale = std::max({std::fabs(problem.target.x), std::fabs(problem.target.y),
                                 std::fabs(problem.target.z)});
  double best = 1e100, previous = 1e100;
  int32_t nearCount = 0, steps = 0;
  bestParam = param;
  uint32_t status = 0;
  for (;;) {
    double f = 0.0;
    Param step{};
    if (problem.evaluate(param, f, step) & kNewtonEvalError) {
      status |= kNewtonEvalFailed;
      break;
    }
    if (std::isnan(f)) {
      status |= kNewtonStopped;
      break;
    }
    // Near a minimum f is flat to rounding while the steps still take the parameter on to the
    // root of the gradient: a later parameter as good within rounding is the better answer. The
    // distance comes from coordinates of the target's size, whose rounding moves f by about
    // 2 d |T| 1e-16 however small f is.
    if (f <= best + kFlatObjective * (best + 2.0 * std::sqrt(std::min(best, 1e100)) * scale)) {
      best = std::min(f, best);
      bestParam = param;
    }
    const bool near = previous - f <= decreaseTolerance;
    previous = f;
    if (near && ++nearCount > maxNearSteps) {
      status |= kNewtonExact;
      break;
    }
    if (!near && steps >= maxSteps) {
      status |= kNewtonStopped;
      break;
    }
    const Param kept = param;
    param = normalized(problem, minus(param, step), kept);
    if (sameBits(param, kept)) {
      status |= kNewtonParamUnchanged;
      break;
    }
    ++steps;
  }
  bestObjective = best;
  return status;
}

bool succeeded(uint32_t status) { return !(status & (kNewtonEvalFailed | kNewtonStopped)); }

}  // namespace

bool kvgeIsUsableInversionInput(double x) {
  return std::isfinite(x) && std::fabs(x) < kLargestInput;
}
bool kvgeIsUsableInversionInput(const KvGePoint2d& p) {
  return kvgeIsUsableInversionInput(p.x) && kvgeIsUsableInversionInput(p.y);
}
bool kvgeIsUsableInversionInput(const KvGePoint3d& p) {
  return kvgeIsUsableInversionInput(p.x) && kvgeIsUsableInversionInput(p.y) &&
         kvgeIsUsableInversionInput(p.z);
}

KvGeNewtonSettings KvGeNewtonSettings::standard(double tolerance, int32_t maxIterations) {
  KvGeNewtonSettings settings;
  settings.tolerance = tolerance;
  settings.maxIterations = maxIterations;
  return settings;
}

KvGeLightCurvePointProblem::KvGeLightCurvePointProblem() {
  curve.allocator = &kvgeTheMallocAllocator;
}

void KvGeLightCurvePointProblem::set(const KvGeLightNurbCurve& source, const KvGePoint3d& point,
                                     double lo, double hi, bool isPeriodic) {
  curve.setView(source.knots, source.numKnots, source.controlPoints, source.numControlPoints,
                source.weights, source.numWeights);
  target = point;
  lower = lo;
  upper = hi;
  periodic = isPeriodic;
}

double KvGeLightCurvePointProblem::normalize(double u) const {
  return normalizeCurveParam(u, lower, upper, periodic);
}

uint32_t KvGeLightCurvePointProblem::evaluate(double u, KvGeVector3d& residual,
                                              double& step) const {
  KvGePoint3d at[2];
  curve.evaluate(u, at, 2, 0.0);
  residual = at[0] - target;
  const KvGeVector3d d = at[1].asVector();
  const double dd = d.lengthSqrd();
  step = dd > 1e-40 ? d.dotProduct(residual) / dd : 0.0;
  return 0;
}

void KvGeLightSurfacePointProblem::set(const KvGeLightNurbSurface& source,
                                       const KvGePoint3d& point, double lu, double hu, double lv,
                                       double hv, bool pu, bool pv) {
  surface = &source;
  target = point;
  lowerU = lu;
  upperU = hu;
  lowerV = lv;
  upperV = hv;
  periodicU = pu;
  periodicV = pv;
}

KvGePoint2d KvGeLightSurfacePointProblem::normalize(const KvGePoint2d& uv,
                                                    const KvGePoint2d& previous) const {
  return normalizeSurfaceParam(uv, previous, lowerU, upperU, lowerV, upperV, periodicU,
                               periodicV, [&](const KvGePoint2d& at, KvGeVector3d& su,
                                              KvGeVector3d& sv) {
                                 KvGePoint3d m[3];
                                 surface->evaluate(at.x, at.y, m, 2, 2, 1e-9, 1e-9);
                                 su = m[2].asVector();
                                 sv = m[1].asVector();
                               });
}

uint32_t KvGeLightSurfacePointProblem::evaluate(const KvGePoint2d& uv, KvGeVector3d& residual,
                                                KvGePoint2d& step) const {
  // Span tolerances 0: just below a kink the span above would give a point off by the
  // tolerance times the jump of the tangent, and the loop could never reach the target there.
  KvGePoint3d m[3];
  surface->evaluate(uv.x, uv.y, m, 2, 2, 0.0, 0.0);
  residual = m[0] - target;
  // The least-squares step of J = [Su Sv], minimum-norm for nearly parallel tangents.
  KvGeVector3d ru, rv;
  kvgePseudoInverse3x2(m[2].asVector(), m[1].asVector(), ru, rv);
  step = KvGePoint2d(ru.dotProduct(residual), rv.dotProduct(residual));
  return 0;
}

void KvGeCurvePointProblem::set(const KvGeCurve3dImpl& source, const KvGePoint3d& point,
                                double lo, double hi, bool isPeriodic) {
  curve = &source;
  target = point;
  lower = lo;
  upper = hi;
  periodic = isPeriodic;
  unbounded = false;
  piece = nullptr;
}

void KvGeCurvePointProblem::set(const KvGeCurve3d& source, const KvGePoint3d& point, double lo,
                                double hi, bool isPeriodic) {
  set(KvGeCurve3d::curveImplOf(source), point, lo, hi, isPeriodic);
}

double KvGeCurvePointProblem::normalize(double u) const {
  return unbounded ? u : normalizeCurveParam(u, lower, upper, periodic);
}

uint32_t KvGeCurvePointProblem::evaluate(double u, double& objective, double& step) const {
  KvGeVector3d c[3];
  if (piece) {
    const KvGeRange& r = piece->interval;
    if (!(u >= r.lowerBound - kPieceTolerance && u <= r.upperBound + kPieceTolerance))
      return kNewtonEvalError;
  }
  if (piece && !piece->isExact()) {
    if (!piece->nurbs.evaluate(u, 2, c, false, kPieceTolerance)) return kNewtonEvalError;
  } else {
    curve->evaluate(u, 2, c);
  }
  const KvGeVector3d d = c[0] - target.asVector();
  objective = d.lengthSqrd();
  const double g = d.dotProduct(c[1]);
  // Where f is concave the Newton step climbs towards a farthest point; the Gauss-Newton
  // curvature C'.C' keeps every step going downhill.
  double h = c[1].lengthSqrd() + d.dotProduct(c[2]);
  if (!(h > 0.0)) h = c[1].lengthSqrd();
  step = std::fabs(h) > 1e-20 ? g / h : 0.0;
  return 0;
}

void KvGeSurfacePointProblem::set(const KvGeSurfaceImpl& source, const KvGePoint3d& point,
                                  double lu, double hu, double lv, double hv, bool pu, bool pv) {
  surface = &source;
  target = point;
  lowerU = lu;
  upperU = hu;
  lowerV = lv;
  upperV = hv;
  periodicU = pu;
  periodicV = pv;
  unbounded = false;
  piece = nullptr;
}

void KvGeSurfacePointProblem::set(const KvGeSurface& source, const KvGePoint3d& point, double lu,
                                  double hu, double lv, double hv, bool pu, bool pv) {
  set(KvGeSurface::surfaceImplOf(source), point, lu, hu, lv, hv, pu, pv);
}

namespace {

// A cut piece's derivatives of total order below n at m[i * n + j] (order i in u, j in v), with
// the solvers' span tolerance.
void lightDerivatives(const KvGeLightNurbSurface& surface, const KvGePoint2d& uv, KvGeVector3d* m,
                      int32_t n) {
  KvGePoint3d table[9];
  surface.evaluate(uv.x, uv.y, table, n, n, 1e-9, 1e-9);
  for (int32_t k = 0; k < n * n; ++k) m[k] = table[k] - KvGePoint3d::kOrigin;
}

}  // namespace

KvGePoint2d KvGeSurfacePointProblem::normalize(const KvGePoint2d& uv,
                                               const KvGePoint2d& previous) const {
  if (unbounded) return uv;
  return normalizeSurfaceParam(uv, previous, lowerU, upperU, lowerV, upperV, periodicU,
                               periodicV, [&](const KvGePoint2d& at, KvGeVector3d& su,
                                              KvGeVector3d& sv) {
                                 KvGeVector3d m[4];
                                 if (piece && !piece->isExact())
                                   lightDerivatives(piece->nurbs, at, m, 2);
                                 else
                                   surface->evaluate(at, 1, m, nullptr);
                                 su = m[2];
                                 sv = m[1];
                               });
}

uint32_t KvGeSurfacePointProblem::evaluate(const KvGePoint2d& uv, double& objective,
                                           KvGePoint2d& step) const {
  // m[i * 3 + j]: the derivative of order i in u and j in v.
  KvGeVector3d m[9];
  if (piece) {
    const KvGeRange &ru = piece->uInterval, &rv = piece->vInterval;
    if (!(uv.x >= ru.lowerBound - kPieceTolerance && uv.x <= ru.upperBound + kPieceTolerance &&
          uv.y >= rv.lowerBound - kPieceTolerance && uv.y <= rv.upperBound + kPieceTolerance))
      return kNewtonEvalError;
  }
  if (piece && !piece->isExact())
    lightDerivatives(piece->nurbs, uv, m, 3);
  else
    surface->evaluate(uv, 2, m, nullptr);
  const KvGeVector3d d = m[0] - target.asVector();
  const KvGeVector3d &sv = m[1], &svv = m[2], &su = m[3], &suv = m[4], &suu = m[6];
  objective = d.lengthSqrd();
  double a = su.lengthSqrd() + d.dotProduct(suu);
  double b = su.dotProduct(sv) + d.dotProduct(suv);
  double c = sv.lengthSqrd() + d.dotProduct(svv);
  // As for curves: a Hessian that is not positive definite would lead the step towards a saddle
  // or a farthest point, the Gauss-Newton matrix of the tangents does not.
  if (!(a > 0.0 && a * c - b * b > 0.0)) {
    a = su.lengthSqrd();
    b = su.dotProduct(sv);
    c = sv.lengthSqrd();
  }
  const double gu = d.dotProduct(su), gv = d.dotProduct(sv);
  // A parameter on a side of the box whose gradient points out of it stays on that side, and
  // the other one alone takes the Newton step along it: the minimum over the box lies on that
  // side. The free step would leave the box, and bringing it back in the tangent metric lands
  // on the side away from the minimum wherever that metric differs from the Hessian (any target
  // off the surface), so the loop would stop short of the side's minimum.
  const auto pressed = [&](double x, double lower, double upper, bool isPeriodic, double g) {
    return !unbounded && !isPeriodic && lower <= upper &&
           ((x <= lower && g > 0.0) || (x >= upper && g < 0.0));
  };
  const bool holdU = pressed(uv.x, lowerU, upperU, periodicU, gu);
  const bool holdV = pressed(uv.y, lowerV, upperV, periodicV, gv);
  double du = 0.0, dv = 0.0;
  if (holdU && !holdV) {
    dv = std::fabs(c) > 1e-20 ? gv / c : 0.0;
  } else if (holdV && !holdU) {
    du = std::fabs(a) > 1e-20 ? gu / a : 0.0;
  } else if (!holdU) {
    kvgeSolveSymmetric2x2(a, b, c, gu, gv, du, dv);
  }
  step = KvGePoint2d(du, dv);
  return 0;
}

KvGePoint2d kvgeProjectUvIntoBox(const KvGePoint2d& uv, double lowerU, double upperU,
                                 double lowerV, double upperV, const KvGeVector3d& su,
                                 const KvGeVector3d& sv) {
  const KvGePoint2d clamped(clampInto(uv.x, lowerU, upperU), clampInto(uv.y, lowerV, upperV));
  const double lu = su.length(), lv = sv.length();
  const double f = su.dotProduct(sv);
  if (lu < 1e-5 || lv < 1e-5 || std::fabs(f) <= 1e-5 * lu * lv) return clamped;
  const double e = lu * lu, g = lv * lv;
  const auto metric = [&](const KvGePoint2d& p) {
    const double du = p.x - uv.x, dv = p.y - uv.y;
    return e * du * du + 2.0 * f * du * dv + g * dv * dv;
  };
  KvGePoint2d best = clamped;
  double bestMetric = metric(clamped);
  const auto consider = [&](const KvGePoint2d& candidate) {
    const double m = metric(candidate);
    if (m < bestMetric) {
      bestMetric = m;
      best = candidate;
    }
  };
  // With one coordinate held at its bound, the metric's nearest value of the other.
  if (clamped.x != uv.x)
    consider(KvGePoint2d(clamped.x,
                         clampInto(uv.y - f * (clamped.x - uv.x) / g, lowerV, upperV)));
  if (clamped.y != uv.y)
    consider(KvGePoint2d(clampInto(uv.x - f * (clamped.y - uv.y) / e, lowerU, upperU),
                         clamped.y));
  return best;
}

uint32_t kvgeNewtonResidualLoop(const KvGeLightCurvePointProblem& problem, double& param,
                                double& bestParam, double& bestDistance,
                                const KvGeNewtonSettings& settings) {
  return residualLoop(problem, param, bestParam, bestDistance, settings);
}

uint32_t kvgeNewtonResidualLoop(const KvGeLightSurfacePointProblem& problem, KvGePoint2d& param,
                                KvGePoint2d& bestParam, double& bestDistance,
                                const KvGeNewtonSettings& settings) {
  return residualLoop(problem, param, bestParam, bestDistance, settings);
}

uint32_t kvgeNewtonObjectiveLoop(const KvGeCurvePointProblem& problem, double& param,
                                 double& bestParam, double& bestObjective,
                                 double decreaseTolerance, int32_t maxSteps,
                                 int32_t maxNearSteps) {
  return objectiveLoop(problem, param, bestParam, bestObjective, decreaseTolerance, maxSteps,
                       maxNearSteps);
}

uint32_t kvgeNewtonObjectiveLoop(const KvGeSurfacePointProblem& problem, KvGePoint2d& param,
                                 KvGePoint2d& bestParam, double& bestObjective,
                                 double decreaseTolerance, int32_t maxSteps,
                                 int32_t maxNearSteps) {
  return objectiveLoop(problem, param, bestParam, bestObjective, decreaseTolerance, maxSteps,
                       maxNearSteps);
}

bool kvgeNewtonLightCurve(const KvGeLightCurvePointProblem& problem, double start, double& result,
                          double tolerance, int32_t maxSteps) {
  double param = start, distance = 0.0;
  const uint32_t status = kvgeNewtonResidualLoop(problem, param, result, distance,
                                                 KvGeNewtonSettings::standard(tolerance, maxSteps));
  return succeeded(status) && distance <= tolerance;
}

bool kvgeNewtonLightSurface(const KvGeLightSurfacePointProblem& problem, const KvGePoint2d& start,
                            KvGePoint2d& result, double tolerance, int32_t maxSteps) {
  KvGePoint2d param = start;
  double distance = 0.0;
  const uint32_t status = kvgeNewtonResidualLoop(problem, param, result, distance,
                                                 KvGeNewtonSettings::standard(tolerance, maxSteps));
  return succeeded(status) && distance <= tolerance;
}

bool kvgeNewtonCurve(const KvGeCurvePointProblem& problem, double start, double& result,
                     double threshold, int32_t maxSteps) {
  requireUsable(usable(threshold));
  double param = start, objective = 0.0;
  const uint32_t status =
      kvgeNewtonObjectiveLoop(problem, param, result, objective, 0.0, maxSteps, 2);
  return succeeded(status) && objective <= threshold;
}

bool kvgeNewtonSurface(const KvGeSurfacePointProblem& problem, const KvGePoint2d& start,
                       KvGePoint2d& result, double threshold, int32_t maxSteps) {
  requireUsable(usable(threshold));
  KvGePoint2d param = start;
  double objective = 0.0;
  const uint32_t status =
      kvgeNewtonObjectiveLoop(problem, param, result, objective, 0.0, maxSteps, 2);
  return succeeded(status) && objective <= threshold;
}
