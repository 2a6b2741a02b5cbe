#ifndef KV_GE_CURVE_PAIR_INTERSECTOR2D_H
#define KV_GE_CURVE_PAIR_INTERSECTOR2D_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

class KvGeCurve2d;
class KvGeCurve3d;

// Where two 2D curves meet. Each curve rides in the plane z = 0 as a 3D curve with the same
// parameters (a class that cannot embed itself through its NURBS form over its interval), and
// the 3D intersector answers for the pair, so its results (parameters and ranges) are the 2D
// curves' own. The interface and the results are the 3D intersector's.
class KvGeCurvePairIntersector2d {
 public:
  KvGeCurvePairIntersector2d();
  ~KvGeCurvePairIntersector2d();
  KvGeCurvePairIntersector2d(const KvGeCurvePairIntersector2d&) = delete;
  KvGeCurvePairIntersector2d& operator=(const KvGeCurvePairIntersector2d&) = delete;

  // The curve is not owned and must outlive the run. As the 3D setCurve, applied when run
  // embeds the curves; a curve that cannot be embedded in the plane (or null) makes run answer
  // false.
  void setCurve(int32_t index, const KvGeCurve2d* curve, const KvGeRange& range, bool useAsGiven);
  void setTolerance(const KvGeTolerance& tolerance) { intersector_.setTolerance(tolerance); }
  void setUnboundedMode(bool on) { intersector_.setUnboundedMode(on); }
  void setSkipEndPointsFromResult(bool on) { intersector_.setSkipEndPointsFromResult(on); }
  void setDetectSelfIntersections(bool on) { intersector_.setDetectSelfIntersections(on); }
  void setGenericAlgorithm(bool on) { intersector_.setGenericAlgorithm(on); }
  void setAnalyticCases(bool on) { intersector_.setAnalyticCases(on); }
  void setExtendedAlgorithm(bool on) { intersector_.setExtendedAlgorithm(on); }
  void setStopAtFirstIntersection(bool on) { intersector_.setStopAtFirstIntersection(on); }
  void setRecognizeInput(bool on) { intersector_.setRecognizeInput(on); }
  void setWidthOptions(bool estimateWidth, bool widenRanges) {
    intersector_.setWidthOptions(estimateWidth, widenRanges);
  }
  void setSettings(const KvGeIntersectionSettings& settings) { intersector_.setSettings(settings); }
  KvGeIntersectionSettings settings() const { return intersector_.settings(); }

  // As the 3D run: true when the results are complete, false when undecided. Never throws.
  // Recorded for replay as "CurvesIntersections2D" when the recorder asks for it.
  bool run();
  KvArray<KvGeCurvesIntersection>& results() { return intersector_.results(); }
  const KvArray<KvGeCurvesIntersection>& results() const { return intersector_.results(); }
  bool solvedAnalytically() const { return intersector_.solvedAnalytically(); }
  // As the 3D intersector's: the subdivision steps of the last run.
  int64_t genericStepCount() const { return genericSteps_; }

  const KvGeCurve2d* curve(int32_t index) const { return curves_[index]; }
  // The range searched on the curve by the last run.
  const KvGeRange& range(int32_t index) const { return intersector_.range(index); }
  const KvGeTolerance& tolerance() const { return intersector_.tolerance(); }

 private:
  bool intersect();
  // The curve in space for curve index, or null.
  std::unique_ptr<KvGeCurve3d> embed(int32_t index) const;

  int64_t genericSteps_ = 0;
  KvGeCurvePairIntersector intersector_;
  const KvGeCurve2d* curves_[2] = {nullptr, nullptr};
  KvGeRange ranges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  bool useAsGiven_[2] = {false, false};
  // The curves in space the 3D intersector refers to during a run.
  std::unique_ptr<KvGeCurve3d> embedded_[2];
};

#endif  // KV_GE_CURVE_PAIR_INTERSECTOR2D_H
