// Small geometric routines of mesh simplification: lengths and areas, interpolation, closest
// points on segments and triangles, the angle between faces, distances to boxes, polygon normals,
// areas and containment, and two array searches. None keeps state.
#ifndef KV_MESH_ROUTINES_H
#define KV_MESH_ROUTINES_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// A polygon in loop order, its first point not repeated.
using KvMeshPolygon = std::vector<KvGePoint3d>;

double kvMeshLengthSquared(const KvGeVector3d& v);
double kvMeshTriangleAreaSquared(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b);
// Axis 0 x, 1 y, 2 z; any other axis reads 0 and writes nothing.
double kvMeshAxisValue(const KvGePoint3d& point, int axis);
void kvMeshSetAxisValue(KvGePoint3d& point, int axis, double value);
// v.x c0 + v.y c1 + v.z c2.
void kvMeshCombine(KvGeVector3d& out, const KvGeVector3d& c0, const KvGeVector3d& c1,
                   const KvGeVector3d& c2, const KvGeVector3d& v);
// (1 - t) b + t a: a at t = 1.
void kvMeshLerp(KvGePoint3d& out, const KvGePoint3d& a, const KvGePoint3d& b, double t);
void kvMeshBarycentricPoint(KvGePoint3d& out, const KvGePoint3d& a, const KvGePoint3d& b,
                            const KvGePoint3d& c, double wa, double wb);
// Cosine between the two triangles that share the edge p-a, whose third corners are b and c;
// -2 when either has no area.
double kvMeshFaceCosine(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                        const KvGePoint3d& c);
// The Chebyshev distance from the point to the box (0 inside). Inline: the nearest-triangle
// searches of a simplification ask it tens of millions of times.
inline double kvMeshBoxDistance(const KvGePoint3d& p, const KvGePoint3d& boxMin,
                                const KvGePoint3d& boxMax) {
  double d = std::max({0.0, p.x - boxMax.x, boxMin.x - p.x});
  d = std::max({d, p.y - boxMax.y, boxMin.y - p.y});
  return std::max({d, p.z - boxMax.z, boxMin.z - p.z});
}
int kvMeshNextAxis(int axis);
int kvMeshPreviousAxis(int axis);
// Squared distance to the segment's nearest point h a + (1 - h) b (h = 0.5 for a zero segment).
double kvMeshSegmentDistanceSquared(const KvGePoint3d& p, const KvGePoint3d& a,
                                    const KvGePoint3d& b, double* h = nullptr);
// The angle between unit vectors, by asin where acos loses precision.
double kvMeshVectorAngle(const KvGeVector3d& u, const KvGeVector3d& v);
// Squared distance to the triangle's closest point, with its barycentric weights (of a, b, c).
double kvMeshClosestOnTriangle(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b,
                               const KvGePoint3d& c, double barycentric[3], KvGePoint3d& closest);
// One triangle for the closest points of many: what depends on the triangle alone is worked out
// once. closestPoint gives, to the bit, what kvMeshClosestOnTriangle gives for the same corners.
class KvMeshTriangleProjection {
 public:
  KvMeshTriangleProjection() = default;
  KvMeshTriangleProjection(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c);
  double closestPoint(const KvGePoint3d& p, double barycentric[3], KvGePoint3d& closest) const;

 private:
  KvGePoint3d corner_[3];
  KvGeVector3d e1_{0, 0, 0}, e2_{0, 0, 0};
  double d_ = 0, lb_ = 1, lf_ = 1, g_ = 0;
};
// i in [lo, hi) with data[i] <= x < data[i + 1], by bisection over sorted data.
int32_t kvMeshIntervalSearch(const KvArray<double>& data, int32_t lo, int32_t hi, double x);
// The smallest value and its first index; an empty array raises KvError_InvalidIndex.
double kvMeshMinimum(const KvArray<double>& data, int32_t& index);
// Channels c a + (1 - c) b (c = t in single precision), truncated and clamped; a colour without
// a value (method 0xC8) on either side gives one without a value.
void kvMeshLerpColor(KvCmEntityColor& out, const KvCmEntityColor& a, const KvCmEntityColor& b,
                     double t);
// Not normalised: larger polygons weigh more where normals are summed.
KvGeVector3d kvMeshPolygonNormal(const KvMeshPolygon& polygon);
double kvMeshPolygonArea(const KvMeshPolygon& polygon);
double kvMeshPolygonPlaneOffset(const KvMeshPolygon& polygon, const KvGeVector3d& normal);
// Even-odd, in the plane that drops the normal's dominant axis.
bool kvMeshPolygonContains(const KvMeshPolygon& polygon, const KvGeVector3d& normal,
                           const KvGePoint3d& point);
// Where the line p + t d meets the polygon's plane, and whether that point lies in the polygon.
bool kvMeshPolygonHit(const KvMeshPolygon& polygon, const KvGePoint3d& p, const KvGeVector3d& d,
                      KvGePoint3d& hit);

#endif  // KV_MESH_ROUTINES_H
