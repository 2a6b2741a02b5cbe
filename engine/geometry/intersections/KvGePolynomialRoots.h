#ifndef KV_GE_POLYNOMIAL_ROOTS_H
#define KV_GE_POLYNOMIAL_ROOTS_H

// Closed-form real roots of monic polynomials up to degree 4. Each solver writes at most 4 roots
// into the caller's array and returns their number. With repeat, a multiple root that the
// formulas detect is reported as often as its multiplicity; without it a double root is reported
// once and a root 0 is not reported twice. Roots come out in the formulas' order, not sorted.
//
// Coefficients that are not finite give no roots, and a root that overflows on the way is left
// out: no solver hands back NaN or infinity.

#include <cstddef>
#include <cstdint>

// x^2 + a x + b = 0.
int32_t kvgeSolveQuadratic(double a, double b, bool repeat, double* roots);
// x^3 + a x^2 + b x + c = 0.
int32_t kvgeSolveCubic(double a, double b, double c, bool repeat, double* roots);
// x^4 + a x^2 + b x + c = 0.
int32_t kvgeSolveDepressedQuartic(double a, double b, double c, bool repeat, double* roots);
// x^4 + a x^3 + b x^2 + c x + d = 0.
int32_t kvgeSolveQuartic(double a, double b, double c, double d, bool repeat, double* roots);
// c[0] + c[1] x + ... + c[count - 1] x^(count - 1) = 0 for 2 to 5 coefficients; any other count
// gives no roots. A leading coefficient of magnitude 1e-300 or less lowers the degree: dividing
// by it would give no root but NaN.
int32_t kvgeSolvePolynomial(const double* coefficients, size_t count, bool repeat, double* roots);

#endif  // KV_GE_POLYNOMIAL_ROOTS_H
