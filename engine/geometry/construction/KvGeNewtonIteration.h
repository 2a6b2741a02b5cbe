#ifndef KV_GE_NEWTON_ITERATION_H
#define KV_GE_NEWTON_ITERATION_H

// The local stage of every parameter-of-point and closest-point query: a safeguarded Newton
// iteration from a start parameter towards the parameter of the curve point (the (u, v) of the
// surface point) nearest to a target, kept inside an interval (a box) and wrapped in periodic
// directions. Two loop shapes: the residual loop drives C(u) - P to zero on light NURBS views
// (Gauss-Newton steps), the objective loop drives the gradient of |C(u) - P|^2 to zero on any
// curve or surface (full Newton steps with second derivatives).
//
// The loops never raise of their own and allocate nothing; evaluations may raise (a rational
// light NURBS with a zero weight, a periodic interval that is empty). A start, a target or a
// tolerance that is not finite or beyond 1e300 in magnitude raises KvError eInvalidInput before
// the first evaluation. Every run hands back the best parameter it saw, converged or not.

#include <cstdint>

#include "KvGeLightNurbCurve.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeCurve3dImpl;
class KvGeCurvePiece;
class KvGeLightNurbSurface;
class KvGeSurface;
class KvGeSurfaceImpl;
class KvGeSurfacePiece;

// Whether a value can enter a point inversion: finite and below 1e300 in magnitude, so that the
// squared distances built from it do not overflow.
bool kvgeIsUsableInversionInput(double x);
bool kvgeIsUsableInversionInput(const KvGePoint2d& p);
bool kvgeIsUsableInversionInput(const KvGePoint3d& p);

// Bits ORed into the status of a loop.
enum KvGeNewtonStatus : uint32_t {
  kNewtonEvalError = 0x2,          // an evaluation failed (none of those here sets it)
  kNewtonParamUnchanged = 0x10,    // a step left the parameter bit for bit unchanged
  kNewtonEvalFailed = 0x100,       // stopped because an evaluation reported kNewtonEvalError
  kNewtonStopped = 0x200,          // stopped without convergence
  kNewtonConverged = 0x10000,      // residual loop: more than maxNearSteps evaluations were near
  kNewtonExact = 0x20000,          // residual at exactTolerance; objective stopped decreasing
};

// The settings of a residual loop.
struct KvGeNewtonSettings {
  double tolerance = 0.0;
  double exactTolerance = 0.0;
  // Beyond maxIterations a step is taken only while the squared residual still shrinks by more
  // than this factor squared; the standard 1e100 is never reached.
  double improvementFactor = 1e100;
  int32_t maxIterations = 0;
  int32_t maxNearSteps = 2;
  // A squared residual above (best + 1) times this factor squared is a divergence.
  double divergenceFactor = 1e5;

  // The settings of kvgeNewtonLightCurve and kvgeNewtonLightSurface.
  static KvGeNewtonSettings standard(double tolerance, int32_t maxIterations);
};

// A light NURBS curve view and a target: r = C(u) - P, step (C'.r) / (C'.C').
class KvGeLightCurvePointProblem {
 public:
  // An empty record owned through kvgeTheMallocAllocator, intervals empty, not periodic.
  KvGeLightCurvePointProblem();
  // The curve is viewed, not copied: its arrays must outlive the problem.
  void set(const KvGeLightNurbCurve& curve, const KvGePoint3d& target, double lower, double upper,
           bool periodic);

  // Wrapped into [lower, upper] when periodic, then clamped into it.
  double normalize(double u) const;
  // The residual at u and the Newton step; 0 or kNewtonEvalError.
  uint32_t evaluate(double u, KvGeVector3d& residual, double& step) const;

  KvGeLightNurbCurve curve;
  KvGePoint3d target;
  double lower = 1e100;
  double upper = -1e100;
  bool periodic = false;
};

// A light NURBS surface view and a target: r = S(u, v) - P, the least-squares step of J = [Su Sv].
class KvGeLightSurfacePointProblem {
 public:
  // The record is referred to, not copied as a view: a view's arrays must outlive the problem
  // anyway, and a pointer is all the loop needs. It and its arrays must outlive the problem.
  void set(const KvGeLightNurbSurface& surface, const KvGePoint3d& target, double lowerU,
           double upperU, double lowerV, double upperV, bool periodicU, bool periodicV);

  // A step that left the box comes back to it in the tangent metric of the previous parameter;
  // periodic directions have no bounds there and are wrapped afterwards.
  KvGePoint2d normalize(const KvGePoint2d& uv, const KvGePoint2d& previous) const;
  uint32_t evaluate(const KvGePoint2d& uv, KvGeVector3d& residual, KvGePoint2d& step) const;

  const KvGeLightNurbSurface* surface = nullptr;
  KvGePoint3d target;
  double lowerU = 1e100, upperU = -1e100, lowerV = 1e100, upperV = -1e100;
  bool periodicU = false, periodicV = false;
};

