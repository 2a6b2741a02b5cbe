#ifndef KV_GE_EXACT_CURVE_NURBS_H
#define KV_GE_EXACT_CURVE_NURBS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

// The exact NURBS forms of straight and conic curves. Results are new curves owned by the
// caller; their knots carry the tolerance 1e-9.

// The degree-1 segment from p0 at t0 to p1 at t1: knots {t0, t0, t1, t1}, no weights. True.
bool kvgeLineSegmentToNurbs(const KvGePoint3d& p0, const KvGePoint3d& p1, KvGeNurbCurve3d*& out,
                            double t0, double t1);
bool kvgeLineSegment2dToNurbs(const KvGePoint2d& p0, const KvGePoint2d& p1, KvGeNurbCurve2d*& out,
                              double t0, double t1);

// The rational quadratic arc C + cos(a) x + sin(a) y for a from a0 to a1 (the lengths of x and y
// are the radii along them): one piece per quarter turn at most (at least minPieces), 2n + 1
// points with the middle weights cos(half a piece), 2n + 4 knots from a0 to a1 with a double knot
// at each piece's end, so the knots run over the angles (between them the rational parameter
// runs slightly off the angle). closed when the span exceeds 2 pi less tol.equalVector. False,
// outputs untouched, when a1 < a0.
bool kvgeRationalArcDefinition(const KvGePoint3d& center, const KvGeVector3d& x,
                               const KvGeVector3d& y, double a0, double a1, int32_t& degree,
                               KvArray<double>& knots, KvArray<KvGePoint3d>& points,
                               KvArray<double>& weights, bool& closed, const KvGeTolerance& tol,
                               int32_t minPieces = 0);
// That arc as a curve (periodic when closed); with sameParametrization the elliptical arc of
// those axes interpolated at its own angles instead (out may then be null: no curve within the
// tolerance; the call still succeeds). False, out untouched, when a1 < a0.
bool kvgeEllipticArcToNurbs(const KvGePoint3d& center, const KvGeVector3d& x,
                            const KvGeVector3d& y, double a0, double a1, KvGeNurbCurve3d*& out,
                            const KvGeTolerance& tol, bool sameParametrization,
                            int32_t minPieces = 0);
// The middle control point of the arc piece from p0 (tangent t0) to p2 (tangent t2): where the
// two tangent lines meet, or the chord's midpoint when the chord is not longer than
// tol.equalVector or the lines are parallel.
KvGePoint3d& kvgeArcMiddleControlPoint(KvGePoint3d& out, const KvGePoint3d& p0,
                                       const KvGePoint3d& p2, const KvGeVector3d& t0,
                                       const KvGeVector3d& t2, const KvGeTolerance& tol);

// The exact forms of the curve kinds over [l, u] of the curve's parameter: a line segment or a
// polyline (degree 1 through its points at l, its knots strictly inside and u), a circular or
// elliptical arc (rational, over the angles l + paramToAngle to u + paramToAngle). Null for
// another kind, an inverted range or a polyline of fewer than two knots.
KvGeNurbCurve3d* kvgeExactCurveToNurbs(const KvGeCurve3d& curve, double l, double u,
                                       const KvGeTolerance& tol);
// The same for the plane: segments and arcs, built at z = 0 and made planar.
KvGeNurbCurve2d* kvgeExactCurve2dToNurbs(const KvGeCurve2d& curve, double l, double u,
                                         const KvGeTolerance& tol);
// The planar curve of a space curve's definition with z dropped (knots, weights, periodic flag
// kept); null for null.
KvGeNurbCurve2d* kvgeNurbCurve3dTo2d(const KvGeNurbCurve3d* curve);

#endif  // KV_GE_EXACT_CURVE_NURBS_H
