// The complex linetype applier: walks every component of a complex linetype along one bounded
// curve (piece by piece at corners, beside the curve at the component's offset) and reports each
// visible stroke, zero-length stroke and symbol to its receiver, in curve parameters. It draws
// nothing itself; the complex linetyper node is the receiver and makes the geometry.
#ifndef KV_GI_DG_LINETYPE_APPLIER_IMPL_H
#define KV_GI_DG_LINETYPE_APPLIER_IMPL_H

#include <cstdint>
#include <functional>
#include <memory>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGeVector3d.h"
#include "KvGiDgLinetypeRecord.h"
#include "KvGiDgPatternPlanner.h"
#include "KvGiDgPieceSplitter.h"
#include "KvGiLinetypeApplierImpl.h"

class KvGeCurve3d;
class KvGiConveyorContext;
class KvGiSubEntityTraits;

class KvGiDgLinetypeApplierImpl : public KvGiLinetypeApplierImpl, public KvGiDgPieceMarker {
 public:
  // applyFlags bits. kClipAtEnd, kSkipPhase, kCentred and kUnlimited are rewritten by planning.
  static constexpr uint16_t kClipAtEnd = 0x1;
  static constexpr uint16_t kMarkerPerPiece = 0x2;
  static constexpr uint16_t kCornerPass = 0x4;
  static constexpr uint16_t kInPerPiecePass = 0x8;
  static constexpr uint16_t kSkipPhase = 0x10;
  static constexpr uint16_t kCentred = 0x20;
  static constexpr uint16_t kUnlimited = 0x40;
  static constexpr uint16_t kFlushAfterMarker = 0x80;

  // Where the strokes go. The first four operations are the plain receiver's; the complex
  // applier never reports plain dashes or elements through them.
  class DgSegTaker : public KvGiLinetypeApplier::SegTaker {
   public:
    // A dash of no length at param.
    virtual void emitZeroLengthStroke(double param, const KvGiDgLinetypeStroke& stroke) = 0;
    // The stroke runs from fromParam to toParam but shows only after *startClip and before
    // *endClip; a null clip does not cut.
    virtual void emitDash(double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke,
                          const double* endClip, const double* startClip) = 0;
    // The stroke's symbol over fromParam..toParam (equal for element-level symbols); fitToStroke
    // asks for the symbol to be fitted to the stroke's actual length.
    virtual void emitSymbol(double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke,
                            bool fitToStroke, const double* endClip, const double* startClip) = 0;
    // The curve the following reports are measured on.
    virtual void setCurve(const KvGeCurve3d* curve) = 0;
    // The plane normal of the primitive in progress; true when the receiver has none of its own.
    virtual bool getNormal(KvGeVector3d& normal) = 0;
    virtual void orientNormal() = 0;
    // The scale of components kept at view scale; viewField selects the field-width variant.
    virtual double symbolScale(bool viewField) = 0;
  };

  // The node's conveyor context and sub-entity traits as they are at the moment of asking;
  // either may answer null.
  using ContextRef = std::function<KvGiConveyorContext*()>;
  using TraitsRef = std::function<KvGiSubEntityTraits*()>;

  KvGiDgLinetypeApplierImpl() = default;

  // The plain interface. A complex applier holds no plain pattern: its components come from
  // setComponents and its scale from setScale.
  void setDeviation(double deviation) override;
  void setLinetype(const KvGiLinetype&, double) override {}
  void getLinetype(KvGiLinetype&) const override {}
  void assignLinetype(const KvGiLinetype&, double) override {}
  double linetypeScale() const override { return scale_; }
  // Only the curve is used: the strokes go to the DgSegTaker. False when the walk was aborted or
  // a component failed (what was reported before stays reported); an unbounded curve raises
  // eDegenerateGeometry before anything is reported.
  bool applyToCurve(const KvGeCurve3d& curve, SegTaker& taker, int32_t fitMode) override;

  // Wiring by the node. The component array, receiver and modifier state must outlive their use
  // here; null components means none.
  void setComponents(const KvArray<KvGiDgLinetypeComponent>* components) {
    components_ = components;
  }
  const KvArray<KvGiDgLinetypeComponent>* components() const { return components_; }
  void setDgSegTaker(DgSegTaker* taker) { dgSegTaker_ = taker; }
  DgSegTaker* dgSegTaker() const { return dgSegTaker_; }
  void setContextRef(ContextRef ref) { contextRef_ = std::move(ref); }
  void setTraitsRef(TraitsRef ref) { traitsRef_ = std::move(ref); }
  void setModifiers(KvGiDgLinetypeModifierState* modifiers) { modifiers_ = modifiers; }
  KvGiDgLinetypeModifierState* modifiers() const { return modifiers_; }
  void setScale(double scale) { scale_ = scale; }

