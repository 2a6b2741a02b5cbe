// The complex linetyper: the plain linetyper node with the complex linetype's record in place of
// the dash pattern. A linetype's drawable fills the record through the complex traits face; the
// record is kept per linetype while the cache is on; a complex applier walks its components
// along each curve and hands every stroke back here, where it becomes a thin polyline, a filled
// outline or a placed symbol on the destination. Primitives still become curves the plain way.
#ifndef KV_GI_DG_LINETYPER_IMPL_H
#define KV_GI_DG_LINETYPER_IMPL_H

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGiConveyorNodes.h"
#include "KvGiDgLinetypeApplierImpl.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiDgLinetypeRecord.h"
#include "KvGiDgLinetypeTraits.h"
#include "KvGiDgPieceSplitter.h"
#include "KvGiLinetyperImpl.h"

class KvGeCurve3d;
class KvGiDgSymDrawable;
class KvGiDeviation;
class KvGiOrthoClipperImpl;

class KvGiDgLinetypeCutter : public KvGiLinetypeCutter,
                             public KvGiDgLinetypeApplierImpl::DgSegTaker {
 public:
  // Set in a linetype's answer: true widths follow the length of the model transform's x axis.
  static constexpr uint32_t kWorldScaled = 0x200000;

  // Makes the plain cutter (its applier class must be registered), then the complex applier
  // wired to this cutter, and the transform and clipper nodes symbols are placed through (their
  // classes must be registered: eNotInitializedYet, eNotThatKindOfClass otherwise).
  explicit KvGiDgLinetypeCutter(bool takesSymbolLinetypes);
  ~KvGiDgLinetypeCutter() override;

  // The linetype to apply from now on; answers the node flags without the caller's bits.
  uint32_t setComplexLinetype(KvGiObjectId linetypeId, double scale, double minPatternLength,
                              double alternateScale);
  // Forgets every record kept, and the plain node's pattern cache.
  void clearCache();
  // The clipper of overhanging symbols sees the drawing and the deviations the node draws with.
  void setSymbolContext(KvGiConveyorContext* context);
  void setSymbolDeviation(const KvGiDeviation* deviation);
  void setSymbolDeviationValues(const KvArray<double>& values);

  KvGiDgLinetypeTraits& traitsFace() { return face_; }
  const KvGiDgLinetypeRecord& currentRecord() const { return *currentRecord_; }
  size_t cachedRecords() const { return recordCache_.size(); }
  KvGiDgLinetypeModifierState& modifierState() { return modifiers_; }
  KvGiDgLinetypeApplierImpl& dgApplier() const { return *dgApplier_; }
  double effectiveScale() const { return effectiveScale_; }
  double requestedScale() const { return requestedScale_; }
  const KvGeCurve3d* walkedCurve() const { return curve_; }

  // --- geometry: curves whose corners are no vertices are walked without the corner pass -------
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override;
  void circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, const KvGeVector3d* extrusion) override;
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* extrusion) override;
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                   const KvGeVector3d* extrusion) override;
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* extrusion) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  // Polylines drawn as outlines of filled areas (draw flag 0x400000) have no corners to turn.
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  // A lightweight polyline is dashed without its widths (strokes bring their own), with one
  // selection marker per segment when the drawing asks for them (context flags 0x40, 0x80).
  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform, uint32_t firstSegment,
                 uint32_t endSegment) override;

  // --- receiver of the complex applier ---------------------------------------------------------
  // Dots and aborts as the plain node; plain dashes and elements never come from this applier.
  void addDot(double param) override;
  void addDash(double, double) override {}
  void addElement(double, const KvGiLinetypeElement&) override {}
  bool regenAborted() override;
  void emitZeroLengthStroke(double param, const KvGiDgLinetypeStroke& stroke) override;
  void emitDash(double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke,
                const double* endClip, const double* startClip) override;
  void emitSymbol(double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke,
                  bool fitToStroke, const double* endClip, const double* startClip) override;
  void setCurve(const KvGeCurve3d* curve) override { curve_ = curve; }
  bool getNormal(KvGeVector3d& normal) override;
  void orientNormal() override;
  double symbolScale(bool viewField) override;

 private:
  // The record's pattern length is read and written here only: set-up hands drawables this face
  // alone, so the plain traits face never meets a complex record and keeps the plain pattern's.
  class DgTraitsFace : public KvGiDgLinetypeTraits {
   public:
    KvGiDgLinetypeCutter* owner = nullptr;
    const KvGiDgLinetypeComponents& getComponents() const override;
    void assignComponents(const KvGiDgLinetypeComponents& components) override;
    double getPatternLength() const override;
    void assignPatternLength(double length) override;
    double getScale() const override { return owner->effectiveScale_; }
    void assignScale(double scale) override { owner->effectiveScale_ = scale; }
  };

  // Opens the linetype and lets it fill currentRecord_; keepRatio notes the scale the linetype
  // set for itself against the one requested.
  void setUpRecord(KvGiObjectId linetypeId, bool alternate, double alternateScale, bool keepRatio);
  // Flags the record's content and records its symbols.
  void postProcess(KvGiDgLinetypeRecord& record);
  void handRecordToApplier();
  // The conveyor context's drawing context asks for its alternate linetype scale; no drawing
  // context of this system does.
  bool alternateScaleAsked() const { return false; }
  double worldScale() const;
  int32_t pieceAt(const KvGeCurve3d& curve, double param) const;
  void dashOn(const KvGeCurve3d& curve, double fromParam, double toParam,
              const KvGiDgLinetypeStroke& stroke, const double* endClip, const double* startClip);
  const KvGeVector3d* outputNormal() const { return normalUnset_ ? nullptr : &normal_; }
  void sample(const KvGeCurve3d& curve, double from, double to, KvArray<KvGePoint3d>& points,
              KvArray<double>& params) const;
  // True when it changed the traits.
  bool wideOutput(KvGiDgPieceSplitter& out, KvArray<KvGePoint3d>& outline,
                  const KvGiDgLinetypeStroke& stroke, int32_t savedLineweight,
                  const KvGeVector3d* savedPlane);
  void placeSymbol(const KvGiDgSymDrawable& symbol, const KvGeMatrix3d& transform,
                   const KvGiDgLinetypeStroke& stroke, bool clipped, const KvGePoint3d& from,
                   const KvGePoint3d& to, const KvGeVector3d& direction, double radius);

  KvGiDgLinetypeRecord defaultRecord_;
  std::map<KvGiObjectId, KvGiDgLinetypeRecord> recordCache_;
  KvGiDgLinetypeRecord* currentRecord_ = &defaultRecord_;
  KvGiDgLinetypeModifierState modifiers_;
  KvGiDgLinetypeApplierImpl* dgApplier_ = nullptr;
  KvStaticRxObject<DgTraitsFace> face_;
  KvSmartPtr<KvGiXform> symbolTransform_;
  KvSmartPtr<KvGiOrthoClipperImpl> symbolClipper_;
  KvGiConveyorEntryPoint symbolEntry_;
  KvGiConveyorEntryPoint clippedSymbolEntry_;
  const KvGeCurve3d* curve_ = nullptr;
};

