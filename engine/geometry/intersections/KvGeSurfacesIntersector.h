#ifndef KV_GE_SURFACES_INTERSECTOR_H
#define KV_GE_SURFACES_INTERSECTOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacesIntersection.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeSurface;

// Where two surfaces meet, each restricted to a uv box and optionally to a face region: points,
// curves (with their parameter-space curves on both surfaces) and coincidence. The closed forms
// answer first: planes, spheres, cylinders, cones, coaxial revolutions and parallel extrusions,
// optionally after free-form surfaces were recognised as such; the rest is traced.
// Set up, run once, read; an object of one call on the caller's stack, one thread at a time.
//
// Result curves stay owned by the intersector until released: a caller that keeps a result's
// curve or uv curve past the intersector's life releases it first.
class KvGeSurfacesIntersector {
 public:
  KvGeSurfacesIntersector();
  ~KvGeSurfacesIntersector();
  KvGeSurfacesIntersector(const KvGeSurfacesIntersector&) = delete;
  KvGeSurfacesIntersector& operator=(const KvGeSurfacesIntersector&) = delete;

  // side is 0 or 1 (KvError eInvalidIndex otherwise). The stored box is the surface's envelope
  // clipped to the given ranges (a bound beyond 1e99 is open, stored as -1e100 / 1e100). The
  // surface and the region are borrowed and must outlive the run and the results' use.
  void setSurface(int32_t side, const KvGeSurface* surface, const KvGeRange& uRange,
                  const KvGeRange& vRange, const KvGeRegionInterface* region = nullptr);
  void setTolerance(const KvGeTolerance& tolerance);
  // Everything but zeroCurveLength, which has its own setter.
  void applySettings(const KvGeIntersectionSettings& settings);
  void getSettings(KvGeIntersectionSettings& settings) const;
  KvGeIntersectionSettings settings() const;
  void setZeroCurveLength(double length) { zeroCurveLength_ = length; }
  void setVertexList(KvGeVertexList* list) { vertexList_ = list; }
  void setSkipEndPointsFromResult(bool on) { skipEndPointsFromResult_ = on; }
  void setGenericAlgorithm(bool on) { genericAlgorithm_ = on; }
  void setAnalyticCases(bool on) { analyticCases_ = on; }
  void setUnboundedMode(bool on) { unboundedMode_ = on; }
  void setRecognizeInput(bool on) { recognizeInput_ = on; }
  void setUseGeometryCopies(bool on) { useGeometryCopies_ = on; }
  // The projection flags (KvGeProjectionFlags) the results' parameter curves are made with, 0
  // unless set. A caller that places each result curve by its own parametrisation asks for
  // kParametrize and can keep the parameter curves of a result it takes whole.
  void setParamCurveFlags(uint32_t flags) { paramCurveFlags_ = flags; }

  // True when the intersection is decided (zero or more results); false when no closed form
  // applied and the generic algorithm is off, when the traced fallback could not decide (a
  // failed boundary intersection, a seed search that gave up), for input that is not finite,
  // and for any failure (results found before it stay). Never throws.
  bool run();
  KvArray<KvGeSurfacesIntersection>& results() { return results_; }
  const KvArray<KvGeSurfacesIntersection>& results() const { return results_; }
  bool solvedAnalytically() const { return solvedAnalytically_; }

  // The caller takes the curve over: every occurrence leaves the owned list (null: nothing).
  void releaseCurve3d(const KvGeCurve3d* curve);
  void releaseCurve2d(const KvGeCurve2d* curve);
  // Empties both owned lists without deleting anything.
  void releaseCurves();

  const KvGeSurface* surface(int32_t side) const { return surfaces_[side & 1]; }
  const KvGeRange& uRange(int32_t side) const { return ranges_[side & 1][0]; }
  const KvGeRange& vRange(int32_t side) const { return ranges_[side & 1][1]; }
  const KvGeRegionInterface* region(int32_t side) const { return regions_[side & 1]; }
  const KvGeTolerance& tolerance() const { return tolerance_; }

