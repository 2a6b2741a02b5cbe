#ifndef KV_GE_PLANARITY_H
#define KV_GE_PLANARITY_H

// Questions many layers ask of point sets and curves: the plane through them, whether curves lie
// in a plane, the normal of a point set, signed polygon areas and mesh volumes. Degenerate input
// is reported by status, never thrown: kDegenerateGeometry for no points or collinear points,
// kSingularPoint for coincident extremes, kNonCoplanarGeometry for points or curves off the
// plane.

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePlane;

// The plane through the points, from the two farthest apart along the axis of their largest
// extent and the point farthest from the line between them; with checkAll, every point must lie
// on it within tol.
KvGe::ErrorCondition kvgeFitPlane(const KvGePoint3d* points, int32_t count, KvGePlane& plane,
                                  const KvGeTolerance& tol, bool checkAll);
KvGe::ErrorCondition kvgeFitPlaneToArray(const KvArray<KvGePoint3d>& points, KvGePlane& plane,
                                         const KvGeTolerance& tol, bool checkAll);

// The unit normal of the plane through every point; exactly (0, 0, 1) when it is that within
// tol.equalVector. normal may be null.
KvGe::ErrorCondition kvgeNormalOfPoints(const KvGePoint3d* points, int32_t count,
                                        KvGeVector3d* normal, const KvGeTolerance& tol);
KvGe::ErrorCondition kvgeNormalOfPointArray(const KvArray<KvGePoint3d>& points,
                                            KvGeVector3d& normal, const KvGeTolerance& tol);

// Newell's sum over the closed polygon of the points (its last point joined to its first): a
// vector along the polygon's normal, twice its area long; any polygon shape or point order
// works, and points that span no area give zero. Not made unit, so callers choose their own
// threshold for "no plane".
KvGeVector3d kvgeNewellSum(const KvGePoint3d* points, int32_t count);

// Arcs by their centre and normal, line segments by their ends, NURBS curves by their control
// points; curves of other kinds are not examined.
KvGe::ErrorCondition kvgeCurvesLieInPlane(const KvGeCurve3d* const* curves, int32_t count,
                                          const KvGePlane& plane, const KvGeTolerance& tol);
// The plane fitted through samples of the curves, oriented so that the samples run
// counter-clockwise in it.
KvGe::ErrorCondition kvgePlaneOfCurves(const KvGeCurve3d* const* curves, int32_t count,
                                       KvGePlane& plane, const KvGeTolerance& tol, bool check);
// kvgePlaneOfCurves, then with check every curve must lie in that plane.
KvGe::ErrorCondition kvgeCurvesArePlanar(const KvGeCurve3d* const* curves, int32_t count,
                                         KvGePlane& plane, const KvGeTolerance& tol, bool check);

// The signed volume of the tetrahedron of the origin (the world origin when null) and the points.
double kvgeTetrahedronVolume(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& p2,
                             const KvGePoint3d* origin);
// The signed volume a closed mesh of consecutive triangles encloses; kDegenerateGeometry (volume
// 0) when the count is not a non-zero multiple of 3.
KvGe::ErrorCondition kvgeMeshVolume(const KvArray<KvGePoint3d>& triangles, double& volume,
                                    const KvGePoint3d* origin);
// Twice the signed area of the polygon (the sum of x_i y_(i+1) - x_(i+1) y_i, not halved): the
// closed form always wraps around; the other closes the polygon unless its last point repeats
// the first. An empty polygon raises eInvalidIndex.
double kvgeClosedPolygonCrossSum(const KvArray<KvGePoint2d>& points);
double kvgePolygonCrossSum(const KvArray<KvGePoint3d>& points);

#endif  // KV_GE_PLANARITY_H
