#include "KvGeKnotUtilities.h"

#include <algorithm>
#include <cmath>

const double* kvgeUpperBound(const double* first, const double* last, double value) {
  return std::upper_bound(first, last, value);
}

void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol) {
  const double key = x + tol;
  const int32_t from = std::max(p + 1, 0);
  const int32_t to = count - p - 1;  // one past the last interior position
  span = p;
  if (from < to) span += int32_t(kvgeUpperBound(knots + from, knots + to, key) - (knots + from));
  multiplicity = 0;
  if (span + 1 < count && key < knots[span + 1]) {
    for (int32_t i = span; i >= 0 && std::fabs(knots[i] - x) <= tol; --i)
      ++multiplicity;
  } else {
    for (int32_t i = span + 1; i < count && std::fabs(knots[i] - x) <= tol; ++i)
      ++multiplicity;
  }
}

void kvgeMergeSortedKnots(const double* first, int32_t firstCount, const double* second,
                          int32_t secondCount, KvArray<double>& out) {
  out.reserve(out.length() + firstCount + secondCount);
  int32_t i = 0, j = 0;
  while (i < firstCount || j < secondCount) {
    // Ties go to the first range.
    if (j >= secondCount || (i < firstCount && !(second[j] < first[i])))
      out.append(first[i++]);
    else
      out.append(second[j++]);
  }
}
