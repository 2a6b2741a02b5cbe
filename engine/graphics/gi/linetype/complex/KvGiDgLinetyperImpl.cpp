#include "KvGiDgLinetyperImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeExternalCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiDgCurveOps.h"
#include "KvGiDgSymbols.h"
#include "KvGiDgWideStroke.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiPolyline.h"
#include "KvGsInterfaces.h"
#include "KvRaise.h"

namespace {

constexpr double kDgNodeTol = 1e-10;
constexpr double kDgNodeWidthTol = 1e-5;
// Fill types of the traits: outlines filled, and curves left unfilled.
constexpr int32_t kDgFillAlways = 1;
constexpr int32_t kDgFillNever = 2;
// Self-crossing outlines up to this many points get their crossings inserted and go out as one
// polygon; longer ones go out as a strip of quadrilaterals, which needs no repair.
constexpr int32_t kDgMaxRepairedOutline = 44;
// The most points one dash is sampled into: a bound that keeps a tiny deviation on a long curve
// from asking for unbounded output.
constexpr int32_t kDgMaxDashSamples = 100000;

template <class T>
KvSmartPtr<T> dgMakeThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvSmartPtr<T> made = T::cast(c->newInstance().get());
  if (!made) kvThrowError(eNotThatKindOfClass);
  return made;
}

KvGeVector3d dgUnit(const KvGeVector3d& v) {
  const double l = v.length();
  return l > kDgNodeTol ? v * (1.0 / l) : KvGeVector3d();
}

KvGeVector3d dgTangentAt(const KvGeCurve3d& curve, double param, KvGePoint3d* point = nullptr) {
  KvGeVector3d d[1];
  const KvGePoint3d p = curve.evaluate(param, 1, d);
  if (point) *point = p;
  return d[0];
}

// The traits a dash changes for its output, put back however the output ends; the conveyor
// hears of every change.
class DgTraitsScope {
 public:
  DgTraitsScope(KvGiSubEntityTraits* traits, KvGiConveyorContext* context)
      : traits_(traits), context_(context) {
    if (!traits_) return;
    lineweight_ = traits_->getLineWeight();
    fillType_ = traits_->getFillType();
    hasPlane_ = traits_->getFillPlane(plane_);
  }
  ~DgTraitsScope() {
    if (!traits_ || !changed_) return;
    traits_->assignLineWeight(lineweight_);
    traits_->assignFillType(fillType_);
    traits_->assignFillPlane(hasPlane_ ? &plane_ : nullptr);
    if (context_) context_->flushTraits();
  }
  DgTraitsScope(const DgTraitsScope&) = delete;
  DgTraitsScope& operator=(const DgTraitsScope&) = delete;

  bool active() const { return traits_ != nullptr; }
  int32_t lineweight() const { return lineweight_; }
  const KvGeVector3d* plane() const { return hasPlane_ ? &plane_ : nullptr; }
  void set(int32_t lineweight, int32_t fillType, const KvGeVector3d* plane, bool setPlane) {
    if (!traits_) return;
    traits_->assignLineWeight(lineweight);
    traits_->assignFillType(fillType);
    if (setPlane) traits_->assignFillPlane(plane);
    changed_ = true;
    if (context_) context_->flushTraits();
  }
  // Changes made straight on the traits, to be put back too.
  void markChanged() { changed_ = traits_ != nullptr; }
  void setFillType(int32_t fillType) {
    if (!traits_) return;
    traits_->assignFillType(fillType);
    changed_ = true;
    if (context_) context_->flushTraits();
  }

 private:
  KvGiSubEntityTraits* traits_;
  KvGiConveyorContext* context_;
  int32_t lineweight_ = 0;
  int32_t fillType_ = 0;
  KvGeVector3d plane_;
  bool hasPlane_ = false;
  bool changed_ = false;
};

// The applier's corner pass is off for the scope of one primitive, also when it raises.
class DgNoCornerPass {
 public:
  DgNoCornerPass(KvGiDgLinetypeApplierImpl& applier, bool off = true)
      : applier_(applier), flags_(applier.applyFlags()) {
    if (off) applier.setApplyFlags(flags_ & ~KvGiDgLinetypeApplierImpl::kCornerPass);
  }
  ~DgNoCornerPass() {
    applier_.setApplyFlags((applier_.applyFlags() & ~KvGiDgLinetypeApplierImpl::kCornerPass) |
                           (flags_ & KvGiDgLinetypeApplierImpl::kCornerPass));
  }
  DgNoCornerPass(const DgNoCornerPass&) = delete;
  DgNoCornerPass& operator=(const DgNoCornerPass&) = delete;

 private:
  KvGiDgLinetypeApplierImpl& applier_;
  uint16_t flags_;
};

// Whether the closed outline crosses itself, tested in the plane of the normal.
bool dgOutlineCrosses(const KvArray<KvGePoint3d>& outline, const KvGeVector3d& normal) {
  const KvGeVector3d z =
      dgUnit(normal).isNotLongerThan(0.5) ? KvGeVector3d(0, 0, 1) : dgUnit(normal);
  const KvGeVector3d x = dgUnit(z.anyPerpendicular());
  const KvGeVector3d y = z.cross(x);
  std::vector<KvGePoint2d> flat;
  flat.reserve(size_t(outline.length()));
  for (const KvGePoint3d& p : outline) {
    const KvGeVector3d v = p - KvGePoint3d::kOrigin;
    flat.emplace_back(v.dotProduct(x), v.dotProduct(y));
  }
  return kvgiPolygonSelfIntersects2d(flat.data(), int32_t(flat.size()), kvgeDefaultTolerance);
}

