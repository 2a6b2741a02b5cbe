#include "KvGeNurbsValidation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

namespace {

// Arrays beyond this size are refused before a value of them is read: they come from files.
constexpr int64_t kMaxArrayLength = 100000000;
constexpr double kHugeValue = 1e20;
constexpr int32_t kMaxDegree = 100;
// Weights at or below this would put the curve at (or near) infinity.
constexpr double kPositiveWeightThreshold = 1e-9;
// Far enough from the origin that the square of a distance still fits comfortably in a double.
constexpr double kHugeDistance = 0.1 * kHugeValue;

// Counts reach the messages as int; a derived value that leaves the 32-bit range is told at its
// nearest end.
int clampedInt(int64_t value) {
  return int(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max()));
}

[[noreturn]] void failShortKnots(int32_t n, int64_t needed) {
  throw KvError(eInvalidInput, "Knots vector has only %d < %d elements", int(n),
                clampedInt(needed));
}

}  // namespace

void kvgeValidateNurbsData(const KvGePoint3d* points, int32_t numPoints, const double* weights,
                           int32_t numWeights, const double* knots, int32_t numKnots,
                           double knotTolerance, uint32_t checks) {
  const int32_t degree = clampedInt(int64_t(numKnots) - numPoints - 1);
  if (checks & kNurbsCheckSizesAndValues) {
    if (numKnots == 0) throw KvError(eInvalidInput, "Knots are empty");
    if (numPoints == 0) throw KvError(eInvalidInput, "Control points are empty");
    if (degree <= 0) throw KvError(eInvalidInput, "Degree is %d", int(degree));
    if (degree > kMaxDegree)
      throw KvError(eInvalidInput, "Degree is too large: %d > %d", int(degree), int(kMaxDegree));
    if (numWeights != 0 && numWeights != numPoints)
      throw KvError(eInvalidInput, "Number of points and weights is different: %d != %d",
                    int(numPoints), int(numWeights));
  }
  kvgeValidateKnots(knots, numKnots, degree, knotTolerance, checks);
  kvgeValidateWeights(weights, numWeights, kPositiveWeightThreshold, checks);
  kvgeValidateControlPoints(points, numPoints);
}

void kvgeValidateKnots(const double* knots, int32_t numKnots, int32_t degree, double knotTolerance,
                       uint32_t checks) {
  const int32_t n = numKnots;
  const int32_t p = degree;
  const double tol = knotTolerance;
  const int64_t needed = 2 * int64_t(p) + 2;
  if (checks & kNurbsCheckSizesAndValues) {
    if (n < needed) failShortKnots(n, needed);
    if (n > kMaxArrayLength) throw KvError(eInvalidInput, "Knots vector is very large: %d", int(n));
    for (int32_t i = 0; i < n; ++i) {
      const double k = knots[i];
      if (std::isnan(k)) throw KvError(eInvalidInput, "Knot %d is NaN", int(i));
      if (!std::isfinite(k)) throw KvError(eInvalidInput, "Knot %d is infinite", int(i));
      if (std::fabs(k) > kHugeValue)
        throw KvError(eInvalidInput, "Knot %d is huge: %0.3g", int(i), k);
    }
  }
  if (checks & kNurbsCheckKnotsSorted) {
    // A knot may lie below its predecessor by up to the tolerance: such a pair is one knot.
    double highest = -1e100;
    for (int32_t i = 0; i < n; ++i) {
      if (knots[i] < highest - tol)
        throw KvError(eInvalidInput, "Knots are not sorted (%d): %0.3g < %0.3g", int(i), knots[i],
                      highest);
      highest = std::max(highest, knots[i]);
    }
  }
  constexpr uint32_t kGroupChecks =
      kNurbsCheckKnotGroupWidth | kNurbsCheckMultiplicityOrder | kNurbsCheckMultiplicityDegree;
  if ((checks & kGroupChecks) && n > 0) {
    int32_t start = 0;
    double low = knots[0];
    double high = knots[0];
    // The sentinel past the last knot closes the last group.
    for (int32_t i = 1; i <= n; ++i) {
      const double x = i < n ? knots[i] : 1e100;
      if (low - tol <= x && x <= high + tol) {
        low = std::min(low, x);
        high = std::max(high, x);
        continue;
      }
      const int32_t m = i - start;
      if ((checks & kNurbsCheckKnotGroupWidth) && high - low > tol)
        throw KvError(eInvalidInput, "Knots group [%d:%d] at %0.3g is too wide: %0.3g > %0.3g",
                      int(start), int(i), low, high - low, tol);
      if ((checks & kNurbsCheckMultiplicityOrder) && int64_t(m) > int64_t(p) + 1)
        throw KvError(eInvalidInput,
                      "Knots group [%d:%d] at %0.3f has multiplicity %d > %d = order", int(start),
                      int(i), low, int(m), clampedInt(int64_t(p) + 1));
      if ((checks & kNurbsCheckMultiplicityDegree) && start > 0 && i < n && m > p)
        throw KvError(eInvalidInput,
                      "Knots group [%d:%d] at %0.3f has multiplicity %d > %d = degree", int(start),
                      int(i), low, int(m), int(p));
      start = i;
      low = high = x;
    }
  }
  if (!(checks & (kNurbsCheckKnotsClamped | kNurbsCheckKnotsNotSingular))) return;
  // Both look at the knots around the ends of the domain.
  if (p < 0) throw KvError(eInvalidInput, "Degree is %d", int(p));
  if (n < needed) failShortKnots(n, needed);
  if (checks & kNurbsCheckKnotsClamped) {
    for (int32_t j = 0; j <= p; ++j) {
      const double diff = std::fabs(knots[j] - knots[0]);
      if (diff > tol)
        throw KvError(eInvalidInput,
                      "Knots vector at %s not clamped: %0.3g != %0.3g   (diff = %0.3g / %0.3g)",
                      "start", knots[j], knots[0], diff, tol);
    }
    for (int32_t j = 0; j <= p; ++j) {
      const double diff = std::fabs(knots[n - 1 - j] - knots[n - 1]);
      if (diff > tol)
        throw KvError(eInvalidInput,
                      "Knots vector at %s not clamped: %0.3g != %0.3g   (diff = %0.3g / %0.3g)",
                      "end", knots[n - 1 - j], knots[n - 1], diff, tol);
    }
  }
  if ((checks & kNurbsCheckKnotsNotSingular) && knots[n - p - 1] - knots[p] <= tol)
    throw KvError(eInvalidInput, "Knots vector is singular: %0.10g = %0.10g   (tol = %0.3g)",
                  knots[p], knots[n - p - 1], tol);
}

