#ifndef KV_GE_NURBS_TRIMMING_H
#define KV_GE_NURBS_TRIMMING_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint3d.h"

// Reshaping of raw NURBS arrays so that later steps can rely on clean knot vectors. Points are
// compared with the default tolerance, weights within 1e-10. Arrays that do not fit the degree
// raise KvError eInvalidIndex.

// The part of a curve over [t0, t1], clamped at the new ends and of the same shape there; a
// curve already clamped on that range is left as it is. False, nothing changed, for a reversed
// range, one that leaves the domain by more than the knot tolerance, or one too short to keep a
// span.
bool kvgeTrimCurveData(int32_t p, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                       KvArray<double>& weights, double t0, double t1);
// Trimming to the curve's own domain [knots[p], knots[N]]: an unclamped (uniform, periodic)
// vector becomes a clamped one.
bool kvgeClampCurveData(int32_t p, KvGeKnotSequence& knots, KvArray<KvGePoint3d>& controlPoints,
                        KvArray<double>& weights);
// A surface's part over [uFrom, uTo] x [vFrom, vTo], as the curve routine in each direction; the
// net is stored with the u index outer, numU and numV are updated.
bool kvgeTrimSurfaceData(int32_t pu, int32_t pv, int32_t& numU, int32_t& numV,
                         KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV,
                         KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                         double uFrom, double uTo, double vFrom, double vTo);

// Surplus end knots go with the control points they carry (those points shape nothing inside the
// domain), the ends are set to p + 1 equal knots, then interior multiplicities above the degree
// are reduced (kvgeReduceInteriorMultiplicity). Data that would keep fewer than p + 1 points or
// 2 p + 2 knots is reported as eInvalidInput through the geometry error callback and left as it
// was; so is everything when a callback throws.
void kvgeNormalizeCurveKnotEnds(int32_t p, KvGeKnotSequence& knots,
                                KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                bool reportDiscontinuity);
// Every interior knot group above the degree loses its surplus knots, each with the point before
// it. Where the two points (or weights) on either side differ, the curve had a break there and
// changes shape locally: with reportDiscontinuity the callback hears eDiscontinuousCurve, and the
// reduction goes on when it returns.
void kvgeReduceInteriorMultiplicity(int32_t p, KvGeKnotSequence& knots,
                                    KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                                    bool reportDiscontinuity);
// The surface's surplus start knots go with their rows, and an end group above the degree is cut
// to pu + 1 (pv + 1) knots with the rows beyond it. Interior breaks (groups of degree + 1 knots
// inside the domain) stay. Too little left is reported as in the curve routine.
void kvgeNormalizeSurfaceKnotEnds(int32_t pu, int32_t pv, int32_t& numU, int32_t& numV,
                                  KvGeKnotSequence& knotsU, KvGeKnotSequence& knotsV,
                                  KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights);

#endif  // KV_GE_NURBS_TRIMMING_H
