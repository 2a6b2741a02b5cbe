#include "KvGeCurvePairNewton.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeNewtonResidualIteration.h"
#include "KvGePeriodicParams.h"
#include "KvGePoint2d.h"
#include "KvGeVector3d.h"

namespace {

// Below it the tangents are too short to have a direction to make parallel.
constexpr double kTangentProductFloor = 1e-30;
// A bound beyond it is an open side: there is no length to wrap by.
constexpr double kOpenBound = 1e99;

double wrapped(double value, const KvGeRange& range) {
  const double lower = range.lowerBound, upper = range.upperBound;
  if (!std::isfinite(value) || !(upper - lower > 0.0) || lower < -kOpenBound ||
      upper > kOpenBound)
    return value;
  return kvgeWrapIntoPeriodRange(value, lower, upper);
}

double clamped(double value, const KvGeRange& range) {
  // std::max and std::min return their first argument on NaN: a NaN parameter becomes lower.
  return std::min(std::max(range.lowerBound, value), range.upperBound);
}

void store(const KvGeVector3d& v, double* out, int32_t stride) {
  out[0] = v.x;
  out[stride] = v.y;
  out[2 * stride] = v.z;
}

}  // namespace

void KvGeCurvePairNewton::setCurve(int32_t index, const KvGeCurve3d* curve,
                                   const KvGeRange& range, bool wrappedParam) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  curves[index] = curve;
  ranges[index] = range;
  wrap[index] = wrappedParam;
}

void KvGeCurvePairNewton::clampParams(double& t, double& s) const {
  if (wrap[0]) t = wrapped(t, ranges[0]);
  if (wrap[1]) s = wrapped(s, ranges[1]);
  t = clamped(t, ranges[0]);
  s = clamped(s, ranges[1]);
}

uint32_t KvGeCurvePairNewton::pointResidual(double t, double s, double residual[3],
                                            double jacobian[6]) const {
  KvGeVector3d d0, d1;
  const KvGePoint3d p0 = curves[0]->evaluate(t, 1, &d0);
  const KvGePoint3d p1 = curves[1]->evaluate(s, 1, &d1);
  store(p0 - p1, residual, 1);
  store(d0, jacobian, 2);
  store(-d1, jacobian + 1, 2);
  return 0;
}

uint32_t KvGeCurvePairNewton::tangentResidual(double t, double s, double residual[6],
                                              double jacobian[12]) const {
  KvGeVector3d d0[2], d1[2];
  const KvGePoint3d p0 = curves[0]->evaluate(t, 2, d0);
  const KvGePoint3d p1 = curves[1]->evaluate(s, 2, d1);
  const double e = d0[0].length() * d1[0].length();
  if (!(e > kTangentProductFloor)) {
    std::fill(residual, residual + 6, 0.0);
    std::fill(jacobian, jacobian + 12, 0.0);
    return kNewtonEvalError;
  }
  const double scale = weight / e;
  store(p0 - p1, residual, 1);
  store(d0[0].cross(d1[0]) * scale, residual + 3, 1);
  store(d0[0], jacobian, 2);
  store(-d1[0], jacobian + 1, 2);
  store(d0[1].cross(d1[0]) * scale, jacobian + 6, 2);
  store(d0[0].cross(d1[1]) * scale, jacobian + 7, 2);
  return 0;
}

KvGeNewtonSettings KvGeCurvePairNewton::settings(double epsilon, int32_t maxFree,
                                                 int32_t maxNear) {
  KvGeNewtonSettings result;
  result.tolerance = epsilon;
  result.exactTolerance = 0.0;
  result.improvementFactor = 2.0;
  result.maxIterations = maxFree;
  result.maxNearSteps = maxNear;
  result.divergenceFactor = 1e5;
  return result;
}

namespace {

// rows = 3 runs the point system, 6 the tangent system, through the one residual loop.
uint32_t iteratePair(const KvGeCurvePairNewton& context, int32_t rows, double t, double s,
                     const KvGeNewtonSettings& settings, double& bestT, double& bestS,
                     double& bestNorm) {
  if (context.curves[0] == nullptr || context.curves[1] == nullptr)
    throw KvError(eInvalidInput, "KvGeCurvePairNewton: curves are not set");
  KvGePoint2d param(t, s), best(t, s);
  const uint32_t status = kvgeNewtonResidualIterate(
      param, best, bestNorm, settings,
      [&](const KvGePoint2d& at, double& squared, KvGePoint2d& step) {
        double residual[6] = {}, jacobian[12] = {};
        const uint32_t bits = rows == 3 ? context.pointResidual(at.x, at.y, residual, jacobian)
                                        : context.tangentResidual(at.x, at.y, residual, jacobian);
        squared = 0.0;
        for (int32_t i = 0; i < rows; ++i) squared += residual[i] * residual[i];
        if (!(bits & kNewtonEvalError)) kvgeLeastSquaresStep2(jacobian, residual, step.x, step.y);
        return bits;
      },
      [&](const KvGePoint2d& candidate, const KvGePoint2d&) {
        KvGePoint2d result = candidate;
        context.clampParams(result.x, result.y);
        return result;
      });
  bestT = best.x;
  bestS = best.y;
  return status;
}

bool solved(uint32_t status, double norm, double epsilon) {
  return !(status & (kNewtonEvalFailed | kNewtonStopped)) && norm <= epsilon;
}

}  // namespace

uint32_t KvGeCurvePairNewton::iteratePoint(double t, double s, const KvGeNewtonSettings& settings,
                                           double& bestT, double& bestS, double& bestNorm) const {
  return iteratePair(*this, 3, t, s, settings, bestT, bestS, bestNorm);
}

uint32_t KvGeCurvePairNewton::iterateTangent(double t, double s,
                                             const KvGeNewtonSettings& settings, double& bestT,
                                             double& bestS, double& bestNorm) const {
  return iteratePair(*this, 6, t, s, settings, bestT, bestS, bestNorm);
}

bool KvGeCurvePairNewton::solvePoint(double& t, double& s, double epsilon, int32_t maxFree,
                                     int32_t maxNear) const {
  double norm = 0.0;
  const uint32_t status = iteratePoint(t, s, settings(epsilon, maxFree, maxNear), t, s, norm);
  return solved(status, norm, epsilon);
}

bool KvGeCurvePairNewton::solveTangent(double& t, double& s, double epsilon, int32_t maxFree,
                                       int32_t maxNear) const {
  double norm = 0.0;
  const uint32_t status = iterateTangent(t, s, settings(epsilon, maxFree, maxNear), t, s, norm);
  return solved(status, norm, epsilon);
}
