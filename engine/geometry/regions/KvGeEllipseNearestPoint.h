#ifndef KV_GE_ELLIPSE_NEAREST_POINT_H
#define KV_GE_ELLIPSE_NEAREST_POINT_H

// The point of an axis-aligned ellipse x = a cos t, y = b sin t (in its own frame) nearest to a
// point, by the foot of the normal instead of by sampling: exact up to the iteration limits.

// The angle in [startAngle, endAngle] of the arc's point nearest to (x, y). Angles may lie
// beyond [-pi, pi]; reversed bounds are taken in order.
double kvgeEllipseClosestParam(double a, double b, double x, double y, double startAngle,
                               double endAngle);
// The angle of the nearest point of the whole ellipse, for x >= 0, y >= 0 and a >= b.
double kvgeEllipseNearestAngle(double x, double y, double a, double b);
// The angle of a further foot of a normal through (x, y) for a point inside the evolute
// (x >= 0, a >= b); false when there is none.
bool kvgeEllipseOtherNormalAngle(double x, double y, double a, double b, double& angle);

#endif  // KV_GE_ELLIPSE_NEAREST_POINT_H
