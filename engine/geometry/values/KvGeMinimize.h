#ifndef KV_GE_MINIMIZE_H
#define KV_GE_MINIMIZE_H

#include <cstdint>

// The function a minimiser samples; context is the caller's, passed through untouched.
using KvGeMinimizedFunction = double (*)(void* context, double x);

// An approximate minimum of f on the interval between a and b (either order) by golden-section
// search with a fixed number of evaluations: one, then one per step (none when steps <= 0).
// Returns the smallest value found; bestOut receives its argument and aOut, bOut the final
// interval ends (each may be null).
double kvgeGoldenSectionMinimize(double a, double b, KvGeMinimizedFunction f, void* context,
                                 int32_t steps, double* bestOut = nullptr, double* aOut = nullptr,
                                 double* bOut = nullptr);

// The same for any callable double(double), which must outlive the call.
template <class F>
double kvgeGoldenSectionMinimize(double a, double b, F& f, int32_t steps, double* bestOut = nullptr,
                                 double* aOut = nullptr, double* bOut = nullptr) {
  const KvGeMinimizedFunction call = [](void* context, double x) -> double {
    return (*static_cast<F*>(context))(x);
  };
  return kvgeGoldenSectionMinimize(a, b, call, const_cast<void*>(static_cast<const void*>(&f)),
                                   steps, bestOut, aOut, bOut);
}

#endif  // KV_GE_MINIMIZE_H
