// The clipping workspace: an ordered list of clip shapes (half-spaces and polygon prisms) that
// line-like geometry and polygon chains are clipped against all at once. Line-like geometry is
// clipped in parameter space: the space keeps intervals of positions (segment index, parameter)
// along the source and every shape narrows them by the crossings it finds; the caller evaluates
// the points of the surviving pieces. Polygons are clipped as chains of vertices that each shape
// replaces by the pieces it keeps. A shape marked as cutting, with cutting switched on, moves
// what it removes from a line-like source into a second, cut list, which the other shapes still
// clip. Shapes are evaluated in the order they were attached.
#ifndef EX_CLIP_SPACE_H
#define EX_CLIP_SPACE_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ExClipChainGeometry.h"
#include "ExClipContext.h"
#include "ExClipLogger.h"
#include "ExClipSectionCollector.h"
#include "ExClipTolerance.h"
#include "KvGeExtents3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvStreamBuf;

namespace ExClip {

class ClipSpace;
class PolyClip;
struct PolyClipInput;


struct ClipCounters {
  int32_t inside = 0;
  int32_t outside = 0;
  int32_t split = 0;
};

// A polygon boundary: its vertices and the direction it is swept along without bound.
struct PolygonDefinition {
  int32_t count = 0;
  const KvGePoint3d* points = nullptr;
  KvGeVector3d extrusion{0, 0, 1};
};

// A rectangle swept along a direction without bound, and the range of depths along it that the
// shapes tested so far leave (depth: (point - centre)·direction). Shapes narrow the range in
// turn; visible turns false once nothing of the sweep can be kept.
struct SweptRectangle {
  KvGePoint3d centre;
  KvGeVector3d direction{0, 0, 1};
  KvGeVector3d halfAxisU{1, 0, 0};
  KvGeVector3d halfAxisV{0, 1, 0};
  bool visible = true;
  bool hasNear = false;
  bool hasFar = false;
  double nearDepth = 0.0;
  double farDepth = 0.0;
};
// centre - u - v, centre - u + v, centre + u + v, centre + u - v.
void rectangleCorners(const SweptRectangle& rectangle, KvGePoint3d corners[4]);

class ClipShape {
 public:
  static constexpr uint32_t kEnabled = 0x1;
  static constexpr uint32_t kAttached = 0x2;
  static constexpr uint32_t kSectioning = 0x4;
  static constexpr uint32_t kCutting = 0x8;

  explicit ClipShape(ClipSpace* owner) : owner_(owner) {}
  ClipShape(const ClipShape&) = delete;
  ClipShape& operator=(const ClipShape&) = delete;
  virtual ~ClipShape() = default;

