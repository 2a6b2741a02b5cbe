// Small parameter-space tests shared by the loop preparation and the cell-tree tessellation.
#ifndef WR_PARAM_TESTS_H
#define WR_PARAM_TESTS_H

#include "KvArray.h"
#include "KvGePoint2d.h"

// Whether the point lies inside the polygon (closed back to its first vertex) by the parity of
// the crossings of a ray to its right; a point within the tolerance of an edge lies on the
// boundary, which counts as inside and is reported through onBoundary (when given).
bool wrPointInPolygon(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& point,
                      double tolerance, bool* onBoundary);

#endif  // WR_PARAM_TESTS_H
