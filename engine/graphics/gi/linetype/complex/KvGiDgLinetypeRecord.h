#ifndef KV_GI_DG_LINETYPE_RECORD_H
#define KV_GI_DG_LINETYPE_RECORD_H

#include <cstdint>
#include <map>
#include <type_traits>

#include "KvArray.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiDgLinetypeTraits.h"
#include "KvGiDrawable.h"
#include "KvRxObject.h"

// One stroke of a complex linetype component: a dash or a gap with optional widths, cap and
// symbol. Lengths and widths are in pattern units.
struct KvGiDgLinetypeStroke {
  // 0x1 dash; 0x2 rigid (ends found by chord distance); 0x4 stretchable; 0x20 width may grow,
  // 0x40 width may shrink towards the end width; 0x80 counts as a dash for the scale modifiers.
  uint32_t flags = 0;
  double length = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  // 0x1 the width extends to the left of the line, 0x2 to the right.
  int32_t widthSides = 0;
  // 1 open, 2 extended, 3/4/5 round of 16/8/10 points, 30 round by the deviation; others straight.
  int32_t capKind = 0;
  // 0x1 also at the curve's start, 0x2 at its end, 0x4 at interior vertices; 0x200 the symbol
  // keeps its colours, 0x400 its lineweight.
  uint32_t symbolFlags = 0;
  // The symbol's defining drawable: an object id as an integer, so that it can carry any id of
  // this system; 0 none.
  uint64_t symbolId = 0;
  // 0 none, 1 at the stroke's start, 2 at its end, 3 at its middle.
  int32_t symbolPosition = 0;
  double symbolOffsetAlong = 0.0;
  double symbolOffsetAcross = 0.0;
  double symbolRotation = 0.0;
  double symbolScale = 0.0;

  bool isDash() const { return (flags & 0x1) != 0; }
  bool isRigid() const { return (flags & 0x2) != 0; }
  bool isStretchable() const { return (flags & 0x4) != 0; }
};

// One stroke pattern of a complex linetype.
struct KvGiDgLinetypeComponent {
  // 0x1 phase is a fraction; 0x2 fixed repetition; 0x4 corner processing; 0x8 centred; 0x10 the
  // modifiers do not apply; 0x20 the view-field variant of the symbol scale.
  uint32_t flags = 0;
  double reserved = 0.0;
  double phase = 0.0;
  int32_t iterations = 1;
  double offset = 0.0;
  KvArray<KvGiDgLinetypeStroke> strokes;

  // Raises KvError_InvalidIndex for an index outside the strokes.
  const KvGiDgLinetypeStroke& strokeAt(int32_t index) const;
  bool hasSymbols() const;
  // A single plain dash without symbol and without width: drawn as a continuous line.
  bool isPlainContinuous() const;
};

static_assert(std::is_same_v<KvArray<KvGiDgLinetypeComponent>, KvGiDgLinetypeComponents>,
              "the traits face names the component array by its allocator");

// The complex linetype in use. Copies share the component array until one of them writes it;
// every copy holds its own reference to each recorded symbol.
struct KvGiDgLinetypeRecord {
  // 0x1 no components; 0x4 more than one component; 0x8 some stroke refers to a symbol.
  uint32_t flags = 0x1;
  uint32_t reserved = 0;
  KvArray<KvGiDgLinetypeComponent> components;
  double patternLength = 0.0;
  // Symbol id (the object id of the defining drawable) to its recording; null while unrecorded.
  std::map<uint64_t, KvSmartPtr<KvGiDrawable>> symbols;
  double scaleRatio = 1.0;
  uint32_t nodeFlags = 0;
};

// The node's decoded line style modifiers.
struct KvGiDgLinetypeModifierState {
  // 0x1 modifiers were assigned; 0x2 they are active for the current component.
  uint16_t presence = 0;
  KvGiDgLinetypeModifiers modifiers;
  int32_t widthMode = KvGiDgLinetypeModifiers::kWidthNone;
  int32_t shiftMode = KvGiDgLinetypeModifiers::kShiftNone;
  int32_t cornersMode = KvGiDgLinetypeModifiers::kCornersByComponent;
  double curveLength = 0.0;
  double worldScale = 1.0;

  bool isActive() const { return (presence & 0x2) != 0; }
  // Null or a record with zero flags counts as no modifiers.
  KvGiDgLinetypeModifierState& assign(const KvGiDgLinetypeModifiers* modifiers);
};

int32_t kvgiDgDecodeWidthMode(uint32_t modifierFlags);
int32_t kvgiDgDecodeShiftMode(uint32_t modifierFlags);
int32_t kvgiDgDecodeCornersMode(uint32_t modifierFlags);

// The stroke's length after the dash or gap scale modifier.
double kvgiDgStrokeLength(const KvGiDgLinetypeStroke& stroke,
                          const KvGiDgLinetypeModifierState& state);

// The shift mode the component is planned with: active modifiers with a shift mode win over the
// component's own phase and flags (fromModifiers is then set).
int32_t kvgiDgEffectiveShiftMode(const KvGiDgLinetypeComponent& component,
                                 const KvGiDgLinetypeModifierState& state, bool& fromModifiers);

// A symbol's scale as the stroke carries it; a scale of zero would place the symbol as a point,
// which no linetype means, so it counts as 1.
double kvgiDgSymbolScaleOf(const KvGiDgLinetypeStroke& stroke);

// The symbol scale a view gives: with viewField the larger field extent over the normalized
// viewport width, else the view's stored scale; always its magnitude. A viewport of no width
// (or values that give no finite scale) says nothing about the view, so the linetype scale
// stands instead.
double kvgiDgViewSymbolScale(double linetypeScale, bool viewField, double viewScale,
                             double fieldWidth, double fieldHeight, double viewportWidth);

#endif  // KV_GI_DG_LINETYPE_RECORD_H