  virtual void setTolerance(const ToleranceSetting* setting, const ToleranceSetting* polygon);
  virtual bool checkPoint(const KvGePoint3d& p) const = 0;
  // For each point whose state is neither 0 nor the mark, the state becomes the mark when the
  // point is outside; answers the OR of (1 << state) over all points.
  virtual uint8_t checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* states,
                              uint8_t mark) const = 0;
  // 1 inside, 0 outside, -1 crossing (or, when not precise, undetermined).
  virtual int checkExtents(const KvGeExtents3d& extents, bool precise) const = 0;
  virtual int checkSphere(const Sphere& sphere, bool precise) const = 0;
  virtual int checkOrientedBox(const OrientedBox& box, bool precise) const = 0;
  // Narrows the sweep to what the shape can keep of it; false when it keeps nothing, and the
  // test stops.
  virtual bool checkPrism(SweptRectangle& rectangle) const = 0;
  // Each records the crossings inside the interval (null: everywhere) and answers whether the
  // source starts inside.
  virtual bool clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction,
                         ClipParamList& crossings, const ClipInterval* interval) = 0;
  virtual bool clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction,
                       ClipParamList& crossings, const ClipInterval* interval) = 0;
  virtual bool clipPolyline(int32_t segments, const KvGePoint3d* points, ClipParamList& crossings,
                            const ClipInterval* range) = 0;
  // Positions on a curve are (0, the curve's parameter).
  virtual bool clipCurve(const ClipCurveRef& curve, ClipParamList& crossings,
                         const ClipInterval* interval) = 0;
  // Moves what the shape keeps of the input chains into the output; what stays in the input is
  // the caller's to discard.
  virtual void clipPolygons(ClipChainList& input, ClipChainList& output,
                            ClipCounters& counters) = 0;

  ClipSpace* owner() const { return owner_; }
  uint32_t flags() const { return flags_; }
  double tolerance() const { return tolerance_; }
  bool isEnabled() const { return (flags_ & kEnabled) != 0; }
  bool isCutting() const { return (flags_ & kCutting) != 0; }
  bool isSectioning() const { return (flags_ & kSectioning) != 0; }

  // Section outlines: switched on with a merge tolerance setting (null: {1e-10, 0}).
  void setCollecting(bool on, const ToleranceSetting* setting = nullptr);
  // Whether chains handed to collectSectionChains are taken (see ClipSpace::collectSections).
  void setKeepCollecting(bool on) { keepCollecting_ = on; }
  void collectSectionChains(const ClipChainList& chains) {
    if (isSectioning() && keepCollecting_) section_.collectSectionChains(chains);
  }
  // Joins the collected edges into outlines in the shape's own surface (the plane); a prism
  // has no such surface and prepares nothing.
  virtual void prepareSections() {}
  void emitSectionPolygons(ClipChainList& output);
  void emitSectionPolylines(ClipSectionChainList& output);
  void resetSections(bool clearAll) { section_.resetSections(clearAll); }
  const SectionCollector& sectionCollector() const { return section_; }
  // The shape after this one in its space's list (null at the end).
  ClipShape* nextShape() const { return next_; }
  // Gives back what the shape keeps of its space's pools from call to call. The space calls it
  // while it lives: before it detaches the shape, resets its pools or goes.
  virtual void releaseKeptRecords() {}
  const ToleranceSetting& sectionToleranceSetting() const { return sectionToleranceSetting_; }
  const ToleranceSetting& toleranceSetting() const { return toleranceSetting_; }

 protected:
  friend class ClipSpace;
  // Inserts a crossing by scanning from both ends at once; it gains one reference.
  static void insertCrossing(ClipParamList& list, ClipParam* crossing);

  ClipSpace* owner_;
  double tolerance_ = 1e-20;
  ToleranceSetting toleranceSetting_;
  ToleranceSetting sectionToleranceSetting_;
  uint32_t flags_ = kEnabled;
  int32_t ordinal_ = 0;
  bool keepCollecting_ = true;
  SectionCollector section_;
  ClipShape* next_ = nullptr;
  ClipShape* prev_ = nullptr;
};

// The half-space shape: keeps the side into which the normal points.
class ClipPlane : public ClipShape {
 public:
  explicit ClipPlane(ClipSpace* owner) : ClipShape(owner) {}
  void setPlane(const ShapePlane& plane);
  const ShapePlane& plane() const { return plane_; }
  void updateTolerance();

  bool checkPoint(const KvGePoint3d& p) const override;
  uint8_t checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* states,
                      uint8_t mark) const override;
  int checkExtents(const KvGeExtents3d& extents, bool precise) const override;
  int checkSphere(const Sphere& sphere, bool precise) const override;
  int checkOrientedBox(const OrientedBox& box, bool precise) const override;
  bool checkPrism(SweptRectangle& rectangle) const override;
  bool clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipParamList& crossings,
                 const ClipInterval* interval) override;
  bool clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipParamList& crossings,
               const ClipInterval* interval) override;
  bool clipPolyline(int32_t segments, const KvGePoint3d* points, ClipParamList& crossings,
                    const ClipInterval* range) override;
  bool clipCurve(const ClipCurveRef& curve, ClipParamList& crossings,
                 const ClipInterval* interval) override;
  void clipPolygons(ClipChainList& input, ClipChainList& output, ClipCounters& counters) override;
  void prepareSections() override;

 private:
  ShapePlane plane_;
};

// The prism shape: keeps the inside of a polygon (one or more contours, even-odd) swept along
// its extrusion without bound, or when inverted everything outside it. One shape holds all the
// contours of its polygon, rather than a chain of one shape per contour: they share one frame,
// one set of bounds and one tolerance block, which a chain would copy into every contour; the
// first contour's mode alone decides inversion, later contours make holes and islands by
// even-odd.
class ClipPoly : public ClipShape {
 public:
  static constexpr uint32_t kInverted = 0x10;
  static constexpr uint32_t kWorldAligned = 0x20;

