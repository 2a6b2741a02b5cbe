#ifndef KV_GE_NURB_COLLOCATION_H
#define KV_GE_NURB_COLLOCATION_H

// Spline collocation shared by the NURBS edits and the conversions (internal to the geometry
// library).

#include <cstdint>
#include <functional>
#include <vector>

// The Greville abscissae of a knot vector for count control points of the degree: the average
// of the degree knots following each point's first knot.
std::vector<double> kvgeGrevilleAbscissae(const std::vector<double>& knots, int32_t degree,
                                          int32_t count);

// The control values (dim doubles per control point, knots.size() - degree - 1 points) of the
// spline of the degree over the knots that takes the values of f at the Greville abscissae.
// f(t, out) writes dim doubles. When f is itself such a spline the result reproduces it up to
// rounding, which is how the shape-keeping edits change a representation. The collocation
// matrix of B-splines at those points is totally positive, so a banded elimination without
// pivoting is stable. False for a knot vector that is not non-decreasing with non-empty
// domain, or a singular system.
bool kvgeCollocate(int32_t degree, const std::vector<double>& knots, int32_t dim,
                   const std::function<void(double, double*)>& f, std::vector<double>& out);

// The knots of a clamped spline of the degree over [a, b] with spans equal spans.
std::vector<double> kvgeUniformClampedKnots(int32_t degree, int32_t spans, double a, double b);

// The largest distance between the spline of the degree over the knots with the control values
// (three doubles per point) and f, at three places inside every non-empty span.
double kvgeSplineDeviation(int32_t degree, const std::vector<double>& knots,
                           const std::vector<double>& values,
                           const std::function<void(double, double*)>& f);

#endif  // KV_GE_NURB_COLLOCATION_H
