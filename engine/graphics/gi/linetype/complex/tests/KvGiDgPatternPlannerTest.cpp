#include "KvGiDgPatternPlanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline3d.h"

namespace kvgidgpatternplannertest {
namespace {

KvGiDgLinetypeStroke planStroke(uint32_t flags, double length) {
  KvGiDgLinetypeStroke s;
  s.flags = flags;
  s.length = length;
  return s;
}

KvGiDgLinetypeComponent planComponentOf(std::vector<KvGiDgLinetypeStroke> strokes,
                                        uint32_t flags = 0, double phase = 0.0) {
  KvGiDgLinetypeComponent c;
  c.flags = flags;
  c.phase = phase;
  for (const auto& s : strokes)
    c.strokes.append(s);
  return c;
}

KvGeLineSeg3d planLine(double length) {
  return KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(length, 0, 0));
}

// Dash 1, gap 1: a pattern of 2.
KvGiDgLinetypeComponent planDashGap(uint32_t flags = 0, double phase = 0.0) {
  return planComponentOf({planStroke(0x1, 1.0), planStroke(0x0, 1.0)}, flags, phase);
}

TEST(KvGiDgPatternPlannerTest, DefaultCountCoversTheCurveAndClipsAtItsEnd) {
  struct Case {
    double length, phase, scale;
    int32_t repetitions;
    double phaseRemaining;
    uint16_t flags;
  };
  // Expected counts: the smallest k with k patterns (plus the skipped phase) reaching the end.
  const Case cases[] = {
      {10.0, 0.0, 1.0, 5, 0.0, 0x1},          // exactly five patterns, not six
      {10.0 + 5e-11, 0.0, 1.0, 5, 0.0, 0x1},  // within the tolerance of five
      {10.5, 0.0, 1.0, 6, 0.0, 0x1},         {10.0, 0.0, 2.5, 2, 0.0, 0x1},  // pattern 5
      {1.5, 0.0, 1.0, 1, 0.0, 0x1},           // shorter than one pattern
      {1.5, 0.5, 1.0, 2, 0.5, 0x1 | 0x10},    // shorter, with a distance phase left
      {10.0, 5.0, 1.0, 6, 1.0, 0x1 | 0x10},   // phase 5 is 1 modulo 2
      {10.0, -0.5, 1.0, 6, 1.5, 0x1 | 0x10},  // negative phase brought into [0, 2)
      {10.0, 4.0, 1.0, 5, 0.0, 0x1 | 0x10},   // phase of whole patterns leaves nothing
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d line = planLine(c.length);
    KvGiDgLinetypeModifierState state;
    KvGiDgPatternPlan plan;
    plan.scale = c.scale;
    plan.applyFlags = 0x20 | 0x40 | 0x4;  // stale bits are cleared, 0x4 is kept
    ASSERT_TRUE(kvgiDgPlanComponent(planDashGap(0, c.phase / c.scale), line, nullptr, state, plan))
        << c.length;
    EXPECT_EQ(plan.repetitions, c.repetitions) << c.length << " " << c.phase;
    EXPECT_NEAR(plan.phaseRemaining, c.phaseRemaining, 1e-9) << c.length << " " << c.phase;
    EXPECT_EQ(plan.applyFlags, c.flags | 0x4) << c.length << " " << c.phase;
    EXPECT_NEAR(state.curveLength, c.length, 1e-9);
    EXPECT_EQ(plan.effectiveScale, c.scale);
    EXPECT_EQ(plan.stretchRatio, -1.0);
    // Check against the walk itself: the repetitions reach the end, one fewer would not.
    const double pattern = 2.0 * c.scale;
    EXPECT_GE(plan.repetitions * pattern - plan.phaseRemaining, c.length - 1e-9);
  }
}

TEST(KvGiDgPatternPlannerTest, RepetitionCapHoldsInEveryMode) {
  KvGiDgLinetypeModifierState state;
  // Default count: 100000 long / pattern 2 is exactly the cap; a little more is refused.
  {
    KvGiDgPatternPlan plan;
    ASSERT_TRUE(kvgiDgPlanComponent(planDashGap(), planLine(100000.0), nullptr, state, plan));
    EXPECT_EQ(plan.repetitions, kDgMaxRepetitions);
    KvGiDgPatternPlan over;
    EXPECT_FALSE(kvgiDgPlanComponent(planDashGap(), planLine(100001.0), nullptr, state, over));
  }
  // Centred.
  {
    KvGiDgPatternPlan plan;
    EXPECT_FALSE(kvgiDgPlanComponent(planDashGap(0x8), planLine(100003.0), nullptr, state, plan));
  }
  // Fixed repetition with stretchable strokes: the count comes from the component.
  {
    KvGiDgLinetypeComponent c =
        planComponentOf({planStroke(0x1 | 0x4, 1.0), planStroke(0x0, 1.0)}, 0x2);
    c.iterations = kDgMaxRepetitions + 1;
    KvGiDgPatternPlan plan;
    EXPECT_FALSE(kvgiDgPlanComponent(c, planLine(1e6), nullptr, state, plan));
    c.iterations = kDgMaxRepetitions;
    KvGiDgPatternPlan ok;
    ASSERT_TRUE(kvgiDgPlanComponent(c, planLine(1e6), nullptr, state, ok));
    EXPECT_EQ(ok.repetitions, kDgMaxRepetitions);
  }
  // Fraction mode on a curve far longer than the pattern.
  {
    const KvGiDgLinetypeComponent c =
        planComponentOf({planStroke(0x1 | 0x4, 1.0), planStroke(0x0, 1.0)}, 0x1, 0.5);
    KvGiDgPatternPlan plan;
    EXPECT_FALSE(kvgiDgPlanComponent(c, planLine(1e6), nullptr, state, plan));
  }
}

TEST(KvGiDgPatternPlannerTest, PatternThatMakesNoProgressIsRefused) {
  KvGiDgLinetypeModifierState state;
  // Strokes of negative length walk backwards along the curve.
  const KvGiDgLinetypeComponent back = planComponentOf({planStroke(0x1, -1.0)});
  for (uint32_t flags : {0u, 0x8u}) {
    KvGiDgLinetypeComponent c = back;
    c.flags = flags;
    KvGiDgPatternPlan plan;
    EXPECT_FALSE(kvgiDgPlanComponent(c, planLine(10.0), nullptr, state, plan)) << flags;
  }
  // A fixed count whose stretch would go negative leaves only fixed strokes of no length.
  const KvGiDgLinetypeComponent stall =
      planComponentOf({planStroke(0x1 | 0x4, -3.0), planStroke(0x0, 0.0)}, 0x2 | 0x1, 0.5);
  KvGiDgPatternPlan plan;
  EXPECT_FALSE(kvgiDgPlanComponent(stall, planLine(10.0), nullptr, state, plan));
}

TEST(KvGiDgPatternPlannerTest, EmptyIntervalsAndCurvesAreRefused) {
  KvGiDgLinetypeModifierState state;
  KvGiDgPatternPlan plan;
  const KvGeLineSeg3d line = planLine(10.0);
  const KvGeParamInterval reversed(0.8, 0.2);
  const KvGeParamInterval tiny(0.5, 0.5 + 5e-11);
  EXPECT_FALSE(kvgiDgPlanComponent(planDashGap(), line, &reversed, state, plan));
  EXPECT_FALSE(kvgiDgPlanComponent(planDashGap(), line, &tiny, state, plan));
  const KvGeLineSeg3d point(KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 0));
  EXPECT_FALSE(kvgiDgPlanComponent(planDashGap(), point, nullptr, state, plan));
  // A stored interval narrower than the curve's: half the segment, 5 long.
  const KvGeParamInterval half(0.25, 0.75);
  ASSERT_TRUE(kvgiDgPlanComponent(planDashGap(), line, &half, state, plan));
  EXPECT_NEAR(state.curveLength, 5.0, 1e-9);
  EXPECT_EQ(plan.repetitions, 3);
}