  explicit ClipPoly(ClipSpace* owner);
  ~ClipPoly() override;
  // Mode 1 builds an inverted contour. The first call builds the head contour and its frame; a
  // further call adds a contour in the same frame. False (nothing changed) for fewer than three
  // distinct vertices or a coordinate that is not finite.
  bool setPolygon(const PolygonDefinition& definition, int32_t mode);
  // The first setting derives the spatial tolerances, the second (null: {1e-10, 0}) those of the
  // tests in the shape's own plane; both take effect at the next setPolygon.
  void setTolerance(const ToleranceSetting* setting, const ToleranceSetting* polygon) override;
  const ToleranceSetting& polygonToleranceSetting() const { return polygonToleranceSetting_; }
  // Derived from the polygon setting and the largest absolute planar bound (factor 10).
  const ToleranceBlock& planarToleranceBlock() const { return planarToleranceBlock_; }
  int32_t contourCount() const { return static_cast<int32_t>(contours_.size()); }
  // The points of one contour in the shape's own frame (see toWorld); none past the contours.
  void contourPoints(int32_t contour, std::vector<KvGePoint2d>& points) const;
  bool isInverted() const { return (flags_ & kInverted) != 0; }
  // The contours lie in a plane of constant z and are swept along z: local axes are the world's.
  bool isWorldAligned() const { return (flags_ & kWorldAligned) != 0; }
  // Whether what the shape keeps is convex: one contour that never turns back, not inverted.
  // Only then does a segment whose ends it keeps lie wholly in it.
  bool keepsConvexRegion() const { return convex_; }

  // 1 inside, 0 outside, -1 on the boundary, in local coordinates (x, y).
  int pointInContours(double x, double y) const;
  KvGePoint3d toLocal(const KvGePoint3d& p) const;
  // The direction the shape is swept along (unit).
  const KvGeVector3d& sweepAxis() const { return zAxis_; }
  // The sweep of the contours' bounding rectangle along the axis, with an open depth range.
  SweptRectangle sweptRectangle() const;
  KvGePoint3d toWorld(double x, double y, double z) const;

