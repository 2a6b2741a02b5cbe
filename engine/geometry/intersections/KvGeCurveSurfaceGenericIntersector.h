#ifndef KV_GE_CURVE_SURFACE_GENERIC_INTERSECTOR_H
#define KV_GE_CURVE_SURFACE_GENERIC_INTERSECTOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeAllocator.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacePiece.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeRegionInterface;
class KvGeRegionIndicator;
class KvGeSurface;

// A point where the caller already knows the curve meets the surface (on the border of the
// problem, found exactly).
struct KvGeKnownPoint {
  double param = 0.0;
  KvGePoint2d uv;
  KvGePoint3d point;
  // The caller's id, by which links name known points.
  int32_t vertexId = 0;
  // Raises the equal-point tolerance of the width around this point when larger.
  double tolerance = 0.0;
  // A range end the engine added.
  bool synthetic = false;
  // Its position after sorting; -1 before.
  int32_t index = -1;
};

// The Newton iteration of curve(t) = surface(u, v) over the ranges of a curve piece and a
// surface piece: residual F = C(t) - S(u, v), Jacobian columns C'(t), -Su, -Sv. A plain context
// of one call; the curve, surface and pieces are not owned.
struct KvGeCurveSurfaceNewtonSolver {
  const KvGeCurve3d* curve = nullptr;
  const KvGeSurface* surface = nullptr;
  const KvGeCurvePiece* curvePiece = nullptr;
  const KvGeSurfacePiece* surfacePiece = nullptr;
  // The ranges of t, u and v.
  KvGeRange ranges[3] = {{1e100, -1e100}, {1e100, -1e100}, {1e100, -1e100}};
  double tolerance = 0.0;
  double exactTolerance = 0.0;
  double reduceFactor = 2.0;
  int32_t maxIterations = 10;
  int32_t convergeCount = 20;
  double divergenceFactor = 100000.0;

  // Every unknown clamped into its range (a NaN becomes the lower end).
  void clampParams(double x[3]) const;
  // F and the Newton step J^-1 F at x; the squared residual length.
  double residual(const double x[3], double step[3]) const;
  // From x (written back with the best unknowns seen): the status bits (0x200 diverged or
  // stalled, 0x10 parameters stopped changing, 0x10000 converged, 0x20000 exact) and, in
  // residualLength, the residual length at the best unknowns.
  uint32_t solve(double x[3], double& residualLength) const;
};

// kvgeCurveSurfaceNewton from (t, uv) over the pieces' ranges; t and uv become the best
// unknowns and residualLength their residual. True when it neither diverged nor stalled and the
// residual is within tolerance.
bool kvgeCurveSurfaceNewton(const KvGeCurve3d& curve, const KvGeSurface& surface,
                            const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece,
                            double& t, KvGePoint2d& uv, double tolerance, int32_t maxIterations,
                            int32_t convergeCount, double& residualLength);

// The curve range around the root (t, uv) over which the curve stays within tolerance of the
// surface piece, never beyond the curve piece; a curve parameter inside an overlap's range
// counts as on the surface. speed floors the curve's speed (length per parameter); with widen
// the tolerance is max(1.1 paramTolerance, 1.5 tolerance). KvError eGeneralModelingFailure
// "Initial estimate should be positive" for a first guess that is not a positive number.
KvGeRange kvgeEstimateRootWidth(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                const KvGeCurvePiece& curvePiece,
                                const KvGeSurfacePiece& surfacePiece, double t,
                                const KvGePoint2d& uv, const KvGeCurveSurfaceIntersection* overlaps,
                                int32_t overlapCount, double speed, bool widen,
                                const KvGeTolerance& tolerance, double paramTolerance);

// Intersects a 3D curve over a finite range with a surface over a finite uv box by subdivision.
// Between consecutive known points the stretch is either an overlap (the curve lies on the
// surface there) or searched: the stretches are cut into knot-span boxes of the curve, paired
// with the surface's patches whose boxes touch, and each pair is subdivided until a Newton
// iteration converges on a root or the pieces are provably apart. Each root is widened to the
// range over which the curve stays on the surface, which is then left out of the search.
//
// Set up (tolerance, curve, surface, known points, links), run once, read. Curve, surface and
// region are not owned and must outlive the engine. run throws KvError: eInvalidInput for an
// unset tolerance or operand, a range that is not finite or bounded, or geometry beyond 1e100
// (before any loop); eGeneralModelingFailure for a runaway recursion or a root whose width
// does not shorten its piece. With a region, only roots the region's indicator finds inside are
// reported, and a stretch between known points is an overlap only when its samples are not
// outside the face.
class KvGeCurveSurfaceGenericIntersector {
 public:
  struct Link {
    int32_t id0 = 0;
    int32_t id1 = 0;
    int32_t pairIndex = -1;
  };
  struct OverlapResult {
    KvGeCurveSurfaceIntersection result;
    int32_t id0 = 0;
    int32_t id1 = 0;
  };
  struct Pair {
    int32_t curveSpan = 0;
    int32_t surfaceSpan = 0;
  };

  KvGeCurveSurfaceGenericIntersector();
  // Deletes the uv curves the overlap results still hold.
  ~KvGeCurveSurfaceGenericIntersector();
  KvGeCurveSurfaceGenericIntersector(const KvGeCurveSurfaceGenericIntersector&) = delete;
  KvGeCurveSurfaceGenericIntersector& operator=(const KvGeCurveSurfaceGenericIntersector&) = delete;

