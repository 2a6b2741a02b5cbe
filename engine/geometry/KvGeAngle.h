#pragma once

// a moved by whole turns to lie within half a turn of ref; a itself when it already does.
double kvgeNearestEquivalentAngle(double a, double ref);
// The parameter angle on an ellipse of the given minor/major ratio that corresponds to the angle
// a on its circle; 0 and 2pi (within 1e-12) map to themselves.
double kvgeCircleToEllipseAngle(double a, double ratio);
