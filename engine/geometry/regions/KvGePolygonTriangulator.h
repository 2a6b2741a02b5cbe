// Ear clipping of a plane polygon with holes: the holes are first bridged into the outer loop, so
// the clipper sees one simple loop. Only the hatch fill still uses it; everything else
// triangulates through KvGeTess.
#ifndef KV_GE_POLYGON_TRIANGULATOR_H
#define KV_GE_POLYGON_TRIANGULATOR_H

#include <array>
#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"

class KvGePolygonTriangulator {
 public:
  // The points are borrowed for the triangulator's life; contours name them by index.
  KvGePolygonTriangulator(const KvGePoint2d* points, int32_t pointCount);

  // The first contour is the outer loop, every later one a hole of it. Indices outside the
  // point array, and contours of fewer than three vertices, are refused (false).
  bool addContour(const int32_t* indices, int32_t count);

  // Triangles as triples of point indices, all turning like the outer loop. Answers false (and
  // what it could make) when the loops are degenerate; never loops forever.
  bool triangulate(std::vector<std::array<int32_t, 3>>& triangles);

 private:
  const KvGePoint2d* points_;
  int32_t pointCount_;
  std::vector<std::vector<int32_t>> contours_;
};

#endif  // KV_GE_POLYGON_TRIANGULATOR_H
