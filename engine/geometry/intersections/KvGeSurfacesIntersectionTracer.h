#ifndef KV_GE_SURFACES_INTERSECTION_TRACER_H
#define KV_GE_SURFACES_INTERSECTION_TRACER_H

// Traces the intersection curves of two parametric surfaces, each optionally limited to a
// parameter box and a region (a face's loops), from seeds the caller found. Coordinates are
// (x, y, z, u1, v1, u2, v2). The step is a fourth-order Runge-Kutta predictor on the tangent
// field N1 x N2 and a three-plane Newton corrector; curves come out as a spatial cubic B-spline
// and one B-spline in each parameter plane.
//
// Use: setTolerance, setSurface (0 and 1), prepare, addSeed (and addSeedDirection,
// addKnownCurve), run, then curveCount / getCurve / getCurveEndOwners. The surfaces and regions
// are not owned and must outlive the tracer.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGeZeroCurveTracer.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeLightNurbCurve;
class KvGeRegionInterface;
class KvGeSurface;
struct KvGeUvBox;

namespace KvGeZeroCurveTracerNamespace {

// An intersection curve that exists already: its two ends become blocked directions of the seeds
// of their owners, so that no curve is traced along it again.
struct KnownIntersectionCurve {
  const void* startOwner = nullptr;
  const void* endOwner = nullptr;
  // Per surface: the parameter-space curve over interval2d, run backwards when reversed2d, each
  // of its points moved by offset2d.
  const KvGeCurve2d* curve2d[2] = {nullptr, nullptr};
  double interval2d[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  bool reversed2d[2] = {false, false};
  KvGeVector2d offset2d[2];
  const KvGeCurve3d* curve3d = nullptr;
  double interval3d[2] = {0.0, 0.0};
  bool reversed3d = false;
};

class SurfacesIntersectionTracer : public ZeroCurveTracer {
 public:
  static constexpr int32_t kCoordinates = 7;

  SurfacesIntersectionTracer();
  ~SurfacesIntersectionTracer() override;

  // Tracing and corrector tolerance; KvError eInvalidInput unless positive and below 1e100.
  void setTolerance(double tolerance);
  // index 0 or 1 (KvError_InvalidIndex otherwise); box and region may be null (the envelope and
  // no region). A box with a side not finite below 1e100 counts as unbounded there.
  void setSurface(int32_t index, const KvGeSurface* surface, const KvGeUvBox* box,
                  const KvGeRegionInterface* region);
  // KvError eInvalidInput "Surfaces are not set" when one is missing.
  void prepare();

  // The seed's index. Coordinates not finite or beyond 1e100, or a radius that is negative or not
  // finite, raise KvError eInvalidInput; eInvalidContext before prepare. Parameters beyond a
  // surface's box are moved onto its sides when that moves the surface point by at most
  // boxReach(radius); a seed lying further out is removed at once (seedAt gives null for its
  // index, directions given to it are dropped) and starts or closes no curve.
  int32_t addSeed(int32_t kind, const KvGePoint2d& uv1, const KvGePoint2d& uv2,
                  const KvGePoint3d& point, double radius, const void* owner);
  int32_t addSeed(int32_t kind, const KvGePoint2d& uv1, const KvGePoint2d& uv2,
                  const KvGePoint3d& point, const void* owner) {
    return addSeed(kind, uv1, uv2, point, 0.0, owner);
  }
  // A direction of the seed: the spatial direction made unit, each (du, dv) scaled to unit
  // spatial speed. Not explicit means blocked (a curve that exists already leaves there).
  // KvError_InvalidIndex for a bad seed; eInvalidInput for a zero or non-finite direction.
  void addSeedDirection(int32_t seedIndex, bool isExplicit, const KvGeVector2d& duv1,
                        const KvGeVector2d& duv2, const KvGeVector3d& direction);
  // KvError eInvalidInput "no matching endpoint for preexisting intersection curve" when an end
  // has no seed of its owner.
  void addKnownCurve(const KnownIntersectionCurve& curve);

  // How far (spatially) a seed's surface point may lie beyond a box side and still be taken as
  // a point on that side: ten tolerances, the distance at which the tracer tells seeds apart,
  // or the seed's own radius where that is larger.
  double boxReach(double radius) const;
  static constexpr double kBoxReachTolerances = 10.0;

  // Drops interior pass-through seeds lying on another seed, then traces.
  void run() override;

  // false for an index beyond curveCount (KvError_InvalidIndex) or a curve of one point; each
  // output may be null.
  bool getCurve(int32_t index, KvGeLightNurbCurve* spatial, KvGeLightNurbCurve* uv1,
                KvGeLightNurbCurve* uv2) const;

  // Moves the point and both parameter pairs onto the intersection (no bounds, no clamping);
  // false, the inputs unchanged, when the corrector does not converge or an input is not finite.
  static bool refinePoint(const KvGeSurface& surface1, const KvGeSurface& surface2,
                          KvGePoint2d& uv1, KvGePoint2d& uv2, KvGePoint3d& point, double tol);

 protected:
  int32_t branchDirections(TracerSeed& seed, BranchPair* pairs, int32_t max) override;
  TracePoint* stepFrom(double h) override;
  double errorRatio(const TracePoint& point, const TracePoint& interpolated) override;
  double* projectSeed(TracerSeed& seed) override;
  // Holds the pinned parameter and solves for the other three (both surfaces at one point).
  bool settleOnSeam(TracePoint& point, int32_t pinned) override;

 private:
  // Moves parameters beyond a box onto its sides; false when that moves a surface point further
  // than boxReach(radius) or a surface cannot be evaluated there.
  bool settleIntoBoxes(double* x, double radius) const;
  // The directions at a point where the surfaces touch or one degenerates, from where two rings
  // of nearby surface points (one per surface) cross on the sphere of directions.
  int32_t branchesAtSingularPoint(TracerSeed& seed, BranchPair* pairs, int32_t max);
  // A seed of kind 2 or 3 where the surfaces touch gets the radius within which a traced point
  // cannot be told from it.
  void widenTangencyRadius(TracerSeed& seed);
  // The parameter step h of surface i's parameter p (0 u, 1 v) whose neighbours lie radius
  // away along the surface; false when [value - h, value + h] leaves the bounds on both sides.
  bool parameterRadius(int32_t i, int32_t p, const double* at, double radius, double& h);

  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  KvGeSurfacePoles poles_[2];
  double previousRadius_[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  const KvGeRegionInterface* regionOf_[2] = {nullptr, nullptr};
  double correctorTolerance_ = 1e-10;
  bool hasBox_[2] = {false, false};
};

}  // namespace KvGeZeroCurveTracerNamespace

#endif  // KV_GE_SURFACES_INTERSECTION_TRACER_H