  uint16_t applyFlags() const { return plan_.applyFlags; }
  void setApplyFlags(uint16_t flags) { plan_.applyFlags = flags; }
  int32_t markerBase() const { return markerBase_; }
  void setMarkerBase(int32_t base) { markerBase_ = base; }
  // The planning of the component in progress: effective scale, repetitions, shift mode,
  // stretch, phase, element symbol stroke and extents.
  const KvGiDgPatternPlan& plan() const { return plan_; }
  int32_t shiftMode() const { return plan_.shiftMode; }
  int32_t stretchableCount() const { return plan_.stretchableCount; }
  double stretchRatio() const { return plan_.stretchRatio; }
  int32_t elementSymbolStroke() const { return plan_.elementSymbolStroke; }
  double phaseRemaining() const { return plan_.phaseRemaining; }
  double effectiveScale() const { return plan_.effectiveScale; }
  const KvGeCurve3d* currentCurve() const { return curve_; }
  const KvGeParamInterval& currentInterval() const { return interval_; }

  // What the piece splitter of wide strokes asks.
  double leftExtent() const override { return plan_.leftExtent; }
  double rightExtent() const override { return plan_.rightExtent; }
  double lengthTolerance() const override { return deviation_; }
  // The selection marker of piece (markerBase + piece) on the node's traits, flushed through the
  // context under kFlushAfterMarker.
  void markPiece(int32_t piece) override;

  // The steps of applyToCurve, each on the current curve.
  bool applyComponent(const KvGiDgLinetypeComponent& component);
  // The corner pass: the component on every segment of a polyline or every piece of a composite
  // curve; false for a curve of any other kind.
  bool applyPerPiece(const KvGiDgLinetypeComponent& component);
  // Walks the planned strokes over the current curve, or over curveOverride's own interval.
  bool walkStrokes(const KvGiDgLinetypeComponent& component, const KvGeCurve3d* curveOverride);
  // The copy of the current curve at the component's offset times the linetype scale.
  bool offsetCurve(const KvGiDgLinetypeComponent& component, std::shared_ptr<KvGeCurve3d>& out);

 private:
  double componentScale(const KvGiDgLinetypeComponent& component) const;
  // interval is the range walked on curve; null means the curve's own.
  bool planComponent(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                     const KvGeParamInterval* interval);
  bool placeElementSymbols(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                           const KvGeParamInterval* interval);
  double paramAtChord(const KvGeCurve3d& curve, double u0, double chord) const;
  // The parameter length away from `from`, searched with the length tolerance.
  double along(const KvGeCurve3d& curve, double from, double length, bool forward) const;
  // The whole range of the walked curve as one dash of stroke.
  bool walkSolid(const KvGiDgLinetypeStroke& stroke, const KvGeCurve3d* curveOverride);
  // A stroke's length on this curve: modifiers, effective scale and stretch.
  double walkedLength(const KvGiDgLinetypeStroke& stroke);
  // The curve and its own interval become current.
  void useCurve(const KvGeCurve3d* curve);
  // The node's modifier state, or one of the applier's own while it is not wired.
  KvGiDgLinetypeModifierState& state();
  KvGiConveyorContext* context() const { return contextRef_ ? contextRef_() : nullptr; }
  KvGiSubEntityTraits* traits() const { return traitsRef_ ? traitsRef_() : nullptr; }

  // What the plain applier keeps for its own cuts, kept here for the complex walk.
  double scale_ = 1.0;
  double deviation_ = 0.0;
  const KvGeCurve3d* curve_ = nullptr;
  KvGeParamInterval interval_{0.0, 0.0, 1e-12};

  const KvArray<KvGiDgLinetypeComponent>* components_ = nullptr;
  DgSegTaker* dgSegTaker_ = nullptr;
  ContextRef contextRef_;
  TraitsRef traitsRef_;
  KvGiDgLinetypeModifierState* modifiers_ = nullptr;
  KvGiDgLinetypeModifierState ownModifiers_;
  int32_t markerBase_ = 1;
  // applyFlags, shiftMode, stretchableCount, stretchRatio, elementSymbolStroke, phaseRemaining
  // and the extents live in the plan, which the planning step rewrites.
  KvGiDgPatternPlan plan_ = initialPlan();

  static KvGiDgPatternPlan initialPlan() {
    KvGiDgPatternPlan plan;
    plan.applyFlags = kCornerPass;
    return plan;
  }
};

#endif  // KV_GI_DG_LINETYPE_APPLIER_IMPL_H
