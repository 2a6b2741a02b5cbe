#ifndef KV_GE_PERIODIC_PARAMS_H
#define KV_GE_PERIODIC_PARAMS_H

// Parameters on periodic curves and surfaces: whole-period moves of a value next to a reference.

// value moved by whole periods into [centre - period / 2, centre + period / 2): a value exactly
// at the upper end goes to the lower one. A period of 1e-50 or less raises KvError
// eGeneralModelingFailure "Period must be positive"; so does a non-finite period, which no
// number of steps could reach.
double kvgeWrapPeriodic(double value, double centre, double period);
// kvgeWrapPeriodic with the middle of [lower, upper] as centre and its length as period.
double kvgeWrapIntoPeriodRange(double value, double lower, double upper);
// kvgeWrapPeriodic with the middle of [lower, upper] as centre and the given period.
double kvgeWrapIntoRange(double value, double lower, double upper, double period);

#endif  // KV_GE_PERIODIC_PARAMS_H