  void setTolerance(const KvGeTolerance& tolerance, double paramTolerance);
  void setCurve(const KvGeCurve3d* curve, const KvGeRange& range);
  // Unbounded sides of the intervals become -1e100 / 1e100 (which run then refuses).
  void setSurface(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                  const KvGeParamInterval& vRange, const KvGeRegionInterface* region);
  void addKnownPoint(double param, const KvGePoint2d& uv, const KvGePoint3d& point,
                     int32_t vertexId);
  void addKnownPointWithTolerance(double param, const KvGePoint2d& uv, const KvGePoint3d& point,
                                  double tolerance, int32_t vertexId);
  // The curve lies on the surface between the known points of the two ids.
  void linkKnownPoints(int32_t id0, int32_t id1);

  void run();

  int32_t pointResultCount() const { return pointResults_.length(); }
  int32_t overlapResultCount() const { return int32_t(overlapResults_.length()); }
  // KvError eInvalidIndex for an index out of range.
  void getPointResult(int32_t index, KvGeCurveSurfaceIntersection& result) const;
  // With clear the stored record is zeroed and its uv curve passes to the caller.
  void takeOverlapResult(int32_t index, KvGeCurveSurfaceIntersection& result, int32_t& id0,
                         int32_t& id1, bool clear);

  // Projections of the root refinement, since the run began, that searched the whole surface
  // piece because their bounded Newton failed: the refinement's costly step.
  int64_t refineSearchCount() const { return refineSearches_; }

  const KvArray<KvGeRange>& searchRanges() const { return searchRanges_; }
  const KvArray<KvGeRange>& excludedRanges() const { return excludedRanges_; }
  const KvArray<KvGeKnownPoint>& knownPoints() const { return knownPoints_; }
  const KvArray<Link>& links() const { return links_; }

  // The steps of the search, public for the tests of each.
  void processKnownPoints();
  void buildSpanBoxes();
  void findCandidatePairs();
  void solvePair(const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece);
  void subdivide(const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece, int32_t nC,
                 int32_t nU, int32_t nV, int32_t depth);
  bool testOverlap(const KvGeCurvePiece& curvePiece, KvGeCurve2d*& uvCurve, KvGeRange& uvRange);
  // The root's width range, excluded by the caller whether the root was accepted or not. A width
  // over which the curve lies on the surface (a stretch, not a touch) becomes an overlap result
  // with vertex ids 0 instead of a point.
  KvGeRange acceptRoot(const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece,
                       double t, const KvGePoint2d& uv, bool refine);
  bool refineRoot(const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece, double& t,
                  KvGePoint2d& uv, const KvGeRange& range) const;
  void mergePointResults();
  bool mergeTwoPoints(const KvGeCurveSurfaceIntersection& a, const KvGeCurveSurfaceIntersection& b,
                      KvGeCurveSurfaceIntersection& kept) const;

 private:
  void checkInput() const;
  // An indicator over the region with the given parameter-space tolerance.
  KvGeRegionIndicator regionIndicator(double tolerance2d) const;
  void clearOverlaps();
  KvArray<KvGeCurveSurfaceIntersection> overlapList() const;
  // Whether the curve lies on the surface over the width of the root or known point at (t, uv);
  // when it does, the overlap is among the results (appended unless one holds it already), the
  // end at t named by vertexId.
  bool acceptStretch(const KvGeCurvePiece& curvePiece, const KvGeSurfacePiece& surfacePiece,
                     double t, const KvGePoint2d& uv, const KvGeRange& width, int32_t vertexId);
  // Subdivision steps taken by the current pair (bounded: see the source).
  int32_t stepsOfPair_ = 0;
  // Whole-surface searches of refineRoot since the run began (mutable: counting is no change of
  // state).
  mutable int64_t refineSearches_ = 0;

  KvGeTolerance tolerance_{-1.0, -1.0};
  double paramTolerance_ = -1.0;
  const KvGeCurve3d* curve_ = nullptr;
  const KvGeSurface* surface_ = nullptr;
  KvGeRange curveRange_{1e100, -1e100};
  KvGeRange uRange_{1e100, -1e100};
  KvGeRange vRange_{1e100, -1e100};
  const KvGeRegionInterface* region_ = nullptr;
  double curveSpeed_ = 0.0;
  double uSpeed_ = 0.0;
  double vSpeed_ = 0.0;
  int32_t baseSplits_[3] = {0, 0, 0};
  KvGeStackAllocator* allocator_ = nullptr;
  KvArray<KvGeKnownPoint> knownPoints_;
  KvArray<Link> links_;
  KvArray<OverlapResult> overlapResults_;
  KvArray<KvGeCurveSurfaceIntersection> pointResults_;
  KvArray<KvGeRange> searchRanges_;
  KvArray<KvGeCurveSpanBox> curveSpans_;
  KvArray<KvGeSurfaceSpanBox> surfaceSpans_;
  KvArray<Pair> pairs_;
  KvGeCurvePiece wholeCurve_;
  KvGeSurfacePiece wholeSurface_;
  KvArray<KvGeRange> excludedRanges_;
};

#endif  // KV_GE_CURVE_SURFACE_GENERIC_INTERSECTOR_H
