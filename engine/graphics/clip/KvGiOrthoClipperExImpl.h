// The extended ortho clipper node: clips every primitive of the drawing pipeline against a
// stack of clip stages (a polygon boundary of one or more loops swept along its normal, normal
// or inverted, with optional lower and upper limits along the normal). It owns a clip space with
// one polygon prism and up to two planes per stage. Polylines, meshes and shells are clipped as
// they come and keep their kind; a cut polygon (a prism when extruded) comes out as the shell of
// what is left, filling as a polygon would; every other primitive is broken down by the
// simplifier this node derives from, whose polylines and faces come back here to be clipped.
// A node with nothing to clip takes itself out of the chain; a stage that leaves nothing visible
// points the sources at the empty geometry.
#ifndef KV_GI_ORTHO_CLIPPER_EX_IMPL_H
#define KV_GI_ORTHO_CLIPPER_EX_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ExClipSpace.h"
#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiAbstractClipBoundary;
class KvGiClipBoundary;
class KvGiDeviation;
class KvGiExtAccumImpl;

// A plane of a clip stage: the side the normal points to is kept.
struct KvGiClipPlaneDesc {
  static constexpr int32_t kPlain = 0;
  static constexpr int32_t kLowerLimit = 1;
  static constexpr int32_t kUpperLimit = 2;
  KvGePoint3d point;
  KvGeVector3d normal;
  int32_t kind = kPlain;
  // Mode 0 leaves the plane its own tolerance; any other mode applies the setting.
  ExClip::ToleranceSetting clipTolerance;
  ExClip::ToleranceSetting sectionTolerance;
};

// Tolerances of a stage's polygon: how near its boundary a point counts as on it, and the
// tolerance its section outlines are merged with (mode 0-3; any other mode is taken as 0).
struct KvGiClipPolyTolerances {
  ExClip::ToleranceSetting clipTolerance;
  ExClip::ToleranceSetting sectionTolerance;
};

// Limits along the stage's z axis: what lies below the lower one or above the upper one goes.
struct KvGiClipZLimits {
  bool clipLower = false;
  double lower = 0.0;
  bool clipUpper = false;
  double upper = 0.0;
};

