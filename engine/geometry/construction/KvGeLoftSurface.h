#ifndef KV_GE_LOFT_SURFACE_H
#define KV_GE_LOFT_SURFACE_H

#include <vector>

#include "KvArray.h"
#include "KvGeMatrix.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeNurbSurface;

// The surface through N >= 3 section curves at increasing loft parameters t0 .. tN-1: u runs
// along the sections (made compatible first: their common degree and knots, n control points),
// v across them as a cubic in Hermite form, v knots t0 four times, t1 .. tN-2 twice each, tN-1
// four times, so that column j of the net is the C2 spline through the sections' j-th control
// points (tangents from kvgeSplineTangents). False, out unchanged, for fewer than three
// sections, parameters not one per section, sections the compatibility step cannot convert or
// that then disagree in point count or weights, and a tangent system that cannot be solved.
bool kvgeLoftNurbSurface(const std::vector<const KvGeCurve3d*>& sections,
                         const KvArray<double>& params, KvGeNurbSurface& out,
                         const KvGeTolerance& tol);

// The tangents D of the C2 cubic spline through points Q at the parameters t, with the
// parabola through the first (last) three points fixing the end tangents, and the chord's
// direction at both ends of two points. eGeneralModelingFailure when the counts differ, when
// fewer than two points are given, for parameters that are not finite and strictly
// increasing, and when the system has a vanishing pivot.
KvResult kvgeSplineTangents(const KvArray<double>& t, const KvArray<KvGePoint3d>& q,
                            KvArray<KvGeVector3d>& d);
// The system of kvgeSplineTangents for the parameter steps (one row more than steps): identity
// rows at both ends, Δi, 2 (Δi-1 + Δi), Δi-1 inside. values receives the 3n - 2 packed entries;
// the result views them.
KvGeTridiagonalMatrix kvgeSplineTangentMatrix(const KvArray<double>& steps,
                                              KvArray<double>& values);

// The cubic through every point P_i at t_i with derivative D_i, as knots (t0 and tn-1 four
// times, inner parameters twice) and 2n control points: P0, then P_i-1 + (Δi / 3) D_i-1 and
// P_i - (Δi / 3) D_i for each span, and Pn-1. The outputs are cleared first; counts that
// differ give false.
bool kvgeHermiteNurbsData(const KvArray<double>& t, const KvArray<KvGePoint3d>& p,
                          const KvArray<KvGeVector3d>& d, KvArray<double>& knots,
                          KvArray<KvGePoint3d>& points);

// True when every weight equals the first within tol (fewer than two: true).
bool kvgeWeightsUniform(const KvArray<double>& weights, double tol);
// True when b is a constant multiple of a within tol relative to the larger ratio; a weight of
// a within tol of 0 needs b's there too. An empty side stands for uniform weights.
bool kvgeWeightsProportional(double tol, const KvArray<double>& a, const KvArray<double>& b);

#endif  // KV_GE_LOFT_SURFACE_H
