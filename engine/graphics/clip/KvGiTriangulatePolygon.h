// Cutting the area a closed 2D outline fills into triangles, for filling outlines that cross
// themselves and for finding a point's place inside a face.
#ifndef KV_GI_TRIANGULATE_POLYGON_H
#define KV_GI_TRIANGULATE_POLYGON_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// The area the closed polygon fills by the even-odd rule, as triangles: face entries (3, a, b, c)
// over vertices (x, y, 0) mapped by the matrix, each triangle counter-clockwise before mapping.
// Answers the triangle count; both outputs are replaced. Fewer than three points give none.
int32_t kvgiTriangulatePolygon2d(const KvGePoint2d* points, int32_t count, KvArray<int32_t>& faces,
                                 KvArray<KvGePoint3d>& vertices, const KvGeMatrix3d& matrix);

#endif  // KV_GI_TRIANGULATE_POLYGON_H
