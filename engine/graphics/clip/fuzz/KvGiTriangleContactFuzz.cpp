// libFuzzer target for the triangle contact tests: arbitrary triangle pairs (degenerate, NaN and
// huge coordinates included) through the crossing test, the intersection test on the hulls'
// difference with the expanding polytope, and the distance. Every call must finish: the
// intersection test within its step limit, the polytope within 64 faces and 32 edges.
#include <cstdint>
#include <cstring>
#include <limits>

#include "KvGiTriangleTests.h"

namespace kvgitrianglecontactfuzz {

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t byte() { return p_ < n_ ? d_[p_++] : 0; }
  double coordinate() {
    const uint8_t tag = byte();
    switch (tag & 7) {
      case 0: {
        uint8_t bytes[8];
        for (uint8_t& b : bytes) b = byte();
        double v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
      }
      case 1:
        return std::numeric_limits<double>::quiet_NaN();
      case 2:
        return (tag & 8) ? 1e300 : 1e-300;
      case 3:
        return (tag >> 3) * 1e-13;  // around the snapping threshold
      default:
        return static_cast<double>(tag >> 3) - 8.0;
    }
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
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
