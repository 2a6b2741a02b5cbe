#include "KvGiDgLinetypeRecord.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "KvError.h"

namespace kvgidglinetyperecordtest {
namespace {

KvGiDgLinetypeStroke makeStroke(uint32_t flags, double length) {
  KvGiDgLinetypeStroke s;
  s.flags = flags;
  s.length = length;
  return s;
}

KvGiDgLinetypeModifierState activeState(uint32_t flags, double dash = 2.0, double gap = 3.0) {
  KvGiDgLinetypeModifiers m;
  m.flags = flags;
  m.dashScale = dash;
  m.gapScale = gap;
  KvGiDgLinetypeModifierState state;
  state.assign(&m);
  return state;
}

TEST(KvGiDgLinetypeModifierState, DecodesWidthShiftAndCornerModesFromTheFlagBits) {
  struct Case {
    uint32_t flags;
    int32_t width, shift, corners;
  } cases[] = {
      {0x4, 1, 0, 0},   {0xC, 2, 0, 0},   {0x8, 0, 0, 0},  {0x10, 0, 1, 0},  {0x30, 0, 2, 0},
      {0x50, 0, 3, 0},  {0x20, 0, 0, 0},  {0x70, 0, 0, 0}, {0x40, 0, 0, 0},  {0x100, 0, 0, 1},
      {0x200, 0, 0, 2}, {0x300, 0, 0, 0}, {0x5D, 2, 3, 0}, {0x134, 1, 2, 1}, {0x80, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const KvGiDgLinetypeModifierState s = activeState(c.flags);
    EXPECT_EQ(s.widthMode, c.width) << std::hex << c.flags;
    EXPECT_EQ(s.shiftMode, c.shift) << std::hex << c.flags;
    EXPECT_EQ(s.cornersMode, c.corners) << std::hex << c.flags;
    EXPECT_EQ(s.presence, 0x3) << std::hex << c.flags;
    EXPECT_EQ(s.modifiers.flags, c.flags);
  }
}

TEST(KvGiDgLinetypeModifierState, NullOrZeroFlagsResetAssignedModifiersAndLeaveFreshStateAlone) {
  KvGiDgLinetypeModifierState s = activeState(0x5D, 4.0, 5.0);
  s.modifiers.shift = 0.25;
  s.assign(nullptr);
  EXPECT_EQ(s.presence, 0);
  EXPECT_EQ(s.modifiers.flags, 0u);
  EXPECT_EQ(s.modifiers.dashScale, 1.0);
  EXPECT_EQ(s.modifiers.gapScale, 1.0);
  EXPECT_EQ(s.modifiers.shift, 0.0);
  EXPECT_EQ(s.widthMode, 0);
  EXPECT_EQ(s.shiftMode, 0);

  KvGiDgLinetypeModifierState again = activeState(0x4);
  KvGiDgLinetypeModifiers zero;
  zero.dashScale = 9.0;
  again.assign(&zero);
  EXPECT_EQ(again.presence, 0);
  EXPECT_EQ(again.modifiers.dashScale, 1.0);

  // Not assigned before: a stray value of the record stays, nothing is reset.
  KvGiDgLinetypeModifierState fresh;
  fresh.modifiers.dashScale = 7.0;
  fresh.widthMode = 2;
  fresh.assign(nullptr);
  EXPECT_EQ(fresh.modifiers.dashScale, 7.0);
  EXPECT_EQ(fresh.widthMode, 2);
}

TEST(KvGiDgLinetypeStrokeLength, TakesDashOrGapScaleOnlyForStretchableStrokesUnderActiveModifiers) {
  KvGiDgLinetypeModifierState inactive = activeState(0x3);
  inactive.presence = 0x1;  // assigned, but off for this component
  struct Case {
    uint32_t strokeFlags;
    uint32_t modifierFlags;
    bool inactive;
    double expected;
  } cases[] = {
      {0x1, 0x3, false, 10.0},                            // not stretchable: any scale is ignored
      {0x0, 0x3, false, 10.0},  {0x5, 0x1, false, 20.0},  // stretchable dash, dash scale 2
      {0x84, 0x1, false, 20.0},                           // 0x80 counts as a dash
      {0x5, 0x2, false, 10.0},                            // a dash under the gap scale alone stays
      {0x4, 0x2, false, 30.0},                            // stretchable gap, gap scale 3
      {0x4, 0x1, false, 10.0},  {0x5, 0x3, true, 10.0},   // inactive state
      {0x4, 0x3, true, 10.0},
  };
  for (const Case& c : cases) {
    const KvGiDgLinetypeModifierState s = c.inactive ? inactive : activeState(c.modifierFlags);
    EXPECT_DOUBLE_EQ(kvgiDgStrokeLength(makeStroke(c.strokeFlags, 10.0), s), c.expected)
        << std::hex << c.strokeFlags << " " << c.modifierFlags;
  }
}

TEST(KvGiDgLinetypeComponent, EffectiveShiftModeFollowsModifiersThenFlagsThenPhase) {
  struct Case {
    uint32_t componentFlags;
    double phase;
    uint32_t modifierFlags;  // 0: no modifiers
    int32_t expected;
    bool fromModifiers;
  } cases[] = {
      {0x0, 1e-11, 0, 0, false},  {0x1, 0.0, 0, 2, false},   {0x1, 5.0, 0, 2, false},
      {0x0, 2e-10, 0, 1, false},  {0x8, 0.0, 0, 3, false},   {0x8, 0.5, 0, 1, false},
      {0x1, 0.5, 0x50, 3, true},  {0x0, 0.5, 0x10, 1, true}, {0x0, 0.5, 0x30, 2, true},
      {0x8, 0.0, 0x01, 3, false},  // modifiers without a shift mode leave the component's
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeComponent comp;
    comp.flags = c.componentFlags;
    comp.phase = c.phase;
    KvGiDgLinetypeModifierState s;
    if (c.modifierFlags != 0) s = activeState(c.modifierFlags);
    bool from = false;
    EXPECT_EQ(kvgiDgEffectiveShiftMode(comp, s, from), c.expected)
        << c.componentFlags << " " << c.phase;
    EXPECT_EQ(from, c.fromModifiers);
  }
  // A shift mode out of range yields none.
  KvGiDgLinetypeComponent comp;
  comp.flags = 0x8;
  KvGiDgLinetypeModifierState s = activeState(0x50);
  s.shiftMode = 7;
  bool from = false;
  EXPECT_EQ(kvgiDgEffectiveShiftMode(comp, s, from), 0);
  EXPECT_FALSE(from);
}

TEST(KvGiDgLinetypeComponent, StrokeQueriesAndIndexErrors) {
  KvGiDgLinetypeComponent comp;
  EXPECT_THROW(comp.strokeAt(0), KvError_InvalidIndex);
  EXPECT_FALSE(comp.hasSymbols());
  EXPECT_FALSE(comp.isPlainContinuous());
  comp.strokes.append(makeStroke(0x1, 4.0));
  EXPECT_EQ(comp.strokeAt(0).length, 4.0);
  EXPECT_THROW(comp.strokeAt(1), KvError_InvalidIndex);
  EXPECT_THROW(comp.strokeAt(-1), KvError_InvalidIndex);

  struct Case {
    uint32_t flags;
    int32_t sides;
    double ws, we;
    int32_t position;
    uint32_t symbol;
    bool continuous;
  } cases[] = {
      {0x1, 0, 5.0, 5.0, 0, 0, true},  // widths count only with width sides
      {0x1, 3, 5e-11, -5e-11, 0, 0, true}, {0x1, 3, 0.0, 1e-9, 0, 0, false},
      {0x0, 0, 0.0, 0.0, 0, 0, false},  // a gap
      {0x1, 0, 0.0, 0.0, 1, 0, true},   // a position without a symbol
      {0x1, 0, 0.0, 0.0, 0, 7, true},   // a symbol without a position
      {0x1, 0, 0.0, 0.0, 2, 7, false},
  };
  for (const Case& c : cases) {
    KvGiDgLinetypeComponent one;
    KvGiDgLinetypeStroke s = makeStroke(c.flags, 1.0);
    s.widthSides = c.sides;
    s.startWidth = c.ws;
    s.endWidth = c.we;
    s.symbolPosition = c.position;
    s.symbolId = c.symbol;
    one.strokes.append(s);
    EXPECT_EQ(one.isPlainContinuous(), c.continuous) << c.flags << " " << c.sides << " " << c.we;
    EXPECT_EQ(one.hasSymbols(), c.symbol != 0);
  }
  comp.strokes.append(makeStroke(0x1, 1.0));
  EXPECT_FALSE(comp.isPlainContinuous());  // two strokes
}

TEST(KvGiDgLinetypeRecord, CopiesShareComponentsUntilOneWrites) {
  KvGiDgLinetypeRecord a;
  EXPECT_EQ(a.flags, 0x1u);
  EXPECT_EQ(a.scaleRatio, 1.0);
  KvGiDgLinetypeComponent comp;
  comp.strokes.append(makeStroke(0x1, 2.0));
  a.components.append(comp);
  a.symbols[42] = nullptr;
  a.patternLength = 2.0;
  KvGiDgLinetypeRecord b = a;
  EXPECT_EQ(b.components.begin(), a.components.begin());
  b.components.writableAt(0).strokes.writableAt(0).length = 9.0;
  EXPECT_EQ(a.components[0].strokes[0].length, 2.0);
  EXPECT_EQ(b.components[0].strokes[0].length, 9.0);
  EXPECT_EQ(b.symbols.count(42), 1u);
  EXPECT_EQ(b.patternLength, 2.0);
}

TEST(KvGiDgLinetypeSymbolScale, ZeroScaleCountsAsOneAndZeroWidthViewIsSkipped) {
  KvGiDgLinetypeStroke s;
  s.symbolScale = 0.0;
  EXPECT_EQ(kvgiDgSymbolScaleOf(s), 1.0);
  s.symbolScale = -2.5;
  EXPECT_EQ(kvgiDgSymbolScaleOf(s), -2.5);

  struct Case {
    bool viewField;
    double viewScale, fieldW, fieldH, vpW, expected;
  } cases[] = {
      {false, -4.0, 0.0, 0.0, 0.0, 4.0},
      {true, 0.0, 30.0, 20.0, 0.5, 60.0},   // larger extent over the viewport width
      {true, 0.0, 10.0, 40.0, -2.0, 20.0},  // magnitude
      {true, 0.0, 30.0, 20.0, 0.0, 3.0},    // zero width: the linetype scale stands
      {true, 0.0, 30.0, 20.0, 1e-12, 3.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(
        kvgiDgViewSymbolScale(-3.0, c.viewField, c.viewScale, c.fieldW, c.fieldH, c.vpW),
        c.expected);
}

}  // namespace
}  // namespace kvgidglinetyperecordtest
