#ifndef KV_GE_KNOT_REFINEMENT_H
#define KV_GE_KNOT_REFINEMENT_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

// Knot refinement: every requested value is inserted with its multiplicity in one pass, the
// arrays changed in place and the shape kept. A value outside the domain [knots[p], knots[N]]
// (N control points along the direction), or one that already has p + 1 knots within tol, is
// skipped; a value within tol of a domain end is raised to p + 1 knots, an interior one to p at
// most. Rational data is combined in homogeneous form; an empty weight array stays empty.
// False, nothing changed, when values and multiplicities differ in length; true otherwise, also
// when nothing had to be inserted. Arrays inconsistent with the degree raise KvError
// eInvalidIndex.
bool kvgeRefineCurveKnots(int32_t degree, KvArray<double>& knots,
                          KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                          const KvArray<double>& values, const KvArray<int32_t>& multiplicities,
                          double tol);

// The same for a surface in one direction: inU refines u (knotsU and numU change, every line of
// constant v index is refined), otherwise v. The net is stored with the u index outer (point
// (i, j) at i * numV + j), weights alike or empty.
bool kvgeRefineSurfaceKnots(int32_t degreeU, int32_t degreeV, KvArray<double>& knotsU,
                            KvArray<double>& knotsV, KvArray<KvGePoint3d>& controlPoints,
                            KvArray<double>& weights, const KvArray<double>& values,
                            const KvArray<int32_t>& multiplicities, int32_t& numU, int32_t& numV,
                            bool inU, double tol);

#endif  // KV_GE_KNOT_REFINEMENT_H