// A lightweight polyline seen without its widths; everything else is the polyline's own.
class DgPlineWithoutWidths : public KvGiPolyline {
 public:
  explicit DgPlineWithoutWidths(const KvGiPolyline& polyline) : p_(polyline) {}
  int32_t vertexCount() const override { return p_.vertexCount(); }
  bool isClosedChain() const override { return p_.isClosedChain(); }
  KvGeVector3d normal() const override { return p_.normal(); }
  double thickness() const override { return p_.thickness(); }
  double constantWidth() const override { return 0.0; }
  bool hasVertexWidths() const override { return false; }
  bool hasLinetypeGeneration() const override { return p_.hasLinetypeGeneration(); }
  double elevation() const override { return p_.elevation(); }
  SegmentType segmentType(int32_t index) const override { return p_.segmentType(index); }
  void lineSegment3dAt(int32_t index, KvGeLineSeg3d& segment) const override {
    p_.lineSegment3dAt(index, segment);
  }
  void lineSegment2dAt(int32_t index, KvGeLineSeg2d& segment) const override {
    p_.lineSegment2dAt(index, segment);
  }
  void arcSegment3dAt(int32_t index, KvGeCircArc3d& arc) const override {
    p_.arcSegment3dAt(index, arc);
  }
  void arcSegment2dAt(int32_t index, KvGeCircArc2d& arc) const override {
    p_.arcSegment2dAt(index, arc);
  }
  void point2dAt(int32_t index, KvGePoint2d& point) const override { p_.point2dAt(index, point); }
  double bulgeAt(int32_t index) const override { return p_.bulgeAt(index); }
  void widthsAt(int32_t, double& startWidth, double& endWidth) const override {
    startWidth = endWidth = 0.0;
  }
  KvRxObjectPtr sourceObject() const override { return p_.sourceObject(); }

 private:
  const KvGiPolyline& p_;
};

// The applier's marker bits for one lightweight polyline: one marker per piece from the context
// flags, the old per-piece bit back and the flush bit off afterwards, also when it raises.
class DgPlineMarkers {
 public:
  DgPlineMarkers(KvGiDgLinetypeApplierImpl& applier, uint32_t contextFlags)
      : applier_(applier), before_(applier.applyFlags()) {
    uint16_t f = before_ & ~(KvGiDgLinetypeApplierImpl::kMarkerPerPiece |
                             KvGiDgLinetypeApplierImpl::kFlushAfterMarker);
    if (contextFlags & 0x40) f |= KvGiDgLinetypeApplierImpl::kMarkerPerPiece;
    if (contextFlags & 0x80) f |= KvGiDgLinetypeApplierImpl::kFlushAfterMarker;
    applier.setApplyFlags(f);
  }
  ~DgPlineMarkers() {
    const uint16_t now = applier_.applyFlags() & ~(KvGiDgLinetypeApplierImpl::kMarkerPerPiece |
                                                   KvGiDgLinetypeApplierImpl::kFlushAfterMarker);
    applier_.setApplyFlags(now | (before_ & KvGiDgLinetypeApplierImpl::kMarkerPerPiece));
  }
  DgPlineMarkers(const DgPlineMarkers&) = delete;
  DgPlineMarkers& operator=(const DgPlineMarkers&) = delete;

 private:
  KvGiDgLinetypeApplierImpl& applier_;
  uint16_t before_;
};

}  // namespace

// --- the complex traits face -----------------------------------------------------------------

const KvArray<KvGiDgLinetypeComponent>& KvGiDgLinetypeCutter::DgTraitsFace::getComponents() const {
  return owner->currentRecord_->components;
}

void KvGiDgLinetypeCutter::DgTraitsFace::assignComponents(
    const KvArray<KvGiDgLinetypeComponent>& components) {
  owner->currentRecord_->components = components;
}

double KvGiDgLinetypeCutter::DgTraitsFace::getPatternLength() const {
  return owner->currentRecord_->patternLength;
}

void KvGiDgLinetypeCutter::DgTraitsFace::assignPatternLength(double length) {
  owner->currentRecord_->patternLength = length;
}

// --- construction ----------------------------------------------------------------------------

KvGiDgLinetypeCutter::KvGiDgLinetypeCutter(bool takesSymbolLinetypes)
    : KvGiLinetypeCutter(takesSymbolLinetypes) {
  face_.owner = this;
  const KvSmartPtr<KvGiDgLinetypeApplierImpl> applier =
      KvRxObjectImpl<KvGiDgLinetypeApplierImpl>::createObject();
  applier->setDgSegTaker(this);
  applier->setContextRef([this] { return drawContext(); });
  applier->setTraitsRef([this] { return simplifierTraits(); });
  applier->setModifiers(&modifiers_);
  applier->setComponents(&currentRecord_->components);
  dgApplier_ = applier.get();
  applier_ = KvSmartPtr<KvGiLinetypeApplier>(applier.get());

  symbolTransform_ = dgMakeThroughClass<KvGiXform>();
  symbolTransform_->inputSide().attachSource(symbolEntry_);
  const KvSmartPtr<KvGiOrthoClipper> clipper = dgMakeThroughClass<KvGiOrthoClipper>();
  auto* clipperImpl = dynamic_cast<KvGiOrthoClipperImpl*>(clipper.get());
  if (!clipperImpl) kvThrowError(eNotThatKindOfClass);
  symbolClipper_ = KvSmartPtr<KvGiOrthoClipperImpl>(clipperImpl);
  symbolTransform_->inputSide().attachSource(symbolClipper_->outputSide());
  symbolClipper_->inputSide().attachSource(clippedSymbolEntry_);
}

KvGiDgLinetypeCutter::~KvGiDgLinetypeCutter() {
  // The nodes let go of the entry points before these go.
  if (symbolClipper_) symbolClipper_->inputSide().detachSource(clippedSymbolEntry_);
  if (symbolTransform_) {
    if (symbolClipper_) symbolTransform_->inputSide().detachSource(symbolClipper_->outputSide());
    symbolTransform_->inputSide().detachSource(symbolEntry_);
  }
}

void KvGiDgLinetypeCutter::setSymbolContext(KvGiConveyorContext* context) {
  symbolClipper_->setDrawContext(context);
}

void KvGiDgLinetypeCutter::setSymbolDeviation(const KvGiDeviation* deviation) {
  symbolClipper_->setDeviation(deviation);
}

void KvGiDgLinetypeCutter::setSymbolDeviationValues(const KvArray<double>& values) {
  symbolClipper_->setDeviation(values);
}

