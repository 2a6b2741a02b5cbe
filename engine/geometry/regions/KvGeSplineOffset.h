#ifndef KV_GE_SPLINE_OFFSET_H
#define KV_GE_SPLINE_OFFSET_H

#include <cstdint>

class KvGeCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGeSurface;

// What the solid-model geometry asks of spline data: approximate offsets and the 3D curves of
// parameter-space curves.

// The surface redefined with every control point moved by d along the net's normal there: the
// mean of the unit normals of the up to four quadrants of neighbouring control points around
// it (the first non-coincident neighbour in each direction, so poles are skipped over). A point
// without any normal (a collapsed row) takes the next point's, or the last one found. False,
// the surface unchanged, when no control point has a normal or d is not finite or reaches
// 1e300.
bool kvgeOffsetNurbSurfaceNet(KvGeNurbSurface& surface, double d);

// The 3D NURBS curve of a parameter-space curve on the surface into result. fit 0 composes the
// two exactly, for a NURBS curve on a NURBS surface only (a tolerance within 1e-10 of zero
// becomes 1e-6); any other fit samples the curve on the surface within tol and interpolates the
// samples with their tangents. The answer is that of the composition or the interpolation;
// false for kinds the exact path does not serve.
bool kvgeCurve3dOnSurface(const KvGeSurface& surface, const KvGeCurve2d& curve2d,
                          KvGeNurbCurve3d& result, double tol, int32_t fit);

#endif  // KV_GE_SPLINE_OFFSET_H
