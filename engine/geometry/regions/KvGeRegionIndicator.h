#ifndef KV_GE_REGION_INDICATOR_H
#define KV_GE_REGION_INDICATOR_H

// The point-in-region test of the kernel: whether a point of a surface's parameter plane lies
// inside a region, outside it or on its boundary. The winding value sums the angles the loops'
// parameter curves sweep around the point; a point within the 2d tolerance (parameter space) or
// the 3d tolerance (model space, through the surface) of an edge lies on the boundary.

#include <cstdint>

#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeRegionProbe.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"

class KvGeCurve2d;
class KvGeRangeExtentsCache;
class KvGeCurvePiece;
class KvGeRegionInterface;
class KvGeSurface;
struct KvGeLoopHandle;

// Configured once, then classifies any number of points; every classification overwrites the
// query fields. The region, and the extents cache when one is set, are borrowed and must outlive
// the indicator's use. One thread at a time.
class KvGeRegionIndicator {
 public:
  static constexpr int32_t kInside = 0;
  static constexpr int32_t kOutside = 1;
  static constexpr int32_t kOnBoundary = 2;

  KvGeRegionIndicator() = default;

  void setRegion(const KvGeRegionInterface* region) {
    region_ = region;
    outerLoopRegion_ = nullptr;
  }
  const KvGeRegionInterface* region() const { return region_; }
  void setTolerance2d(double tolerance) { tolerance2d_ = tolerance; }
  double tolerance2d() const { return tolerance2d_; }
  // Its point value is the 3d tolerance; the 3d tests stay off while it is 0.
  void setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }
  const KvGeTolerance& tolerance() const { return tolerance_; }
  void setExtentsCache(KvGeRangeExtentsCache* cache) { extentsCache_ = cache; }

  // 0 inside, 1 outside, 2 on the boundary; recorded as "RegionIndicator" when the replay
  // recorder asks for it. nonOriented counts a winding of either sign as
  // inside. KvError eInvalidInput for a missing region, a negative or NaN tolerance, a point
  // that is not finite, a missing curve, or nonOriented on a region with the 3d algorithm;
  // eGeneralModelingFailure for an edge that cannot be subdivided near the point.
  int32_t classifyPoint(const KvGePoint2d& uv, bool nonOriented = false);
  // About +1 inside a positively oriented region, 0 outside.
  double windingValue(const KvGePoint2d& uv, bool& onBoundary);

  // The step test of one side of a crossing, h steps along the probe's curve: a step of 0 never
  // clears; a parameter outside the probe's interval always does; a point at the reference (the
  // crossing) or on the first curve (the iso-line) does not; otherwise it does when the second
  // curve (the other side) is the probed curve itself or missing, or its nearest point lies
  // farther than the probe's tolerance.
  static bool stepIsClear(const KvGeRegionProbe& probe, double h);

 private:
  struct Edge;

  int32_t classify(const KvGePoint2d& uv, bool nonOriented);

  double windingNumber(const KvGePoint2d& uv);
  double sumLoops();
  double integrateLoop(const KvGeLoopHandle& loop, int32_t edgeCount);
  double edgeAngle(const Edge& edge);
  double curveAngle(const KvGeCurve2d& curve, const KvGeRange& range);
  double pieceAngle(const KvGeCurvePiece& piece, const KvGePoint2d& a, const KvGePoint2d& b);

  KvGeExtents2d curveBox(const KvGeCurve2d& curve, const KvGeRange& range) const;
  // False only when no part of the curve over the range comes within the margin of the point,
  // by the boxes of the range and of its halves down to a few levels (from the extents cache,
  // so that the points of one region share them).
  bool mayComeNear(const KvGeCurve2d& curve, const KvGeRange& range, const KvGePoint2d& point,
                   double margin, int32_t levels) const;
  KvGeExtents2d pieceBox(const KvGeCurvePiece& piece) const;
  // Whether the box lies farther than the tolerances from the (shifted) point box.
  bool isFar(const KvGeExtents2d& box, const KvGeRange& u, const KvGeRange& v) const;
  double tol3() const { return tolerance_.equalPoint; }

  // The closest-crossing classification of a region with the 3d algorithm on a surface closed
  // in u or v, where a loop may wind around the closed direction and its winding says nothing:
  // iso-lines from the point to the nearest edge crossing, decided by the loop's orientation
  // there. 0 inside, 1 outside, 2 on the boundary.
  int32_t classifyPointInternal3d(const KvGePoint2d& uv);
  // Whether some loop alone encloses a region whose inner point it classifies as inside. The
  // answer depends on the region and t2 alone and is kept for the next query of the same pair.
  bool hasOuterLoop(double t2) const;
  bool findOuterLoop(double t2) const;

  const KvGeRegionInterface* region_ = nullptr;
  double tolerance2d_ = 0.0;
  KvGeTolerance tolerance_{0.0, 0.0};
  KvGeRangeExtentsCache* extentsCache_ = nullptr;
  const KvGeSurface* surface_ = nullptr;
  bool closedInU_ = false;
  bool closedInV_ = false;
  KvGePoint2d queryPoint_;
  KvGePoint3d queryPoint3d_;
  KvGeRange boxU_{1e100, -1e100};
  KvGeRange boxV_{1e100, -1e100};
  int32_t loopCount_ = 0;
  const KvGeCurve2d* currentCurve_ = nullptr;
  KvGePoint2d shiftedPoint_;
  KvGeRange shiftedU_{1e100, -1e100};
  KvGeRange shiftedV_{1e100, -1e100};
  bool onBoundary_ = false;
  int32_t piecesLeft_ = 0;
  mutable const KvGeRegionInterface* outerLoopRegion_ = nullptr;
  mutable double outerLoopT2_ = 0.0;
  mutable bool outerLoopAnswer_ = false;
};

// The step test of a probe as the classifier's 3d point classification names it.
inline bool kvgeProbeStepIsOff(const KvGeRegionProbe& probe, double step) {
  return KvGeRegionIndicator::stepIsClear(probe, step);
}

#endif  // KV_GE_REGION_INDICATOR_H
