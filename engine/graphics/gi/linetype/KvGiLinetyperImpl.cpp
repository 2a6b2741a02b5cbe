#include "KvGiLinetyperImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGeCachingCurve3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLengthScaledCurve3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"
#include "KvGiPolyline.h"
#include "KvGiPolylineImplForGeCircArc3d.h"
#include "KvGiContext.h"
#include "KvGiCircleThrough.h"
#include "KvGiConveyorContext.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiViewport.h"
#include "KvGsInterfaces.h"
#include "KvRaise.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A tessellated circle is cut fitted; the mode comes back however the drawing ends.
struct FitScope {
  FitScope(int32_t& mode, int32_t value) : mode_(mode), old_(mode) { mode = value; }
  ~FitScope() { mode_ = old_; }
  int32_t& mode_;
  int32_t old_;
};

// The class must be registered and make an applier.
KvSmartPtr<KvGiLinetypeApplier> makeApplier() {
  KvRxClass* c = KvGiLinetypeApplier::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvSmartPtr<KvGiLinetypeApplier> made = KvGiLinetypeApplier::cast(c->newInstance().get());
  if (!made) kvThrowError(eNotThatKindOfClass);
  return made;
}

}  // namespace

// --- the linetype traits face ----------------------------------------------------------------

void KvGiLinetypeCutter::TraitsFace::assignDashes(const KvArray<KvGiLinetypeElement>& dashes) {
  owner->linetype_.elements() = dashes;
  owner->linetype_.setPatternFlags(owner->linetype_.patternFlags() &
                                   ~KvGiLinetype::kPatternLengthValid);
  owner->currentLinetypeId_ = nullptr;
}

void KvGiLinetypeCutter::TraitsFace::assignPatternLength(double length) {
  owner->linetype_.setPatternLength(length);
}

void KvGiLinetypeCutter::TraitsFace::assignScale(double scale) { owner->effectiveScale_ = scale; }

const KvArray<KvGiLinetypeElement>& KvGiLinetypeCutter::TraitsFace::getDashes() const {
  return owner->linetype_.elements();
}

double KvGiLinetypeCutter::TraitsFace::getPatternLength() const {
  return owner->linetype_.patternLength();
}

double KvGiLinetypeCutter::TraitsFace::getScale() const { return owner->effectiveScale_; }

// --- linetype --------------------------------------------------------------------------------

KvGiLinetypeCutter::KvGiLinetypeCutter(bool takesSymbolLinetypes)
    : takesSymbolLinetypes_(takesSymbolLinetypes), applier_(makeApplier()) {
  face_.owner = this;
  styleFace_.owner = this;
}

KvGiLinetypeCutter::~KvGiLinetypeCutter() = default;

void KvGiLinetypeCutter::clearCache() {
  cache_.clear();
  requestedScale_ = 1.0;
  currentLinetypeId_ = nullptr;
}

uint32_t KvGiLinetypeCutter::askDrawable(KvGiObjectId linetypeId) {
  KvGiConveyorContext* context = drawContext();
  KvSmartPtr<KvGiDrawable> drawable;
  if (context && linetypeId) drawable = context->drawContext().openDrawable(linetypeId);
  if (!drawable) {
    linetype_ = KvGiLinetype();
    return kContinuous;
  }
  // Nothing of the previous linetype may stay for a drawable that sets no pattern.
  linetype_ = KvGiLinetype();
  uint32_t answer = drawable->applyTraits(&face_);
  if (!(answer & (kByBlock | kByLayer | kContinuous)) && linetype_.elements().isEmpty())
    answer |= kContinuous;
  return answer;
}

uint32_t KvGiLinetypeCutter::setLinetype(KvGiObjectId linetypeId, double scale,
                                         double minPatternLength) {
  minPatternLength_ = minPatternLength;
  if (linetypeId != currentLinetypeId_ || scale != requestedScale_) {
    requestedScale_ = effectiveScale_ = scale;
    const uint32_t kept = flags_ & (kDisabled | kCacheOn);
    const bool cached = (flags_ & kCacheOn) != 0;
    auto found = cached ? cache_.find(linetypeId) : cache_.end();
    if (found != cache_.end()) {
      const CacheEntry& entry = found->second;
      flags_ = entry.flags;
      if (std::fabs(entry.factor - 1.0) > kZero) effectiveScale_ = entry.factor * scale;
      if (!(flags_ & kSymbolLinetype) || takesSymbolLinetypes_) {
        if (!(flags_ & kContinuous)) linetype_ = entry.drawn;
        applier_->assignLinetype(entry.repaired, effectiveScale_);
      }
    } else {
      // The drawable may scale the pattern; what it applied is kept as a factor.
      flags_ = askDrawable(linetypeId) & ~(kDisabled | kCacheOn);
      const double factor =
          std::fabs(effectiveScale_ - requestedScale_) <= kZero || requestedScale_ == 0.0
              ? 1.0
              : effectiveScale_ / requestedScale_;
      if (flags_ & kContinuous) linetype_ = KvGiLinetype();
      if (cached) {
        CacheEntry entry;
        entry.flags = flags_;
        entry.factor = factor;
        if (!(flags_ & kSymbolLinetype) || takesSymbolLinetypes_) {
          entry.drawn = linetype_;
          applier_->setLinetype(linetype_, effectiveScale_);
          applier_->getLinetype(entry.repaired);
        }
        cache_[linetypeId] = entry;
      }
    }
    flags_ |= kept;
    currentLinetypeId_ = linetypeId;
  }
  if ((flags_ & kSymbolLinetype) && !takesSymbolLinetypes_) return flags_ & ~(kDisabled | kCacheOn);
  const bool tooShort =
      (flags_ & kContinuous) || linetype_.patternLength() * effectiveScale_ < minPatternLength;
  setFlag(kTooShort, tooShort);
  if (!(flags_ & kCacheOn) && !(flags_ & kPassing))
    applier_->setLinetype(linetype_, effectiveScale_);
  return flags_ & ~(kDisabled | kCacheOn);
}

int32_t KvGiLinetypeCutter::fitModeFor(bool fitWhenClosed) const {
  if (fitMode_ != KvGiLinetypeApplier::kFitNever) return fitMode_;
  if (flags_ & kScaledToFit) return KvGiLinetypeApplier::kFitAlways;
  return fitWhenClosed ? KvGiLinetypeApplier::kFitWhenClosed : KvGiLinetypeApplier::kFitNever;
}

void KvGiLinetypeCutter::useCircleDeviation(const KvGePoint3d& at) {
  // Without a deviation of that kind the applier keeps the one it has.
  try {
    applier_->setDeviation(deviationFor(0, at));
  } catch (const KvError&) {
  }
}

// --- cutting ---------------------------------------------------------------------------------

KvGiLinetypeCutter::LineTraitsScope::LineTraitsScope(KvGiLinetypeCutter& cutter, bool applies)
    : saver_(cutter.drawContext(), cutter.simplifierTraits(), 0, 0),
      active_(applies && cutter.simplifierTraits()) {
  if (active_) saver_.apply(cutter.simplifierTraits()->getLineWeight(), 2, nullptr);
}

KvGiLinetypeCutter::LineTraitsScope::~LineTraitsScope() {
  if (active_) saver_.restore();
}

bool KvGiLinetypeCutter::cutPolyline(int32_t count, const KvGePoint3d* points, int32_t fitMode) {
  pieces_.assign(count, points);
  kind_ = kPolyline;
  const KvGePolyline3d curve(count, points);
  const bool reported = applier_->applyToCurve(curve, *this, fitMode);
  kind_ = kNoCurve;
  return reported;
}

