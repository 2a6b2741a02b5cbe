// Closed 2D polygons whose edges cross each other (a bow-tie, a star drawn in one stroke, an
// image boundary traced carelessly): whether they do, the simple regions of the area they fill by
// the even-odd rule, and that area as triangles.
#ifndef KV_GE_CROSSING_POLYGON_H
#define KV_GE_CROSSING_POLYGON_H

#include <array>
#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"

// Whether two edges that are not neighbours cross inside both (ends meeting or touching an edge
// do not count). The last point joins the first. Tolerance: lengths below it are one point.
// Polygons of more than 4096 edges are not searched (false).
bool kvgePolygonCrosses2d(const KvGePoint2d* points, int32_t count, double tolerance);

// A face: its outer loop, counter-clockwise, and the loops of its holes, clockwise.
struct KvGeFaceLoops {
  std::vector<KvGePoint2d> outer;
  std::vector<std::vector<KvGePoint2d>> holes;
};

// The area the polygon fills by the even-odd rule as faces that neither cross nor overlap: the
// faces its edges cut the plane into (cut at every crossing and at every corner lying on another
// edge) that lie inside. Edges the outline runs along twice bound nothing. A simple polygon comes
// back as its one face (turned counter-clockwise). False, with the polygon as the one face, when
// it has more edges or crossings than are worth cutting here (4096 edges, 16384 crossings): then
// only the fill of the crossing parts is lost.
bool kvgeEvenOddFaces2d(const KvGePoint2d* points, int32_t count, double tolerance,
                        std::vector<KvGeFaceLoops>& faces);

// The same area as triangles over the points (the polygon's points and its crossing points),
// each turning counter-clockwise. Answers false when some part could not be triangulated
// cleanly (what could be made is kept).
bool kvgeTriangulateCrossingPolygon2d(const KvGePoint2d* points, int32_t count, double tolerance,
                                      std::vector<KvGePoint2d>& vertices,
                                      std::vector<std::array<int32_t, 3>>& triangles);

#endif  // KV_GE_CROSSING_POLYGON_H
