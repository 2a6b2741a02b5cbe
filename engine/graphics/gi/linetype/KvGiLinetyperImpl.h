// The linetyper node: draws curves in the dash pattern of their linetype. For each linetype it
// asks the linetype's drawable for its pattern (cached per linetype while the cache is on),
// hands it to its applier and routes its sources either through its own geometry, which turns
// each primitive into a curve, cuts it and sends every dash and dot on as an ordinary primitive,
// or straight to its destination while nothing is to be dashed.
#ifndef KV_GI_LINETYPER_IMPL_H
#define KV_GI_LINETYPER_IMPL_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGiClasses.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiLinetype.h"
#include "KvGiLinetypeApplier.h"
#include "KvGiLinetypeTraits.h"
#include "KvGiLinetypeWidthEvaluators.h"
#include "KvGiLinetyper.h"
#include "KvGiPolylinePieces.h"
#include "KvGiTextStyle.h"

class KvGeNurbCurve3d;
class KvGePolyline3d;

// The geometry and the state of a linetyper, shared by the standard and the symbol linetyper.
class KvGiLinetypeCutter : public KvGiGeometrySimplifier, public KvGiLinetypeApplier::SegTaker {
 public:
  // Bits of the state word.
  static constexpr uint32_t kByBlock = KvGiLinetypeTraits::kByBlock;
  static constexpr uint32_t kByLayer = KvGiLinetypeTraits::kByLayer;
  static constexpr uint32_t kContinuous = KvGiLinetypeTraits::kContinuous;
  static constexpr uint32_t kScaledToFit = KvGiLinetypeTraits::kScaledToFit;
  static constexpr uint32_t kSymbolLinetype = KvGiLinetyper::kNeedsSymbolLinetyper;
  static constexpr uint32_t kTooShort = 0x800000;
  static constexpr uint32_t kDisabled = 0x1000000;
  static constexpr uint32_t kCacheOn = 0x2000000;
  // Any of these and nothing is dashed.
  static constexpr uint32_t kPassing = kTooShort | kContinuous | kByBlock | kByLayer;

  // The applier comes from its class object: KvError eNotInitializedYet without it. A symbol
  // linetyper keeps linetypes of the symbol kind instead of leaving them to another node.
  explicit KvGiLinetypeCutter(bool takesSymbolLinetypes);
  ~KvGiLinetypeCutter() override;

  void setDestination(KvGiConveyorGeometry* destination) { destination_ = destination; }
  KvGiConveyorGeometry& destination() const { return *destination_; }

  uint32_t setLinetype(KvGiObjectId linetypeId, double scale, double minPatternLength);
  bool linetypes() const {
    return !(flags_ & (kDisabled | kPassing)) &&
           (takesSymbolLinetypes_ || !(flags_ & kSymbolLinetype));
  }
  bool takesSymbolLinetypes() const { return takesSymbolLinetypes_; }
  uint32_t flags() const { return flags_; }
  void setFlag(uint32_t bit, bool on) { flags_ = on ? flags_ | bit : flags_ & ~bit; }
  void clearCache();
  const KvGiLinetype& linetype() const { return linetype_; }
  KvGiLinetypeApplier& applier() const { return *applier_; }
  bool circlesDashedExactly = false;
  bool curvesDashedExactly = false;

  // --- geometry ------------------------------------------------------------------------------
  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void polylineOut(int32_t count, const KvGePoint3d* points) override;

  // --- receiver ------------------------------------------------------------------------------
  void addDot(double param) override;
  void addDash(double from, double to) override;
  void addElement(double param, const KvGiLinetypeElement& element) override;
  bool regenAborted() override;

