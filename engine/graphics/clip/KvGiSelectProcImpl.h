// The selection node: the end of a selection conveyor, where every primitive arrives in the plane
// of the selection points (x and y in that plane, z as depth). It passes nothing on; it breaks
// what arrives down into polylines and triangles, tests them against a window, a crossing window,
// a fence or a polygon, marks the outcome in the flag word of the drawable being drawn and
// reports what it accepts to a selection reactor. The vectorizer calls commitSelection at the end
// of every drawable, at selection-marker changes inside one, and once when the selection ends.
//
// A pick in depth order (mode 16, in a view that is not plain wireframe) collects its hits with
// their depths instead and reports them, deepest first, when the selection ends.
#ifndef KV_GI_SELECT_PROC_IMPL_H
#define KV_GI_SELECT_PROC_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvGiDrawableSelectPE.h"
#include "KvGiDrawableDesc.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvGiPathNode.h"
#include "KvGiViewport.h"

class KvGiSelectionReactor;

class KvGiSelectProcImpl : public KvGiConveyorNodeImpl<KvGiSelectProc>,
                           public KvGiGeometrySimplifier,
                           public KvGiDrawablePESelectionReactor {
 public:
  // Selection modes.
  static constexpr int32_t kWindow = 0;
  static constexpr int32_t kCrossing = 1;
  static constexpr int32_t kFence = 2;
  static constexpr int32_t kWindowPolygon = 3;
  static constexpr int32_t kCrossingPolygon = 4;
  static constexpr int32_t kDepthPick = 16;

  // Bits of the drawable description's flag word the node reads and writes (0x1, decided, is
  // the description's own kDecided).
  static constexpr uint32_t kViolatedInDrawable = 0x2;
  static constexpr uint32_t kViolatedInMarker = 0x4;
  static constexpr uint32_t kHasGeometry = 0x8;
  static constexpr uint32_t kHasSelectable = 0x10;
  static constexpr uint32_t kStopSelection = 0x20;
  static constexpr uint32_t kReportAlways = 0x40;

  // Bits of commitSelection's word.
  static constexpr uint32_t kMarkerBoundary = 0x1;
  static constexpr uint32_t kRecheckDepthOrder = 0x2;
  static constexpr uint32_t kSelectionEnd = 0x80000000u;

  // One depth-ordered hit.
  struct PathSaverElement;
  struct DepthHit {
    PathSaverElement* path = nullptr;
    intptr_t marker = 0;
    double depth = 0.0;
    double centreDepth = 0.0;
    // 0x1 depth set, 0x2 centre depth set, 0x4 from a filled triangle.
    uint32_t flags = 0;
    uint32_t sequence = 0;
    DepthHit();
  };

  // One level of a saved drawable path, kept alive until the hits through it are reported: a
  // copy of the drawable's description (a reference held on a transient drawable) whose previous
  // link is the parent level's copy.
  struct PathSaverElement : public KvGiPathNode {
    PathSaverElement() = default;
    PathSaverElement(const PathSaverElement&) = delete;
    PathSaverElement& operator=(const PathSaverElement&) = delete;
    ~PathSaverElement() override;
    const KvGiPathNode* parent() const override { return parentElement; }
    KvGiObjectId persistentDrawableId() const override { return desc.id; }
    const KvGiDrawable* transientDrawable() const override { return desc.transientDrawable(); }
    intptr_t selectionMarker() const override { return desc.marker; }
    // The child for the same drawable as the level (same id, same transient drawable), or null.
    PathSaverElement* findChild(const KvGiPathNode& level) const;
    PathSaverElement* addChild(const KvGiDrawableDesc& level, const KvGiViewport& viewport);
    void clear();
    // This element or an ancestor has the flag.
    bool hasInChain(uint32_t flag) const;

    bool isRoot = false;
    PathSaverElement* parentElement = nullptr;
    KvGiDrawableDesc desc;
    std::vector<std::unique_ptr<PathSaverElement>> children;
    // Absent when the drawable was drawn under the world-to-eye transform.
    std::shared_ptr<const KvGeMatrix3d> modelToEye;
  };

  KvGiSelectProcImpl();
  ~KvGiSelectProcImpl() override;

  void setSelection(const KvGePoint2d* points, int32_t count, int32_t mode,
                    KvGiSelectionReactor* reactor);
  // The stored points and the effective mode (16 while depth ordering is on).
  void selection(KvArray<KvGePoint2d>& points, int32_t& mode) const;
  void commitSelection(uint32_t flags);
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }
  void setDrawContext(KvGiConveyorContext* context) override;
  // True when the drawable's extents alone settle it (the vectorizer then skips drawing it).
  bool selectByExtents(const KvGeExtents3d& extents);
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }

  bool depthOrdering() const { return depthOrdering_; }
  bool pathFormReactor() const { return pathFormReactor_; }
  const KvGeExtents2d& selectionExtents() const { return extents_; }
  const KvGeTolerance& tolerance() const { return tolerance_; }
  // Called by the tests of a depth-ordered pick instead of reporting.
  void recordDepthHit(double depth, bool endOfDrawable, bool atCentre);
  // Numbers the collected hits in collection order and sorts them: decreasing depth, depths
  // within 1e-10 of each other in collection order; then the filled face deepest at the centre
  // of the selection points goes in front of the other filled-face hits.
  void sortDepthHits();
  const std::vector<DepthHit>& depthHits() const { return hits_; }
  const DepthHit& pendingDepthHit() const { return pending_; }

  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  // Quick text in a wireframe view is selected by its box, as it is shown.
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) override;
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;
  // The bounds check of a primitive before it is drawn: true when its block alone settles it
  // (nothing of it can be selected; in a window that is a violation), false when it must be
  // drawn. (No kind query answers 2 beside it: the conveyor interface has none, its callers ask
  // every node this test.)
  bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override;
  // Point sets of a drawable whose class carries a selection protocol extension are selected by
  // that extension; every other point set goes through the simplifier.
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;

  // The face a drawable's selection protocol extension reports to.
  using KvGiDrawablePESelectionReactor::selected;
  uint32_t selected() override;
  bool windowSelection() const override { return windowMode(); }

 protected:
  // Sources feed the node itself: it passes nothing on.
  KvGiConveyorGeometry& target() override { return *this; }
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;

 private:
  bool windowMode() const { return mode_ == kWindow || mode_ == kWindowPolygon; }
  bool closedSelection() const { return mode_ != kFence; }
  const KvGiDrawableDesc* currentDesc() const;
  const KvGiViewport& viewport() const;
  // The view's render mode; a context without a view is plain wireframe (0).
  int32_t viewRenderMode() const;
  bool depthOrderWanted() const;
  void reportHit();
  // Calls the reactor's path form for the current path, falling back to the description form
  // when asked; answers the path form's word (0 after the fallback).
  uint32_t callReactor(bool fallBack);
  bool testPoints(int32_t count, const KvGePoint3d* points);
  // Answers true when a hit was reported (never while depths are collected).
  bool testPolyline(int32_t count, const KvGePoint3d* points);
  void unboundedLine(const KvGePoint3d& base, const KvGeVector3d& direction, bool ray);
  void clearDepthHits();
  void reportDepthHits();
  void markSelectable() const;

  KvArray<KvGePoint2d> points_;
  int32_t mode_ = kCrossing;
  int32_t requestedMode_ = kCrossing;
  KvGiSelectionReactor* reactor_ = nullptr;
  KvGeExtents2d extents_;
  bool rectangle_ = false;
  bool pathFormReactor_ = true;
  KvGeTolerance tolerance_ = kvgeDefaultTolerance;
  intptr_t savedMarker_ = 0;
  bool extensionMarkers_ = false;
  bool depthOrdering_ = false;
  bool triangle_ = false;
  PathSaverElement root_;
  std::vector<DepthHit> hits_;
  DepthHit pending_;
};

#endif  // KV_GI_SELECT_PROC_IMPL_H
