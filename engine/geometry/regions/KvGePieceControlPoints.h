#ifndef KV_GE_PIECE_CONTROL_POINTS_H
#define KV_GE_PIECE_CONTROL_POINTS_H

// Enclosing control points of curve pieces and surface patches for the kinds with an exact
// low-degree form: the bounding data of the subdivision searches. Circular and elliptical arcs
// give rational quadratic segments, straight curves their end points, polylines their vertices,
// NURBS curves the control points of the sub-curve; planes, cylinders, cones, spheres and tori
// give small nets. Every answer encloses the piece (convex hull of positive-weight control
// points); false means the kind or the span has none and the caller subdivides or evaluates.

#include <cstdint>

#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeAllocator;
class KvGeCurve3d;
class KvGeSurface;

// The widest arc one rational quadratic segment may cover here (99 degrees).
inline constexpr double kvgeMaxArcSegmentSweep = 1.7278759594743864;

// Points allocated for a caller (count 0 and null when nothing was produced).
struct KvGeControlPoints {
  KvGePoint3d* points = nullptr;
  int32_t count = 0;
};

// A caller-owned net of capacity points; rows x columns are set on success (point (i, j) at
// i * columns + j).
struct KvGeControlNet {
  KvGePoint3d* points = nullptr;
  int32_t capacity = 0;
  int32_t rows = 0;
  int32_t columns = 0;
};

// One rational quadratic segment of the arc C + cos a X + sin a Y over [a0, a1] into out[0..2]:
// the two ends and the meeting point of their tangents. False when capacity < 3 or the sweep
// exceeds kvgeMaxArcSegmentSweep.
bool kvgeArcControlPoints(double a0, double a1, const KvGePoint3d& center, const KvGeVector3d& x,
                          const KvGeVector3d& y, KvGePoint3d* out, int32_t capacity);
// The arc cut into 1 to 4 equal segments (quarter turns at most), 2 segments + 1 points from
// allocator: the start, then each segment's middle control point and end.
bool kvgeArcControlPolygon(double a0, double a1, const KvGePoint3d& center, const KvGeVector3d& x,
                           const KvGeVector3d& y, KvGeControlPoints& out, KvGeAllocator& allocator);
// The enclosing control points of the curve over interval (bounded), from allocator. False for
// the kinds without them.
bool kvgeCurvePieceControlPoints(const KvGeCurve3d& curve, const KvGeParamInterval& interval,
                                 KvGeControlPoints& out, KvGeAllocator& allocator);
// The enclosing net of the surface over the box (both bounded, net capacity at least 9): 2 x 2
// for planes, 2 x 3 for cylinders and cones (angular span within kvgeMaxArcSegmentSweep), 3 x 3
// for spheres and tori (both spans within a quarter turn). False otherwise.
bool kvgeSurfacePatchControlNet(const KvGeSurface& surface, const KvGeParamInterval& uRange,
                                const KvGeParamInterval& vRange, KvGeControlNet& net);

#endif  // KV_GE_PIECE_CONTROL_POINTS_H