TEST(KvGiDgPatternPlannerTest, CentredModeSharesTheRemainderBetweenBothEnds) {
  KvGiDgLinetypeModifierState state;
  struct Case {
    double length;
    int32_t repetitions;
    double phaseRemaining;
  };
  // Dash 1, gap 2 (pattern 3). The whole patterns D = floor(L / 3); the first and last dash
  // share what is left of L beyond D patterns less the dash that the last one ends on.
  const Case cases[] = {
      {10.0, 4, (10.0 - (3 * 3.0 - 1.0)) / 2.0},
      {9.0, 3, (9.0 - (3 * 3.0 - 1.0)) / 2.0},  // exactly three: no extra repetition
      {2.0, 1, 2.0},                            // shorter than a pattern: the whole curve
  };
  for (const Case& c : cases) {
    const KvGiDgLinetypeComponent comp =
        planComponentOf({planStroke(0x1, 1.0), planStroke(0x0, 2.0)}, 0x8);
    KvGiDgPatternPlan plan;
    plan.applyFlags = 0x40;
    ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(c.length), nullptr, state, plan));
    EXPECT_EQ(plan.shiftMode, 3);
    EXPECT_EQ(plan.repetitions, c.repetitions) << c.length;
    EXPECT_NEAR(plan.phaseRemaining, c.phaseRemaining, 1e-9) << c.length;
    EXPECT_EQ(plan.applyFlags, 0x20) << c.length;
  }
}

