#ifndef KV_GE_BRACKET_THRESHOLD_H
#define KV_GE_BRACKET_THRESHOLD_H

#include <cstdint>

// The predicate a bracket search probes; context is the caller's, passed through untouched.
using KvGeThresholdPredicate = bool (*)(void* context, double x);

// Brackets the value at which a predicate that is false below some threshold and true above it
// switches: from the estimate c0 the value is doubled (at most limit times) until the predicate
// holds at twice it, then halved (at most limit times) while the predicate still holds, and the
// bracket [c, 2c] is bisected n times. low receives the last value where the predicate failed,
// high the first where it held (after a run the step limits did not cut short). A bracket cut
// short by the limit is returned as it stands. An estimate that is not positive or not finite
// (NaN and infinity included) raises KvError eGeneralModelingFailure "Initial estimate should be
// positive" before any probe; errors of the predicate pass through.
void kvgeBracketThreshold(double c0, KvGeThresholdPredicate predicate, void* context, int32_t n,
                          double& low, double& high, int32_t limit);

// The same for any callable bool(double), which must outlive the call.
template <class F>
void kvgeBracketThreshold(double c0, F& predicate, int32_t n, double& low, double& high,
                          int32_t limit) {
  const KvGeThresholdPredicate call = [](void* context, double x) -> bool {
    return (*static_cast<F*>(context))(x);
  };
  kvgeBracketThreshold(c0, call, const_cast<void*>(static_cast<const void*>(&predicate)), n, low,
                       high, limit);
}

#endif  // KV_GE_BRACKET_THRESHOLD_H