 protected:
  // What the drawable of a linetype said, kept per linetype while the cache is on.
  struct CacheEntry {
    uint32_t flags = 0;
    double factor = 1.0;
    KvGiLinetype drawn;
    KvGiLinetype repaired;
  };
  // The face the linetype's drawable fills.
  class TraitsFace : public KvGiLinetypeTraits {
   public:
    KvGiLinetypeCutter* owner = nullptr;
    void assignDashes(const KvArray<KvGiLinetypeElement>& dashes) override;
    void assignPatternLength(double length) override;
    void assignScale(double scale) override;
    const KvArray<KvGiLinetypeElement>& getDashes() const override;
    double getPatternLength() const override;
    double getScale() const override;
  };
  // The face a text style's drawable fills.
  class StyleFace : public KvGiTextStyleTraits {
   public:
    KvGiLinetypeCutter* owner = nullptr;
    void assignTextStyle(const KvGiTextStyle& style) override { owner->elementStyle_ = style; }
    void getTextStyle(KvGiTextStyle& style) const override { style = owner->elementStyle_; }
  };
  enum CurveKind { kNoCurve, kPolyline, kArc, kEllipse, kLine, kNurbs, kRun };
  // One segment of a lightweight polyline cut as one run of analytic pieces: an arc or a line
  // between from and to, at global parameters (arc length along the run) [start, end].
  struct RunPiece {
    bool isArc = false;
    KvGeCircArc3d arc;
    KvGePoint3d from, to;
    double start = 0.0, end = 0.0;
    intptr_t marker = -1;
    KvGePoint3d pointAt(double global) const;
    KvGeVector3d directionAt(double global) const;
  };

  // Opens the element's text style when it is another than the one loaded.
  void loadElementStyle(KvGiObjectId styleId);

