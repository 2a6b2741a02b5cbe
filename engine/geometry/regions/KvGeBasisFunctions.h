#ifndef KV_GE_BASIS_FUNCTIONS_H
#define KV_GE_BASIS_FUNCTIONS_H

#include <cstdint>

class KvGeKnotSequence;

// B-spline basis functions over a knot sequence as a drawing gives it: these entries check what
// they are handed (the knots come from files) and answer -1 or 0 rather than read outside the
// sequence or search forever. K is the knot count, p the degree.

// A rows x columns table of doubles: rows + 1 row pointers, the last null, over one zeroed block.
double** kvgeAllocDoubleTable(int32_t rows, int32_t columns);
// Frees both blocks and nulls the pointer; a null table is left alone.
void kvgeFreeDoubleTable(double**& table);

// The span i with knots[i] <= x < knots[i + 1], x within 1e-10 of the domain's end giving the
// last span K - p - 2 (and within 1e-10 of its start the start). -1 outside the domain, for a NaN
// x, and for knots that cannot hold a degree-p spline: K < 2 p + 2, a negative degree, a NaN or a
// descending knot anywhere in the sequence (checked on every call: K steps).
int32_t kvgeFindKnotSpan(double x, const KvGeKnotSequence& knots, int32_t p);

// N(i, p)(x) and its first and second derivatives by the Cox-de Boor recursion, a knot
// difference within min(1e-11, the sequence's tolerance) of zero dropping its term. The
// recursion is evaluated level by level (p^2 steps, not 2^p). 0 for an index or degree the
// sequence does not hold.
double kvgeBasisFunction(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x);
double kvgeBasisDerivative(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x);
double kvgeBasisSecondDerivative(const KvGeKnotSequence& knots, int32_t i, int32_t p, double x);

// The p + 1 non-zero basis functions N(span - p .. span, p) at x and their derivatives: a new
// (p + 1) x (p + 1) table (kvgeAllocDoubleTable; the caller frees it) whose row k holds the k-th
// derivatives for k = 0 .. n, n taken into [0, p]; the rows above n are 0. Returns the span;
// -1 (table null) where kvgeFindKnotSpan gives -1.
int32_t kvgeBasisFunctionsAndDerivatives(const KvGeKnotSequence& knots, int32_t p, double x,
                                         int32_t n, double**& table);

#endif  // KV_GE_BASIS_FUNCTIONS_H