void KvGiLinetypeCutter::dotAt(const KvGePoint3d& point) {
  destination_->polylineProc(1, &point, normalUnset_ ? nullptr : &normal_, extrusion_, -1);
}

void KvGiLinetypeCutter::linetypePolyline(int32_t count, const KvGePoint3d* points,
                                          const KvGeVector3d* normal,
                                          const KvGeVector3d* extrusion, bool dotFallback) {
  const LineTraitsScope lines(*this, !extrusion);
  extrusion_ = extrusion;
  if (count == 2) {
    const double d = points[0].distanceTo(points[1]);
    if (normal && normal->length() > kZero) {
      normal_ = *normal;
      normalUnset_ = false;
    } else if (!keepPresetNormal_) {
      normalUnset_ = true;
    }
    if (applier_->scaledDashSum() > d) {
      if (applier_->hasVisibleDash()) {
        destination_->polylineProc(2, points, normal, extrusion, -1);
      } else if (d < kZero) {
        dotAt(points[0]);
      } else {
        dotAt(points[0]);
        dotAt(points[1]);
      }
      return;
    }
    if (!cutPolyline(2, points, fitModeFor(false)) && dotFallback) {
      dotAt(points[0]);
      if (d >= kZero) dotAt(points[1]);
    }
    return;
  }
  // The normal of the plane the points turn in: the longest running sum of the cross products
  // of consecutive edges.
  if (normal && normal->length() > kZero) {
    normal_ = *normal;
    normalUnset_ = false;
  } else if (!keepPresetNormal_) {
    KvGeVector3d sum, longest;
    for (int32_t i = 0; i + 2 < count; ++i) {
      sum += (points[i + 1] - points[i]).cross(points[i + 2] - points[i + 1]);
      if (sum.length() > longest.length()) longest = sum;
    }
    normalUnset_ = longest.length() <= kZero;
    if (!normalUnset_) normal_ = longest.unitCopy();
  }
  if (!cutPolyline(count, points, fitModeFor(false)) && dotFallback) {
    if (fitMode_ == KvGiLinetypeApplier::kFitNever) {
      for (int32_t i = 0; i < count; ++i) dotAt(points[i]);
    } else {
      dotAt(points[0]);
      dotAt(points[count - 1]);
    }
  }
}

void KvGiLinetypeCutter::linetypeArc(const KvGeCircArc3d& arc, const KvGeVector3d* extrusion,
                                     int32_t fitMode, double lengthScale) {
  // The pieces of a wide arc are wide polylines whose fill stays.
  const LineTraitsScope lines(*this, !extrusion && !(startWidth_ > kZero || endWidth_ > kZero));
  arc_ = arc;
  normal_ = arc.normal();
  normalUnset_ = false;
  extrusion_ = extrusion;
  const CuttingCurve cutting(*this, kArc, nullptr);
  // The scaled curve keeps the arc's parameters: the pieces are still angles of arc_.
  if (std::fabs(lengthScale - 1.0) > kZero)
    applier_->applyToCurve(KvGeLengthScaledCurve3d(arc_, lengthScale), *this, fitMode);
  else
    applier_->applyToCurve(arc_, *this, fitMode);
}

namespace {

KvGeVector3d localNormal(const KvGiPolyline& polyline) {
  KvGeVector3d normal = polyline.normal();
  if (normal.normalizeGetLength(kZero) == 0.0) normal = KvGeVector3d(0, 0, 1);
  return normal;
}

}  // namespace

void KvGiLinetypeCutter::resetWidths() {
  startWidth_ = endWidth_ = 0.0;
  noWidth_ = true;
  equalSegmentWidths_ = true;
  widthEvaluator_ = nullptr;
  joints_.clear();
  segmentMarkers_ = flushMarkers_ = false;
  segmentIndex_ = -1;
  markerCount_ = 1;
}

void KvGiLinetypeCutter::setSegmentMarker(intptr_t marker) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  if (!traits) return;
  traits->assignSelectionMarker(marker);
  if (flushMarkers_ && drawContext()) drawContext()->flushTraits();
}

void KvGiLinetypeCutter::linetypePline(const KvGiPolyline& polyline,
                                       const KvGeMatrix3d* transform, uint32_t firstSegment,
                                       uint32_t count) {
  const int32_t vertices = polyline.vertexCount();
  const bool closed = polyline.isClosedChain();
  const int64_t segments = closed ? vertices : int64_t(vertices) - 1;
  if (vertices <= 0 || segments <= 0 || int64_t(firstSegment) >= segments) return;
  // Counts come from files: the range stops at the last segment.
  const int64_t n = count == 0 ? segments - firstSegment
                               : std::min<int64_t>(count, segments - int64_t(firstSegment));
  const bool fullyClosed = closed && firstSegment == 0 && n == segments;
  const bool identity = !transform || transform->isEqualTo(KvGeMatrix3d::kIdentity);
  const KvGeMatrix3d* xform = identity ? nullptr : transform;
  KvGeVector3d normal = polyline.normal();
  if (xform) normal = KvGeMatrix3d::transformVector(*xform, normal);
  if (normal.normalizeGetLength(kZero) == 0.0) normal = KvGeVector3d(0, 0, 1);
  KvGeVector3d thick;
  const KvGeVector3d* extrusion = nullptr;
  if (polyline.thickness() > kZero) {
    thick = normal * polyline.thickness();
    extrusion = &thick;
  }
  // The widths and markers hold for this polyline only, however its drawing ends.
  struct Reset {
    KvGiLinetypeCutter& cutter;
    ~Reset() { cutter.resetWidths(); }
  } reset{*this};
  const double constant = polyline.constantWidth();
  if (constant > kZero) {
    startWidth_ = endWidth_ = constant;
    noWidth_ = false;
  } else {
    noWidth_ = !polyline.hasVertexWidths();
    startWidth_ = endWidth_ = 0.0;
  }
  equalSegmentWidths_ = true;
  if (!noWidth_ && !(constant > kZero)) {
    for (int64_t k = 0; k < n && equalSegmentWidths_; ++k) {
      double sw = 0.0, ew = 0.0;
      polyline.widthsAt(int32_t(firstSegment + k), sw, ew);
      if (!(std::fabs(sw - ew) <= kZero)) equalSegmentWidths_ = false;
    }
  }
  // A polyline with neither width nor thickness is drawn as lines; the outlines of a wide one
  // keep the fill they have.
  const LineTraitsScope lines(*this, noWidth_ && !extrusion);
  const uint32_t contextFlags = drawContext() ? drawContext()->drawContextFlags() : 0;
  segmentMarkers_ = (contextFlags & 0x40) != 0 && simplifierTraits();
  flushMarkers_ = (contextFlags & 0x80) != 0;
  normal_ = normal;
  normalUnset_ = false;
  extrusion_ = extrusion;
  if (polyline.hasLinetypeGeneration() && (noWidth_ || equalSegmentWidths_)) {
    linetypePlineRun(polyline, xform, firstSegment, n, fullyClosed, segments, constant);
    return;
  }
  const bool uniform = !xform || xform->isUniformOrthogonal();
  // A run of coincident vertices at the start is drawn once, as a point-sized segment.
  int64_t k = 0;
  while (k < n && polyline.segmentType(int32_t(firstSegment + k)) == KvGiPolyline::kCoincident)
    ++k;
  if (k > 0) {
    KvGeLineSeg3d line;
    polyline.lineSegment3dAt(int32_t(firstSegment), line);
    line.set(line.startPoint(), line.startPoint());
    const KvGeLineSeg3d local = line;
    if (xform) line.transformBy(*xform);
    if (segmentMarkers_) setSegmentMarker(intptr_t(firstSegment) + 1);
    double sw = 0.0, ew = 0.0;
    if (constant > kZero) sw = ew = constant;
    else if (!noWidth_) polyline.widthsAt(int32_t(firstSegment), sw, ew);
    if (noWidth_) {
      const KvGePoint3d ends[2] = {line.startPoint(), line.endPoint()};
      linetypePolyline(2, ends, &normal_, extrusion_, true);
    } else {
      linetypeWideLine(line, sw, ew, local, localNormal(polyline), xform);
    }
  }
  for (; k < n; ++k) {
    const int32_t i = int32_t(firstSegment + k);
    const KvGiPolyline::SegmentType type = polyline.segmentType(i);
    if (type != KvGiPolyline::kLine && type != KvGiPolyline::kArc) continue;
    if (segmentMarkers_) setSegmentMarker(intptr_t(i) + 1);
    linetypePlineSegment(polyline, xform, i, uniform);
    // The segments' drawing may have changed them; the polyline's hold for the next one.
    normal_ = normal;
    normalUnset_ = false;
    extrusion_ = extrusion;
  }
}

