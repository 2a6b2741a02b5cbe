#include "KvGeKnotUtilities.h"

#include <algorithm>
#include <cmath>

const double* kvgeUpperBound(const double* first, const double* last, double value) {
  // value < element, so that a NaN value passes every element and the search ends at last.
  while (first < last) {
    const double* mid = first + (last - first) / 2;
    if (value < *mid)
      last = mid;
    else
      first = mid + 1;
  }
  return first;
}

void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol) {
  const double key = x + tol;
  // The interior knots U[p + 1 .. count - p - 2] not greater than key.
  const double* first = knots + p + 1;
  const double* last = knots + std::max(count - p - 1, p + 1);
  span = p + int32_t(kvgeUpperBound(first, last, key) - first);
  multiplicity = 0;
  if (key < knots[span + 1]) {
    for (int32_t i = span; i >= 0 && std::fabs(knots[i] - x) <= tol; --i)
      ++multiplicity;
  } else {
    for (int32_t i = span + 1; i < count && std::fabs(knots[i] - x) <= tol; ++i)
      ++multiplicity;
  }
}

bool kvgeKnotRangeSpans(double x0, double x1, int32_t p, const double* knots, int32_t count,
                        double tol, int32_t& startIndex, int32_t& startMultiplicity,
                        int32_t& endIndex, int32_t& endMultiplicity) {
  int32_t s0 = 0, m0 = 0, s1 = 0, m1 = 0;
  kvgeKnotSpanAndMultiplicity(x0, p, knots, count, s0, m0, tol);
  kvgeKnotSpanAndMultiplicity(x1, p, knots, count, s1, m1, tol);
  int32_t start = s0 + 1;
  if (std::fabs(x0 - knots[p]) <= tol && m0 >= p) m0 = p;
  int32_t end = s1 + 1;
  if (std::fabs(x1 - knots[count - p - 1]) <= tol) {
    m1 = std::min(m1, p);
    end += m1;
  }
  startIndex = start;
  startMultiplicity = m0;
  endIndex = end;
  endMultiplicity = m1;
  return true;
}

bool kvgeIsClampedKnotsAtEnd(const double* knots, int32_t count, int32_t p, double tol) {
  if (p < 0 || count < p + 1) return false;
  for (int32_t i = 0; i < p; ++i)
    if (!(std::fabs(knots[count - 1 - i] - knots[count - 2 - i]) <= tol)) return false;
  return true;
}

bool kvgeIsClampedKnots(const double* knots, int32_t count, int32_t p, double tol) {
  if (p < 0 || count < p + 1) return false;
  for (int32_t i = 0; i < p; ++i)
    if (!(std::fabs(knots[i] - knots[i + 1]) <= tol)) return false;
  return kvgeIsClampedKnotsAtEnd(knots, count, p, tol);
}
