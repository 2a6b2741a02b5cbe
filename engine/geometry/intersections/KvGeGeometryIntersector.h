#ifndef KV_GE_GEOMETRY_INTERSECTOR_H
#define KV_GE_GEOMETRY_INTERSECTOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeCurveSurfaceGenericIntersector;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeSurface;

// Where a 3D curve meets a surface: isolated points and overlaps (curve ranges lying on the
// surface, each with its image in the surface's parameter space). The closed forms of lines and
// circles against planes, quadrics, tori and extrusions answer first; everything else goes to
// the subdivision engine over a finite problem whose border hits are found exactly first.
//
// Set up (curve, surface, tolerance, settings), run, read. The curve, surface, region and vertex
// list are not owned and must not change during run. The uv curves of overlaps stay owned by the
// intersector until it is destroyed or the caller releases them. One thread at a time.
class KvGeGeometryIntersector {
 public:
  KvGeGeometryIntersector();
  ~KvGeGeometryIntersector();
  KvGeGeometryIntersector(const KvGeGeometryIntersector&) = delete;
  KvGeGeometryIntersector& operator=(const KvGeGeometryIntersector&) = delete;

  // useGivenRange stores range as it stands; otherwise the curve's interval clipped to range,
  // open ends as -1e100 / 1e100 (a range missing the interval is stored empty).
  void setCurve(const KvGeCurve3d* curve, const KvGeRange& range, bool useGivenRange);
  // The ranges are clipped to the surface's envelope like the curve's; region (may be null) is
  // the face's trimming loops in uv.
  void setSurface(const KvGeSurface* surface, const KvGeRange& uRange, const KvGeRange& vRange,
                  const KvGeRegionInterface* region);
  void setTolerance(const KvGeTolerance& tolerance);
  void applySettings(const KvGeIntersectionSettings& settings);
  KvGeIntersectionSettings getSettings() const;
  void setVertexList(KvGeVertexList* list) { vertexList_ = list; }
  void setSkipEndPointsFromResult(bool on) { skipEndPointsFromResult_ = on; }
  void setWidthEstimation(bool estimate, bool widen) {
    estimateWidth_ = estimate;
    widenRanges_ = widen;
  }
  void setGenericAlgorithm(bool on) { genericAlgorithm_ = on; }
  void setAnalyticCases(bool on) { analyticCases_ = on; }
  void setRecognizeInput(bool on) { recognizeInput_ = on; }
  void setUnboundedMode(bool on) { unboundedMode_ = on; }
  void setZeroCurveLength(double length) { zeroCurveLength_ = length; }

  // True when the intersection is decided (zero or more results); false when no algorithm was
  // allowed to decide it or something failed (the results found so far stay). Never throws.
  bool run();
  const KvArray<KvGeCurveSurfaceIntersection>& results() const { return results_; }
  bool solvedAnalytically() const { return solvedAnalytically_; }

  // The caller takes the curve over; null is ignored.
  void releaseUvCurve(const KvGeCurve2d* curve);
  void releaseUvCurves();
  int32_t ownedUvCurveCount() const { return int32_t(ownedUvCurves_.size()); }

  const KvGeCurve3d* curve() const { return curve_; }
  const KvGeSurface* surface() const { return surface_; }
  const KvGeRange& curveRange() const { return curveRange_; }
  const KvGeRange& uRange() const { return uRange_; }
  const KvGeRange& vRange() const { return vRange_; }
  const KvGeTolerance& tolerance() const { return tolerance_; }

  // The recording services every case hands its findings to: parameters on both operands, the
  // distance, face and duplicate tests, and the uv curves of overlaps.
  void addPointResult(const KvGePoint3d& point);
  void addOverlapResult(const KvGeRange& range);

  // The closed-form cases; each answers true when it recorded the complete answer.
  bool dispatchAnalyticCases();
  bool intersectLinePlane();
  bool intersectLineSphere();
  bool intersectLineCylinder();
  bool intersectLineCone();
  bool intersectLineTorus();
  bool intersectLineExtrusion();
  bool intersectCirclePlane();
  bool intersectCircleSphere();
  bool intersectCircleCylinder();
  bool intersectCircleCone();
  bool intersectCircleTorus();

  // The subdivision path over a finite problem.
  // False when the problem could not be made finite (nothing was searched).
  bool runGeneric();

 private:
  bool intersect();
  bool solveAnalytically();
  void finishResults();
  // The line P + sD against the plane through origin with normal: an overlap over the whole
  // range, a point, or nothing.
  void lineAgainstPlane(const KvGePoint3d& origin, const KvGeVector3d& normal);
  // The part of an open line (range) near the surface's box u x v: 1.5 box diagonals about the
  // line's point nearest to the box's centre, within range; range itself for an open box.
  KvGeRange lineRangeNearSurface(const KvGeRange& range, const KvGeRange& u,
                                 const KvGeRange& v) const;
  // An arc against a sphere, cone or cylinder (its kind): the arc's plane cut with the quadric,
  // each section curve met with the arc.
  bool intersectCircleBySection(int32_t quadric);
  void appendOverlap(const KvGeRange& range, bool retryWithoutSameParam);

  const KvGeCurve3d* curve_ = nullptr;
  const KvGeSurface* surface_ = nullptr;
  KvGeRange curveRange_{1e100, -1e100};
  KvGeRange uRange_{1e100, -1e100};
  KvGeRange vRange_{1e100, -1e100};
  const KvGeRegionInterface* region_ = nullptr;
  KvGeTolerance tolerance_{1e-10, 1e-10};
  bool unboundedMode_ = false;
  double zeroCurveLength_ = -1.0;
  bool genericAlgorithm_ = true;
  bool analyticCases_ = true;
  bool analyticCasesValidation_ = false;
  bool solvedAnalytically_ = false;
  bool recognizeInput_ = false;
  bool widenRanges_ = false;
  bool estimateWidth_ = false;
  KvArray<KvGeCurveSurfaceIntersection> results_;
  // Classifies uv points against region_; bound to no region while region_ is null.
  std::unique_ptr<KvGeRegionIndicator> regionIndicator_;
  KvGeVertexList* vertexList_ = nullptr;
  bool skipEndPointsFromResult_ = false;
  std::vector<std::unique_ptr<KvGeCurve2d>> ownedUvCurves_;
};

// Gives every point result the curve range around it over which the curve stays within
// tolerance of the surface; overlaps are left as they are.
void kvgeEstimatePointWidths(KvArray<KvGeCurveSurfaceIntersection>& results,
                             const KvGeCurve3d& curve, const KvGeSurface& surface,
                             const KvGeRange& curveRange, const KvGeRange& uRange,
                             const KvGeRange& vRange, bool widen, const KvGeTolerance& tolerance,
                             double paramTolerance);

// One border hit of the generic path, remembered so that the same point found again (as an end,
// a corner and a boundary hit) is known to the engine once. Vertex ids are 1-based positions.
struct KvGeBoundaryHits {
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  KvArray<KvGePoint2d> uvs;
};
// True when the hit was recorded (and handed to the engine as a known point); vertexId receives
// the id of the first close hit, or of the new one.
bool kvgeRecordBoundaryHit(const KvGeCurve3d& curve, const KvGeSurface& surface,
                           const KvGePoint3d& point, double param, const KvGePoint2d& uv,
                           double tolP, KvGeCurveSurfaceGenericIntersector& engine,
                           KvGeBoundaryHits& hits, int32_t& vertexId);

#endif  // KV_GE_GEOMETRY_INTERSECTOR_H