// --- linetype set-up -------------------------------------------------------------------------

double KvGiDgLinetypeCutter::worldScale() const {
  KvGiConveyorContext* context = drawContext();
  if (!context) return 1.0;
  const double l = context->modelToWorldMatrix().axisX().length();
  return std::fabs(l) <= kDgNodeTol || !std::isfinite(l) ? 1.0 : l;
}

void KvGiDgLinetypeCutter::handRecordToApplier() {
  dgApplier_->setScale(effectiveScale_);
  dgApplier_->setComponents(&currentRecord_->components);
}

void KvGiDgLinetypeCutter::postProcess(KvGiDgLinetypeRecord& record) {
  if (record.components.isEmpty())
    record.flags |= 0x1;
  else
    record.flags &= ~0x1u;
  if ((flags_ & kContinuous) || (record.flags & 0x1)) return;
  if (record.components.length() >= 2)
    record.flags |= 0x4;
  else
    record.flags &= ~0x4u;
  for (const KvGiDgLinetypeComponent& component : record.components)
    for (const KvGiDgLinetypeStroke& stroke : component.strokes)
      if (stroke.symbolId != 0) record.symbols[stroke.symbolId] = KvSmartPtr<KvGiDrawable>();
  if (record.symbols.empty()) return;
  record.flags |= 0x8;
  KvGiConveyorContext* context = drawContext();
  if (!context) return;
  KvGiContext& drawing = context->drawContext();
  kvgiDgRecordSymbols(record, &drawing, [&drawing](uint64_t id) {
    return drawing.openDrawable(reinterpret_cast<KvGiObjectId>(uintptr_t(id)));
  });
}

void KvGiDgLinetypeCutter::setUpRecord(KvGiObjectId linetypeId, bool alternate,
                                       double alternateScale, bool keepRatio) {
  KvGiConveyorContext* context = drawContext();
  KvSmartPtr<KvGiDrawable> drawable;
  if (context && linetypeId) drawable = context->drawContext().openDrawable(linetypeId);
  if (!drawable) {
    flags_ = kContinuous;
    *currentRecord_ = KvGiDgLinetypeRecord();
  } else {
    flags_ = drawable->applyTraits(&face_) & ~(kDisabled | kCacheOn);
    if (alternate && !(flags_ & kWorldScaled)) requestedScale_ = effectiveScale_ = alternateScale;
    postProcess(*currentRecord_);
    if (!(flags_ & (kByLayer | kByBlock | kContinuous)) && currentRecord_->components.isEmpty())
      flags_ |= kContinuous;
    if (keepRatio) {
      currentRecord_->scaleRatio =
          std::fabs(effectiveScale_ - requestedScale_) > kDgNodeTol && requestedScale_ != 0.0
              ? effectiveScale_ / requestedScale_
              : 1.0;
    }
  }
  currentRecord_->nodeFlags = flags_;
}

uint32_t KvGiDgLinetypeCutter::setComplexLinetype(KvGiObjectId linetypeId, double scale,
                                                  double minPatternLength, double alternateScale) {
  minPatternLength_ = minPatternLength;
  const bool alternate = alternateScaleAsked();
  double s = scale;
  if (drawContext()) {
    if (flags_ & kWorldScaled) {
      modifiers_.worldScale = worldScale();
      s = alternate ? modifiers_.worldScale * scale : scale;
    } else {
      s = alternate ? alternateScale : scale;
    }
  }
  const bool cached = (flags_ & kCacheOn) != 0;
  if (linetypeId != currentLinetypeId_ || s != requestedScale_) {
    requestedScale_ = effectiveScale_ = s;
    const uint32_t kept = flags_ & (kDisabled | kCacheOn);
    if (cached) {
      auto found = recordCache_.find(linetypeId);
      if (found == recordCache_.end()) {
        defaultRecord_ = KvGiDgLinetypeRecord();
        currentRecord_ = &defaultRecord_;
        setUpRecord(linetypeId, alternate, alternateScale, true);
        KvGiDgLinetypeRecord& stored = recordCache_[linetypeId];
        stored = std::move(defaultRecord_);
        defaultRecord_ = KvGiDgLinetypeRecord();
        currentRecord_ = &stored;
      } else {
        KvGiDgLinetypeRecord& entry = found->second;
        flags_ = entry.nodeFlags;
        if (alternate && !(flags_ & kWorldScaled)) effectiveScale_ = alternateScale;
        if (std::fabs(entry.scaleRatio - 1.0) > kDgNodeTol) effectiveScale_ *= entry.scaleRatio;
        currentRecord_ = &entry;
      }
      if (!(flags_ & kPassing)) handRecordToApplier();
    } else {
      defaultRecord_ = KvGiDgLinetypeRecord();
      currentRecord_ = &defaultRecord_;
      setUpRecord(linetypeId, alternate, alternateScale, false);
    }
    flags_ |= kept;
    currentLinetypeId_ = linetypeId;
  }
  // Components kept at view scale have no pattern length to measure against the view.
  bool viewScaled = false;
  for (const KvGiDgLinetypeComponent& component : currentRecord_->components)
    if (component.flags & 0x10) viewScaled = true;
  const double length = currentRecord_->patternLength;
  if (std::fabs(length) <= kDgNodeTol || viewScaled)
    setFlag(kTooShort, (flags_ & kContinuous) != 0);
  else
    setFlag(kTooShort, (flags_ & kContinuous) || length * effectiveScale_ < minPatternLength);
  if (!cached && !(flags_ & kPassing)) handRecordToApplier();
  return flags_ & ~(kDisabled | kCacheOn);
}

void KvGiDgLinetypeCutter::clearCache() {
  KvGiLinetypeCutter::clearCache();
  currentRecord_ = &defaultRecord_;
  recordCache_.clear();
  defaultRecord_ = KvGiDgLinetypeRecord();
  // The applier held the components of a record just let go: what arrives before the next
  // linetype passes continuous.
  dgApplier_->setComponents(&defaultRecord_.components);
  flags_ |= kContinuous;
}

