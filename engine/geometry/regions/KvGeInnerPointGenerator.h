#ifndef KV_GE_INNER_POINT_GENERATOR_H
#define KV_GE_INNER_POINT_GENERATOR_H

// A point strictly inside a region: its winding value against the region is above one half and
// it lies on no edge. Face validation, face splitting and the closed-surface classification pick
// probe points with it. Every call is traced as the timeline scope "generateInnerPoint", whose
// note names the strategy that answered.

#include <cstdint>

#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

class KvGeRangeExtentsCache;
class KvGeRegionInterface;

class KvGeInnerPointGenerator {
 public:
  // A candidate counts only when the callback returns true.
  using AcceptFunc = bool (*)(const KvGePoint2d& point, void* userData);

  // The most scan levels tried; level n casts 2n segments across the region's box.
  static constexpr int kMaxLevels = 30;
  // Subdivision steps of the scan's curve intersections one call may spend by default. The
  // levels bound the segments, but a segment against a long projected curve at a tolerance
  // coarse for its size can cost thousands of steps, and the levels' thousand segments then
  // kept a call for seconds (1.4 million steps). The regions of the geometry and boolean suites
  // take a few dozen at most; a call within the budget answers what it answered before, and
  // one that spends it fails with the outcome "fail (budget)". The budget is what about 0.15 s
  // of the sanitized fuzz build subdivides.
  static constexpr int64_t kMaxScanSteps = 30000;

  KvGeInnerPointGenerator() = default;

  // False: only a positive winding counts as inside (positively oriented coverage).
  KvGeInnerPointGenerator& setUseAbsoluteWinding(bool on) {
    useAbsoluteWinding_ = on;
    return *this;
  }
  // tolerance2d: the curve intersections and parameter merging, and the classifier's tolerance
  // pair when the region has the 3d algorithm enabled. tolerance: its point value is the size
  // tolerance that scales the offsets and decides the tiny case.
  KvGeInnerPointGenerator& setTolerances(const KvGeTolerance& tolerance2d,
                                         const KvGeTolerance& tolerance) {
    tolerance2d_ = tolerance2d;
    tolerance_ = tolerance;
    return *this;
  }
  // Borrowed; must outlive the calls.
  KvGeInnerPointGenerator& setRegion(const KvGeRegionInterface* region) {
    region_ = region;
    return *this;
  }
  // Borrowed; the edge boxes (and the classifier's) come from it when set.
  KvGeInnerPointGenerator& setExtentsCache(KvGeRangeExtentsCache* cache) {
    extentsCache_ = cache;
    return *this;
  }
  // The steps each call may spend (kMaxScanSteps by default); a caller that makes many calls
  // for one answer gives each what its own budget has left.
  KvGeInnerPointGenerator& setStepBudget(int64_t steps) {
    stepBudget_ = steps;
    return *this;
  }
  // The steps the last call spent, and whether it failed for spending more than its budget.
  int64_t stepCount() const { return steps_; }
  bool budgetSpent() const { return budgetSpent_; }

  // point: in, the hint (read only with fast and tryHint); out, the inner point, unchanged on
  // failure. fast: the hint and the point beside the first edge's middle are tried first and the
  // scan answers with the first inner point it meets; otherwise the scan answers with the inner
  // point nearest the centre of the region's box found at the first level that has any.
  // windingOut receives the answer's winding value (0.5 for a region thinner than the size
  // tolerance, answered with its box centre unclassified). False after kMaxLevels levels without
  // a candidate, once the call has spent its step budget, or for an edge without a
  // parameter-space curve. KvError eInvalidInput for a missing region, tolerances or a hint that
  // are negative, NaN or beyond 1e99, and edges whose ranges, displacements or boxes are; errors
  // of the classifier and the intersector pass.
  bool generateInnerPoint(KvGePoint2d& point, AcceptFunc accept = nullptr,
                          void* userData = nullptr, bool fast = false,
                          double* windingOut = nullptr, bool tryHint = false) const;

 private:
  const KvGeRegionInterface* region_ = nullptr;
  bool useAbsoluteWinding_ = true;
  KvGeTolerance tolerance2d_ = kvgeDefaultTolerance;
  KvGeTolerance tolerance_ = kvgeDefaultTolerance;
  KvGeRangeExtentsCache* extentsCache_ = nullptr;
  int64_t stepBudget_ = kMaxScanSteps;
  // What the last call spent (mutable: a call changes no configuration).
  mutable int64_t steps_ = 0;
  mutable bool budgetSpent_ = false;
};

#endif  // KV_GE_INNER_POINT_GENERATOR_H
