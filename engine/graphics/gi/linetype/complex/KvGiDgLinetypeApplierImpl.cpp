#include "KvGiDgLinetypeApplierImpl.h"

#include <cmath>
#include <utility>

#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"
#include "KvGiConveyorContext.h"
#include "KvGiDgCurveOps.h"
#include "KvGiDgOffsetCurves.h"
#include "KvGiSubEntityTraits.h"
#include "KvRaise.h"

namespace {

constexpr double kDgWalkTol = 1e-10;
// A symbol on a stroke of no length still needs a direction: it is placed over this much.
constexpr double kZeroStrokeSymbolSpan = 1e-6;
constexpr int32_t kAbortPollStrokes = 10;
// More repetitions than this of one pattern on one curve are drawn as one continuous piece.
constexpr double kDgMaxDensity = 10000.0;

bool dgNearZero(double value) { return std::fabs(value) <= kDgWalkTol; }

// Runs its action on every way out of a scope.
template <class Action>
class DgOnExit {
 public:
  explicit DgOnExit(Action action) : action_(std::move(action)) {}
  DgOnExit(const DgOnExit&) = delete;
  DgOnExit& operator=(const DgOnExit&) = delete;
  ~DgOnExit() { action_(); }

 private:
  Action action_;
};

const KvGiDgLinetypeStroke& dgSubstituteStroke() {
  static const KvGiDgLinetypeStroke dash = [] {
    KvGiDgLinetypeStroke s;
    s.flags = 0x1;
    s.length = 1.0;
    return s;
  }();
  return dash;
}

}  // namespace

void KvGiDgLinetypeApplierImpl::setDeviation(double deviation) {
  KvGiLinetypeApplierImpl::setDeviation(deviation);
  deviation_ = deviation;
}

KvGiDgLinetypeModifierState& KvGiDgLinetypeApplierImpl::state() {
  return modifiers_ != nullptr ? *modifiers_ : ownModifiers_;
}

void KvGiDgLinetypeApplierImpl::useCurve(const KvGeCurve3d* curve) {
  curve_ = curve;
  if (curve != nullptr) {
    KvGeParamInterval interval(0.0, 0.0, 1e-12);
    curve->getInterval(interval);
    interval_ = interval;
  }
}

double KvGiDgLinetypeApplierImpl::along(const KvGeCurve3d& curve, double from, double length,
                                        bool forward) const {
  // A position or a length that is no finite number (a phase beyond what the curve's lengths
  // can say) measures nothing: the walk stays where it is, as the chord search does.
  if (!std::isfinite(from) || !std::isfinite(length)) return from;
  KvGeTolerance tolerance;
  tolerance.equalPoint = tolerance.equalVector = deviation_ > 0.0 ? deviation_ : kDgWalkTol;
  return curve.paramAtLength(from, length, forward, tolerance);
}

bool KvGiDgLinetypeApplierImpl::applyToCurve(const KvGeCurve3d& curve, SegTaker&, int32_t) {
  KvGeParamInterval interval(0.0, 0.0, 1e-12);
  curve.getInterval(interval);
  if (!interval.isBounded()) kvThrowError(eDegenerateGeometry);
  curve_ = &curve;
  interval_ = interval;
  if (dgSegTaker_ == nullptr) return false;
  dgSegTaker_->setCurve(&curve);

  const KvGiDgLinetypeModifiers* current = nullptr;
  if (KvGiConveyorContext* ctx = context()) {
    current = ctx->effectiveTraits().lineStyleModifiers;
  } else if (KvGiSubEntityTraits* tr = traits()) {
    current = tr->getLineStyleModifiers();
  }
  state().assign(current);

  if (components_ == nullptr) return true;
  for (int32_t i = 0; i < components_->length(); ++i)
    if (!applyComponent((*components_)[i])) return false;
  return true;
}

void KvGiDgLinetypeApplierImpl::markPiece(int32_t piece) {
  if (KvGiSubEntityTraits* tr = traits()) tr->assignSelectionMarker(intptr_t(markerBase_) + piece);
  if ((plan_.applyFlags & kFlushAfterMarker) != 0)
    if (KvGiConveyorContext* ctx = context()) ctx->flushTraits();
}

