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
  // The sides A-B, B-C, C-A from their starts, with their squared lengths.
  KvGeVector3d along_[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double length2_[3] = {0, 0, 0};
  static double lengthSquared(const KvGeVector3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
};
// Inline: a simplification asks it for every sample against every nearby triangle of every fan
// it tries.
inline double KvMeshTriangleProjection::closestPoint(const KvGePoint3d& p, double bary[3],
                                                     KvGePoint3d& closest) const {
  const KvGePoint3d& a = corner_[0];
  const KvGeVector3d& e1 = e1_;
  const KvGeVector3d& e2 = e2_;
  const double d = d_, lf = lf_, g = g_;
  closest = KvGePoint3d(0, 0, 0);
  bary[0] = bary[1] = bary[2] = 0;
  KvGePoint3d from = p;
  if (g != 0) {
    const KvGeVector3d ap = p - a;
    const double r = (e1.dotProduct(ap) - e2.dotProduct(ap) * d / lf) / g;
    const double w = (e2.dotProduct(ap) - d * r) / lf;
    from = a + e2 * w + e1 * r;
    bary[0] = 1 - w - r;
    bary[1] = w;
    bary[2] = r;
    if (bary[0] >= 0 && w >= 0 && r >= 0) {
      closest = from;
      return lengthSquared(p - closest);
    }
  } else {
    bary[0] = -1e-10;
    bary[1] = -1e-10;
    bary[2] = 1;
  }
  const KvGePoint3d* corner[3] = {&corner_[0], &corner_[1], &corner_[2]};
  const double guess[3] = {bary[0], bary[1], bary[2]};
  double best = 1e30;
  // Edges A-B, B-C, C-A, each tried when the corner opposite has a negative weight.
  const int opposite[3] = {2, 0, 1};
  for (int edge = 0; edge < 3; ++edge) {
    if (!(guess[opposite[edge]] < 0)) continue;
    const int s = edge, e = edge == 2 ? 0 : edge + 1;
    const KvGePoint3d& start = *corner[s];
    const KvGeVector3d& along = along_[edge];
    const double q = along.dotProduct(from - start);
    const double length2 = length2_[edge];
    const auto takeCorner = [&](int k) {
      const double dist = lengthSquared(from - *corner[k]);
      if (dist < best) {
        best = dist;
        bary[0] = bary[1] = bary[2] = 0;
        bary[k] = 1;
        closest = *corner[k];
      }
    };
    if (q <= 0) {
      takeCorner(s);
    } else if (q < length2) {
      const double t = q / length2;
      bary[0] = bary[1] = bary[2] = 0;
      bary[s] = 1 - t;
      bary[e] = t;
      closest = start + along * t;
      break;
    } else {
      takeCorner(e);
    }
  }
  return lengthSquared(p - closest);
}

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
