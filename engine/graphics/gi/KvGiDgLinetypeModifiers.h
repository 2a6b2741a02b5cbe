#ifndef KV_GI_DG_LINETYPE_MODIFIERS_H
#define KV_GI_DG_LINETYPE_MODIFIERS_H

#include <cstdint>

// The line style modifiers that traits carry for complex linetypes: a flag word and five numbers.
struct KvGiDgLinetypeModifiers {
  enum WidthMode { kWidthNone = 0, kWidthConstant = 1, kWidthTapered = 2 };
  enum ShiftMode { kShiftNone = 0, kShiftDistance = 1, kShiftFraction = 2, kShiftCentered = 3 };
  enum CornersMode { kCornersByComponent = 0, kCornersByComponentAlt = 1, kCornersNever = 2 };

  // 0x1 dash scale applies; 0x2 gap scale applies; 0xC width mode (0x4 constant, 0xC tapered);
  // 0x70 shift mode (0x10 distance, 0x30 fraction, 0x50 centred); 0x80 widths are world
  // distances; 0x300 corners mode (0x100 mode 1, 0x200 mode 2).
  uint32_t flags = 0;
  uint32_t reserved = 0;
  double dashScale = 1.0;
  double gapScale = 1.0;
  double startWidth = 0.0;
  double endWidth = 0.0;
  double shift = 0.0;

  // Equal flag words and numbers; the reserved word takes no part.
  friend bool operator==(const KvGiDgLinetypeModifiers& a, const KvGiDgLinetypeModifiers& b) {
    return a.flags == b.flags && a.dashScale == b.dashScale && a.gapScale == b.gapScale &&
           a.startWidth == b.startWidth && a.endWidth == b.endWidth && a.shift == b.shift;
  }
};

#endif  // KV_GI_DG_LINETYPE_MODIFIERS_H