  bool checkPoint(const KvGePoint3d& p) const override;
  uint8_t checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* states,
                      uint8_t mark) const override;
  int checkExtents(const KvGeExtents3d& extents, bool precise) const override;
  int checkSphere(const Sphere& sphere, bool precise) const override;
  int checkOrientedBox(const OrientedBox& box, bool precise) const override;
  bool checkPrism(SweptRectangle& rectangle) const override;
  bool clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipParamList& crossings,
                 const ClipInterval* interval) override;
  bool clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipParamList& crossings,
               const ClipInterval* interval) override;
  bool clipPolyline(int32_t segments, const KvGePoint3d* points, ClipParamList& crossings,
                    const ClipInterval* range) override;
  bool clipCurve(const ClipCurveRef& curve, ClipParamList& crossings,
                 const ClipInterval* interval) override;
  void clipPolygons(ClipChainList& input, ClipChainList& output, ClipCounters& counters) override;

  // Which way polygon chains are clipped: by the shape's kind (the side planes of a convex
  // prism, the scanline clipper otherwise), or always by the scanline clipper, against which the
  // other ways are measured.
  enum class PathChoice { kAutomatic, kScanline };
  void setPathChoice(PathChoice choice) { pathChoice_ = choice; }
  // How many runs were cut against the contours by the scanline clipper so far.
  int64_t scanlineRunCount() const { return scanlineRuns_; }
  // How many times the contours were loaded into the scanline clipper as its clip paths. They
  // are kept from call to call (in records of the space's pools) until the contours change, the
  // space resets its pools or the shape leaves the space.
  int64_t clipPathBuildCount() const { return clipPathBuilds_; }
  void releaseKeptRecords() override { dropClipPaths(); }

 private:
  struct Point2 {
    double x, y;
  };
  // Parameters in [lo, hi] at which the projected segment a→b meets a contour edge.
  void edgeParameters(const Point2& a, const Point2& b, double lo, double hi,
                      std::vector<double>& out) const;
  bool insideLocal(double x, double y) const;
  // The pieces of the projected line a + p (b - a), p in [lo, hi], as crossings; answers the
  // state at lo.
  bool lineCrossings(const Point2& a, const Point2& b, double lo, double hi,
                     std::vector<std::pair<double, bool>>& out) const;

  // Cuts a run of chains lying in a plane along the sweep (normal n, through p0, in local
  // coordinates) into what the prism keeps. False when the run has no extent along its line or
  // the sweep, which the caller settles by a vertex.
  bool clipUprightRun(ClipChain* first, ClipChain* runEnd, ClipChainList& input,
                      ClipChainList& output, ClipCounters& counters, const KvGeVector3d& n,
                      const KvGePoint3d& p0);
  // Whether the shape is one contour that turns one way throughout, whichever way it runs and
  // whether or not the shape is inverted. Kept by setPolygon.
  bool convexContours() const;
  // The box (its eight corners in local coordinates) against the side planes of a convex
  // outline: 1 inside, 0 outside, -1 crossing (0 and 1 swapped for an inverted shape).
  int convexExtentsTest(const KvGePoint3d (&corners)[8]) const;
  // The same for an oriented box (its eight corners in local coordinates, numbered as
  // boxCorners numbers them) or a sphere (its centre alone, with its radius), exact: a solid
  // that meets a side's line only beyond the side's ends is not crossing there.
  int convexSolidTest(std::span<const KvGePoint3d> corners, double radius) const;
  // The planes through the sides of the head contour, each keeping the side the contour lies on.
  void sidePlanes(std::vector<ShapePlane>& planes) const;
  void clipConvex(ClipChainList& input, ClipChainList& output, ClipCounters& counters);
  void clipGeneral(ClipChainList& input, ClipChainList& output, ClipCounters& counters);
  // Whether no contour crosses or touches itself or another one. Kept by setPolygon.
  bool simpleContours() const;
  double simpleTolerance() const;
  static double pointSegmentDistance(const Point2& p, const Point2& a, const Point2& b);
  static bool segmentsClose(const Point2& a, const Point2& b, const Point2& c, const Point2& d,
                            double e);
  // Whether two edges of the run (not neighbours in one chain) cross each other properly, away
  // from their ends by more than e; touching edges and shared vertices do not count.
  static bool runCrossesItself(const ClipChainList& run, double e);
  // The simple shape's path: each run of the input through clipRunSimple, the runs it declines
  // through clipGeneral.
  void clipSimpleRuns(ClipChainList& input, ClipChainList& output, ClipCounters& counters);
  // Cuts one run by a simple shape, walking the run's chains and the contours' work chains
  // between their crossings, coincident crossings joined to each other. False, with nothing
  // changed, when the run is seen edge-on, crosses itself or another of its chains, or is so
  // large against the contours that the walk would cost more than the scanline clipper; the
  // general path then takes it.
  bool clipRunSimple(ClipChain* first, ClipChain* runEnd, ClipChainList& input,
                     ClipChainList& output, ClipCounters& counters);
  // Gives a vertex lying over the run (all in local coordinates) the run's height and vertex
  // data at its place; x and y stay. Answers whether the vertex lies on the run. The run's
  // chains are crossed by a plane through the vertex and come back as they were.
  bool interpolateFromRun(ClipVertex& vertex, const KvGePoint3d& toward, ClipChainList& run);

 public:
  // The contour as a closed chain in local coordinates (z 0), each vertex carrying an edge
  // record marked as a polygon edge; a hole of what the shape keeps (inverted shape, or a
  // contour inside an odd number of the others) carries the continuation flag and turns
  // against the local axis, the others about it. Built on first use and kept until the
  // contours change; its records come from the shape's own pools, so it stays sound across a
  // reset of the space's pools and after the space is gone.
  ClipChain* contourChain(size_t contour);
  // The side nearest to a local point (x, y): among the sides whose span, widened by the
  // clamped tolerance at both ends, holds the point's projection, the one with the smallest
  // distance to its line (the first on ties), with the position along it in units of its
  // length (snapped to 0 or 1 within the clamped tolerance); else the nearest corner,
  // position 0. side is the side's start vertex in the contour's work chain.
  struct NearestEdge {
    int32_t contour = -1;
    ClipVertex* side = nullptr;
    double position = 0.0;
  };
  NearestEdge nearestContourEdge(const KvGePoint3d& point);
  // Walks the edges of the closed chain (local coordinates, the closing edge last), the state
  // carried from edge to edge, and inserts each change of state as a crossing record from the
  // context's run-crossing pool, numbering the edges from firstEdge on; a state that differs
  // after the closing edge from the start gets one more crossing at the first vertex. Sets the
  // chain's flag 0x400 when no edge lies wholly outside, clears it otherwise. The records go
  // back to their pool when the list is cleared.
  void collectCrossings(ClipChain& chain, int32_t firstEdge, ClipRunCrossingList& crossings);
  // The chains of the run (first up to runEnd) copied into local coordinates, without crossing
  // vertices, each vertex keeping its data.
  void localRunCopy(ClipChain* first, ClipChain* runEnd, ClipChainList& copy) const;
  // Joins the crossings inserted into the work chain at one place: from the inserted vertex
  // first, the following inserted vertices whose keys lie within the bound of its key (the
  // bound doubled while the group is odd, four bounds at most; a group still odd leaves its last
  // member out). Ordered along the line through them, the members pair up: the pair's chain
  // vertices become each other's partners with the pair mark 0x100, and its two contour
  // vertices leave the work chain. Answers the vertex at which the walk along the work chain
  // goes on.
  ClipVertex* mergeCoincident(double bound, ClipVertex* first, ClipChain& work);
  // Takes the inserted crossing vertices out of the work chain and the run's marks off the rest.
  void removeInsertedVertices(ClipChain& work);
  void releaseWorkChains();
  // Whether the work chains hold nothing of a clip run: no inserted vertex, no run mark.
  bool workChainsAtRest() const;

 private:
  // Takes what a clip run left in the work chains out again, however the run ended.
  void restWorkChains();
  // The contours into the clipper as clip paths: those kept from an earlier call when the
  // space's pools still hold them, else loaded anew.
  void loadClipPaths(PolyClip& clip);
  // The clip paths out of the clipper into the shape's keeping.
  void keepClipPaths(PolyClip& clip);
  void dropClipPaths();

  std::vector<std::vector<Point2>> contours_;
  bool convex_ = false;
  bool convexOutline_ = false;
  bool simple_ = false;
  KvGePoint3d origin_;
  KvGeVector3d xAxis_{1, 0, 0}, yAxis_{0, 1, 0}, zAxis_{0, 0, 1};
  double minX_ = 1e20, minY_ = 1e20, maxX_ = -1e20, maxY_ = -1e20;
  ToleranceBlock toleranceBlock_;
  ToleranceBlock planarToleranceBlock_;
  ToleranceSetting polygonToleranceSetting_;
  PathChoice pathChoice_ = PathChoice::kAutomatic;
  int64_t scanlineRuns_ = 0;
  // The work chains' own records: the shape may outlive its space, and the space clears its
  // pools on reset while the shape is kept. Declared before the chains, which go first.
  ChainLoader<ClipVertex> workVertexPool_{64};
  ChainLoader<ClipCrossing> workEdgePool_{64};
  ChainLoader<ClipChain> workChainPool_{0};
  std::vector<ClipChain*> workChains_;
  // The contours as the scanline clipper's clip paths, detached from it between calls. Their
  // records are the space's and refer to the space's records only, so that a shape deleted
  // while it keeps them leaves nothing behind that its space's reset would reach into.
  std::unique_ptr<PolyClipInput> clipPathCache_;
  uint64_t clipPathGeneration_ = 0;
  int64_t clipPathBuilds_ = 0;
};

