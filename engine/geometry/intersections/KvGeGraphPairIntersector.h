#ifndef KV_GE_GRAPH_PAIR_INTERSECTOR_H
#define KV_GE_GRAPH_PAIR_INTERSECTOR_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeGraphElement;
class KvGeIntersectionGraph;
class KvGeRegionInterface;
class KvGeSurface;

// Intersects one pair of topology elements of two bodies (edge with edge, edge with face, face
// with face) for the modeller's intersection graph. Points that the graph knows already near
// the pair are reused instead of made again, new intersection curves are cut at known points
// and left out where a known curve covers them, and the ends of new curves are hooked onto the
// points they reach. The elements the run creates are reported in creation order; the caller
// adds them to the graph.
//
// Set up (tolerance, side 0, side 1, graph), run once, read. A mixed pair has its curve on side
// 0. Geometry, regions and the graph are borrowed and must outlive the run. Errors of the graph,
// of the geometry and of the sub-intersectors pass through (among them KvError
// eGeneralModelingFailure "Too many params" for a known point with more parameter sets on a
// side than its topology can hold).
class KvGeGraphPairIntersector {
 public:
  KvGeGraphPairIntersector();
  ~KvGeGraphPairIntersector();
  KvGeGraphPairIntersector(const KvGeGraphPairIntersector&) = delete;
  KvGeGraphPairIntersector& operator=(const KvGeGraphPairIntersector&) = delete;

  // The point value (tol) decides every distance test; the pair goes on to the sub-intersectors.
  void setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }
  // side 0 or 1 (KvError eInvalidIndex otherwise). Clears the side's region.
  void setCurveElement(int32_t side, const KvGeCurve3d* curve, const KvGeRange& range);
  // An unbounded side of an interval is stored as -1e100 / 1e100.
  void setSurfaceElement(int32_t side, const KvGeSurface* surface, const KvGeParamInterval& uRange,
                         const KvGeParamInterval& vRange, const KvGeRegionInterface* region);
  // The known elements are shared, not copied.
  void setGraph(KvGeIntersectionGraph* graph, const KvArray<KvGeGraphElement*>& known);

  // Curve/curve, curve/surface or surface/surface by the two sides; true when the pair was
  // decided (an empty range meets nothing). False, having created nothing, when the pair cannot
  // be intersected: no graph, a missing side, a face first and a curve second, a surface side
  // without a face region, a tolerance or range that is not a finite number (or beyond 1e100),
  // or geometry that evaluates outside 1e100 over its ranges. A curve piece on a face that
  // cannot be projected into the face's parameters raises KvError eGeneralModelingFailure
  // rather than leave a curve element without its parameter curve.
  bool run();
  // Shares the created elements.
  void getResults(KvArray<KvGeGraphElement*>& results) const { results = results_; }
  const KvArray<KvGeGraphElement*>& results() const { return results_; }
  // Appends an element made outside the run to the results, where the later steps (the end
  // matching and the joining of free curve ends) treat it like one of the run's own.
  void addResult(KvGeGraphElement* element) { results_.append(element); }

  const KvGeTolerance& tolerance() const { return tolerance_; }

  // The nearest point element within reach of p: a known one within tol + its tolerance +
  // extra, one made by this run within tol; the first in walking order (known, then results)
  // among equal distances. Null when none is within reach.
  KvGeGraphElement* findNearbyPoint(const KvGePoint3d& p, double extra, bool searchKnown,
                                    bool searchResults) const;
  // The pieces of the curve over interval between the known points it passes, leaving out the
  // stretches known curves cover and the pieces no longer than tol.
  KvArray<KvGeRange> splitAtKnownPoints(const KvGeCurve3d& curve, const KvGeRange& interval) const;
  // Sets each end of the curve element that lies on a point element (known or made by this
  // run) to that point and registers the curve there.
  void attachCurveEnds(KvGeGraphElement* curve);

  // The three cases (public for their tests; run calls them).
  void intersectCurves();
  void intersectCurvesGeneric();
  void intersectCurveSurface();
  void intersectCurveSurfaceGeneric();
  void intersectSurfaces();
  void traceSurfaces();
  // Joins the open ends of the curves made by this run that meet in twos or fours.
  void mergeFreeCurveEnds();
  // True when the faces lie on each other (a surface element is then made, unless one is known
  // already).
  bool detectCoincidentFaces();
  // The uv point on face 0 at which a known curve element is probed (on its first coedge there;
  // KvError eInvalidInput when that coedge has no parameter curve).
  KvGePoint2d edgeProbePoint(const KvGeGraphElement* curve) const;
  // At uv on side's surface: 0 when the other surface does not pass through that point, -1 when
  // the normals there point apart, +1 when they agree.
  int32_t compareNormals(int32_t side, const KvGePoint2d& uv) const;

 private:
  bool inputIsSane() const;
  KvGeGraphElement* newPoint(const KvGePoint3d& position, const KvGePoint2d* params0,
                             const KvGePoint2d* params1, double tolerance);
  // Every known curve element added to a new surface element, which joins the results.
  void makeSurfaceElement();

  KvGeTolerance tolerance_{1e-10, 1e-10};
  KvGeIntersectionGraph* graph_ = nullptr;
  KvArray<KvGeGraphElement*> known_;
  KvArray<KvGeGraphElement*> results_;
  // One of the two is set per side.
  const KvGeCurve3d* curves_[2] = {nullptr, nullptr};
  const KvGeSurface* surfaces_[2] = {nullptr, nullptr};
  // [side][0] the curve range or the u range, [side][1] the v range.
  KvGeRange range_[2][2] = {{{1e100, -1e100}, {1e100, -1e100}}, {{1e100, -1e100}, {1e100, -1e100}}};
  const KvGeRegionInterface* region_[2] = {nullptr, nullptr};
};

#endif  // KV_GE_GRAPH_PAIR_INTERSECTOR_H