// Any curve and a target: the gradient g = (C - P).C' of f = |C - P|^2 driven to zero with
// step g / h, h = C'.C' + (C - P).C'', or h = C'.C' where that is not positive (a concave
// stretch, where the Newton step would climb). With unbounded set there is no wrapping or
// clamping.
// With a piece set, evaluation goes through it: a cut piece evaluates its own light NURBS part,
// and a parameter beyond its interval (by more than 1e-9) is an evaluation error.
class KvGeCurvePointProblem {
 public:
  // The curve is referred to, not owned; set clears unbounded.
  void set(const KvGeCurve3dImpl& curve, const KvGePoint3d& target, double lower, double upper,
           bool periodic);
  void set(const KvGeCurve3d& curve, const KvGePoint3d& target, double lower, double upper,
           bool periodic);

  double normalize(double u) const;
  // f and the step at u; 0 or kNewtonEvalError.
  uint32_t evaluate(double u, double& objective, double& step) const;

  const KvGeCurve3dImpl* curve = nullptr;
  // Not owned; set after set(), which clears it.
  const KvGeCurvePiece* piece = nullptr;
  KvGePoint3d target;
  double lower = 1e100;
  double upper = -1e100;
  bool periodic = false;
  bool unbounded = false;
};

// Any surface and a target: the gradient of f = |S - P|^2 driven to zero with step H^-1 g, the
// Gauss-Newton matrix of the tangents standing in for H where H is not positive definite. A
// parameter on a side of the box whose gradient points out of it stays there and the other one
// steps alone; such a step is clamped, not projected, back into the box.
class KvGeSurfacePointProblem {
 public:
  void set(const KvGeSurfaceImpl& surface, const KvGePoint3d& target, double lowerU,
           double upperU, double lowerV, double upperV, bool periodicU, bool periodicV);
  void set(const KvGeSurface& surface, const KvGePoint3d& target, double lowerU, double upperU,
           double lowerV, double upperV, bool periodicU, bool periodicV);

  KvGePoint2d normalize(const KvGePoint2d& uv, const KvGePoint2d& previous) const;
  uint32_t evaluate(const KvGePoint2d& uv, double& objective, KvGePoint2d& step) const;

  const KvGeSurfaceImpl* surface = nullptr;
  // As for curves: not owned, cleared by set().
  const KvGeSurfacePiece* piece = nullptr;
  KvGePoint3d target;
  double lowerU = 1e100, upperU = -1e100, lowerV = 1e100, upperV = -1e100;
  bool periodicU = false, periodicV = false;
  bool unbounded = false;
};

// (u, v) outside the box brought back into it: the plain clamp when a tangent is shorter than
// 1e-5 or the tangents are nearly orthogonal, otherwise the nearest, in the metric
// E du^2 + 2F du dv + G dv^2 of the tangents, of the plain clamp and of the points that keep a
// clamped coordinate at its bound and move the other to the metric's nearest (then clamped).
KvGePoint2d kvgeProjectUvIntoBox(const KvGePoint2d& uv, double lowerU, double upperU,
                                 double lowerV, double upperV, const KvGeVector3d& su,
                                 const KvGeVector3d& sv);

// The loops: param is the start and ends at the last parameter; bestParam the best one seen
// (for the objective loops the latest of those equal to the best within rounding),
// bestDistance the distance there (residual loops) or bestObjective the squared distance
// (objective loops). Return the status bits.
uint32_t kvgeNewtonResidualLoop(const KvGeLightCurvePointProblem& problem, double& param,
                                double& bestParam, double& bestDistance,
                                const KvGeNewtonSettings& settings);
uint32_t kvgeNewtonResidualLoop(const KvGeLightSurfacePointProblem& problem, KvGePoint2d& param,
                                KvGePoint2d& bestParam, double& bestDistance,
                                const KvGeNewtonSettings& settings);
uint32_t kvgeNewtonObjectiveLoop(const KvGeCurvePointProblem& problem, double& param,
                                 double& bestParam, double& bestObjective,
                                 double decreaseTolerance, int32_t maxSteps,
                                 int32_t maxNearSteps);
uint32_t kvgeNewtonObjectiveLoop(const KvGeSurfacePointProblem& problem, KvGePoint2d& param,
                                 KvGePoint2d& bestParam, double& bestObjective,
                                 double decreaseTolerance, int32_t maxSteps,
                                 int32_t maxNearSteps);

// The drivers with the standard settings: true when the run neither failed nor stopped
// (kNewtonEvalFailed, kNewtonStopped) and its best distance is within tolerance (the light
// forms) or its best squared distance within threshold (the generic forms). result is the best
// parameter in any case.
bool kvgeNewtonLightCurve(const KvGeLightCurvePointProblem& problem, double start, double& result,
                          double tolerance, int32_t maxSteps);
bool kvgeNewtonLightSurface(const KvGeLightSurfacePointProblem& problem, const KvGePoint2d& start,
                            KvGePoint2d& result, double tolerance, int32_t maxSteps);
bool kvgeNewtonCurve(const KvGeCurvePointProblem& problem, double start, double& result,
                     double threshold, int32_t maxSteps);
bool kvgeNewtonSurface(const KvGeSurfacePointProblem& problem, const KvGePoint2d& start,
                       KvGePoint2d& result, double threshold, int32_t maxSteps);

#endif  // KV_GE_NEWTON_ITERATION_H