// The node made by the KvGiDgLinetyper class.
class KvGiDgLinetyperImpl : public KvGiLinetyperNode<KvGiDgLinetyper, KvGiDgLinetypeCutter> {
 public:
  KvGiDgLinetyperImpl() : KvGiLinetyperNode(true) {}

  // The symbols placed through the symbol clipper see the same context and deviations.
  void setDrawContext(KvGiConveyorContext* context) override {
    KvGiLinetyperNode::setDrawContext(context);
    cutter().setSymbolContext(context);
  }
  void setDeviation(const KvGiDeviation* deviation) override {
    KvGiLinetyperNode::setDeviation(deviation);
    cutter().setSymbolDeviation(deviation);
  }
  void setDeviationValues(const KvArray<double>& values) override {
    KvGiLinetyperNode::setDeviationValues(values);
    cutter().setSymbolDeviationValues(values);
  }
  // alternateScale stands in for scale where the drawing context asks for it.
  uint32_t setLinetype(KvGiObjectId linetypeId, double scale, double minPatternLength,
                       double alternateScale) override;
  void setLinetypeModifiers(const KvGiDgLinetypeModifiers& modifiers) override {
    modifiers_ = modifiers;
  }
  const KvGiDgLinetypeModifiers& linetypeModifiers() const { return modifiers_; }
  KvGiDgLinetypeTraits* dgLinetypeTraits() override { return &cutter().traitsFace(); }

 private:
  KvGiDgLinetypeModifiers modifiers_;
};

#endif  // KV_GI_DG_LINETYPER_IMPL_H
