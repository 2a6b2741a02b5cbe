#ifndef KV_GE_CURVES_GENERIC_INTERSECTOR_H
#define KV_GE_CURVES_GENERIC_INTERSECTOR_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeAllocator.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;

// The spans around an intersection (t, s) over which each curve stays within tolerance of the
// other: range0 on curve 0 around t, range1 on curve 1 around s.
struct KvGeCurvePairWidth {
  KvGeRange range0{1e100, -1e100};
  KvGeRange range1{1e100, -1e100};
};

// How far each curve stays within tolerance of the other around (t, s), searched by doubling,
// halving and bisection of an offset from a first guess of tolerance / speed, never beyond the
// pieces. An offset inside a known overlap (its range on that curve) always counts as within
// tolerance, so widths of points next to an overlap run over it. lengthPerParam[i] floors the
// speed of curve i. KvError eGeneralModelingFailure "Initial estimate should be positive" when
// the first guess is not a positive number (a NaN speed or tolerance).
KvGeCurvePairWidth kvgeIntersectionWidth(const KvGeCurve3d* const curves[2],
                                         const KvGeCurvePiece pieces[2], double t, double s,
                                         const KvGeCurvesIntersection* overlaps,
                                         int32_t overlapCount, const double lengthPerParam[2],
                                         bool widen, const KvGeTolerance& tolerance,
                                         double paramTolerance);

// Intersects two 3D curves over bounded ranges by recursive subdivision: each range is cut at
// the coincidences the caller already knows (inherited points), split into knot-span pieces,
// and every pair of pieces whose boxes come close is halved until the pieces are provably apart
// or a Newton refinement finds an intersection, whose neighbourhood is then cut out so that the
// search goes on around it. Nearby point results are merged at the end.
//
// Set up (curves, tolerance, inherited points, classifyCurves), run once, read. The curves are
// not owned and must outlive the intersector. run throws KvError on failure: eInvalidInput
// "Tolerance is not set" before setTolerance, eInvalidInput for an unbounded range or a curve
// that is not finite or lies beyond 1e100 (no subdivision could decide it in bounded time),
// eGeneralModelingFailure for a runaway recursion, and "crv-crv inters: >2 inh pts with same
// param" for a third inherited point at one parameter.
class KvGeCurvesGenericIntersector {
 public:
  // A coincidence known in advance, registered with addInheritedPoint.
  struct InheritedPoint {
    double param0 = 0.0;
    double param1 = 0.0;
    const void* owner = nullptr;
    // Raises the equal-point tolerance of the width around this point when larger.
    double widthTolerance = 0.0;
    int32_t index = -1;
  };
  // One parameter of a curve at which the search is cut: a range end or inherited points.
  struct ParamRecord {
    double param = 0.0;
    // The owner of the inherited point that made the record; null for a range end.
    const void* owner = nullptr;
    // Indices into the inherited points, ended by -1.
    int32_t inherited[3] = {-1, -1, -1};
    double widthLower = 0.0;
    double widthUpper = 0.0;
  };
  // An overlap between inherited points with the owners of the records at its ends on curve 0.
  struct OverlapRecord {
    KvGeCurvesIntersection result;
    const void* lowerOwner = nullptr;
    const void* upperOwner = nullptr;
  };

  KvGeCurvesGenericIntersector();
  ~KvGeCurvesGenericIntersector();
  KvGeCurvesGenericIntersector(const KvGeCurvesGenericIntersector&) = delete;
  KvGeCurvesGenericIntersector& operator=(const KvGeCurvesGenericIntersector&) = delete;

  // flag is kept for the caller and not read by the algorithm.
  void setCurve(int32_t index, const KvGeCurve3d* curve, const KvGeRange& range,
                bool flag = false);
  void setTolerance(const KvGeTolerance& tolerance, double paramTolerance);
  // The point itself is not stored; owner is handed back with the overlaps that end there.
  void addInheritedPoint(double param0, double param1, const KvGePoint3d& point,
                         const void* owner);
  void addInheritedPoint(double param0, double param1, const KvGePoint3d& point,
                         const void* owner, double widthTolerance);
  // Curves that cannot cross themselves (lines, arcs, ellipses) are cut less around the
  // intersections found on them, so that a self-crossing curve's further passes are found.
  void setClassifyCurves(bool on) { classifyCurves_ = on; }

  void run();

  // Point results followed by the overlaps.
  const KvArray<KvGeCurvesIntersection>& results() const { return results_; }
  int32_t pointResultCount() const { return pointResults_.length(); }
  int32_t overlapCount() const { return int32_t(overlaps_.size()); }
  // KvError eInvalidIndex for an index out of range.
  void pointResult(int32_t index, KvGeCurvesIntersection& result) const;
  void overlapResult(int32_t index, KvGeCurvesIntersection& result, const void*& lowerOwner,
                     const void*& upperOwner) const;

