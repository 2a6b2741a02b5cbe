// Tests and cuts of flat polygons shared by clipping, selection, hatching, linetypes, wipeouts and
// glyph outlines. Polygons hold each vertex once; the closing edge from the last vertex to the
// first is implied. Classifications answer 0 outside, 1 inside, 2 on the boundary. No function
// keeps state.
#ifndef KV_GI_POLYGON_ROUTINES_H
#define KV_GI_POLYGON_ROUTINES_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGiTriangulatePolygon.h"  // kvgiTriangulatePolygon2d

class KvGePlane;

using KvGiLoop2d = KvArray<KvGePoint2d>;
using KvGiLoop3d = KvArray<KvGePoint3d>;

// --- segment and point tests ---------------------------------------------------------------------

// Whether segment a0-a1 meets segment b0-b1 within tol.equalPoint. With a point asked for, two
// parallel or collinear segments answer false (there is no single point to give).
bool kvgiIntersectSegments2d(const KvGePoint2d& a0, const KvGePoint2d& a1, const KvGePoint2d& b0,
                             const KvGePoint2d& b1, const KvGeTolerance& tol,
                             KvGePoint2d* point = nullptr);
// Whether the ray from the point towards -x crosses the edge (lower end first). The edge's
// height range is shifted up by tol.equalPoint so that a vertex on the ray counts once.
bool kvgiRayCrossesEdge2d(const KvGePoint2d& lower, const KvGePoint2d& upper,
                          const KvGeTolerance& tol, const KvGePoint2d& point);
bool kvgiPointNearSegment2d(const KvGePoint2d& end, const KvGePoint2d& start,
                            const KvGePoint2d& point, const KvGeTolerance& tol);
int kvgiClassifyPointInPolygon2d(const KvGePoint2d& point, const KvGePoint2d* vertices,
                                 int32_t count, const KvGeTolerance& tol);
// Indices outside the point array raise KvError eInvalidIndex.
int kvgiClassifyPointInIndexedPolygon2d(const KvGePoint2d& point, const KvArray<int32_t>& indices,
                                        const KvArray<KvGePoint2d>& points,
                                        const KvGeTolerance& tol);
bool kvgiPolygonSelfIntersects2d(const KvGePoint2d* vertices, int32_t count,
                                 const KvGeTolerance& tol);
// The same in the x-y plane of 3D points.
bool kvgiPolygonSelfIntersectsXY(const KvGePoint3d* vertices, int32_t count,
                                 const KvGeTolerance& tol);

// --- clipping ------------------------------------------------------------------------------------

// Keeps the part of the segment on the normal's side of the plane. Answers true when the segment
// was shortened or dropped; dropped tells the two apart, and a dropped segment keeps its ends
// (a segment that really ends at the origin is not mistaken for a dropped one).
bool kvgiClipSegmentByPlane(KvGePoint3d& start, KvGePoint3d& end, const KvGePoint3d& planePoint,
                            const KvGeVector3d& normal, const KvGeTolerance& tol, bool& dropped);
// The polygon's part on the normal's side, edge by edge (output replaced).
void kvgiClipPolygonByPlane(const KvGiLoop3d& polygon, KvGiLoop3d& output,
                            const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                            const KvGeTolerance& tol);
// Cuts one closed loop into the loops on the normal's side, appended to output (empty on entry).
// True when the loop was cut or dropped; a loop wholly kept comes back unchanged (false).
bool kvgiClipLoopByPlane(const KvGiLoop3d& loop, KvArray<KvGiLoop3d>& output,
                         const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                         const KvGeTolerance& tol);
bool kvgiClipLoopByLine2d(const KvGiLoop2d& loop, KvArray<KvGiLoop2d>& output,
                          const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                          const KvGeTolerance& tol);
// Each loop in turn; true when any was cut or dropped.
bool kvgiClipLoopsByPlane(const KvArray<KvGiLoop3d>& loops, KvArray<KvGiLoop3d>& output,
                          const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                          const KvGeTolerance& tol);
bool kvgiClipLoopsByLine2d(const KvArray<KvGiLoop2d>& loops, KvArray<KvGiLoop2d>& output,
                           const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                           const KvGeTolerance& tol);
// The pieces of the segment inside the polygon, in order from its start (output replaced). True
// when the segment met the boundary or lies wholly outside.
bool kvgiClipSegmentByPolygon2d(const KvGeLineSeg2d& segment, const KvGiLoop2d& polygon,
                                KvArray<KvGeLineSeg2d>& output, const KvGeTolerance& tol);
// The boundary lifted along z onto the plane and mapped by the matrix (projective divide); x and
// y appended to output. Two points stand for the rectangle (x0,y0) (x0,y1) (x1,y1) (x1,y0).
void kvgiProjectBoundaryOntoPlane(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                                  const KvGePlane& plane, const KvGeMatrix3d& matrix);
// The polygon's part on the normal's side of the line, edge by edge (output replaced).
void kvgiClipBoundaryByPlane2d(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                               const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                               const KvGeTolerance& tol);
// The boundary mapped as kvgiProjectBoundaryOntoPlane does, then cut to the part of the plane
// between the front (z <= frontZ) and back (z >= backZ) planes that are switched on.
void kvgiClipBoundaryFrontBack(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                               const KvGePlane& plane, const KvGeMatrix3d& matrix, bool front,
                               double frontZ, bool back, double backZ, const KvGeTolerance& tol);

// --- outline repair and tessellation -------------------------------------------------------------

// Inserts each crossing of two non-adjacent edges of the run [first, first + count) as a vertex
// of both edges; answers the new count. The array must hold first + count points. normal is the
// plane the crossings are found in (computed from the points when computeNormal is set; the z
// axis when that fails).
int32_t kvgiSplitSelfIntersections(KvGiLoop3d& points, int32_t first, int32_t count,
                                   const KvGeTolerance& tol, KvGeVector3d& normal,
                                   bool computeNormal);
// The intersection of polygons p and q (even-odd, at least three vertices each). True when it is
// one contour of more than two vertices, which replaces output; false leaves output alone.
bool kvgiIntersectPolygons2d(const KvGePoint2d* p, int32_t pCount, const KvGePoint2d* q,
                             int32_t qCount, KvGiLoop2d& output);
// Whether two closed contours hold the same vertices (within tol.equalPoint) in the same cyclic
// order, running either way round.
bool kvgiSameCyclicContour2d(const KvGePoint2d* a, int32_t aCount, const KvGePoint2d* b,
                             int32_t bCount, const KvGeTolerance& tol);

#endif  // KV_GI_POLYGON_ROUTINES_H
