#include "KvGiDgLinetypeRecord.h"

#include <cmath>

namespace {
constexpr double kDgLengthTol = 1e-10;
}

const KvGiDgLinetypeStroke& KvGiDgLinetypeComponent::strokeAt(int32_t index) const {
  return strokes.checkedAt(index);
}

bool KvGiDgLinetypeComponent::hasSymbols() const {
  for (const KvGiDgLinetypeStroke& s : strokes)
    if (s.symbolId != 0) return true;
  return false;
}

bool KvGiDgLinetypeComponent::isPlainContinuous() const {
  if (strokes.length() != 1) return false;
  const KvGiDgLinetypeStroke& s = strokes[0];
  if (!s.isDash()) return false;
  if (s.symbolPosition != 0 && s.symbolId != 0) return false;
  if (s.widthSides != 0 &&
      (std::fabs(s.startWidth) > kDgLengthTol || std::fabs(s.endWidth) > kDgLengthTol))
    return false;
  return true;
}

int32_t kvgiDgDecodeWidthMode(uint32_t f) {
  switch (f & 0xC) {
    case 0x4:
      return KvGiDgLinetypeModifiers::kWidthConstant;
    case 0xC:
      return KvGiDgLinetypeModifiers::kWidthTapered;
    default:
      return KvGiDgLinetypeModifiers::kWidthNone;
  }
}

int32_t kvgiDgDecodeShiftMode(uint32_t f) {
  switch (f & 0x70) {
    case 0x10:
      return KvGiDgLinetypeModifiers::kShiftDistance;
    case 0x30:
      return KvGiDgLinetypeModifiers::kShiftFraction;
    case 0x50:
      return KvGiDgLinetypeModifiers::kShiftCentered;
    default:
      return KvGiDgLinetypeModifiers::kShiftNone;
  }
}

int32_t kvgiDgDecodeCornersMode(uint32_t f) {
  switch (f & 0x300) {
    case 0x100:
      return KvGiDgLinetypeModifiers::kCornersByComponentAlt;
    case 0x200:
      return KvGiDgLinetypeModifiers::kCornersNever;
    default:
      return KvGiDgLinetypeModifiers::kCornersByComponent;
  }
}

KvGiDgLinetypeModifierState& KvGiDgLinetypeModifierState::assign(const KvGiDgLinetypeModifiers* m) {
  if (m != nullptr && m->flags != 0) {
    presence |= 0x3;
    modifiers = *m;
    widthMode = kvgiDgDecodeWidthMode(m->flags);
    shiftMode = kvgiDgDecodeShiftMode(m->flags);
    cornersMode = kvgiDgDecodeCornersMode(m->flags);
  } else if ((presence & 0x1) != 0) {
    presence &= uint16_t(~0x3u);
    modifiers = KvGiDgLinetypeModifiers{};
    widthMode = KvGiDgLinetypeModifiers::kWidthNone;
    shiftMode = KvGiDgLinetypeModifiers::kShiftNone;
    cornersMode = KvGiDgLinetypeModifiers::kCornersByComponent;
  }
  return *this;
}

double kvgiDgStrokeLength(const KvGiDgLinetypeStroke& stroke,
                          const KvGiDgLinetypeModifierState& state) {
  if (!stroke.isStretchable()) return stroke.length;
  const bool dashLike = (stroke.flags & 0x81) != 0;
  if (dashLike) {
    if (state.isActive() && (state.modifiers.flags & 0x1) != 0)
      return stroke.length * state.modifiers.dashScale;
  } else if (state.isActive() && (state.modifiers.flags & 0x2) != 0) {
    return stroke.length * state.modifiers.gapScale;
  }
  return stroke.length;
}

int32_t kvgiDgEffectiveShiftMode(const KvGiDgLinetypeComponent& component,
                                 const KvGiDgLinetypeModifierState& state, bool& fromModifiers) {
  if (state.isActive() && state.shiftMode != 0) {
    if (state.shiftMode < 1 || state.shiftMode > 3) return 0;
    fromModifiers = true;
    return state.shiftMode;
  }
  if ((component.flags & 0x1) != 0) return 2;
  if (std::fabs(component.phase) > kDgLengthTol) return 1;
  if ((component.flags & 0x8) != 0) return 3;
  return 0;
}

double kvgiDgSymbolScaleOf(const KvGiDgLinetypeStroke& stroke) {
  return stroke.symbolScale == 0.0 ? 1.0 : stroke.symbolScale;
}

double kvgiDgViewSymbolScale(double linetypeScale, bool viewField, double viewScale,
                             double fieldWidth, double fieldHeight, double viewportWidth) {
  double result = std::fabs(linetypeScale);
  if (!viewField) {
    if (std::isfinite(viewScale)) result = std::fabs(viewScale);
    return result;
  }
  if (std::fabs(viewportWidth) <= kDgLengthTol) return result;
  const double s = std::fabs(std::fmax(fieldWidth, fieldHeight) / viewportWidth);
  return std::isfinite(s) ? s : result;
}