  // The services the cases share.
  void swapSides();
  void addPointResult(const KvGePoint3d& point);
  // owns: the intersector takes the curve over (it deletes it when no result keeps it);
  // otherwise the caller keeps it and it must outlive the results. KvError
  // eGeneralModelingFailure when a piece cannot be projected onto a surface or leaves it.
  void addCurveResult(KvGeCurve3d* curve, const KvGeRange& range, bool owns);
  void addOverlapResult();
  void splitCurveForSide(int32_t side, const KvGeCurve3d& curve, const KvGeRange& range,
                         KvArray<KvGeRange>& pieces, KvArray<KvGePoint3d>& points);
  void finishResults();

  // The analytic stage and the closed-form cases; each case answers (true) or declines (false).
  bool solveAnalytically();
  bool dispatchAnalyticCases();
  bool intersectPlanes();
  bool intersectPlanesGiven(const KvGePoint3d& origin0, const KvGePoint3d& origin1,
                            const KvGeVector3d& normal0, const KvGeVector3d& normal1);
  bool intersectSpheres();
  bool intersectPlaneSphere();
  bool intersectPlaneCylinder();
  bool intersectCylinders();
  bool intersectCylinderSphere();
  bool intersectConeSphere();
  bool intersectRevolutions();
  bool intersectRevolutionExtrusion();
  bool intersectExtrusions();
  // The traced fallback: boundary hits and inner seeds traced into curves. KvError
  // eGeneralModelingFailure when a boundary intersection fails or the seed search gives up.
  void runGeneric();

 private:
  bool intersect();
  // Both sides set, with finite, sane boxes and tolerance; KvError eInvalidInput otherwise.
  void checkInput() const;
  // The curve over the span adopted or copied, projected on both surfaces, appended.
  void appendCurvePiece(KvGeCurve3d* curve, const KvGeRange& span,
                        std::unique_ptr<KvGeCurve3d>& given, bool& adopted, bool& firstRecorded);
  void bindRegion(int32_t side);
  // An open curve range cut to where the side's face can hold the curve: a line to the box of
  // a bounded face; on any other open face but a plane, to within 1e6 of the parameter origin.
  // Empty when the line misses the face's box.
  KvGeRange trimOpenRange(int32_t side, const KvGeCurve3d& curve, const KvGeRange& range) const;
  // Coincident surfaces: whether an inner point of face 0 lies inside face 1.
  bool facesShareInterior();

  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  // [side][u, v]
  KvGeRange ranges_[2][2] = {{{1e100, -1e100}, {1e100, -1e100}},
                             {{1e100, -1e100}, {1e100, -1e100}}};
  const KvGeRegionInterface* regions_[2] = {nullptr, nullptr};
  KvGeTolerance tolerance_{1e-10, 1e-10};
  bool unboundedMode_ = false;
  double zeroCurveLength_ = -1.0;
  bool genericAlgorithm_ = true;
  bool analyticCases_ = true;
  bool analyticCasesValidation_ = false;
  bool solvedAnalytically_ = false;
  bool recognizeInput_ = false;
  bool useGeometryCopies_ = false;
  uint32_t paramCurveFlags_ = 0;
  KvArray<KvGeSurfacesIntersection> results_;
  // Held by pointer so that swapping sides exchanges them whole.
  std::unique_ptr<KvGeRegionIndicator> regionIndicators_[2];
  KvGeVertexList* vertexList_ = nullptr;
  bool skipEndPointsFromResult_ = false;
  std::vector<std::unique_ptr<KvGeCurve3d>> ownedCurves3d_;
  std::vector<std::unique_ptr<KvGeCurve2d>> ownedCurves2d_;
};

// Appends the points where the curve over range meets the surface over its envelope and the
// region (point results only, not overlaps), each unless a point of the array lies closer than
// tolerance.equalPoint. False when the curve/surface intersector could not decide.
bool kvgeCollectCurveSurfaceHits(const KvGeTolerance& tolerance, KvArray<KvGePoint3d>& points,
                                 const KvGeCurve3d& curve, const KvGeRange& range,
                                 const KvGeSurface& surface, const KvGeRegionInterface* region);
// Appends point unless an element lies at a distance below distance.
void kvgeAppendDistinctPoint(const KvGePoint3d& point, double distance,
                             KvArray<KvGePoint3d>& points);

#endif  // KV_GE_SURFACES_INTERSECTOR_H