// --- geometry without the corner pass --------------------------------------------------------

void KvGiDgLinetypeCutter::circleProc(const KvGePoint3d& center, double radius,
                                      const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::circleProc(center, radius, normal, extrusion);
}

void KvGiDgLinetypeCutter::circleProc2(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                       const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::circleProc2(center, radius, normal, startVector, extrusion);
}

void KvGiDgLinetypeCutter::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                         const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::circle3ptProc(p1, p2, p3, extrusion);
}

void KvGiDgLinetypeCutter::circArcProc(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                       double sweepAngle, int32_t arcType,
                                       const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                  extrusion);
}

void KvGiDgLinetypeCutter::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3, int32_t arcType,
                                          const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::circArc3ptProc(p1, p2, p3, arcType, extrusion);
}

void KvGiDgLinetypeCutter::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                        int32_t arcType, const KvGeVector3d* extrusion) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::ellipArcProc(arc, endPoints, arcType, extrusion);
}

void KvGiDgLinetypeCutter::nurbsProc(const KvGeNurbCurve3d& curve) {
  DgNoCornerPass scope(*dgApplier_);
  KvGiLinetypeCutter::nurbsProc(curve);
}

void KvGiDgLinetypeCutter::polylineProc(int32_t count, const KvGePoint3d* points,
                                        const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                        intptr_t baseMarker) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  DgNoCornerPass scope(*dgApplier_, traits && (traits->getDrawFlags() & 0x400000));
  KvGiLinetypeCutter::polylineProc(count, points, normal, extrusion, baseMarker);
}

void KvGiDgLinetypeCutter::polygonProc(int32_t count, const KvGePoint3d* points,
                                       const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  DgNoCornerPass scope(*dgApplier_, !(traits && !(traits->getDrawFlags() & 0x400000)));
  KvGiLinetypeCutter::polygonProc(count, points, normal, extrusion);
}

void KvGiDgLinetypeCutter::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                     uint32_t firstSegment, uint32_t endSegment) {
  if (flags_ & kPassing) {
    destination_->plineProc(polyline, transform, firstSegment, endSegment);
    return;
  }
  const KvStaticRxObject<DgPlineWithoutWidths> plain(polyline);
  const DgPlineMarkers markers(*dgApplier_, drawContext() ? drawContext()->drawContextFlags() : 0);
  const DgNoCornerPass corners(*dgApplier_, polyline.hasLinetypeGeneration());
  KvGiLinetypeCutter::plineProc(plain, transform, firstSegment, endSegment);
}

// --- receiver --------------------------------------------------------------------------------

void KvGiDgLinetypeCutter::addDot(double param) { KvGiLinetypeCutter::addDot(param); }

bool KvGiDgLinetypeCutter::regenAborted() { return KvGiLinetypeCutter::regenAborted(); }

bool KvGiDgLinetypeCutter::getNormal(KvGeVector3d& normal) {
  normal = normal_;
  return normalUnset_;
}

void KvGiDgLinetypeCutter::orientNormal() {
  normal_ = kvgiDgOrientNormal(normalUnset_ ? nullptr : &normal_);
  normalUnset_ = false;
}

double KvGiDgLinetypeCutter::symbolScale(bool viewField) {
  double s = effectiveScale_;
  KvGiConveyorContext* context = drawContext();
  if (context && alternateScaleAsked()) s *= worldScale();
  if (!context || !context->gsView()) return std::fabs(s);
  const KvGsView& view = *context->gsView();
  KvGePoint2d lowerLeft, upperRight;
  view.getViewportCorners(lowerLeft, upperRight);
  return kvgiDgViewSymbolScale(s, viewField, view.linetypeScaleMultiplier(), view.viewFieldWidth(),
                               view.viewFieldHeight(), upperRight.x - lowerLeft.x);
}

int32_t KvGiDgLinetypeCutter::pieceAt(const KvGeCurve3d& curve, double param) const {
  if (curve.kind() != kCompositeCrv3d) return 0;
  int32_t index = 0;
  static_cast<const KvGeCompositeCurve3d&>(curve).globalToLocalParam(param, index);
  return std::max(index, 0);
}

void KvGiDgLinetypeCutter::sample(const KvGeCurve3d& curve, double from, double to,
                                  KvArray<KvGePoint3d>& points, KvArray<double>& params) const {
  points.clear();
  params.clear();
  double tol = dgApplier_->lengthTolerance();
  // Without a deviation of its own the applier samples at a small share of the dash, which keeps
  // the count bounded whatever the dash's size.
  if (!(tol > 0.0)) tol = std::max(1e-4 * curve.length(from, to), kDgNodeTol);
  curve.getSamplePoints(from, to, tol, points, &params);
  if (points.length() > kDgMaxDashSamples || params.length() != points.length() ||
      points.length() < 2) {
    points.clear();
    params.clear();
    points.append(curve.evalPoint(from));
    points.append(curve.evalPoint(to));
    params.append(from);
    params.append(to);
  }
}

void KvGiDgLinetypeCutter::emitZeroLengthStroke(double param, const KvGiDgLinetypeStroke&) {
  if (!curve_) return;
  if (dgApplier_->applyFlags() & KvGiDgLinetypeApplierImpl::kMarkerPerPiece)
    dgApplier_->markPiece(pieceAt(*curve_, param));
  KvGiDgStrokeFrame frame;
  frame.normal = normalUnset_ ? KvGeVector3d(0, 0, 1) : normal_;
  frame.linetypeScale = effectiveScale_;
  frame.modifiers = &modifiers_;
  KvGePoint3d ends[2];
  if (!kvgiDgZeroLengthStroke(frame, *curve_, param, ends)) {
    // The dot lies on the walked curve, which may be an offset copy or one piece of the
    // primitive: its parameter means nothing on the primitive itself.
    dotAt(curve_->evalPoint(param));
    return;
  }
  DgTraitsScope traits(simplifierTraits(), drawContext());
  traits.set(0, simplifierTraits() ? simplifierTraits()->getFillType() : 0, nullptr, true);
  destination_->polylineProc(2, ends, outputNormal(), nullptr, -1);
}

