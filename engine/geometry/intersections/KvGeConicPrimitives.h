#ifndef KV_GE_CONIC_PRIMITIVES_H
#define KV_GE_CONIC_PRIMITIVES_H

// Closed-form intersections of lines with ellipses, circles, cylinders, cones and tori, of planes
// with circles and of circles with circles, for the analytic cases of the intersectors. Results
// go to the caller's slots (two points unless said otherwise) with a count; "tol" is the
// distance value of the tolerance pair unless said otherwise. Input that is not finite, or large
// enough for the closed forms to overflow, answers false with no points.

#include <cstdint>
#include <memory>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

// The ellipse x^2 + k^2 y^2 = a^2 about the origin, d a unit direction. With a tangent slot, the
// ellipse point whose tangent is parallel to d and that lies within tol of the line sets the
// tangent flag. No real crossing answers the tangent flag; otherwise two points, smaller
// parameter first (a double root too), and true.
bool kvgeIntersectLineEllipse2d(const KvGePoint2d& point, const KvGeVector2d& direction,
                                double radius, double ratio, const KvGeTolerance& tol,
                                KvGePoint2d* tangentPoint, bool& tangent, KvGePoint2d* points,
                                int32_t& count);
// The same for an ellipse with centre and unit axes in space; the line is taken to lie in the
// ellipse's plane.
bool kvgeIntersectLineEllipse(const KvGePoint3d& linePoint, const KvGeVector3d& direction,
                              const KvGePoint3d& center, const KvGeVector3d& xAxis,
                              const KvGeVector3d& yAxis, double radius, double ratio,
                              const KvGeTolerance& tol, KvGePoint3d* tangentPoint, bool& tangent,
                              KvGePoint3d* points, int32_t& count);

bool kvgeIntersectPlaneCircle(const KvGePoint3d& planePoint, const KvGeVector3d& planeNormal,
                              const KvGePoint3d& center, const KvGeVector3d& circleNormal,
                              double radius, const KvGeTolerance& tol, bool& inPlane,
                              KvGePoint3d* points, int32_t& count);

struct KvGeCircleFrame {
  KvGePoint3d center;
  KvGeVector3d xAxis;  // unit, in the circle's plane
  KvGeVector3d yAxis;  // unit, in the circle's plane
  KvGeVector3d normal;
  double radius = 0.0;
};

bool kvgeIntersectCircles(const KvGeCircleFrame& first, const KvGeCircleFrame& second,
                          const KvGeTolerance& tol, KvGePoint3d* points, int32_t& count,
                          bool& coincident);

bool kvgeIsPointOnCircle(const KvGePoint3d& point, const KvGePoint3d& center,
                         const KvGeVector3d& normal, double radius, double tol);

// True for every decided case, with or without points; a line along a surface line of the
// cylinder sets the flag and gives no points.
bool kvgeIntersectLineCylinder(const KvGePoint3d& point, const KvGeVector3d& direction,
                               const KvGePoint3d& axisOrigin, const KvGeVector3d& axis,
                               double radius, const KvGeTolerance& tol, KvGePoint3d* points,
                               int32_t& count, bool& onCylinder);

// The double cone through the apex B - R (cos a / sin a) A. A line along a generator sets the
// flag and gives no points.
bool kvgeIntersectLineCone(const KvGePoint3d& point, const KvGeVector3d& direction,
                           const KvGePoint3d& baseCenter, const KvGeVector3d& axis,
                           const KvGeVector3d& refAxis, const KvGeVector3d& crossAxis,
                           double baseRadius, double cosAngle, double sinAngle,
                           const KvGeTolerance& tol, KvGePoint3d* points, int32_t& count,
                           bool& onCone);

// Up to four points; a zero direction answers false.
bool kvgeIntersectLineTorus(const KvGePoint3d& point, const KvGeVector3d& direction,
                            const KvGePoint3d& center, const KvGeVector3d& xAxis,
                            const KvGeVector3d& yAxis, const KvGeVector3d& axis,
                            double majorRadius, double minorRadius, KvGePoint3d* points,
                            int32_t& count);

class KvGeCurve3d;
class KvGeSurface;

// The section of a plane (kinds 9, 25) or a sphere (29) through the point Q with normal N: for a
// plane the point is Q projected onto it, the normal the plane's and the curve a ray along F;
// for a sphere the point is the centre, the normal N, the direction the part of C - Q across N
// (F when that is shorter than tol.equalPoint) and the curve the great circle of normal
// N x direction. Other kinds answer false. The curve, when asked for, is a new curve the caller
// owns.
bool kvgeSurfaceSectionCurve(const KvGeSurface& surface, const KvGePoint3d& q,
                             const KvGeVector3d& normalDirection,
                             const KvGeVector3d& fallbackDirection, const KvGeTolerance& tol,
                             KvGePoint3d& point, KvGeVector3d& normal, KvGeVector3d& direction,
                             std::unique_ptr<KvGeCurve3d>* curve = nullptr);

#endif  // KV_GE_CONIC_PRIMITIVES_H
