#ifndef KV_GE_PARAMETRIZE_NURBS_H
#define KV_GE_PARAMETRIZE_NURBS_H

#include <cstdint>

#include "KvGeLightNurbSurface.h"
#include "KvGeNewtonIteration.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeAllocator;
class KvGeLightNurbCurve;

// At which parameter does a light NURBS curve pass within a tolerance of a point? Three stages,
// each ending the solve once a point within the tolerance is found: Newton from the caller's
// guess, Newton from the parameter of the control point nearest to the point, and a recursive
// subdivision that drops the pieces whose control polygon cannot come within the tolerance of
// the point. Newton always runs on the whole curve, so the subdivision only chooses starts and
// loses no accuracy at the pieces' ends. One object serves one solve.
class KvGeParametrizeNurbsCurve {
 public:
  // The curve is viewed, not copied: its arrays must outlive the solver.
  void set(const KvGeLightNurbCurve& curve, const KvGePoint3d& point, double tol, double lower,
           double upper, bool periodic);
  void setStartParam(double u) { startParam = u; }
  // True when a parameter within the tolerance was found; bestParam, bestDistance and bestPoint
  // hold the best candidate seen either way. KvError eGeneralModelingFailure "solve can't be
  // called twice" on a second call, eInvalidInput "KvGeParametrizeNurbsCurve needs positive
  // tolerance" before any evaluation; evaluation errors pass through.
  bool solve();
  // Evaluates at u (wrapped when periodic) and keeps it when at least as near as the best; the
  // point evaluated.
  KvGePoint3d tryParam(double u);
  // The recursive stage over a piece of the curve, whose arrays come from pieceAllocator.
  void subdivide(const KvGeLightNurbCurve& piece, int32_t depth);

  KvGeLightCurvePointProblem problem;
  double tolerance = -1.0;
  double startParam = 1e100;
  KvGeAllocator* pieceAllocator = nullptr;
  bool found = false;
  double bestDistance = 1e100;  // 1e100: not solved yet
  double bestParam = 1e100;
  KvGePoint3d bestPoint;
  int32_t numVisits = 0;
  int32_t numNewtonRuns = 0;
  int32_t numSplits = 0;

 private:
  // A solve that found nothing farther than 1e100 leaves bestDistance at the mark.
  bool solved_ = false;
};

// The same question for a light NURBS surface and its (u, v): Newton from the guess, from the
// nearest control point's row and column, then a subdivision that splits across u or v, the
// longer direction of the control net (by splitBias) more often.
class KvGeParametrizeNurbsSurface {
 public:
  KvGeParametrizeNurbsSurface() = default;
  // The problem refers to this object's own view of the surface.
  KvGeParametrizeNurbsSurface(const KvGeParametrizeNurbsSurface&) = delete;
  KvGeParametrizeNurbsSurface& operator=(const KvGeParametrizeNurbsSurface&) = delete;

  // The surface is viewed, not copied: its arrays must outlive the solver.
  void set(const KvGeLightNurbSurface& surface, const KvGePoint3d& point, double tol,
           double lowerU, double upperU, double lowerV, double upperV, bool periodicU,
           bool periodicV);
  void setStartParam(const KvGePoint2d& uv) { startParam = uv; }
  // As the curve's solve, with "KvGeParametrizeNurbsSurface needs positive tolerance".
  bool solve();
  // Evaluates at uv (each periodic direction wrapped) and keeps it when at least as near as the
  // best; the point evaluated.
  KvGePoint3d tryParam(const KvGePoint2d& uv);
  // The recursive stage over a piece, with the number of splits so far across u and across v.
  void subdivide(const KvGeLightNurbSurface& piece, int32_t depthU, int32_t depthV);

  KvGeLightSurfacePointProblem problem;
  double tolerance = -1.0;
  KvGePoint2d startParam{1e100, 1e100};
  KvGeAllocator* pieceAllocator = nullptr;
  bool found = false;
  double bestDistance = 1e100;  // 1e100: not solved yet
  KvGePoint2d bestParam{1e100, 1e100};
  KvGePoint3d bestPoint;
  // Splits across v are taken while the v depth is below the u depth minus this: about
  // log2 of how much longer the net is along u than along v, within [-10, 10].
  int32_t splitBias = 0;
  int32_t numVisits = 0;
  int32_t numNewtonRuns = 0;
  int32_t numSplits = 0;

 private:
  KvGeLightNurbSurface view_;
  bool solved_ = false;
};

#endif  // KV_GE_PARAMETRIZE_NURBS_H
