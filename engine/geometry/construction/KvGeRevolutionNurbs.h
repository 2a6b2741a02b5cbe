#ifndef KV_GE_REVOLUTION_NURBS_H
#define KV_GE_REVOLUTION_NURBS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSurface;

// The exact NURBS forms of planes and surfaces of revolution. Sphere, torus, revolved and spun
// surfaces keep their parameter directions: u along the profile, v around the axis. Results are
// new surfaces owned by the caller; their knots carry 1e-9. Each builder takes the overlap of the
// surface's envelope (a side it leaves open completed as its kind says) with the box and gives
// null when they do not overlap, when the profile has no NURBS form or when the revolution fails.

// The degree-1 patch from corner over the edges alongU and alongV: points corner,
// corner + alongV, corner + alongU, corner + alongU + alongV over [umin, umax] x [vmin, vmax].
bool kvgeBilinearNurbSurface(const KvGePoint3d& corner, const KvGeVector3d& alongV,
                             const KvGeVector3d& alongU, KvGeNurbSurface*& out, double umin,
                             double umax, double vmin, double vmax);
KvGeNurbSurface* kvgePlaneToNurbs(const KvGeSurface& plane, const KvGeUvBox& box);
KvGeNurbSurface* kvgeBoundedPlaneToNurbs(const KvGeSurface& plane, const KvGeUvBox& box);

// The rational surface swept by the profile turning about the axis through axisPoint from angle
// a0 to a1 (the profile stands at a0): u around the axis (quadratic, one piece per quarter turn),
// v along the profile. False, out untouched, when a1 - a0 lies outside [e, 2 pi + e] with e
// tol.equalVector.
bool kvgeRevolveNurbCurve(const KvGeNurbCurve3d& profile, const KvGePoint3d& axisPoint,
                          const KvGeVector3d& axis, double a0, double a1, KvGeNurbSurface*& out,
                          const KvGeTolerance& tol);
// The same surface with u and v exchanged; null for null.
KvGeNurbSurface* kvgeSwapNurbSurfaceUV(const KvGeNurbSurface* surface);
// A weight grid of rows lines of columns values each turned into columns lines of rows values,
// in place (the points go through kvgeTransposePointGrid).
void kvgeTransposeWeightGrid(KvArray<double>& grid, int32_t rows, int32_t columns);

// Null as well with sameParametrization: the rational forms do not keep the angles.
KvGeNurbSurface* kvgeSphereToNurbs(const KvGeSurface& sphere, const KvGeUvBox& box,
                                   const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeTorusToNurbs(const KvGeSurface& torus, const KvGeUvBox& box,
                                  const KvGeTolerance& tol, bool sameParametrization);
bool kvgeSpherePatchToNurbs(const KvGePoint3d& center, const KvGeVector3d& refAxis,
                            const KvGeVector3d& northAxis, double radius, KvGeNurbSurface*& out,
                            const KvGeTolerance& tol, double umin, double umax, double vmin,
                            double vmax, bool reversedV);
bool kvgeTorusPatchToNurbs(const KvGePoint3d& center, const KvGeVector3d& refAxis,
                           const KvGeVector3d& axis, double majorRadius, double minorRadius,
                           KvGeNurbSurface*& out, const KvGeTolerance& tol, double umin,
                           double umax, double vmin, double vmax, bool reversedV);
KvGeNurbSurface* kvgeRevolvedSurfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                            const KvGeTolerance& tol, bool sameParametrization);
KvGeNurbSurface* kvgeSpunSurfaceToNurbs(const KvGeSurface& surface, const KvGeUvBox& box,
                                        const KvGeTolerance& tol, bool sameParametrization);

#endif  // KV_GE_REVOLUTION_NURBS_H