  // The drawable's answer for the id: its flags, with the pattern in linetype_.
  uint32_t askDrawable(KvGiObjectId linetypeId);
  // The applier's fit mode: the tessellated-circle mode while one is drawn, else fitted for a
  // linetype scaled to fit, and for closed curves when they are dashed as curves.
  int32_t fitModeFor(bool fitWhenClosed) const;
  // The applier measures an arc cut exactly at the circles' deviation there.
  void useCircleDeviation(const KvGePoint3d& at);
  // Cuts the points as one polyline; false when the applier reported nothing.
  bool cutPolyline(int32_t count, const KvGePoint3d* points, int32_t fitMode);
  void linetypePolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                        const KvGeVector3d* extrusion, bool dotFallback);
  // lengthScale > 1 measures the pattern along the outer edge of a wide arc.
  void linetypeArc(const KvGeCircArc3d& arc, const KvGeVector3d* extrusion, int32_t fitMode,
                   double lengthScale = 1.0);
  // A lightweight polyline: one pattern across its vertices with linetype generation (unless
  // its segments widen or narrow), else the pattern restarting at every vertex; the dashes of a
  // wide polyline become filled outlines of its width.
  void linetypePline(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                     uint32_t firstSegment, uint32_t count);
  void linetypePlineRun(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                        int64_t first, int64_t count, bool fullyClosed, int64_t segments,
                        double constantWidth);
  // Without widths under a transform that keeps circles: the segments as lines and arcs, one
  // curve in segment order, so that arc dashes stay arcs. False when nothing of it has a length.
  bool linetypePlineCurves(const KvGiPolyline& polyline, const KvGeMatrix3d* xform, int64_t first,
                           int64_t count, bool fullyClosed, int64_t segments);
  // The piece of the run at the parameter: the last one starting at or before it.
  size_t runPieceAt(double param) const;
  void emitRunPart(const RunPiece& piece, double from, double to);
  void linetypePlineSegment(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                            int32_t index, bool uniform);
  // line is the segment as drawn, local the same before the transform.
  void linetypeWideLine(const KvGeLineSeg3d& line, double startWidth, double endWidth,
                        const KvGeLineSeg3d& local, const KvGeVector3d& localNormal,
                        const KvGeMatrix3d* xform);
  // A part of a polyline piece between two joints: widened into an outline on a wide curve,
  // with the marker of its segment when markers are wanted.
  void emitPolylinePart(double from, double to, size_t position);
  void emitWideOutline(std::vector<KvGePoint3d>& points, std::vector<double>& params);
  void setSegmentMarker(intptr_t marker);
  void resetWidths();
  void dotAt(const KvGePoint3d& point);
  // One edge of a shell or mesh: its number in the edge data and its two vertex indexes.
  struct MeshEdge {
    int32_t number;
    int32_t a, b;
  };
  // The edges of a shell or mesh in their own linetypes (the primitive's where an edge names
  // none); indexes outside the vertices are skipped.
  void drawEdgesByLinetype(int32_t vertexCount, const KvGePoint3d* vertices,
                           const std::vector<MeshEdge>& edges, const KvGiEdgeData& edgeData);

  // While a primitive is dashed its pieces are lines: fill type 2 without a fill plane, and the
  // traits as they were afterwards, also when the cut raises. Nothing changes for a primitive
  // with an extrusion, whose pieces are the sides of a solid.
  class LineTraitsScope {
   public:
    LineTraitsScope(KvGiLinetypeCutter& cutter, bool applies);
    ~LineTraitsScope();
    LineTraitsScope(const LineTraitsScope&) = delete;
    LineTraitsScope& operator=(const LineTraitsScope&) = delete;

   private:
    KvGiFillTraitsSaver saver_;
    bool active_ = false;
  };

  KvGiLinetype linetype_;
  KvGiObjectId currentLinetypeId_ = nullptr;
  double requestedScale_ = 1.0;
  double effectiveScale_ = 1.0;
  double minPatternLength_ = 0.0;
  uint32_t flags_ = kContinuous;
  bool takesSymbolLinetypes_ = false;
  KvSmartPtr<KvGiLinetypeApplier> applier_;
  std::map<KvGiObjectId, CacheEntry> cache_;
  KvStaticRxObject<TraitsFace> face_;
  KvStaticRxObject<StyleFace> styleFace_;
  KvGiTextStyle elementStyle_;
  KvGiObjectId loadedStyleId_ = nullptr;
  bool styleLoaded_ = false;
  KvGiConveyorGeometry* destination_ = nullptr;

  // Sets the kind and the width evaluator of the curve being cut for its scope, and clears both
  // on leaving it, also when the applier raises.
  struct CuttingCurve {
    CuttingCurve(KvGiLinetypeCutter& cutter, CurveKind kind,
                 const LinetypeWidthEvaluator* evaluator)
        : cutter_(cutter) {
      cutter.kind_ = kind;
      cutter.widthEvaluator_ = evaluator;
    }
    ~CuttingCurve() {
      cutter_.kind_ = kNoCurve;
      cutter_.widthEvaluator_ = nullptr;
    }
    CuttingCurve(const CuttingCurve&) = delete;
    CuttingCurve& operator=(const CuttingCurve&) = delete;
    KvGiLinetypeCutter& cutter_;
  };

  // The primitive being cut.
  CurveKind kind_ = kNoCurve;
  KvGiPolylinePieces pieces_;
  std::vector<KvGePoint3d> piece_;
  KvGeCircArc3d arc_;
  KvGeEllipArc3d ellipse_;
  // The NURBS curve being cut exactly, for the duration of its nurbsProc.
  const KvGeNurbCurve3d* nurbs_ = nullptr;
  KvGeVector3d normal_;
  bool normalUnset_ = true;
  // Set while a curve is tessellated whose normal was given beforehand (the view's, for a NURBS
  // curve): its polylines keep normal_ instead of finding their own.
  bool keepPresetNormal_ = false;
  const KvGeVector3d* extrusion_ = nullptr;
  // The widths of the primitive, or of the segment being cut.
  double startWidth_ = 0.0;
  double endWidth_ = 0.0;
  bool noWidth_ = true;
  bool equalSegmentWidths_ = true;
  // Set only while a wide curve is cut.
  const LinetypeWidthEvaluator* widthEvaluator_ = nullptr;
  // The parameters where the segments of a polyline run meet: its pieces are split there, to
  // widen each part across its own segment and to give it its segment's marker.
  std::vector<double> joints_;
  bool segmentMarkers_ = false;
  bool flushMarkers_ = false;
  // Added to a part's position among the joints for its marker, modulo markerCount_.
  int32_t segmentIndex_ = -1;
  int64_t markerCount_ = 1;
  std::vector<double> pieceParams_;
  std::vector<RunPiece> run_;
  double runLength_ = 0.0;
  KvGeLineSeg3d lineSegment_;
  // kFitNever but for a circle tessellated before it is cut (kFitAlways while it passes).
  int32_t fitMode_ = KvGiLinetypeApplier::kFitNever;
};

