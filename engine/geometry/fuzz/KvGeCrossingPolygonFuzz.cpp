// libFuzzer target for outlines as drawings deliver them (raster and wipeout boundaries, glyph
// contours): any points, crossing and touching themselves, with coordinates that may not even be
// finite. The even-odd regions and their triangles must come back without reading past anything,
// every triangle over the points handed back.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KvGeCrossingPolygon.h"

namespace kvgecrossingpolygonfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<KvGePoint2d> points;
  size_t at = 0;
  const bool small = size > 0 && (data[0] & 1);
  at = size > 0 ? 1 : 0;
  while (at + 2 <= size && points.size() < 200) {
    if (small) {
      // Small integers give touching corners and edges running along each other.
      points.emplace_back(data[at] % 7, data[at + 1] % 7);
      at += 2;
    } else if (at + 16 <= size) {
      double x = 0, y = 0;
      std::memcpy(&x, data + at, 8);
      std::memcpy(&y, data + at + 8, 8);
      points.emplace_back(x, y);
      at += 16;
    } else {
      break;
    }
  }
  const int32_t n = int32_t(points.size());
  kvgePolygonCrosses2d(points.data(), n, 1e-10);
  std::vector<KvGeFaceLoops> faces;
  kvgeEvenOddFaces2d(points.data(), n, 1e-10, faces);
  std::vector<KvGePoint2d> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  kvgeTriangulateCrossingPolygon2d(points.data(), n, 1e-10, vertices, triangles);
  for (const auto& t : triangles)
    for (int32_t k : t)
      if (k < 0 || size_t(k) >= vertices.size()) std::abort();
  return 0;
}

}  // namespace kvgecrossingpolygonfuzz
