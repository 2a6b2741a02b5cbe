// How the clipping engine's tolerances are set and derived. Tolerances are absolute and follow
// the magnitude of the geometry: a setting either gives the value itself (mode 1) or scales or
// offsets the spacing of doubles at that magnitude (modes 2 and 3; mode 0 takes it as it is).
#ifndef EX_CLIP_TOLERANCE_H
#define EX_CLIP_TOLERANCE_H

#include <cstdint>

namespace ExClip {

struct ToleranceSetting {
  double value = 1e-10;
  int32_t mode = 0;  // 0 derived, 1 absolute, 2 derived × value, 3 derived + value
};

struct ToleranceBlock {
  double base = 1e-10;
  double twice = 2e-10;
  double fourTimes = 4e-10;
  double squared = 8e-10;
  double clamped = 1e-10;
  // Receives base whenever the block is recomputed or exchanged; may be null.
  double* target = nullptr;
};

// Fills the block for geometry of magnitude a with the setting (null: {1e-10, 0}) and factor f.
void computeToleranceBlock(ToleranceBlock& block, double magnitude, const ToleranceSetting* setting,
                           double factor);

}  // namespace ExClip

#endif  // EX_CLIP_TOLERANCE_H