// The conveyor node over a cutter, for either linetyper interface. The complex linetyper brings a
// cutter of its own, derived from the plain one.
template <class Interface, class Cutter = KvGiLinetypeCutter>
class KvGiLinetyperNode : public KvGiConveyorNodeImpl<Interface> {
 public:
  explicit KvGiLinetyperNode(bool takesSymbolLinetypes) : cutter_(takesSymbolLinetypes) {
    cutter_.setDestination(this->destination_);
  }

  void attachDestination(KvGiConveyorGeometry& destination) override {
    cutter_.setDestination(&destination);
    KvGiConveyorNodeImpl<Interface>::attachDestination(destination);
  }
  void setDrawContext(KvGiConveyorContext* context) override {
    KvGiConveyorNodeImpl<Interface>::setDrawContext(context);
    cutter_.attachDrawContext(context);
  }
  void setDeviation(const KvGiDeviation* deviation) override {
    cutter_.setDeviationSource(deviation);
  }
  void setDeviationValues(const KvArray<double>& values) override {
    cutter_.setDeviationValues(values);
  }
  // scale, the shortest pattern that is still dashed, and a value this node does not use.
  uint32_t setLinetype(KvGiObjectId linetypeId, double scale, double minPatternLength,
                       double) override {
    const uint32_t answer = cutter_.setLinetype(linetypeId, scale, minPatternLength);
    // A linetype of the symbol kind is the symbol linetyper's: the standard one leaves the
    // routing to the redirector that hands it on. Otherwise the sources are re-routed every time:
    // every destination change re-routes too, so routing them to the same target changes nothing.
    if (cutter_.takesSymbolLinetypes() || !(answer & KvGiLinetypeCutter::kSymbolLinetype))
      this->updateSources();
    return answer;
  }
  const KvGiLinetype* linetypeData() const override { return &cutter_.linetype(); }
  void enable() override { setDisabled(false); }
  bool isEnabled() const override { return !(cutter_.flags() & KvGiLinetypeCutter::kDisabled); }
  void disable() override { setDisabled(true); }
  void assignFirstOption(uint8_t option) override { cutter_.circlesDashedExactly = option != 0; }
  uint8_t firstOption() const override { return cutter_.circlesDashedExactly ? 1 : 0; }
  void assignSecondOption(uint8_t option) override { cutter_.curvesDashedExactly = option != 0; }
  uint8_t secondOption() const override { return cutter_.curvesDashedExactly ? 1 : 0; }
  KvGiConveyorGeometry* activeGeometry() override {
    return cutter_.linetypes() ? &cutter_ : nullptr;
  }
  void enableCache() override {
    cutter_.setFlag(KvGiLinetypeCutter::kCacheOn, true);
    cutter_.clearCache();
  }
  void disableCache() override {
    cutter_.setFlag(KvGiLinetypeCutter::kCacheOn, false);
    cutter_.clearCache();
  }
  bool isCacheEnabled() const override { return cutter_.flags() & KvGiLinetypeCutter::kCacheOn; }
  void clearCache() override { cutter_.clearCache(); }

  Cutter& cutter() { return cutter_; }

 protected:
  KvGiConveyorGeometry& target() override {
    return cutter_.linetypes() ? static_cast<KvGiConveyorGeometry&>(cutter_)
                               : *this->destination_;
  }

 private:
  void setDisabled(bool off) {
    if (bool(cutter_.flags() & KvGiLinetypeCutter::kDisabled) == off) return;
    cutter_.setFlag(KvGiLinetypeCutter::kDisabled, off);
    this->updateSources();
  }

  Cutter cutter_;
};

class KvGiLinetyperImpl : public KvGiLinetyperNode<KvGiLinetyper> {
 public:
  KvGiLinetyperImpl() : KvGiLinetyperNode(false) {}
};

#endif  // KV_GI_LINETYPER_IMPL_H