void KvGiLinetypeCutter::linetypeWideLine(const KvGeLineSeg3d& line, double startWidth,
                                          double endWidth, const KvGeLineSeg3d& local,
                                          const KvGeVector3d& localNormal,
                                          const KvGeMatrix3d* xform) {
  lineSegment_ = line;
  startWidth_ = startWidth;
  endWidth_ = endWidth;
  // Under a transform the width is taken through it, as the arcs' widths are scaled with it.
  const LineSegWidthEvaluator evaluator =
      xform ? LineSegWidthEvaluator(startWidth, endWidth, local, localNormal, xform)
            : LineSegWidthEvaluator(startWidth, endWidth, lineSegment_, normal_, nullptr);
  const bool wide = std::fabs(startWidth) > kZero || std::fabs(endWidth) > kZero;
  const CuttingCurve cutting(*this, kLine, wide ? &evaluator : nullptr);
  if (!applier_->applyToCurve(lineSegment_, *this, fitModeFor(false))) {
    addDot(0.0);
    if (!line.startPoint().isEqualTo(line.endPoint())) addDot(1.0);
  }
}

void KvGiLinetypeCutter::linetypePlineSegment(const KvGiPolyline& polyline,
                                              const KvGeMatrix3d* xform, int32_t i,
                                              bool uniform) {
  const double constant = polyline.constantWidth();
  double sw = 0.0, ew = 0.0;
  if (constant > kZero)
    sw = ew = constant;
  else if (!noWidth_)
    polyline.widthsAt(i, sw, ew);
  if (!std::isfinite(sw)) sw = 0.0;
  if (!std::isfinite(ew)) ew = 0.0;
  if (polyline.segmentType(i) == KvGiPolyline::kLine) {
    KvGeLineSeg3d line;
    polyline.lineSegment3dAt(i, line);
    const KvGeLineSeg3d local = line;
    if (xform) line.transformBy(*xform);
    if (noWidth_) {
      const KvGePoint3d ends[2] = {line.startPoint(), line.endPoint()};
      linetypePolyline(2, ends, &normal_, extrusion_, true);
      return;
    }
    linetypeWideLine(line, sw, ew, local, localNormal(polyline), xform);
    return;
  }
  KvGeCircArc3d arc;
  polyline.arcSegment3dAt(i, arc);
  sw = std::max(sw, 0.0);
  ew = std::max(ew, 0.0);
  // An arc turning against the polyline's normal is turned over: the same points, swept the
  // polyline's way, so its widths change ends.
  if (arc.normal().dotProduct(polyline.normal()) < 0.0) {
    arc = KvGeCircArc3d(arc.center(), -arc.normal(), arc.refVec(), arc.radius(),
                        kTwoPi - arc.endAng(), kTwoPi - arc.startAng());
    std::swap(sw, ew);
  }
  if (xform && uniform) {
    arc.transformBy(*xform);
    const double scale = xform->largestAxisScale();
    sw *= scale;
    ew *= scale;
  }
  // The inner edge of a wide arc reaches its centre and no further.
  const double r = arc.radius();
  sw = std::min(sw, 2.0 * r);
  ew = std::min(ew, 2.0 * r);
  startWidth_ = sw;
  endWidth_ = ew;
  const bool wide = sw > kZero || ew > kZero;
  // Dashes are measured along the outer edge of the wide arc.
  const double h = std::min((sw + ew) / 4.0, r);
  const double factor = r > kZero ? (r + h) / r : 1.0;
  // A constant width the destination draws as a wide arc of its own (the context's wide
  // segment hooks) keeps the arc analytic.
  const bool analyticWidth =
      wide && std::fabs(sw - ew) <= kZero && drawContext() &&
      wideSegmentHooksEnabled(drawContext()->drawContextFlags());
  if (uniform && (!wide || analyticWidth)) {
    // Cut as an arc; on a wide polyline its pieces go on as one-segment polylines of the
    // segment's constant width (zero for an arc without a width of its own).
    linetypeArc(arc, extrusion_, fitModeFor(false), factor);
    return;
  }
  KvArray<KvGePoint3d> samples;
  arc.getSamplePoints(arc.startAng(), arc.endAng(), deviationFor(1, arc.center()), samples);
  if (samples.length() < 2) return;
  std::vector<KvGePoint3d> points(samples.begin(), samples.end());
  if (xform && !uniform)
    for (KvGePoint3d& p : points) p = *xform * p;
  pieces_.assign(int32_t(points.size()), points.data());
  const KvGePolyline3d chords(int32_t(points.size()), points.data());
  const KvGeLengthScaledCurve3d scaled(chords, factor);
  KvGeParamInterval interval;
  chords.getInterval(interval);
  const CircArcWidthEvaluator evaluator(sw, ew, arc, xform && !uniform ? xform : nullptr,
                                        interval.upperBound);
  const CuttingCurve cutting(*this, kPolyline, wide ? &evaluator : nullptr);
  applier_->applyToCurve(scaled, *this, fitModeFor(false));
}

KvGePoint3d KvGiLinetypeCutter::RunPiece::pointAt(double global) const {
  const double along = std::clamp(global - start, 0.0, end - start);
  if (isArc) return arc.evalPoint(arc.startAng() + along / arc.radius());
  const double length = end - start;
  return length > 0.0 ? from + (to - from) * (along / length) : from;
}

KvGeVector3d KvGiLinetypeCutter::RunPiece::directionAt(double global) const {
  if (!isArc) return (to - from).unitCopy();
  return arc.normal().cross(pointAt(global) - arc.center()).unitCopy();
}

size_t KvGiLinetypeCutter::runPieceAt(double param) const {
  // The first piece whose end lies past the parameter; the last one for the very end.
  size_t lo = 0, hi = run_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (run_[mid].end <= param)
      lo = mid + 1;
    else
      hi = mid;
  }
  return std::min(lo, run_.size() - 1);
}

