#include "KvGiDgPatternPlanner.h"

#include <algorithm>
#include <cmath>

#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kPlanTol = 1e-10;
constexpr double kMinStretch = 0.7;

// A repetition count from a real number, refused when it is not finite or beyond the cap.
bool dgPlanCount(double value, int32_t& out) {
  if (!std::isfinite(value) || value > kDgMaxRepetitions || value < -kDgMaxRepetitions)
    return false;
  out = static_cast<int32_t>(value);
  return true;
}

// fmod brought into [0, period).
double dgWrap(double value, double period) {
  double r = std::fmod(value, period);
  if (r < 0.0) r += period;
  return r;
}

}  // namespace

bool kvgiDgPlanComponent(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                         const KvGeParamInterval* interval, KvGiDgLinetypeModifierState& state,
                         KvGiDgPatternPlan& plan) {
  KvGeParamInterval range(0.0, 0.0, 1e-12);
  if (interval != nullptr) {
    range = *interval;
  } else {
    curve.getInterval(range);
  }
  if (range.lowerBound > range.upperBound - kPlanTol) return false;

  const double scale = plan.scale;
  plan.effectiveScale = scale;

  const KvGeTolerance tol{kPlanTol, kPlanTol};
  const double length = curve.length(range.lowerBound, range.upperBound, tol);
  state.curveLength = length;
  if (!(std::fabs(length) > kPlanTol)) return false;

  double maxLeft = 0.0;
  double maxRight = 0.0;
  double patternSum = 0.0;
  double stretchTotal = 0.0;
  bool rigid = false;
  plan.stretchableCount = 0;
  plan.elementSymbolStroke = -1;
  const int32_t strokeCount = component.strokes.length();
  for (int32_t i = 0; i < strokeCount; ++i) {
    const KvGiDgLinetypeStroke& s = component.strokes[i];
    const double len = kvgiDgStrokeLength(s, state);
    if (s.isDash() && s.widthSides != 0) {
      const double w = std::max(s.startWidth, s.endWidth);
      if ((s.widthSides & 0x1) != 0) maxLeft = std::max(maxLeft, w);
      if ((s.widthSides & 0x2) != 0) maxRight = std::max(maxRight, w);
    }
    patternSum += len;
    if (s.isStretchable()) {
      ++plan.stretchableCount;
      stretchTotal += len;
    }
    if (plan.elementSymbolStroke == -1 && (s.symbolFlags & 0x7) != 0) plan.elementSymbolStroke = i;
    if (s.isRigid()) rigid = true;
  }

  if (state.isActive() && state.widthMode != KvGiDgLinetypeModifiers::kWidthNone) {
    const bool trueWidth = (state.modifiers.flags & 0x80) != 0;
    const double factor = trueWidth ? state.worldScale : 1.0;
    double width = std::max(state.modifiers.startWidth * factor, state.modifiers.endWidth * factor);
    if (!trueWidth) width *= scale;
    maxLeft = width;
    maxRight = width;
  } else {
    maxLeft *= scale;
    maxRight *= scale;
  }
  plan.leftExtent = -0.5 * maxLeft;
  plan.rightExtent = 0.5 * maxRight;

  plan.applyFlags = static_cast<uint16_t>(plan.applyFlags & ~(0x1 | 0x10 | 0x20 | 0x40));
  if (rigid) {
    plan.stretchableCount = 0;
    plan.applyFlags |= 0x40;
  } else if (stretchTotal != 0.0) {
    stretchTotal *= scale;
  }

  const double pattern = patternSum * scale;
  plan.stretchRatio = -1.0;
  plan.repetitions = 0;
  plan.phaseRemaining = 0.0;

  bool fromModifiers = false;
  plan.shiftMode = kvgiDgEffectiveShiftMode(component, state, fromModifiers);
  if (std::fabs(pattern) <= kPlanTol) return strokeCount > 0;
  if (!std::isfinite(pattern)) return false;

  const double fraction = fromModifiers ? state.modifiers.shift : component.phase;
  const double firstLength =
      strokeCount > 0 ? kvgiDgStrokeLength(component.strokes[0], state) * scale : 0.0;
  const bool firstStretchable = strokeCount > 0 && component.strokes[0].isStretchable();
  bool stretchPlan = true;

  switch (plan.shiftMode) {
    case 1:
      if (fromModifiers || !rigid) {
        plan.phaseRemaining = (fromModifiers ? state.modifiers.shift : component.phase) * scale;
        plan.applyFlags |= 0x10;
      }
      break;
    case 2:
      if (plan.stretchableCount == 0) stretchPlan = false;
      break;
    case 3: {
      plan.applyFlags = static_cast<uint16_t>((plan.applyFlags & ~0x40) | 0x20);
      const double k = length / pattern + kPlanTol;
      const double whole = std::floor(k);
      // A pattern running against the curve never reaches its end.
      if (!std::isfinite(whole) || whole < 0.0) return false;
      if (component.isPlainContinuous() || whole == 0.0) {
        plan.repetitions = 1;
        plan.phaseRemaining = length;
        return true;
      }
      plan.phaseRemaining = (length - (whole * pattern - firstLength)) * 0.5;
      int32_t count = 0;
      if (!dgPlanCount(whole, count)) return false;
      // The remainder is measured without the tolerance added to k: with it an exact fit sits on
      // the threshold and rounding alone would decide an extra repetition.
      plan.repetitions = count + (length / pattern - whole > kPlanTol ? 1 : 0);
      return plan.repetitions <= kDgMaxRepetitions;
    }
    default:
      break;
  }

  const bool fractionMode = plan.shiftMode == 2;
  // Stretchable strokes of no total length leave nothing to stretch; the ratio would divide by 0.
  if (stretchPlan && plan.stretchableCount != 0 && std::fabs(stretchTotal) > kPlanTol &&
      ((component.flags & 0x2) != 0 || fractionMode)) {
    const double total = stretchTotal;
    const double fixed = pattern - total;
    const double s = firstLength;
    bool toDefault = false;
    if ((component.flags & 0x2) != 0) {
      // A fixed count below one asks for no repetition at all.
      plan.repetitions = std::max(component.iterations, 0);
      if (plan.repetitions > kDgMaxRepetitions) return false;
    } else {
      const double d7 = fixed + kMinStretch * total;
      const double e = 2.0 * (fraction - 0.5) * s + 2.0 * d7;
      if (std::fabs(e) <= 2e-10) {
        plan.repetitions = 1;
      } else {
        const double n = (length - e) / d7 - kPlanTol + 2.0;
        if (!dgPlanCount(n > kPlanTol ? std::floor(n) : -std::floor(-n), plan.repetitions))
          return false;
      }
    }
    double h = plan.repetitions == 0 ? length : length / plan.repetitions;
    if (std::fabs(h) <= kPlanTol && !fractionMode) {
      plan.repetitions = 0;
      toDefault = true;
    }
    if (!toDefault) {
      if (fractionMode && plan.repetitions != 0) {
        double r = 0.0;
        double k = s;
        if (firstStretchable) {
          r = (fraction - 1.0) * s / (0.5 * total) + plan.repetitions;
          if (std::fabs(r) > kPlanTol) {
            const double denom = total + s / r;
            k = (std::fabs(denom) > kPlanTol ? (h - fixed) / denom : h - fixed) * s;
          } else {
            r = 1.0;
          }
        } else {
          r = plan.repetitions < 0 ? 1.0 : plan.repetitions;
        }
        h = k * (1.0 - 2.0 * fraction) / r + h;
      }
      plan.stretchRatio = (h - fixed) / total;
      if (fractionMode) {
        if (((component.flags & 0x2) == 0 && plan.stretchRatio < kMinStretch) ||
            plan.repetitions == 0) {
          plan.stretchRatio = kMinStretch;
          h = fixed + kMinStretch * total;
        }
      } else if (plan.stretchRatio < kMinStretch) {
        plan.stretchRatio = kMinStretch;
        plan.applyFlags |= 0x1;
      }
      if (plan.stretchRatio < 0.0) {
        plan.stretchRatio = 0.0;
        h = fixed;
      }
      // A repetition that does not move along the curve would never end the walk.
      if (!(h > kPlanTol) || !std::isfinite(h)) return false;
      if (fractionMode) {
        if (!dgPlanCount(std::ceil(length / h), plan.repetitions)) return false;
        plan.applyFlags |= 0x1;
        if (fraction < 1.0) {
          plan.applyFlags |= 0x10;
          plan.phaseRemaining = (1.0 - fraction) * s;
          if (firstStretchable) plan.phaseRemaining *= plan.stretchRatio;
          if (length - kPlanTol > h - plan.phaseRemaining) ++plan.repetitions;
        }
      } else if ((plan.applyFlags & 0x10) != 0) {
        ++plan.repetitions;
        plan.applyFlags |= 0x1;
        plan.phaseRemaining = dgWrap(plan.phaseRemaining, h);
      }
      if (plan.repetitions > kDgMaxRepetitions) return false;
    }
  }

  if (plan.repetitions == 0) {
    if (pattern > length) {
      plan.applyFlags |= 0x1;
      plan.repetitions = std::fabs(plan.phaseRemaining) > kPlanTol ? 2 : 1;
      return true;
    }
    const double k = std::ceil(length / pattern - kPlanTol);
    // A pattern running against the curve (negative length) never reaches its end.
    if (!(k >= 1.0)) return false;
    int32_t count = 0;
    if (!dgPlanCount(k, count)) return false;
    plan.applyFlags |= 0x1;
    plan.repetitions = count;
    if ((plan.applyFlags & 0x10) != 0) {
      plan.phaseRemaining = dgWrap(plan.phaseRemaining, pattern);
      if (std::fabs(plan.phaseRemaining) > kPlanTol) {
        if (count + 1 > kDgMaxRepetitions) return false;
        plan.repetitions = count + 1;
      }
    }
  }
  return true;
}

