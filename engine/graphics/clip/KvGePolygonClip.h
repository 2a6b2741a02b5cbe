// Clipping of simple 2D polygons: the intersection of two closed polygons and the test that a
// polygon does not cross itself. Polygons are closed implicitly (the last point joins the first)
// and may run either way round.
#ifndef KV_GE_POLYGON_CLIP_H
#define KV_GE_POLYGON_CLIP_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePointInPolygon.h"  // kvgePointInPolygon2d, used with the clipping

// Whether two edges of the closed polygon that are not neighbours touch or cross within the
// tolerance (the closing edge included). Polygons of three points or fewer never do.
bool kvgePolygonSelfIntersects2d(const KvGePoint2d* points, int32_t count, double tolerance);

// Whether the points make a clip boundary: at least three corners once a closing point equal to
// the first (within 1e-10) is dropped, and no two edges that are not neighbours crossing or
// touching.
bool kvgeIsUsablePolygon2d(const KvArray<KvGePoint2d>& points);

// The intersection of two simple polygons of more than two points each. True when it is exactly
// one contour of more than two points, which then replaces result; false (result untouched) when
// the polygons are disjoint, the intersection falls apart into several pieces, or an input has too
// few points.
bool kvgePolygonIntersect2d(const KvArray<KvGePoint2d>& first, const KvArray<KvGePoint2d>& second,
                            KvArray<KvGePoint2d>& result);

#endif  // KV_GE_POLYGON_CLIP_H