TEST(KvGiDgPatternPlannerTest, StretchingFitsWholeRepetitions) {
  KvGiDgLinetypeModifierState state;
  // Stretchable dash 1 then fixed gap 1: fixed part F = 1, stretchable total T = 1.
  const std::vector<KvGiDgLinetypeStroke> strokes = {planStroke(0x1 | 0x4, 1.0),
                                                     planStroke(0x0, 1.0)};
  struct Case {
    double length;
    int32_t iterations;
    int32_t repetitions;
    double ratio;
    uint16_t flags;
  };
  // Each repetition is L / n long; its dash is what is left after the gap: ratio L / n - 1.
  const Case cases[] = {
      {10.0, 2, 2, 4.0, 0x0},
      {6.0, 3, 3, 1.0, 0x0},
      {2.4, 2, 2, 0.7, 0x1},  // 0.2 is too short: 0.7 and clipped at the end
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeComponent comp = planComponentOf(strokes, 0x2);
    comp.iterations = c.iterations;
    KvGiDgPatternPlan plan;
    ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(c.length), nullptr, state, plan));
    EXPECT_EQ(plan.repetitions, c.repetitions) << c.length;
    EXPECT_NEAR(plan.stretchRatio, c.ratio, 1e-12) << c.length;
    EXPECT_EQ(plan.applyFlags, c.flags) << c.length;
    EXPECT_EQ(plan.stretchableCount, 1);
  }
  // A rigid stroke turns stretching off and repeats to the curve's end.
  KvGiDgLinetypeComponent rigid =
      planComponentOf({planStroke(0x1 | 0x4 | 0x2, 1.0), planStroke(0x0, 1.0)}, 0x2);
  rigid.iterations = 2;
  KvGiDgPatternPlan plan;
  ASSERT_TRUE(kvgiDgPlanComponent(rigid, planLine(10.0), nullptr, state, plan));
  EXPECT_EQ(plan.stretchableCount, 0);
  EXPECT_EQ(plan.stretchRatio, -1.0);
  EXPECT_EQ(plan.applyFlags, 0x40 | 0x1);
  EXPECT_EQ(plan.repetitions, 5);
}

TEST(KvGiDgPatternPlannerTest, FractionModeStretchesAroundThePhase) {
  KvGiDgLinetypeModifierState state;
  // Stretchable dash 1, fixed gap 1, phase fraction 0.25, L = 10. Worked in fractions:
  // n = (10 - 2.9) / 1.7 + 2 -> 6 repetitions; H = 5/3; r = -1.5 + 6 = 9/2;
  // k = (2/3) / (1 + 2/9) = 6/11; H = (6/11)(1/2)/(9/2) + 5/3 = 19/11; ratio = 8/11;
  // count ceil(110/19) = 6, phase (3/4)(8/11) = 6/11, one more for the phase: 7.
  const KvGiDgLinetypeComponent comp =
      planComponentOf({planStroke(0x1 | 0x4, 1.0), planStroke(0x0, 1.0)}, 0x1, 0.25);
  KvGiDgPatternPlan plan;
  ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(10.0), nullptr, state, plan));
  EXPECT_EQ(plan.shiftMode, 2);
  EXPECT_NEAR(plan.stretchRatio, 8.0 / 11.0, 1e-12);
  EXPECT_NEAR(plan.phaseRemaining, 6.0 / 11.0, 1e-12);
  EXPECT_EQ(plan.repetitions, 7);
  EXPECT_EQ(plan.applyFlags, 0x1 | 0x10);
  // The walk: the stretched pattern (1 + 8/11) after skipping the phase covers the curve.
  const double h = 1.0 + 8.0 / 11.0;
  EXPECT_GE(plan.repetitions * h - plan.phaseRemaining, 10.0);
  EXPECT_LT((plan.repetitions - 1) * h - plan.phaseRemaining, 10.0);
}

