// libFuzzer target for the triangle contact tests: arbitrary triangle pairs (degenerate, NaN and
// huge coordinates included) through the crossing test, the intersection test on the hulls'
// difference with the expanding polytope, and the distance. Every call must finish: the
// intersection test within its step limit, the polytope within 64 faces and 32 edges.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "KvClipFuzzReader.h"
#include "KvGiTriangleTests.h"

namespace kvgitrianglecontactfuzz {

class Reader : public KvClipFuzzReader {
 public:
  Reader(const uint8_t* d, size_t n) : KvClipFuzzReader(d, n, {1e300, 1e-300, 1e-13}) {}
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  KvGePoint3d a[3], b[3];
  for (KvGePoint3d* t : {a, b})
    for (int k = 0; k < 3; ++k) {
      const double x = in.coordinate(), y = in.coordinate();
      t[k] = KvGePoint3d(x, y, in.coordinate());
    }
  KvGeVector3d na, nb;
  double da, db;
  kvgiTrianglePlane(a, na, da);
  kvgiTrianglePlane(b, nb, db);
  bool coplanar;
  KvGePoint3d s, e;
  kvgiIntersectTriangles(a, b, na, da, nb, db, coplanar, &s, &e, true);
  kvgiTrianglePenetrationDepth(a, b, &na, da, &nb, db);
  // Straight into the hull test and the polytope, whatever the crossing test said.
  kvgiConvexPenetrationDepth(3, a, 3, b, true, KvGeTolerance{1e-10, 1e-10});
  kvgiTriangleDistance(a, &na, b, &nb);
  KvGePoint3d p1, p2;
  kvgiIntersectTrianglesByEdges(a, b, kvgeDefaultTolerance, p1, p2);
  return 0;
}

}  // namespace kvgitrianglecontactfuzz
