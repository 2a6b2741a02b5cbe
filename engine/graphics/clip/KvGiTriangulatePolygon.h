// Cutting a closed 2D polygon into triangles for filling where the polygon cannot be filled as it
// stands (it crosses itself).
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// The closed polygon (the last point joins the first) as a strip of triangles: vertices taken
// from both ends towards the middle (0, 1, n-1, 2, n-2, ...), each triangle a face (3, i, j, k)
// of the face list over those vertices, alternate triangles swapped so that all turn alike;
// points mapped by the matrix (z 0 before it). Fewer than three points give empty lists.
void kvgiTriangulatePolygon(const KvGePoint2d* points, int32_t count, KvArray<int32_t>& faces,
                            KvArray<KvGePoint3d>& vertices, const KvGeMatrix3d& matrix);