void KvGiDgLinetypeCutter::emitDash(double fromParam, double toParam,
                                    const KvGiDgLinetypeStroke& stroke, const double* endClip,
                                    const double* startClip) {
  if (!curve_) return;
  if (curve_->kind() == kExternalCurve3d) {
    KvGeCurve3d* native = nullptr;
    if (!static_cast<const KvGeExternalCurve3d&>(*curve_).getNativeCurve(native) || !native) return;
    const std::unique_ptr<KvGeCurve3d> owned(native);
    if (owned->kind() == kExternalCurve3d) return;
    const KvGeCurve3d* outer = curve_;
    curve_ = owned.get();
    struct Back {
      const KvGeCurve3d*& curve;
      const KvGeCurve3d* value;
      ~Back() { curve = value; }
    } back{curve_, outer};
    emitDash(fromParam, toParam, stroke, endClip, startClip);
    return;
  }
  dashOn(*curve_, fromParam, toParam, stroke, endClip, startClip);
}

void KvGiDgLinetypeCutter::dashOn(const KvGeCurve3d& curve, double from, double to,
                                  const KvGiDgLinetypeStroke& strokeIn, const double* endClip,
                                  const double* startClip) {
  if (!kvgiDgTrimToPending(startClip, from, to, curve, endClip)) return;
  const double visibleStart = startClip ? *startClip : from;
  const double visibleEnd = endClip ? *endClip : to;
  const bool rigid = strokeIn.isRigid();

  KvGiDgPieceSplitter out;
  out.destination = destination_;
  if (dgApplier_->applyFlags() & KvGiDgLinetypeApplierImpl::kMarkerPerPiece) {
    const int32_t first = pieceAt(curve, visibleStart);
    dgApplier_->markPiece(first);
    if (!rigid && curve.kind() == kCompositeCrv3d) {
      const int32_t last = pieceAt(curve, visibleEnd);
      if (last != first) {
        out.enabled = true;
        out.firstPiece = std::min(first, last);
        out.lastPiece = std::max(first, last);
        out.startParam = visibleStart;
        out.endParam = visibleEnd;
        out.curve = static_cast<const KvGeCompositeCurve3d*>(&curve);
        out.applier = dgApplier_;
      }
    }
  }

  DgTraitsScope traits(simplifierTraits(), drawContext());

  // The widths at the dash's two ends.
  KvGiDgLinetypeStroke stroke = strokeIn;
  const int32_t mode = modifiers_.isActive() ? modifiers_.widthMode : 0;
  const KvGiDgLinetypeModifiers& m = modifiers_.modifiers;
  const bool world = (mode == 1 || mode == 2) && (m.flags & 0x80) != 0;
  bool thin = true;
  double w0 = 0.0, w1 = 0.0;
  if (mode == KvGiDgLinetypeModifiers::kWidthNone) {
    const bool noStart = std::fabs(stroke.startWidth) <= kDgNodeTol;
    const bool noEnd = std::fabs(stroke.endWidth) <= kDgNodeTol;
    thin = stroke.widthSides == 0 || (noStart && noEnd) || (noStart && !(stroke.flags & 0x20));
    w0 = stroke.startWidth;
    w1 = stroke.endWidth;
  } else if (mode == KvGiDgLinetypeModifiers::kWidthConstant) {
    w0 = w1 = m.startWidth * (world ? modifiers_.worldScale : 1.0);
    thin = std::fabs(w0) <= kDgNodeWidthTol;
  } else if (mode == KvGiDgLinetypeModifiers::kWidthTapered) {
    const double factor = world ? modifiers_.worldScale : 1.0;
    const double s = m.startWidth * factor, e = m.endWidth * factor;
    const double total = modifiers_.curveLength;
    thin = (std::fabs(s) <= kDgNodeWidthTol && std::fabs(e) <= kDgNodeWidthTol) ||
           std::fabs(total) <= kDgNodeTol;
    KvGeParamInterval range;
    curve.getInterval(range);
    // The taper is read off the length from the curve's start, which only a dash lying after that
    // start, its ends in order, has; any other dash is drawn thin rather than raising.
    const double start = range.lowerBound;
    if (!thin && !(std::isfinite(start) && std::isfinite(from) && std::isfinite(to) &&
                   from >= start && to >= from))
      thin = true;
    if (!thin) {
      w0 = s + (e - s) * curve.length(start, from) / total;
      w1 = s + (e - s) * curve.length(start, to) / total;
    }
  }
  // A width that is not a number or is infinite gives no outline (its side points would be the
  // same), so such a dash is drawn as its centre line.
  if (!thin && !(std::isfinite(w0) && std::isfinite(w1))) thin = true;
  // A modifier width is a full width: a stroke that names no side of its own widens to both.
  if (!thin && mode != 0 && stroke.widthSides == 0) stroke.widthSides = 3;

  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  if (!thin) {
    KvGiDgStrokeFrame frame;
    frame.normal = normalUnset_ ? KvGeVector3d(0, 0, 1) : normal_;
    frame.linetypeScale = effectiveScale_;
    frame.modifiers = &modifiers_;
    frame.deviation = dgApplier_->lengthTolerance();
    frame.curveKind = curve.kind();
    auto centreLine = [&](double a, double b) {
      if (rigid) {
        points.clear();
        params.clear();
        points.append(curve.evalPoint(a));
        points.append(curve.evalPoint(b));
        params.append(a);
        params.append(b);
      } else {
        sample(curve, a, b, points, params);
      }
    };
    if (!startClip && !endClip) {
      centreLine(from, to);
      KvGeParamInterval range;
      curve.getInterval(range);
      const bool closed = curve.isClosed() && !params.isEmpty() &&
                          std::fabs(params.first() - range.lowerBound) <= kDgNodeTol &&
                          std::fabs(params.last() - range.upperBound) <= kDgNodeTol;
      kvgiDgBuildWideStroke(frame, points, params, stroke, w0, w1, world, closed);
    } else {
      centreLine(visibleStart, visibleEnd);
      kvgiDgChordParameters(curve.kind(), points, params);
      KvArray<KvGeVector3d> endTangent, startTangent;
      KvGePoint3d endPoint, startPoint;
      kvgiDgExtendDashEnds(rigid, endTangent, startTangent, endClip, startClip, from, to, curve,
                           points, params, &endPoint, &startPoint);
      kvgiDgBuildWideStroke(frame, points, params, stroke, w0, w1, world, false);
      KvGiLoop3d cut;
      if (endClip && !endTangent.isEmpty()) {
        kvgiClipPolygonByPlane(points, cut, endPoint, -dgUnit(endTangent[0]), kvgeDefaultTolerance);
        points = cut;
      }
      if (startClip && !startTangent.isEmpty()) {
        kvgiClipPolygonByPlane(points, cut, startPoint, dgUnit(startTangent[0]),
                               kvgeDefaultTolerance);
        points = cut;
      }
    }
    if (wideOutput(out, points, stroke, traits.lineweight(), traits.plane())) traits.markChanged();
    return;
  }

  // A thin dash: its centre line.
  if (rigid) {
    KvGePoint3d a = curve.evalPoint(from), b = curve.evalPoint(to);
    if (startClip || endClip) {
      // The straight stroke runs over the full dash and is cut again at the clips.
      const KvGeVector3d along = dgUnit(b - a);
      bool dropped = false;
      if (endClip)
        kvgiClipSegmentByPlane(a, b, curve.evalPoint(*endClip), -along, kvgeDefaultTolerance,
                               dropped);
      if (!dropped && startClip)
        kvgiClipSegmentByPlane(a, b, curve.evalPoint(*startClip), along, kvgeDefaultTolerance,
                               dropped);
      if (dropped) return;
    }
    points.append(a);
    points.append(b);
  } else {
    sample(curve, visibleStart, visibleEnd, points, params);
  }
  if (traits.active() && !extrusion_) traits.setFillType(kDgFillNever);
  out.polylineOut(points.length(), points.data(), outputNormal(), extrusion_);
}

