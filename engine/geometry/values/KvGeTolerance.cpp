#include "KvGeTolerance.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvError.h"

namespace {
KvGeErrorHandlerFunc gHandler = &kvgeDefaultErrorHandler;
}

void kvgeDefaultErrorHandler(KvResult code) { throw KvError(code); }

void kvgeErrorHandler(KvResult code) { gHandler(code); }

KvGeErrorHandlerFunc kvgeSetErrorHandler(KvGeErrorHandlerFunc handler) {
  return std::exchange(gHandler, handler ? handler : &kvgeDefaultErrorHandler);
}

double kvgeScaledLength(double a, double b, double c) {
  const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  // max passes over a NaN that is not first, and the scaled components of an infinite vector
  // are NaN: in both cases the plain sum gives the right answer (NaN or infinity).
  if (m == 0.0 || !std::isfinite(m)) return std::fabs(a) + std::fabs(b) + std::fabs(c);
  const double x = a / m, y = b / m, z = c / m;
  return m * std::sqrt(x * x + y * y + z * z);
}