void KvGiLinetypeCutter::emitRunPart(const RunPiece& piece, double from, double to) {
  if (segmentMarkers_) setSegmentMarker(piece.marker);
  if (!piece.isArc) {
    const KvGePoint3d ends[2] = {piece.pointAt(from), piece.pointAt(to)};
    destination_->polylineProc(2, ends, &normal_, extrusion_, -1);
    return;
  }
  const KvGeCircArc3d& arc = piece.arc;
  const double r = arc.radius();
  const double sweep = (to - from) / r;
  if (std::fabs(sweep - kTwoPi) <= kZero) {
    destination_->circleProc(arc.center(), r, arc.normal(), extrusion_);
    return;
  }
  destination_->circArcProc(arc.center(), r, arc.normal(), piece.pointAt(from) - arc.center(),
                            sweep, 0, extrusion_);
}

bool KvGiLinetypeCutter::linetypePlineCurves(const KvGiPolyline& polyline,
                                             const KvGeMatrix3d* xform, int64_t first, int64_t n,
                                             bool fullyClosed, int64_t segments) {
  run_.clear();
  runLength_ = 0.0;
  KvGeCurve3dList curves;
  const int64_t markerCount = fullyClosed ? segments : n;
  const int64_t markerBase = fullyClosed ? 1 : 0;
  KvGeLineSeg3d line;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t at = fullyClosed ? (first + 1 + k) % segments : first + k;
    const int32_t i = int32_t(at);
    RunPiece piece;
    piece.marker = intptr_t((k + markerBase) % markerCount) + 1;
    double length = 0.0;
    switch (polyline.segmentType(i)) {
      case KvGiPolyline::kLine:
        polyline.lineSegment3dAt(i, line);
        if (xform) line.transformBy(*xform);
        piece.from = line.startPoint();
        piece.to = line.endPoint();
        length = piece.from.distanceTo(piece.to);
        break;
      case KvGiPolyline::kArc: {
        polyline.arcSegment3dAt(i, piece.arc);
        if (xform) piece.arc.transformBy(*xform);
        KvGeCircArc3d& arc = piece.arc;
        // An arc that runs from the segment's end to its start is turned round to run on.
        if (!run_.empty()) {
          const RunPiece& previous = run_.back();
          const KvGePoint3d last = previous.isArc ? previous.arc.evalPoint(previous.arc.endAng())
                                                  : previous.to;
          if (last.distanceTo(arc.evalPoint(arc.endAng())) <
              last.distanceTo(arc.evalPoint(arc.startAng())))
            arc = KvGeCircArc3d(arc.center(), -arc.normal(), arc.refVec(), arc.radius(),
                                kTwoPi - arc.endAng(), kTwoPi - arc.startAng());
        }
        piece.isArc = true;
        length = arc.radius() * (arc.endAng() - arc.startAng());
        break;
      }
      default:
        // Coincident vertices add nothing to the run's length.
        break;
    }
    if (!(length > kZero) || !std::isfinite(length)) continue;
    piece.start = runLength_;
    runLength_ += length;
    piece.end = runLength_;
    curves.push_back(piece.isArc ? std::shared_ptr<KvGeCurve3d>(new KvGeCircArc3d(piece.arc))
                                 : std::shared_ptr<KvGeCurve3d>(new KvGeLineSeg3d(piece.from, piece.to)));
    run_.push_back(piece);
  }
  if (run_.empty()) return false;
  const KvGeCompositeCurve3d curve(curves);
  const CuttingCurve cutting(*this, kRun, nullptr);
  applier_->applyToCurve(curve, *this, fitModeFor(true));
  return true;
}

void KvGiLinetypeCutter::linetypePlineRun(const KvGiPolyline& polyline,
                                          const KvGeMatrix3d* xform, int64_t first, int64_t n,
                                          bool fullyClosed, int64_t segments,
                                          double constantWidth) {
  if (noWidth_ && (!xform || xform->isUniformOrthogonal()) &&
      linetypePlineCurves(polyline, xform, first, n, fullyClosed, segments))
    return;
  // One pattern across the vertices: the segments sampled into one run; a fully closed polyline
  // starts at the end of its first segment, so the pattern's seam lies on a vertex.
  std::vector<KvGePoint3d> run;
  KvArray<double> widths;
  joints_.clear();
  double along = 0.0;
  double width = 0.0;
  // The widths grow and shrink with the transform, as the segments do.
  const double widthScale = xform ? xform->largestAxisScale() : 1.0;
  const auto add = [&](KvGePoint3d p) {
    if (xform) p = *xform * p;
    if (!run.empty() && run.back().isEqualTo(p)) return;
    if (!run.empty()) along += run.back().distanceTo(p);
    run.push_back(p);
    widths.pushBack(width);
  };
  KvGeLineSeg3d line;
  KvGeCircArc3d arc;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t at = fullyClosed ? (first + 1 + k) % segments : first + k;
    const int32_t i = int32_t(at);
    double sw = constantWidth;
    double ew = constantWidth;
    if (!(constantWidth > kZero)) {
      sw = ew = 0.0;
      if (!noWidth_) polyline.widthsAt(i, sw, ew);
    }
    width = (std::isfinite(sw) ? sw : 0.0) * widthScale;
    if (k > 0) joints_.push_back(along);
    switch (polyline.segmentType(i)) {
      case KvGiPolyline::kLine:
      case KvGiPolyline::kCoincident:
        polyline.lineSegment3dAt(i, line);
        add(line.startPoint());
        add(line.endPoint());
        break;
      case KvGiPolyline::kArc: {
        polyline.arcSegment3dAt(i, arc);
        KvArray<KvGePoint3d> samples;
        arc.getSamplePoints(arc.startAng(), arc.endAng(), deviationFor(1, arc.center()), samples);
        // The run holds transformed points; the samples are compared in the same space.
        const KvGePoint3d last = run.empty() ? KvGePoint3d() : run.back();
        const bool reversed =
            !samples.isEmpty() && !run.empty() &&
            last.distanceTo(xform ? *xform * samples[samples.length() - 1]
                                  : samples[samples.length() - 1]) <
                last.distanceTo(xform ? *xform * samples[0] : samples[0]);
        for (int32_t j = 0; j < samples.length(); ++j)
          add(samples[reversed ? samples.length() - 1 - j : j]);
        break;
      }
      default: break;
    }
  }
  if (run.size() < 2) {
    if (run.size() == 1) dotAt(run[0]);
    return;
  }
  segmentIndex_ = fullyClosed ? 1 : 0;
  markerCount_ = fullyClosed ? segments : n;
  pieces_.assign(int32_t(run.size()), run.data());
  const KvGePolyline3d curve(int32_t(run.size()), run.data());
  // One width per sample, the constant one included: the run is searched by its knots.
  std::unique_ptr<LinetypeWidthEvaluator> evaluator;
  if (!noWidth_) evaluator = std::make_unique<CurveVarWidthEvaluator>(widths, curve, normal_, nullptr);
  const CuttingCurve cutting(*this, kPolyline, evaluator.get());
  applier_->applyToCurve(curve, *this, fitModeFor(true));
}