class KvGiOrthoClipperExImpl : public KvGiConveyorNodeImpl<KvGiOrthoClipperEx>,
                               public KvGiGeometrySimplifier {
 public:
  // Node flags.
  static constexpr uint32_t kClipping = 0x0001;
  static constexpr uint32_t kAllClipped = 0x0002;
  static constexpr uint32_t kAnalytic = 0x0004;
  // Where the sources were last pointed: the node's own geometry, or the empty geometry
  // (neither: straight to the destination).
  static constexpr uint32_t kLinkedSelf = 0x0010;
  static constexpr uint32_t kLinkedEmpty = 0x0020;
  static constexpr uint32_t kSomeRemoved = 0x0040;
  static constexpr uint32_t kSomePassed = 0x0080;
  static constexpr uint32_t kSomeSplit = 0x0100;
  static constexpr uint32_t kNoExtentsTest = 0x0400;
  static constexpr uint32_t kSwitchedOff = 0x0800;
  static constexpr uint32_t kTextUnclipped = 0x2000;

  KvGiOrthoClipperExImpl();
  ~KvGiOrthoClipperExImpl() override;

  void setDrawContext(KvGiConveyorContext* context) override;
  // The deviation object the clipper tessellates curves by, also when it measures their extents
  // before clipping; null gives the fixed deviation values back.
  void setDeviation(const KvGiDeviation* deviation);
  // Fixed deviations by type in place of a deviation object, which is dropped.
  void setDeviation(const KvArray<double>& deviations);

  // Pushes a polygon stage: loops of points on the plane z = 0 of the stage's own space (holes
  // and islands by even-odd), mapped into the clipping space by the transform (null: identity)
  // and swept along its z axis; limits along z apply when their flags are set. A boundary with
  // no area leaves nothing visible.
  void pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& loops, bool inverted,
                        const KvGeMatrix3d* transform, bool clipLower, double lower, bool clipUpper,
                        double upper);
  // How the loops of a polygon stage make its region: every loop an outer; holes by nesting
  // (inside an odd number of the other loops); by the signs given (negative: a hole); by
  // orientation (clockwise: a hole); by the boundary's normal (the z axis here, so as by
  // orientation); merged by the even-odd rule; or merged by the signs, where a merge that fails
  // leaves nothing visible. Where outers overlap they unite; a hole takes away from the outers
  // around it. A single loop is read by the even-odd rule whatever the mode.
  static constexpr int32_t kLoopsOuter = 0;
  static constexpr int32_t kLoopsNested = 1;
  static constexpr int32_t kLoopsSigned = 2;
  static constexpr int32_t kLoopsOriented = 3;
  static constexpr int32_t kLoopsAlongNormal = 4;
  static constexpr int32_t kLoopsMerged = 5;
  static constexpr int32_t kLoopsMergedSigned = 6;
  // Loops of two points are the corners of rectangles; loops of fewer are left out. Signs run
  // with the loops (missing ones are positive).
  // With tolerances (null: the polygon's own) the polygon takes them.
  void pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                        const std::vector<int32_t>& signs, int32_t loopMode, bool inverted,
                        const KvGeMatrix3d* transform, bool clipLower, double lower,
                        bool clipUpper, double upper,
                        const KvGiClipPolyTolerances* tolerances = nullptr);
  // The same with stage flags (kStageInverted and those of pushPlanesStage) and further planes
  // in place of the limits, in the stage's own space as the loops are.
  void pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                        const std::vector<int32_t>& signs, int32_t loopMode, uint32_t stageFlags,
                        const KvGeMatrix3d* transform, const std::vector<KvGiClipPlaneDesc>& planes,
                        const KvGiClipPolyTolerances* tolerances = nullptr);
  // The general push: loops of points in space, on the plane of the boundary normal (null: the
  // normal of the first loop with an area; orientation modes then take every loop as an outer).
  void pushClipStage(const std::vector<std::vector<KvGePoint3d>>& loops,
                     const std::vector<int32_t>& signs, const KvGeVector3d* normal,
                     uint32_t stageFlags, int32_t loopMode, const KvGeMatrix3d* transform,
                     const std::vector<KvGiClipPlaneDesc>& planes,
                     const KvGiClipPolyTolerances* tolerances = nullptr);
  // A clip boundary: two points are the corners of a rectangle, more a closed polygon; its
  // front and back limits are the upper and lower limits.
  void pushClipBoundary(const KvGiClipBoundary& boundary, const KvGeMatrix3d* transform);
  // The same with the description that may come beside it (null: none): an inverted boundary
  // keeps the outside of its own polygon, an extended one clips by all its contours (holes by
  // nesting, or by the signs of their counts when one is negative), an extended one of kind 3
  // (kMergedExtended) merges its contours first (even-odd, or in order when a count is negative),
  // a boundary of planes makes a stage of the limits and its planes. Any other kind clips as the
  // boundary alone.
  static constexpr int32_t kMergedExtended = 3;
  void pushClipBoundary(const KvGiClipBoundary& boundary, const KvGiAbstractClipBoundary* described,
                        const KvGeMatrix3d* transform);
  // Replaces every stage by the one of the boundary; the sources are relinked once, when the
  // new stage is in place (also when pushing it raises).
  void setClipBoundary(const KvGiClipBoundary* boundary, const KvGiAbstractClipBoundary* described,
                       const KvGeMatrix3d* transform);
  // Stage flags of pushPlanesStage.
  static constexpr uint32_t kStageDisabled = 0x01;
  static constexpr uint32_t kStageInverted = 0x02;
  static constexpr uint32_t kStageSections = 0x04;
  static constexpr uint32_t kStageCutting = 0x08;
  // With kStageSections or kStageCutting: the stage serves the section and cutting outputs
  // only, taking part in clipping while one of them has a destination.
  static constexpr uint32_t kStageSectionOnly = 0x10;
  // A stage of planes only, mapped into the clipping space by the transform (null: identity).
  // A disabled stage takes no part in clipping until it is popped (or, serving the section and
  // cutting outputs only, until one of them is given a destination).
  void pushPlanesStage(const std::vector<KvGiClipPlaneDesc>& planes, const KvGeMatrix3d* transform,
                       uint32_t stageFlags);
  // How many planes and loops the stage has and whether its polygon is inverted; each out may be
  // null. An index at or past the number of stages raises eInvalidIndex.
  bool clipStageInfo(int32_t index, int32_t* planes, int32_t* loops,
                     bool* inverted = nullptr) const;
  bool isStageEnabled(int32_t index) const;
  // Takes the stage's shapes out of clipping or back in; eInvalidIndex past the stages.
  void setStageEnabled(int32_t index, bool enabled);
  // One record per plane of the stage as it clips (in clipping space): its point and normal, its
  // tolerances, and kind 1 for the lower limit and 2 for the upper one; false past the stages.
  bool clipStagePlanes(int32_t index, std::vector<KvGiClipPlaneDesc>& planes) const;
  // The loops of the stage's polygon, one positive count per loop, in the polygon's own frame
  // (x and y along its plane), and that frame's origin in clipping space (zero without a
  // polygon); false past the stages.
  bool clipStagePolygon(int32_t index, std::vector<int32_t>& counts,
                        std::vector<KvGePoint3d>& points, KvGePoint3d* origin) const;
  bool clipStagePolygon2d(int32_t index, std::vector<int32_t>& counts,
                          std::vector<KvGePoint2d>& points, KvGePoint3d* origin) const;
  bool isStageSectioning(int32_t index) const;
  bool isStageCutting(int32_t index) const;

  // Where section geometry and what cutting planes take away go. Each starts at the empty
  // geometry; giving one a destination switches the clip space's sectioning or cutting on and
  // the stages that serve only these outputs in (the empty geometry switches them off again).
  KvGiConveyorOutput& sectionOutput() { return sectionOutput_; }
  KvGiConveyorOutput& cuttingOutput() { return cuttingOutput_; }
  // What the outputs of clipped geometry (sections, cut pieces) draw into and in which context:
  // the node's destination (the recording while a primitive is clipped speculatively).
  KvGiClippedGeometryOutput::ClippedGeometryOutputInterface& clippedGeometryOutputInterface() {
    return outputInterface_;
  }
  // Sends the section geometry gathered so far to the section output: the closed sections as
  // one shell (an outer's holes follow it with negative counts, one normal per loop), the open
  // ones as polylines of what the shapes after each sectioning plane leave of them. The
  // gathering is emptied; it goes on unless keepCollecting is false.
  void flushSectionGeometry(bool closedWanted, bool openWanted, bool keepCollecting);
  // Off, primitives clipped by their drawing (curves without analytic clipping, wide or arced
  // lightweight polylines, text, shapes, glyph outlines, edges, point clouds) are drawn and
  // clipped whatever their extents, instead of going on whole when their extents lie wholly on
  // one side (kNoExtentsTest is set). Text is measured by its character cells, shapes by the
  // font's box of the shape.
  void setExtentsTestOff(bool off) {
    flags_ = off ? flags_ | kNoExtentsTest : flags_ & ~kNoExtentsTest;
  }
  bool extentsTestOff() const { return (flags_ & kNoExtentsTest) != 0; }
  bool popClipStage();
  // Pops every stage; with release the pooled stage records, the scratch arrays and what the
  // clip space pools are freed too.
  void clearClipStages(bool release = false);
  // Frees the scratch arrays the primitives reuse; they grow again when next needed.
  void releaseScratch();
  // How many stage records the node holds, in use or free: a stage popped leaves its record
  // for the next push.
  int32_t stageRecordCount() const { return static_cast<int32_t>(stageRecords_.size()); }
  int32_t numClipStages() const { return static_cast<int32_t>(stages_.size()); }
  bool isEmpty() const { return stages_.empty(); }
  bool isAllClipped() const { return (flags_ & kAllClipped) != 0; }
  // Replace every stage by one polygon stage. Extended: loops of counts[i] points each (a
  // negative count a hole; a count past the points ends them), holes by nesting or by the signs,
  // or merged first when normalised. Inverted or not: one loop.
  void setExtendedBoundary(bool normalise, const std::vector<int32_t>& counts,
                           const std::vector<KvGePoint2d>& points, const KvGiClipZLimits& limits);
  void setInvertedBoundary(bool inverted, const std::vector<KvGePoint2d>& points,
                           const KvGiClipZLimits& limits);
  // The same from counted arrays (null with a count of 0).
  void setExtendedBoundaryRaw(bool normalise, int32_t loopCount, const int32_t* counts,
                              int32_t pointCount, const KvGePoint2d* points,
                              const KvGiClipZLimits& limits);
  void setInvertedBoundaryRaw(bool inverted, int32_t count, const KvGePoint2d* points,
                              const KvGiClipZLimits& limits);
  // The first stage's polygon, one positive count per loop as it clips (holes not marked), and
  // its limits; nothing without stages.
  void extendedBoundary(std::vector<int32_t>& counts, std::vector<KvGePoint2d>& points,
                        KvGiClipZLimits& limits) const;
  // Its first loop and whether it keeps the outside.
  void invertedBoundary(bool& inverted, std::vector<KvGePoint2d>& points,
                        KvGiClipZLimits& limits) const;
  // The plain boundary of the older clipper's interface: one loop, never inverted.
  void setBoundary(const std::vector<KvGePoint2d>& points, const KvGiClipZLimits& limits) {
    setInvertedBoundary(false, points, limits);
  }
  void setBoundary(int32_t count, const KvGePoint2d* points, const KvGiClipZLimits& limits) {
    setInvertedBoundaryRaw(false, count, points, limits);
  }
  void boundary(std::vector<KvGePoint2d>& points, KvGiClipZLimits& limits) const {
    bool inverted = false;
    invertedBoundary(inverted, points, limits);
  }
  // Stores the destination of the output side without re-pointing the sources.
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }
  // Of the first stage: 2 its polygon has several loops, 1 it keeps the outside of its polygon,
  // 4 it has planes and no polygon, else 0 (also without stages).
  int32_t boundaryKind() const;
  bool isInverted() const;
  bool isExtended() const;
  bool hasSingleStage() const { return stages_.size() == 1; }

  // Curves are cut in their own parameter space and keep their kind while this is on; off, they
  // are clipped by their tessellation (passing whole when nothing of them is cut).
  void setAnalyticClipping(bool on) { flags_ = on ? flags_ | kAnalytic : flags_ & ~kAnalytic; }
  bool analyticClipping() const { return (flags_ & kAnalytic) != 0; }
  // Text that passes as it comes, whatever the stages.
  void setTextUnclipped(bool on) {
    flags_ = on ? flags_ | kTextUnclipped : flags_ & ~kTextUnclipped;
  }

  void enable();
  void disable();
  bool isEnabled() const { return (flags_ & kSwitchedOff) == 0; }

  // 8 when some geometry was cut into pieces or both removed and passed, 16 when some was
  // removed, else 0.
  int32_t clipStatus() const;
  void resetClipStatus() { flags_ &= ~(kSomeRemoved | kSomePassed | kSomeSplit); }

  // 1 visible, -1 hidden.
  int32_t checkPointVisibility(const KvGePoint3d& point);
  // 1 inside, -1 outside, 0 crossing.
  int32_t checkExtentsVisibility(const KvGeExtents3d& extents);
  // 1 inside, -1 outside, 0 crossing; 1 without stages.
  int32_t checkSphereVisibility(const KvGePoint3d& centre, double radius);
  int32_t checkBoundBlockVisibility(const KvGeBoundBlock3d& block);
  // The status bits a bounding-block query sets: hidden (outside, or all clipped away) sets
  // both, a block across the boundary only kBlockCrossing; one inside leaves the word alone.
  static constexpr uint32_t kBlockCrossing = 0x08;
  static constexpr uint32_t kBlockHidden = 0x18;
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& status) override;
  // Lightweight polylines without width, thickness or arcs are clipped as the polyline of their
  // vertices: each piece as one polyline whose marker is the segment it starts in, or, when the
  // context asks for per-segment output (conveyor flag 0x40, no context or its first option
  // clear), as its segments, each after the traits take that segment's marker (and are
  // flushed with flag 0x80). Any other is clipped by what the simplifier draws it as. Visible as
  // a whole, a polyline goes on as it came.
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                 uint32_t firstSegment, uint32_t endSegment) override;

  ExClip::ClipSpace& clipSpace() { return space_; }
  // Records every call into the clip space from now on into the stream (kept by the caller
  // while the log runs); nothing when a log already runs or no stream is given.
  void startClipLog(KvStreamBuf* stream) { space_.startLogging(stream); }
  void stopClipLog() { space_.stopLogging(); }
  bool isClipLogActive() const { return space_.activeLogger() != nullptr; }

  // The memory budget, in units of one chain vertex record: shells and meshes are clipped in
  // batches of about that many vertices. Only kind 0 exists (else eInvalidIndex); the budget is
  // bytes / 112, never below 100 units.
  static constexpr uint32_t kMemoryUnit = 112;
  static constexpr uint32_t kMinimumBudget = 100;
  static constexpr uint32_t kDefaultBudget = 468114;
  void setMemoryLimit(uint32_t kind, uint32_t bytes);
  uint32_t memoryLimit(uint32_t kind) const;

  // Primitives clipped as they come.
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  // With analytic clipping on, circles and arcs that are neither extruded nor filled are
  // clipped as curves and come out as arcs of the same kind; the rest is clipped by its
  // tessellation, passing as it came when nothing of it is cut.
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override;
  void circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, const KvGeVector3d* extrusion) override;
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                   const KvGeVector3d* extrusion) override;
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* extrusion) override;
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* extrusion) override;
  // Notifications the clipping does not touch: they go on to the clipped output as they came.
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* metafile, bool dependsOnViewport,
                    bool dependsOnLayers) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  // A spline wholly inside passes as it came and one wholly outside goes: its control points
  // bound it. Any other is cut in its own parameter space into splines; only one the clip space
  // cannot take (an unbounded or non-finite definition) is broken down by the simplifier.
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  // Points stay points: the visible ones go on with their attributes, a row of dots as the
  // rows of its dots that lie in the visible pieces of its line. An extruded point is the
  // segment it sweeps: one point per visible piece, extruded over the piece.
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override;
  // Text and shapes are clipped by their tessellation, kept aside until the outcome is known:
  // visible as a whole they go on as they came, cut they go on as the pieces that are left.
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) override;
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion) override;
  // Glyph outlines, edges and point clouds are clipped by what the simplifier draws them as, in
  // the same way as text.
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faceData) override;
  void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform) override;
  void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) override;
  // An image keeps its kind: what is left of its boundary (the whole image without one, the
  // rectangle of two corners, else the points in image coordinates) goes on as images of the
  // same picture, one per piece, holes bridged into their outers.
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;

 protected:
  KvGiConveyorGeometry& target() override;
  // What the simplifier breaks other primitives into.
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void facePolygonOut(int32_t count, const KvGePoint3d* points,
                      const KvGeVector3d* normal) override;

 private:
  struct Stage {
    ExClip::ClipPoly* poly = nullptr;
    std::vector<ExClip::ClipPlane*> planes;
    bool empty = false;
    bool enabled = true;
    bool inverted = false;
    // The loops and limits the stage was made of, in its own plane.
    std::vector<std::vector<KvGePoint2d>> loops;
    KvGiClipZLimits limits;
    bool sectionOnly = false;
    bool sections = false;
    bool cutting = false;
    // Which of the planes are the limits: the lower one first, then the upper one.
    bool lowerPlane = false;
    bool upperPlane = false;
    // Back to a new stage's state; the lists keep what they have grown to.
    void reset();
  };
  // The stages in order, each a record of the node's stage pool.
  class StageList {
   public:
    struct Iterator {
      std::vector<Stage*>::const_iterator at;
      Stage& operator*() const { return **at; }
      Iterator& operator++() {
        ++at;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    Iterator begin() const { return {stages.begin()}; }
    Iterator end() const { return {stages.end()}; }
    Stage& operator[](size_t i) const { return *stages[i]; }
    Stage& front() const { return *stages.front(); }
    Stage& back() const { return *stages.back(); }
    bool empty() const { return stages.empty(); }
    size_t size() const { return stages.size(); }
    std::vector<Stage*> stages;
  };
  // A stage record from the pool (a new one only when none is free), and back to it.
  Stage& acquireStage();
  void releaseStage(Stage& stage);
  // Gives the record back unless the push it was taken for appended it.
  struct StageGuard {
    KvGiOrthoClipperExImpl& node;
    Stage& stage;
    bool kept = false;
    ~StageGuard() {
      if (!kept) node.releaseStage(stage);
    }
  };
  class OutputInterface : public KvGiClippedGeometryOutput::ClippedGeometryOutputInterface {
   public:
    explicit OutputInterface(KvGiOrthoClipperExImpl& node) : node_(node) {}
    KvGiConveyorGeometry& destinationGeometry() override { return *node_.destination_; }
    KvGiConveyorContext* conveyorContext() override { return node_.context_; }

   private:
    KvGiOrthoClipperExImpl& node_;
  };
  // Whether the clip space sends what cutting shapes remove to the cut lists.
  bool cutting() const { return (space_.flags() & ExClip::ClipSpace::kCuttingOn) != 0; }
  // Where cut pieces go: the cutting output, or the cut recording while a primitive is clipped
  // speculatively.
  KvGiConveyorGeometry& cutTarget() {
    return cutTarget_ ? *cutTarget_ : cuttingOutput_.destination();
  }
  // Emits the pieces of a polyline's interval list as polylines (or, per segment, as segments).
  void emitPolylinePieces(const ExClip::ClipIntervalList& list, int32_t count,
                          const KvGePoint3d* points, const KvGeVector3d* normal, intptr_t marker,
                          bool markerPerPiece, bool perSegment, KvGiConveyorGeometry& to);
  void emitUnboundedPieces(const ExClip::ClipIntervalList& list, const KvGePoint3d& base,
                           const KvGeVector3d& direction, bool twoPoint, KvGiConveyorGeometry& to);
  bool plineHasArcs(const KvGiPolyline& polyline, uint32_t firstSegment,
                    uint32_t endSegment) const;
  bool perSegmentOutput() const;
  class SideOutput : public KvGiConveyorOutput {
   public:
    SideOutput(KvGiOrthoClipperExImpl& node, bool section) : node_(node), section_(section) {}
    void attachDestination(KvGiConveyorGeometry& destination) override;
    KvGiConveyorGeometry& destination() const override { return *destination_; }
    bool wanted() const;

   private:
    KvGiOrthoClipperExImpl& node_;
    bool section_;
    KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
  };
  void enableStage(Stage& stage, bool enabled);
  void sideOutputChanged(bool section, bool wanted);
  // A polygon stage of loops that no longer cross (outers and their holes by even-odd).
  // What a push adds to its loops and limits: stage flags and planes.
  struct StageExtras {
    const std::vector<KvGiClipPlaneDesc>* planes = nullptr;
    uint32_t flags = 0;
  };
  void pushLoopsStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                      const std::vector<int32_t>& signs, int32_t loopMode, bool inverted,
                      const KvGeMatrix3d* transform, bool clipLower, double lower, bool clipUpper,
                      double upper, const KvGiClipPolyTolerances* tolerances,
                      const StageExtras* extras);
  void setStageFlags(Stage& stage, uint32_t stageFlags);
  void addPlane(Stage& stage, const KvGiClipPlaneDesc& plane, const KvGeMatrix3d& m);
  void pushMergedStage(const std::vector<std::vector<KvGePoint2d>>& loops, bool inverted,
                       const KvGeMatrix3d* transform, bool clipLower, double lower, bool clipUpper,
                       double upper, const KvGiClipPolyTolerances* tolerances,
                       bool planesOnly = false, const StageExtras* extras = nullptr);
  // Runs the tessellation with the output kept in a recording, then plays the pieces on when
  // clipping cut it, sends the primitive whole (whole()) when it is visible as it is, and drops
  // it when nothing is left. Nested runs tessellate straight into the running recording.
  // With pretest (and kNoExtentsTest clear), the primitive is first measured: wholly inside it
  // goes on whole, wholly outside it goes, wholly in what a cutting plane takes it goes whole to
  // the cutting output; only one across a boundary is tessellated. precise asks the clip space
  // for its exact box test; without it a box it cannot settle cheaply counts as across.
  template <class Tessellate, class Whole>
  void clipSpeculatively(const Tessellate& tessellate, const Whole& whole, bool pretest = false,
                         bool precise = true);
  // The extents test of a primitive drawn by whole() into the extents accumulator: the clip
  // space's answer (1 inside, 0 outside, 2 in the cut part, negative across), or -1 when it
  // measured nothing.
  template <class Whole>
  int extentsTest(const Whole& whole, bool precise);
  // A polyline swept along its extrusion: one point is a segment, more a band of faces, which
  // goes on whole as the polyline it came as, or as the shell of what is left of it.
  void clipExtrudedPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                            const KvGeVector3d& extrusion, intptr_t baseMarker);
  void clipExtrudedPoints(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                          const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                          const KvGeVector3d* extrusions, const intptr_t* markers,
                          int32_t pointSize);
  void relink();
  // A primitive that reaches the node while its stack leaves nothing visible goes (counted as
  // removed) before anything measures or tessellates it.
  bool droppedAtEntry() {
    if (!(flags_ & kAllClipped)) return false;
    flags_ |= kSomeRemoved;
    return true;
  }
  // Clears the stages and runs push with relinking held back, then relinks once.
  void replaceStages(const std::function<void()>& push);
  void updateAllClipped();
  // through: the second point of the two-point forms (null for the forms with a direction).
  void clipUnbounded(const KvGePoint3d& base, const KvGeVector3d& direction, bool ray,
                     const KvGePoint3d* through = nullptr);
  // 1 every point visible, 0 none, -1 mixed.
  int classify(int32_t count, const KvGePoint3d* points);
  // Markers per piece: the marker plus the segment each piece starts in (a negative marker
  // stays as it is); per segment: each segment after the traits take its marker.
  // Unchanged, the primitive goes on whole through sendWhole (null: as the polyline).
  using WholeSender = std::function<void(KvGiConveyorGeometry&)>;
  void clipPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker, bool markerPerPiece = false, bool perSegment = false,
                    const WholeSender* sendWhole = nullptr);
  // Clips a shell in batches of faces and rebuilds what is left, in face order, with the input's
  // attributes: edges that run along the boundary are invisible, vertices of the input are
  // shared. Edge numbers, when
  // given, name the input edge that starts at each face-list vertex (one per vertex entry, in
  // face-list order); a number at or past duplicateBase names edge number - duplicateBase drawn
  // by another face, which this face keeps invisible. Without them edges are numbered in
  // face-list order. False when the shell is visible as it is (the caller sends it whole);
  // takenWhole (when given) is set when cutting shapes took every face whole, and the caller
  // then sends the primitive whole to the cutting output.
  bool clipShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData,
                 const std::vector<int32_t>* edgeNumbers = nullptr, int32_t duplicateBase = 0,
                 bool* takenWhole = nullptr);
  enum class CurveOutcome { kNotClipped, kWhole, kDone };
  // Clips a curve in its parameter space and sends its pieces on as arcs; kWhole when the curve
  // is visible as it is (the caller sends it in its own form), kNotClipped when it cannot be
  // clipped so.
  CurveOutcome clipCurve(const KvGeCurve3d& curve);
  bool analyticCurveAllowed(const KvGeVector3d* extrusion) const;

  ExClip::ClipSpace space_;
  StageList stages_;
  std::vector<std::unique_ptr<Stage>> stageRecords_;
  std::vector<Stage*> freeStages_;
  uint32_t flags_ = 0;
  std::vector<uint8_t> states_;
  uint32_t budget_ = kDefaultBudget;
  bool speculating_ = false;
  // Made on the first extents test.
  KvSmartPtr<KvGiExtAccumImpl> accumulator_;
  const KvGiDeviation* deviation_ = nullptr;
  KvArray<double> deviationValues_;
  bool deferRelink_ = false;
  KvGiConveyorGeometry* cutTarget_ = nullptr;
  SideOutput sectionOutput_{*this, true};
  SideOutput cuttingOutput_{*this, false};
  OutputInterface outputInterface_{*this};
};

// Installs the pseudo-constructor of KvGiOrthoClipperEx on its class object (registered by the
// graphics interface module); nothing while the class is not registered.
void kvgiInstallOrthoClipperEx();

#endif  // KV_GI_ORTHO_CLIPPER_EX_IMPL_H