TEST(KvGiDgPatternPlannerTest, ExtentsAndElementSymbolStroke) {
  KvGiDgLinetypeStroke left = planStroke(0x1, 1.0);
  left.widthSides = 0x1;
  left.startWidth = 0.4;
  left.endWidth = 0.2;
  KvGiDgLinetypeStroke right = planStroke(0x1, 1.0);
  right.widthSides = 0x2;
  right.startWidth = 0.1;
  right.endWidth = 0.6;
  right.symbolFlags = 0x2 | 0x200;
  KvGiDgLinetypeStroke gapWide = planStroke(0x0, 1.0);  // a gap's width is not drawn
  gapWide.widthSides = 0x3;
  gapWide.startWidth = 9.0;
  gapWide.symbolFlags = 0x4;
  const KvGiDgLinetypeComponent comp = planComponentOf({left, gapWide, right});
  KvGiDgLinetypeModifierState state;
  KvGiDgPatternPlan plan;
  plan.scale = 2.0;
  ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(30.0), nullptr, state, plan));
  EXPECT_NEAR(plan.leftExtent, -0.4, 1e-12);
  EXPECT_NEAR(plan.rightExtent, 0.6, 1e-12);
  EXPECT_EQ(plan.elementSymbolStroke, 1);

  // Active width modifiers replace the strokes' widths on both sides.
  KvGiDgLinetypeModifiers mods;
  mods.flags = 0x4;
  mods.startWidth = 0.5;
  mods.endWidth = 0.3;
  state.assign(&mods);
  state.presence |= 0x2;
  state.worldScale = 10.0;
  ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(30.0), nullptr, state, plan));
  EXPECT_NEAR(plan.leftExtent, -0.5, 1e-12);  // 0.5 x scale 2, halved
  EXPECT_NEAR(plan.rightExtent, 0.5, 1e-12);
  mods.flags = 0x4 | 0x80;  // true width: world distances, not scaled by the linetype
  state.assign(&mods);
  state.presence |= 0x2;
  state.worldScale = 10.0;
  ASSERT_TRUE(kvgiDgPlanComponent(comp, planLine(30.0), nullptr, state, plan));
  EXPECT_NEAR(plan.leftExtent, -2.5, 1e-12);
  EXPECT_NEAR(plan.rightExtent, 2.5, 1e-12);
}

TEST(KvGiDgPatternPlannerTest, ArcLengthDrivesTheCount) {
  // A half circle of radius 3 is 3 pi long: ceil(3 pi / 2) = 5 patterns.
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 3.0,
                          0.0, std::numbers::pi);
  KvGiDgLinetypeModifierState state;
  KvGiDgPatternPlan plan;
  ASSERT_TRUE(kvgiDgPlanComponent(planDashGap(), arc, nullptr, state, plan));
  EXPECT_NEAR(state.curveLength, 3.0 * std::numbers::pi, 1e-8);
  EXPECT_EQ(plan.repetitions, static_cast<int32_t>(std::ceil(3.0 * std::numbers::pi / 2.0)));
}

}  // namespace
}  // namespace kvgidgpatternplannertest