class ClipSpace : public ClipContext {
 public:
  static constexpr uint32_t kEnabledSpace = 0x1;
  static constexpr uint32_t kActiveShapes = 0x2;
  static constexpr uint32_t kSectioningOn = 0x4;
  static constexpr uint32_t kCuttingOn = 0x8;

  ClipSpace();
  ~ClipSpace() override;
  PolyClip* polyClip() override { return polyClip_.get(); }

  void reset(bool deleteShapes);
  void attachShape(ClipShape* shape);
  void detachShape(ClipShape* shape, bool deleteShape);
  void enableShape(ClipShape* shape);
  void disableShape(ClipShape* shape);
  void setShapeTolerance(ClipShape* shape, const ToleranceSetting& setting,
                         const ToleranceSetting* second = nullptr);
  void setShapeCutting(ClipShape* shape, bool cutting);
  // Switches the shape's section collecting; the setting (null: the default) becomes its
  // section tolerance.
  void setShapeSectioning(ClipShape* shape, bool on, const ToleranceSetting* setting = nullptr);
  ClipPlane* createPlane();
  void setPlane(ClipPlane* plane, const ShapePlane& record,
                const ToleranceSetting* setting = nullptr);
  ClipPoly* createPoly();
  bool setPoly(ClipPoly* poly, const PolygonDefinition& definition, int32_t mode);
  void setSectioning(bool on);
  void setCutting(bool on);
  // Gathers the section outlines of the sectioning shapes, each clipped by the enabled shapes
  // after it: closed ones into the polygon list (outers each followed by their holes), open ones
  // into the chain list with the parts that survive as their intervals. Without rebuild nothing
  // is gathered; afterwards the shapes go on collecting unless rebuild was asked without
  // keepCollecting.
  void collectSections(bool rebuild, ClipChainList& polygons, ClipSectionChainList& chains,
                       bool closedWanted, bool openWanted, bool keepCollecting);
  uint32_t flags() const { return flags_; }
  ClipShape* firstShape() const { return first_; }

