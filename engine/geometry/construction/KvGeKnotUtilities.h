#ifndef KV_GE_KNOT_UTILITIES_H
#define KV_GE_KNOT_UTILITIES_H

#include <cstdint>

#include "KvArray.h"

// Small routines on ascending knot vectors that the NURBS operations share.

// The first element of the ascending range [first, last) greater than value, or last (bisection).
const double* kvgeUpperBound(const double* first, const double* last, double value);

// The span of x for degree p and its existing multiplicity within tol. The span is p plus the
// number of knots among knots[p + 1 .. count - p - 2] not above x + tol, so it never leaves the
// domain's spans. The multiplicity counts the knots within tol of x: downwards from the span, or,
// for x at or beyond the last interior knot, upwards from the span + 1 to the end.
void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol);

// The merge of two ascending ranges appended to out; at equal values the first range's element
// comes first.
void kvgeMergeSortedKnots(const double* first, int32_t firstCount, const double* second,
                          int32_t secondCount, KvArray<double>& out);

#endif  // KV_GE_KNOT_UTILITIES_H
