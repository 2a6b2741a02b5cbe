#ifndef KV_GE_LINEAR_PRIMITIVES_H
#define KV_GE_LINEAR_PRIMITIVES_H

// Closed-form intersections and tests among lines, planes and axis-aligned boxes: the ground the
// analytic cases of the intersectors stand on. A line is a point and a direction, a plane a point
// and a normal. Nothing here allocates; a coordinate that is not finite (or whose products
// overflow) answers false instead of a point made of NaN.

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

// The parameter range of the line P + t d inside the box [boxMin, boxMax] (slab method). An axis
// whose direction component is below tol sets no condition; no usable axis or an empty range
// answers false.
bool kvgeClipLineByBox3d(const KvGePoint3d& point, const KvGeVector3d& direction,
                         const KvGePoint3d& boxMin, const KvGePoint3d& boxMax, double tol,
                         KvGeRange* range = nullptr);
bool kvgeClipLineByBox2d(const KvGePoint2d& point, const KvGeVector2d& direction,
                         const KvGePoint2d& boxMin, const KvGePoint2d& boxMax, double tol,
                         KvGeRange* range = nullptr);

// Unit directions. Parallel lines closer than tol.equalPoint answer true with the flag set and the
// point untouched; crossing lines the midpoint of their closest points.
bool kvgeIntersectLines(const KvGePoint3d& p1, const KvGeVector3d& d1, const KvGePoint3d& p2,
                        const KvGeVector3d& d2, const KvGeTolerance& tol, bool& parallel,
                        KvGePoint3d& point);

// The closest points of two lines; nearly parallel lines get feet chosen symmetrically.
void kvgeClosestPointsOfLines(const KvGePoint3d& p1, const KvGeVector3d& d1,
                              const KvGePoint3d& p2, const KvGeVector3d& d2, double tol,
                              KvGePoint3d& onFirst, KvGePoint3d& onSecond);

bool kvgeLinesCoincide(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGeVector3d& d2,
                       const KvGeVector3d& d1, const KvGeTolerance& tol);

// A line lying in the plane answers true with inPlane set and the point untouched.
bool kvgeIntersectLinePlane(const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                            const KvGePoint3d& linePoint, const KvGeVector3d& direction,
                            const KvGeTolerance& tol, bool& inPlane, KvGePoint3d& point);

// Coplanar planes answer true with the flag set and the line untouched.
bool kvgeIntersectPlanes(const KvGePoint3d& o1, const KvGeVector3d& n1, const KvGePoint3d& o2,
                         const KvGeVector3d& n2, const KvGeTolerance& tol, bool& coplanar,
                         KvGePoint3d& linePoint, KvGeVector3d& lineDirection);

// A zero direction raises the geometry error callback (code 5).
KvGePoint3d kvgeProjectPointOnLine(const KvGePoint3d& point, const KvGePoint3d& linePoint,
                                   const KvGeVector3d& direction, double tol,
                                   KvGePoint3d* foot = nullptr);
bool kvgeIsPointOnPlane(const KvGePoint3d& point, const KvGePoint3d& planePoint,
                        const KvGeVector3d& normal, double tol);
bool kvgeIsPointOnLine(const KvGePoint3d& point, const KvGePoint3d& linePoint,
                       const KvGeVector3d& direction, double tol);

// Every coordinate finite and below 1e150 in size, so that products of two stay finite.
bool kvgeIsTame(const KvGePoint3d& p);
bool kvgeIsTame(const KvGeVector3d& v);
bool kvgeIsTame(double value);

#endif  // KV_GE_LINEAR_PRIMITIVES_H
