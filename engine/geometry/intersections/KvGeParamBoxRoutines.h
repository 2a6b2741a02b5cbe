#ifndef KV_GE_PARAM_BOX_ROUTINES_H
#define KV_GE_PARAM_BOX_ROUTINES_H

// Small stateless routines on parameter ranges and boxes, point sets and surfaces: distances in
// the parameter plane and along a surface, boxes of point sets (optionally in a frame), ranges of
// projections and the separation of point sets. A frame matrix takes a point into its frame by
// subtracting its translation column and taking dot products with its first three columns.

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve2dImpl;
class KvGeCurve3d;
class KvGeCurve3dImpl;
class KvGeMatrix2d;
class KvGeMatrix3d;
class KvGePlanarEnt;
class KvGeSurface;
class KvGeSurfaceImpl;

// How far the point lies outside the box in the larger direction; 0 inside.
double kvgeUvDistanceToBox(const KvGeRange& u, const KvGeRange& v, const KvGePoint2d& uv);
// The larger of the gaps in u and in v between two boxes; 0 when they overlap or touch.
double kvgeUvBoxGap(const KvGeRange& u1, const KvGeRange& v1, const KvGeRange& u2,
                    const KvGeRange& v2);

void kvgeExtentsOfPoints(KvGeExtents3d& box, const KvGePoint3d* points, int32_t count,
                         const KvGeMatrix3d* frame);
void kvgeExtents2dOfPoints(KvGeExtents2d& box, const KvGePoint3d* points, int32_t count,
                           const KvGeMatrix3d* frame);
void kvgeExtentsOfPointRun(KvGeExtents3d& box, const KvArray<KvGePoint3d>& points, int32_t first,
                           int32_t count, const KvGeMatrix3d* frame);
// Point (i, j) of the sub-grid stands at (firstRow + i) * stride + firstColumn + j.
void kvgeExtentsOfPointGrid(KvGeExtents3d& box, const KvGePoint3d* grid, int32_t stride,
                            int32_t firstRow, int32_t firstColumn, int32_t rows, int32_t columns,
                            const KvGeMatrix3d* frame);
void kvgeExtentsOfPointArray(KvGeExtents3d& box, const KvArray<KvGePoint3d>& points,
                             const KvGeMatrix3d* frame);

// [min, max] of direction . point; {1e100, -1e100} for no points.
void kvgeProjectionRange(KvGeRange& range, const KvGePoint3d* points, int32_t count,
                         const KvGeVector3d& direction);
// The smallest direction . point over the sub-grid; 1e100 for an empty one.
double kvgeMinProjectionOnGrid(const KvGePoint3d* grid, int32_t stride, int32_t firstRow,
                               int32_t firstColumn, int32_t rows, int32_t columns,
                               const KvGeVector3d& direction);

// True at the first direction that separates the point sets by more than tolerance.
bool kvgeDirectionsSeparate(const KvGePoint3d* a, int32_t countA, const KvGePoint3d* b,
                            int32_t countB, const KvGeVector3d* directions, int32_t count,
                            double tolerance);
inline bool kvgeSeparatedByAxes(const KvGePoint3d* a, int32_t countA, const KvGePoint3d* b,
                                int32_t countB, const KvGeVector3d* axes, int32_t count,
                                double tolerance) {
  return kvgeDirectionsSeparate(a, countA, b, countB, axes, count, tolerance);
}

// Length of the polyline through the surface points at a + (b - a) k / n, k = 0..n; 0 for
// n <= 0.
double kvgeSurfacePathLength(const KvGePoint2d& a, const KvGePoint2d& b, const KvGeSurface& surface,
                             int32_t n);
// 0 inside the box, without evaluating the surface; else the path (n = 2) from the point
// clamped into the box to the point.
double kvgeSurfaceDistanceToBox(const KvGeRange& u, const KvGeRange& v, const KvGePoint2d& uv,
                                const KvGeSurface& surface);
double kvgeSurfaceDistanceBetweenBoxes(const KvGeRange& u1, const KvGeRange& v1,
                                       const KvGeRange& u2, const KvGeRange& v2,
                                       const KvGeSurface& surface);

// Length of the polyline through the curve's points at lo + (hi - lo) k / n, k = 0..n.
double kvgeCurveLengthEstimate(const KvGeCurve3d& curve, const KvGeRange& range, int32_t n);
inline double kvgeApproxArcLength(const KvGeCurve3d& curve, const KvGeRange& range, int32_t n) {
  return kvgeCurveLengthEstimate(curve, range, n);
}

// The parameter box of the part of the plane inside the 3D box, from the twelve box edges cut by
// the plane (an edge in the plane gives both its ends; a crossing counts within
// tol.equalVector beyond an edge's ends). False when no edge meets the plane.
bool kvgePlaneUvBoxInBox(const KvGePlanarEnt& plane, const KvGeExtents3d& box, KvGeUvBox& uvBox,
                         const KvGeTolerance& tol);

// Whether the surface's normal points against Su x Sv, judged at the one of five interior samples
// where the two are strongest (seams and poles, where Su x Sv vanishes, lose to any other).
bool kvgeSurfaceNormalOpposesUv(const KvGeSurfaceImpl& surface);

// The default boxes of curves and surfaces, from samples; with a matrix the box is taken in its
// frame (the samples are mapped by its inverse). A curve's range (its interval when null) is
// first moved by whole periods next to the interval when the curve is periodic, then cut to the
// interval, and sampled within 1e-5; a range that misses the interval reports eInvalidInput
// through the error handler (an empty box when the handler returns), a non-positive period
// eGeneralModelingFailure "Period must be positive". A curve with no range asked and an
// unbounded interval has the empty box.
KvGeExtents2d& kvgeCurve2dExtentsBySampling(KvGeExtents2d& box, const KvGeCurve2dImpl& curve,
                                            const KvGeParamInterval* range,
                                            const KvGeMatrix2d* matrix);
KvGeExtents3d& kvgeCurve3dExtentsBySampling(KvGeExtents3d& box, const KvGeCurve3dImpl& curve,
                                            const KvGeParamInterval* range,
                                            const KvGeMatrix3d* matrix);
// The curve's own box over the range, for callers that measure by it: its extents, except for a
// NURBS curve, whose extents are the looser box of its control points, the box of its samples as
// above. A curve wrapped in another (a composite, an offset) answers its wrapper's extents.
KvGeExtents2d kvgeCurve2dTightExtents(const KvGeCurve2d& curve, const KvGeParamInterval* range);
KvGeExtents3d kvgeCurve3dTightExtents(const KvGeCurve3d& curve, const KvGeParamInterval* range,
                                      const KvGeMatrix3d* matrix = nullptr);
// The box of an 11 x 11 grid of the surface's points over the box clipped to its envelope. In a
// direction in which the surface closes over a bounded envelope the samples are taken modulo the
// envelope's width instead, so a range beyond the envelope or across its seam gives the points it
// stands for. A box that misses the envelope or stays unbounded throws KvError eInvalidInput.
KvGeExtents3d& kvgeSurfaceExtentsBySampling(KvGeExtents3d& box, const KvGeSurfaceImpl& surface,
                                            const KvGeUvBox& uvBox, const KvGeMatrix3d* matrix);

#endif  // KV_GE_PARAM_BOX_ROUTINES_H
