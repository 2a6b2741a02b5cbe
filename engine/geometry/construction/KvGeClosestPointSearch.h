#ifndef KV_GE_CLOSEST_POINT_SEARCH_H
#define KV_GE_CLOSEST_POINT_SEARCH_H

// The point of a curve (over an interval) or of a surface (over a uv box) nearest to a target,
// with a global guarantee: a best-first branch and bound over pieces of the geometry. Every piece
// gets a lower bound of its distance to the target (its box, then the projections of its
// enclosing control points), pieces wait in order of that bound, Newton-style refinements inside
// pieces improve the best point, and pieces that cannot beat the best by what the caller's bound
// function demands are dropped. NURBS geometry is searched on its knot spans or patches, any
// other through exact pieces that evaluate the geometry itself; a surface piece without an
// enclosing net is bounded from the derivatives at its refined point, its middle and its corners
// instead of a sampled box, which settles the piece holding the nearest point after a few splits.
// A range reaching out to the unbounded marker (beyond 1e99) has no box to bound it: such a piece
// gets the Newton answer from its middle and is not split.
//
// Limits: a pass that starts with 1000 or more candidates, 10000 passes, or pieces split 39
// times end the search with the best point so far and done() false. A target or interval that is
// not finite (or beyond 1e299) raises KvError eInvalidInput before any search.
//
// One search belongs to one thread; the geometry must outlive it and stay unchanged.

#include <cstdint>

#include "KvGeLightNurbCurve.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGeCurve3d;
class KvGeSurface;
class KvGeStackAllocator;

// Maps the best distance found so far to the bound a piece's lower bound must stay below to be
// searched; the search is done once the bound is 0 or less. data is the caller's.
using KvGeClosestPointBoundFunction = double (*)(const void* data, double bestDistance);

class KvGeCurveClosestPointSearch {
 public:
  KvGeCurveClosestPointSearch() = default;
  KvGeCurveClosestPointSearch(const KvGeCurveClosestPointSearch&) = delete;
  KvGeCurveClosestPointSearch& operator=(const KvGeCurveClosestPointSearch&) = delete;

  // Over [lower, upper] (unbounded sides as -1e100 and 1e100); a kNurbCurve3d is viewed.
  void setCurve(const KvGeCurve3d& curve, double lower, double upper, bool periodic);
  // Over the curve's own interval.
  void setCurve(const KvGeCurve3d& curve, bool periodic);
  void setTarget(const KvGePoint3d& target, const void* boundData,
                 KvGeClosestPointBoundFunction boundFunction);
  // Does nothing once done.
  void solve();

  double bestDistance() const { return bestDistance_; }
  double bestParam() const { return bestParam_; }
  const KvGePoint3d& bestPoint() const { return bestPoint_; }
  // True when the result is final (a point within the bound, or every piece ruled out).
  bool done() const { return done_; }
  // Newton-style refinements and splits run by the last solve, for tests and benchmarks.
  int32_t passCount() const { return passes_; }

 private:
  class Run;
  friend class Run;

  // polished: a final refinement, taken when it is as near within rounding.
  bool tryParam(double t, bool polished = false);

  const KvGeCurve3d* curve_ = nullptr;
  KvGeLightNurbCurve view_;
  int32_t kind_ = 0;
  double lower_ = 1e100;
  double upper_ = -1e100;
  bool periodic_ = false;
  double knotTolerance_ = 1e-9;
  KvGePoint3d target_;
  const void* boundData_ = nullptr;
  KvGeClosestPointBoundFunction boundFunction_ = nullptr;
  KvGeStackAllocator* pieceAllocator_ = nullptr;
  double bestDistance_ = 1e300;
  double bound_ = 1e300;
  double bestParam_ = 1e100;
  KvGePoint3d bestPoint_;
  bool done_ = false;
  int32_t passes_ = 0;
};

class KvGeSurfaceClosestPointSearch {
 public:
  KvGeSurfaceClosestPointSearch() = default;
  KvGeSurfaceClosestPointSearch(const KvGeSurfaceClosestPointSearch&) = delete;
  KvGeSurfaceClosestPointSearch& operator=(const KvGeSurfaceClosestPointSearch&) = delete;

  void setSurface(const KvGeSurface& surface, double uLower, double uUpper, double vLower,
                  double vUpper, bool periodicU, bool periodicV);
  // Over the surface's envelope.
  void setSurface(const KvGeSurface& surface, bool periodicU, bool periodicV);
  void setTarget(const KvGePoint3d& target, const void* boundData,
                 KvGeClosestPointBoundFunction boundFunction);
  // A starting guess, clamped into the box, refined locally and offered.
  void tryStart(const KvGePoint2d& uv);
  void solve();

  double bestDistance() const { return bestDistance_; }
  const KvGePoint2d& bestParam() const { return bestParam_; }
  const KvGePoint3d& bestPoint() const { return bestPoint_; }
  bool done() const { return done_; }
  int32_t passCount() const { return passes_; }

 private:
  class Run;
  friend class Run;

  bool tryParam(const KvGePoint2d& uv, bool polished = false);
  void refineFrom(const KvGePoint2d& uv, bool polished);
  KvGePoint2d clampToBox(const KvGePoint2d& uv) const;

  const KvGeSurface* surface_ = nullptr;
  int32_t kind_ = 0;
  double uLower_ = 1e100, uUpper_ = -1e100;
  double vLower_ = 1e100, vUpper_ = -1e100;
  bool periodicU_ = false, periodicV_ = false;
  double knotToleranceU_ = 1e-9, knotToleranceV_ = 1e-9;
  KvGePoint3d target_;
  const void* boundData_ = nullptr;
  KvGeClosestPointBoundFunction boundFunction_ = nullptr;
  KvGeStackAllocator* pieceAllocator_ = nullptr;
  double bestDistance_ = 1e300;
  double bound_ = 1e300;
  KvGePoint2d bestParam_{1e100, 1e100};
  KvGePoint3d bestPoint_;
  bool done_ = false;
  int32_t passes_ = 0;
};

#endif  // KV_GE_CLOSEST_POINT_SEARCH_H
