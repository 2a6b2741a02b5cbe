#ifndef KV_GE_TOLERANCE_H
#define KV_GE_TOLERANCE_H

#include <cmath>
#include <cstdint>

#include "KvResult.h"

// Vector tests (zero length, normalisation, parallel, perpendicular) read equalVector; point
// tests (equal points, box containment) read equalPoint.
struct KvGeTolerance {
  double equalVector = 1e-10;
  double equalPoint = 1e-10;
};

// Operations without a tolerance argument use this one; nothing changes it.
inline constexpr KvGeTolerance kvgeDefaultTolerance{1e-10, 1e-10};
// For callers that want exact comparisons.
inline constexpr KvGeTolerance kvgeExactTolerance{0.0, 0.0};

namespace KvGe {
// The status of queries with a status output; such queries never call the error handler.
enum ErrorCondition : int32_t {
  kOk = 0,
  k0This = 1,
  k0Arg1 = 2,
  // Three points that span no plane (collinear or coincident).
  kLinearlyDependentPoints = 8,
  // Where a point lies against a circle (tangent lines).
  kPointOutsideCircle = 9,
  kPointOnCircle = 10,
  kPointInsideCircle = 11,
  kNonCoplanarGeometry = 12,
  kDegenerateGeometry = 13,
  kSingularPoint = 14,
};
}  // namespace KvGe

inline bool kvgeWithinTol(double value, double tol) { return -tol <= value && value <= tol; }
inline bool kvgeEqualWithinTol(double a, double b, double tol) { return kvgeWithinTol(a - b, tol); }

using KvGeErrorHandlerFunc = void (*)(KvResult code);

// Reports an error the caller cannot handle locally. The default handler throws KvError with the
// code; code that calls it goes on with its fallback only when an installed handler returns.
void kvgeErrorHandler(KvResult code);
// Installs a handler (null restores the default) and returns the previous one. Handlers are
// installed before any geometry runs; the slot is not guarded against concurrent changes.
KvGeErrorHandlerFunc kvgeSetErrorHandler(KvGeErrorHandlerFunc handler);
void kvgeDefaultErrorHandler(KvResult code);

// Length of (a, b, c) that does not overflow for components up to the largest double: the plain
// square root while the squared sum stays at or below 1e300, the scaled form above.
double kvgeScaledLength(double a, double b, double c);
inline double kvgeLength(double a, double b, double c) {
  const double s = a * a + b * b + c * c;
  return s <= 1e300 ? std::sqrt(s) : kvgeScaledLength(a, b, c);
}

#endif  // KV_GE_TOLERANCE_H
