// Triangles of the face graph made from polygons in parameter space.
#ifndef WR_POLYGON_TRIANGULATION_H
#define WR_POLYGON_TRIANGULATION_H

#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

// The signed area of (a, b, c) exceeds the square of the tolerance's vector value in magnitude.
bool isNonDegenerateTriangle(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                             const KvGeTolerance& tolerance = kvgeDefaultTolerance);

#endif  // WR_POLYGON_TRIANGULATION_H
