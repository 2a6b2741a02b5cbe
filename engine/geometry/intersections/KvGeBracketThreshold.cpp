#include "KvGeBracketThreshold.h"

#include <cmath>

#include "KvError.h"

void kvgeBracketThreshold(double c0, KvGeThresholdPredicate predicate, void* context, int32_t n,
                          double& low, double& high, int32_t limit) {
  // An infinite estimate (a caller dividing by a vanishing measure) would pass the sign test
  // and double and halve to no end, leaving a bracket of infinities.
  if (!(c0 > 0) || !std::isfinite(c0))
    throw KvError(eGeneralModelingFailure, "Initial estimate should be positive");
  double c = c0;
  for (int32_t k = 0; k < limit && !predicate(context, 2 * c); ++k)
    c *= 2;
  for (int32_t k = 0; k < limit && predicate(context, c); ++k)
    c *= 0.5;
  double lo = c, hi = 2 * c;
  for (int32_t k = 0; k < n; ++k) {
    const double m = (lo + hi) * 0.5;
    if (predicate(context, m))
      hi = m;
    else
      lo = m;
  }
  low = lo;
  high = hi;
}
