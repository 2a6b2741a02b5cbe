#ifndef KV_GE_RULED_SURFACES_H
#define KV_GE_RULED_SURFACES_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCone;
class KvGeCurve3d;
class KvGeCylinder;
class KvGeEllipCone;
class KvGeEllipCylinder;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeRuled;
struct KvGeUvBox;

// Surfaces straight in u: degree 1 between two rows of control points (u = ua from the first
// curve or point, u = ub from the second), v along the curves with their common degree and
// knots, weights row by row when either curve is rational.

// The cone, cylinder and their elliptic kinds over the part of their envelope inside box (u the
// height, v the angle about the axis), or null when the box misses it or no section can be
// built. Without sameParametrization the sections are the exact rational arcs.
KvGeNurbSurface* kvgeConeToNurbs(const KvGeCone& surface, const KvGeUvBox& box,
                                 const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeCylinderToNurbs(const KvGeCylinder& surface, const KvGeUvBox& box,
                                     const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeEllipConeToNurbs(const KvGeEllipCone& surface, const KvGeUvBox& box,
                                      const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeEllipCylinderToNurbs(const KvGeEllipCylinder& surface, const KvGeUvBox& box,
                                          const KvGeTolerance& tol, bool sameParametrization);

// The ruled surface between the elliptical arcs C_k + a_k cos v X + b_k sin v Y, v in
// [vmin, vmax], at u0 (k = 0) and u1 (k = 1); signed radii turn an arc by half a turn. An end
// whose radii are both within tol.equalPoint is the apex: a row of coincident points. False
// when both ends are such points and for a number not finite or reaching 1e300.
bool kvgeEllipseFrustumToNurbs(const KvGePoint3d& c0, const KvGePoint3d& c1, const KvGeVector3d& x,
                               const KvGeVector3d& y, double a0, double b0, double a1, double b1,
                               KvGeNurbSurface& out, const KvGeTolerance& tol, double u0,
                               double u1, double vmin, double vmax, bool sameParametrization);

// Two curves of one degree and one knot vector (their count of control points from the first).
bool kvgeRuledSurfaceOfCompatibleCurves(const KvGeNurbCurve3d* k0, const KvGeNurbCurve3d* k1,
                                        KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                                        double ub);
// Any two NURBS curves: clamped, the lower degree raised, the domains mapped onto [0, 1] when
// they differ, and every knot of one inserted into the other. False when one of those steps is
// refused.
bool kvgeRuledSurfaceOfCurves(const KvGeNurbCurve3d* k0, const KvGeNurbCurve3d* k1,
                              KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                              double ub);
// The cone of segments from the curve to apex; the apex row comes first with pointFirst. False
// for an apex not finite or reaching 1e300 in a coordinate.
bool kvgeRuledSurfaceOfCurveAndPoint(const KvGeNurbCurve3d* curve, const KvGePoint3d& apex,
                                     KvGeNurbSurface& out, const KvGeTolerance& tol, double ua,
                                     double ub, bool pointFirst);
// The ruled surface of two arbitrary curves, or of one and an apex, with u along the curves
// over uRange and v along the rulings over vRange ([0, 1] each when null). False when the
// curves cannot be made compatible or nothing is given to rule.
bool kvgeRuledSurfaceFromCurves(const KvGeCurve3d* k0, const KvGeCurve3d* k1, KvGeNurbSurface& out,
                                const KvGeTolerance& tol, const KvGeParamInterval* uRange,
                                const KvGeParamInterval* vRange, const KvGePoint3d* apex,
                                double ua, double ub);

// The ruled surface's own NURBS form over the part of its envelope inside box, with the
// caller's tolerance; null when the box misses the envelope or the form cannot be built.
KvGeNurbSurface* kvgeRuledToNurbs(const KvGeRuled& surface, const KvGeUvBox& box,
                                  const KvGeTolerance& tol, bool sameParametrization);

// Two compatible NURBS curves from two curves, either of which may be null (its output stays
// null); both null when the pair cannot be made compatible.
void kvgeMakeCurvePairCompatible(const KvGeCurve3d* k0, const KvGeCurve3d* k1,
                                 std::unique_ptr<KvGeNurbCurve3d>& out0,
                                 std::unique_ptr<KvGeNurbCurve3d>& out1, const KvGeTolerance& tol,
                                 bool sameParametrization, const KvGeParamInterval* range);

// A new surface whose knots in one direction (inU: u) run over [lo, hi]; with hi < lo the
// direction is reversed, knots, rows (u) or the order within rows (v) included; both knot
// sequences get the default knot tolerance (1e-9). Null for an
// unset surface, a direction without length, and bounds not finite or reaching 1e300.
KvGeNurbSurface* kvgeReparametrizeNurbSurface(const KvGeNurbSurface& surface, bool inU, double lo,
                                              double hi);

// The order of the rows (each columns long) of a rows x columns grid, or the order within each
// row, reversed in place.
void kvgeReverseGridRows(KvArray<KvGePoint3d>& grid, int32_t rows, int32_t columns);
void kvgeReverseGridRows(KvArray<double>& grid, int32_t rows, int32_t columns);
void kvgeReverseGridColumns(KvArray<KvGePoint3d>& grid, int32_t rows, int32_t columns);
void kvgeReverseGridColumns(KvArray<double>& grid, int32_t rows, int32_t columns);

#endif  // KV_GE_RULED_SURFACES_H