  // Widths measured by the last run: each is a search of probes, the run's costliest step.
  int64_t widthEstimateCount() const { return widthEstimates_; }
  // Subdivision steps of the last run, counted up to where it ended (also when it threw): each
  // boxes two pieces and most refine them by Newton, the work a run's time is made of.
  int64_t stepCount() const { return steps_; }

  const KvGeTolerance& tolerance() const { return tolerance_; }
  double paramTolerance() const { return paramTolerance_; }
  const KvGeCurve3d* curve(int32_t index) const { return curves_[index]; }
  const KvGeRange& range(int32_t index) const { return ranges_[index]; }
  const std::vector<KvGeRange>& freeIntervals(int32_t index) const {
    return freeIntervals_[index];
  }
  const std::vector<ParamRecord>& paramList(int32_t index) const { return paramLists_[index]; }

  // Newton on the pair from (t, s) (fromGiven) or the middles of the ranges, with a second
  // system that makes the tangents parallel where the curves meet nearly tangentially. True with
  // (t, s) on the intersection.
  bool refine(const KvGeRange& range0, const KvGeRange& range1, double& t, double& s,
              bool fromGiven);
  // kvgeIntersectionWidth with this intersector's curves, overlaps and speeds; the equal-point
  // tolerance is raised to extraTolerance when that is larger.
  KvGeCurvePairWidth estimateWidth(const KvGeCurvePiece pieces[2], double t, double s,
                                   double extraTolerance, bool widen) const;
  // Records a point result at (t, s), polished on its widened neighbourhood, unless a region
  // found before holds it; answers the widened neighbourhood.
  KvGeCurvePairWidth addIntersection(const KvGeCurvePiece pieces[2], double t, double s);

 private:
  void processInheritedPoints();
  void buildSpans(int32_t index);
  void findSpanPairs();
  void startPair(const KvGeCurvePiece& piece0, const KvGeCurvePiece& piece1,
                 bool stopAfterFirst);
  void subdivide(const KvGeCurvePiece& a, const KvGeCurvePiece& b, int32_t levelA,
                 int32_t levelB, int32_t depth, bool stopAfterFirst);
  void subdivideParts(const KvGeCurvePiece& a, const KvGeCurvePiece& b, int32_t levelA,
                      int32_t levelB, int32_t depth, bool stopAfterFirst);
  // A point result with its points on curve 0 and on curve 1, while results are merged.
  struct MergeItem {
    KvGeCurvesIntersection result;
    KvGePoint3d points[2];
  };
  void mergeResults();
  // merged may be x itself.
  bool mergeTwo(const MergeItem& x, const MergeItem& y, MergeItem& merged) const;
  void checkInput() const;

  KvGeTolerance tolerance_{-1.0, -1.0};
  double paramTolerance_ = -1.0;
  const KvGeCurve3d* curves_[2] = {nullptr, nullptr};
  KvGeRange ranges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  bool curveFlags_[2] = {false, false};
  double lengthPerParam_[2] = {0.0, 0.0};
  int32_t startLevel_[2] = {0, 0};
  // Subdivision steps taken by the current top-level pair (bounded: see the source).
  int32_t stepsOfPair_ = 0;
  // Calls of estimateWidth since the run began (mutable: counting is no change of state).
  mutable int64_t widthEstimates_ = 0;
  // Subdivision steps since the run began, all pairs together.
  int64_t steps_ = 0;
  bool classifyCurves_ = false;
  bool freeForm_[2] = {false, false};
  std::vector<KvGeRange> freeIntervals_[2];
  KvArray<KvGeCurveSpanBox> spans_[2];
  std::vector<std::pair<int32_t, int32_t>> spanPairs_;
  KvArray<KvGeCurvesIntersection> results_;
  KvGeCurvePiece wholePieces_[2];
  std::vector<KvGeCurvePairWidth> foundRegions_;
  std::vector<InheritedPoint> inheritedPoints_;
  std::vector<ParamRecord> paramLists_[2];
  KvArray<KvGeCurvesIntersection> pointResults_;
  std::vector<OverlapRecord> overlaps_;
  // The overlaps' results alone, as the widths read them.
  std::vector<KvGeCurvesIntersection> overlapResults_;

  // The first block of the stack below, declared first so that it outlives the stack.
  alignas(16) char firstBlock_[16384];
  // The pieces of one run come from here; every recursion step rewinds to where it started.
  KvGeStackAllocator stack_;
};

#endif  // KV_GE_CURVES_GENERIC_INTERSECTOR_H