namespace kvgidgpatternplannertest {
namespace {

struct PlacedSymbol {
  double from, to;
  uint64_t id;
};

KvGiDgLinetypeStroke symbolStroke(uint32_t symbolFlags, uint32_t id) {
  KvGiDgLinetypeStroke s = planStroke(0x1, 1.0);
  s.symbolFlags = symbolFlags;
  s.symbolId = id;
  return s;
}

TEST(KvGiDgPatternPlannerTest, ElementSymbolsGoToTheStartEndAndVertices) {
  // A polyline with vertices at x = 0, 3, 7, 10: the interior vertices sit at arc lengths 3 and
  // 7, so their parameters are where the curve is 3 and 7 long from its start.
  KvArray<KvGePoint3d> pts;
  for (double x : {0.0, 3.0, 7.0, 10.0})
    pts.append(KvGePoint3d(x, 0, 0));
  const KvGePolyline3d poly(pts);
  KvGeParamInterval range;
  poly.getInterval(range);
  const KvGiDgLinetypeComponent comp = planComponentOf({
      planStroke(0x0, 1.0),         // 0: no symbol
      symbolStroke(0x1 | 0x2, 11),  // 1: start and end asked: only the start
      symbolStroke(0x2, 12),        // 2: end
      symbolStroke(0x4, 13),        // 3: vertices
      symbolStroke(0x1, 0),         // 4: no symbol id: nothing
  });
  KvGiDgLinetypeModifierState state;
  KvGiDgPatternPlan plan;
  ASSERT_TRUE(kvgiDgPlanComponent(comp, poly, nullptr, state, plan));
  ASSERT_EQ(plan.elementSymbolStroke, 1);
  plan.applyFlags |= 0x4;
  std::vector<PlacedSymbol> placed;
  const auto sink = [&](double a, double b, const KvGiDgLinetypeStroke& s) {
    placed.push_back({a, b, s.symbolId});
  };
  ASSERT_TRUE(kvgiDgPlaceElementSymbols(comp, poly, nullptr, poly, plan, sink));
  EXPECT_EQ(plan.elementSymbolStroke, -1);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].id, 11u);
  EXPECT_EQ(placed[0].from, range.lowerBound);
  EXPECT_EQ(placed[1].id, 12u);
  EXPECT_EQ(placed[1].to, range.upperBound);
  const double vertexLengths[] = {3.0, 7.0};
  for (int k = 0; k < 2; ++k) {
    const PlacedSymbol& p = placed[2 + k];
    EXPECT_EQ(p.id, 13u);
    EXPECT_EQ(p.from, p.to);
    EXPECT_NEAR(poly.length(range.lowerBound, p.from), vertexLengths[k], 1e-9);
  }

  // Without corner handling the vertex symbols stay away.
  plan.elementSymbolStroke = 3;
  plan.applyFlags = 0;
  placed.clear();
  ASSERT_TRUE(kvgiDgPlaceElementSymbols(comp, poly, nullptr, poly, plan, sink));
  EXPECT_TRUE(placed.empty());
}

TEST(KvGiDgPatternPlannerTest, VertexSymbolsOnAnArcFailAndAnIndexOutsideRaises) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0,
                          0.0, 1.0);
  const KvGiDgLinetypeComponent comp = planComponentOf({symbolStroke(0x4, 5)});
  KvGiDgPatternPlan plan;
  plan.applyFlags = 0x4;
  plan.elementSymbolStroke = 0;
  int calls = 0;
  const auto sink = [&](double, double, const KvGiDgLinetypeStroke&) { ++calls; };
  EXPECT_FALSE(kvgiDgPlaceElementSymbols(comp, arc, nullptr, arc, plan, sink));
  EXPECT_EQ(plan.elementSymbolStroke, 0);
  EXPECT_EQ(calls, 0);
  plan.elementSymbolStroke = 1;
  EXPECT_THROW(kvgiDgPlaceElementSymbols(comp, arc, nullptr, arc, plan, sink),
               KvError_InvalidIndex);
}

TEST(KvGiDgPatternPlannerTest, ComponentScaleTakesTheViewScaleOnlyWhenAsked) {
  struct Case {
    uint32_t flags;
    int32_t components, strokes;
    double expected;
  };
  // The view gives 7 for the view-field kind and 5 for the stored scale; the applier has 2.
  const Case cases[] = {
      {0x0, 3, 2, 2.0},  {0x10, 1, 2, 2.0}, {0x10, 2, 1, 5.0},
      {0x30, 1, 2, 7.0}, {0x30, 1, 1, 2.0}, {0x20, 2, 2, 2.0},
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeComponent comp;
    comp.flags = c.flags;
    for (int32_t i = 0; i < c.strokes; ++i)
      comp.strokes.append(planStroke(0x1, 1.0));
    const double got =
        kvgiDgComponentScale(comp, c.components, 2.0, [](bool field) { return field ? 7.0 : 5.0; });
    EXPECT_EQ(got, c.expected) << std::hex << c.flags << " " << c.components << " " << c.strokes;
  }
}

}  // namespace
}  // namespace kvgidgpatternplannertest
