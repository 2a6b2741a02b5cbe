#ifndef KV_GI_DG_PATTERN_PLANNER_H
#define KV_GI_DG_PATTERN_PLANNER_H

#include <cstdint>
#include <functional>

#include "KvGiDgLinetypeRecord.h"

class KvGeCurve3d;
class KvGeParamInterval;

// How one component is walked along one curve: worked out before the walk, rewritten for every
// component on every curve.
struct KvGiDgPatternPlan {
  // The component's scale, set by the caller; the planning copies it into effectiveScale.
  double scale = 1.0;
  double effectiveScale = 1.0;
  int32_t repetitions = 0;
  // 0x1 the walk is clipped at the curve's end; 0x4 corner and vertex handling (kept); 0x10 skip
  // phaseRemaining at the start; 0x20 centred: the first and last stroke take phaseRemaining as
  // their length; 0x40 repeat until the curve ends.
  uint16_t applyFlags = 0;
  int32_t shiftMode = 0;
  int32_t stretchableCount = 0;
  double stretchRatio = -1.0;
  int32_t elementSymbolStroke = -1;
  double phaseRemaining = 0.0;
  double leftExtent = 0.0;
  double rightExtent = 0.0;
};

// The most repetitions one component is walked on one curve; more is refused in every mode, so
// that a tiny pattern on a long curve cannot stall the drawing.
inline constexpr int32_t kDgMaxRepetitions = 50000;

// Fills plan for walking component along curve over interval (the curve's own interval when
// null). The curve length goes to state.curveLength. False when the component cannot be walked
// here: an empty or reversed interval, a curve of no length, more than kDgMaxRepetitions
// repetitions, or a pattern that makes no progress along the curve.
bool kvgiDgPlanComponent(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                         const KvGeParamInterval* interval, KvGiDgLinetypeModifierState& state,
                         KvGiDgPatternPlan& plan);

// The scale a component is walked with: the applier's scale, unless the component keeps its
// symbols at view scale (flag 0x10) and the record has several components or the component is
// of the view-field kind (flag 0x20) with two or more strokes; then viewScale(viewField) with
// viewField = flag 0x20.
double kvgiDgComponentScale(const KvGiDgLinetypeComponent& component, int32_t componentCount,
                            double applierScale, const std::function<double(bool)>& viewScale);

// Receives one element symbol: the parameters it is placed between and the stroke carrying it.
using KvGiDgElementSymbolSink =
    std::function<void(double fromParam, double toParam, const KvGiDgLinetypeStroke& stroke)>;

// Hands the element-level symbols of the strokes from plan.elementSymbolStroke on to emit: at
// the curve's start (symbol flag 0x1), else its end (0x2), else, with applyFlags 0x4 on a curve
// that is no line segment, at every interior vertex of a polyline or the start of every piece
// after the first of a composite curve (0x4). curve is the curve in use and interval its range
// (its own when null); appliersCurve is the applier's own curve. Resets elementSymbolStroke to -1;
// false for vertex symbols on a curve of any other kind, which leaves it as it is. A start index
// outside the strokes raises KvError_InvalidIndex.
bool kvgiDgPlaceElementSymbols(const KvGiDgLinetypeComponent& component, const KvGeCurve3d& curve,
                               const KvGeParamInterval* interval, const KvGeCurve3d& appliersCurve,
                               KvGiDgPatternPlan& plan, const KvGiDgElementSymbolSink& emit);

#endif  // KV_GI_DG_PATTERN_PLANNER_H
