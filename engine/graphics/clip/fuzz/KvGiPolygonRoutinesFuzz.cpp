// libFuzzer target for the flat polygon routines: arbitrary outlines (NaN, huge, coincident and
// collinear points included) through every test, clip, repair and tessellation. Each must finish,
// and every face index the triangulation gives must name one of its vertices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvError.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGiPolygonRoutines.h"

namespace kvgipolygonroutinesfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {1e300, -1e17, 1e-11}) {}
  KvGiLoop2d loop() {
    KvGiLoop2d points;
    const int count = byte() & 0x1F;
    for (int i = 0; i < count; ++i) {
      const double x = coordinate();
      points.pushBack(KvGePoint2d(x, coordinate()));
    }
    return points;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const KvGiLoop2d a = in.loop();
  const KvGiLoop2d b = in.loop();
  const KvGeTolerance tol{1e-10, 1e-10};
  const KvGePoint2d p(in.coordinate(), in.coordinate());
  kvgiClassifyPointInPolygon2d(p, a.data(), a.length(), tol);
  kvgiPolygonSelfIntersects2d(a.data(), a.length(), tol);

  KvArray<KvGiLoop2d> pieces;
  kvgiClipLoopByLine2d(a, pieces, p, KvGeVector2d(in.coordinate(), in.coordinate()), tol);
  KvArray<KvGiLoop2d> more;
  kvgiClipLoopsByLine2d(pieces, more, KvGePoint2d(0, 0), KvGeVector2d(1, 0), tol);

  KvGiLoop3d lifted;
  for (const KvGePoint2d& q : a)
    lifted.pushBack(KvGePoint3d(q.x, q.y, q.x - q.y));
  KvGiLoop3d halved;
  kvgiClipPolygonByPlane(lifted, halved, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), tol);
  KvGeVector3d normal(0, 0, 1);
  KvGiLoop3d split = lifted;
  const int32_t count = kvgiSplitSelfIntersections(split, 0, split.length(), tol, normal, true);
  if (count != split.length()) std::abort();

  if (b.length() >= 2) {
    KvArray<KvGeLineSeg2d> segments;
    kvgiClipSegmentByPolygon2d(KvGeLineSeg2d(b[0], b[1]), a, segments, tol);
  }
  KvGiLoop2d projected;
  kvgiClipBoundaryFrontBack(b.data(), b.length(), projected,
                            KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 2, 3)), KvGeMatrix3d(),
                            true, -1, true, 1, tol);

  KvArray<int32_t> faces;
  KvArray<KvGePoint3d> vertices;
  const int32_t triangles =
      kvgiTriangulatePolygon2d(a.data(), a.length(), faces, vertices, KvGeMatrix3d());
  if (faces.length() != triangles * 4) std::abort();
  for (int32_t f = 0; f < faces.length(); f += 4)
    for (int k = 1; k <= 3; ++k)
      if (faces[f + k] < 0 || faces[f + k] >= vertices.length()) std::abort();
  KvGiLoop2d common;
  kvgiIntersectPolygons2d(a.data(), a.length(), b.data(), b.length(), common);
  return 0;
}

}  // namespace kvgipolygonroutinesfuzz