void KvGiLinetypeCutter::addDot(double param) {
  KvGePoint3d point;
  switch (kind_) {
    case kPolyline: {
      point = pieces_.pointAt(param);
      if (segmentMarkers_ && !joints_.empty()) {
        const size_t position =
            size_t(std::upper_bound(joints_.begin(), joints_.end(), param) - joints_.begin());
        setSegmentMarker(intptr_t((int64_t(position) + segmentIndex_) % markerCount_) + 1);
      }
      break;
    }
    case kLine: point = lineSegment_.evalPoint(param); break;
    case kArc: point = arc_.evalPoint(param); break;
    case kEllipse: point = ellipse_.evalPoint(param); break;
    case kNurbs: point = nurbs_->evalPoint(param); break;
    case kRun: {
      const RunPiece& piece = run_[runPieceAt(param)];
      if (segmentMarkers_) setSegmentMarker(piece.marker);
      point = piece.pointAt(param);
      break;
    }
    case kNoCurve: return;
  }
  // A dot of an arc cut at a constant width of its own is a stroke across that width too.
  const bool wideArc = kind_ == kArc && !noWidth_ && startWidth_ > kZero;
  if (!noWidth_ && (widthEvaluator_ || wideArc)) {
    // A dot on a wide line is a stroke across its width.
    const KvGeVector3d o =
        widthEvaluator_ ? widthEvaluator_->evaluate(param, point)
                        : CircArcWidthEvaluator(startWidth_, endWidth_, arc_, nullptr, 1.0)
                              .evaluate(0.0, point);
    const KvGePoint3d across[2] = {point + o, point - o};
    destination_->polylineProc(2, across, normalUnset_ ? nullptr : &normal_, extrusion_, -1);
    return;
  }
  dotAt(point);
}

void KvGiLinetypeCutter::emitWideOutline(std::vector<KvGePoint3d>& points,
                                         std::vector<double>& params) {
  // The ends are evaluated just inside the part, on the segment the part lies on, not on the
  // one that meets it there.
  if (params.size() >= 2 && params.back() - params.front() > 4.0 * kZero) {
    params.front() += kZero;
    params.back() -= kZero;
  }
  kvgiWidenPoints(*widthEvaluator_, params.data(), points);
  destination_->polygonProc(int32_t(points.size()), points.data(),
                            normalUnset_ ? nullptr : &normal_, extrusion_);
}

void KvGiLinetypeCutter::emitPolylinePart(double from, double to, size_t position) {
  if (segmentMarkers_ && !joints_.empty())
    setSegmentMarker(intptr_t((int64_t(position) + segmentIndex_) % markerCount_) + 1);
  if (widthEvaluator_) {
    pieces_.piece(from, to, piece_, pieceParams_);
    emitWideOutline(piece_, pieceParams_);
    return;
  }
  pieces_.piece(from, to, piece_);
  destination_->polylineProc(int32_t(piece_.size()), piece_.data(),
                             normalUnset_ ? nullptr : &normal_, extrusion_, -1);
}

void KvGiLinetypeCutter::addDash(double from, double to) {
  const KvGeVector3d* normal = normalUnset_ ? nullptr : &normal_;
  switch (kind_) {
    case kPolyline: {
      if (joints_.empty() || (!widthEvaluator_ && !segmentMarkers_)) {
        emitPolylinePart(from, to, 0);
        break;
      }
      // Split at the joints inside the dash; each part lies on one segment of the run.
      size_t j =
          size_t(std::upper_bound(joints_.begin(), joints_.end(), from + kZero) - joints_.begin());
      double a = from;
      for (;;) {
        const bool split = j < joints_.size() && joints_[j] < to - kZero;
        const double b = split ? joints_[j] : to;
        if (b - a > kZero) emitPolylinePart(a, b, j);
        if (!split) break;
        a = b;
        ++j;
      }
      break;
    }
    case kLine: {
      const KvGePoint3d s = lineSegment_.evalPoint(from), e = lineSegment_.evalPoint(to);
      if (!widthEvaluator_) {
        const KvGePoint3d ends[2] = {s, e};
        destination_->polylineProc(2, ends, normal, extrusion_, -1);
        break;
      }
      const KvGeVector3d os = widthEvaluator_->evaluate(from, s);
      const KvGeVector3d oe = widthEvaluator_->evaluate(to, e);
      const double ls = os.length(), le = oe.length();
      if (os.dotProduct(oe) < 0.0 && ls + le > 0.0) {
        // The width changes sign: the long sides cross on the centre line where it is zero.
        const KvGePoint3d x = s + (e - s) * (ls / (ls + le));
        const KvGePoint3d first[3] = {s + os, x, s - os};
        const KvGePoint3d second[3] = {x, e + oe, e - oe};
        destination_->polygonProc(3, first, normal, extrusion_);
        destination_->polygonProc(3, second, normal, extrusion_);
        break;
      }
      const KvGePoint3d outline[4] = {s + os, e + oe, e - oe, s - os};
      destination_->polygonProc(4, outline, normal, extrusion_);
      break;
    }
    case kArc: {
      if (!noWidth_ && !widthEvaluator_ && std::fabs(startWidth_ - endWidth_) <= kZero) {
        const KvStaticRxObject<KvGiPolylineImplForGeCircArc3d> piece(arc_, from, to, startWidth_);
        destination_->plineProc(piece, nullptr, 0, 0);
        break;
      }
      const KvGePoint3d center = arc_.center();
      if (std::fabs(to - from - kTwoPi) <= kZero) {
        destination_->circleProc(center, arc_.radius(), normal_, extrusion_);
        break;
      }
      destination_->circArcProc(center, arc_.radius(), normal_, arc_.evalPoint(from) - center,
                                to - from, 0, extrusion_);
      break;
    }
    case kEllipse: {
      KvGeEllipArc3d piece(ellipse_);
      piece.setAngles(from, to);
      destination_->ellipArcProc(piece, nullptr, 0, extrusion_);
      break;
    }
    case kNurbs: {
      KvGeNurbCurve3d piece(*nurbs_);
      piece.hardTrimByParams(from, to);
      destination_->nurbsProc(piece);
      break;
    }
    case kRun: {
      // Without markers the line parts of a dash go on as one polyline, so that its corners
      // are joined as corners, not drawn as two ends.
      piece_.clear();
      const auto flushLines = [this]() {
        if (piece_.size() >= 2)
          destination_->polylineProc(int32_t(piece_.size()), piece_.data(), &normal_, extrusion_,
                                     -1);
        piece_.clear();
      };
      const auto parts = [&](double a, double b) {
        for (size_t j = runPieceAt(a); j < run_.size() && run_[j].start < b - kZero; ++j) {
          const double lo = std::max(a, run_[j].start), hi = std::min(b, run_[j].end);
          if (!(hi - lo > kZero)) continue;
          if (segmentMarkers_ || run_[j].isArc) {
            flushLines();
            emitRunPart(run_[j], lo, hi);
            continue;
          }
          if (piece_.empty()) piece_.push_back(run_[j].pointAt(lo));
          piece_.push_back(run_[j].pointAt(hi));
        }
      };
      // A dash over the seam of a closed run runs on from its start.
      if (to < from) {
        parts(from, runLength_);
        parts(0.0, to);
      } else {
        parts(from, to);
      }
      flushLines();
      break;
    }
    case kNoCurve: break;
  }
}

void KvGiLinetypeCutter::loadElementStyle(KvGiObjectId styleId) {
  if (styleId == loadedStyleId_) return;
  loadedStyleId_ = styleId;
  KvGiConveyorContext* context = drawContext();
  const KvSmartPtr<KvGiDrawable> drawable =
      context && styleId ? context->drawContext().openDrawable(styleId) : KvSmartPtr<KvGiDrawable>();
  styleLoaded_ = bool(drawable);
  if (drawable)
    drawable->applyTraits(&styleFace_);
  else
    elementStyle_ = KvGiTextStyle();
}