double kvgiDgComponentScale(const KvGiDgLinetypeComponent& component, int32_t componentCount,
                            double applierScale, const std::function<double(bool)>& viewScale) {
  const bool viewField = (component.flags & 0x20) != 0;
  if ((component.flags & 0x10) != 0 &&
      (componentCount >= 2 || (viewField && component.strokes.length() >= 2)) && viewScale)
    return viewScale(viewField);
  return applierScale;
}

bool kvgiDgPlaceElementSymbols(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                               const KvGeParamInterval* interval, const KvGeCurve3d& appliersCurve,
                               KvGiDgPatternPlan& plan, const KvGiDgElementSymbolSink& emit) {
  KvGeParamInterval range(0.0, 0.0, 1e-12);
  if (interval != nullptr) {
    range = *interval;
  } else {
    curve.getInterval(range);
  }
  const KvGeTolerance tol{kPlanTol, kPlanTol};
  component.strokeAt(plan.elementSymbolStroke);  // raises for a start outside the strokes
  for (int32_t i = plan.elementSymbolStroke; i < component.strokes.length(); ++i) {
    const KvGiDgLinetypeStroke& s = component.strokeAt(i);
    if (s.symbolId == 0) continue;
    if ((s.symbolFlags & 0x1) != 0) {
      emit(range.lowerBound, range.lowerBound, s);
    } else if ((s.symbolFlags & 0x2) != 0) {
      emit(range.upperBound, range.upperBound, s);
    } else if ((s.symbolFlags & 0x4) != 0 && (plan.applyFlags & 0x4) != 0 &&
               appliersCurve.kind() != kLineSeg3d) {
      if (curve.kind() == kPolyline3d) {
        const auto& pl = static_cast<const KvGePolyline3d&>(curve);
        const int32_t count = pl.numFitPoints();
        for (int32_t v = 1; v < count - 1; ++v) {
          const double t = curve.paramOf(pl.vertexAtIndex(v), range, tol);
          emit(t, t, s);
        }
      } else if (curve.kind() == kCompositeCrv3d) {
        const auto& cc = static_cast<const KvGeCompositeCurve3d&>(curve);
        const KvGeCurve3dList& pieces = cc.curveList();
        for (size_t p = 1; p < pieces.size(); ++p) {
          if (!pieces[p]) continue;
          KvGeParamInterval local(0.0, 0.0, 1e-12);
          pieces[p]->getInterval(local);
          const double t = cc.localToGlobalParam(local.lowerBound, static_cast<int32_t>(p));
          emit(t, t, s);
        }
      } else {
        return false;
      }
    }
  }
  plan.elementSymbolStroke = -1;
  return true;
}
