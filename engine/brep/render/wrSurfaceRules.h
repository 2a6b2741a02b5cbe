// Small rules the surface adapters of every kind share: which settings an isoline count reads,
// how given counts cover an open range, and what a step consumer may be handed.
#ifndef WR_SURFACE_RULES_H
#define WR_SURFACE_RULES_H

#include <cmath>
#include <cstdint>

#include "wrSurface.h"

// The wire driver's isoline settings handed to a count operation; null outside wire mode, where
// no isolines are drawn.
inline const wrIsolineSettings* wrIsolineSettingsOf(const wrSurface& surface,
                                                    wrRenderSettings settings) {
  return surface.wireMode ? static_cast<const wrIsolineSettings*>(settings) : nullptr;
}

// A given count over a direction: one line more on an open range, as both its ends carry one.
inline int32_t wrGivenIsolineCount(int32_t count, bool closed) {
  return closed ? count : count + 1;
}

// The step handed to the step consumers: what is no finite positive number (+infinity from an
// unlimited rule, a negative value from a reversed radius, NaN from hostile data) means no
// limit, 0.
inline double wrUsableStep(double step) {
  if (!(step > 0.0) || std::isinf(step)) return 0.0;
  return step;
}

#endif  // WR_SURFACE_RULES_H