void KvGiLinetypeCutter::addElement(double param, const KvGiLinetypeElement& element) {
  KvGePoint3d anchor;
  KvGeVector3d direction;
  switch (kind_) {
    case kPolyline:
      anchor = pieces_.pointAt(param);
      direction = pieces_.directionAt(param);
      break;
    case kArc:
      anchor = arc_.evalPoint(param);
      direction = arc_.normal().cross(anchor - arc_.center()).unitCopy();
      break;
    case kLine:
      anchor = lineSegment_.evalPoint(param);
      direction = (lineSegment_.endPoint() - lineSegment_.startPoint()).unitCopy();
      break;
    case kEllipse:
      anchor = ellipse_.evalPoint(param);
      // The unit first derivative, by a central difference: only its direction is used.
      direction = (ellipse_.evalPoint(param + 1e-7) - ellipse_.evalPoint(param - 1e-7)).unitCopy();
      break;
    case kRun: {
      const RunPiece& piece = run_[runPieceAt(param)];
      anchor = piece.pointAt(param);
      direction = piece.directionAt(param);
      break;
    }
    case kNurbs: {
      KvGeVector3d derivative[1];
      anchor = nurbs_->evaluate(param, 1, derivative);
      direction = derivative[0].length() > kZero ? derivative[0].unitCopy() : KvGeVector3d();
      break;
    }
    case kNoCurve: return;
  }
  if (direction.length() <= kZero) direction = KvGeVector3d(1, 0, 0);
  // Without a normal, the plane the direction and any perpendicular of it span.
  const KvGeVector3d up =
      normalUnset_ ? direction.cross(direction.anyPerpendicular()).unitCopy() : normal_;
  KvGeVector3d side = up.cross(direction);
  KvGeVector3d offset = direction * element.shapeOffset.x + side * element.shapeOffset.y;
  if (element.flags & KvGiLinetypeElement::kAbsoluteRotation) direction = KvGeVector3d(1, 0, 0);
  if (!(element.flags & KvGiLinetypeElement::kUpright) && element.shapeRotation != 0.0)
    direction = KvGeMatrix3d::transformVector(
        KvGeMatrix3d::rotationMatrix(element.shapeRotation, up), direction);

  loadElementStyle(element.styleId);
  if (!styleLoaded_) {
    dotAt(anchor);
    return;
  }
  KvGiTextStyle style = elementStyle_;
  style.assignTextHeight(1.0);
  style.assignWidthFactor(1.0);
  style.assignSlantAngle(0.0);
  double factor = element.shapeScale;
  if (!elementStyle_.isShapeFile() && elementStyle_.textHeight() != 0.0)
    factor *= elementStyle_.textHeight();
  if (factor == 0.0) factor = 1.0;
  KvGeVector3d along = direction.unitCopy() * factor;
  KvGeVector3d textUp = up.cross(direction);
  if (textUp.length() <= kZero) textUp = direction.anyPerpendicular();
  textUp = textUp.unitCopy() * factor;
  // Mirroring is carried by the vectors, so every node downstream sees plain text.
  if (style.isBackwards()) {
    style.assignMirroredX(false);
    along = -along;
  }
  if (style.isUpsideDown()) {
    style.assignMirroredY(false);
    textUp = -textUp;
  }
  const bool isText = (element.flags & KvGiLinetypeElement::kText) != 0;
  KvGePoint3d at = anchor + offset;
  if (element.flags & KvGiLinetypeElement::kUpright) {
    // Readable is judged as the viewer sees it, not in the drawing's own axes.
    KvGiConveyorContext* context = drawContext();
    KvGeVector3d seen = along;
    if (context && context->gsView())
      seen = KvGeMatrix3d::transformVector(
          context->gsView()->worldToEyeMatrix() * context->modelToWorldMatrix(), along);
    const bool turn = seen.x < -kZero;
    const bool rotate = std::fabs(element.shapeRotation) > kZero;
    double width = 0.0, height = 0.0;
    if ((turn || rotate) && context) {
      KvGePoint3d mn, mx, end;
      if (isText) {
        context->drawContext().textBox(style, element.text.c_str(), element.text.length(), 0, mn,
                                       mx, &end);
        // An SHX font's box is its drawn width; other fonts advance to their end point.
        width = (style.isShxFont() ? mx.x - mn.x : end.x) * factor;
      } else {
        context->drawContext().shapeExtentsBox(style, element.shapeNumber, mn, mx);
        width = (mx.x - mn.x) * factor;
      }
      height = (mx.y - mn.y) * factor;
      if (!std::isfinite(width)) width = 0.0;
      if (!std::isfinite(height)) height = 0.0;
    }
    if (turn) {
      // Turned by half a turn to read left to right: it then ends where it started.
      anchor += direction.unitCopy() * width;
      offset -= side * (2.0 * element.shapeOffset.y);
      along = -along;
      textUp = -textUp;
      side = -side;
    }
    at = anchor + offset;
    if (rotate) {
      // Turned about its own middle, so that the turn keeps it where the pattern put it.
      const KvGeMatrix3d turnAbout = KvGeMatrix3d::rotationMatrix(element.shapeRotation, up);
      const KvGePoint3d middle =
          at + along.unitCopy() * (0.5 * width) + side.unitCopy() * (0.5 * height);
      at = middle + KvGeMatrix3d::transformVector(turnAbout, at - middle);
      along = KvGeMatrix3d::transformVector(turnAbout, along);
      textUp = KvGeMatrix3d::transformVector(turnAbout, textUp);
    }
  }
  if (!isText) {
    destination_->shapeProc(at, along, textUp, element.shapeNumber, &style, extrusion_);
    return;
  }
  // The text is drawn as text, never as the filled outlines draw flag 0x8000 asks for.
  KvGiSubEntityTraits* traits = simplifierTraits();
  const uint32_t flags = traits ? traits->getDrawFlags() : 0;
  if (traits && (flags & 0x8000)) traits->assignDrawFlags(flags & ~0x8000u);
  destination_->textProc(at, along, textUp, element.text.c_str(), element.text.length(), false,
                         &style, extrusion_);
  if (traits && (flags & 0x8000)) traits->assignDrawFlags(flags);
}

bool KvGiLinetypeCutter::regenAborted() {
  KvGiConveyorContext* context = drawContext();
  return context && context->regenAborted();
}

// --- geometry --------------------------------------------------------------------------------

void KvGiLinetypeCutter::polylineProc(int32_t count, const KvGePoint3d* points,
                                      const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                      intptr_t baseMarker) {
  if (count < 2 || !points) {
    destination_->polylineProc(count, points, normal, extrusion, baseMarker);
    return;
  }
  linetypePolyline(count, points, normal, extrusion, true);
}

void KvGiLinetypeCutter::polylineOut(int32_t count, const KvGePoint3d* points) {
  for (int32_t i = 0; i + 1 < count; ++i) polylineProc(2, points + i, nullptr, nullptr, -1);
}