void kvgeValidateWeights(const double* weights, int32_t numWeights, double positiveThreshold,
                         uint32_t checks) {
  const int32_t n = numWeights;
  if ((checks & kNurbsCheckWeightsPresent) && n <= 0)
    throw KvError(eInvalidInput, "Weights are not present");
  if (checks & kNurbsCheckSizesAndValues) {
    if (n < 0) throw KvError(eInvalidInput, "Weights vector has negative size: %d", int(n));
    if (n > kMaxArrayLength)
      throw KvError(eInvalidInput, "Weights vector is very large: %d", int(n));
    for (int32_t i = 0; i < n; ++i) {
      const double w = weights[i];
      if (std::isnan(w)) throw KvError(eInvalidInput, "Weight %d is NaN", int(i));
      if (!std::isfinite(w)) throw KvError(eInvalidInput, "Weight %d is infinite", int(i));
      if (std::fabs(w) > kHugeValue)
        throw KvError(eInvalidInput, "Weight %d is huge: %0.3g", int(i), w);
    }
  }
  if (!(checks & (kNurbsCheckWeightsPositive | kNurbsCheckWeightsNotNegative))) return;
  for (int32_t i = 0; i < n; ++i) {
    const double w = weights[i];
    if ((checks & kNurbsCheckWeightsPositive) && w <= positiveThreshold)
      throw KvError(eInvalidInput, "Weight %d not positive: %0.3g", int(i), w);
    if ((checks & kNurbsCheckWeightsNotNegative) && w < 0.0)
      throw KvError(eInvalidInput, "Weight %d negative: %0.3g", int(i), w);
  }
}

void kvgeValidateControlPoints(const KvGePoint3d* points, int32_t numPoints) {
  const double limit = kHugeDistance * kHugeDistance;
  for (int32_t i = 0; i < numPoints; ++i) {
    const KvGePoint3d& q = points[i];
    if (std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z))
      throw KvError(eInvalidInput, "Control point %d is NaN", int(i));
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
      throw KvError(eInvalidInput, "Control point %d is infinite", int(i));
    if (q.x * q.x + q.y * q.y + q.z * q.z > limit)
      throw KvError(eInvalidInput, "Control point %d is huge: %0.3g", int(i),
                    kvgeLength(q.x, q.y, q.z));
  }
}
