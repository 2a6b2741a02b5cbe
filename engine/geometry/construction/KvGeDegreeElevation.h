#ifndef KV_GE_DEGREE_ELEVATION_H
#define KV_GE_DEGREE_ELEVATION_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"

// Degree elevation by t keeping the shape: the curve is cut into Bezier segments by knot insertion,
// each segment elevated with fixed coefficients, and the inserted knots removed again where the
// elevated curve allows it, so that every distinct interior knot gains t copies. Knots are
// grouped by exact equality. The knot vector must be clamped (its first and last p + 1 knots
// equal); rational data is combined in homogeneous form and an empty weight array stays empty.
// False, nothing changed, for t < 1, for an unclamped vector, for arrays that do not fit the
// degree and for a degree beyond 100.
bool kvgeElevateCurveDegree(int32_t& degree, KvArray<double>& knots,
                            KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                            int32_t t);

// The same for every line of a surface's net across the direction elevated: inU elevates u (the
// lines are those of constant v index, numLines = numV), otherwise v (numLines = numU). The net
// is stored with the u index outer; the caller recomputes the elevated direction's count as the
// point count over numLines.
bool kvgeElevateSurfaceDegree(bool inU, int32_t t, int32_t& degree, int32_t numLines,
                              KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                              KvArray<double>& knots);

#endif  // KV_GE_DEGREE_ELEVATION_H
