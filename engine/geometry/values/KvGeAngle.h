#ifndef KV_GE_ANGLE_H
#define KV_GE_ANGLE_H

#include <numbers>

// One full turn, the period of every angle and arc parameter.
inline constexpr double kvgeTwoPi = 2.0 * std::numbers::pi;

// a moved by whole turns to lie within half a turn of ref; a itself when it already does.
double kvgeNearestEquivalentAngle(double a, double ref);
// The parameter angle on an ellipse of the given minor/major ratio that corresponds to the angle
// a on its circle; 0 and 2pi (within 1e-12) map to themselves.
double kvgeCircleToEllipseAngle(double a, double ratio);

// value moved by whole periods into [low, high]; when neither representative lies there, the one
// nearer to the range (the one above on a tie). Returned rather than changed in place, and the
// nearer one on either side, as the curve code sharing it relies on; ranges of one whole period
// (the renderer's) always hold a representative, so there every form agrees.
double kvgeShiftIntoPeriod(double low, double high, double value, double period);
// second when it is not below first; else second moved up by the fewest whole turns that bring
// it to first or beyond.
double kvgeNextAngleAtOrAfter(double first, double second);
// The end angle of an arc from start: the same as kvgeNextAngleAtOrAfter (start, end).
inline double kvgeNormalizeEndAngle(double start, double end) {
  return kvgeNextAngleAtOrAfter(start, end);
}
// The largest angle whose chord stays within x of a circle of radius 1: pi/16 for x <= 0,
// 2pi/1000 below 5e-6, pi/2 from 2 on, else 2 acos(1 - x) but at most pi/4.
double kvgeArcAngleStep(double x);

#endif  // KV_GE_ANGLE_H
