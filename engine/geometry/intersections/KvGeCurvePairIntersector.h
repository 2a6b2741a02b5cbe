#ifndef KV_GE_CURVE_PAIR_INTERSECTOR_H
#define KV_GE_CURVE_PAIR_INTERSECTOR_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// Where two 3D curves meet: isolated points and common stretches, with their parameters on
// both curves. The exact cases answer first (lines, circles, ellipses, and polylines,
// composites and surface curves by decomposition); every other pair goes to the subdivision
// engine. Nested problems run nested intersectors one nesting level deeper.
class KvGeCurvePairIntersector {
 public:
  KvGeCurvePairIntersector() = default;
  ~KvGeCurvePairIntersector() = default;
  KvGeCurvePairIntersector(const KvGeCurvePairIntersector&) = delete;
  KvGeCurvePairIntersector& operator=(const KvGeCurvePairIntersector&) = delete;

  // The curve is not owned. useAsGiven stores range unchanged; otherwise the curve's interval
  // clipped to range is stored, open ends as -1e100 / 1e100.
  void setCurve(int32_t index, const KvGeCurve3d* curve, const KvGeRange& range,
                bool useAsGiven);
  void setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }
  void setUnboundedMode(bool on) { unboundedMode_ = on; }
  void setSkipEndPointsFromResult(bool on) { skipEndPointsFromResult_ = on; }
  void setDetectSelfIntersections(bool on) { detectSelfIntersections_ = on; }
  void setGenericAlgorithm(bool on) { genericAlgorithm_ = on; }
  void setAnalyticCases(bool on) { analyticCases_ = on; }
  void setExtendedAlgorithm(bool on) { extendedAlgorithm_ = on; }
  void setStopAtFirstIntersection(bool on) { stopAtFirstIntersection_ = on; }
  void setRecognizeInput(bool on) { recognizeInput_ = on; }
  void setWidthOptions(bool estimateWidth, bool widenRanges) {
    estimateWidth_ = estimateWidth;
    widenRanges_ = widenRanges;
  }
  // On (the default), a polyline or composite met with another polyline or composite pairs only
  // the pieces whose boxes come near each other; off, every piece meets every piece. Both give
  // the same results; off is the reference the pruned search is checked against.
  void setPieceBoxPruning(bool on) { pieceBoxPruning_ = on; }
  void setSettings(const KvGeIntersectionSettings& settings);
  KvGeIntersectionSettings settings() const;

  // True when the results are complete; false when nothing could be decided (no exact case and
  // the generic algorithm off, or a failure). Never throws.
  bool run();
  KvArray<KvGeCurvesIntersection>& results() { return results_; }
  const KvArray<KvGeCurvesIntersection>& results() const { return results_; }
  bool solvedAnalytically() const { return solvedAnalytically_; }
  // Subdivision steps the generic intersections of the last run took (0 for an analytic
  // answer): what a caller that runs many pairs counts its work by.
  int64_t genericStepCount() const { return genericSteps_; }

  const KvGeCurve3d* curve(int32_t index) const { return curves_[index]; }
  const KvGeRange& range(int32_t index) const { return ranges_[index]; }
  const KvGeTolerance& tolerance() const { return tolerance_; }

  // The services the cases share.
  void addPoint(const KvGePoint3d& point);
  void swapCurves();
  void finishResults();
  void addCoincidence();
  void addCoincidenceWithin(const KvGeCurvesIntersection& overlap);

  // The exact cases; each answers (true) or declines (false).
  bool dispatchAnalytic();
  bool intersectLines();
  bool intersectCircles();
  bool intersectEllipses();
  bool intersectLineCircle();
  bool intersectLineEllipse();
  bool arcsApart();
  bool intersectPolyline();
  bool intersectComposite();
  bool intersectSurfaceCurve();
  // The surface curve's parameter curve against curve 0's image in the surface's parameter
  // plane, tried one period away on a periodic surface; false (the general path) when curve 0
  // has no image, not lying in the surface.
  bool intersectInParameterPlane(const KvGeCurve2d& paramCurve, const KvGeSurface& surface);

  // The subdivision path.
  void intersectGeneric();
  void addSelfIntersectionsOfOverlaps();

 private:
  bool intersect();
  bool intersectAnalytic();
  bool intersectLineConic(const KvGePoint3d& centre, const KvGeVector3d& normal,
                          const KvGeVector3d& majorAxis, const KvGeVector3d& minorAxis,
                          double majorRadius, double minorRadius);
  // A nested intersector one level deeper with this one's tolerance, unbounded mode and
  // self-intersection detection; everything else at its defaults.
  void configureNested(KvGeCurvePairIntersector& nested) const;
  // The pieces of curve 1 to decompose (segments or components from first to end, or the ones
  // a calling decomposition listed) and, when curve 0 splits into pieces too, for each of them
  // the pieces of curve 0 whose boxes come near it. False when there is no such list.
  bool pairPieces(int32_t first, int32_t end, std::vector<int32_t>& pieces1,
                  std::vector<std::vector<int32_t>>& near0) const;
  // Hands the nested intersector that meets curve 0 with piece k of curve 1 the pieces of curve
  // 0 that can meet it, or those this one was given.
  void passCandidates(KvGeCurvePairIntersector& nested, bool paired,
                      const std::vector<std::vector<int32_t>>& near0, size_t k) const;

  int32_t nestingLevel_ = 0;
  // Set on the nested intersector whose second curve is one segment of a polyline.
  bool polylineSegment_ = false;
  const KvGeCurve3d* curves_[2] = {nullptr, nullptr};
  KvGeRange ranges_[2] = {{1e100, -1e100}, {1e100, -1e100}};
  KvGeTolerance tolerance_{1e-10, 1e-10};
  bool unboundedMode_ = false;
  bool genericAlgorithm_ = true;
  bool analyticCases_ = true;
  bool analyticCasesValidation_ = false;
  bool extendedAlgorithm_ = false;
  bool solvedAnalytically_ = false;
  int64_t genericSteps_ = 0;
  bool recognizeInput_ = false;
  KvArray<KvGeCurvesIntersection> results_;
  KvGeVertexList* vertexList_ = nullptr;
  bool skipEndPointsFromResult_ = false;
  bool detectSelfIntersections_ = false;
  bool selfIntersecting_[2] = {false, false};
  bool widenRanges_ = false;
  bool estimateWidth_ = false;
  bool stopAtFirstIntersection_ = false;
  bool pieceBoxPruning_ = true;
  // Set on a nested intersector: of this curve (a polyline or composite) only the listed pieces
  // (segments, components) can meet the other one; the list belongs to the caller.
  const KvGeCurve3d* candidateCurve_ = nullptr;
  const std::vector<int32_t>* candidatePieces_ = nullptr;
};

// Gives every point result the spans around it over which the two curves stay within tolerance
// of each other; overlaps are left as they are.
void kvgeEstimateIntersectionWidths(KvArray<KvGeCurvesIntersection>& results,
                                    const KvGeCurve3d& curve0, const KvGeCurve3d& curve1,
                                    const KvGeRange& range0, const KvGeRange& range1,
                                    bool widen, const KvGeTolerance& tolerance,
                                    double paramTolerance);

#endif  // KV_GE_CURVE_PAIR_INTERSECTOR_H
