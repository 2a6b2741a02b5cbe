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
// parameters, and the 3D intersector answers for the pair, so its results (parameters and
// ranges) are the 2D curves' own. The interface and the results are the 3D intersector's.
class KvGeCurvePairIntersector2d {
 public:
  KvGeCurvePairIntersector2d();
  ~KvGeCurvePairIntersector2d();
  KvGeCurvePairIntersector2d(const KvGeCurvePairIntersector2d&) = delete;
  KvGeCurvePairIntersector2d& operator=(const KvGeCurvePairIntersector2d&) = delete;

  // The curve is not owned and must outlive the run. As the 3D setCurve; a curve that cannot be
  // embedded in the plane (or null) makes run answer false.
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
  bool run();
  KvArray<KvGeCurvesIntersection>& results() { return intersector_.results(); }
  const KvArray<KvGeCurvesIntersection>& results() const { return intersector_.results(); }
  bool solvedAnalytically() const { return intersector_.solvedAnalytically(); }

  const KvGeCurve2d* curve(int32_t index) const { return curves_[index]; }
  const KvGeRange& range(int32_t index) const { return intersector_.range(index); }
  const KvGeTolerance& tolerance() const { return intersector_.tolerance(); }

 private:
  KvGeCurvePairIntersector intersector_;
  const KvGeCurve2d* curves_[2] = {nullptr, nullptr};
  // The curves in space the 3D intersector refers to; null when a curve could not be embedded.
  std::unique_ptr<KvGeCurve3d> embedded_[2];
};

#endif  // KV_GE_CURVE_PAIR_INTERSECTOR2D_H
