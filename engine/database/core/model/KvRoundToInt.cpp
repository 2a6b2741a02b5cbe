#include "KvRoundToInt.h"

#include <cmath>
#include <limits>

int32_t kvRoundToInt(double value) {
  if (std::isnan(value)) return 0;
  // std::round is exact where adding 0.5 and truncating is not (0.49999999999999994 stays 0).
  const double r = std::round(value);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}