bool KvGiDgLinetypeApplierImpl::applyComponent(const KvGiDgLinetypeComponent& component) {
  if (dgSegTaker_ == nullptr) return false;
  KvGiDgLinetypeModifierState& mods = state();
  const uint16_t savedActive = mods.presence & 0x2;
  if ((component.flags & 0x10) != 0) mods.presence = uint16_t(mods.presence & ~0x2);
  plan_.elementSymbolStroke = -1;
  const KvGeCurve3d* const entryCurve = curve_;
  DgOnExit restore([&] {
    mods.presence = uint16_t((mods.presence & ~0x2) | savedActive);
    dgSegTaker_->setCurve(entryCurve);
  });

  if (component.strokes.isEmpty()) return true;
  dgSegTaker_->orientNormal();

  if ((plan_.applyFlags & kCornerPass) != 0 && (component.flags & 0x4) != 0 && curve_ != nullptr &&
      curve_->kind() != kLineSeg3d) {
    const int32_t corners = mods.isActive() ? mods.cornersMode : 0;
    if (corners == KvGiDgLinetypeModifiers::kCornersByComponent ||
        corners == KvGiDgLinetypeModifiers::kCornersByComponentAlt) {
      if (!applyPerPiece(component)) return false;
      if (plan_.elementSymbolStroke == -1) return true;
      // Element symbols of the pieces go once onto the whole curve, below.
      dgSegTaker_->setCurve(curve_);
    }
  }
  if (curve_ == nullptr) return false;

  std::shared_ptr<KvGeCurve3d> offset;
  if (!dgNearZero(component.offset) && (plan_.applyFlags & kInPerPiecePass) == 0) {
    if (!offsetCurve(component, offset)) return false;
    dgSegTaker_->setCurve(offset.get());
  }
  const KvGeCurve3d& walked = offset ? *offset : *curve_;

  if (plan_.elementSymbolStroke == -1) {
    const double savedScale = scale_;
    scale_ = componentScale(component);
    DgOnExit restoreScale([&] { scale_ = savedScale; });
    if (!planComponent(component, walked, offset ? nullptr : &interval_))
      return walkSolid(dgSubstituteStroke(), offset.get());
    if (!walkStrokes(component, offset.get())) return false;
    if (plan_.elementSymbolStroke == -1) return true;
  }
  if ((plan_.applyFlags & kInPerPiecePass) == 0)
    return placeElementSymbols(component, walked, offset ? nullptr : &interval_);
  return true;
}