bool KvGiDgLinetypeCutter::wideOutput(KvGiDgPieceSplitter& out, KvArray<KvGePoint3d>& outline,
                                      const KvGiDgLinetypeStroke& stroke, int32_t savedLineweight,
                                      const KvGeVector3d* savedPlane) {
  const int32_t n = outline.length();
  if (n < 2) return false;
  KvGiSubEntityTraits* traits = simplifierTraits();
  KvGiConveyorContext* context = drawContext();
  if (stroke.capKind == 1) {
    if (traits && !extrusion_) {
      traits->assignFillType(kDgFillNever);
      traits->assignLineWeight(savedLineweight);
      if (context) context->flushTraits();
    }
    if (n % 2) {
      out.polylineOut(n, outline.data(), outputNormal(), extrusion_);
    } else {
      out.polylineOut(n / 2, outline.data(), outputNormal(), extrusion_);
      out.polylineOut(n / 2, outline.data() + n / 2, outputNormal(), extrusion_);
    }
    return traits && !extrusion_;
  }
  const KvGeVector3d normal = normalUnset_ ? KvGeVector3d(0, 0, 1) : normal_;
  const bool crosses =
      (n >= 5 && dgOutlineCrosses(outline, normal)) ||
      (n == 4 && !outline.first().isEqualTo(outline.last()) && dgOutlineCrosses(outline, normal));
  if (traits) {
    traits->assignLineWeight(0);
    traits->assignFillType(kDgFillAlways);
    traits->assignFillPlane(savedPlane);
    if (context) context->flushTraits();
  }
  if (crosses && n > kDgMaxRepairedOutline) {
    // A strip of quadrilaterals between the outline's two edges; only the outline's own edges
    // show.
    std::vector<int32_t> faces;
    std::vector<uint8_t> visible;
    const int32_t quads = n / 2 - 1;
    for (int32_t i = 0; i < quads; ++i) {
      faces.insert(faces.end(), {4, i, i + 1, n - i - 2, n - i - 1});
      visible.push_back(1);
      visible.push_back(i == quads - 1 && n % 2 == 0 ? 1 : 0);
      visible.push_back(1);
      visible.push_back(i == 0 ? 1 : 0);
    }
    if (n % 2) {
      faces.insert(faces.end(), {3, n / 2 - 1, n / 2, n / 2 + 1});
      visible.push_back(1);
      visible.push_back(1);
      visible.push_back(n < 4 ? 1 : 0);
    }
    KvGiEdgeData edges;
    edges.setVisibility(visible.data());
    out.shellOut(n, outline.data(), int32_t(faces.size()), faces.data(), &edges);
    return traits != nullptr;
  }
  if (crosses) {
    KvGeVector3d reference(0, 0, 1);
    const int32_t count =
        kvgiSplitSelfIntersections(outline, 0, n, kvgeDefaultTolerance, reference, false);
    out.polygonOut(std::min(count, outline.length()), outline.data(), outputNormal(), extrusion_);
    return traits != nullptr;
  }
  out.polygonOut(n, outline.data(), outputNormal(), extrusion_);
  return traits != nullptr;
}

// --- symbols ---------------------------------------------------------------------------------