  // Line-like clipping. The in-list is seeded with the whole source when empty; the answer is
  // whether pieces were made. An empty in-list afterwards means nothing is visible.
  bool clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipIntervalList& in,
                 ClipIntervalList* cut = nullptr);
  bool clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction, ClipIntervalList& in,
               ClipIntervalList* cut = nullptr);
  bool clipPolyline(int32_t segments, const KvGePoint3d* points, ClipIntervalList& in,
                    ClipIntervalList* cut = nullptr);
  // A line, circular or elliptical arc or a spline in its own parameter space (positions
  // (0, t)). False
  // with the in-list untouched for a kind that is not clipped so (see curveKind). With the seam
  // joined, a closed curve's pieces at both ends of its range become one piece running across
  // the seam (its end parameter lies beyond the range by one period).
  bool clipCurve(const KvGeCurve3d& curve, ClipIntervalList& in, ClipIntervalList* cut = nullptr,
                 bool joinSeam = true);
  // The clipping kind of the curve (kCurveLinear, kCurveCircArc, kCurveEllipArc, kCurveNurb),
  // or -1 for a curve that is not clipped in its own parameter space.
  static int32_t curveKind(const KvGeCurve3d& curve) { return ExClip::curveKind(curve); }
  static bool isCurveSupported(const KvGeCurve3d& curve) { return curveKind(curve) >= 0; }
  // The curve of one surviving piece (the caller owns it; deleteCurvePiece frees it), or null
  // for a kind that is not clipped in parameter space or a piece without both ends on a bounded
  // curve. A line's piece open at one end is a ray running into the kept part, and one open at
  // both ends the whole line.
  static KvGeCurve3d* makeCurvePiece(const KvGeCurve3d& curve, const ClipInterval& piece);
  static void deleteCurvePiece(KvGeCurve3d* piece);
  // One contour of an outer and its holes, joined by bridges, and the bridges taken apart
  // again into outers each followed by their holes (the tolerance's point value decides).
  bool bridgeHoles(ClipChainList& list, const KvGeTolerance& tolerance);
  bool splitAtBridges(ClipChainList& list, const KvGeTolerance& tolerance);
  // Merges planar contours that may overlap or cross themselves into outers, each followed by
  // its holes, in their common plane: mode 0 by the even-odd rule over all of them, mode 1 in
  // list order, each contour united with what came before when it is of the first contour's
  // kind (outer or hole) and taken away from it when not. Rewrites the list; false with the list
  // untouched when it is empty or the contours' normals cancel.
  static constexpr int32_t kNormalizeEvenOdd = 0;
  static constexpr int32_t kNormalizeSequential = 1;
  bool normalizePolygons(ClipChainList& list, int32_t mode, bool copyAttributes,
                         const KvGeVector3d* normal = nullptr,
                         const KvGeTolerance* tolerance = nullptr);
  // Rewrites the list in place; true when the set changed. With a cut list and cutting on,
  // what the cutting shapes remove of each polygon is united per polygon into the cut list
  // (each cut chain names its polygon through its source record), and the other shapes clip it
  // too.
  bool clipPolygons(ClipChainList& list, ClipChainList* cut = nullptr);

  // 0 clipped, 1 visible, 2 visible only as cut geometry.
  int checkPoint(const KvGePoint3d& p, bool allowCut);
  // 0 none visible, 1 all, 2 all in the cut part, -1 mixed. Points alone: a segment between
  // two visible points may still leave a region that is not convex (keepsConvexRegion).
  int checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* results, bool allowCut);
  // Whether every enabled shape keeps a convex region, so that what keeps all its vertices is
  // kept whole.
  bool keepsConvexRegion() const;
  // 1 inside, 0 outside, 2 inside but in the cut part, negative crossing. Flag 1 asks the
  // shapes for an exact answer, flag 4 allows 2, and flag 2 (extents only) asks the sectioning
  // shapes first: one that sees the box cross its boundary settles the answer at once.
  static constexpr uint32_t kCheckPrecise = 0x1;
  static constexpr uint32_t kCheckSectionsFirst = 0x2;
  static constexpr uint32_t kCheckAllowCut = 0x4;
  int checkExtents(const KvGeExtents3d& extents, uint32_t flags);
  int checkSphere(const Sphere& sphere, uint32_t flags);
  int checkOrientedBox(const OrientedBox& box, uint32_t flags);
  // Whether the enabled shapes, the polygon shape itself left out, keep some part of its prism.
  bool checkPrism(const ClipPoly* poly);

  static KvGePoint3d xlinePoint(const KvGePoint3d& origin, const KvGeVector3d& direction,
                                double t) {
    return origin + direction * t;
  }
  static KvGePoint3d polylinePoint(const KvGePoint3d* points, const ClipParam& at);
  void releaseIntervals(ClipIntervalList& list);

  void startLogging(KvStreamBuf* stream);
  void stopLogging();
  ClipLogger& logger() { return logger_; }

 private:
  enum class Source { kXline, kRay, kPolyline, kCurve };
  bool clipLineLike(Source kind, const KvGePoint3d& origin, const KvGeVector3d& direction,
                    int32_t segments, const KvGePoint3d* points, ClipIntervalList& in,
                    ClipIntervalList* cut);
  bool shapeClips(ClipShape* shape, Source kind, const KvGePoint3d& origin,
                  const KvGeVector3d& direction, int32_t segments, const KvGePoint3d* points,
                  ClipParamList& crossings, const ClipInterval* interval);
  void recomputeActive();
  // check(shape, precise) is one shape's answer to the extents or sphere test.
  template <class Check>
  int combineShapeChecks(uint32_t flags, Check&& check, int result = 1,
                         bool skipSectioning = false);
  void clearCrossings(ClipParamList& list);
  ClipParam* copyParam(const ClipParam* p);
  // Replaces the interval by its visible pieces; answers the interval that followed it.
  ClipInterval* replaceByPieces(ClipIntervalList& list, ClipInterval* interval,
                                const ClipParamList& crossings, bool visible);
  void addToCut(ClipIntervalList& cut, const ClipParam* start, const ClipParam* end);
  void unlinkInterval(ClipIntervalList& list, ClipInterval* interval);
  void insertIntervalAfter(ClipIntervalList& list, ClipInterval* after, ClipInterval* interval);

  void joinSeam(ClipIntervalList& list, const ClipCurveRef& ref);

  // The curve of the clipCurve call in progress.
  ClipCurveRef* curve_ = nullptr;
  ClipShape* first_ = nullptr;
  ClipShape* last_ = nullptr;
  int32_t shapeCount_ = 0;
  std::unique_ptr<PolyClip> polyClip_;
  ClipLogger logger_;
  uint32_t flags_ = kEnabledSpace;
};

}  // namespace ExClip

#endif  // EX_CLIP_SPACE_H
