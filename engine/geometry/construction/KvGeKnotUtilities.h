#ifndef KV_GE_KNOT_UTILITIES_H
#define KV_GE_KNOT_UTILITIES_H

#include <cstdint>

// Small routines on knot vectors that the NURBS operations share. Knots ascend; for degree p and
// count knots the domain is [U[p], U[count - p - 1]].

// The first element of the ascending range [first, last) greater than value, or last.
const double* kvgeUpperBound(const double* first, const double* last, double value);

// The span of x + tol (at a knot the one to its right) and the multiplicity of x: the knots
// within tol of x, counted down from the span, or, at or beyond the last interior knot, up from
// the span's end to the end of the vector.
void kvgeKnotSpanAndMultiplicity(double x, int32_t p, const double* knots, int32_t count,
                                 int32_t& span, int32_t& multiplicity, double tol);
// The knot indices just past the spans of x0 and x1 with their multiplicities; at the domain's
// ends the multiplicity counts at most p, and the end index moves past the end knots it counts.
bool kvgeKnotRangeSpans(double x0, double x1, int32_t p, const double* knots, int32_t count,
                        double tol, int32_t& startIndex, int32_t& startMultiplicity,
                        int32_t& endIndex, int32_t& endMultiplicity);

// Whether the first p + 1 knots (kvgeIsClampedKnots: and the last p + 1, kvgeIsClampedKnotsAtEnd
// alone) follow each other within tol. A drift of knots each within tol of the last still
// counts. False for fewer than p + 1 knots.
bool kvgeIsClampedKnots(const double* knots, int32_t count, int32_t p, double tol);
bool kvgeIsClampedKnotsAtEnd(const double* knots, int32_t count, int32_t p, double tol);

#endif  // KV_GE_KNOT_UTILITIES_H