void KvGiDgLinetypeCutter::emitSymbol(double from, double to, const KvGiDgLinetypeStroke& stroke,
                                      bool fitToStroke, const double* endClip,
                                      const double* startClip) {
  if (!curve_) return;
  const auto found = currentRecord_->symbols.find(stroke.symbolId);
  if (found == currentRecord_->symbols.end() || !found->second) return;
  const auto* symbol = dynamic_cast<const KvGiDgSymDrawable*>(found->second.get());
  if (!symbol) return;
  const KvGeCurve3d& curve = *curve_;

  if (dgApplier_->applyFlags() & KvGiDgLinetypeApplierImpl::kMarkerPerPiece) {
    const double a = startClip ? *startClip : from, b = endClip ? *endClip : to;
    dgApplier_->markPiece(pieceAt(curve, (a + b) / 2.0));
  }

  // The stroke's two ends, a clipped end rebuilt as if the stroke went on along the tangent.
  KvGePoint3d p0, p1;
  const bool zeroLength = std::fabs(from - to) <= kDgNodeTol;
  if (zeroLength) {
    // One unit along the tangent: the derivative's own length depends on how the curve is
    // parameterised, and the placement of an end symbol must not.
    const KvGeVector3d d = dgTangentAt(curve, from, &p0);
    p1 = p0 + dgUnit(d);
  } else {
    const double a = startClip ? *startClip : from;
    if (endClip && to > *endClip && *endClip - a != 0.0) {
      KvGePoint3d at;
      const KvGeVector3d t = dgUnit(dgTangentAt(curve, *endClip, &at));
      p1 = at + t * (at.distanceTo(curve.evalPoint(a)) / (*endClip - a) * (to - *endClip));
    } else {
      p1 = curve.evalPoint(to);
    }
    if (startClip && to - *startClip != 0.0) {
      KvGePoint3d at;
      const KvGeVector3d t = dgUnit(dgTangentAt(curve, *startClip, &at));
      p0 = at - t * (p1.distanceTo(at) / (to - *startClip) * (*startClip - from));
    } else {
      p0 = curve.evalPoint(from);
    }
  }

  const double scale = effectiveScale_;
  const double symbolScaleOf = kvgiDgSymbolScaleOf(stroke);
  KvGePoint3d origin;
  KvGeVector3d direction = p1 - p0;
  const int32_t position = stroke.symbolPosition;
  if (position == 1) {
    origin = p0;
  } else if (position == 2) {
    origin = p1;
  } else if (position == 3) {
    if (stroke.isRigid() || zeroLength) {
      origin = p0 + (p1 - p0) * 0.5;
    } else {
      const double middle = (from + to) / 2.0;
      if ((startClip && middle < *startClip) || (endClip && middle > *endClip)) return;
      direction = dgUnit(dgTangentAt(curve, middle, &origin));
    }
  } else if (stroke.symbolFlags & 0x1) {
    origin = p0;
  } else if (stroke.symbolFlags & 0x2) {
    origin = p0 - (p1 - p0) * (scale / symbolScaleOf);
  } else if (stroke.symbolFlags & 0x4) {
    origin = p0;
    KvGeVector3d corner;
    bool haveCorner = false;
    if (curve.kind() == kPolyline3d) {
      // A vertex symbol comes with the vertex's own parameter, which the bisector counts to the
      // segment leading out; a hair before it, the vertex ends the segment leading in, and the
      // bisector turns from the one segment to the other.
      haveCorner =
          kvgiDgVertexBisector(curve, corner, p0, from - 1e-9 * std::max(1.0, std::fabs(from)));
    } else if (curve.kind() == kCompositeCrv3d) {
      const auto& composite = static_cast<const KvGeCompositeCurve3d&>(curve);
      const KvGeCurve3dList& list = composite.curveList();
      const int32_t piece = pieceAt(curve, from);
      if (size_t(piece) + 1 < list.size() && list[size_t(piece)] && list[size_t(piece) + 1]) {
        KvGeParamInterval a, b;
        list[size_t(piece)]->getInterval(a);
        list[size_t(piece) + 1]->getInterval(b);
        haveCorner = kvgiDgBisector(dgTangentAt(*list[size_t(piece)], a.upperBound),
                                    dgTangentAt(*list[size_t(piece) + 1], b.lowerBound), corner);
      }
    }
    if (haveCorner) direction = corner;
  } else {
    return;
  }
  const KvGeVector3d unit = dgUnit(direction);
  const bool elementSymbol = position < 1 || position > 3;
  if (!elementSymbol) {
    if (startClip && (origin - curve.evalPoint(*startClip)).dotProduct(unit) < -kDgNodeTol) return;
    if (endClip && (origin - curve.evalPoint(*endClip)).dotProduct(unit) > kDgNodeTol) return;
  }

  // The symbol's frame: the plane's normal as z, the direction as x.
  const KvGeVector3d z = normalUnset_ ? KvGeVector3d(0, 0, 1) : dgUnit(normal_);
  KvGeVector3d x = (stroke.symbolFlags & 0x10) ? dgUnit(z.anyPerpendicular()) : unit;
  if ((stroke.symbolFlags & 0x8) && !(stroke.symbolFlags & 0x10)) {
    bool flip = x.x < -kDgNodeTol;
    if (std::fabs(x.x) <= kDgNodeTol) {
      flip = x.y < -kDgNodeTol;
      if (std::fabs(x.y) <= kDgNodeTol) flip = x.z < -kDgNodeTol;
    }
    if (flip) x = -x;
  }
  KvGeVector3d y = z.cross(x);
  if (y.isNotLongerThan(kDgNodeTol)) {
    x = dgUnit(z.anyPerpendicular());
    y = z.cross(x);
  }
  double ax = symbolScaleOf;
  if (!(stroke.symbolFlags & 0x20)) {
    const double strokeLength = stroke.length * scale;
    const double span = p0.distanceTo(p1);
    if (fitToStroke) {
      if (strokeLength > kDgNodeTol && span > kDgNodeTol) ax = symbolScaleOf * strokeLength / span;
    } else if (stroke.isStretchable() && modifiers_.isActive()) {
      const bool dashLike = (stroke.flags & 0x1) || (stroke.flags & 0x80);
      const uint32_t bit = dashLike ? 0x1 : 0x2;
      const double byModifier =
          dashLike ? modifiers_.modifiers.dashScale : modifiers_.modifiers.gapScale;
      if ((modifiers_.modifiers.flags & bit) && std::fabs(byModifier) > kDgNodeTol)
        ax = symbolScaleOf / byModifier;
    }
  }
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(origin, x, y, z);
  KvGeMatrix3d transform =
      frame * KvGeMatrix3d::translationMatrix(KvGeVector3d(stroke.symbolOffsetAlong * scale,
                                                           stroke.symbolOffsetAcross * scale, 0));
  // The turn comes from the file: one that is no number or infinite turns nothing, and a huge
  // one is taken within a whole turn, past which the rotation refuses it.
  const double turn = std::isfinite(stroke.symbolRotation)
                          ? std::remainder(stroke.symbolRotation, 2.0 * std::numbers::pi)
                          : 0.0;
  if (std::fabs(turn) > kDgNodeTol)
    transform = transform * KvGeMatrix3d::rotationMatrix(turn, KvGeVector3d(0, 0, 1));
  KvGeMatrix3d scaling;
  scaling.makeFromOriginAndAxes(KvGePoint3d::kOrigin, KvGeVector3d(scale / ax, 0, 0),
                                KvGeVector3d(0, scale / symbolScaleOf, 0),
                                KvGeVector3d(0, 0, scale / symbolScaleOf));
  transform = transform * scaling;
  // An offset, origin or scale beyond any number leaves the symbol no place in the drawing, and
  // the matrix would refuse every point it maps.
  for (const auto& row : transform.entry)
    for (const double v : row)
      if (!std::isfinite(v)) return;

  // The clips the symbol reaches over.
  bool clipStart = startClip != nullptr, clipEnd = endClip != nullptr;
  double radius = 0.0;
  if (clipStart || clipEnd) {
    KvGeExtents3d extents;
    if (symbol->getGeomExtents(extents) == eOk) {
      const KvGePoint3d& lo = extents.minPoint;
      const KvGePoint3d& hi = extents.maxPoint;
      KvGeExtents3d placed;
      for (int32_t corner = 0; corner < 8; ++corner) {
        const KvGePoint3d c((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                            (corner & 4) ? hi.z : lo.z);
        placed.include(transform * c);
      }
      const KvGePoint3d centre = placed.minPoint + (placed.maxPoint - placed.minPoint) * 0.5;
      double lowAlong = 1e300, highAlong = -1e300;
      for (int32_t corner = 0; corner < 8; ++corner) {
        const KvGePoint3d c((corner & 1) ? placed.maxPoint.x : placed.minPoint.x,
                            (corner & 2) ? placed.maxPoint.y : placed.minPoint.y,
                            (corner & 4) ? placed.maxPoint.z : placed.minPoint.z);
        const double along = (c - KvGePoint3d::kOrigin).dotProduct(unit);
        lowAlong = std::min(lowAlong, along);
        highAlong = std::max(highAlong, along);
      }
      const double half = (highAlong - lowAlong) / 2.0;
      if (clipStart) {
        const double d = (centre - curve.evalPoint(*startClip)).dotProduct(unit);
        if (d + half < 0.0) return;
        if (d - half > 0.0) clipStart = false;
      }
      if (clipEnd) {
        const double d = (curve.evalPoint(*endClip) - centre).dotProduct(unit);
        if (d + half < 0.0) return;
        if (d - half > 0.0) clipEnd = false;
      }
      radius = (hi - lo).length() * transform.largestAxisScale();
      // A transform of finite numbers can still reach beyond them (the axis scale squares its
      // entries): such a symbol has no band to be clipped to, and the clip's corners would be
      // no points.
      if (!std::isfinite(radius)) return;
    }
  }
  const bool clipped = (clipStart || clipEnd) && !(stroke.symbolFlags & 0x40);
  const KvGePoint3d clipFrom = clipStart ? curve.evalPoint(*startClip) : p0 - unit * radius;
  const KvGePoint3d clipTo = clipEnd ? curve.evalPoint(*endClip) : p1 + unit * radius;
  placeSymbol(*symbol, transform, stroke, clipped, clipFrom, clipTo, unit, radius);
}

void KvGiDgLinetypeCutter::placeSymbol(const KvGiDgSymDrawable& symbol,
                                       const KvGeMatrix3d& transform,
                                       const KvGiDgLinetypeStroke& stroke, bool clipped,
                                       const KvGePoint3d& from, const KvGePoint3d& to,
                                       const KvGeVector3d& direction, double radius) {
  KvGiConveyorContext* context = drawContext();
  if (!context) return;
  symbolTransform_->setTransform(transform);
  symbolTransform_->outputSide().attachDestination(*destination_);
  const bool keepColor = (stroke.symbolFlags & 0x200) != 0;
  const bool keepLineweight = (stroke.symbolFlags & 0x400) != 0;
  if (!clipped) {
    kvgiDgReplaySymbol(symbol, &symbolEntry_.destination(), *context, keepColor, keepLineweight);
    return;
  }
  KvGeMatrix3d inverse;
  if (!transform.invertAffine(inverse, 1e-300)) return;
  const KvGeVector3d z = normalUnset_ ? KvGeVector3d(0, 0, 1) : dgUnit(normal_);
  const KvGeVector3d across = dgUnit(z.cross(direction)) * radius;
  const KvGePoint3d corners[4] = {from - across, to - across, to + across, from + across};
  KvGePoint2d boundary[4];
  for (int32_t i = 0; i < 4; ++i) {
    const KvGePoint3d local = inverse * corners[i];
    boundary[i] = KvGePoint2d(local.x, local.y);
  }
  symbolClipper_->setBoundary(4, boundary, false, 0.0, false, 0.0);
  kvgiDgReplaySymbol(symbol, &clippedSymbolEntry_.destination(), *context, keepColor,
                     keepLineweight);
}

// --- the node --------------------------------------------------------------------------------

uint32_t KvGiDgLinetyperImpl::setLinetype(KvGiObjectId linetypeId, double scale,
                                          double minPatternLength, double alternateScale) {
  KvGiDgLinetypeCutter& c = cutter();
  const uint32_t before = c.flags();
  const uint32_t answer = c.setComplexLinetype(linetypeId, scale, minPatternLength, alternateScale);
  // Passing before and after, with the cache on: the sources already go where they must.
  const bool stillPassing = (before & KvGiLinetypeCutter::kCacheOn) &&
                            (before & KvGiLinetypeCutter::kPassing) &&
                            (c.flags() & KvGiLinetypeCutter::kPassing);
  if (!stillPassing) updateSources();
  return answer;
}
