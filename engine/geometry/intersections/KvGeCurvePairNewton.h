#ifndef KV_GE_CURVE_PAIR_NEWTON_H
#define KV_GE_CURVE_PAIR_NEWTON_H

#include <cstdint>

#include "KvGeNewtonIteration.h"
#include "KvGeParamInterval.h"

class KvGeCurve3d;

// Where two 3D curves meet near a start: the parameters (t, s) with C0(t) = C1(s), by a
// Gauss-Newton iteration over the two ranges. The point system has three equations; the
// tangent system adds three that make the tangents parallel, so that a pair meeting nearly
// tangentially, where the point system is ill-conditioned and stalls, still converges onto the
// touching point. A plain context of one caller: the curves are not owned and must outlive it.
//
// The iterations answer the status bits of KvGeNewtonStatus: kNewtonEvalError (2) from a
// residual whose tangents vanish, kNewtonParamUnchanged (0x10), kNewtonEvalFailed (0x100)
// stopped on that singular Jacobian, kNewtonStopped (0x200) diverged or stopped converging,
// kNewtonConverged (0x10000) within the residual tolerance, kNewtonExact (0x20000) residual
// exactly zero. Nothing raises but the curves' own evaluations; NaN parameters are clamped to
// the range's lower end, and a NaN residual stops the run.
class KvGeCurvePairNewton {
 public:
  const KvGeCurve3d* curves[2] = {nullptr, nullptr};
  KvGeRange ranges[2] = {{1e100, -1e100}, {1e100, -1e100}};
  // A wrapped parameter is first moved by whole range lengths towards the range's middle.
  bool wrap[2] = {false, false};
  // The factor of the tangency equations: a length, so that the tangency residual weighs like a
  // distance on curves of that size.
  double weight = 1.0;

  // KvError eInvalidIndex for an index other than 0 and 1.
  void setCurve(int32_t index, const KvGeCurve3d* curve, const KvGeRange& range, bool wrapped);
  // Each parameter wrapped (when flagged) and then min(max(lower, value), upper).
  void clampParams(double& t, double& s) const;

  // F = C0(t) - C1(s) and the columns of its Jacobian [C0'(t), -C1'(s)] (jacobian[2i] the t
  // entry of row i, jacobian[2i + 1] the s entry). Answers 0.
  uint32_t pointResidual(double t, double s, double residual[3], double jacobian[6]) const;
  // The point rows and weight (C0' x C1') / e with e = |C0'| |C1'|, whose Jacobian leaves out
  // the derivative of e; kNewtonEvalError (all zeros) when e <= 1e-30.
  uint32_t tangentResidual(double t, double s, double residual[6], double jacobian[12]) const;

  // The iterations from (t, s): the status bits, the best parameters seen and the residual norm
  // there. Both curves must be set (else KvError eInvalidInput).
  uint32_t iteratePoint(double t, double s, const KvGeNewtonSettings& settings, double& bestT,
                        double& bestS, double& bestNorm) const;
  uint32_t iterateTangent(double t, double s, const KvGeNewtonSettings& settings, double& bestT,
                          double& bestS, double& bestNorm) const;

  // The iteration with residual tolerance epsilon, exact tolerance 0, reduction factor 2,
  // maxFree free iterations, maxNear converged steps and divergence factor 1e5; (t, s) become the
  // best parameters. True when it neither stopped on a singular Jacobian nor diverged and the
  // best residual norm is at most epsilon.
  bool solvePoint(double& t, double& s, double epsilon, int32_t maxFree, int32_t maxNear) const;
  bool solveTangent(double& t, double& s, double epsilon, int32_t maxFree,
                    int32_t maxNear) const;

  static KvGeNewtonSettings settings(double epsilon, int32_t maxFree, int32_t maxNear);
};

#endif  // KV_GE_CURVE_PAIR_NEWTON_H