void KvGiLinetypeCutter::polygonProc(int32_t count, const KvGePoint3d* points,
                                     const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (count < 2 || !points) {
    destination_->polygonProc(count, points, normal, extrusion);
    return;
  }
  bool drawEdges = false, secondary = false;
  const bool filled = decideFill(drawEdges, secondary);
  if (filled && !secondary) {
    destination_->polygonProc(count, points, normal, extrusion);
    return;
  }
  KvGiSubEntityTraits* traits = simplifierTraits();
  if (filled && traits) {
    // The fill in the secondary colour and no lineweight, then the outline dashed over it.
    const KvCmEntityColor color = traits->getTrueColor();
    const int32_t weight = traits->getLineWeight();
    traits->assignTrueColor(traits->getSecondaryTrueColor());
    traits->assignLineWeight(0);
    drawContext()->flushTraits();
    destination_->polygonProc(count, points, normal, extrusion);
    traits->assignTrueColor(color);
    traits->assignLineWeight(weight);
    drawContext()->flushTraits();
  }
  std::vector<KvGePoint3d> outline(points, points + count);
  if (!outline.back().isEqualTo(outline.front())) outline.push_back(outline.front());
  linetypePolyline(int32_t(outline.size()), outline.data(), normal, extrusion, false);
}

void KvGiLinetypeCutter::circleProc(const KvGePoint3d& center, double radius,
                                    const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  if (!circlesDashedExactly) {
    FitScope fitted(fitMode_, KvGiLinetypeApplier::kFitAlways);
    KvGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
    return;
  }
  useCircleDeviation(center);
  linetypeArc(KvGeCircArc3d(center, normal, radius), extrusion, fitModeFor(true));
}

void KvGiLinetypeCutter::circleProc2(const KvGePoint3d& center, double radius,
                                     const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                     const KvGeVector3d* extrusion) {
  if (!circlesDashedExactly) {
    FitScope fitted(fitMode_, KvGiLinetypeApplier::kFitAlways);
    KvGiGeometrySimplifier::circleProc2(center, radius, normal, startVector, extrusion);
    return;
  }
  useCircleDeviation(center);
  linetypeArc(KvGeCircArc3d(center, normal, startVector, radius, 0.0, kTwoPi), extrusion,
              fitModeFor(true));
}

void KvGiLinetypeCutter::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                       const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  if (!circlesDashedExactly) {
    FitScope fitted(fitMode_, KvGiLinetypeApplier::kFitAlways);
    KvGiGeometrySimplifier::circle3ptProc(p1, p2, p3, extrusion);
    return;
  }
  if (!kvgiPointsSpanCircle(p1, p2, p3)) {
    const KvGePoint3d closed[4] = {p1, p2, p3, p1};
    polylineProc(4, closed, nullptr, nullptr, -1);
    return;
  }
  const KvGeCircArc3d through(p1, p2, p3);
  useCircleDeviation(through.center());
  linetypeArc(KvGeCircArc3d(through.center(), through.normal(), through.radius()), extrusion,
              fitModeFor(true));
}

void KvGiLinetypeCutter::circArcProc(const KvGePoint3d& center, double radius,
                                     const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                     double sweepAngle, int32_t arcType,
                                     const KvGeVector3d* extrusion) {
  if (!circlesDashedExactly) {
    KvGiGeometrySimplifier::circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                        extrusion);
    return;
  }
  useCircleDeviation(center);
  linetypeArc(KvGeCircArc3d(center, normal, startVector, radius, 0.0, sweepAngle), extrusion,
              fitModeFor(true));
}

void KvGiLinetypeCutter::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                        const KvGePoint3d& p3, int32_t arcType,
                                        const KvGeVector3d* extrusion) {
  if (!circlesDashedExactly) {
    KvGiGeometrySimplifier::circArc3ptProc(p1, p2, p3, arcType, extrusion);
    return;
  }
  if (!kvgiPointsSpanCircle(p1, p2, p3)) {
    polylineProc(1, &p1, nullptr, nullptr, -1);
    return;
  }
  useCircleDeviation(p2);
  linetypeArc(KvGeCircArc3d(p1, p2, p3), extrusion, fitModeFor(true));
}

