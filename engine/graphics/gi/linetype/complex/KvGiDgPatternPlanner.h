#ifndef KV_GI_DG_PATTERN_PLANNER_H
#define KV_GI_DG_PATTERN_PLANNER_H

#include <cstdint>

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

#endif  // KV_GI_DG_PATTERN_PLANNER_H
