// How two triangles in space meet: crossing, touching or apart, the segment they cross along, and
// how deep they interpenetrate or how far apart they stay. A triangle is three points in a row;
// its plane is a unit normal n and an offset d with n . p + d = 0 on it. Relations answer -1
// apart, 0 touching, 1 crossing.
#ifndef KV_GI_TRIANGLE_TESTS_H
#define KV_GI_TRIANGLE_TESTS_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

void kvgiTrianglePlane(const KvGePoint3d tri[3], KvGeVector3d& normal, double& offset);

// With both segment outputs the crossing segment is written; crossing triangles whose segment
// has no length count as touching. touchAware: coplanar triangles that only touch answer 0.
int kvgiIntersectTriangles(const KvGePoint3d v[3], const KvGePoint3d u[3], const KvGeVector3d& nv,
                           double dv, const KvGeVector3d& nu, double du, bool& coplanar,
                           KvGePoint3d* segmentStart = nullptr, KvGePoint3d* segmentEnd = nullptr,
                           bool touchAware = false);
// 1 overlapping, -1 apart.
int kvgiCoplanarTrianglesOverlap(const KvGeVector3d& normal, const KvGePoint3d v[3],
                                 const KvGePoint3d u[3]);
// 1 overlapping, 0 touching, -1 apart.
int kvgiCoplanarTrianglesTouch(const KvGeVector3d& normal, const KvGePoint3d v[3],
                               const KvGePoint3d u[3], bool allowExchange);
// Inside or on the boundary, within tolerance (the plane from normal and offset when given).
bool kvgiTriangleContainsPoint(const KvGePoint3d tri[3], const KvGePoint3d& point, double tolerance,
                               const KvGeVector3d* normal = nullptr, const double* offset = nullptr,
                               bool checkPlane = false);
// 1 when the segment from start to end meets the triangle (point and parameter written), else 0.
int kvgiIntersectSegmentTriangle(const KvGePoint3d tri[3], const KvGePoint3d& start,
                                 const KvGePoint3d& end, double tolerance, KvGePoint3d& point,
                                 double& parameter, const KvGeVector3d* normal = nullptr,
                                 const double* offset = nullptr);
// Up to two distinct points where the edges of each triangle pass through the other: 0 or 1 such
// points, 2 for a crossing segment, 3 when both ends are corners. Parallel planes give 0. A
// plane not given (normal or offset null) is computed from its triangle.
int kvgiIntersectTrianglesByEdges(const KvGePoint3d a[3], const KvGePoint3d b[3],
                                  const KvGeTolerance& tol, KvGePoint3d& p1, KvGePoint3d& p2,
                                  const KvGeVector3d* normalA = nullptr,
                                  const double* offsetA = nullptr,
                                  const KvGeVector3d* normalB = nullptr,
                                  const double* offsetB = nullptr);

// --- depth and distance --------------------------------------------------------------------------

// -2 missing input, -1 apart, 0 touching or coplanar, else the penetration depth.
double kvgiTrianglePenetrationDepth(const KvGePoint3d* v, const KvGePoint3d* u,
                                    const KvGeVector3d* nv, double dv, const KvGeVector3d* nu,
                                    double du);
// -1 apart; with depth asked the depth of the convex hulls' overlap, else 1.
double kvgiConvexPenetrationDepth(int32_t countA, const KvGePoint3d* a, int32_t countB,
                                  const KvGePoint3d* b, bool depth, const KvGeTolerance& tol);

// The simplex of the convex hulls' difference that the intersection test leaves.
struct KvGiGjkSimplex {
  KvGePoint3d points[4];
  int32_t count = 0;
};
// Whether the convex hulls meet, in at most limit + 1 steps.
bool kvgiGjkIntersect(int32_t countA, const KvGePoint3d* a, int32_t countB, const KvGePoint3d* b,
                      KvGiGjkSimplex& simplex, int32_t limit);
// The penetration depth grown from a containing simplex; at most 64 faces and 32 horizon edges.
double kvgiEpaPenetrationDepth(const KvGiGjkSimplex& simplex, int32_t countA, const KvGePoint3d* a,
                               int32_t countB, const KvGePoint3d* b, const KvGeTolerance& tol);
// A direction perpendicular to v, for faces that have no normal of their own.
KvGeVector3d kvgiFallbackDirection(const KvGeVector3d& v);
KvGeVector3d kvgiPolytopeFaceNormal(const KvGePoint3d& a, const KvGePoint3d& b,
                                    const KvGePoint3d& c, double tv);

// -1 missing input, 0 meeting, else the distance, with the closest points when asked.
double kvgiTriangleDistance(const KvGePoint3d* s, const KvGeVector3d* sn, const KvGePoint3d* t,
                            const KvGeVector3d* tn, KvGePoint3d* closestOnS = nullptr,
                            KvGePoint3d* closestOnT = nullptr);
// Closest points x on segment p + [0,1] a and y on q + [0,1] b, and a separating direction.
void kvgiSegmentClosestPoints(const KvGePoint3d& p, const KvGeVector3d& a, const KvGePoint3d& q,
                              const KvGeVector3d& b, KvGePoint3d& x, KvGePoint3d& y,
                              KvGeVector3d& separating);

#endif  // KV_GI_TRIANGLE_TESTS_H