bool KvGiDgLinetypeApplierImpl::applyPerPiece(const KvGiDgLinetypeComponent& component) {
  const KvGeCurve3d* const savedCurve = curve_;
  const KvGeParamInterval savedInterval = interval_;
  const uint16_t passBits = kCornerPass | kInPerPiecePass;
  const uint16_t savedBits = plan_.applyFlags & passBits;
  plan_.applyFlags = uint16_t((plan_.applyFlags & ~passBits) | kInPerPiecePass);
  DgOnExit restore([&] {
    curve_ = savedCurve;
    interval_ = savedInterval;
    plan_.applyFlags = uint16_t((plan_.applyFlags & ~passBits) | savedBits);
  });

  const bool offsetPieces = !dgNearZero(component.offset);
  switch (savedCurve->kind()) {
    case kPolyline3d: {
      std::shared_ptr<KvGeCurve3d> offset;
      if (offsetPieces && !offsetCurve(component, offset)) return false;
      const auto& polyline = static_cast<const KvGePolyline3d&>(offset ? *offset : *savedCurve);
      const int32_t count = polyline.numFitPoints();
      for (int32_t i = 1; i < count; ++i) {
        const KvGePoint3d from = polyline.vertexAtIndex(i - 1);
        const KvGePoint3d to = polyline.vertexAtIndex(i);
        // A repeated vertex makes no segment; the pattern starts again on the next one.
        if (dgNearZero(from.distanceTo(to))) continue;
        const KvGeLineSeg3d segment(from, to);
        useCurve(&segment);
        dgSegTaker_->setCurve(&segment);
        if (!applyComponent(component)) return false;
      }
      return true;
    }
    case kCompositeCrv3d: {
      const auto& composite = static_cast<const KvGeCompositeCurve3d&>(*savedCurve);
      const KvGeCurve3dList& pieces = composite.curveList();
      for (size_t i = 0; i < pieces.size(); ++i) {
        const uint16_t markerBit = plan_.applyFlags & kMarkerPerPiece;
        if (markerBit != 0) markPiece(static_cast<int32_t>(i));
        plan_.applyFlags = uint16_t(plan_.applyFlags & ~kMarkerPerPiece);
        DgOnExit restoreMarker([&] { plan_.applyFlags |= markerBit; });
        if (!pieces[i]) continue;
        useCurve(pieces[i].get());
        std::shared_ptr<KvGeCurve3d> offset;
        if (offsetPieces) {
          if (!offsetCurve(component, offset)) return false;
          useCurve(offset.get());
        }
        dgSegTaker_->setCurve(curve_);
        const bool applied = applyComponent(component);
        // The offset piece lives only for this pass.
        curve_ = savedCurve;
        if (!applied) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool KvGiDgLinetypeApplierImpl::walkSolid(const KvGiDgLinetypeStroke& stroke,
                                          const KvGeCurve3d* curveOverride) {
  KvGeParamInterval range = interval_;
  if (curveOverride != nullptr) curveOverride->getInterval(range);
  dgSegTaker_->emitDash(range.lowerBound, range.upperBound, stroke, nullptr, nullptr);
  return true;
}

double KvGiDgLinetypeApplierImpl::walkedLength(const KvGiDgLinetypeStroke& stroke) {
  double length = kvgiDgStrokeLength(stroke, state()) * plan_.effectiveScale;
  if (stroke.isStretchable() && plan_.stretchRatio >= -kDgWalkTol) length *= plan_.stretchRatio;
  return length;
}

bool KvGiDgLinetypeApplierImpl::walkStrokes(const KvGiDgLinetypeComponent& component,
                                            const KvGeCurve3d* curveOverride) {
  const KvGeCurve3d& curve = curveOverride != nullptr ? *curveOverride : *curve_;
  KvGeParamInterval range = interval_;
  if (curveOverride != nullptr) {
    range = KvGeParamInterval(0.0, 0.0, 1e-12);
    curveOverride->getInterval(range);
  }
  const double start = range.lowerBound;
  const double end = range.upperBound;
  const int32_t count = component.strokes.length();
  if (count == 0) return true;

  // A pattern of no length shows as the line itself, unless symbols are to be placed along it.
  double pattern = 0.0;
  for (int32_t i = 0; i < count; ++i)
    pattern += kvgiDgStrokeLength(component.strokes[i], state());
  if (dgNearZero(pattern * plan_.effectiveScale) && !component.hasSymbols())
    return walkSolid(component.strokes[0], curveOverride);

  {
    // Measured over the walked curve's own range: an offset polyline has parameters of its own,
    // which the base curve's interval would misread.
    const double L = curve.length(start, end, kvgeDefaultTolerance);
    double S = 0.0;
    for (int32_t i = 0; i < count; ++i)
      S += (i == 0 && (plan_.applyFlags & kCentred) != 0) ? plan_.phaseRemaining
                                                          : walkedLength(component.strokes[i]);
    if (!dgNearZero(S) && L / S > kDgMaxDensity) {
      dgSegTaker_->emitDash(start, end, KvGiDgLinetypeStroke(), nullptr, nullptr);
      return true;
    }
  }

  // Without a limit the walk still ends: at the curve's end, at the repetition cap that planning
  // applies in every mode, or at a repetition that gets nowhere.
  const int32_t R = (plan_.applyFlags & kUnlimited) != 0 ? kDgMaxRepetitions : plan_.repetitions;
  const bool centred = (plan_.applyFlags & kCentred) != 0;
  const bool clipDashes = (plan_.applyFlags & (kClipAtEnd | kUnlimited)) != 0;
  const bool clipSymbols = (plan_.applyFlags & (kClipAtEnd | kCentred | kUnlimited)) != 0;
  const uint32_t symbolLimit = static_cast<uint32_t>(plan_.elementSymbolStroke);
  double b = start;
  double startValue = 0.0;
  const double* endClip = nullptr;
  int32_t countdown = kAbortPollStrokes;

  for (int32_t r = 0; r < R; ++r) {
    const double repetitionStart = b;
    const double phaseAtStart = plan_.phaseRemaining;
    for (int32_t i = 0; i < count; ++i) {
      if (--countdown == 0) {
        if (dgSegTaker_->regenAborted()) return false;
        countdown = kAbortPollStrokes;
      }
      const KvGiDgLinetypeStroke& stroke = component.strokeAt(i);
      double B = kvgiDgStrokeLength(stroke, state()) * plan_.effectiveScale;
      bool fitToStroke = false;
      bool lastCentred = false;
      if (centred && i == 0 && (r == 0 || r == R - 1)) {
        B = plan_.phaseRemaining;
        fitToStroke = true;
        lastCentred = r == R - 1;
      } else if (stroke.isStretchable() && plan_.stretchRatio >= -kDgWalkTol) {
        B *= plan_.stretchRatio;
        fitToStroke = plan_.shiftMode == 2;
      }

      const double* startClip = nullptr;
      if ((plan_.applyFlags & kSkipPhase) != 0 && !dgNearZero(plan_.phaseRemaining)) {
        if (B <= plan_.phaseRemaining) {
          plan_.phaseRemaining -= B;
          continue;
        }
        startValue = b;
        startClip = &startValue;
        if (curve.kind() == kOffsetCurve3d) {
          // An offset curve is searched forwards only: step back by the parameter distance the
          // phase covers ahead of b.
          b -= along(curve, b, plan_.phaseRemaining, true) - b;
        } else {
          b = along(curve, b, plan_.phaseRemaining, false);
        }
        plan_.phaseRemaining = 0.0;
      }

      double J = b;
      if (!dgNearZero(B))
        J = stroke.isRigid() ? paramAtChord(curve, b, B) : along(curve, b, B, true);

      if (stroke.isDash()) {
        if (!dgNearZero(B) && J > b) {
          if (clipDashes && J > end) endClip = &end;
          dgSegTaker_->emitDash(b, J, stroke, endClip, startClip);
        } else if (dgNearZero(B)) {
          dgSegTaker_->emitZeroLengthStroke(b, stroke);
        }
      }

      if (stroke.symbolPosition != 0 && stroke.symbolId != 0 &&
          static_cast<uint32_t>(i) < symbolLimit) {
        const double symbolEnd = dgNearZero(B) ? J + kZeroStrokeSymbolSpan : J;
        if (b < symbolEnd) {
          const double* symbolEndClip =
              clipSymbols && symbolEnd >= end - kDgWalkTol ? &end : endClip;
          dgSegTaker_->emitSymbol(b, symbolEnd, stroke, fitToStroke, symbolEndClip, startClip);
        }
      }

      b = J;
      if (J >= end || lastCentred) return true;
    }
    // Strokes that move backwards or not at all (lengths from a file) would repeat for ever.
    if (!(b > repetitionStart + kDgWalkTol) && !(plan_.phaseRemaining < phaseAtStart)) return true;
  }
  return true;
}

bool KvGiDgLinetypeApplierImpl::offsetCurve(const KvGiDgLinetypeComponent& component,
                                            std::shared_ptr<KvGeCurve3d>& out) {
  if (curve_ == nullptr) return false;
  const double distance = component.offset * scale_;
  // An offset that is no number (from a file) gives a curve nothing can be measured on.
  if (!std::isfinite(distance)) return false;
  KvGeVector3d normal(0.0, 0.0, 1.0);
  dgSegTaker_->getNormal(normal);
  return kvgiDgOffsetCurve(*curve_, normal, distance, out);
}

double KvGiDgLinetypeApplierImpl::componentScale(const KvGiDgLinetypeComponent& component) const {
  const int32_t componentCount = components_ != nullptr ? components_->length() : 1;
  DgSegTaker* taker = dgSegTaker_;
  return kvgiDgComponentScale(component, componentCount, scale_,
                              [taker](bool viewField) { return taker->symbolScale(viewField); });
}

bool KvGiDgLinetypeApplierImpl::planComponent(const KvGiDgLinetypeComponent& component,
                                              const KvGeCurve3d& curve,
                                              const KvGeParamInterval* interval) {
  plan_.scale = scale_;
  return kvgiDgPlanComponent(component, curve, interval, state(), plan_);
}

bool KvGiDgLinetypeApplierImpl::placeElementSymbols(const KvGiDgLinetypeComponent& component,
                                                    const KvGeCurve3d& curve,
                                                    const KvGeParamInterval* interval) {
  DgSegTaker* taker = dgSegTaker_;
  return kvgiDgPlaceElementSymbols(
      component, curve, interval, *curve_, plan_,
      [taker](double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke) {
        taker->emitSymbol(fromParam, toParam, stroke, false, nullptr, nullptr);
      });
}

double KvGiDgLinetypeApplierImpl::paramAtChord(const KvGeCurve3d& curve, double u0,
                                               double chord) const {
  return kvgiDgParamAtChord(curve, u0, chord, deviation_ > 0.0 ? deviation_ : kDgWalkTol);
}
