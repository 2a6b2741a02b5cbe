#ifndef KV_GE_NEWTON_RESIDUAL_ITERATION_H
#define KV_GE_NEWTON_RESIDUAL_ITERATION_H

// The one Gauss-Newton residual loop behind every "drive a residual to zero" iteration of the
// kernel: a point onto a light NURBS curve or surface, and two curves onto each other. The
// problem supplies its evaluation and its normalisation (wrapping and clamping); the loop keeps
// the best parameter it saw and guards against divergence, stalls and a frozen parameter. It
// raises nothing and allocates nothing; input checks are the callers'.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KvGeNewtonIteration.h"
#include "KvGePoint2d.h"
#include "KvGeSameBits.h"

namespace kvgenewtondetail {

// Steps beyond maxIterations that a loop may take while it still improves: a bound of its own,
// whatever the improvement factor asked for.
inline constexpr int32_t kMaxExtraSteps = 50;

// The plain parameters' forms of the overload set that the solvers' own unknowns join by ADL.
inline bool sameBits(double a, double b) { return kvgeSameBits(a, b); }
inline bool sameBits(const KvGePoint2d& a, const KvGePoint2d& b) { return kvgeSameBits(a, b); }
inline double minus(double a, double b) { return a - b; }
inline KvGePoint2d minus(const KvGePoint2d& a, const KvGePoint2d& b) {
  return KvGePoint2d(a.x - b.x, a.y - b.y);
}

}  // namespace kvgenewtondetail

// evaluate(param, squaredResidual, step) answers 0 or kNewtonEvalError; the step is subtracted.
// normalize(candidate, previous) brings a parameter back into the problem's domain. param is the
// start and ends at the last parameter, bestParam the best one seen, bestDistance the residual
// norm there. Returns the status bits of KvGeNewtonStatus.
template <class Param, class Evaluate, class Normalize>
uint32_t kvgeNewtonResidualIterate(Param& param, Param& bestParam, double& bestDistance,
                                   const KvGeNewtonSettings& settings, Evaluate&& evaluate,
                                   Normalize&& normalize) {
  using kvgenewtondetail::minus;
  using kvgenewtondetail::sameBits;
  const double tolerance2 = settings.tolerance * settings.tolerance;
  const double exact2 = settings.exactTolerance * settings.exactTolerance;
  const double improvement2 = settings.improvementFactor * settings.improvementFactor;
  const double divergence2 = settings.divergenceFactor * settings.divergenceFactor;
  const int32_t maxIterations = std::max(settings.maxIterations, 0);
  param = normalize(param, param);
  double best = 1e200, previous = 1e200;
  int32_t nearCount = 0, steps = 0;
  bestParam = param;
  uint32_t status = 0;
  for (;;) {
    double m = 0.0;
    Param step{};
    if (evaluate(param, m, step) & kNewtonEvalError) {
      status |= kNewtonEvalFailed;
      break;
    }
    // A residual that is not a number compares with nothing: it ends the run as a divergence.
    if (std::isnan(m) || (best + 1.0) * divergence2 < m) {
      status |= kNewtonStopped;
      break;
    }
    if (m <= best) {
      best = m;
      bestParam = param;
    }
    if (m <= exact2) {
      status |= kNewtonExact;
      break;
    }
    const bool near = m <= tolerance2;
    if (near && ++nearCount > settings.maxNearSteps) {
      status |= kNewtonConverged;
      break;
    }
    if (!near && steps >= maxIterations &&
        (previous <= improvement2 * m || steps >= maxIterations + kvgenewtondetail::kMaxExtraSteps)) {
      status |= kNewtonStopped;
      break;
    }
    const Param kept = param;
    previous = m;
    param = normalize(minus(param, step), kept);
    if (sameBits(param, kept)) {
      status |= kNewtonParamUnchanged | (near ? kNewtonConverged : kNewtonStopped);
      break;
    }
    ++steps;
  }
  bestDistance = std::sqrt(best);
  return status;
}

#endif  // KV_GE_NEWTON_RESIDUAL_ITERATION_H
