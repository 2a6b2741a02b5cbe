// libFuzzer target for the parameter-loop stages of the cell tessellation: loops read from the
// input (small grid coordinates, so that crossings, touching vertices and collinear pieces are
// common, and NaN, infinities and 1e300 among them) are split at their self-crossings,
// triangulated as one loop set both ways round, and their vertices welded. Never a crash or a
// hang, and every triangle names vertices that exist.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "KvArray.h"
#include "KvError.h"
#include "wrLoopSplitting.h"
#include "wrLoopTriangulation.h"
#include "wrParamDomain.h"
#include "wrVertexMerger.h"

namespace wrlooptessfuzz {

namespace {

double coordinateOf(uint8_t byte) {
  switch (byte) {
    case 0xff:
      return std::numeric_limits<double>::quiet_NaN();
    case 0xfe:
      return std::numeric_limits<double>::infinity();
    case 0xfd:
      return 1e300;
    case 0xfc:
      return -1e-300;
    default:
      return double(byte % 32) * 0.25;
  }
}

void checkTriangles(const KvArray<int32_t>& faces, const wrLoopVertices& vertices) {
  if (faces.length() % 4 != 0) std::abort();
  for (int32_t i = 0; i < faces.length(); i += 4) {
    if (faces[i] != 3) std::abort();
    for (int32_t k = 1; k <= 3; ++k)
      if (faces[i + k] < 0 || faces[i + k] >= vertices.length()) std::abort();
  }
}

}  // namespace

}  // namespace wrlooptessfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wrlooptessfuzz;
  if (size < 2) return 0;
  // First byte: domain kind; then loops as a vertex count byte followed by that many pairs.
  wrParamDomain domain;
  domain.closedU = (data[0] & 1) != 0;
  domain.closedV = (data[0] & 2) != 0;
  domain.seamJumpU = (data[0] & 4) ? 3.0 : std::numeric_limits<double>::infinity();
  domain.seamJumpV = (data[0] & 8) ? std::numeric_limits<double>::quiet_NaN() : 5.0;
  wrLoopVertexLoops loops;
  size_t at = 1;
  while (at < size && loops.length() < 64) {
    const int32_t count = data[at++] % 128;
    wrLoopVertices loop;
    for (int32_t i = 0; i < count && at + 1 < size; ++i, at += 2) {
      wrLoopVertex v;
      v.u = coordinateOf(data[at]);
      v.v = coordinateOf(data[at + 1]);
      v.hasPoint3d = (data[at] & 1) != 0;
      v.point3d = KvGePoint3d(v.u, v.v, 0.0);
      loop.pushBack(v);
    }
    loops.pushBack(loop);
  }
  try {
    wrLoopVertexLoops simple;
    for (const wrLoopVertices& loop : loops) {
      wrLoopVertexLoops pieces;
      if (SrfTess::splitSelfIntersectingLoop(loop, pieces, KvGeParamInterval(), KvGeParamInterval(),
                                             domain)) {
        // Every vertex of the simple loops is one of the loop's own, or where two of its n
        // segments cross (n(n - 1) / 2 pairs at most), met once on each side: n^2 in all. One
        // simple loop may pass many crossings, so no bound of one by a few times n holds.
        const int64_t n = loop.length();
        int64_t total = 0;
        for (const wrLoopVertices& p : pieces) {
          total += p.length();
          simple.pushBack(p);
        }
        if (total > n * n) std::abort();
      } else {
        simple.pushBack(loop);
      }
    }
    for (const bool reverse : {false, true}) {
      wrLoopVertexLoops work = simple;
      KvArray<int32_t> faces;
      wrLoopVertices vertices;
      wrTriangulateLoops(faces, vertices, work, reverse);
      checkTriangles(faces, vertices);
      wrVertexMerger merger(1e-6, 4);
      for (const wrLoopVertex& v : vertices) {
        const int32_t index = merger.findOrAdd(KvGePoint3d(v.u, v.v, 0.0), KvGePoint2d(v.u, v.v),
                                               false, false, KvGeVector3d(0, 0, 1));
        if (index < 0 || index >= merger.count()) std::abort();
      }
    }
  } catch (const KvError&) {
    // An error raised by a stage is an answer.
  }
  return 0;
}