void KvGiLinetypeCutter::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                      int32_t arcType, const KvGeVector3d* extrusion) {
  if (!curvesDashedExactly) {
    KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  // Measured along its chords at the deviation: lengths along an ellipse cost an integration
  // each, and the applier asks many. The chords keep the ellipse's parameters.
  std::unique_ptr<KvGeCachingCurve3d> cached;
  try {
    cached = std::make_unique<KvGeCachingCurve3d>(arc, deviationFor(1, arc.center()));
    KvGeParamInterval interval;
    cached->getInterval(interval);
    if (!interval.isBounded() || !(interval.upperBound > interval.lowerBound)) cached.reset();
  } catch (const KvError&) {
    cached.reset();
  }
  if (!cached) {
    KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  const LineTraitsScope lines(*this, !extrusion);
  ellipse_ = arc;
  normal_ = arc.normal();
  normalUnset_ = false;
  extrusion_ = extrusion;
  const CuttingCurve cutting(*this, kEllipse, nullptr);
  applier_->applyToCurve(*cached, *this, fitModeFor(true));
}

void KvGiLinetypeCutter::nurbsProc(const KvGeNurbCurve3d& curve) {
  // Fewer than two control points make no curve to cut: the tessellation draws what there is.
  if (!curvesDashedExactly || curve.numControlPoints() < 2) {
    // The tessellation's polylines lie in the plane the view looks at, whatever the curve's own
    // turns: a curve that leaves its plane has none of its own.
    KvGiConveyorContext* context = drawContext();
    const bool preset = context != nullptr;
    if (preset) {
      KvGeVector3d towardsViewer = context->viewportInfo().eyeToWorldTransform().axisZ();
      towardsViewer = KvGeMatrix3d::transformVector(context->worldToModelMatrix(), towardsViewer);
      normalUnset_ = towardsViewer.normalizeGetLength(kZero) == 0.0;
      if (!normalUnset_) normal_ = towardsViewer;
    }
    struct Keep {
      bool& flag;
      bool old;
      ~Keep() { flag = old; }
    } keep{keepPresetNormal_, keepPresetNormal_};
    keepPresetNormal_ = preset;
    KvGiGeometrySimplifier::nurbsProc(curve);
    return;
  }
  // Cut along its chords at the deviation, the pieces sent on as NURBS curves of their own.
  std::unique_ptr<KvGeCachingCurve3d> cached;
  try {
    cached = std::make_unique<KvGeCachingCurve3d>(curve, deviationFor(1, curve.controlPointAt(0)));
    KvGeParamInterval interval;
    cached->getInterval(interval);
    if (!interval.isBounded() || !(interval.upperBound > interval.lowerBound)) cached.reset();
  } catch (const KvError&) {
    cached.reset();
  }
  // A curve that cannot be sampled is left to the tessellation.
  if (!cached) {
    KvGiGeometrySimplifier::nurbsProc(curve);
    return;
  }
  const LineTraitsScope lines(*this, true);
  KvGePlane plane;
  normalUnset_ = !curve.isPlanar(plane);
  if (!normalUnset_) {
    normal_ = plane.unitNormal();
    normalUnset_ = normal_.length() <= kZero;
  }
  extrusion_ = nullptr;
  nurbs_ = &curve;
  kind_ = kNurbs;
  try {
    applier_->applyToCurve(*cached, *this, fitModeFor(true));
  } catch (...) {
    kind_ = kNoCurve;
    nurbs_ = nullptr;
    throw;
  }
  kind_ = kNoCurve;
  nurbs_ = nullptr;
}

void KvGiLinetypeCutter::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                   uint32_t firstSegment, uint32_t count) {
  linetypePline(polyline, transform, firstSegment, count);
}

void KvGiLinetypeCutter::drawEdgesByLinetype(int32_t vertexCount, const KvGePoint3d* vertices,
                                              const std::vector<MeshEdge>& edges,
                                              const KvGiEdgeData& edgeData) {
  const KvGiObjectId own = currentLinetypeId_;
  const double scale = requestedScale_;
  const double minimum = minPatternLength_;
  const KvGiObjectId* edgeLinetypes = edgeData.linetypes();
  const uint8_t* visibility = edgeData.visibility();
  KvGiObjectId current = own;
  const auto restore = [&]() {
    if (current != own) setLinetype(own, scale, minimum);
  };
  try {
    for (const MeshEdge& e : edges) {
      if (e.a < 0 || e.b < 0 || e.a >= vertexCount || e.b >= vertexCount) continue;
      if (visibility && visibility[e.number] != kvgiEdgeVisible) continue;
      const KvGiObjectId wanted = edgeLinetypes[e.number] ? edgeLinetypes[e.number] : own;
      if (wanted != current) {
        setLinetype(wanted, scale, minimum);
        current = wanted;
      }
      const KvGePoint3d ends[2] = {vertices[e.a], vertices[e.b]};
      if (linetypes())
        linetypePolyline(2, ends, nullptr, nullptr, true);
      else
        destination_->polylineProc(2, ends, nullptr, nullptr, -1);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void KvGiLinetypeCutter::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                  const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                  const KvGiVertexData* vertexData) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  if (!(renderMode() == 0 && traits && traits->getFillType() == 2)) {
    destination_->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
    return;
  }
  if (edgeData && edgeData->linetypes() && vertices && kvgiMeshSizeIsValid(rows, columns)) {
    // The mesh's edges numbered as its edge data counts them: the edges along the rows first,
    // then those along the columns.
    std::vector<MeshEdge> edges;
    edges.reserve(size_t(rows) * size_t(columns) * 2);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c + 1 < columns; ++c)
        edges.push_back({r * (columns - 1) + c, r * columns + c, r * columns + c + 1});
    const int32_t rowEdges = rows * (columns - 1);
    for (int32_t c = 0; c < columns; ++c)
      for (int32_t r = 0; r + 1 < rows; ++r)
        edges.push_back({rowEdges + c * (rows - 1) + r, r * columns + c, (r + 1) * columns + c});
    drawEdgesByLinetype(rows * columns, vertices, edges, *edgeData);
    return;
  }
  // Wires only: their edges come back through polylineOut and are dashed.
  KvGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiLinetypeCutter::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                   int32_t faceListSize, const int32_t* faceList,
                                   const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                   const KvGiVertexData* vertexData) {
  KvGiSubEntityTraits* traits = simplifierTraits();
  // Bit 31 of the draw flags: the shell is filled apart, its edges dashed over the fill.
  const bool apart = traits && (traits->getDrawFlags() & 0x80000000u) != 0;
  if (!(renderMode() == 0 && traits && (traits->getFillType() == 2 || apart))) {
    destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                            vertexData);
    return;
  }
  if (apart) {
    const KvCmEntityColor color = traits->getTrueColor();
    const int32_t weight = traits->getLineWeight();
    traits->assignTrueColor(traits->getSecondaryTrueColor());
    traits->assignLineWeight(0);
    if (drawContext()) drawContext()->flushTraits();
    destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                            vertexData);
    traits->assignTrueColor(color);
    traits->assignLineWeight(weight);
    if (drawContext()) drawContext()->flushTraits();
  }
  if (!vertices || !faceList || vertexCount <= 0 || faceListSize <= 0) return;
  if (edgeData && edgeData->linetypes()) {
    // Edges in face-list order, numbered as the edge data counts them. Face lists come from
    // files: every loop stays inside the list.
    std::vector<MeshEdge> edges;
    int32_t number = 0;
    for (int32_t i = 0; i < faceListSize;) {
      const int32_t n = faceList[i++];
      const int64_t m = n < 0 ? -int64_t(n) : int64_t(n);
      if (m > int64_t(faceListSize - i)) break;
      for (int64_t j = 0; j < m; ++j, ++number)
        edges.push_back({number, faceList[i + j], faceList[i + (j + 1) % m]});
      i += int32_t(m);
    }
    drawEdgesByLinetype(vertexCount, vertices, edges, *edgeData);
    return;
  }
  // The edges alone: the tessellation draws wires while the fill type is 2.
  const int32_t fill = traits->getFillType();
  if (fill != 2) traits->assignFillType(2);
  try {
    KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData,
                                      faceData, vertexData);
  } catch (...) {
    if (fill != 2) traits->assignFillType(fill);
    throw;
  }
  if (fill != 2) traits->assignFillType(fill);
}

// --- what a linetype never changes -----------------------------------------------------------

void KvGiLinetypeCutter::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  destination_->xlineProc(p1, p2);
}
void KvGiLinetypeCutter::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  destination_->rayProc(base, through);
}
void KvGiLinetypeCutter::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination_->xlineProc2(base, direction);
}
void KvGiLinetypeCutter::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  destination_->rayProc2(base, direction);
}
void KvGiLinetypeCutter::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                         int32_t faceListSize, const int32_t* faceList,
                                         const uint8_t* pointTypes, const KvGiFaceData* faceData) {
  destination_->ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes,
                                faceData);
}
void KvGiLinetypeCutter::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                  const KvGeVector3d& v, const KvChar* characters, int32_t length,
                                  bool raw, const KvGiTextStyle* style,
                                  const KvGeVector3d* extrusion) {
  destination_->textProc(position, u, v, characters, length, raw, style, extrusion);
}
void KvGiLinetypeCutter::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                   const KvGeVector3d& v, const KvChar* characters,
                                   int32_t length, bool raw, const KvGiTextStyle* style,
                                   const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  destination_->textProc2(position, u, v, characters, length, raw, style, extrusion, extents);
}
void KvGiLinetypeCutter::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                   const KvGeVector3d& v, int32_t shapeNumber,
                                   const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  destination_->shapeProc(position, u, v, shapeNumber, style, extrusion);
}
void KvGiLinetypeCutter::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                         const KvGeVector3d& v, const KvGiRasterImage* image,
                                         int32_t boundaryCount, const KvGePoint2d* boundary,
                                         bool transparency, double brightness, double contrast,
                                         double fade) {
  destination_->rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                brightness, contrast, fade);
}
void KvGiLinetypeCutter::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                      const KvGeVector3d& v, const KvGiMetafile* metafile,
                                      bool dependsOnViewport, bool dependsOnLayers) {
  destination_->metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
}
void KvGiLinetypeCutter::polypointProc(int32_t count, const KvGePoint3d* points,
                                       const KvCmEntityColor* colors,
                                       const KvCmTransparency* transparencies,
                                       const KvGeVector3d* normals,
                                       const KvGeVector3d* extrusions, const intptr_t* markers,
                                       int32_t pointSize) {
  destination_->polypointProc(count, points, colors, transparencies, normals, extrusions, markers,
                              pointSize);
}
void KvGiLinetypeCutter::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                       const KvGeVector3d& step) {
  destination_->rowOfDotsProc(count, start, step);
}
void KvGiLinetypeCutter::pointCloudProc(const KvGiPointCloud& cloud,
                                        const KvGiPointCloudFilter* filter) {
  destination_->pointCloudProc(cloud, filter);
}
void KvGiLinetypeCutter::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                  const KvGeMatrix3d* transform) {
  destination_->edgeProc(curves, transform);
}
