#include "KvGePeriodicParams.h"

#include <cmath>

#include "KvError.h"

double kvgeWrapPeriodic(double value, double centre, double period) {
  if (!(period > 1e-50) || !std::isfinite(period))
    throw KvError(eGeneralModelingFailure, "Period must be positive");
  // A value far away takes one remainder step: stepping period by period would take as many
  // steps as the value holds periods, and never end for an infinite value.
  if (std::fabs(value - centre) > 5.0 * period) value = centre + std::fmod(value - centre, period);
  // Now at most six periods away. A period below the spacing of doubles near the centre makes no
  // step at all, so the steps are counted rather than trusted to end.
  for (int step = 0; step < 8 && value >= centre + period / 2.0; ++step) value -= period;
  for (int step = 0; step < 8 && value < centre - period / 2.0; ++step) value += period;
  return value;
}

double kvgeWrapIntoPeriodRange(double value, double lower, double upper) {
  return kvgeWrapPeriodic(value, (lower + upper) / 2.0, upper - lower);
}

double kvgeWrapIntoRange(double value, double lower, double upper, double period) {
  return kvgeWrapPeriodic(value, (lower + upper) / 2.0, period);
}
